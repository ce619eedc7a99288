// The terminal backend: shows the cell model on a real terminal through
// ncursesw and turns its keys and mouse clicks into PC key codes and clicks.
//
// Curses starts lazily on the first Present, Poll or Beep, so a program that
// hands over to another at once leaves the terminal untouched. Once started,
// the terminal is given back on every way out: Shutdown, normal exit (an
// atexit hook), Ctrl-C, TERM, HUP, QUIT and the fatal signals (SEGV, ABRT,
// BUS, FPE), which then take their default action.
//
// A hand-over to another program of the family keeps the terminal in the
// alternate screen (HandOver): the next program finds it held and takes over
// the duty of giving it back, so the shell's screen shows only at the end.
//
// A terminal that cannot be used (input not a terminal, unknown TERM, no
// cursor addressing), input that ends (end of file, hang-up) and the user
// leaving from the request to enlarge all stop the backend: the terminal is
// given back at once and every later poll answers Esc, so that the program
// winds up; Stopped() and Error() tell its main routine why.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "platform/colourmap.h"

struct screen;   // the curses SCREEN

namespace kit {

class TerminalBackend : public Backend {
public:
    // The program's own terminal: standard output and input, type from TERM.
    TerminalBackend();
    // Any terminal: out and in must stay open while the backend lives (tests and
    // benchmarks point them at a pseudo-terminal, a pipe or a file). termType
    // null or empty means TERM.
    TerminalBackend(std::FILE* out, std::FILE* in, const char* termType);
    ~TerminalBackend() override;
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    void Present(const Screen& screen) override;
    bool Poll(Event& ev, Wait wait) override;
    void Beep() override;
    int VideoMode() override;
    void Shutdown() override;
    bool AnimatesWindows() override { return true; }

    // Starts curses now if it has not started; false when the terminal cannot
    // be used (the reason is in Error()).
    bool Start();
    bool Started() const { return screen_ != nullptr; }
    const std::string& Error() const { return error_; }
    // True once the terminal cannot be used, its input has ended or the user
    // left from the request to enlarge: the program should end with Error().
    bool Stopped() const { return failed_; }
    // True while the terminal is below 80x25 and shows the request to enlarge it.
    bool TooSmall() const { return tooSmall_; }

    // Gets the terminal ready for the next program of the family, which is
    // about to replace this one: normal modes and no mouse reporting, but the
    // screen (the alternate one) stays as it is. Returns whether the terminal
    // is held that way; if the start then fails, Shutdown gives it back.
    bool HandOver();

    // The line shown while the terminal is too small, for its width: the
    // whole request, or a shorter one that fits.
    static std::string EnlargeText(int cols);
    // The red, green and blue (0xRRGGBB) of PC colour 0..15.
    static int PcRgb(int pc);
    // The entry of the xterm 256-colour palette (16..255, whose values every
    // emulator shares) nearest to an 0xRRGGBB colour.
    static int Nearest256(int rgb);
    // The name of the environment setting that tells a program it was handed
    // a held terminal.
    static const char* HeldSetting();

    using ColorMode = termcolour::Mode;
    ColorMode Colours() const { return colors_; }

private:
    enum class WaitResult { Ready, Signal, Timeout, Ended };

    void CheckSize();
    void ShowEnlargeRequest();
    void Paint();
    void DrawCell(int row, int col, const Cell& cell, std::uint16_t focus);
    void ShowCursor(bool on);
    bool TranslateKey(int code, bool isKeyCode, Event& ev);
    bool TranslateMouse(Event& ev);
    bool KeyAfterEsc(Event& ev);
    bool MouseReport(int button, int col, int row, bool press, Event& ev);
    bool HandleInput(int r, unsigned code, Event& ev);
    WaitResult WaitForInput(int timeoutMs);
    bool AnswerStopped(Event& ev);
    void Stop(const std::string& why);
    void PaintBorder();
    void AskToResize();

    std::FILE* out_;
    std::FILE* in_;
    std::string termType_;
    std::string error_;
    bool failed_ = false;
    bool ownTerminal_ = false;   // standard input and output, TERM, hand-overs
    bool heldOnEntry_ = false;   // the starter left the terminal held for us
    bool handedOver_ = false;
    bool askedResize_ = false;
    bool stopping_ = false;      // Stop has begun (guards against re-entry)
    long long stoppedAtMs_ = -1; // steady clock, when the backend stopped
    long long lastPollEndMs_ = -1;
    bool childWoke_ = false;     // the last wake came from a child's end
    ::screen* screen_ = nullptr;
    ColorMode colors_ = ColorMode::None;
    // Per CP437 byte: 0 = draw the Unicode character, else what to draw
    // instead because the locale cannot encode it.
    std::uint32_t fallback_[256] = {};

    Screen want_{};              // the model as last given to Present
    Cell shown_[kRows][kCols];   // what curses holds for the terminal
    std::uint16_t shownFocus_[kRows][kCols] = {};
    bool shownValid_ = false;    // false: repaint every cell
    bool shownBright_ = false;
    bool shownMono_ = false;
    int shownCursorCol_ = -1;
    int shownCursorRow_ = -1;
    int cursorVisible_ = -1;     // last curs_set value, -1 unknown
    bool tooSmall_ = false;
    // Where the 80x25 screen stands on a larger terminal, and its size.
    int col0_ = 0;
    int row0_ = 0;
    int termCols_ = kCols;
    int termRows_ = kRows;
    int borderAttr_ = -1;        // attribute the margin was last painted in
};

}  // namespace kit
