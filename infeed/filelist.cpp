// The file list of the file selection: the folder read with its dates and
// sizes, and the window in which the user walks the folders and picks a file.
#include "infeed/filelist.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "common/winlayer.h"
#include "infeed/import.h"

namespace infeed {
namespace {

constexpr int kListWidth = 66;
constexpr int kListRows = 13;

// A name as the screen can show it: control bytes would move the terminal.
std::string Printable(const std::string& s) {
    // Bytes 0 to 31 and 127 become '?'; bytes from 128 up pass unchanged, so UTF-8 names keep
    // their letters.
    std::string out = s;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return out;
}

std::string Right(const std::string& s, std::size_t width) {
    // Pads on the left only; a string already `width` long or longer comes back uncut.
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace

std::vector<FileEntry> ListFolder(const std::string& folder) {
    std::vector<FileEntry> dirs, files;
    // "" opens the current folder, while the stat below uses `folder + name`, which is then the
    // bare name; a non-empty `folder` must end in "/" for that join to name the entry.
    const std::string at = folder.empty() ? "." : folder;
    if (DIR* d = ::opendir(at.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // This also drops the "." and ".." that readdir returns; ".." is put back at the front
            // below.
            if (name.empty() || name[0] == '.') continue;
            struct stat st {};
            // An entry that vanished or cannot be examined is left out rather than shown without a
            // date.
            if (::stat((folder + name).c_str(), &st) != 0) continue;
            FileEntry f;
            f.name = name;
            f.modified = st.st_mtime;
            // stat follows links, so a link to a folder lists as a folder; entries that are
            // neither folder nor regular file are dropped.
            if (S_ISDIR(st.st_mode)) {
                f.directory = true;
                dirs.push_back(f);
            } else if (S_ISREG(st.st_mode)) {
                f.size = static_cast<long long>(st.st_size);
                files.push_back(f);
            }
        }
        ::closedir(d);
    }
    std::sort(dirs.begin(), dirs.end(), [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
    std::sort(files.begin(), files.end(), [](const FileEntry& a, const FileEntry& b) {
        // Newest first; files with the same time go by name, so "a.txt" comes before "b.txt".
        return a.modified != b.modified ? a.modified > b.modified : a.name < b.name;
    });
    std::vector<FileEntry> out;
    // ".." is always entry 0, even for an unreadable folder, so the user can always go up.
    FileEntry up;
    up.name = "..";
    up.directory = true;
    out.push_back(up);
    out.insert(out.end(), dirs.begin(), dirs.end());
    out.insert(out.end(), files.begin(), files.end());
    return out;
}

std::string EntryText(const FileEntry& e, int width) {
    // Date and size take the row's right end; the name the rest.
    char when[32] = "";
    if (e.name != "..") {
        std::tm tm {};
        if (localtime_r(&e.modified, &tm)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &tm);
    }
    // ".." shows <UP> and an empty date; a folder shows <DIR> with its date.
    const std::string size = e.name == ".." ? "<UP>" : e.directory ? "<DIR>" : std::to_string(e.size);
    // The tail is 1 + 12 + 2 + 16 = 31 characters, so a 66-wide row leaves 35 for the name.
    const std::string tail = " " + Right(size, 12) + "  " + Right(when, 16);
    const int nameWidth = std::max(1, width - static_cast<int>(tail.size()));
    std::string name = " " + Printable(e.name);
    // With 35 columns, a name whose blank-led text exceeds 35 keeps its first 34 characters plus
    // "~".
    if (static_cast<int>(name.size()) > nameWidth) name = name.substr(0, static_cast<std::size_t>(nameWidth - 1)) + "~";
    name.resize(static_cast<std::size_t>(nameWidth), ' ');
    std::string row = name + tail;
    // A size wider than 12 digits lengthens the tail; this cut keeps the row at exactly `width`
    // (empty when width is negative).
    row.resize(static_cast<std::size_t>(std::max(0, width)), ' ');
    return row;
}

std::string ParentFolder(const std::string& folder) {
    if (folder.empty()) return "../";
    // The last part of the folder, without its "/".
    const std::size_t end = folder.size() - 1;
    // Searching from end - 1 skips the trailing "/": for "a/b/" the slash found is at 1, so `from`
    // is 2 and `last` is "b", giving "a/".
    const std::size_t slash = folder.rfind('/', end == 0 ? 0 : end - 1);
    const std::size_t from = slash == std::string::npos || slash >= end ? 0 : slash + 1;
    const std::string last = folder.substr(from, end - from);
    // Above a folder made only of ".." parts no name can be removed, so one more "../" is added.
    if (last == "..") return folder + "../";
    return folder.substr(0, from);
}

bool ChooseFile(std::string folder, std::string& path) {
    kit::SaveBuffer buffer = WindowBuffer(6, 4, 75, 22);
    WinOpen(6, 4, 75, 22, 4, 113, "CHOOSE THE QUOTE FILE", buffer, kDialogWindow);
    WinColor(kDialogWindow, 113);
    bool chosen = false;
    for (bool done = false; !done;) {
        WinClear(kDialogWindow);
        std::string shown = folder.empty() ? "the data folder" : Printable(folder);
        // Keeps the last 55 characters after "...", 58 in all, so the deepest folders stay
        // visible.
        if (shown.size() > 58) shown = "..." + shown.substr(shown.size() - 55);
        WinPrint(kDialogWindow, 1, 0, 113, "Folder: " + shown);
        WinPrint(kDialogWindow, 1, 16, 113, "Enter: choose the file or open the folder.  Esc: back");
        const std::vector<FileEntry> entries = ListFolder(folder);
        std::vector<std::string> rows;
        int start = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            rows.push_back(EntryText(entries[i], kListWidth));
            // The bar starts on the first file, the newest; with no files it stays on "..", entry
            // 0.
            if (start == 0 && !entries[i].directory) start = static_cast<int>(i);
        }
        FormBegin(kDialogWindow, 1, 1);
        ListAdd(1, 0, 1, kListWidth, kListRows, start, static_cast<int>(rows.size()), rows.data(), 113, 113, 113, 1);
        for (;;) {
            int item = 0, picked = 0, code = 0;
            // When `picked` is set, `code` is the chosen row counted from 1, hence the `code - 1`
            // below.
            FormRun(item, picked, code);
            if (!picked) {
                if (code == kKeyEsc) {
                    done = true;
                    break;
                }
                // Every key but Esc leaves the list as it is.
                continue;
            }
            const FileEntry& e = entries[static_cast<std::size_t>(code - 1)];
            const std::string next = e.name == ".." ? ParentFolder(folder)
                                     : e.directory  ? folder + e.name + "/"
                                                    : folder + e.name;
            // This also refuses to enter a folder whose path would be too long.
            if (static_cast<int>(next.size()) > kMaxFileNameLength) {
                Beep();
                continue;
            }
            if (e.directory) {
                folder = next;
                // Leaving the inner loop re-reads and redraws the list for the new folder.
                break;   // the list of the new folder
            }
            path = next;
            chosen = done = true;
            break;
        }
    }
    // Restores what the window covered, whether or not a file was chosen.
    WinCloseBuf(kDialogWindow, buffer);
    return chosen;
}

}  // namespace infeed
