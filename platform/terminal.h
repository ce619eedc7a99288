// The terminal backend: shows the cell model on a real terminal through
// ncursesw and turns its keys and mouse clicks into PC key codes and clicks.
//
// Curses starts lazily on the first Present, Poll or Beep, so a program that
// hands over to another at once leaves the terminal untouched. Once started,
// the terminal is given back on every way out: Shutdown, normal exit (an
// atexit hook), Ctrl-C, TERM, HUP, QUIT and the fatal signals (SEGV, ABRT,
// BUS, FPE), which then take their default action.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/backend.h"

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
    // True while the terminal is below 80x25 and shows the request to enlarge it.
    bool TooSmall() const { return tooSmall_; }

    // The line shown while the terminal is too small, for its width: the
    // whole request, or a shorter one that fits.
    static std::string EnlargeText(int cols);

private:
    enum class ColorMode { None, Basic8, Full16 };

    void CheckSize();
    void ShowEnlargeRequest();
    void Paint();
    void DrawCell(int row, int col, const Cell& cell);
    void ShowCursor(bool on);
    bool TranslateKey(int code, bool isKeyCode, Event& ev);
    bool TranslateMouse(Event& ev);
    bool KeyAfterEsc(Event& ev);

    std::FILE* out_;
    std::FILE* in_;
    std::string termType_;
    std::string error_;
    bool failed_ = false;
    bool failNoticeShown_ = false;
    ::screen* screen_ = nullptr;
    ColorMode colors_ = ColorMode::None;
    // Per CP437 byte: 0 = draw the Unicode character, else what to draw
    // instead because the locale cannot encode it.
    std::uint32_t fallback_[256] = {};

    Screen want_{};              // the model as last given to Present
    Cell shown_[kRows][kCols];   // what curses holds for the terminal
    bool shownValid_ = false;    // false: repaint every cell
    bool shownBright_ = false;
    bool shownMono_ = false;
    int shownCursorCol_ = -1;
    int shownCursorRow_ = -1;
    int cursorVisible_ = -1;     // last curs_set value, -1 unknown
    bool tooSmall_ = false;
};

}  // namespace kit
