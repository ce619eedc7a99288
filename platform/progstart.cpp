// Program start by name. The family's executables live side by side; a name
// is looked up only there, never along PATH or in the current directory.
//
// The block travels in an anonymous in-memory file: the starter writes the
// bytes, leaves the descriptor open across exec and names it as the only
// argument ("--handover-fd=N"). Nothing is left on disk, so a later start
// from the command line cannot pick up an old block.
#include "platform/progstart.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace plat {
namespace {

constexpr const char* kFdArg = "--handover-fd=";
constexpr const char* kFamily[] = {"infeed", "amender", "folio", "lister", "charter", "vxmain", "stock", "vxboot"};
// A block is a few kilobytes plus the main window's save area; anything far
// beyond that is not one of ours.
constexpr off_t kMaxBlockBytes = 16 * 1024 * 1024;

std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string OwnDirectory() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<std::size_t>(n));
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// An anonymous file for the block; the descriptor stays open across exec.
int AnonymousFile() {
    int fd = memfd_create("vxblock", 0);
    if (fd >= 0) return fd;
    fd = open("/tmp", O_TMPFILE | O_RDWR, 0600);
    return fd;
}

}  // namespace

std::string ProgramPath(const std::string& name) {
    std::string lower = Lower(name);
    if (std::find(std::begin(kFamily), std::end(kFamily), lower) == std::end(kFamily)) return {};
    std::string dir = OwnDirectory();
    if (dir.empty()) return {};
    return dir + "/" + lower;
}

bool ExecProgram(const std::string& name, const std::vector<std::uint8_t>* blockBytes,
                 std::string& error) {
    std::string path = ProgramPath(name);
    if (path.empty()) {
        error = "not a program of this family";
        return false;
    }
    if (access(path.c_str(), X_OK) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    int fd = -1;
    std::string fdArg;
    if (blockBytes) {
        fd = AnonymousFile();
        if (fd < 0) {
            error = std::string("cannot hold the hand-over block: ") + std::strerror(errno);
            return false;
        }
        if (!WriteAll(fd, *blockBytes) || lseek(fd, 0, SEEK_SET) != 0) {
            error = std::string("cannot write the hand-over block: ") + std::strerror(errno);
            close(fd);
            return false;
        }
        fdArg = kFdArg + std::to_string(fd);
    }
    std::vector<char*> argv;
    argv.push_back(path.data());
    if (fd >= 0) argv.push_back(fdArg.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    error = path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
}

std::optional<std::vector<std::uint8_t>> ReceivedBlock(int argc, char** argv) {
    if (argc != 2 || argv[1] == nullptr) return std::nullopt;
    const std::string arg = argv[1];
    const std::size_t prefix = std::strlen(kFdArg);
    if (arg.compare(0, prefix, kFdArg) != 0) return std::nullopt;
    const std::string digits = arg.substr(prefix);
    if (digits.empty() || digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int fd = std::stoi(digits);
    // Never the terminal's descriptors: those are not a hand-over file.
    if (fd <= 2) return std::nullopt;
    struct stat st {};
    if (fstat(fd, &st) != 0) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> result;
    if (S_ISREG(st.st_mode) && st.st_size <= kMaxBlockBytes) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);
        result = std::move(bytes);
    }
    close(fd);
    return result;
}

}  // namespace plat
