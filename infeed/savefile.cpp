#include "infeed/savefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace infeed {
namespace {

std::function<bool(int)>& Hook() {
    static std::function<bool(int)> hook;
    return hook;
}

// Runs step n unless the test hook makes it fail.
bool Step(int n) {
    if (Hook() && !Hook()(n)) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

std::string Reason(const std::string& path) {
    std::string upper;
    for (char c : path) upper.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
    return upper + " NOT SAVED: " + std::strerror(errno);
}

}  // namespace

void SetSaveFaultHook(std::function<bool(int)> hook) { Hook() = std::move(hook); }

bool SaveFileWhole(const std::string& path, const std::string& content, std::string& error) {
    const std::string temp = path + ".tmp";
    // A file left beside by an earlier run that was stopped part-way is stale.
    ::unlink(temp.c_str());
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

    int fd = Step(1) ? ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode) : -1;
    if (fd < 0) {
        error = Reason(path);
        return false;
    }
    auto fail = [&](bool open) {
        error = Reason(path);
        const int saved = errno;
        if (open) ::close(fd);
        ::unlink(temp.c_str());
        errno = saved;
        return false;
    };
    std::size_t done = 0;
    while (done < content.size()) {
        if (!Step(2)) return fail(true);
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return fail(true);
        }
        done += static_cast<std::size_t>(n);
    }
    if (!Step(3) || ::fsync(fd) != 0) return fail(true);
    if (!Step(4) || ::close(fd) != 0) return fail(false);
    if (!Step(5) || ::rename(temp.c_str(), path.c_str()) != 0) return fail(false);
    // The rename is done; a directory that cannot be synced only weakens the
    // guarantee against a power cut, the file itself is whole.
    if (Step(6)) {
        int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return true;
}

}  // namespace infeed
