// The window kit: set-up, the whole screen, numbered windows with their save
// buffers, and the keyboard. Forms are in kit_form.cpp.
//
// Everything draws into the cell model (kit::PutCell); the backend is shown
// the model before every poll, so it only ever sees finished states.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/backend.h"
#include "platform/kit.h"
#include "platform/kit_state.h"

namespace kit {
namespace detail {

KitState& State() {
    static KitState state;
    return state;
}

void LayerError(const std::string& what) {
    KitState& g = State();
    // Every error is kept, whether or not option 2 asked for them to be shown:
    // a layer error is a fault of the calling program, and painting a message
    // over its screen (or writing to the terminal under it) would spoil the
    // very screen that shows where it went wrong. Tests and tools read them
    // through KitErrorCount and KitLastError.
    ++g.errorCount;
    g.lastError = what;
}

Window* ResolveWindow(int win, bool requireOpen, int* number) {
    KitState& g = State();
    if (win == 0) {
        // The current window: the most recently opened one that is still open.
        int best = 0;
        for (int w = 1; w <= kMaxWindows; ++w)
            if (g.windows[w].open && (best == 0 || g.windows[w].openSeq > g.windows[best].openSeq))
                best = w;
        if (best == 0) {
            LayerError("no window is open");
            return nullptr;
        }
        win = best;
    }
    if (win < 0 || win > kMaxWindows) {
        LayerError("window number " + std::to_string(win) + " out of range");
        return nullptr;
    }
    Window& w = g.windows[win];
    if (requireOpen && !w.open) {
        LayerError("window " + std::to_string(win) + " is not open");
        return nullptr;
    }
    if (number) *number = win;
    return &w;
}

void SetCursor(int col, int row, bool on) {
    Screen& s = State().screen;
    if (s.cursorCol != col || s.cursorRow != row || s.cursorOn != on) {
        s.cursorCol = col;
        s.cursorRow = row;
        s.cursorOn = on;
        ++s.version;
    }
}

bool PollEvent(Event& ev, bool block) {
    KitState& g = State();
    Backend* b = CurrentBackend();
    if (!b) return false;
    Wait wait = Wait::NoWait;
    if (block)
        wait = Wait::Block;
    else if (g.lastPollEmpty && g.screen.version == g.versionAtEmptyPoll)
        // Nothing came last time and nothing has been drawn since: the program
        // is just looping on the poll, so let the backend wait a little. A work
        // loop that draws between its polls never gets here and is not slowed.
        wait = Wait::Idle;
    b->Present(g.screen);
    for (;;) {
        ev = Event{};
        if (b->Poll(ev, wait)) {
            g.lastPollEmpty = false;
            return true;
        }
        if (wait != Wait::Block) break;
    }
    g.lastPollEmpty = true;
    g.versionAtEmptyPoll = g.screen.version;
    return false;
}

BorderChars Border(int kind) {
    switch (kind) {
    case 2: return {201, 205, 187, 186, 186, 200, 205, 188};
    case 3: return {176, 176, 176, 176, 176, 176, 176, 176};
    case 4: return {177, 177, 177, 177, 177, 177, 177, 177};
    case 5: return {178, 178, 178, 178, 178, 178, 178, 178};
    case 6: return {219, 219, 219, 219, 219, 219, 219, 219};
    case 9:
        // Half blocks hugging the interior: the lower half on the top row, the
        // upper half on the bottom row, the right half on the left side and the
        // left half on the right side. With the frame's background set to the
        // screen colour the window then shows a thin line tight around it.
        return {220, 220, 220, 222, 221, 223, 223, 223};
    default: return {218, 196, 191, 179, 179, 192, 196, 217};
    }
}

void DrawBox(int c1, int r1, int c2, int r2, int kind, int attr) {
    Screen& s = State().screen;
    const BorderChars b = Border(kind);
    const std::uint8_t a = Byte(attr);
    for (int c = c1 + 1; c < c2; ++c) {
        PutCell(s, c, r1, b.top, a);
        PutCell(s, c, r2, b.bottom, a);
    }
    for (int r = r1 + 1; r < r2; ++r) {
        PutCell(s, c1, r, b.left, a);
        PutCell(s, c2, r, b.right, a);
    }
    PutCell(s, c1, r1, b.tl, a);
    PutCell(s, c2, r1, b.tr, a);
    PutCell(s, c1, r2, b.bl, a);
    PutCell(s, c2, r2, b.br, a);
}

}  // namespace detail

using namespace detail;

namespace {

bool HasShadow(int style) { return (style & (16 | 32)) != 0; }

// Cells of the save block: the window's rectangle plus one column to the right
// and one row below for the shadow.
int SaveCols(const Window& w) { return w.x2 - w.x1 + 2; }
int SaveRows(const Window& w) { return w.y2 - w.y1 + 2; }
std::size_t SaveSize(const Window& w) {
    return static_cast<std::size_t>(SaveCols(w)) * static_cast<std::size_t>(SaveRows(w));
}

// True for the cells a window covers: its rectangle and, with a shadow, the
// strip one column right (from its second row) and one row below (from its
// second column).
bool Covers(const Window& w, int col1, int row1) {
    if (col1 >= w.x1 && col1 <= w.x2 && row1 >= w.y1 && row1 <= w.y2) return true;
    if (!HasShadow(w.style)) return false;
    if (col1 == w.x2 + 1 && row1 >= w.y1 + 1 && row1 <= w.y2 + 1) return true;
    if (row1 == w.y2 + 1 && col1 >= w.x1 + 1 && col1 <= w.x2 + 1) return true;
    return false;
}

void HideCursorIfInside(const Window& w) {
    const Screen& s = State().screen;
    if (s.cursorOn && Covers(w, s.cursorCol + 1, s.cursorRow + 1)) SetCursor(s.cursorCol, s.cursorRow, false);
}

void SaveBeneath(const Window& w, SaveBuffer& buf) {
    const Screen& s = State().screen;
    std::size_t i = 0;
    for (int r = w.y1; r <= w.y2 + 1; ++r)
        for (int c = w.x1; c <= w.x2 + 1; ++c, ++i) {
            std::uint16_t v = 0;
            if (c <= kCols && r <= kRows) {
                const Cell& cell = s.cells[r - 1][c - 1];
                v = static_cast<std::uint16_t>(cell.ch | (cell.attr << 8));
            }
            buf[i] = static_cast<std::int16_t>(v);
        }
}

void RestoreBeneath(const Window& w, const SaveBuffer& buf) {
    Screen& s = State().screen;
    std::size_t i = 0;
    for (int r = w.y1; r <= w.y2 + 1; ++r)
        for (int c = w.x1; c <= w.x2 + 1; ++c, ++i) {
            if (c > kCols || r > kRows || !Covers(w, c, r)) continue;
            const auto v = static_cast<std::uint16_t>(buf[i]);
            PutCell(s, c - 1, r - 1, Byte(v), Byte(v >> 8));
        }
}

void FillInterior(const Window& w, int c1, int r1, int c2, int r2, int attr) {
    Screen& s = State().screen;
    c1 = std::max(c1, 0);
    r1 = std::max(r1, 0);
    c2 = std::min(c2, w.width - 1);
    r2 = std::min(r2, w.height - 1);
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) PutCell(s, w.originCol + c, w.originRow + r, ' ', Byte(attr));
}

void DrawWindow(const Window& w) {
    Screen& s = State().screen;
    const int kind = w.style & 15;
    const int c1 = w.x1 - 1, r1 = w.y1 - 1, c2 = w.x2 - 1, r2 = w.y2 - 1;
    if (kind != 0) DrawBox(c1, r1, c2, r2, kind, w.frameAttr);
    FillInterior(w, 0, 0, w.width - 1, w.height - 1, w.frameAttr);

    if (HasShadow(w.style)) {
        const bool seeThrough = (w.style & 32) != 0;
        auto shade = [&](int c, int r) {
            if (c < 0 || c >= kCols || r < 0 || r >= kRows) return;
            if (seeThrough)
                PutCell(s, c, r, s.cells[r][c].ch, 8);
            else
                PutCell(s, c, r, ' ', 0);
        };
        for (int r = r1 + 1; r <= r2 + 1; ++r) shade(c2 + 1, r);
        for (int c = c1 + 1; c <= c2; ++c) shade(c, r2 + 1);
    }

    if (kind != 0 && !w.frameTitle.empty()) {
        // Centred on the top frame row, cut so the corners stay.
        std::string t = w.frameTitle;
        const int room = std::max(0, c2 - c1 - 1);
        if (static_cast<int>(t.size()) > room) t.resize(static_cast<std::size_t>(room));
        const int fullWidth = c2 - c1 + 1;
        int start = c1 + (fullWidth - static_cast<int>(t.size())) / 2;
        start = std::max(start, c1 + 1);
        for (std::size_t i = 0; i < t.size(); ++i)
            PutCell(s, start + static_cast<int>(i), r1, static_cast<std::uint8_t>(t[i]), Byte(w.frameAttr));
    }
}

// The opening animation: an empty frame grows from the window's centre to its
// full size in a few steps, each shown on the display, then the screen beneath
// is put back so that the window itself can be drawn over it.
void Animate(const Window& w) {
    Backend* b = CurrentBackend();
    if (!b || !b->AnimatesWindows()) return;
    constexpr int kSteps = 5;
    constexpr auto kStepTime = std::chrono::milliseconds(12);
    KitState& g = State();
    const Screen before = g.screen;
    const int kind = (w.style & 15) != 0 ? (w.style & 15) : 1;
    const int midCol = (w.x1 + w.x2) / 2, midRow = (w.y1 + w.y2) / 2;
    for (int step = 1; step < kSteps; ++step) {
        const int c1 = midCol - (midCol - w.x1) * step / kSteps;
        const int c2 = midCol + (w.x2 - midCol) * step / kSteps;
        const int r1 = midRow - (midRow - w.y1) * step / kSteps;
        const int r2 = midRow + (w.y2 - midRow) * step / kSteps;
        if (c2 - c1 < 2 || r2 - r1 < 2) continue;
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c) PutCell(g.screen, c - 1, r - 1, ' ', Byte(w.frameAttr));
        DrawBox(c1 - 1, r1 - 1, c2 - 1, r2 - 1, kind, w.frameAttr);
        b->Present(g.screen);
        std::this_thread::sleep_for(kStepTime);
    }
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            PutCell(g.screen, c, r, before.cells[r][c].ch, before.cells[r][c].attr);
}

