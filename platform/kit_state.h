// Inner state of the window kit, shared by kit.cpp (windows, screen, keys)
// and kit_form.cpp (forms). Not for the programs: they use platform/kit.h.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/kit.h"
#include "platform/screen.h"

namespace kit::detail {

constexpr int kMaxWindows = 37;

struct Window {
    bool known = false;      // opened at least once: the geometry below is valid
    bool open = false;
    bool saved = false;      // the cells beneath were stored in *buffer
    int x1 = 1, y1 = 1, x2 = 1, y2 = 1;   // 1-based screen corners, frame included
    int style = 0;
    int frameAttr = 7;
    int color = 7;           // window colour (attribute 0 stands for it)
    std::string frameTitle;
    int originCol = 0;       // 0-based screen position of interior cell (0,0)
    int originRow = 0;
    int width = 0;           // interior size
    int height = 0;
    int locateCol = 0;       // text cursor position set by WinLocate (interior)
    int locateRow = 0;
    std::uint64_t openSeq = 0;   // order of opening: the highest open one is current
    SaveBuffer* buffer = nullptr;
};

struct FormItem {
    enum Kind { None, Button, List, Field } kind = None;
    int col = 0;             // interior position given to the Add call
    int row = 0;

    // Button
    int box = 0;
    int boxAttr = 0;
    int hotKey = 0;
    int labelAttr = 0;
    std::string label;

    // List
    int width = 0;           // also the field width
    int height = 0;
    int bar = 0;             // 0-based current entry
    int top = 0;             // 0-based entry shown on the first row
    int frameAttr = 0;
    int scrollAttr = 0;
    int textAttr = 0;
    int barAttr = 0;
    int flags = 0;
    std::uint8_t fill = ' ';
    std::vector<std::string> entries;

    // Field
    std::string prompt;
    int promptAttr = 0;
    int options = 0;
    int exitKeys = 0;
    std::string allowed;
    std::string* text = nullptr;
    int textCol = 0;         // interior column of the first text character
    int cursor = 0;          // edit position, 0..width (width: just after a full text)
    int view = 0;            // columns shown (0: the whole width); the text scrolls in them
    int left = 0;            // first text position shown
    bool insert = false;
    bool selected = false;   // the whole text is selected: typing replaces it
    int fieldBox = 0;
    int fieldBoxAttr = 0;
};

struct Form {
    int win = 0;
    int originCol = 0;
    int originRow = 0;
    int focus = 0;                   // 1-based item number
    std::vector<FormItem> items;     // items[k - 1] is item k
};

struct KitState {
    Screen screen;
    Window windows[kMaxWindows + 1];   // [0] unused: window 0 names the current one
    std::uint64_t nextSeq = 1;
    Form form;

    // options
    bool barAttrSet = false;
    int barAttr = 0;
    std::uint8_t fill = ' ';
    int fieldView = 0;       // KitOption 24
    int nextKey = 0;
    int prevKey = 0;
    int screenFg = 7;
    int screenBg = 0;
    bool mouseShown = false;

    // idle detection for look-ahead polls
    bool lastPollEmpty = false;
    std::uint64_t versionAtEmptyPoll = 0;

    int errorCount = 0;
    std::string lastError;

    std::set<FocusLook> focusLooks;   // see FocusLooks
};

KitState& State();

// Records a misuse of the layer (bad window number, save buffer too small...).
void LayerError(const std::string& what);

// The window a number names (0 = current); nullptr with a layer error when
// the number is out of range, or when requireOpen and the window is not open.
Window* ResolveWindow(int win, bool requireOpen, int* number = nullptr);

void SetCursor(int col, int row, bool on);

// Takes one event. block: wait for it (Wait::Block); otherwise a look-ahead
// poll, which becomes Wait::Idle after an empty poll that changed nothing.
bool PollEvent(Event& ev, bool block);

struct BorderChars {
    std::uint8_t tl, top, tr, left, right, bl, bottom, br;
};
BorderChars Border(int kind);

// Draws a frame of the given border kind around the inclusive 0-based screen
// rectangle (clipped to the screen).
void DrawBox(int c1, int r1, int c2, int r2, int kind, int attr);

inline std::uint8_t Byte(int v) { return static_cast<std::uint8_t>(v & 255); }
inline int SwapNibbles(int attr) { return ((attr & 15) << 4) | ((attr >> 4) & 15); }

}  // namespace kit::detail
