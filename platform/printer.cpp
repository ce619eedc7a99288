// The printer on LPT1. There is no parallel port to ask, so the port is a
// destination for a byte stream:
//   - the file set by PrinterSetFile (headless runs and tests), else
//   - the environment setting VX_LPT1: a path of a file or device, appended
//     to, or "|command", a shell command that gets each print job on its
//     standard input (one pipe per job), else
//   - the file "lpt1.prn" in the current directory, appended to.
// The status query turns "can the destination take bytes" into the status
// byte a PC printer port would give (0x90 ready and selected, 0x08 I/O
// error) and applies the same rule to it as to a real status byte.
#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace plat {
namespace {

constexpr const char* kDefaultFile = "lpt1.prn";
constexpr int kReadyByte = 0x90;     // not busy, selected
constexpr int kIoErrorByte = 0x08;   // I/O error

struct Destination {
    bool isCommand = false;
    std::string target;   // path, or the command without its leading '|'
};

// One print job: the bytes still to send and where they go.
struct Job {
    bool open = false;
    int fd = -1;             // the file or device, or the write end of the pipe
    int keepRead = -1;       // our copy of the pipe's read end (see OpenCommand)
    pid_t pid = -1;          // the print command's shell, leader of its own process group
    bool exited = false;     // the command has ended and been waited for
    int status = 0;          // its wait status then
    std::string pending;     // bytes given to the job
    std::size_t sent = 0;    // of which this many are written
    bool ending = false;     // no more bytes will come: finish once all are sent
    bool failed = false;
};

struct PrinterState {
    std::string setFile;             // from PrinterSetFile; empty = not set
    std::optional<int> rawStatus;    // answered once by the next status query
    Job job;
};

PrinterState& State() {
    static PrinterState s;
    return s;
}

Destination CurrentDestination() {
    const PrinterState& s = State();
    if (!s.setFile.empty()) return {false, s.setFile};
    const char* env = std::getenv("VX_LPT1");
    if (env && *env) {
        std::string v = env;
        if (v[0] == '|') return {true, v.substr(1)};
        return {false, v};
    }
    return {false, kDefaultFile};
}

}  // namespace