void OpenWindow(int x1, int y1, int x2, int y2, int style, int attr, const std::string& title,
                SaveBuffer* buffer, int win) {
    KitState& g = State();
    if (win < 1 || win > kMaxWindows) {
        LayerError("cannot open window " + std::to_string(win));
        return;
    }
    if (x1 < 1 || y1 < 1 || x2 > kCols || y2 > kRows || x1 > x2 || y1 > y2) {
        LayerError("window " + std::to_string(win) + " does not fit the screen");
        return;
    }
    Window& w = g.windows[win];
    // Opening a window that is open already forgets the old one (screen kept).
    w = Window{};
    w.known = true;
    w.x1 = x1;
    w.y1 = y1;
    w.x2 = x2;
    w.y2 = y2;
    w.style = style;
    w.frameAttr = attr & 255;
    w.color = attr & 255;
    w.frameTitle = title;
    if ((style & 15) == 0) {
        w.originCol = x1 - 1;
        w.originRow = y1 - 1;
        w.width = x2 - x1 + 1;
        w.height = y2 - y1 + 1;
    } else {
        w.originCol = x1;
        w.originRow = y1;
        w.width = std::max(0, x2 - x1 - 1);
        w.height = std::max(0, y2 - y1 - 1);
    }
    if (buffer) {
        if (buffer->size() >= SaveSize(w)) {
            SaveBeneath(w, *buffer);
            w.buffer = buffer;
            w.saved = true;
        } else {
            LayerError("save buffer of window " + std::to_string(win) + " holds " +
                       std::to_string(buffer->size()) + " cells, needs " + std::to_string(SaveSize(w)));
        }
    }
    w.open = true;
    w.openSeq = g.nextSeq++;
    // A cursor left on by a field or a window beneath would blink inside the
    // new one (a message box over a form): it goes until someone beneath
    // asks for it again.
    HideCursorIfInside(w);
    if ((style & 128) != 0) Animate(w);
    DrawWindow(w);
}

