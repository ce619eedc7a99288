// The terminal backend on a pseudo-terminal: what it writes for the cell
// model, the keys and clicks it reads, the request to enlarge a small
// terminal, and the terminal given back on every way out.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/kit.h"
#include "platform/terminal.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A pseudo-terminal whose other end the test plays: it reads everything the
// backend writes (on a thread, so that a large paint never blocks the writer)
// and types into it.
class Pty {
public:
    Pty(int cols, int rows) {
        struct winsize ws = {};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
        out = fdopen(dup(slave_), "w");
        in = fdopen(dup(slave_), "r");
        reader_ = std::thread([this] { ReadLoop(); });
    }
    ~Pty() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (out) std::fclose(out);
        if (in) std::fclose(in);
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    bool Ok() const { return out != nullptr && in != nullptr; }

    // Everything written since the last call, once the output has been quiet
    // for a moment.
    std::string Take() {
        std::size_t last = static_cast<std::size_t>(-1);
        for (;;) {
            std::this_thread::sleep_for(milliseconds(40));
            std::lock_guard<std::mutex> lock(mu_);
            if (got_.size() == last) break;
            last = got_.size();
        }
        std::lock_guard<std::mutex> lock(mu_);
        std::string s;
        s.swap(got_);
        return s;
    }
    // Everything written since the last Take, once it holds needle (or the
    // time is up).
    std::string TakeWhen(const std::string& needle, int ms = 2000) {
        const auto end = Clock::now() + milliseconds(ms);
        while (Clock::now() < end) {
            {
                std::lock_guard<std::mutex> lock(mu_);
                if (got_.find(needle) != std::string::npos) break;
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        return Take();
    }
    void Type(const std::string& s) {
        ssize_t n = write(master_, s.data(), s.size());
        ASSERT_EQ(n, static_cast<ssize_t>(s.size()));
    }
    // The size change is signalled to the given thread (the one that polls).
    void Resize(int cols, int rows, pthread_t poller = pthread_self()) {
        struct winsize ws = {};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &ws);
        // The pseudo-terminal is not this process's controlling terminal, so
        // the kernel does not signal the size change; do it as it would.
        pthread_kill(poller, SIGWINCH);
    }
    struct termios Modes() const {
        struct termios t = {};
        tcgetattr(slave_, &t);
        return t;
    }

    std::FILE* out = nullptr;
    std::FILE* in = nullptr;

private:
    void ReadLoop() {
        char buf[4096];
        while (!stop_) {
            struct pollfd p = {master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) continue;
            std::lock_guard<std::mutex> lock(mu_);
            got_.append(buf, static_cast<std::size_t>(n));
        }
    }

    int master_ = -1;
    int slave_ = -1;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::string got_;
};

bool Contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

// The numbers of every control sequence ESC [ params final in out, for one
// final byte; priv: only the private ones (ESC [ ? ...), else only the others.
std::set<int> CsiNumbers(const std::string& out, char final, bool priv) {
    std::set<int> nums;
    for (std::size_t i = out.find("\033["); i != std::string::npos; i = out.find("\033[", i + 1)) {
        std::size_t j = i + 2;
        const bool isPriv = j < out.size() && out[j] == '?';
        if (isPriv) ++j;
        std::size_t k = j;
        while (k < out.size() && ((out[k] >= '0' && out[k] <= '9') || out[k] == ';')) ++k;
        if (k >= out.size() || out[k] != final || isPriv != priv) continue;
        const std::string params = out.substr(j, k - j);
        if (params.empty()) nums.insert(0);
        std::size_t p = 0;
        while (p < params.size()) {
            std::size_t q = params.find(';', p);
            if (q == std::string::npos) q = params.size();
            nums.insert(q > p ? std::atoi(params.substr(p, q - p).c_str()) : 0);
            p = q + 1;
        }
    }
    return nums;
}

bool ModeSet(const std::string& out, int mode) { return CsiNumbers(out, 'h', true).count(mode) > 0; }
bool ModeReset(const std::string& out, int mode) { return CsiNumbers(out, 'l', true).count(mode) > 0; }
bool Sgr(const std::string& out, int n) { return CsiNumbers(out, 'm', false).count(n) > 0; }

kit::Screen BlankScreen() {
    kit::Screen s;
    for (auto& row : s.cells)
        for (auto& c : row) c = kit::Cell{' ', 0x07};
    return s;
}

void Put(kit::Screen& s, int col, int row, const std::string& text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i)
        kit::PutCell(s, col + static_cast<int>(i), row, static_cast<std::uint8_t>(text[i]), attr);
}

