#include "platform/terminal.h"

#include "platform/colourmap.h"
#include "platform/cp437.h"
#include "platform/kit.h"

// After the project headers: term.h defines macros named after every terminal
// capability (lines, columns, ...).
#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <cwchar>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kit {

namespace {

// An Idle poll from a program that comes straight back to it (less than
// kSpinGapMs after the last poll ended) is a program waiting for input: it
// sleeps until input, a resize or a signal (a child ending, say) arrives, and
// at the latest after kIdleLongMs, so that a loop that also watches something
// else still gets a turn. A program that did work between its polls (it waits
// on something of its own) gets the short wait of kIdleWaitMs.
constexpr int kSpinGapMs = 2;
constexpr int kIdleLongMs = 2000;
constexpr int kIdleWaitMs = 30;
// ncurses waits 1000 ms by default after a lone Esc for the rest of a key
// sequence; Esc is the family's cancel key and must act at once.
constexpr int kEscDelayMs = 25;
// After the backend stopped, the program has this long to wind up on the Esc
// keys it is given; a program still polling after that is ended here (the
// terminal is already given back), so that it never spins on a dead input.
constexpr int kStopGraceMs = 700;

const char kEnlarge[] = "Please enlarge this window to at least 80 x 25 characters";
const char kEnlargeShort[] = "Please enlarge to 80 x 25";
const char kEnlargeShortest[] = "80 x 25";
const char kLeaveHint[] = "Esc or Q leaves";
const char kHeldSetting[] = "VX_TERMINAL_HELD";

// Mouse reporting modes a terminal may have been left in: X10/normal, button
// motion, any motion, SGR and urxvt coordinates.
const char kMouseOff[] = "\033[?1000l\033[?1002l\033[?1003l\033[?1006l\033[?1015l";

// ---- giving the terminal back from a signal handler --------------------------
// Everything a handler needs is prepared while curses starts, so that the
// handler itself only calls write, tcsetattr, sigaction and raise.

char g_reset[512];
std::size_t g_resetLen = 0;
// The same without leaving the alternate screen (or clearing): what a
// hand-over writes before the next program starts.
char g_handover[512];
std::size_t g_handoverLen = 0;
int g_outFd = -1;
int g_inFd = -1;
struct termios g_shellModes;
bool g_haveShellModes = false;

constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT,
                                  SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
constexpr int kCaughtCount = sizeof kCaughtSignals / sizeof kCaughtSignals[0];
struct sigaction g_previous[kCaughtCount];
bool g_handlersInstalled = false;

TerminalBackend* g_live = nullptr;   // the started backend, for the atexit hook
bool g_atexitRegistered = false;

// Waking a wait: the handlers of SIGWINCH and SIGCHLD write a byte into this
// pipe, which the wait watches beside the terminal's input. That way a resize
// or a child that ends cuts the wait short without any polling, and a signal
// that comes just before the wait begins is not missed.
int g_wake[2] = {-1, -1};
struct sigaction g_prevWinch;
struct sigaction g_prevChld;
bool g_wakeInstalled = false;
bool g_chldInstalled = false;

extern "C" void WakeHandler(int sig) {
    const int savedErrno = errno;
    // curses' own handler (resize) runs first, so that the woken wait finds
    // the new size.
    const struct sigaction& prev = sig == SIGWINCH ? g_prevWinch : g_prevChld;
    if ((prev.sa_flags & SA_SIGINFO) == 0 && prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN &&
        prev.sa_handler != nullptr)
        prev.sa_handler(sig);
    if (g_wake[1] >= 0) {
        const char b = sig == SIGCHLD ? 'C' : 'W';
        ssize_t n = write(g_wake[1], &b, 1);
        (void)n;
    }
    errno = savedErrno;
}

void InstallWake() {
    if (g_wakeInstalled) return;
    if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_wake[0] = g_wake[1] = -1;
        return;
    }
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = WakeHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, &g_prevWinch);
    // A child's end wakes the wait only when nobody else wants the signal.
    struct sigaction cur;
    sigaction(SIGCHLD, nullptr, &cur);
    g_chldInstalled = (cur.sa_flags & SA_SIGINFO) == 0 && cur.sa_handler == SIG_DFL;
    if (g_chldInstalled) {
        sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        sigaction(SIGCHLD, &sa, &g_prevChld);
    }
    g_wakeInstalled = true;
}

void RemoveWake() {
    if (!g_wakeInstalled) return;
    sigaction(SIGWINCH, &g_prevWinch, nullptr);
    if (g_chldInstalled) sigaction(SIGCHLD, &g_prevChld, nullptr);
    close(g_wake[0]);
    close(g_wake[1]);
    g_wake[0] = g_wake[1] = -1;
    g_wakeInstalled = false;
}

// Empties the wake pipe; true when a child's end was among what woke it.
bool DrainWake() {
    char buf[64];
    bool child = false;
    ssize_t n = 0;
    while (g_wake[0] >= 0 && (n = read(g_wake[0], buf, sizeof buf)) > 0)
        child = child || std::memchr(buf, 'C', static_cast<std::size_t>(n)) != nullptr;
    return child;
}

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

extern "C" void RestoreAndReraise(int sig) {
    const int savedErrno = errno;
    if (g_resetLen > 0 && g_outFd >= 0) {
        ssize_t written = write(g_outFd, g_reset, g_resetLen);
        (void)written;
    }
    if (g_haveShellModes) tcsetattr(g_inFd, TCSANOW, &g_shellModes);
    // SA_RESETHAND already put back the default action; the signal is blocked
    // while this runs, so it is delivered again, with that action, on return.
    raise(sig);
    errno = savedErrno;
}

void InstallHandlers() {
    if (g_handlersInstalled) return;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = RestoreAndReraise;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = static_cast<int>(SA_RESETHAND);
    for (int i = 0; i < kCaughtCount; ++i) {
        sigaction(kCaughtSignals[i], &sa, &g_previous[i]);
        // A signal the program was started to ignore (nohup) stays ignored.
        if ((g_previous[i].sa_flags & SA_SIGINFO) == 0 && g_previous[i].sa_handler == SIG_IGN)
            sigaction(kCaughtSignals[i], &g_previous[i], nullptr);
    }
    g_handlersInstalled = true;
}