void CloseWindow(int win, const SaveBuffer* buffer) {
    int n = 0;
    // A window that is not open is ignored without complaint: programs close
    // "windows 5, 4 and 3" whether or not each one is open.
    if (win < 0 || win > kMaxWindows) {
        LayerError("window number " + std::to_string(win) + " out of range");
        return;
    }
    Window* w = nullptr;
    if (win == 0) {
        KitState& g = State();
        for (int k = 1; k <= kMaxWindows; ++k)
            if (g.windows[k].open && (n == 0 || g.windows[k].openSeq > g.windows[n].openSeq)) n = k;
        if (n == 0) return;
        w = &g.windows[n];
    } else {
        w = &State().windows[win];
        if (!w->open) return;
    }
    if (w->saved) {
        const SaveBuffer* from = buffer ? buffer : w->buffer;
        if (from && from->size() >= SaveSize(*w))
            RestoreBeneath(*w, *from);
        else
            LayerError("save buffer too small to restore window " + std::to_string(win));
    }
    HideCursorIfInside(*w);
    w->open = false;
}

void ScrollUp(const Window& w) {
    Screen& s = State().screen;
    for (int r = 0; r + 1 < w.height; ++r)
        for (int c = 0; c < w.width; ++c) {
            const Cell& below = s.cells[w.originRow + r + 1][w.originCol + c];
            PutCell(s, w.originCol + c, w.originRow + r, below.ch, below.attr);
        }
    FillInterior(w, 0, w.height - 1, w.width - 1, w.height - 1, w.color);
}

