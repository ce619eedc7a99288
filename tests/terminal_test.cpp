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
#include <vector>
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/kit.h"
#include "platform/terminal.h"
#include "tests/testutil.h"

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

// The colours and modes in force at the end of out, read from its SGR
// sequences in order: PC-independent terminal colour numbers (0-255 for
// palette colours, 0x1000000 | RGB for direct ones, -1 the default).
struct SgrState {
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
};

SgrState SgrAt(const std::string& out) {
    SgrState st;
    for (std::size_t i = out.find("\033["); i != std::string::npos; i = out.find("\033[", i + 1)) {
        std::size_t k = i + 2;
        while (k < out.size() && ((out[k] >= '0' && out[k] <= '9') || out[k] == ';' || out[k] == ':')) ++k;
        if (k >= out.size() || out[k] != 'm') continue;
        // Parameters; a colon (sub-parameter) counts as a separator, with the
        // empty colour-space field of 38:2::r:g:b dropped.
        std::string params;
        for (std::size_t j = i + 2; j < k; ++j)
            if (!(out[j] == ':' && j + 1 < k && out[j + 1] == ':')) params.push_back(out[j]);
        std::vector<int> n;
        std::size_t p = 0;
        do {
            std::size_t q = params.find_first_of(";:", p);
            if (q == std::string::npos) q = params.size();
            n.push_back(q > p ? std::atoi(params.substr(p, q - p).c_str()) : 0);
            p = q + 1;
        } while (p <= params.size());
        for (std::size_t j = 0; j < n.size(); ++j) {
            const int v = n[j];
            if (v == 0) st = SgrState{};
            else if (v == 1) st.bold = true;
            else if (v == 5) st.blink = true;
            else if (v == 7) st.reverse = true;
            else if (v == 22) st.bold = false;
            else if (v >= 30 && v <= 37) st.fg = v - 30;
            else if (v >= 40 && v <= 47) st.bg = v - 40;
            else if (v >= 90 && v <= 97) st.fg = v - 90 + 8;
            else if (v >= 100 && v <= 107) st.bg = v - 100 + 8;
            else if (v == 39) st.fg = -1;
            else if (v == 49) st.bg = -1;
            else if ((v == 38 || v == 48) && j + 2 < n.size() && n[j + 1] == 5) {
                (v == 38 ? st.fg : st.bg) = n[j + 2];
                j += 2;
            } else if ((v == 38 || v == 48) && j + 4 < n.size() && n[j + 1] == 2) {
                (v == 38 ? st.fg : st.bg) = 0x1000000 | (n[j + 2] << 16) | (n[j + 3] << 8) | n[j + 4];
                j += 4;
            }
        }
    }
    return st;
}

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
    // True when no further event is waiting. A program that comes back to
    // its poll at once sleeps until input; this one lets a moment pass first,
    // so the poll waits only briefly.
    bool NothingMore(kit::Event& ev) {
        std::this_thread::sleep_for(milliseconds(5));
        return !term.Poll(ev, kit::Wait::Idle);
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

TEST_F(TerminalTest, UnreadInputIsDroppedWhenTheTerminalIsGivenBack) {
    term.Present(BlankScreen());
    pty.Take();
    // The release of the click that ended the program, never read: the shell
    // would show it as "0;3;3m" at its prompt.
    pty.Type("\033[<0;3;3m");
    int waiting = 0;
    for (int i = 0; i < 100 && waiting == 0; ++i) {
        std::this_thread::sleep_for(milliseconds(5));
        ioctl(fileno(pty.in), FIONREAD, &waiting);
    }
    ASSERT_GT(waiting, 0);
    term.Shutdown();
    ioctl(fileno(pty.in), FIONREAD, &waiting);
    EXPECT_EQ(waiting, 0);
}

TEST(TerminalLeaving, WithoutAnAlternateScreenTheScreenIsCleared) {
    // The Linux console has no alternate screen: what was drawn would stay
    // under the shell's prompt.
    Pty pty(80, 25);
    ASSERT_TRUE(pty.Ok());
    kit::TerminalBackend term(pty.out, pty.in, "linux");
    kit::Screen s = BlankScreen();
    Put(s, 0, 0, "Portfolio", 0x1F);
    term.Present(s);
    ASSERT_TRUE(Contains(pty.TakeWhen("Portfolio"), "Portfolio"));
    term.Shutdown();
    const std::string out = pty.Take();
    EXPECT_TRUE(Contains(out, "\033[H\033[J")) << testing::PrintToString(out);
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

// What reaches the terminal for an attribute, by kind of terminal: the PC's
// own colours (the nearest entries of the fixed 256-colour palette, or exact
// 24-bit values), or the terminal's 16 colours with bold for bright.
struct ColourCase {
    const char* name;
    const char* term;
    const char* colorterm;   // COLORTERM, or null
    kit::TerminalBackend::ColorMode mode;
};

class TerminalColourModes : public ::testing::TestWithParam<ColourCase> {};

TEST_P(TerminalColourModes, AttributesBecomeThePcColours) {
    const ColourCase& p = GetParam();
    if (p.colorterm) setenv("COLORTERM", p.colorterm, 1); else unsetenv("COLORTERM");
    Pty pty(80, 25);
    ASSERT_TRUE(pty.Ok());
    kit::TerminalBackend term(pty.out, pty.in, p.term);
    kit::Screen s = BlankScreen();
    term.Present(s);
    unsetenv("COLORTERM");
    if (!term.Started()) GTEST_SKIP() << p.term << " is not described on this system: " << term.Error();
    if (p.mode == kit::TerminalBackend::ColorMode::Direct && term.Colours() != p.mode)
        GTEST_SKIP() << "no direct-colour description for " << p.term << " on this system";
    ASSERT_EQ(term.Colours(), p.mode);
    pty.Take();
    // Terminal colour numbers as SgrAt gives them.
    auto expect = [&](int pc) {
        switch (p.mode) {
        case kit::TerminalBackend::ColorMode::Direct:
            return 0x1000000 | std::max(kit::TerminalBackend::PcRgb(pc), 8);
        case kit::TerminalBackend::ColorMode::Palette256:
            return kit::TerminalBackend::Nearest256(kit::TerminalBackend::PcRgb(pc));
        default:   // ANSI order: red and blue swapped
            return (pc & 8) | ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
        }
    };
    const struct { std::uint8_t attr; bool brightBackground; int fg; int bg; bool blink; } cases[] = {
        {0x1E, false, 14, 1, false},   // yellow on blue
        {0x4F, false, 15, 4, false},   // bright white on red
        {0x26, false, 6, 2, false},    // brown on green
        {0x7F, false, 15, 7, false},   // bright white on grey: the focused button
        {0x70, false, 0, 7, false},    // black on grey
        {0x9F, true, 15, 9, false},    // bright white on bright blue
        {0x9F, false, 15, 1, true},    // blinking, blue background
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.attr));
        s.brightBackground = c.brightBackground;
        s.cells[10][10] = kit::Cell{'X', c.attr};
        term.Present(s);
        const std::string out = pty.TakeWhen("X");
        ASSERT_TRUE(Contains(out, "X"));
        const SgrState st = SgrAt(out.substr(0, out.find('X')));
        EXPECT_EQ(st.fg, expect(c.fg)) << testing::PrintToString(out);
        EXPECT_EQ(st.bg, expect(c.bg)) << testing::PrintToString(out);
        EXPECT_EQ(st.blink, c.blink);
        // Only the terminal's own palette needs bold to set bright apart.
        EXPECT_EQ(st.bold, p.mode == kit::TerminalBackend::ColorMode::Full16 && (c.fg & 8) != 0);
        s.cells[10][10] = kit::Cell{' ', 0x07};
        s.brightBackground = false;
        term.Present(s);
        pty.Take();
    }
    term.Shutdown();
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalColourModes,
    ::testing::Values(ColourCase{"Palette256", "xterm-256color", nullptr, kit::TerminalBackend::ColorMode::Palette256},
                      ColourCase{"Sixteen", "rxvt-unicode", nullptr, kit::TerminalBackend::ColorMode::Full16},
                      ColourCase{"DirectByTerminfo", "xterm-direct", nullptr, kit::TerminalBackend::ColorMode::Direct},
                      ColourCase{"DirectByColorterm", "xterm-256color", "truecolor", kit::TerminalBackend::ColorMode::Direct}),
    [](const ::testing::TestParamInfo<ColourCase>& c) { return std::string(c.param.name); });