void RemoveHandlers() {
    if (!g_handlersInstalled) return;
    for (int i = 0; i < kCaughtCount; ++i) sigaction(kCaughtSignals[i], &g_previous[i], nullptr);
    g_handlersInstalled = false;
}

void AppendTo(char* buf, std::size_t size, std::size_t& len, const char* s) {
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
    // Leave out padding ("$<5>"), which only curses' own output routine understands.
    for (const char* p = s; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        if (len + 1 < size) buf[len++] = *p;
    }
}

void AppendReset(const char* s) {
    AppendTo(g_reset, sizeof g_reset, g_resetLen, s);
    AppendTo(g_handover, sizeof g_handover, g_handoverLen, s);
}

const char* Capability(const char* name) {
    return tigetstr(const_cast<char*>(name));
}

bool HasCapability(const char* name) {
    const char* s = Capability(name);
    return s != nullptr && s != reinterpret_cast<const char*>(-1);
}

// The sequence a signal handler writes: cancel any escape sequence cut short,
// plain attributes, mouse reporting off, normal keypad, visible cursor, and
// back from the alternate screen; a terminal without one is cleared instead,
// so that the last screen does not stay under the shell's prompt.
void BuildResetSequence() {
    g_resetLen = 0;
    g_handoverLen = 0;
    AppendReset("\030");
    AppendReset(Capability("sgr0"));
    if (HasCapability("kmous")) AppendReset(kMouseOff);
    AppendReset(Capability("rmkx"));
    AppendReset(Capability("cnorm"));
    const char* leave = HasCapability("rmcup") ? Capability("rmcup") : Capability("clear");
    AppendTo(g_reset, sizeof g_reset, g_resetLen, leave);
}

// What a terminal type offers, read from its description without writing
// anything to the terminal.
struct TypeInfo {
    bool known = false;
    bool addressable = false;   // can place the cursor anywhere
    int colors = 0;
};

TypeInfo DescribeType(const std::string& type, int fd) {
    TypeInfo info;
    if (type.empty()) return info;
    TERMINAL* saved = cur_term;
    int err = 0;
    if (setupterm(type.c_str(), fd, &err) == OK) {
        info.known = true;
        info.addressable = HasCapability("cup") && tigetflag(const_cast<char*>("hc")) <= 0 &&
                           tigetflag(const_cast<char*>("gn")) <= 0;
        info.colors = tigetnum(const_cast<char*>("colors"));
        del_curterm(cur_term);
    }
    set_curterm(saved);
    return info;
}

// A terminal that says it shows 24-bit colour (COLORTERM) under a type whose
// description does not: the same type's direct-colour description, when the
// system has one (ncurses names them TYPE-direct).
std::string DirectColourType(const std::string& type, int fd) {
    const char* ct = std::getenv("COLORTERM");
    if (ct == nullptr || (std::strcmp(ct, "truecolor") != 0 && std::strcmp(ct, "24bit") != 0)) return {};
    std::string base = type;
    for (const char* suffix : {"-256color", "-88color", "-16color", "-color"}) {
        const std::size_t n = std::strlen(suffix);
        if (base.size() > n && base.compare(base.size() - n, n, suffix) == 0) {
            base.resize(base.size() - n);
            break;
        }
    }
    if (base == "xterm-kitty") base = "kitty";
    const std::string direct = base + "-direct";
    const TypeInfo info = DescribeType(direct, fd);
    return info.known && info.addressable && info.colors >= 0x1000000 ? direct : std::string();
}

extern "C" void RestoreAtExit() {
    if (g_live != nullptr) g_live->Shutdown();
}

// What to draw for a character the locale cannot encode (a terminal that is
// not UTF-8): the line-drawing set where it has the shape, else a look-alike
// ASCII character. Must run after curses has started (the line-drawing set
// comes from the terminal description).
chtype AsciiFallback(std::uint8_t ch) {
    if (ch == 0 || ch == 255) return ' ';
    if (ch >= 0xB3 && ch <= 0xDA) {
        // Box lines by the directions they reach: up, down, left, right.
        static const char* const kReach[] = {
            "UD", "UDL", "UDL", "UDL", "DL", "DL", "UDL", "UD", "DL", "UL", "UL", "UL", "DL",
            "UR", "ULR", "DLR", "UDR", "LR", "UDLR", "UDR", "UDR", "UR", "DR", "ULR", "DLR",
            "UDR", "LR", "UDLR", "ULR", "ULR", "DLR", "DLR", "UR", "UR", "DR", "DR", "UDLR",
            "UDLR", "UL", "DR"};
        const std::string reach = kReach[ch - 0xB3];
        if (reach == "UD") return ACS_VLINE;
        if (reach == "LR") return ACS_HLINE;
        if (reach == "UDL") return ACS_RTEE;
        if (reach == "UDR") return ACS_LTEE;
        if (reach == "ULR") return ACS_BTEE;
        if (reach == "DLR") return ACS_TTEE;
        if (reach == "UDLR") return ACS_PLUS;
        if (reach == "DL") return ACS_URCORNER;
        if (reach == "DR") return ACS_ULCORNER;
        if (reach == "UL") return ACS_LRCORNER;
        return ACS_LLCORNER;
    }
    switch (ch) {
    case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return ACS_BLOCK;
    case 0x04: return ACS_DIAMOND;
    case 0x07: case 0xF9: return ACS_BULLET;
    case 0x10: case 0x1A: return ACS_RARROW;
    case 0x11: case 0x1B: return ACS_LARROW;
    case 0x18: case 0x1E: return ACS_UARROW;
    case 0x19: case 0x1F: return ACS_DARROW;
    case 0x9C: return ACS_STERLING;
    case 0xE3: return ACS_PI;
    case 0xF1: return ACS_PLMINUS;
    case 0xF2: return ACS_GEQUAL;
    case 0xF3: return ACS_LEQUAL;
    case 0xF8: return ACS_DEGREE;
    default: break;
    }
    if (ch >= 0x20 && ch < 0x7F) return ch;
    // 0x01-0x1F, 0x7F, then 0x80-0xFF (the line and shade rows are handled above).
    static const char kLow[] = "oovo+^o#o#mfdd*><|!PS-|^v><L-^v";
    static const char kHigh[] =
        "CueaaaaceeeiiiAA" "EaAooouuyOUcLYPf" "aiounNao?--%%!<>" "################"
        "################" "################" "aBGpSsmtFTOd8fen" "=+><()/~o..vn2# ";
    if (ch < 0x20) return static_cast<unsigned char>(kLow[ch - 1]);
    if (ch == 0x7F) return '^';
    return static_cast<unsigned char>(kHigh[ch - 0x80]);
}

