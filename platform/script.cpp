#include "platform/script.h"

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/kit.h"

namespace script {

namespace {

struct NamedKey {
    const char* name;
    int code;
};

constexpr NamedKey kNamedKeys[] = {
    {"enter", kit::kKeyEnter}, {"esc", kit::kKeyEsc},     {"tab", kit::kKeyTab},
    {"space", kit::kKeySpace}, {"backspace", kit::kKeyBackspace},
    {"up", kit::kKeyUp},       {"down", kit::kKeyDown},   {"left", kit::kKeyLeft},
    {"right", kit::kKeyRight}, {"pgup", kit::kKeyPgUp},   {"pgdn", kit::kKeyPgDn},
    {"home", kit::kKeyHome},   {"end", kit::kKeyEnd},     {"ins", kit::kKeyIns},
    {"del", kit::kKeyDel},     {"f1", kit::kKeyF1},       {"f2", kit::kKeyF2},
    {"f3", kit::kKeyF3},       {"f4", kit::kKeyF4},       {"f5", kit::kKeyF5},
    {"f6", kit::kKeyF6},       {"f7", kit::kKeyF7},       {"f8", kit::kKeyF8},
    {"f9", kit::kKeyF9},       {"f10", kit::kKeyF10},
};

// The largest COUNT of a key command; more is surely a typing mistake.
constexpr long kMaxCount = 100000;

std::string Lower(const std::string& s) {
    std::string r = s;
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Key code of one typed character: printable ASCII as itself, anything else
// through code page 437. False for control characters and for characters the
// code page lacks.
bool KeyForCodePoint(char32_t cp, int& code) {
    if (cp < 0x80) {
        if (cp < 0x20 || cp == 0x7F) return false;
        code = static_cast<int>(cp);
        return true;
    }
    const std::uint8_t b = kit::UnicodeToCp437(cp);
    if (b == '?' || b < 0x20 || b == 0x7F) return false;
    code = b;
    return true;
}

// Splits on blanks and tabs.
std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

// A whole decimal number within [lo, hi]; false for anything else.
bool ParseInt(const std::string& s, long lo, long hi, long& value) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    value = std::strtol(s.c_str(), nullptr, 10);
    return value >= lo && value <= hi;
}

std::string LineError(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

}  // namespace

bool KeyByName(const std::string& name, int& code) {
    if (name.empty()) return false;
    std::size_t pos = 0;
    char32_t cp = 0;
    if (kit::NextCodePoint(name, pos, cp) && pos == name.size()) return KeyForCodePoint(cp, code);
    const std::string lower = Lower(name);
    for (const NamedKey& k : kNamedKeys) {
        if (lower == k.name) {
            code = k.code;
            return true;
        }
    }
    return false;
}

bool ParseScript(const std::string& text, std::vector<Command>& commands, std::string& error) {
    commands.clear();
    std::size_t start = 0;
    int lineNo = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();

        std::size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i == line.size() || line[i] == '#') continue;
        std::size_t wordEnd = i;
        while (wordEnd < line.size() && line[wordEnd] != ' ' && line[wordEnd] != '\t') ++wordEnd;
        const std::string word = line.substr(i, wordEnd - i);
        // TEXT of type and expect is the rest of the line after the one blank
        // that follows the command word, kept exactly (inner and trailing
        // blanks included).
        const std::string rest = wordEnd < line.size() ? line.substr(wordEnd + 1) : std::string();