class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.Ok()); }
    void TearDown() override { term.Shutdown(); }

    // Polls without blocking the test for ever: Idle polls until an event
    // comes or the time is up.
    bool PollFor(kit::Event& ev, int ms = 1000) {
        const auto end = Clock::now() + milliseconds(ms);
        while (Clock::now() < end)
            if (term.Poll(ev, kit::Wait::Idle)) return true;
        return false;
    }

    Pty pty{80, 25};
    kit::TerminalBackend term{pty.out, pty.in, "xterm-256color"};
};

// ---- starting and stopping ------------------------------------------------------

TEST_F(TerminalTest, NothingIsWrittenUntilTheFirstPresent) {
    EXPECT_EQ(term.VideoMode(), 3);
    EXPECT_FALSE(term.Started());
    EXPECT_EQ(pty.Take(), "");
    const struct termios before = pty.Modes();
    EXPECT_NE(before.c_lflag & ICANON, 0u);

    term.Present(BlankScreen());
    EXPECT_TRUE(term.Started());
    const std::string out = pty.Take();
    EXPECT_TRUE(ModeSet(out, 1049)) << "alternate screen";
    EXPECT_TRUE(ModeSet(out, 1000)) << "mouse reporting";
    EXPECT_EQ(pty.Modes().c_lflag & (ICANON | ECHO), 0u);
}

TEST_F(TerminalTest, ShutdownGivesTheTerminalBackOnce) {
    term.Present(BlankScreen());
    pty.Take();
    term.Shutdown();
    const std::string out = pty.Take();
    EXPECT_TRUE(ModeReset(out, 1049)) << "leaves the alternate screen";
    EXPECT_TRUE(ModeReset(out, 1000)) << "mouse reporting off";
    EXPECT_TRUE(ModeReset(out, 1006)) << "SGR mouse reporting off";
    EXPECT_TRUE(ModeSet(out, 25)) << "cursor shown";
    const struct termios after = pty.Modes();
    EXPECT_NE(after.c_lflag & ICANON, 0u);
    EXPECT_NE(after.c_lflag & ECHO, 0u);

    term.Shutdown();
    EXPECT_EQ(pty.Take(), "");
}

TEST_F(TerminalTest, VideoModeFollowsTheTerminalsColours) {
    kit::TerminalBackend mono(pty.out, pty.in, "vt100");
    EXPECT_EQ(mono.VideoMode(), 7);
    EXPECT_EQ(term.VideoMode(), 3);
    EXPECT_EQ(pty.Take(), "");
}

TEST_F(TerminalTest, StartingSetsOnlyTheCharacterSetOfTheLocale) {
    // The programs print and write numbers with a '.' whatever the user's
    // locale; only the character set may follow it.
    const char* savedAll = std::getenv("LC_ALL");
    const std::string saved = savedAll ? savedAll : "";
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C");
    term.Present(BlankScreen());
    const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    if (savedAll) setenv("LC_ALL", saved.c_str(), 1); else unsetenv("LC_ALL");
    EXPECT_EQ(ctype, "C.UTF-8");
    EXPECT_EQ(numeric, "C");
}

// ---- drawing -------------------------------------------------------------------------