// A key with the modifier number xterm reports (1 none, then 1 + Shift 1 +
// Alt 2 + Ctrl 4), as the PC keyboard gives it: shifted movement keys are the
// plain keys, Ctrl and the function keys have codes of their own, the rest no key.
int WithModifier(int key, int mod) {
    if (mod <= 1) return key;
    const int bits = mod - 1;
    const bool shift = (bits & 1) != 0, alt = (bits & 2) != 0, ctrl = (bits & 4) != 0;
    if (key >= kKeyF1 && key <= kKeyF10) {
        const int n = (key - kKeyF1) / 256;
        if (alt) return (0x68 + n) * 256;
        if (ctrl) return (0x5E + n) * 256;
        return (0x54 + n) * 256;   // Shift
    }
    if (alt) return 0;
    if (ctrl) {
        switch (key) {
        case kKeyLeft: return 0x73 * 256;
        case kKeyRight: return 0x74 * 256;
        case kKeyEnd: return 0x75 * 256;
        case kKeyPgDn: return 0x76 * 256;
        case kKeyHome: return 0x77 * 256;
        case kKeyPgUp: return 0x84 * 256;
        case kKeyUp: return 0x8D * 256;
        case kKeyDown: return 0x91 * 256;
        case kKeyIns: return 0x92 * 256;
        case kKeyDel: return 0x93 * 256;
        default: return 0;
        }
    }
    return shift ? key : 0;
}

int KeyFromCurses(int key) {
    switch (key) {
    case KEY_UP: return kKeyUp;
    case KEY_DOWN: return kKeyDown;
    case KEY_LEFT: return kKeyLeft;
    case KEY_RIGHT: return kKeyRight;
    case KEY_PPAGE: case KEY_A3: return kKeyPgUp;
    case KEY_NPAGE: case KEY_C3: return kKeyPgDn;
    case KEY_HOME: case KEY_A1: return kKeyHome;
    case KEY_END: case KEY_C1: case KEY_LL: return kKeyEnd;
    case KEY_IC: return kKeyIns;
    case KEY_DC: return kKeyDel;
    case KEY_BACKSPACE: return kKeyBackspace;
    case KEY_ENTER: return kKeyEnter;
    case KEY_BTAB: return 15 * 256;      // Shift-Tab
    // Shifted movement keys, which some terminal descriptions name apart.
    case KEY_SR: return kKeyUp;
    case KEY_SF: return kKeyDown;
    case KEY_SLEFT: return kKeyLeft;
    case KEY_SRIGHT: return kKeyRight;
    case KEY_SHOME: return kKeyHome;
    case KEY_SEND: return kKeyEnd;
    case KEY_SPREVIOUS: return kKeyPgUp;
    case KEY_SNEXT: return kKeyPgDn;
    case KEY_SIC: return kKeyIns;
    case KEY_SDC: return kKeyDel;
    case KEY_F(11): return 133 * 256;
    case KEY_F(12): return 134 * 256;
    default: break;
    }
    if (key >= KEY_F(1) && key <= KEY_F(10)) return kKeyF1 + (key - KEY_F(1)) * 256;
    if (key > KEY_F(12) && key <= KEY_F(60)) {
        // Function keys with modifiers come as F13-F60: twelve each for Shift,
        // Ctrl, Ctrl-Shift, Alt.
        const int n = (key - KEY_F(1)) % 12;
        static const int kModOfGroup[] = {1, 2, 5, 6, 3};
        const int mod = kModOfGroup[(key - KEY_F(1)) / 12];
        return n < 10 ? WithModifier(kKeyF1 + n * 256, mod) : 0;
    }
    if (key > KEY_MAX) {
        // Movement keys with modifiers have names such as kUP5 (Ctrl-Up).
        const char* name = keyname(key);
        if (name == nullptr) return 0;
        static const struct { const char* prefix; int key; } kNamed[] = {
            {"kUP", kKeyUp}, {"kDN", kKeyDown}, {"kLFT", kKeyLeft}, {"kRIT", kKeyRight},
            {"kHOM", kKeyHome}, {"kEND", kKeyEnd}, {"kPRV", kKeyPgUp}, {"kNXT", kKeyPgDn},
            {"kIC", kKeyIns}, {"kDC", kKeyDel},
        };
        for (const auto& k : kNamed) {
            const std::size_t len = std::strlen(k.prefix);
            if (std::strncmp(name, k.prefix, len) == 0 && name[len] >= '2' && name[len] <= '8' &&
                name[len + 1] == '\0')
                return WithModifier(k.key, name[len] - '0');
        }
    }
    return 0;
}

}  // namespace

std::string TerminalBackend::EnlargeText(int cols) {
    for (const char* text : {kEnlarge, kEnlargeShort, kEnlargeShortest})
        if (static_cast<int>(std::strlen(text)) <= cols) return text;
    return std::string(kEnlargeShortest).substr(0, static_cast<std::size_t>(std::max(cols, 0)));
}

int TerminalBackend::PcRgb(int pc) { return termcolour::PcRgb(pc); }

int TerminalBackend::Nearest256(int rgb) { return termcolour::Nearest256(rgb); }