// Writes text into a window from interior (col, row).
//
// Inside the interior (rows 0 to height-1) the text wraps at the right edge to
// column 0 of the next row, and a wrap or line break below the last row
// scrolls the interior up one row. The wrap waits until another character
// comes, so a text that ends exactly at the right edge of the last row does
// not scroll. With breaks, CR, LF and "~" start the next row (CR LF is one
// break).
//
// A row just below the interior (the bottom frame row of a framed window) is
// written too, as one line cut at the window's right edge, without wrapping
// or scrolling: programs put hints into their bottom border this way. A row
// further down is treated like a cursor moved past the bottom: the interior
// scrolls once and the text goes to its last row.
void Print(const Window& w, int col, int row, int attr, const std::string& text, bool breaks) {
    Screen& s = State().screen;
    const std::uint8_t a = Byte(attr == 0 ? w.color : attr);
    if (w.width <= 0 || w.height <= 0) return;
    col = std::max(col, 0);
    row = std::max(row, 0);
    const bool oneLine = row == w.height;
    if (row > w.height) {
        ScrollUp(w);
        row = w.height - 1;
    }
    auto newLine = [&]() {
        col = 0;
        if (row + 1 >= w.height) {
            ScrollUp(w);
            row = w.height - 1;
        } else {
            ++row;
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto ch = static_cast<std::uint8_t>(text[i]);
        if (breaks && (ch == '\r' || ch == '\n' || ch == '~')) {
            if (oneLine) return;
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            newLine();
            continue;
        }
        if (col >= w.width) {
            if (oneLine) return;
            newLine();
        }
        PutCell(s, w.originCol + col, w.originRow + row, ch, a);
        ++col;
    }
}

}  // namespace

// ---- set-up and options ------------------------------------------------

void KitInit(int /*mode*/) {
    KitState& g = State();
    // Options, key assignments and the bright background flag are kept: the
    // programs set some of them before KitInit.
    for (int w = 1; w <= kMaxWindows; ++w) g.windows[w].open = false;
    MonoMap(0);
    SetCursor(g.screen.cursorCol, g.screen.cursorRow, false);
}