TEST_F(TerminalTest, CellsAreDrawnAsUnicodeWithoutControlBytes) {
    kit::Screen s = BlankScreen();
    // A framed box, a shadow-like half block, the glyphs of 1-31 and 127, the
    // blanks 0 and 255.
    Put(s, 0, 0, "\xC9\xCD\xBB", 0x1F);
    Put(s, 0, 1, "\xBA\xB1\xBA", 0x1F);
    Put(s, 0, 2, "\xC8\xCD\xBC", 0x1F);
    std::string low;
    for (int b = 1; b < 32; ++b) low += static_cast<char>(b);
    low += '\x7F';
    Put(s, 0, 5, low, 0x07);
    Put(s, 40, 5, std::string("a\0b\xFF" "c", 5), 0x07);
    term.Present(s);
    const std::string out = pty.Take();
    for (const char* want : {"╔═╗", "║▒║", "╚═╝", "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂", "a b c"})
        EXPECT_TRUE(Contains(out, want)) << want;
    // Only escape sequences use control characters: no byte of the model
    // reaches the terminal as one.
    for (char c : out) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_FALSE((u < 0x20 && u != 0x1B && u != '\r' && u != '\n' && u != '\b' && u != 0x0F &&
                      u != 0x0E) || u == 0x7F)
            << "control byte " << static_cast<int>(u);
    }
}

struct ColourCase {
    std::uint8_t attr;
    bool brightBackground;
    int fg;   // the SGR numbers expected for the foreground and background
    int bg;
    bool blink;
};

TEST_F(TerminalTest, AttributesBecomeTerminalColours) {
    // PC colour order swaps red and blue against the terminal's; 8-15 are bright;
    // bit 7 is a bright background only after BrightBackground, else blinking.
    const ColourCase cases[] = {
        {0x1E, false, 93, 44, false},   // yellow on blue
        {0x4F, false, 97, 41, false},   // bright white on red
        {0x26, false, 33, 42, false},   // brown on green
        {0x53, false, 36, 45, false},   // cyan on magenta
        {0x09, false, 94, 40, false},   // bright blue on black
        {0x70, false, 30, 47, false},   // black on grey
        {0x9F, true, 97, 104, false},   // bright white on bright blue
        {0xC0, true, 30, 101, false},   // black on bright red
        {0x9F, false, 97, 44, true},    // blinking, blue background
    };
    kit::Screen s = BlankScreen();
    term.Present(s);
    pty.Take();
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.attr));
        s.brightBackground = c.brightBackground;
        s.cells[10][10] = kit::Cell{'X', c.attr};
        term.Present(s);
        const std::string out = pty.Take();
        // What is in force when the X is written.
        const std::string before = out.substr(0, out.find('X'));
        ASSERT_TRUE(Contains(out, "X"));
        EXPECT_TRUE(Sgr(before, c.fg)) << testing::PrintToString(out);
        EXPECT_TRUE(Sgr(before, c.bg)) << testing::PrintToString(out);
        EXPECT_EQ(Sgr(before, 5), c.blink) << testing::PrintToString(out);
        // Back to plain before the next case.
        s.cells[10][10] = kit::Cell{' ', 0x07};
        s.brightBackground = false;
        term.Present(s);
        pty.Take();
    }
}