TerminalBackend::TerminalBackend() : TerminalBackend(stdout, stdin, nullptr) {
    ownTerminal_ = true;
    // The program that started this one may have left the terminal in the
    // alternate screen for it. Until curses starts here, giving it back is
    // this program's duty on every way out, so the reset is prepared now.
    // The setting carries the reset sequence itself (in hex), so that no
    // terminal description has to be read for it.
    const char* held = std::getenv(kHeldSetting);
    if (held == nullptr) return;
    const std::string hex = held;
    unsetenv(kHeldSetting);
    g_resetLen = g_handoverLen = 0;
    for (std::size_t i = 0; i + 1 < hex.size() && g_resetLen + 1 < sizeof g_reset; i += 2) {
        const int hi = std::isxdigit(static_cast<unsigned char>(hex[i])) ? std::stoi(hex.substr(i, 1), nullptr, 16) : -1;
        const int lo = std::isxdigit(static_cast<unsigned char>(hex[i + 1])) ? std::stoi(hex.substr(i + 1, 1), nullptr, 16) : -1;
        if (hi < 0 || lo < 0) break;
        g_reset[g_resetLen++] = static_cast<char>(hi * 16 + lo);
    }
    if (g_resetLen == 0) return;
    g_inFd = fileno(in_);
    g_outFd = fileno(out_);
    g_haveShellModes = tcgetattr(g_inFd, &g_shellModes) == 0;
    heldOnEntry_ = true;
    g_live = this;
    InstallHandlers();
    if (!g_atexitRegistered) {
        std::atexit(RestoreAtExit);
        g_atexitRegistered = true;
    }
}

TerminalBackend::TerminalBackend(std::FILE* out, std::FILE* in, const char* termType)
    : out_(out), in_(in), termType_(termType != nullptr ? termType : "") {}

TerminalBackend::~TerminalBackend() { Shutdown(); }

const char* TerminalBackend::HeldSetting() { return kHeldSetting; }

void TerminalBackend::Stop(const std::string& why) {
    if (stopping_) return;
    stopping_ = true;
    Shutdown();
    failed_ = true;
    error_ = why;
    stoppedAtMs_ = NowMs();
}

bool TerminalBackend::Start() {
    if (screen_ != nullptr) return true;
    if (failed_) return false;
    if (g_live != nullptr && g_live != this) {
        failed_ = true;
        error_ = "another terminal backend is already running";
        return false;
    }

    // Wide-character output needs the user's character set (UTF-8 for the box
    // lines). Only that: the rest of the locale would change the decimal point
    // of the numbers the programs print and write into their files.
    std::setlocale(LC_CTYPE, "");

    std::string type = termType_;
    if (type.empty()) {
        const char* env = std::getenv("TERM");
        if (env != nullptr) type = env;
    }
    // Everything is checked before anything is written: a terminal that cannot
    // show the screens is refused with a message, not drawn on.
    std::string why;
    if (ownTerminal_ && !isatty(fileno(in_))) why = "standard input is not a terminal";
    else if (ownTerminal_ && !isatty(fileno(out_))) why = "standard output is not a terminal";
    else if (type.empty()) why = "the terminal type is not set (TERM)";
    // A terminal held for us by the program before was checked there (same
    // type, same terminal): only its colour needs looking at again.
    const bool checkedBefore = heldOnEntry_ && termType_.empty();
    if (why.empty() && checkedBefore) {
        if (std::string direct = DirectColourType(type, fileno(out_)); !direct.empty()) type = direct;
    } else if (why.empty()) {
        const TypeInfo info = DescribeType(type, fileno(out_));
        if (!info.known)
            why = "the terminal type \"" + type + "\" is not known here (TERM)";
        else if (!info.addressable)
            why = "the terminal type \"" + type + "\" cannot place the cursor; a full-screen terminal is needed (TERM)";
        else if (info.colors < 0x1000000)
            if (std::string direct = DirectColourType(type, fileno(out_)); !direct.empty()) type = direct;
    }
    if (!why.empty()) {
        failed_ = true;
        error_ = "cannot use the terminal: " + why;
        stoppedAtMs_ = NowMs();
        if (heldOnEntry_) Shutdown();
        return false;
    }
    g_inFd = fileno(in_);
    g_outFd = fileno(out_);
    g_haveShellModes = tcgetattr(g_inFd, &g_shellModes) == 0;

    screen_ = newterm(type.c_str(), out_, in_);
    if (screen_ == nullptr) {
        failed_ = true;
        error_ = "cannot use the terminal (TERM=" + type + ")";
        stoppedAtMs_ = NowMs();
        if (heldOnEntry_) Shutdown();
        return false;
    }
    set_term(screen_);
    g_live = this;

    cbreak();   // Ctrl-C still interrupts: the family has no Ctrl-C command
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    // curses would look for typed-ahead keys after every line of an update,
    // flushing the output each time: a screen then reaches the terminal in
    // dozens of small writes. One write per update is quicker and never shows
    // a half-drawn screen.
    typeahead(-1);
    set_escdelay(kEscDelayMs);
    mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED, nullptr);
    mouseinterval(0);   // report presses at once, never folded into clicks
    // curses switches mouse reporting on and off (at the end, around Ctrl-Z),
    // but its decoding loses a press that arrives in one read with its release;
    // the reports therefore come through as plain bytes and are decoded here.
    keyok(KEY_MOUSE, FALSE);

    // The PC's own colours wherever the terminal can show them: exact with
    // 24-bit colour, the nearest entries of the fixed part of the 256-colour
    // palette (which every emulator shares) otherwise. Only terminals with 8
    // or 16 colours show their own palette, brightening with bold.
    colors_ = ColorMode::None;
    if (has_colors() && start_color() == OK) {
        if (COLORS >= 0x1000000 && COLOR_PAIRS > 256) colors_ = ColorMode::Direct;
        else if (COLORS >= 256 && COLOR_PAIRS > 256) colors_ = ColorMode::Palette256;
        else if (COLORS >= 16 && COLOR_PAIRS > 256) colors_ = ColorMode::Full16;
        else if (COLORS >= 8 && COLOR_PAIRS >= 64) colors_ = ColorMode::Basic8;
        if (colors_ == ColorMode::Basic8) {
            // Pair bg * 8 + fg. Pair 0 is the terminal's own default, so black
            // on black has no pair; see DrawCell.
            for (int bg = 0; bg < 8; ++bg)
                for (int fg = 0; fg < 8; ++fg)
                    if (bg * 8 + fg > 0)
                        init_pair(static_cast<short>(bg * 8 + fg),
                                  static_cast<short>(termcolour::TerminalColour(fg, colors_)),
                                  static_cast<short>(termcolour::TerminalColour(bg, colors_)));
        } else if (colors_ != ColorMode::None) {
            // One pair per foreground and background: 1 + bg * 16 + fg.
            for (int bg = 0; bg < 16; ++bg)
                for (int fg = 0; fg < 16; ++fg)
                    init_extended_pair(1 + bg * 16 + fg, termcolour::TerminalColour(fg, colors_),
                                       termcolour::TerminalColour(bg, colors_));
        }
    }

    // Characters the locale cannot encode are drawn from a fallback table.
    for (int b = 0; b < 256; ++b) {
        const auto ch = static_cast<std::uint8_t>(b);
        std::mbstate_t state{};
        char bytes[MB_LEN_MAX];
        const auto wc = static_cast<wchar_t>(Cp437ToUnicode(ch));
        const bool encodable = std::wcrtomb(bytes, wc, &state) != static_cast<std::size_t>(-1);
        fallback_[b] = encodable ? 0 : AsciiFallback(ch);
    }

    BuildResetSequence();
    InstallHandlers();
    InstallWake();
    if (!g_atexitRegistered) {
        std::atexit(RestoreAtExit);
        g_atexitRegistered = true;
    }

    shownValid_ = false;
    cursorVisible_ = -1;
    shownCursorCol_ = shownCursorRow_ = -1;
    tooSmall_ = false;
    borderAttr_ = -1;
    werase(stdscr);
    // Below 80x25 the request to enlarge shows at once; otherwise the first
    // Present paints the screen.
    getmaxyx(stdscr, termRows_, termCols_);
    if (termRows_ < kRows || termCols_ < kCols) {
        tooSmall_ = true;
        AskToResize();
        ShowEnlargeRequest();
    } else {
        col0_ = (termCols_ - kCols) / 2;
        row0_ = (termRows_ - kRows) / 2;
    }
    return true;
}

