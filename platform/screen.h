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
};

// Writes one cell, raising the version only when something changed.
inline void PutCell(Screen& s, int col, int row, std::uint8_t ch, std::uint8_t attr) {
    if (col < 0 || col >= kCols || row < 0 || row >= kRows) return;
    Cell& c = s.cells[row][col];
    if (c.ch != ch || c.attr != attr) {
        c.ch = ch;
        c.attr = attr;
        ++s.version;
    }
}

}  // namespace kit