TEST(TerminalColours, NearestPaletteEntriesOfThePcColours) {
    // Worked out by hand from the cube levels 0, 95, 135, 175, 215, 255 and
    // the greys 8..238: grey AAAAAA is nearer grey 168 than cube 175.
    const int expected[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    for (int pc = 0; pc < 16; ++pc)
        EXPECT_EQ(kit::TerminalBackend::Nearest256(kit::TerminalBackend::PcRgb(pc)), expected[pc]) << pc;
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
        {0x7F, 37, 40, true},    // bright white on grey: grey on grey would hide it,
                                 // so the background goes black
        {0x6E, 33, 40, true},    // yellow on brown, likewise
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

// A focused button whose look differs from its unfocused form by bold alone
// (white against grey on dark grey, with 8 colours) is drawn in reverse video;
// the same cell without the focus mark is not.
TEST(TerminalColours, FocusedButtonsThatWouldDifferByBoldAloneAreReversed) {
    Pty pty(80, 25);
    ASSERT_TRUE(pty.Ok());
    kit::TerminalBackend term(pty.out, pty.in, "xterm");
    kit::Screen s = BlankScreen();
    s.brightBackground = true;
    term.Present(s);
    pty.Take();
    const struct { std::uint16_t focus; bool reverse; } cases[] = {
        {0, false},
        {kit::kFocusMark | 0x87, true},    // grey box when unfocused: bold alone would differ
        {kit::kFocusMark | 0x84, false},   // red when unfocused: the colours differ already
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focus);
        s.cells[4][4] = kit::Cell{'X', 0x8F};
        s.focus[4][4] = c.focus;
        term.Present(s);
        const std::string out = pty.Take();
        ASSERT_TRUE(Contains(out, "X"));
        EXPECT_EQ(Sgr(out.substr(0, out.find('X')), 7), c.reverse) << testing::PrintToString(out);
        s.cells[4][4] = kit::Cell{' ', 0x07};
        s.focus[4][4] = 0;
        term.Present(s);
        pty.Take();
    }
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
        EXPECT_TRUE(NothingMore(ev)) << "left over: " << ev.key;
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

TEST_F(TerminalTest, UnknownSequencesForeignCharactersAndAltKeysGiveNoKeys) {
    // An unknown control sequence is swallowed whole, a character the code page
    // lacks is dropped; Esc followed at once by a key is that key with Alt
    // (Alt+F from urxvt, say), which the family ignores.
    term.Present(BlankScreen());
    pty.Type("\033[99~€q\033x\033F\0339");
    kit::Event ev;
    ASSERT_TRUE(PollFor(ev));
    EXPECT_EQ(ev.key, 'q');
    EXPECT_TRUE(NothingMore(ev)) << "left over: " << ev.key;
    // Esc twice is two Esc keys; a lone Esc is still Esc.
    pty.Type("\033\033");
    ASSERT_TRUE(PollFor(ev));
    EXPECT_EQ(ev.key, kit::kKeyEsc);
    ASSERT_TRUE(PollFor(ev));
    EXPECT_EQ(ev.key, kit::kKeyEsc);
    EXPECT_TRUE(NothingMore(ev)) << "left over: " << ev.key;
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
    std::this_thread::sleep_for(milliseconds(5));
    EXPECT_FALSE(term.Poll(ev, kit::Wait::Idle));
    term.Shutdown();
}

TEST_F(TerminalTest, WheelReportsAreWheelEventsWhereThePointerIs) {
    const struct {
        const char* report;
        int key;   // 0: no event
        int col;
        int row;
    } cases[] = {
        {"\033[<64;10;5M", kit::kKeyUp, 10, 5},
        {"\033[<65;30;20M", kit::kKeyDown, 30, 20},
        {"\033[<80;30;20M", kit::kKeyUp, 30, 20},   // with Ctrl
        {"\033[M\x60\x2A\x27", kit::kKeyUp, 10, 7},   // old style: 64 + 32, column 10, row 7
        {"\033[<66;30;20M", 0, 0, 0},   // sideways
    };
    term.Present(BlankScreen());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.report)));
        pty.Type(c.report);
        kit::Event ev;
        if (c.key == 0) {
            EXPECT_FALSE(PollFor(ev, 200)) << "got kind " << ev.kind;
            continue;
        }
        ASSERT_TRUE(PollFor(ev));
        EXPECT_EQ(ev.kind, kit::Event::Wheel);
        EXPECT_EQ(ev.key, c.key);
        EXPECT_EQ(ev.col, c.col);
        EXPECT_EQ(ev.row, c.row);
    }
}