bool TerminalBackend::HandOver() {
    if ((screen_ == nullptr && !heldOnEntry_) || g_resetLen == 0) return false;
    if (screen_ != nullptr) {
        // Everything curses holds is on the terminal (each paint ends in an
        // update). Normal modes, no mouse reports, keypad and cursor as the
        // next program expects them; the screen itself stays.
        set_term(screen_);
        mousemask(0, nullptr);
        std::fflush(out_);
        if (g_handoverLen > 0) {
            ssize_t n = write(fileno(out_), g_handover, g_handoverLen);
            (void)n;
        }
        if (g_haveShellModes) tcsetattr(g_inFd, TCSANOW, &g_shellModes);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < g_resetLen; ++i) {
        const auto b = static_cast<unsigned char>(g_reset[i]);
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    setenv(kHeldSetting, hex.c_str(), 1);
    handedOver_ = true;
    return true;
}

void TerminalBackend::Shutdown() {
    unsetenv(kHeldSetting);
    if (screen_ == nullptr) {
        if (heldOnEntry_) {
            // Held for us but never started: leave the alternate screen as
            // curses would have.
            heldOnEntry_ = false;
            if (g_resetLen > 0 && g_outFd >= 0) {
                std::fflush(out_);
                ssize_t n = write(g_outFd, g_reset, g_resetLen);
                (void)n;
            }
            if (g_haveShellModes) tcsetattr(g_inFd, TCSADRAIN, &g_shellModes);
            tcflush(g_inFd, TCIFLUSH);
            RemoveHandlers();
            g_resetLen = g_handoverLen = 0;
            if (g_live == this) g_live = nullptr;
        }
        return;
    }
    set_term(screen_);
    mousemask(0, nullptr);
    curs_set(1);
    // A terminal without an alternate screen keeps what was drawn: clear it,
    // so that the shell's prompt does not come back under the last screen.
    const bool altScreen = HasCapability("rmcup");
    if (!altScreen) {
        wattr_set(stdscr, A_NORMAL, 0, nullptr);
        wbkgdset(stdscr, ' ');
        werase(stdscr);
        wmove(stdscr, 0, 0);
        leaveok(stdscr, FALSE);
        wnoutrefresh(stdscr);
        doupdate();
    }
    endwin();
    // Mouse reporting off once more in every mode, in case the terminal was
    // switched to a mode curses does not know it used.
    if (HasCapability("kmous")) std::fputs(kMouseOff, out_);
    if (!altScreen) {
        const char* clear = Capability("clear");
        if (clear != nullptr && clear != reinterpret_cast<const char*>(-1)) {
            char buf[128];
            std::size_t len = 0;
            AppendTo(buf, sizeof buf, len, clear);
            std::fwrite(buf, 1, len, out_);
        }
    }
    std::fflush(out_);
    // Input nobody read (the release of a click that ended the program, keys
    // typed ahead) would reach the shell as stray characters: it is dropped.
    tcdrain(fileno(out_));
    tcflush(fileno(in_), TCIFLUSH);
    delscreen(screen_);
    screen_ = nullptr;
    heldOnEntry_ = false;
    RemoveWake();
    RemoveHandlers();
    g_resetLen = g_handoverLen = 0;
    g_live = nullptr;
}

void TerminalBackend::AskToResize() {
    // xterm and the terminals that follow it resize themselves on request
    // (CSI 8 ; rows ; cols t); others ignore it. Asked once, at the start.
    if (askedResize_) return;
    askedResize_ = true;
    const char* term = termType_.empty() ? std::getenv("TERM") : termType_.c_str();
    if (term == nullptr || std::strncmp(term, "xterm", 5) != 0) return;
    if (std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr) return;
    std::fprintf(out_, "\033[8;%d;%dt", std::max(termRows_, kRows), std::max(termCols_, kCols));
    std::fflush(out_);
}
void TerminalBackend::CheckSize() {
    getmaxyx(stdscr, termRows_, termCols_);
    const bool small = termRows_ < kRows || termCols_ < kCols;
    if (small) {
        tooSmall_ = true;
        ShowEnlargeRequest();
        return;
    }
    // A larger terminal shows the screen in its middle.
    col0_ = (termCols_ - kCols) / 2;
    row0_ = (termRows_ - kRows) / 2;
    // Redraw the whole terminal from the model.
    tooSmall_ = false;
    clearok(curscr, TRUE);
    werase(stdscr);
    shownValid_ = false;
    borderAttr_ = -1;
    Paint();
}

void TerminalBackend::ShowEnlargeRequest() {
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    werase(stdscr);
    ShowCursor(false);
    if (rows > 0 && cols > 0) {
        attr_t attrs = A_NORMAL;
        short pair = 0;
        if (colors_ == ColorMode::Full16 || colors_ == ColorMode::Palette256 || colors_ == ColorMode::Direct)
            pair = static_cast<short>(1 + 0 * 16 + 15);
        else if (colors_ == ColorMode::Basic8) { pair = 7; attrs = A_BOLD; }
        else attrs = A_BOLD;
        wattr_set(stdscr, attrs, pair, nullptr);
        mvwaddstr(stdscr, 0, 0, EnlargeText(cols).c_str());
        if (rows > 1) {
            const std::string hint = std::string(kLeaveHint).substr(0, static_cast<std::size_t>(cols));
            mvwaddstr(stdscr, 1, 0, hint.c_str());
        }
        wattr_set(stdscr, A_NORMAL, 0, nullptr);
    }
    wnoutrefresh(stdscr);
    doupdate();
    shownValid_ = false;
}

void TerminalBackend::ShowCursor(bool on) {
    const int want = on ? 1 : 0;
    if (cursorVisible_ != want) {
        curs_set(want);
        cursorVisible_ = want;
    }
    // Without a visible cursor curses need not move it after each update.
    leaveok(stdscr, on ? FALSE : TRUE);
}

void TerminalBackend::DrawCell(int row, int col, const Cell& cell, std::uint16_t focus) {
    std::uint8_t ch = cell.ch;
    const ColorMode mode = want_.monoMap ? ColorMode::None : colors_;
    const termcolour::Look look =
        focus != 0 ? termcolour::MapFocused(cell.attr, static_cast<std::uint8_t>(focus & 255), mode, want_.brightBackground)
                   : termcolour::Map(cell.attr, mode, want_.brightBackground);
    attr_t attrs = A_NORMAL;
    if (look.bold) attrs |= A_BOLD;
    if (look.reverse) attrs |= A_REVERSE;
    if (look.blink) attrs |= A_BLINK;
    if (look.blank) ch = ' ';
    short pair = 0;
    if (mode == ColorMode::None) {
        // Without colours (or mapped to monochrome on a colour terminal):
        // grey on black, whatever the terminal's default is.
        if (colors_ == ColorMode::Basic8) pair = 7;
        else if (colors_ != ColorMode::None) pair = 1 + 0 * 16 + 7;
    } else if (mode == ColorMode::Basic8) {
        // A blank needs only its background; black on black has no pair.
        const int fg = look.blank ? (look.bg == 0 ? 7 : 0) : look.fg;
        pair = static_cast<short>(look.bg * 8 + fg);
    } else {
        pair = static_cast<short>(1 + look.bg * 16 + look.fg);
    }

    // Adding a character at the last cell of the window would move the cursor
    // past its end; inserting there leaves the cursor where it is.
    const bool lastCell = row + row0_ == termRows_ - 1 && col + col0_ == termCols_ - 1;
    row += row0_;
    col += col0_;
    if (fallback_[ch] != 0) {
        wattr_set(stdscr, attrs, pair, nullptr);
        if (lastCell) mvwinsch(stdscr, row, col, fallback_[ch]);
        else mvwaddch(stdscr, row, col, fallback_[ch]);
        wattr_set(stdscr, A_NORMAL, 0, nullptr);
        return;
    }
    wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(ch)), L'\0'};
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    if (lastCell) mvwins_wch(stdscr, row, col, &cc);
    else mvwadd_wch(stdscr, row, col, &cc);
}