void KitOption(int n, int value) {
    KitState& g = State();
    switch (n) {
    case 2: break;   // layer errors are always recorded (see LayerError)
    case 22:
        g.barAttrSet = true;
        g.barAttr = value & 255;
        break;
    case 23: g.fill = Byte(value); break;
    case 24: g.fieldView = std::max(0, value); break;
    default: break;   // other options change nothing in this kit
    }
}

void BrightBackground(int on) {
    Screen& s = State().screen;
    if (s.brightBackground != (on != 0)) {
        s.brightBackground = on != 0;
        ++s.version;
    }
}

void MonoMap(int mode) {
    Screen& s = State().screen;
    if (s.monoMap != (mode != 0)) {
        s.monoMap = mode != 0;
        ++s.version;
    }
}

void VideoInfo(int& adapter, int& display, int& cols, int& rows, int& mode) {
    // A colour adapter with a colour display, 80x25 text.
    adapter = 3;
    display = 1;
    cols = kCols;
    rows = kRows;
    Backend* b = CurrentBackend();
    mode = b ? b->VideoMode() : 3;
}

void KeyAssign(int slot, int key) {
    KitState& g = State();
    if (slot == 1)
        g.nextKey = key;
    else if (slot == 2)
        g.prevKey = key;
}

// ---- mouse -------------------------------------------------------------------
// Clicks are delivered by the backend whether or not the pointer is shown;
// the flag only tells the terminal backend whether to show a pointer.

void MouseReset(int& present, int& buttons) {
    present = -1;
    buttons = 2;
    State().mouseShown = false;
}

void MouseReset() {
    int present = 0, buttons = 0;
    MouseReset(present, buttons);
}

void MouseShow() { State().mouseShown = true; }
void MouseHide() { State().mouseShown = false; }
bool MouseShown() { return State().mouseShown; }

// ---- whole screen ------------------------------------------------------------------

void ScreenColor(int fg, int bg) {
    KitState& g = State();
    g.screenFg = fg & 15;
    g.screenBg = bg & 15;
}

void ScreenClear() {
    KitState& g = State();
    const std::uint8_t a = Byte(g.screenBg * 16 + g.screenFg);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) PutCell(g.screen, c, r, ' ', a);
    SetCursor(0, 0, g.screen.cursorOn);
}

void ScreenWrite(int col, int row, int attr, const std::string& text) {
    // Straight into the screen as into video memory: past column 80 the text
    // goes on in the next row; it stops at the end of the screen.
    Screen& s = State().screen;
    if (col < 1 || row < 1 || col > kCols || row > kRows) {
        LayerError("screen position out of range");
        return;
    }
    int pos = (row - 1) * kCols + (col - 1);
    for (char ch : text) {
        if (pos >= kCols * kRows) break;
        PutCell(s, pos % kCols, pos / kCols, static_cast<std::uint8_t>(ch), Byte(attr));
        ++pos;
    }
}

void Beep() {
    Backend* b = CurrentBackend();
    if (!b) return;
    b->Present(State().screen);
    b->Beep();
}

Screen& CurrentScreen() { return State().screen; }

void Flush() {
    Backend* b = CurrentBackend();
    if (b) b->Present(State().screen);
}

// ---- windows -----------------------------------------------------------------------

void WinResetAll() {
    KitState& g = State();
    for (int w = 1; w <= kMaxWindows; ++w) g.windows[w].open = false;
    SetCursor(g.screen.cursorCol, g.screen.cursorRow, false);
}

void WinOpen(int x1, int y1, int x2, int y2, int style, int attr, const std::string& title,
             SaveBuffer& buffer, int win) {
    OpenWindow(x1, y1, x2, y2, style, attr, title, &buffer, win);
}

void WinOpenBare(int x1, int y1, int x2, int y2, int style, int attr, const std::string& title,
                 SaveBuffer& /*buffer*/, int win) {
    OpenWindow(x1, y1, x2, y2, style, attr, title, nullptr, win);
}