        Command c;
        c.line = lineNo;
        if (word == "key") {
            const std::vector<std::string> args = Words(rest);
            if (args.empty() || args.size() > 2) {
                error = LineError(lineNo, "key takes a key name and an optional count");
                return false;
            }
            int code = 0;
            if (!KeyByName(args[0], code)) {
                error = LineError(lineNo, "unknown key: " + args[0]);
                return false;
            }
            long count = 1;
            if (args.size() == 2 && !ParseInt(args[1], 1, kMaxCount, count)) {
                error = LineError(lineNo, "bad count: " + args[1]);
                return false;
            }
            c.kind = Command::Key;
            c.keys.assign(1, code);
            c.repeat = static_cast<int>(count);
        } else if (word == "type") {
            if (rest.empty()) {
                error = LineError(lineNo, "type needs a text");
                return false;
            }
            c.kind = Command::Type;
            std::size_t pos = 0;
            while (pos < rest.size()) {
                char32_t cp = 0;
                int code = 0;
                if (!kit::NextCodePoint(rest, pos, cp)) {
                    error = LineError(lineNo, "text is not valid UTF-8");
                    return false;
                }
                if (!KeyForCodePoint(cp, code)) {
                    error = LineError(lineNo, "character cannot be typed");
                    return false;
                }
                c.keys.push_back(code);
            }
        } else if (word == "click") {
            const std::vector<std::string> args = Words(rest);
            long col = 0;
            long row = 0;
            if (args.size() != 2 || !ParseInt(args[0], 1, kit::kCols, col) ||
                !ParseInt(args[1], 1, kit::kRows, row)) {
                error = LineError(lineNo, "click takes a column 1-80 and a row 1-25");
                return false;
            }
            c.kind = Command::Click;
            c.col = static_cast<int>(col);
            c.row = static_cast<int>(row);
        } else if (word == "expect") {
            if (rest.empty()) {
                error = LineError(lineNo, "expect needs a text");
                return false;
            }
            std::size_t pos = 0;
            while (pos < rest.size()) {
                char32_t cp = 0;
                if (!kit::NextCodePoint(rest, pos, cp)) {
                    error = LineError(lineNo, "text is not valid UTF-8");
                    return false;
                }
            }
            c.kind = Command::Expect;
            c.text = rest;
        } else if (word == "dump") {
            if (!Words(rest).empty()) {
                error = LineError(lineNo, "dump takes nothing");
                return false;
            }
            c.kind = Command::Dump;
        } else {
            error = LineError(lineNo, "unknown command: " + word);
            return false;
        }
        commands.push_back(std::move(c));
    }
    return true;
}

std::string RowText(const kit::Screen& screen, int row) {
    std::string s;
    s.reserve(kit::kCols * 3);
    for (int col = 0; col < kit::kCols; ++col) {
        const std::uint8_t ch = screen.cells[row][col].ch;
        // 0 and 255 show as plain blanks so that rows compare as ASCII text.
        if (ch == 0 || ch == 255) {
            s += ' ';
        } else {
            s += kit::Cp437ToUtf8(ch);
        }
    }
    return s;
}

std::string FormatScreen(const kit::Screen& screen, bool attrs) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string s = "--- screen\n";
    for (int row = 0; row < kit::kRows; ++row) {
        s += RowText(screen, row);
        s += '\n';
    }
    if (attrs) {
        s += "--- attrs\n";
        for (int row = 0; row < kit::kRows; ++row) {
            for (int col = 0; col < kit::kCols; ++col) {
                const std::uint8_t a = screen.cells[row][col].attr;
                s += kHex[a >> 4];
                s += kHex[a & 15];
            }
            s += '\n';
        }
    }
    return s;
}

bool ScreenContains(const kit::Screen& screen, const std::string& text) {
    for (int row = 0; row < kit::kRows; ++row) {
        if (RowText(screen, row).find(text) != std::string::npos) return true;
    }
    return false;
}

namespace {

std::string Hex(int attr) {
    static const char kDigits[] = "0123456789ABCDEF";
    if (attr < 0) return "--";
    return {kDigits[(attr >> 4) & 15], kDigits[attr & 15]};
}

// The state of one scripted run; lives on RunScripted's stack.
class Runner {
public:
    explicit Runner(const Options& options)
        : options_(options), out_(options.out ? options.out : stdout) {
        backend_.SetVideoMode(options.videoMode);
        backend_.RecordAttrs(!options.looksFile.empty());
        backend_.feeder = [this](kit::Wait wait) { Feed(wait); };
    }

    kit::HeadlessBackend& Backend() { return backend_; }

