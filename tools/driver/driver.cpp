/*
 * Implements vxdrive, which runs one program of the family under a script from the command line.
 * Main first parses the arguments with ParseArgs, which checks values through ParseNumber and
 * ParseDate and checks the program through FindProgram. It then changes into --dir, reads the
 * script and the input block (trying the start directory when a file is not found), and sets the
 * date and the printer. The work is handed to script::RunScripted as two callables: one takes the
 * folder lock and runs the program's entry point on the shared block, and onEnd writes that block
 * to --block-out. Every usage or start-up failure returns 2 before any program runs.
 */
#include "tools/driver/driver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "amender/amender.h"
#include "charter/charter.h"
#include "common/folderlock.h"
#include "folio/folio.h"
#include "infeed/infeed.h"
#include "lister/lister.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "platform/script.h"
#include "tools/vxmain/vxmain.h"

namespace driver {

namespace {

// Each entry pairs a program name with its entry point. FindProgram compares lowercased input
// against these names, so they must stay lowercase.
struct ProgramEntry {
    const char* name;
    EntryPoint run;
};

const ProgramEntry kPrograms[] = {
    {"infeed", &infeed::Run}, {"amender", &amender::Run}, {"folio", &folio::Run},
    {"lister", &lister::Run}, {"charter", &charter::Run}, {"vxmain", &vxmain::Run},
};

// Each char is cast to unsigned char before tolower, because passing a negative char value to
// tolower is undefined behaviour.
std::string Lower(const std::string& s) {
    std::string r = s;
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Empty text is refused, so an empty month, day or year fails. Signs, spaces and any non-ASCII
// digit are refused too.
bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A decimal number, or hexadecimal after "0x", within [lo, hi].
bool ParseNumber(const std::string& text, bool allowHex, int lo, int hi, int& value) {
    long v = 0;
    // Text of exactly "0x" is too short for this branch, so it falls through to the decimal branch
    // and fails there. As an example, "0x1F" gives 31, while "0x100" gives 256 and is refused when
    // the range ends at 255.
    if (allowHex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string digits = text.substr(2);
        // At most six hex digits, so the largest value is 0xFFFFFF = 16777215, and strtol cannot
        // overflow before the range check.
        if (digits.size() > 6) return false;
        for (char c : digits) {
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        }
        v = std::strtol(digits.c_str(), nullptr, 16);
    } else {
        // Six decimal digits at most, with leading zeros allowed: "007" gives 7.
        if (!AllDigits(text) || text.size() > 6) return false;
        v = std::strtol(text.c_str(), nullptr, 10);
    }
    if (v < lo || v > hi) return false;
    value = static_cast<int>(v);
    return true;
}

// Scripts and blocks are small texts; anything larger is refused rather
// than read into memory.
constexpr std::size_t kInputLimit = 16 << 20;

// Reads a regular file whole; a directory, FIFO or device, a failed read or
// a file over the limit is refused, with the reason in `why`.
bool ReadWholeFile(const std::string& path, std::string& content, std::string& why) {
    switch (plat::ReadRegularFile(path, kInputLimit, content)) {
    case plat::FileError::None: return true;
    case plat::FileError::Missing: why = "no such file"; break;
    case plat::FileError::NotAFile: why = "not a regular file"; break;
    case plat::FileError::CannotOpen: why = "cannot be opened"; break;
    case plat::FileError::ReadFailed: why = "reading failed"; break;
    case plat::FileError::TooLarge: why = "larger than 16 MB"; break;
    }
    return false;
}

// An input file named relative to the run's directory, or else to where
// vxdrive was started.
bool ReadInputFile(const std::string& path, const char* startDir, std::string& content,
                   std::string& why) {
    if (ReadWholeFile(path, content, why)) return true;
    std::string other;
    // The path is never empty, because ParseArgs refuses empty values, so path[0] is valid.
    // Absolute paths and failures other than a missing file are not retried.
    if (why == "no such file" && startDir && path[0] != '/' &&
        ReadWholeFile(std::string(startDir) + "/" + path, content, other)) {
        return true;
    }
    // When the retry also fails, its reason is reported if it has one; a file missing in both
    // places keeps "no such file".
    if (why == "no such file" && !other.empty()) why = other;
    return false;
}

// Writes a file anew; an existing path that is no regular file (a FIFO would
// block the open, a device would take the text) is refused.
bool WriteWholeFile(const std::string& path, const std::string& content) {
    struct stat st {};
    // A failed stat means the path does not exist yet, and fopen then creates it.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    // fclose runs even after a short write, and a failure at close, such as a failed final flush,
    // also makes the write fail.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// The error is escaped before printing and followed by the usage text; exit code 2 marks a usage
// error.
int UsageError(const std::string& error) {
    std::fprintf(stderr, "vxdrive: %s\n%s", plat::EscapeText(error).c_str(), Usage().c_str());
    return 2;
}

}  // namespace

std::string Usage() {
    return "usage: vxdrive PROGRAM [--dir DIR] [--script FILE] [--block-in FILE]\n"
           "                       [--block-out FILE] [--video-mode N] [--printer FILE]\n"
           "                       [--printer-status N] [--date MM/DD/YYYY] [--attrs]\n"
           "                       [--looks FILE]\n"
           "       vxdrive --help\n"
           "PROGRAM is infeed, amender, folio, lister, charter or vxmain.\n";
}

bool ParseDate(const std::string& text, plat::Date& date) {
    // The text is split at the first two slashes. A third slash ends up in the year, which then
    // fails AllDigits. For example, "2/29/2023" is refused because the last day is 28, while
    // "2/29/2000" passes under the 400-year rule.
    const std::size_t a = text.find('/');
    const std::size_t b = a == std::string::npos ? a : text.find('/', a + 1);
    if (b == std::string::npos) return false;
    const std::string m = text.substr(0, a);
    const std::string d = text.substr(a + 1, b - a - 1);
    const std::string y = text.substr(b + 1);
    if (!AllDigits(m) || !AllDigits(d) || !AllDigits(y) || m.size() > 2 || d.size() > 2 ||
        y.size() != 4) {
        return false;
    }
    const int month = std::atoi(m.c_str());
    const int day = std::atoi(d.c_str());
    const int year = std::atoi(y.c_str());
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > last) return false;
    date.year = year;
    date.month = month;
    date.day = day;
    return true;
}

bool ParseArgs(const std::vector<std::string>& args, DriverOptions& options, std::string& error) {
    // The options are reset so that no value from an earlier call survives.
    options = DriverOptions{};
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // These flags take no value and are checked before the "--" test. That is why "-h" is
        // accepted, while any other single-dash word is taken as the program name.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--attrs") {
            options.attrs = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0) {
            if (!options.program.empty()) {
                error = "more than one program: " + options.program + ", " + arg;
                return false;
            }
            options.program = arg;
            continue;
        }
        // --name VALUE or --name=VALUE
        std::string value;
        bool haveValue = false;
        // Only the first '=' splits, so "--dir=a=b" gives the value "a=b". "--attrs=1" is reduced
        // to "--attrs", which is not in the valued list, and is therefore refused as an unknown
        // option.
        const std::size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            haveValue = true;
        }
        static const char* const kValued[] = {"--dir",        "--script",         "--block-in",
                                              "--block-out",  "--video-mode",     "--printer",
                                              "--printer-status", "--date",       "--looks"};
        bool known = false;
        for (const char* name : kValued) known = known || arg == name;
        if (!known) {
            error = "unknown option: " + arg;
            return false;
        }
        if (!haveValue) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            // The next argument is taken as the value even when it starts with "--": "--dir
            // --attrs" sets the directory to "--attrs".
            value = args[++i];
        }
        if (value.empty()) {
            error = arg + " needs a value";
            return false;
        }
        if (arg == "--dir") {
            options.dir = value;
        } else if (arg == "--script") {
            options.scriptFile = value;
        } else if (arg == "--block-in") {
            options.blockInFile = value;
        } else if (arg == "--block-out") {
            options.blockOutFile = value;
        } else if (arg == "--looks") {
            options.looksFile = value;
        } else if (arg == "--printer") {
            options.printerFile = value;
        } else if (arg == "--video-mode") {
            // The video mode accepts decimal only; the printer status below also accepts
            // hexadecimal.
            if (!ParseNumber(value, false, 0, 255, options.videoMode)) {
                error = "bad video mode: " + value;
                return false;
            }
        } else if (arg == "--printer-status") {
            if (!ParseNumber(value, true, 0, 255, options.printerStatus)) {
                error = "bad printer status: " + value;
                return false;
            }
            options.hasPrinterStatus = true;
        } else {  // --date
            if (!ParseDate(value, options.date)) {
                error = "bad date (MM/DD/YYYY): " + value;
                return false;
            }
            options.hasDate = true;
        }
    }
    // With --help, a missing or unknown program is not an error, but errors found earlier in the
    // loop still are.
    if (options.help) return true;
    if (options.program.empty()) {
        error = "no program given";
        return false;
    }
    // The program is checked here, so the later FindProgram call in Main cannot return null.
    if (FindProgram(options.program) == nullptr) {
        error = "unknown program: " + options.program;
        return false;
    }
    return true;
}