void WinClose(int win) { CloseWindow(win, nullptr); }

void WinCloseBuf(int win, SaveBuffer& buffer) { CloseWindow(win, &buffer); }

void WinForget(int win) {
    Window* w = ResolveWindow(win, false);
    if (w) w->open = false;
}

void WinColor(int win, int attr) {
    Window* w = ResolveWindow(win, false);
    if (w) w->color = attr & 255;
}

void WinClear(int win) {
    Window* w = ResolveWindow(win, true);
    if (!w) return;
    FillInterior(*w, 0, 0, w->width - 1, w->height - 1, w->color);
}

void WinClearArea(int win, int x1, int y1, int x2, int y2) {
    Window* w = ResolveWindow(win, true);
    if (!w) return;
    FillInterior(*w, x1, y1, x2, y2, w->color);
}

void WinCursorOn(int win) {
    Window* w = ResolveWindow(win, true);
    if (!w) return;
    SetCursor(w->originCol + w->locateCol, w->originRow + w->locateRow, true);
}

void WinCursorOff(int win) {
    Window* w = ResolveWindow(win, false);
    if (!w) return;
    const Screen& s = State().screen;
    SetCursor(s.cursorCol, s.cursorRow, false);
}

void WinLocate(int win, int col, int row) {
    Window* w = ResolveWindow(win, true);
    if (!w) return;
    w->locateCol = std::clamp(col, 0, std::max(0, w->width - 1));
    w->locateRow = std::clamp(row, 0, std::max(0, w->height - 1));
    const Screen& s = State().screen;
    SetCursor(w->originCol + w->locateCol, w->originRow + w->locateRow, s.cursorOn);
}

void WinPrint(int win, int col, int row, int attr, const std::string& text) {
    Window* w = ResolveWindow(win, true);
    if (w) Print(*w, col, row, attr, text, true);
}

void WinPrintRaw(int win, int col, int row, int attr, const std::string& text) {
    Window* w = ResolveWindow(win, true);
    if (w) Print(*w, col, row, attr, text, false);
}

void WinPrintCentered(int win, int row, int attr, const std::string& text) {
    Window* w = ResolveWindow(win, true);
    if (!w) return;
    const int col = std::max(0, (w->width - static_cast<int>(text.size())) / 2);
    Print(*w, col, row, attr, text, true);
}

bool WinIsOpen(int win) {
    KitState& g = State();
    if (win == 0) {
        for (int w = 1; w <= kMaxWindows; ++w)
            if (g.windows[w].open) return true;
        return false;
    }
    if (win < 1 || win > kMaxWindows) return false;
    return g.windows[win].open;
}

// ---- keyboard and files ----------------------------------------------------------

void KeyPoll(int& key) {
    key = 0;
    Event ev;
    if (PollEvent(ev, false) && ev.kind == Event::Key) key = ev.key;
}

int KeyWait() {
    Event ev;
    for (;;) {
        if (!PollEvent(ev, true)) return kKeyEsc;   // no backend: nothing will ever come
        if (ev.kind == Event::Key) return ev.key;
    }
}

bool EventWait(Event& ev) {
    for (;;) {
        if (!PollEvent(ev, true)) return false;
        if (ev.kind != Event::None) return true;
    }
}

void FileProbe(const std::string& name, int& result) {
    result = 0;
    std::string n = name;
    while (!n.empty() && n.back() == ' ') n.pop_back();
    if (n.empty()) return;
    struct stat st {};
    if (::stat(n.c_str(), &st) == 0 && S_ISREG(st.st_mode)) result = 1;
}

// ---- state queries and reset --------------------------------------------------------

void KitReset() {
    KitState& g = State();
    g = KitState{};
}

int KitErrorCount() { return State().errorCount; }

std::vector<FocusLook> FocusLooks() {
    const auto& looks = State().focusLooks;
    return {looks.begin(), looks.end()};
}
std::string KitLastError() { return State().lastError; }

}  // namespace kit
