// The 80x25 cell model every window operation draws into. Each cell holds a
// PC code page 437 character byte and a text attribute (background * 16 +
// foreground). Backends only read it.
#pragma once
#include <cstdint>

namespace kit {

constexpr int kCols = 80;
constexpr int kRows = 25;

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 7;
};

struct Screen {
    Cell cells[kRows][kCols];   // [row 0..24][col 0..79]
    int cursorCol = 0;          // 0-based screen position of the text cursor
    int cursorRow = 0;
    bool cursorOn = false;
    bool brightBackground = false;  // bit 7 of an attribute = bright background
    bool monoMap = false;           // monochrome attribute mapping on
    std::uint64_t version = 0;      // raised whenever a cell or the cursor changes
    // The cells of the focused button: kFocusMark + the attribute the cell has
    // while the button is not focused; 0 elsewhere. A display on which the two
    // would look nearly alike marks the focus its own way.
    std::uint16_t focus[kRows][kCols] = {};
};

constexpr std::uint16_t kFocusMark = 0x100;

// Writes one cell (no longer part of a focused button), raising the version
// only when something changed.
inline void PutCell(Screen& s, int col, int row, std::uint8_t ch, std::uint8_t attr) {
    if (col < 0 || col >= kCols || row < 0 || row >= kRows) return;
    Cell& c = s.cells[row][col];
    if (c.ch != ch || c.attr != attr || s.focus[row][col] != 0) {
        c.ch = ch;
        c.attr = attr;
        s.focus[row][col] = 0;
        ++s.version;
    }
}

// Marks a cell as part of the focused button; unfocused is its attribute
// when the button is not focused.
inline void MarkFocus(Screen& s, int col, int row, std::uint8_t unfocused) {
    if (col < 0 || col >= kCols || row < 0 || row >= kRows) return;
    const auto mark = static_cast<std::uint16_t>(kFocusMark | unfocused);
    if (s.focus[row][col] != mark) {
        s.focus[row][col] = mark;
        ++s.version;
    }
}

}  // namespace kit
