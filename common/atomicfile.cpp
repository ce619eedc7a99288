#include "common/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace atomicfile {
namespace {

StepHook& Hook() {
    static StepHook hook;
    return hook;
}

// Runs the test hook for a step: 0 to go on, else the errno to fail with.
int Injected(Step s) {
    const StepHook& h = Hook();
    return h ? h(s) : 0;
}

std::string Reason(const std::string& what, const std::string& name, int err) {
    return what + " " + name + ": " + std::strerror(err);
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Removes the temporary file after a failure; errno of the failure is kept.
void Discard(int& fd, const std::string& tmp) {
    const int saved = errno;
    if (fd >= 0) ::close(fd);
    fd = -1;
    ::unlink(tmp.c_str());
    errno = saved;
}

}  // namespace

const char* StepName(Step s) {
    switch (s) {
    case Step::Create: return "create";
    case Step::Write: return "write";
    case Step::Chmod: return "chmod";
    case Step::SyncFile: return "sync file";
    case Step::Close: return "close";
    case Step::Rename: return "rename";
    case Step::SyncDir: return "sync directory";
    }
    return "?";
}

void SetStepHook(StepHook hook) { Hook() = std::move(hook); }

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
    error.clear();

    // A name that is a symbolic link is written through: the file it leads
    // to is replaced (its temporary file beside it, on its file system) and
    // the link stays a link.
    std::string target = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            error = Reason("cannot follow the link", path, errno);
            return false;
        }
        target = real;
        std::free(real);
    }
    const std::string tmp = target + ".tmp";

    // The old file's permission bits go to the new one; a file that is not
    // there yet gets the usual bits of a new file (0666 less the umask).
    struct stat old {};
    const bool hadOld = ::stat(target.c_str(), &old) == 0;

    // A file the user may not write (no write permission for this user, or
    // no write bit at all, which even the superuser keeps to) is not
    // replaced behind its back: the rename would need only the folder's
    // permission.
    if (hadOld && (::access(target.c_str(), W_OK) != 0 || (old.st_mode & 0222) == 0)) {
        error = path + " is read-only";
        return false;
    }

    // A temporary file left by an earlier run that was stopped half-way is
    // litter: it never became the data file. Created exclusively, so that a
    // link planted under the name is not followed.
    ::unlink(tmp.c_str());
    int fd = -1;
    if (int e = Injected(Step::Create)) {
        error = Reason("cannot create", tmp, e);
        return false;
    }
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = Reason("cannot create", tmp, errno);
        return false;
    }

    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n;
        if (int e = Injected(Step::Write)) {
            n = -1;
            errno = e;
        } else {
            n = ::write(fd, bytes.data() + done, bytes.size() - done);
        }
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing without an error is a full disk too.
            const int e = n == 0 ? ENOSPC : errno;
            error = Reason("cannot write", tmp, e);
            Discard(fd, tmp);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }

    if (hadOld) {
        int e = Injected(Step::Chmod);
        if (e == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) e = errno;
        if (e != 0) {
            error = Reason("cannot set the permissions of", tmp, e);
            Discard(fd, tmp);
            return false;
        }
    }

    {
        int e = Injected(Step::SyncFile);
        if (e == 0 && ::fsync(fd) != 0) e = errno;
        if (e != 0) {
            error = Reason("cannot sync", tmp, e);
            Discard(fd, tmp);
            return false;
        }
    }

    {
        // Some file systems report a failed write only when the file is closed.
        int e = Injected(Step::Close);
        if (e == 0) {
            const int rc = ::close(fd);
            fd = -1;
            if (rc != 0) e = errno;
        }
        if (e != 0) {
            error = Reason("cannot close", tmp, e);
            Discard(fd, tmp);
            return false;
        }
    }

    {
        int e = Injected(Step::Rename);
        if (e == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) e = errno;
        if (e != 0) {
            error = Reason("cannot rename " + tmp + " to", target, e);
            Discard(fd, tmp);
            return false;
        }
    }

    // The rename is the change; syncing the directory makes it survive a
    // power cut. Best effort: the new content already stands under the name.
    if (Injected(Step::SyncDir) == 0) {
        const int dfd = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    return true;
}

}  // namespace atomicfile
