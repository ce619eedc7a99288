#include "common/folderlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/kit.h"

namespace folderlock {
namespace {

struct LockState {
    int fd = -1;          // open on vx.lock and flock'ed while held
    bool unlockable = false;
    int scoped = 0;       // ScopedHolds that hold it now
};

LockState& State() {
    static LockState s;
    return s;
}

std::string Upper(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

void SetCloseOnExec(int fd, bool on) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0) return;
    ::fcntl(fd, F_SETFD, on ? (flags | FD_CLOEXEC) : (flags & ~FD_CLOEXEC));
}

// Opens vx.lock: for writing when the folder allows it (to name the holder),
// else for reading (a lock file made by a user who may write the folder is
// still locked by this one). -1 with errno when neither is possible.
int OpenLockFile() {
    int fd = ::open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::open(kLockFile, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    return fd;
}

void WriteHolder(int fd, const std::string& program) {
    const std::string text = Upper(program) + " " + std::to_string(static_cast<long>(::getpid())) + "\n";
    if (::ftruncate(fd, 0) != 0) return;   // opened for reading only: nothing to say
    ssize_t n = ::pwrite(fd, text.data(), text.size(), 0);
    (void)n;   // the name is for a message only; the lock does not depend on it
}

// The descriptor an earlier program of the family handed over, when it is
// there, is vx.lock of this folder and holds its lock; else -1.
int InheritedFd() {
    const char* value = std::getenv(kInheritedFdVariable);
    if (value == nullptr) return -1;
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    ::unsetenv(kInheritedFdVariable);   // for this program only, not its children
    if (end == value || *end != '\0' || n < 0 || n > 1 << 20) return -1;
    const int fd = static_cast<int>(n);
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0 || ::lstat(kLockFile, &named) != 0) return -1;
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) return -1;
    // On the descriptor that holds the lock this succeeds at once; on one
    // that does not, it takes the lock if it is free, as a fresh open would.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return -1;
    SetCloseOnExec(fd, true);
    return fd;
}

std::string ErrorText(int err) { return Upper(std::strerror(err)); }

}  // namespace

Take TakeLock(const std::string& program, Holder& holder, std::string& error) {
    LockState& s = State();
    holder = Holder{};
    error.clear();
    if (s.fd < 0 && !s.unlockable) s.fd = InheritedFd();
    if (s.fd >= 0) {
        WriteHolder(s.fd, program);
        return Take::Held;
    }
    s.unlockable = false;
    const int fd = OpenLockFile();
    if (fd < 0) {
        if (errno == ENOENT || errno == EACCES || errno == EROFS) {
            s.unlockable = true;
            return Take::Unlockable;
        }
        error = "VX.LOCK CANNOT BE OPENED: " + ErrorText(errno);
        return Take::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            holder = ReadHolder();
            return Take::Busy;
        }
        error = "VX.LOCK CANNOT BE LOCKED: " + ErrorText(err);
        return Take::Failed;
    }
    s.fd = fd;
    WriteHolder(fd, program);
    return Take::Held;
}

bool HoldsLock() { return State().fd >= 0 || State().unlockable || State().scoped > 0; }

void KeepAcrossExec() {
    LockState& s = State();
    if (s.fd < 0) return;
    SetCloseOnExec(s.fd, false);
    ::setenv(kInheritedFdVariable, std::to_string(s.fd).c_str(), 1);
}

void Release() {
    LockState& s = State();
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
    s.unlockable = false;
}

Holder ReadHolder() {
    Holder h;
    const int fd = ::open(kLockFile, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return h;
    char buf[128];
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    ::close(fd);
    if (n <= 0) return h;
    const std::string text(buf, static_cast<std::size_t>(n));
    const std::size_t space = text.find(' ');
    if (space == std::string::npos || space == 0 || space > 20) return h;
    for (std::size_t i = 0; i < space; ++i) {
        const char ch = text[i];
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-')) return h;
    }
    char* end = nullptr;
    const long pid = std::strtol(text.c_str() + space + 1, &end, 10);
    if (pid <= 0 || end == nullptr || *end != '\n') return h;
    h.program = text.substr(0, space);
    h.pid = pid;
    return h;
}

std::string HolderText(const Holder& h) {
    if (h.program.empty()) return "ANOTHER PROGRAM";
    return h.program + " (PROCESS " + std::to_string(h.pid) + ")";
}

ScopedHold::ScopedHold() {
    if (HoldsLock()) {
        ok_ = true;
        return;
    }
    fd_ = OpenLockFile();
    if (fd_ < 0) {
        // No lock file and none can be made: nobody may write this folder,
        // so no family can be changing it either.
        ok_ = errno == ENOENT || errno == EACCES || errno == EROFS;
        if (!ok_) error_ = "VX.LOCK CANNOT BE OPENED: " + ErrorText(errno);
        counted_ = ok_;
        if (counted_) ++State().scoped;
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        ok_ = true;
        counted_ = true;
        ++State().scoped;
        return;
    }
    error_ = errno == EWOULDBLOCK ? "THE STOCK FILES ARE IN USE BY " + HolderText(ReadHolder())
                                  : "VX.LOCK CANNOT BE LOCKED: " + ErrorText(errno);
    ::close(fd_);
    fd_ = -1;
}

ScopedHold::~ScopedHold() {
    if (counted_) --State().scoped;
    if (fd_ >= 0) ::close(fd_);
}

std::optional<Handoff> HoldFolder(const std::string& program) {
    constexpr int kWindow = 1;
    constexpr int kAttr = 79;   // bright white on red, as the other start-up messages
    bool shown = false;
    kit::SaveBuffer buffer;
    for (;;) {
        Holder holder;
        std::string error;
        const Take t = TakeLock(program, holder, error);
        if (t == Take::Held || t == Take::Unlockable) break;
        if (!shown) {
            kit::KitInit(5);
            kit::KitOption(2, 1);
            kit::ScreenColor(7, 1);
            kit::ScreenClear();
            buffer.assign((71 - 10 + 2) * (16 - 8 + 2), 0);
            kit::WinOpen(10, 8, 71, 16, 2 + 16, kAttr, " DATA FILES IN USE ", buffer, kWindow);
            shown = true;
        }
        kit::WinColor(kWindow, kAttr);
        kit::WinClear(kWindow);
        if (t == Take::Busy) {
            kit::WinPrintCentered(kWindow, 0, kAttr, "THE DATA FILES IN THIS FOLDER ARE IN USE BY");
            kit::WinPrintCentered(kWindow, 1, kAttr, HolderText(holder));
            kit::WinPrintCentered(kWindow, 3, kAttr, "NOTHING WAS READ OR CHANGED HERE.");
        } else {
            kit::WinPrintCentered(kWindow, 0, kAttr, "THE DATA FILES IN THIS FOLDER CANNOT BE LOCKED:");
            kit::WinPrintCentered(kWindow, 1, kAttr, error);
            kit::WinPrintCentered(kWindow, 3, kAttr, "NOTHING WAS READ OR CHANGED.");
        }
        kit::WinPrintCentered(kWindow, 5, kAttr, "ENTER: TRY AGAIN        ESC: LEAVE");
        kit::Beep();
        // Enter tries again; Esc (or any other key, or input that ended)
        // leaves.
        if (kit::KeyWait() != kit::kKeyEnter) {
            kit::WinResetAll();
            kit::ScreenClear();
            return Handoff{"", false};
        }
    }
    if (shown) {
        kit::WinResetAll();
        kit::ScreenClear();
    }
    return std::nullopt;
}

}  // namespace folderlock