TEST(TerminalSize, LargerTerminalShowsTheScreenCentredInItsBackground) {
    Pty pty(100, 31);   // 20 columns and 6 rows to spare
    ASSERT_TRUE(pty.Ok());
    kit::TerminalBackend term(pty.out, pty.in, "xterm-256color");
    kit::Screen s = BlankScreen();
    for (auto& row : s.cells)
        for (auto& c : row) c = kit::Cell{' ', 0x17};
    Put(s, 0, 0, "TopLeft", 0x1F);
    term.Present(s);
    const std::string out = pty.Take();
    // Row 4 and column 11 of the terminal (1-based) hold the screen's corner:
    // the last cursor address before the text says so.
    const std::string before = out.substr(0, out.find("TopLeft"));
    const std::size_t cup = before.rfind("\033[4;");
    ASSERT_NE(cup, std::string::npos) << testing::PrintToString(before.substr(before.size() > 300 ? before.size() - 300 : 0));
    // The column: the one addressed plus the characters written since.
    int col = std::atoi(before.c_str() + cup + 4);
    for (std::size_t i = before.find('H', cup) + 1; i < before.size(); ++i) {
        if (before[i] == '\033') {
            i += 2;
            while (i < before.size() && !(before[i] >= 0x40 && before[i] <= 0x7E)) ++i;
        } else {
            ++col;
        }
    }
    EXPECT_EQ(col, 11) << testing::PrintToString(before.substr(cup));
    // The margin (rows 1 to 3 here) is painted in the screen's background, PC blue.
    EXPECT_TRUE(Contains(before.substr(0, before.find("\033[4;")), "48;5;19m"))
        << testing::PrintToString(before.substr(0, 300));
    // Clicks come in terminal cells and reach the program in screen cells.
    pty.Type("\033[<0;11;4M\033[<0;11;4m\033[<0;5;2M\033[<0;5;2m\033[<0;90;28M\033[<0;90;28m");
    kit::Event ev;
    bool got = false;
    for (auto end = Clock::now() + milliseconds(1000); !got && Clock::now() < end;) got = term.Poll(ev, kit::Wait::Idle);
    ASSERT_TRUE(got);
    EXPECT_EQ(ev.kind, kit::Event::Click);
    EXPECT_EQ(ev.col, 1);
    EXPECT_EQ(ev.row, 1);
    got = false;
    for (auto end = Clock::now() + milliseconds(1000); !got && Clock::now() < end;) got = term.Poll(ev, kit::Wait::Idle);
    ASSERT_TRUE(got) << "the click in the margin is dropped, the one inside arrives";
    EXPECT_EQ(ev.col, 80);
    EXPECT_EQ(ev.row, 25);
    term.Shutdown();
}

