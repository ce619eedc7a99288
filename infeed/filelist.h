// The list of a folder's files from which the user picks the quote file:
// newest first with size and date, folders entered, ".." up.
#pragma once
#include <ctime>
#include <string>
#include <vector>

namespace infeed {

// The longest file name or relative path the file-name field takes.
constexpr int kMaxFileNameLength = 255;

struct FileEntry {
    std::string name;
    bool directory = false;
    long long size = 0;
    std::time_t modified = 0;
};

// The entries of `folder` (a relative path ending in "/", or "" for the
// current folder): ".." first, then the folders by name, then the regular
// files newest first (the same time: by name). Names starting with a dot are
// left out. An unreadable folder gives ".." alone.
std::vector<FileEntry> ListFolder(const std::string& folder);

// One row of the list, `width` characters: the name (cut with "~" when longer
// than its column), the size or <DIR>, and the date and time.
std::string EntryText(const FileEntry& e, int width);

// The folder above `folder`: "sub/" gives "", "" gives "../", "../" gives
// "../../".
std::string ParentFolder(const std::string& folder);

// Shows the list for `folder` in the dialog window; Enter on a folder enters
// it, on ".." goes up, on a file chooses it. True with the chosen file's
// relative path in `path`; false after Esc. A path longer than the field
// takes is refused with a beep.
bool ChooseFile(std::string folder, std::string& path);

}  // namespace infeed