TEST(TerminalColours, EightColourTerminalsShowBrightForegroundsBold) {
    Pty pty(80, 25);
    ASSERT_TRUE(pty.Ok());
    kit::TerminalBackend term(pty.out, pty.in, "xterm");   // 8 colours, 64 pairs
    const struct { std::uint8_t attr; int fg; int bg; bool bold; } cases[] = {
        {0x1E, 33, 44, true},    // yellow on blue
        {0x17, 37, 44, false},   // grey on blue
        {0x4F, 37, 41, true},    // bright white on red
        {0x70, 30, 47, false},   // black on grey
        {0x7F, 37, 47, true},    // bright white on grey
        {0x08, 37, 40, false},   // dark grey on black (no pair): grey
    };
    kit::Screen s = BlankScreen();
    term.Present(s);
    pty.Take();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.attr));
        s.cells[3][3] = kit::Cell{'X', c.attr};
        term.Present(s);
        const std::string out = pty.Take();
        const std::string before = out.substr(0, out.find('X'));
        ASSERT_TRUE(Contains(out, "X"));
        EXPECT_TRUE(Sgr(before, c.fg)) << testing::PrintToString(out);
        EXPECT_TRUE(Sgr(before, c.bg)) << testing::PrintToString(out);
        EXPECT_EQ(Sgr(before, 1), c.bold) << testing::PrintToString(out);
        s.cells[3][3] = kit::Cell{' ', 0x07};
        term.Present(s);
        pty.Take();
    }
    // Black on black has no pair of its own: a blank looks the same.
    s.cells[3][3] = kit::Cell{'Y', 0x1E};
    term.Present(s);
    pty.Take();
    s.cells[3][3] = kit::Cell{'X', 0x00};
    term.Present(s);
    const std::string out = pty.Take();
    EXPECT_FALSE(Contains(out, "X"));
    EXPECT_TRUE(Sgr(out, 40)) << testing::PrintToString(out);
    term.Shutdown();
}

TEST(TerminalColours, TerminalsWithoutColoursGetReverseAndBold) {
    Pty pty(80, 25);
    ASSERT_TRUE(pty.Ok());
    kit::TerminalBackend term(pty.out, pty.in, "vt100");
    kit::Screen s = BlankScreen();
    term.Present(s);
    pty.Take();
    s.cells[0][0] = kit::Cell{'R', 0x70};
    term.Present(s);
    std::string out = pty.Take();
    EXPECT_TRUE(Sgr(out.substr(0, out.find('R')), 7)) << testing::PrintToString(out);
    s.cells[0][0] = kit::Cell{'B', 0x1F};
    term.Present(s);
    out = pty.Take();
    EXPECT_TRUE(Sgr(out.substr(0, out.find('B')), 1)) << testing::PrintToString(out);
    EXPECT_EQ(term.VideoMode(), 7);
    term.Shutdown();
}

TEST_F(TerminalTest, MonochromeMappingUsesReverseAndBold) {
    kit::Screen s = BlankScreen();
    s.monoMap = true;
    Put(s, 0, 0, "R", 0x70);   // dark on light: reverse
    term.Present(s);
    std::string out = pty.Take();
    EXPECT_TRUE(Sgr(out, 7)) << testing::PrintToString(out);
    EXPECT_FALSE(Sgr(out, 47)) << "no colours while mapped";
    Put(s, 0, 0, "B", 0x1F);   // bright on dark: bold, not reversed
    term.Present(s);
    out = pty.Take();
    EXPECT_TRUE(Sgr(out, 1)) << testing::PrintToString(out);
    EXPECT_FALSE(Sgr(out, 7)) << testing::PrintToString(out);
    EXPECT_FALSE(Sgr(out, 44)) << testing::PrintToString(out);
}

TEST_F(TerminalTest, OnlyChangedCellsAreSent) {
    kit::Screen s = BlankScreen();
    for (int r = 0; r < kit::kRows; ++r) Put(s, 0, r, std::string(80, static_cast<char>('a' + r % 26)), 0x1E);
    term.Present(s);
    const std::size_t full = pty.Take().size();
    EXPECT_GT(full, 2000u);

    term.Present(s);
    EXPECT_EQ(pty.Take(), "") << "an unchanged model sends nothing";

    s.cells[12][40] = kit::Cell{'Z', 0x1E};
    term.Present(s);
    const std::string one = pty.Take();
    EXPECT_TRUE(Contains(one, "Z"));
    EXPECT_LT(one.size(), 64u) << testing::PrintToString(one);
}

TEST_F(TerminalTest, CursorIsShownWhereTheModelHasIt) {
    kit::Screen s = BlankScreen();
    term.Present(s);
    EXPECT_TRUE(ModeReset(pty.Take(), 25)) << "hidden while off";
    s.cursorOn = true;
    s.cursorCol = 9;
    s.cursorRow = 4;
    ++s.version;
    term.Present(s);
    const std::string out = pty.Take();
    EXPECT_TRUE(ModeSet(out, 25)) << testing::PrintToString(out);
    EXPECT_TRUE(Contains(out, "\033[5;10H")) << out;
}