void TerminalBackend::PaintBorder() {
    // The margin round the screen of a larger terminal takes the background
    // of the screen's top left cell (the screen colour of every program).
    if (col0_ == 0 && row0_ == 0 && termCols_ == kCols && termRows_ == kRows) return;
    const int attr = (want_.cells[0][0].attr & 0xF0) | ((want_.cells[0][0].attr >> 4) & 7);
    if (attr == borderAttr_ && shownValid_) return;
    borderAttr_ = attr;
    Cell blank;
    blank.ch = ' ';
    blank.attr = static_cast<std::uint8_t>(attr);
    const int saveRow0 = row0_, saveCol0 = col0_;
    row0_ = col0_ = 0;
    for (int r = 0; r < termRows_; ++r)
        for (int c = 0; c < termCols_; ++c) {
            const bool inside = r >= saveRow0 && r < saveRow0 + kRows && c >= saveCol0 && c < saveCol0 + kCols;
            if (!inside) DrawCell(r, c, blank, 0);
        }
    row0_ = saveRow0;
    col0_ = saveCol0;
}

void TerminalBackend::Paint() {
    if (tooSmall_) return;
    if (want_.brightBackground != shownBright_ || want_.monoMap != shownMono_) shownValid_ = false;
    bool changed = false;
    const int borderBefore = borderAttr_;
    PaintBorder();
    if (borderAttr_ != borderBefore) changed = true;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            const Cell& cell = want_.cells[r][c];
            const std::uint16_t focus = want_.focus[r][c];
            Cell& shown = shown_[r][c];
            if (shownValid_ && shown.ch == cell.ch && shown.attr == cell.attr && shownFocus_[r][c] == focus) continue;
            DrawCell(r, c, cell, focus);
            shown = cell;
            shownFocus_[r][c] = focus;
            changed = true;
        }
    }
    shownValid_ = true;
    shownBright_ = want_.brightBackground;
    shownMono_ = want_.monoMap;

    const bool cursorOn = want_.cursorOn && want_.cursorCol >= 0 && want_.cursorCol < kCols &&
                          want_.cursorRow >= 0 && want_.cursorRow < kRows;
    const bool cursorMoved = cursorOn && (want_.cursorCol != shownCursorCol_ ||
                                          want_.cursorRow != shownCursorRow_);
    const bool visibilityChanged = cursorVisible_ != (cursorOn ? 1 : 0);
    if (!changed && !cursorMoved && !visibilityChanged) return;
    ShowCursor(cursorOn);
    if (cursorOn) {
        wmove(stdscr, want_.cursorRow + row0_, want_.cursorCol + col0_);
        shownCursorCol_ = want_.cursorCol;
        shownCursorRow_ = want_.cursorRow;
    }
    wnoutrefresh(stdscr);
    doupdate();
}