    // After the program returned: the dump and expect commands left before
    // the next input command still apply, to the final screen.
    int FinishNormally(const std::string& exitText) {
        while (next_ < options_.commands.size()) {
            const Command& c = options_.commands[next_];
            if (c.kind == Command::Dump) {
                PrintScreen();
            } else if (c.kind == Command::Expect) {
                if (!ScreenContains(kit::CurrentScreen(), c.text)) {
                    return Report("expect failed: " + c.text, 3);
                }
            } else {
                break;
            }
            ++next_;
        }
        return Report(exitText, 0);
    }

private:
    // Called at every poll. Works only when the program waits for input and
    // has taken every key queued so far.
    void Feed(kit::Wait wait) {
        if (wait == kit::Wait::NoWait || backend_.Pending() > 0) return;
        while (next_ < options_.commands.size()) {
            const Command& c = options_.commands[next_];
            switch (c.kind) {
                case Command::Dump:
                    PrintScreen();
                    ++next_;
                    break;
                case Command::Expect:
                    // The program waits and will not change the screen by
                    // itself, so an expectation not met now never will be.
                    if (!ScreenContains(kit::CurrentScreen(), c.text)) {
                        EndProcess("expect failed: " + c.text, 3);
                    }
                    ++next_;
                    break;
                case Command::Key:
                case Command::Type:
                    for (int i = 0; i < c.repeat; ++i) {
                        for (int key : c.keys) backend_.QueueKey(key);
                    }
                    ++next_;
                    return;
                case Command::Click:
                    backend_.QueueClick(c.col, c.row);
                    ++next_;
                    return;
            }
        }
        EndProcess("waiting for input", 0);
    }

    void PrintScreen() {
        const std::string s = FormatScreen(kit::CurrentScreen(), options_.attrs);
        std::fwrite(s.data(), 1, s.size(), out_);
    }

    // Prints the end of the report; returns the exit status.
    int Report(const std::string& exitText, int status) {
        PrintScreen();
        // The text of a failed expect comes from the script: its control
        // characters are escaped so that the report cannot steer a terminal.
        std::fprintf(out_, "exit: %s\nbeeps: %d\n", plat::EscapeText(exitText, true).c_str(),
                     backend_.Beeps());
        std::fflush(out_);
        bool ended = options_.onEnd ? options_.onEnd() : true;
        if (!options_.looksFile.empty()) {
            const std::string looks = FormatLooks(backend_.DrawnAttrs(), kit::FocusLooks());
            std::FILE* f = std::fopen(options_.looksFile.c_str(), "w");
            const bool wrote = f != nullptr && std::fwrite(looks.data(), 1, looks.size(), f) == looks.size();
            if (f == nullptr || std::fclose(f) != 0 || !wrote) {
                std::fprintf(stderr, "vxdrive: cannot write %s\n", plat::EscapeText(options_.looksFile).c_str());
                ended = false;
            }
        }
        // A report that did not reach its destination (a full disk, a closed
        // pipe) is a failed run, not a silent one.
        const bool written = std::fflush(out_) == 0 && !std::ferror(out_);
        if (!written) std::fprintf(stderr, "vxdrive: writing the report failed\n");
        if ((!ended || !written) && status == 0) status = 1;
        return status;
    }

    // The program waits for input that will never come and there is no way
    // to unwind it from inside its poll: report and end the whole process
    // here. This is the test driver's own exit, never a path of the
    // programs; _exit skips static destructors that might touch state the
    // stopped program still holds.
    [[noreturn]] void EndProcess(const std::string& exitText, int status) {
        const int code = Report(exitText, status);
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(code);
    }

    const Options& options_;
    std::FILE* out_;
    kit::HeadlessBackend backend_;
    std::size_t next_ = 0;
};

}  // namespace

std::string FormatLooks(const std::bitset<512>& attrs, const std::vector<kit::FocusLook>& focus) {
    std::string s;
    for (int i = 0; i < 512; ++i)
        if (attrs.test(static_cast<std::size_t>(i))) s += "attr " + Hex(i & 255) + (i >= 256 ? " bright\n" : "\n");
    for (const kit::FocusLook& f : focus) {
        const char* bright = f.brightBackground ? " bright\n" : "\n";
        if (f.button)
            s += "button " + Hex(f.focused[0]) + " " + Hex(f.unfocused[0]) + " " + Hex(f.focused[1]) + " " +
                 Hex(f.unfocused[1]) + bright;
        else
            s += "list " + Hex(f.focused[0]) + " " + Hex(f.unfocused[0]) + bright;
    }
    return s;
}

int RunScripted(const Options& options, const std::function<std::string()>& body) {
    Runner runner(options);
    kit::Backend* previous = kit::CurrentBackend();
    kit::SetBackend(&runner.Backend());
    const std::string exitText = body();
    const int status = runner.FinishNormally(exitText);
    kit::SetBackend(previous);
    return status;
}

}  // namespace script