TEST_F(TerminalTest, CharactersTheLocaleCannotEncodeFallBackToLineDrawingAndAscii) {
    // A terminal that is not UTF-8: box lines come from the terminal's line
    // drawing set, other characters from look-alikes; no byte above 127.
    const char* savedAll = std::getenv("LC_ALL");
    const std::string saved = savedAll ? savedAll : "";
    setenv("LC_ALL", "C", 1);
    kit::Screen s = BlankScreen();
    Put(s, 0, 0, "\xDA\xC4\xBF", 0x07);
    Put(s, 0, 1, "\x82t\x82", 0x07);
    term.Present(s);
    const std::string out = pty.Take();
    if (savedAll) setenv("LC_ALL", saved.c_str(), 1); else unsetenv("LC_ALL");
    term.Shutdown();
    std::setlocale(LC_CTYPE, "");

    for (char c : out) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
    EXPECT_TRUE(Contains(out, "lqk")) << out;   // xterm's line-drawing letters
    EXPECT_TRUE(Contains(out, "ete")) << out;
}

// ---- keys and clicks --------------------------------------------------------------------

struct KeyCase {
    const char* typed;
    int key;
};

TEST_F(TerminalTest, TypedKeysBecomePcKeyCodes) {
    const KeyCase cases[] = {
        {"\033OA", kit::kKeyUp}, {"\033OB", kit::kKeyDown}, {"\033OD", kit::kKeyLeft},
        {"\033OC", kit::kKeyRight}, {"\033[A", kit::kKeyUp}, {"\033[5~", kit::kKeyPgUp},
        {"\033[6~", kit::kKeyPgDn}, {"\033OH", kit::kKeyHome}, {"\033OF", kit::kKeyEnd},
        {"\033[1~", kit::kKeyHome}, {"\033[4~", kit::kKeyEnd}, {"\033[2~", kit::kKeyIns},
        {"\033[3~", kit::kKeyDel}, {"\033OP", kit::kKeyF1}, {"\033OQ", kit::kKeyF2},
        {"\033OR", kit::kKeyF3}, {"\033OS", kit::kKeyF4}, {"\033[15~", kit::kKeyF5},
        {"\033[17~", kit::kKeyF6}, {"\033[21~", kit::kKeyF10}, {"\033[[A", kit::kKeyF1},
        {"\033[11~", kit::kKeyF1}, {"\033[Z", 15 * 256},
        // With modifiers: Shift leaves movement keys alone, Ctrl has PC codes.
        {"\033[1;2A", kit::kKeyUp}, {"\033[1;5A", 0x8D00}, {"\033[1;5D", 0x7300},
        {"\033[5;5~", 0x8400}, {"\033[1;2P", 0x5400}, {"\033[15;5~", 0x6200},
        {"\x7F", kit::kKeyBackspace}, {"\b", kit::kKeyBackspace}, {"\r", kit::kKeyEnter},
        {"\n", kit::kKeyEnter}, {"\t", kit::kKeyTab}, {" ", kit::kKeySpace}, {"a", 'a'},
        {"Z", 'Z'}, {"7", '7'}, {"\x01", 1}, {"é", 0x82}, {"£", 0x9C}, {"Ñ", 0xA5},
    };
    term.Present(BlankScreen());
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.typed)));
        pty.Type(c.typed);
        kit::Event ev;
        ASSERT_TRUE(PollFor(ev));
        EXPECT_EQ(ev.kind, kit::Event::Key);
        EXPECT_EQ(ev.key, c.key);
        // Nothing of the sequence is left over as further keys.
        EXPECT_FALSE(term.Poll(ev, kit::Wait::Idle)) << "left over: " << ev.key;
    }
}

