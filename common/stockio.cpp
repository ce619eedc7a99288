#include "common/stockio.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace stockdb {
namespace {

struct FaultState {
    int step = 0;          // steps taken since the count restarted
    int failAt = 0;        // 0: no fault
    bool sticky = true;
    WriteHookForTest hook = nullptr;
};

FaultState& Faults() {
    static FaultState s;
    return s;
}

// Counts one step, calls the hook and says whether the step must fail.
bool StepFails(const char* what) {
    FaultState& f = Faults();
    ++f.step;
    if (f.hook) f.hook(f.step, what);
    if (f.failAt <= 0) return false;
    bool fails = f.sticky ? f.step >= f.failAt : f.step == f.failAt;
    if (fails) errno = EIO;
    return fails;
}

}  // namespace

void SetWriteFaultForTest(int n, bool sticky) {
    FaultState& f = Faults();
    f.step = 0;
    f.failAt = n > 0 ? n : 0;
    f.sticky = sticky;
}

void SetWriteHookForTest(WriteHookForTest hook) { Faults().hook = hook; }

int WriteStepsForTest() { return Faults().step; }

namespace io {

bool WriteAt(int fd, const void* bytes, std::size_t length, off_t offset) {
    if (StepFails("write")) return false;
    const auto* p = static_cast<const unsigned char*>(bytes);
    while (length > 0) {
        ssize_t n = ::pwrite(fd, p, length, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        length -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

bool Sync(int fd) {
    if (StepFails("sync")) return false;
    return ::fsync(fd) == 0;
}

bool SyncDirectory(const char* dir) {
    if (StepFails("dirsync")) return false;
    int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Some file systems cannot sync a directory; the rename or removal is
    // then as durable as they make it, which is all that can be had.
    bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    ::close(fd);
    return ok;
}

int CreateExclusive(const char* path) {
    if (StepFails("create")) return -1;
    return ::open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
}

bool Remove(const char* path) {
    if (StepFails("remove")) return false;
    return ::unlink(path) == 0 || errno == ENOENT;
}

bool Truncate(int fd, off_t length) {
    if (StepFails("truncate")) return false;
    return ::ftruncate(fd, length) == 0;
}

bool Rename(const char* from, const char* to) {
    if (StepFails("rename")) return false;
    return ::rename(from, to) == 0;
}

}  // namespace io
}  // namespace stockdb
