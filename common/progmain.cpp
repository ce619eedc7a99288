// The main routine of every executable of the family.
#include "common/progmain.h"

#include <cstdio>
#include <exception>
#include <string>

#include "platform/files.h"
#include "platform/progstart.h"
#include "platform/terminal.h"

namespace {

std::string OwnName(int argc, char** argv) {
    if (argc < 1 || argv[0] == nullptr) return "vx";
    std::string path = argv[0];
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The program's whole run; ProgramMain guards it.
static int RunProgram(int argc, char** argv, ProgramRun run) {
    // A block that is missing, damaged or of another format is a fresh one.
    HandoverBlock block;
    if (std::optional<std::vector<std::uint8_t>> bytes = plat::ReceivedBlock(argc, argv)) {
        if (std::optional<HandoverBlock> got = DecodeBlock(*bytes)) block = std::move(*got);
    }

    Handoff next;
    {
        // The terminal starts only when the program first draws or reads a
        // key, so a program that hands over at once leaves it untouched.
        kit::TerminalBackend terminal;
        kit::SetBackend(&terminal);
        next = run(block);
        terminal.Shutdown();
        kit::SetBackend(nullptr);
    }
    if (next.program.empty()) return 0;

    std::vector<std::uint8_t> bytes;
    if (next.withBlock) bytes = EncodeBlock(block);
    std::string error;
    plat::ExecProgram(next.program, next.withBlock ? &bytes : nullptr, error);
    std::fprintf(stderr, "%s: cannot start program %s: %s\n", OwnName(argc, argv).c_str(),
                 next.program.c_str(), error.c_str());
    return 1;
}

// Status of a program stopped by an error it did not expect (sysexits'
// EX_SOFTWARE): neither a normal end (0) nor a failed program start (1).
constexpr int kInternalErrorStatus = 70;

// No exception is meant to reach this far; if one ever does, the terminal has
// already been given back by the backend's destructor while the exception
// unwound, and the user gets one line instead of an abort.
int ProgramMain(int argc, char** argv, ProgramRun run) {
    std::string what;
    try {
        return RunProgram(argc, argv, run);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "unknown error";
    }
    kit::SetBackend(nullptr);
    std::fprintf(stderr, "%s: stopped by an internal error: %s\n", OwnName(argc, argv).c_str(),
                 plat::EscapeText(what).c_str());
    return kInternalErrorStatus;
}