void TerminalBackend::Present(const Screen& screen) {
    if (!Start()) return;
    std::memcpy(want_.cells, screen.cells, sizeof want_.cells);
    std::memcpy(want_.focus, screen.focus, sizeof want_.focus);
    want_.cursorCol = screen.cursorCol;
    want_.cursorRow = screen.cursorRow;
    want_.cursorOn = screen.cursorOn;
    want_.brightBackground = screen.brightBackground;
    want_.monoMap = screen.monoMap;
    want_.version = screen.version;
    Paint();
}

bool TerminalBackend::TranslateMouse(Event& ev) {
    MEVENT me;
    if (getmouse(&me) != OK) return false;
    if ((me.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)) == 0) return false;   // releases
    return MouseReport(0, me.x + 1, me.y + 1, true, ev);
}

bool TerminalBackend::MouseReport(int button, int col, int row, bool press, Event& ev) {
    // Terminal cells to screen cells (the screen may stand in the middle).
    col -= col0_;
    row -= row0_;
    if (!press || col < 1 || col > kCols || row < 1 || row > kRows) return false;
    const int b = button & ~(4 | 8 | 16);   // without Shift, Alt, Ctrl
    if (b == 0) {
        ev.kind = Event::Click;
    } else if (b == 64 || b == 65) {
        ev.kind = Event::Wheel;
        ev.key = b == 64 ? kKeyUp : kKeyDown;
    } else {
        return false;   // other buttons, releases of the old report, motion
    }
    ev.col = col;
    ev.row = row;
    return true;
}

bool TerminalBackend::TranslateKey(int code, bool isKeyCode, Event& ev) {
    int key = 0;
    if (isKeyCode) {
        key = KeyFromCurses(code);
    } else if (code == '\r' || code == '\n') {
        key = kKeyEnter;
    } else if (code == 127) {
        key = kKeyBackspace;
    } else if (code < 0x80) {
        key = code;   // ASCII and control keys (Ctrl-A is 1, as on the PC)
    } else {
        const std::uint8_t b = UnicodeToCp437(static_cast<char32_t>(code));
        if (b != '?') key = b;   // a character the code page lacks gives no key
    }
    if (key == 0) return false;
    ev.kind = Event::Key;
    ev.key = key;
    return true;
}

bool TerminalBackend::AnswerStopped(Event& ev) {
    // Nothing can come any more: every poll answers Esc, so that the program
    // leaves its screens one by one and ends. One that keeps polling long
    // after is ended here, the terminal already given back.
    if (stoppedAtMs_ >= 0 && NowMs() - stoppedAtMs_ > kStopGraceMs) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error_.c_str());
        std::fflush(stderr);
        _exit(1);
    }
    ev = Event{};
    ev.kind = Event::Key;
    ev.key = kKeyEsc;
    return true;
}