TEST_F(TerminalTest, EscAloneArrivesAtOnce) {
    term.Present(BlankScreen());
    pty.Type("\033");
    const auto start = Clock::now();
    kit::Event ev;
    ASSERT_TRUE(PollFor(ev));
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(ev.key, kit::kKeyEsc);
    EXPECT_LT(took, 500) << "Esc waited " << took << " ms";   // curses alone would wait 1000
}

TEST_F(TerminalTest, UnknownSequencesAndForeignCharactersGiveNoKeys) {
    // An unknown control sequence is swallowed whole, a character the code page
    // lacks is dropped; Esc followed by a letter is both keys.
    term.Present(BlankScreen());
    pty.Type("\033[99~€q\033x");
    kit::Event ev;
    ASSERT_TRUE(PollFor(ev));
    EXPECT_EQ(ev.key, 'q');
    ASSERT_TRUE(PollFor(ev));
    EXPECT_EQ(ev.key, kit::kKeyEsc);
    ASSERT_TRUE(PollFor(ev));
    EXPECT_EQ(ev.key, 'x');
    EXPECT_FALSE(term.Poll(ev, kit::Wait::Idle));
}

struct ClickCase {
    const char* report;
    bool click;
    int col;
    int row;
};

TEST_F(TerminalTest, LeftButtonPressesBecomeClicksAtScreenCells) {
    // Terminals report a press and then its release.
    const ClickCase cases[] = {
        {"\033[<0;10;5M\033[<0;10;5m", true, 10, 5},
        {"\033[<0;1;1M\033[<0;1;1m", true, 1, 1},       // corners of the screen
        {"\033[<0;80;25M\033[<0;80;25m", true, 80, 25},
        {"\033[<0;10;5m", false, 0, 0},                  // a release alone
        {"\033[<2;10;5M\033[<2;10;5m", false, 0, 0},    // right button
        {"\033[<0;81;5M\033[<0;81;5m", false, 0, 0},    // right of the 80 columns
        {"\033[<0;3;26M\033[<0;3;26m", false, 0, 0},    // below the 25 rows
    };
    term.Present(BlankScreen());
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.report)));
        pty.Type(c.report);
        kit::Event ev;
        if (!c.click) {
            EXPECT_FALSE(PollFor(ev, 200)) << "got kind " << ev.kind << " key " << ev.key;
            continue;
        }
        ASSERT_TRUE(PollFor(ev));
        EXPECT_EQ(ev.kind, kit::Event::Click);
        EXPECT_EQ(ev.col, c.col);
        EXPECT_EQ(ev.row, c.row);
    }
}

TEST(TerminalMouse, OldStyleMouseReportsAreClicksToo) {
    // Terminals described with the X10 mouse report (tmux's own description).
    Pty pty(80, 25);
    ASSERT_TRUE(pty.Ok());
    kit::TerminalBackend term(pty.out, pty.in, "tmux-256color");
    term.Present(BlankScreen());
    pty.Type(std::string("\033[M") + char(32 + 0) + char(32 + 12) + char(32 + 7));   // press
    pty.Type(std::string("\033[M") + char(32 + 3) + char(32 + 12) + char(32 + 7));   // release
    kit::Event ev;
    const auto end = Clock::now() + milliseconds(1000);
    bool got = false;
    while (!got && Clock::now() < end) got = term.Poll(ev, kit::Wait::Idle);
    ASSERT_TRUE(got);
    EXPECT_EQ(ev.kind, kit::Event::Click);
    EXPECT_EQ(ev.col, 12);
    EXPECT_EQ(ev.row, 7);
    EXPECT_FALSE(term.Poll(ev, kit::Wait::Idle));
    term.Shutdown();
}

// ---- waiting ---------------------------------------------------------------------------

