// The printer on LPT1. There is no parallel port to ask, so the port is a
// destination for a byte stream:
//   - the file set by PrinterSetFile (headless runs and tests), else
//   - the environment setting VX_LPT1: a path of a file or device, appended
//     to, or "|command", a shell command that gets each print job on its
//     standard input (one pipe per job, closed by PrinterFlush), else
//   - the file "lpt1.prn" in the current directory, appended to.
// The status query turns "can the destination take bytes" into the status
// byte a PC printer port would give (0x90 ready and selected, 0x08 I/O
// error) and applies the same rule to it as to a real status byte.
#include "platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

struct PrinterState {
    std::string setFile;             // from PrinterSetFile; empty = not set
    std::optional<int> rawStatus;    // answered once by the next status query
    std::FILE* job = nullptr;        // the open print job, if any
    bool jobIsPipe = false;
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

bool OpenJob() {
    PrinterState& s = State();
    Destination d = CurrentDestination();
    if (d.isCommand) {
        if (d.target.find_first_not_of(" \t") == std::string::npos) return false;
        // The command's own output (a print queue's "request id ..." line,
        // its complaints) must not land on the full-screen display; whether
        // it worked shows in its exit status. popen's "e" keeps the pipe from
        // leaking into programs started later.
        std::string command = "exec >/dev/null 2>&1\n" + d.target;
        s.job = popen(command.c_str(), "we");
        s.jobIsPipe = true;
    } else {
        s.job = std::fopen(d.target.c_str(), "abe");
        s.jobIsPipe = false;
    }
    return s.job != nullptr;
}

bool CloseJob() {
    PrinterState& s = State();
    if (!s.job) return true;
    bool ok;
    if (s.jobIsPipe) {
        int st = pclose(s.job);
        ok = st != -1 && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    } else {
        ok = std::fclose(s.job) == 0;
    }
    s.job = nullptr;
    s.jobIsPipe = false;
    return ok;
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
    PrinterState& s = State();
    IgnoreSigpipe guard;
    if (!s.job && !OpenJob()) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), s.job) == bytes.size();
    if (ok) ok = std::fflush(s.job) == 0;
    if (!ok) CloseJob();   // the job is lost; the next one opens afresh
    return ok;
}

bool PrinterFlush() {
    IgnoreSigpipe guard;
    return CloseJob();
}

void PrinterSetFile(const std::string& path) { State().setFile = path; }

void PrinterSetRawStatus(int statusByte) { State().rawStatus = statusByte; }

void PrinterReset() {
    {
        IgnoreSigpipe guard;
        CloseJob();
    }
    PrinterState& s = State();
    s.setFile.clear();
    s.rawStatus.reset();
}

}  // namespace plat