TerminalBackend::WaitResult TerminalBackend::WaitForInput(int timeoutMs) {
    struct pollfd p[2] = {{fileno(in_), POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    const nfds_t n = g_wake[0] >= 0 ? 2 : 1;
    const int r = poll(p, n, timeoutMs);
    if (r < 0) return errno == EINTR ? WaitResult::Signal : WaitResult::Ended;
    if (r == 0) return WaitResult::Timeout;
    if (n == 2 && (p[1].revents & POLLIN) != 0) {
        childWoke_ = DrainWake();
        return WaitResult::Signal;
    }
    if ((p[0].revents & POLLIN) != 0) return WaitResult::Ready;
    // Hang-up or error without anything left to read.
    return WaitResult::Ended;
}

bool TerminalBackend::HandleInput(int r, unsigned wchValue, Event& ev) {
    const int code = static_cast<int>(wchValue);
    if (r == KEY_CODE_YES && code == KEY_RESIZE) {
        CheckSize();
        return false;
    }
    ev = Event{};
    if (tooSmall_) {
        // Nothing reaches the program until it can be seen; Esc or Q leaves.
        if (r == OK && (code == kKeyEsc || code == 'q' || code == 'Q')) {
            if (code == kKeyEsc) {
                // Only a lone Esc: the rest of a key sequence is swallowed.
                wtimeout(stdscr, 0);
                wint_t c = 0;
                if (wget_wch(stdscr, &c) != ERR) {
                    while (wget_wch(stdscr, &c) != ERR) {
                    }
                    return false;
                }
            }
            Stop("left: the terminal is smaller than 80 x 25");
        }
        return false;
    }
    if (r == KEY_CODE_YES && code == KEY_MOUSE) return TranslateMouse(ev);
    if (r == OK && code == kKeyEsc) return KeyAfterEsc(ev);
    return TranslateKey(code, r == KEY_CODE_YES, ev);
}

bool TerminalBackend::Poll(Event& ev, Wait wait) {
    if (!Start()) return AnswerStopped(ev);
    const long long start = NowMs();
    int waitMs = 0;
    if (wait == Wait::Idle)
        waitMs = lastPollEndMs_ >= 0 && start - lastPollEndMs_ < kSpinGapMs ? kIdleLongMs : kIdleWaitMs;
    const long long deadline = start + waitMs;
    // Keys curses already holds come first; only then does the wait watch the
    // terminal (and the wake pipe of resize and child signals) with no timeout
    // slices at all: a waiting program sleeps until something happens.
    bool ready = false;
    bool got = false;
    for (;;) {
        wtimeout(stdscr, 0);
        wint_t wch = 0;
        const int r = wget_wch(stdscr, &wch);
        if (r != ERR) {
            ready = false;
            if (HandleInput(r, static_cast<unsigned>(wch), ev)) {
                got = true;
                break;
            }
            if (failed_) return AnswerStopped(ev);
            continue;
        }
        if (ready) {
            // The terminal said there was input and none could be read. If it
            // still says so with nothing to read, the input has ended (end of
            // file, or a hang-up that reads as one).
            struct pollfd p = {fileno(in_), POLLIN, 0};
            int avail = 0;
            if (poll(&p, 1, 0) == 1 && (ioctl(fileno(in_), FIONREAD, &avail) != 0 || avail == 0)) {
                Stop("the terminal's input has ended");
                return AnswerStopped(ev);
            }
        }
        ready = false;
        if (wait == Wait::NoWait) break;
        int timeout = -1;
        if (wait == Wait::Idle) {
            const long long left = deadline - NowMs();
            if (left <= 0) break;
            timeout = static_cast<int>(left);
        }
        const WaitResult w = WaitForInput(timeout);
        if (w == WaitResult::Ended) {
            Stop("the terminal's input has ended");
            return AnswerStopped(ev);
        }
        if (w == WaitResult::Timeout) break;
        // A signal: a resize shows on the next read; a child that ended gives
        // an idle program its turn.
        if (w == WaitResult::Signal && childWoke_ && wait == Wait::Idle) break;
        ready = w == WaitResult::Ready;
    }
    lastPollEndMs_ = NowMs();
    return got;
}
bool TerminalBackend::KeyAfterEsc(Event& ev) {
    // curses hands over a lone Esc when the user pressed Esc, but also when the
    // terminal sent a key or mouse sequence its description does not list
    // (Home as ESC [ 1 ~ under a mismatched TERM, say). Whatever follows at
    // once is read here: common sequences still give their key or click, others
    // are swallowed, so that none arrives as Esc followed by letters.
    // Esc with another key at once is that key with Alt (terminals send
    // Alt+F as Esc F), which the family does not use: it is ignored, and a
    // lone Esc still counts at once.
    wtimeout(stdscr, 0);
    wint_t c = 0;
    int r = wget_wch(stdscr, &c);
    if (r == ERR) {
        ev.kind = Event::Key;
        ev.key = kKeyEsc;
        return true;
    }
    if (r == OK && c == kKeyEsc) {
        // Esc twice: the first counts, the second is read next.
        unget_wch(static_cast<wchar_t>(c));
        ev.kind = Event::Key;
        ev.key = kKeyEsc;
        return true;
    }
    if (r != OK || (c != '[' && c != 'O')) return false;   // Alt and a key
    const bool ss3 = c == 'O';
    std::string params;
    char final = 0;
    // The rest of a sequence may trail a little behind its start (a slow
    // connection); wait for it as long as curses waits after an Esc.
    wtimeout(stdscr, kEscDelayMs);
    for (int n = 0; n < 32; ++n) {
        r = wget_wch(stdscr, &c);
        if (r != OK) {
            if (r == KEY_CODE_YES) ungetch(static_cast<int>(c));
            break;
        }
        // A final byte ends the sequence; the '[' of the Linux console's
        // ESC [ [ A function keys does not.
        if (c >= 0x40 && c <= 0x7E && !(c == '[' && params.empty() && !ss3)) {
            final = static_cast<char>(c);
            break;
        }
        if (c < 0x20 || c > 0x7E) break;   // not a control sequence after all
        params += static_cast<char>(c);
    }
    if (final == 0) return false;

    int key = 0;
    if (!ss3 && final == 'M' && params.empty()) {
        // X10 mouse report: three more bytes, button, column and row plus 32.
        int b[3] = {0, 0, 0};
        for (int& v : b) {
            if (wget_wch(stdscr, &c) != OK) return false;
            v = static_cast<int>(c) - 32;
        }
        return MouseReport(b[0], b[1], b[2], true, ev);
    }
    if (!ss3 && (final == 'M' || final == 'm') && !params.empty() && params[0] == '<') {
        // SGR mouse report: ESC [ < button ; column ; row M (m for a release).
        int v[3] = {0, 0, 0};
        int idx = 0;
        for (std::size_t i = 1; i < params.size() && idx < 3; ++i) {
            if (params[i] == ';') ++idx;
            else if (params[i] >= '0' && params[i] <= '9' && v[idx] < 10000)
                v[idx] = v[idx] * 10 + (params[i] - '0');
        }
        return MouseReport(v[0], v[1], v[2], final == 'M', ev);
    }
    // The number before the first ';', and the modifier after it.
    const std::size_t semi = params.find(';');
    const std::string num = params.substr(0, semi);
    const int mod = semi == std::string::npos ? 1 : std::atoi(params.c_str() + semi + 1);
    switch (final) {
    case 'A': key = ss3 || params != "[" ? kKeyUp : kKeyF1; break;
    case 'B': key = ss3 || params != "[" ? kKeyDown : kKeyF2; break;
    case 'C': key = ss3 || params != "[" ? kKeyRight : kKeyF3; break;
    case 'D': key = ss3 || params != "[" ? kKeyLeft : kKeyF4; break;
    case 'E': key = params == "[" ? kKeyF5 : 0; break;
    case 'H': key = kKeyHome; break;
    case 'F': key = kKeyEnd; break;
    case 'P': key = kKeyF1; break;
    case 'Q': key = kKeyF2; break;
    case 'R': key = kKeyF3; break;
    case 'S': key = kKeyF4; break;
    case 'Z': key = 15 * 256; break;   // Shift-Tab
    case 'M': key = ss3 ? kKeyEnter : 0; break;
    case '~': {
        static const struct { const char* num; int key; } kTilde[] = {
            {"1", kKeyHome}, {"7", kKeyHome}, {"4", kKeyEnd}, {"8", kKeyEnd},
            {"2", kKeyIns}, {"3", kKeyDel}, {"5", kKeyPgUp}, {"6", kKeyPgDn},
            {"11", kKeyF1}, {"12", kKeyF2}, {"13", kKeyF3}, {"14", kKeyF4}, {"15", kKeyF5},
            {"17", kKeyF6}, {"18", kKeyF7}, {"19", kKeyF8}, {"20", kKeyF9}, {"21", kKeyF10},
        };
        for (const auto& t : kTilde)
            if (num == t.num) key = t.key;
        break;
    }
    default: break;
    }
    key = WithModifier(key, mod);
    if (key == 0) return false;
    ev.kind = Event::Key;
    ev.key = key;
    return true;
}

void TerminalBackend::Beep() {
    if (!Start()) return;
    beep();
}

int TerminalBackend::VideoMode() {
    if (screen_ != nullptr) return colors_ == ColorMode::None ? 7 : 3;
    // Not started: read the terminal description without touching the terminal.
    std::string type = termType_;
    if (type.empty()) {
        const char* env = std::getenv("TERM");
        if (env != nullptr) type = env;
    }
    if (type.empty()) return 3;
    TERMINAL* saved = cur_term;
    int err = 0;
    int mode = 3;
    if (setupterm(type.c_str(), fileno(out_), &err) == OK) {
        if (tigetnum(const_cast<char*>("colors")) < 8) mode = 7;
        del_curterm(cur_term);
    }
    set_curterm(saved);
    return mode;
}

}  // namespace kit