EntryPoint FindProgram(const std::string& name) {
    const std::string lower = Lower(name);
    for (const ProgramEntry& p : kPrograms) {
        if (lower == p.name) return p.run;
    }
    return nullptr;
}

// For example, {"FOLIO", true} gives "start FOLIO with block", and an empty program name gives
// "leave".
std::string ExitText(const Handoff& handoff) {
    if (handoff.program.empty()) return "leave";
    return "start " + handoff.program + (handoff.withBlock ? " with block" : " plain");
}

int Main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    DriverOptions options;
    std::string error;
    if (!ParseArgs(args, options, error)) return UsageError(error);
    if (options.help) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }

    // Everything else, the files named by the other options included, is
    // taken relative to the run's directory. An input file that is not found
    // there is also looked for where vxdrive was started, so that both ways of
    // naming it work.
    char startDir[4096];
    // The start directory is captured before chdir. If getcwd fails, for example on a path longer
    // than the buffer, nullptr is passed on and the fallback search is disabled.
    const bool haveStartDir = getcwd(startDir, sizeof startDir) != nullptr;
    if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) {
        std::fprintf(stderr, "vxdrive: cannot change to %s: %s\n", plat::EscapeText(options.dir).c_str(),
                     std::strerror(errno));
        return 2;
    }

    script::Options run;
    run.attrs = options.attrs;
    run.looksFile = options.looksFile;
    run.videoMode = options.videoMode;
    if (!options.scriptFile.empty()) {
        std::string text, why;
        if (!ReadInputFile(options.scriptFile, haveStartDir ? startDir : nullptr, text, why)) {
            std::fprintf(stderr, "vxdrive: cannot read script %s: %s\n",
                         plat::EscapeText(options.scriptFile).c_str(), why.c_str());
            return 2;
        }
        if (!script::ParseScript(text, run.commands, error)) {
            std::fprintf(stderr, "vxdrive: %s: %s\n", plat::EscapeText(options.scriptFile).c_str(),
                         plat::EscapeText(error).c_str());
            return 2;
        }
    }

    HandoverBlock block;
    if (!options.blockInFile.empty()) {
        std::string text, why;
        if (!ReadInputFile(options.blockInFile, haveStartDir ? startDir : nullptr, text, why)) {
            std::fprintf(stderr, "vxdrive: cannot read block %s: %s\n",
                         plat::EscapeText(options.blockInFile).c_str(), why.c_str());
            return 2;
        }
        // Without --block-in, the block keeps its default-constructed contents.
        block = BlockFromText(text);
    }

    if (options.hasDate) plat::SetToday(options.date);
    if (!options.printerFile.empty()) plat::PrinterSetFile(options.printerFile);
    if (options.hasPrinterStatus) plat::PrinterSetRawStatus(options.printerStatus);

    // The output path is copied into a local so the by-reference capture stays valid for as long
    // as RunScripted runs. The block is captured by reference, so onEnd writes the block exactly
    // as the program left it.
    const std::string blockOut = options.blockOutFile;
    run.onEnd = [&block, &blockOut]() {
        if (blockOut.empty()) return true;
        if (WriteWholeFile(blockOut, BlockToText(block))) return true;
        std::fprintf(stderr, "vxdrive: cannot write block %s\n", plat::EscapeText(blockOut).c_str());
        return false;
    };

    // The program takes the folder's lock through the same start-up step as
    // its executable, and so respects another family's.
    const EntryPoint entry = FindProgram(options.program);
    const std::string name = options.program;
    return script::RunScripted(run, [&block, entry, &name]() {
        // When HoldFolder returns a Handoff, the program is not run, and that refusal's exit text
        // is reported instead.
        if (std::optional<Handoff> refused = folderlock::HoldFolder(name)) return ExitText(*refused);
        return ExitText(entry(block));
    });
}

}  // namespace driver