double CpuSeconds() {
    struct rusage ru = {};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

TEST_F(TerminalTest, IdlePollsSleepAndNoWaitPollsDoNot) {
    term.Present(BlankScreen());
    kit::Event ev;
    // A loop on Idle polls with nothing typed spends its time asleep.
    const double cpu0 = CpuSeconds();
    auto start = Clock::now();
    int polls = 0;
    while (Clock::now() - start < milliseconds(600)) {
        EXPECT_FALSE(term.Poll(ev, kit::Wait::Idle));
        ++polls;
    }
    const double cpu = CpuSeconds() - cpu0;
    EXPECT_LT(cpu, 0.06) << polls << " polls used " << cpu << " s of CPU in 0.6 s";
    EXPECT_LT(polls, 60);

    // NoWait polls come back at once.
    start = Clock::now();
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(term.Poll(ev, kit::Wait::NoWait));
    EXPECT_LT(Clock::now() - start, milliseconds(1000));   // 100 Idle waits would take 3 s
}

TEST_F(TerminalTest, BlockingPollWaitsForTheKey) {
    term.Present(BlankScreen());
    std::thread typist([this] {
        std::this_thread::sleep_for(milliseconds(150));
        pty.Type("k");
    });
    const auto start = Clock::now();
    kit::Event ev;
    bool got = false;
    while (!got && Clock::now() - start < milliseconds(2000)) got = term.Poll(ev, kit::Wait::Block);
    typist.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(ev.key, 'k');
    EXPECT_GE(Clock::now() - start, milliseconds(140));
}

// ---- a terminal below 80x25 ---------------------------------------------------------------

TEST_F(TerminalTest, SmallTerminalAsksToBeEnlargedAndResumes) {
    kit::Screen s = BlankScreen();
    Put(s, 0, 0, "Portfolio", 0x1F);
    term.Present(s);
    ASSERT_TRUE(Contains(pty.Take(), "Portfolio"));

    pty.Resize(79, 25);
    kit::Event ev;
    EXPECT_FALSE(term.Poll(ev, kit::Wait::NoWait));
    EXPECT_TRUE(term.TooSmall());
    EXPECT_TRUE(Contains(pty.Take(), "Please enlarge this window to at least 80 x 25 characters"));

    // Keys typed meanwhile are not delivered, and drawing waits.
    pty.Type("ab");
    EXPECT_FALSE(PollFor(ev, 200));
    Put(s, 0, 1, "Holdings", 0x1F);
    term.Present(s);
    EXPECT_FALSE(Contains(pty.Take(), "Holdings"));

    pty.Resize(80, 25);
    EXPECT_FALSE(term.Poll(ev, kit::Wait::NoWait));
    EXPECT_FALSE(term.TooSmall());
    const std::string repaint = pty.Take();
    EXPECT_TRUE(Contains(repaint, "Portfolio")) << "whole screen repainted";
    EXPECT_TRUE(Contains(repaint, "Holdings"));
    pty.Type("c");
    ASSERT_TRUE(PollFor(ev));
    EXPECT_EQ(ev.key, 'c');
}

TEST_F(TerminalTest, ResizeIsHandledWhileAPollBlocks) {
    kit::Screen s = BlankScreen();
    Put(s, 0, 0, "Portfolio", 0x1F);
    term.Present(s);
    pty.Take();
    // While the program waits for a key, the terminal shrinks to 40x10 and
    // grows back; only then is a key typed.
    const pthread_t poller = pthread_self();
    std::string whileSmall, afterGrowing;
    std::thread user([&] {
        std::this_thread::sleep_for(milliseconds(150));
        pty.Resize(40, 10, poller);
        whileSmall = pty.TakeWhen("Please");
        pty.Resize(80, 25, poller);
        afterGrowing = pty.TakeWhen("Portfolio");
        pty.Type("k");
    });
    kit::Event ev;
    bool got = false;
    const auto start = Clock::now();
    while (!got && Clock::now() - start < milliseconds(3000)) got = term.Poll(ev, kit::Wait::Block);
    user.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(ev.key, 'k');
    // In 40 columns the shorter request, whole.
    EXPECT_TRUE(Contains(whileSmall, "Please enlarge to 80 x 25")) << testing::PrintToString(whileSmall);
    EXPECT_TRUE(Contains(afterGrowing, "Portfolio")) << testing::PrintToString(afterGrowing);
}

TEST(TerminalText, EnlargeRequestFitsTheWidth) {
    const struct { int cols; const char* text; } cases[] = {
        {79, "Please enlarge this window to at least 80 x 25 characters"},
        {57, "Please enlarge this window to at least 80 x 25 characters"},
        {56, "Please enlarge to 80 x 25"},
        {25, "Please enlarge to 80 x 25"},
        {24, "80 x 25"},
        {7, "80 x 25"},
        {4, "80 x"},
        {0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::TerminalBackend::EnlargeText(c.cols), c.text) << c.cols;
}

// ---- signals --------------------------------------------------------------------------------

struct SignalCase {
    int sig;
    const char* name;
};

// A child draws on a pseudo-terminal and then dies of a signal; the terminal
// must be back in its normal state and the signal must still end the child.
TEST(TerminalSignals, TerminalIsRestoredWhenASignalEndsTheProgram) {
    const SignalCase cases[] = {{SIGINT, "INT"},   {SIGTERM, "TERM"}, {SIGHUP, "HUP"},
                                {SIGQUIT, "QUIT"}, {SIGSEGV, "SEGV"}, {SIGABRT, "ABRT"},
                                {SIGBUS, "BUS"},   {SIGFPE, "FPE"}};
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        int master = -1, slave = -1;
        struct winsize ws = {};
        ws.ws_col = 80;
        ws.ws_row = 25;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(master);
            std::FILE* out = fdopen(dup(slave), "w");
            std::FILE* in = fdopen(dup(slave), "r");
            static kit::TerminalBackend term(out, in, "xterm-256color");
            term.Present(BlankScreen());
            kit::Screen s = BlankScreen();
            s.cells[0][0] = kit::Cell{'@', 0x1F};
            term.Present(s);
            kill(getpid(), c.sig);
            _exit(0);   // not reached: the signal ends the child
        }
        std::string out;
        char buf[4096];
        int status = 0;
        for (;;) {
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                const ssize_t n = read(master, buf, sizeof buf);
                if (n > 0) out.append(buf, static_cast<std::size_t>(n));
            }
            if (waitpid(pid, &status, WNOHANG) == pid) break;
        }
        for (;;) {   // what is still buffered
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) break;
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        struct termios modes = {};
        tcgetattr(slave, &modes);
        close(slave);
        close(master);

        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.sig);
        const std::size_t painted = out.find('@');
        ASSERT_NE(painted, std::string::npos);
        const std::string after = out.substr(painted);
        EXPECT_TRUE(ModeReset(after, 1049)) << "alternate screen left";
        EXPECT_TRUE(ModeReset(after, 1000)) << "mouse reporting off";
        EXPECT_TRUE(ModeSet(after, 25)) << "cursor shown";
        EXPECT_NE(modes.c_lflag & ICANON, 0u);
        EXPECT_NE(modes.c_lflag & ECHO, 0u);
    }
}

kit::TerminalBackend* g_leftOpen = nullptr;

TEST(TerminalSignals, TerminalIsRestoredAtExit) {
    int master = -1, slave = -1;
    struct winsize ws = {};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(master);
        std::FILE* out = fdopen(dup(slave), "w");
        std::FILE* in = fdopen(dup(slave), "r");
        g_leftOpen = new kit::TerminalBackend(out, in, "xterm-256color");   // never shut down
        g_leftOpen->Present(BlankScreen());
        std::exit(3);
    }
    std::string out;
    char buf[4096];
    int status = 0;
    for (;;) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) out.append(buf, static_cast<std::size_t>(n));
        }
        if (waitpid(pid, &status, WNOHANG) == pid) break;
    }
    struct termios modes = {};
    tcgetattr(slave, &modes);
    close(slave);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_TRUE(ModeReset(out, 1049));
    EXPECT_TRUE(ModeReset(out, 1000));
    EXPECT_NE(modes.c_lflag & ICANON, 0u);
}

}  // namespace