std::string PrinterWhere() {
    const Destination d = CurrentDestination();
    if (d.isCommand) return "COMMAND " + d.target;
    struct stat st {};
    if (::stat(d.target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return "DEVICE " + d.target;
    return "FILE " + d.target;
}

namespace {

// Status byte rule of the PC printer port: ready (0) unless the I/O error
// bit (3) or the out-of-paper bit (5) is set; otherwise the byte with bit 5
// inverted, so a byte of exactly 0x20 also reads as ready.
int StatusFromByte(int statusByte) {
    statusByte &= 0xFF;
    if ((statusByte & 0x28) == 0) return 0;
    return statusByte ^ 0x20;
}

std::string ParentDir(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Whether bytes could be appended to the destination now. An existing file
// or device is opened for writing and closed again (a device that is gone
// fails here); a file that does not exist yet needs a writable directory.
// Nothing is created by the check.
bool DestinationWritable(const Destination& d) {
    if (d.isCommand) {
        if (d.target.find_first_not_of(" \t") == std::string::npos) return false;
        return access("/bin/sh", X_OK) == 0;
    }
    if (d.target.empty()) return false;
    struct stat st {};
    if (stat(d.target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return false;
        int fd = open(d.target.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        close(fd);
        return true;
    }
    return access(ParentDir(d.target).c_str(), W_OK | X_OK) == 0;
}

using Clock = std::chrono::steady_clock;

// Starts the print command through the shell with a pipe on its standard
// input. The command's own output (a print queue's "request id ..." line, its
// complaints) must not land on the full-screen display, so it goes to
// /dev/null; whether it worked shows in its exit status. It runs in a process
// group of its own, so that abandoning the job ends the shell and whatever it
// started. We keep the pipe's read end open as well: writing to a command
// that has stopped reading then never raises SIGPIPE, and once the command has
// ended the bytes it left unread are still counted there.
bool OpenCommand(Job& job, const std::string& command) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
    std::string script = "exec >/dev/null 2>&1\n" + command;
    char sh[] = "/bin/sh", dashC[] = "-c";
    char* argv[] = {sh, dashC, script.data(), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    job.pid = pid;
    job.keepRead = fds[0];
    job.fd = fds[1];
    int flags = ::fcntl(job.fd, F_GETFL);
    if (flags != -1) ::fcntl(job.fd, F_SETFL, flags | O_NONBLOCK);
    return true;
}

bool OpenJob() {
    Job& job = State().job;
    job = Job{};
    Destination d = CurrentDestination();
    bool ok;
    if (d.isCommand) {
        ok = d.target.find_first_not_of(" \t") != std::string::npos && OpenCommand(job, d.target);
    } else {
        // Never blocks: a FIFO without a reader fails here, a device that is
        // not ready takes its bytes when it is.
        job.fd = d.target.empty() ? -1
                                  : ::open(d.target.c_str(),
                                           O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                                           0666);
        ok = job.fd >= 0;
    }
    job.open = ok;
    return ok;
}

// Reaps the command if it has ended.
void CheckExited(Job& job) {
    if (job.pid <= 0 || job.exited) return;
    int st = 0;
    pid_t r = ::waitpid(job.pid, &st, WNOHANG);
    if (r == job.pid || (r < 0 && errno == ECHILD)) {
        job.exited = true;
        job.status = r == job.pid ? st : -1;
    }
}

void CloseFds(Job& job) {
    if (job.fd >= 0) ::close(job.fd);
    if (job.keepRead >= 0) ::close(job.keepRead);
    job.fd = job.keepRead = -1;
}

// Ends the job's command (the whole process group) and waits for it.
void EndCommand(Job& job) {
    CheckExited(job);
    if (job.pid > 0 && !job.exited) {
        ::kill(-job.pid, SIGTERM);
        ::kill(-job.pid, SIGCONT);
        Clock::time_point until = Clock::now() + std::chrono::milliseconds(500);
        while (!job.exited && Clock::now() < until) {
            ::usleep(5000);
            CheckExited(job);
        }
        if (!job.exited) {
            ::kill(-job.pid, SIGKILL);
            int st = 0;
            while (::waitpid(job.pid, &st, 0) < 0 && errno == EINTR) {
            }
            job.exited = true;
        }
    }
}

void DropJob(Job& job) {
    EndCommand(job);
    CloseFds(job);
    job = Job{};
}

PrintState Fail(Job& job) {
    job.failed = true;
    return PrintState::Failed;
}

// Moves the job on until all given bytes are sent (and, when it is ending,
// until the destination is closed and the command has ended), or until the
// time is up. Every write is checked; a command that ends before it has
// read everything, or with a status other than 0, fails the job.
PrintState Pump(Job& job, std::optional<Clock::time_point> deadline) {
    while (!job.failed) {
        bool timeUp = deadline && Clock::now() >= *deadline;
        int sliceMs = 20;
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            sliceMs = static_cast<int>(std::clamp<long long>(left, 0, 20));
        }
        if (job.sent < job.pending.size()) {
            CheckExited(job);
            if (job.exited) return Fail(job);   // ended before it read everything
            ssize_t n = ::write(job.fd, job.pending.data() + job.sent, job.pending.size() - job.sent);
            if (n > 0) {
                job.sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Fail(job);
            if (timeUp) return PrintState::Running;
            pollfd p{job.fd, POLLOUT, 0};
            ::poll(&p, 1, sliceMs);
            continue;
        }
        if (!job.ending) return PrintState::Done;   // all given bytes are out
        if (job.fd >= 0) {
            int fd = job.fd;
            job.fd = -1;
            if (::close(fd) != 0 && job.pid <= 0) return Fail(job);
        }
        if (job.pid > 0) {
            CheckExited(job);
            if (!job.exited) {
                if (timeUp) return PrintState::Running;
                ::usleep(static_cast<useconds_t>(std::max(sliceMs, 1)) * 1000);
                continue;
            }
            int unread = 0;
            if (job.keepRead >= 0 && ::ioctl(job.keepRead, FIONREAD, &unread) != 0) unread = 0;
            if (unread > 0) return Fail(job);   // stopped reading early
            if (job.status == -1 || !WIFEXITED(job.status) || WEXITSTATUS(job.status) != 0) {
                return Fail(job);
            }
        }
        return PrintState::Done;
    }
    return PrintState::Failed;
}

// A print command that ends before it has read everything would otherwise
// kill the program with SIGPIPE; while writing, that becomes a failed write.
struct IgnoreSigpipe {
    struct sigaction old {};
    IgnoreSigpipe() {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        sigaction(SIGPIPE, &ign, &old);
    }
    ~IgnoreSigpipe() { sigaction(SIGPIPE, &old, nullptr); }
    IgnoreSigpipe(const IgnoreSigpipe&) = delete;
    IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;
};

}  // namespace

int PrinterStatus(int port) {
    PrinterState& s = State();
    if (s.rawStatus) {
        int b = *s.rawStatus;
        s.rawStatus.reset();
        return StatusFromByte(b);
    }
    if (port != 1) return StatusFromByte(kIoErrorByte);   // only LPT1 is there
    return StatusFromByte(DestinationWritable(CurrentDestination()) ? kReadyByte : kIoErrorByte);
}

bool PrinterWrite(const std::string& bytes) {
    Job& job = State().job;
    IgnoreSigpipe guard;
    if (!job.open && !OpenJob()) {
        DropJob(job);
        return false;
    }
    job.pending.erase(0, job.sent);
    job.sent = 0;
    job.pending += bytes;
    bool ok = Pump(job, std::nullopt) == PrintState::Done;
    if (!ok) DropJob(job);   // the job is lost; the next one opens afresh
    return ok;
}

bool PrinterFlush() {
    Job& job = State().job;
    if (!job.open) return true;
    IgnoreSigpipe guard;
    job.ending = true;
    bool ok = Pump(job, std::nullopt) == PrintState::Done;
    DropJob(job);
    return ok;
}

bool PrinterStart(const std::string& bytes) {
    Job& job = State().job;
    IgnoreSigpipe guard;
    DropJob(job);
    if (!OpenJob()) {
        DropJob(job);
        return false;
    }
    job.pending = bytes;
    job.ending = true;
    return true;
}

PrintState PrinterPump(int waitMs) {
    Job& job = State().job;
    if (!job.open) return PrintState::Failed;
    IgnoreSigpipe guard;
    PrintState st = Pump(job, Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0)));
    if (st != PrintState::Running) DropJob(job);
    return st;
}

void PrinterAbandon() {
    IgnoreSigpipe guard;
    DropJob(State().job);
}

void PrinterSetFile(const std::string& path) { State().setFile = path; }

void PrinterSetRawStatus(int statusByte) { State().rawStatus = statusByte; }

void PrinterReset() {
    {
        IgnoreSigpipe guard;
        DropJob(State().job);
    }
    PrinterState& s = State();
    s.setFile.clear();
    s.rawStatus.reset();
}

}  // namespace plat