// ---- waiting ---------------------------------------------------------------------------

double CpuSeconds() {
    struct rusage ru = {};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

long VoluntarySwitchesOfThisThread() {
    struct rusage ru = {};
    getrusage(RUSAGE_THREAD, &ru);
    return ru.ru_nvcsw;
}

TEST_F(TerminalTest, IdlePollsSleepUntilInputAndNoWaitPollsDoNot) {
    term.Present(BlankScreen());
    kit::Event ev;
    // A loop on Idle polls with nothing typed sleeps: at most one wake-up a
    // second, next to no CPU.
    const double cpu0 = CpuSeconds();
    const long switches0 = VoluntarySwitchesOfThisThread();
    auto start = Clock::now();
    int polls = 0;
    while (Clock::now() - start < milliseconds(3000)) {
        EXPECT_FALSE(term.Poll(ev, kit::Wait::Idle));
        ++polls;
    }
    const double cpu = CpuSeconds() - cpu0;
    const long switches = VoluntarySwitchesOfThisThread() - switches0;
    EXPECT_LT(cpu, 0.05) << polls << " polls used " << cpu << " s of CPU in 3 s";
    EXPECT_LE(polls, 4);
    EXPECT_LE(switches, 4) << polls << " polls";

    // A key typed while such a poll sleeps comes at once.
    std::thread typist([this] {
        std::this_thread::sleep_for(milliseconds(300));
        pty.Type("k");
    });
    start = Clock::now();
    bool got = false;
    while (!got && Clock::now() - start < milliseconds(3000)) got = term.Poll(ev, kit::Wait::Idle);
    typist.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(ev.key, 'k');
    EXPECT_LT(Clock::now() - start, milliseconds(500));

    // A program that works between its polls is not held up by them.
    std::this_thread::sleep_for(milliseconds(20));
    start = Clock::now();
    EXPECT_FALSE(term.Poll(ev, kit::Wait::Idle));
    EXPECT_LT(Clock::now() - start, milliseconds(300));

    // NoWait polls come back at once.
    start = Clock::now();
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(term.Poll(ev, kit::Wait::NoWait));
    EXPECT_LT(Clock::now() - start, milliseconds(1000));
}

TEST_F(TerminalTest, IdlePollWakesWhenAChildEnds) {
    term.Present(BlankScreen());
    kit::Event ev;
    const pid_t child = fork();
    if (child == 0) {
        usleep(200 * 1000);
        _exit(0);
    }
    ASSERT_GT(child, 0);
    term.Poll(ev, kit::Wait::NoWait);   // the Idle poll follows this one at once
    const auto start = Clock::now();
    EXPECT_FALSE(term.Poll(ev, kit::Wait::Idle));   // straight after the last: a long sleep
    const auto took = Clock::now() - start;
    waitpid(child, nullptr, 0);
    EXPECT_GE(took, milliseconds(150));
    EXPECT_LT(took, milliseconds(1000)) << "the child's end should cut the sleep short";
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

// ---- terminals that cannot be used, input that ends ------------------------------------

TEST(TerminalRefused, TypesWithoutCursorAddressingAreRefusedBeforeAnythingIsDrawn) {
    for (const char* type : {"dumb", "no-such-terminal-type"}) {
        SCOPED_TRACE(type);
        Pty pty(80, 25);
        ASSERT_TRUE(pty.Ok());
        kit::TerminalBackend term(pty.out, pty.in, type);
        term.Present(BlankScreen());
        EXPECT_FALSE(term.Started());
        EXPECT_TRUE(term.Stopped());
        EXPECT_TRUE(Contains(term.Error(), std::string("\"") + type + "\"")) << term.Error();
        EXPECT_EQ(pty.Take(), "") << "nothing may reach a terminal that is refused";
        // A waiting program is answered with Esc at once, so that it winds up.
        kit::Event ev;
        const auto start = Clock::now();
        ASSERT_TRUE(term.Poll(ev, kit::Wait::Block));
        EXPECT_EQ(ev.key, kit::kKeyEsc);
        EXPECT_LT(Clock::now() - start, milliseconds(100));
    }
}

TEST(TerminalInputEnds, HangUpStopsTheBackendAndAnswersEsc) {
    // The input is a pseudo-terminal whose other side goes away while the
    // program waits for a key: the wait ends, the terminal is given back and
    // every further poll answers Esc (before, the wait spun on reads of 0 bytes).
    int master = -1, slave = -1;
    struct winsize ws = {};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    std::FILE* out = fdopen(dup(slave), "w");
    std::FILE* in = fdopen(dup(slave), "r");
    {
        kit::TerminalBackend term(out, in, "xterm-256color");
        term.Present(BlankScreen());
        ASSERT_TRUE(term.Started());
        std::thread closer([&] {
            std::this_thread::sleep_for(milliseconds(200));
            close(master);
        });
        const double cpu0 = CpuSeconds();
        const auto start = Clock::now();
        kit::Event ev;
        bool got = false;
        while (!got && Clock::now() - start < milliseconds(3000)) got = term.Poll(ev, kit::Wait::Block);
        closer.join();
        EXPECT_TRUE(got);
        EXPECT_EQ(ev.key, kit::kKeyEsc);
        EXPECT_LT(Clock::now() - start, milliseconds(1000));
        EXPECT_LT(CpuSeconds() - cpu0, 0.2);
        EXPECT_TRUE(term.Stopped());
        EXPECT_FALSE(term.Started()) << "the terminal is given back at once";
        EXPECT_TRUE(Contains(term.Error(), "input has ended")) << term.Error();
        ASSERT_TRUE(term.Poll(ev, kit::Wait::NoWait));
        EXPECT_EQ(ev.key, kit::kKeyEsc);
    }
    std::fclose(out);
    std::fclose(in);
    close(slave);
}

TEST(TerminalSize, EscOrQLeavesFromTheRequestToEnlarge) {
    for (const char* key : {"\033", "q", "Q"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(key)));
        Pty pty(80, 24);   // the default size of most emulators
        ASSERT_TRUE(pty.Ok());
        kit::TerminalBackend term(pty.out, pty.in, "xterm-256color");
        term.Present(BlankScreen());
        ASSERT_TRUE(term.TooSmall());
        const std::string shown = pty.Take();
        EXPECT_TRUE(Contains(shown, "Please enlarge")) << testing::PrintToString(shown);
        EXPECT_TRUE(Contains(shown, "Esc or Q leaves")) << testing::PrintToString(shown);
        pty.Type(key);
        kit::Event ev;
        bool got = false;
        for (auto end = Clock::now() + milliseconds(1000); !got && Clock::now() < end;)
            got = term.Poll(ev, kit::Wait::Idle);
        ASSERT_TRUE(got);
        EXPECT_EQ(ev.key, kit::kKeyEsc);
        EXPECT_TRUE(term.Stopped());
        EXPECT_TRUE(Contains(term.Error(), "smaller than 80 x 25")) << term.Error();
        EXPECT_TRUE(ModeReset(pty.Take(), 1049)) << "terminal given back";
    }
}

// ---- the family on a pseudo-terminal ----------------------------------------------------

// Runs the menu on the demo data in a pseudo-terminal of the given size,
// types keys after waiting for texts, and gives everything it wrote.
struct FamilyRun {
    std::string out;
    int status = -1;
};

FamilyRun RunFamily(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& steps,
                    int cols = 80, int rows = 25) {
    FamilyRun run;
    int master = -1;
    struct winsize ws = {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return run;
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(120);
        setenv("TERM", "xterm-256color", 1);
        unsetenv(kit::TerminalBackend::HeldSetting());
        const std::string path = testutil::BinPath("vxmain");
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(121);
    }
    auto readUntil = [&](const std::string& needle, int ms) {
        const std::size_t from = run.out.size();
        for (auto end = Clock::now() + milliseconds(ms); Clock::now() < end;) {
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return false;
            run.out.append(buf, static_cast<std::size_t>(n));
            if (!needle.empty() && run.out.find(needle, from) != std::string::npos) return true;
        }
        return false;
    };
    for (const auto& [waitFor, keys] : steps) {
        if (!readUntil(waitFor, 5000)) break;
        if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) break;
    }
    readUntil("", 1000);
    int st = 0;
    for (int i = 0; i < 100 && waitpid(pid, &st, WNOHANG) == 0; ++i) std::this_thread::sleep_for(milliseconds(20));
    if (waitpid(pid, &st, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
    }
    close(master);
    if (WIFEXITED(st)) run.status = WEXITSTATUS(st);
    return run;
}

class FamilyOnATerminal : public testutil::ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        ASSERT_EQ(testutil::Run(testutil::BinPath("mkdemo") + " " + Path("demo")).status, 0);
    }
    static std::size_t Count(const std::string& hay, const std::string& needle) {
        std::size_t n = 0;
        for (std::size_t i = hay.find(needle); i != std::string::npos; i = hay.find(needle, i + 1)) ++n;
        return n;
    }
};

