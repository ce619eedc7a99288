// The main routine of every executable of the family.
#include "common/progmain.h"

#include <cstdio>
#include <exception>
#include <string>

#include "common/folderlock.h"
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

// The program's whole run; ProgramMain guards it.
int RunProgram(int argc, char** argv, ProgramRun run) {
    // Options are answered before the terminal or any file is touched. The
    // family passes only the hand-over argument between its programs.
    const std::string name = OwnName(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] != nullptr ? argv[i] : "";
        if (arg.rfind("--handover-fd=", 0) == 0 || arg.empty() || arg[0] != '-') continue;
        const bool help = arg == "--help" || arg == "-h";
        std::FILE* to = help ? stdout : stderr;
        if (!help) {
            std::fprintf(stderr, "%s: unknown option %s\n", name.c_str(), plat::EscapeText(arg).c_str());
        }
        std::fprintf(to,
                     "usage: %s\n"
                     "A program of the stock records family. Start the family with vxmain, in\n"
                     "the folder of the data files, on a terminal of at least 80 x 25; the\n"
                     "programs start one another and take no options of their own.\n",
                     name.c_str());
        return help ? 0 : 2;
    }

    // A block that is missing, damaged or of another format is a fresh one.
    HandoverBlock block;
    if (std::optional<std::vector<std::uint8_t>> bytes = plat::ReceivedBlock(argc, argv)) {
        if (std::optional<HandoverBlock> got = DecodeBlock(*bytes)) block = std::move(*got);
    }

    // The terminal starts only when the program first draws or reads a key, so
    // a program that hands over at once leaves it untouched. A hand-over keeps
    // it in the alternate screen for the next program; every other way out
    // gives it back.
    //
    // Nothing of the data folder is read before the folder's lock is held:
    // a family already working there keeps it to itself.
    kit::TerminalBackend terminal;
    kit::SetBackend(&terminal);
    const std::optional<Handoff> refused = folderlock::HoldFolder(name);
    Handoff next = refused ? *refused : run(block);
    kit::SetBackend(nullptr);
    if (refused && !terminal.Stopped()) {
        terminal.Shutdown();
        std::fprintf(stderr, "%s: the data files in this folder are in use by %s; nothing was read or changed\n",
                     name.c_str(), folderlock::HolderText(folderlock::ReadHolder()).c_str());
        return 1;
    }
    if (terminal.Stopped()) {
        // No terminal to work on, or its input ended: the next program could
        // do no better.
        terminal.Shutdown();
        std::fprintf(stderr, "%s: %s\n", name.c_str(), terminal.Error().c_str());
        return 1;
    }
    if (next.program.empty()) {
        terminal.Shutdown();
        return 0;
    }

    std::vector<std::uint8_t> bytes;
    if (next.withBlock) bytes = EncodeBlock(block);
    std::string error;
    terminal.HandOver();
    // The next program goes on under this one's lock of the folder.
    folderlock::KeepAcrossExec();
    plat::ExecProgram(next.program, next.withBlock ? &bytes : nullptr, error);
    terminal.Shutdown();
    std::fprintf(stderr, "%s: cannot start program %s: %s\n", name.c_str(),
                 next.program.c_str(), error.c_str());
    return 1;
}

}  // namespace

// Status of a program stopped by an error it did not expect (sysexits'
// EX_SOFTWARE): neither a normal end (0) nor a failed start (1, 2).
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
