// Shared by the fuzz targets: checks that stop the run loudly, splitting one
// input into several files or fields, and a scratch directory to work in.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

// A property that does not hold: the input is a finding.
#define FUZZ_CHECK(cond, what)                                                              \
    do {                                                                                    \
        if (!(cond)) {                                                                      \
            std::fprintf(stderr, "%s:%d: property failed: %s (%s)\n", __FILE__, __LINE__, \
                         #cond, std::string(what).c_str());                                 \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)

// The input as text.
inline std::string Text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The reference reading of the family's number lists (stock.idx, default.dat):
// the text up to a Ctrl-Z, items separated by runs of commas, blanks, tabs and
// line ends.
inline std::vector<std::string> ListItems(std::string text) {
    std::size_t z = text.find('\x1a');
    if (z != std::string::npos) text.resize(z);
    std::vector<std::string> items;
    std::string cur;
    for (char c : text) {
        if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!cur.empty()) items.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) items.push_back(cur);
    return items;
}

// Splits the input at the line "%%%" (the marker "\n%%%\n") into `parts`
// pieces; missing pieces are empty, the last piece takes the rest.
inline std::vector<std::string> Split(const std::string& all, std::size_t parts) {
    static const std::string kMarker = "\n%%%\n";
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (out.size() + 1 < parts) {
        std::size_t at = all.find(kMarker, pos);
        if (at == std::string::npos) break;
        out.push_back(all.substr(pos, at - pos));
        pos = at + kMarker.size();
    }
    out.push_back(pos <= all.size() ? all.substr(pos) : std::string());
    out.resize(parts);
    return out;
}

inline std::string ReadAll(const std::string& path) {
    std::string s;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return s;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

inline void WriteAll(const std::string& path, const std::string& content) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr, path);
    FUZZ_CHECK(std::fwrite(content.data(), 1, content.size(), f) == content.size(), path);
    FUZZ_CHECK(std::fclose(f) == 0, path);
}

// Makes a scratch directory the current directory, once per process, and
// removes it when the process ends normally.
inline void EnterScratchDir() {
    static std::string dir;
    if (!dir.empty()) return;
    // In memory where the system offers it (/dev/shm is a tmpfs on Linux):
    // the programs sync every change they make, and on a disk those syncs,
    // not the programs, would take most of each input's time.
    std::error_code shmError;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", shmError) && access("/dev/shm", W_OK) == 0
            ? std::filesystem::path("/dev/shm")
            : std::filesystem::temp_directory_path();
    std::string tmpl = (base / "vxfuzz-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(tmpl.data()) != nullptr, tmpl);
    dir = tmpl;
    FUZZ_CHECK(chdir(dir.c_str()) == 0, dir);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::current_path("/", ec);
        std::filesystem::remove_all(dir, ec);
    });
}

// The names of the files in the current directory.
inline std::set<std::string> DirFiles() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.insert(e.path().filename().string());
    return names;
}

// Empties the current directory (the scratch directory) for the next input.
inline void ClearDir() {
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
}

}  // namespace fuzz