TEST_F(FamilyOnATerminal, TheAlternateScreenIsLeftOnlyAtTheEnd) {
    // Menu, LISTER, back to the menu, leave: two hand-overs in between.
    const FamilyRun run = RunFamily(Path("demo"), {{"MAIN MENU", "l"}, {"Printing Mode", "\033"},
                                                   {"MAIN MENU", "q"}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Count(run.out, "\033[?1049l"), 1u) << "the shell's screen showed between programs";
    const std::size_t lastMenu = run.out.rfind("MAIN MENU");
    ASSERT_NE(lastMenu, std::string::npos);
    EXPECT_NE(run.out.find("\033[?1049l", lastMenu), std::string::npos) << "given back at the end";
    EXPECT_TRUE(ModeReset(run.out.substr(lastMenu), 1000)) << "mouse reporting off at the end";
}

TEST_F(FamilyOnATerminal, HangUpEndsTheProgramWithinASecond) {
    int master = -1;
    struct winsize ws = {};
    ws.ws_col = 80;
    ws.ws_row = 25;
    int errPipe[2];
    ASSERT_EQ(pipe(errPipe), 0);
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(errPipe[1], 2);
        if (chdir(Path("demo").c_str()) != 0) _exit(120);
        setenv("TERM", "xterm-256color", 1);
        // Keep running past the hang-up signal, so that the read side is what ends it.
        signal(SIGHUP, SIG_IGN);
        const std::string path = testutil::BinPath("vxmain");
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(121);
    }
    close(errPipe[1]);
    std::string out;
    for (auto end = Clock::now() + milliseconds(5000); Clock::now() < end && out.find("MAIN MENU") == std::string::npos;) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ASSERT_NE(out.find("MAIN MENU"), std::string::npos);
    close(master);
    const auto start = Clock::now();
    int st = 0;
    while (waitpid(pid, &st, WNOHANG) == 0 && Clock::now() - start < milliseconds(3000))
        std::this_thread::sleep_for(milliseconds(10));
    const auto took = Clock::now() - start;
    if (waitpid(pid, &st, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
    }
    char buf[512];
    const ssize_t n = read(errPipe[0], buf, sizeof buf);
    close(errPipe[0]);
    const std::string err = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
    EXPECT_LT(took, milliseconds(1000));
    ASSERT_TRUE(WIFEXITED(st)) << st;
    EXPECT_NE(WEXITSTATUS(st), 0);
    EXPECT_TRUE(Contains(err, "vxmain: the terminal's input has ended")) << err;
}

TEST_F(FamilyOnATerminal, AHeldTerminalIsGivenBackWhenTheNextStartFails) {
    // "stock" is handed a terminal held in the alternate screen and cannot
    // start the menu (there is none beside it): it must leave the alternate
    // screen before its message, as the program before it would have.
    std::filesystem::create_directories(Path("alone"));
    std::filesystem::copy_file(testutil::BinPath("stock"), Path("alone/stock"));
    int master = -1;
    struct winsize ws = {};
    ws.ws_col = 80;
    ws.ws_row = 25;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        // The reset the program before prepared: ESC [ ? 1049 l, in hex.
        setenv(kit::TerminalBackend::HeldSetting(), "1b5b3f313034396c", 1);
        const std::string path = Path("alone/stock");
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(121);
    }
    std::string out;
    for (;;) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) break;
        char buf[4096];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    int st = 0;
    waitpid(pid, &st, 0);
    close(master);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
    const std::size_t leave = out.find("\033[?1049l");
    const std::size_t message = out.find("cannot start program vxmain");
    ASSERT_NE(message, std::string::npos) << testing::PrintToString(out);
    ASSERT_NE(leave, std::string::npos) << testing::PrintToString(out);
    EXPECT_LT(leave, message) << "the message belongs on the shell's screen";
}
