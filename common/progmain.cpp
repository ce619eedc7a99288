// The main routine of every executable of the family.
#include "common/progmain.h"

#include <cstdio>
#include <string>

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

int ProgramMain(int argc, char** argv, ProgramRun run) {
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
