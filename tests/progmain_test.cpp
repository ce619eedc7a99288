// The main routine of the family's executables: an exception that reaches it
// gives the terminal back and ends the program with one line and a status,
// instead of an abort that leaves the terminal raw. Each case runs the main
// routine in a child process on a pseudo-terminal and reads what reached it.
#include "common/progmain.h"

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/kit.h"

namespace {

struct ChildRun {
    int status = -1;
    std::string terminal;   // everything written to the pseudo-terminal
};

ChildRun RunOnPty(ProgramRun run) {
    ChildRun r;
    int master = -1;
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        char name[] = "progtest";
        char* argv[] = {name, nullptr};
        _exit(ProgramMain(1, argv, run));
    }
    if (pid < 0) return r;
    char buf[4096];
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) {
            r.terminal.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;   // EIO once the child has ended and the terminal is closed
        }
    }
    close(master);
    waitpid(pid, &r.status, 0);
    return r;
}

Handoff ThrowAfterDrawing(HandoverBlock&) {
    kit::ScreenClear();
    kit::ScreenWrite(1, 1, 7, "DRAWN");
    kit::Flush();
    throw std::runtime_error("boom \x1b]0;title\x07");
}

Handoff ThrowAtOnce(HandoverBlock&) { throw std::runtime_error("early"); }

Handoff ThrowAnInt(HandoverBlock&) {
    kit::ScreenClear();
    kit::Flush();
    throw 42;
}

TEST(ProgramMainGuard, AnEscapedExceptionRestoresTheTerminalAndEndsWithOneLine) {
    struct Case {
        const char* name;
        ProgramRun run;
        bool drew;
        const char* line;
    };
    const Case cases[] = {
        {"after drawing", &ThrowAfterDrawing, true,
         "progtest: stopped by an internal error: boom \\x1b]0;title\\x07\r\n"},
        {"before the terminal started", &ThrowAtOnce, false,
         "progtest: stopped by an internal error: early\r\n"},
        {"not a standard exception", &ThrowAnInt, true,
         "progtest: stopped by an internal error: unknown error\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildRun r = RunOnPty(c.run);
        ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << WTERMSIG(r.status);
        EXPECT_EQ(WEXITSTATUS(r.status), 70);
        std::size_t line = r.terminal.find("progtest: ");
        ASSERT_NE(line, std::string::npos) << r.terminal;
        EXPECT_EQ(r.terminal.substr(line), c.line);
        const std::size_t enter = r.terminal.find("\x1b[?1049h");
        const std::size_t leave = r.terminal.rfind("\x1b[?1049l");
        if (c.drew) {
            ASSERT_NE(enter, std::string::npos) << "the terminal was never taken";
            ASSERT_NE(leave, std::string::npos) << "the terminal was not given back";
            EXPECT_LT(enter, leave);
            EXPECT_LT(leave, line) << "the message must follow the restore";
        } else {
            EXPECT_EQ(enter, std::string::npos);
        }
    }
}

}  // namespace
