// A fixture for the window kit's tests: a fresh kit on a headless backend,
// and readers for the cells at 1-based screen positions.
#pragma once
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/kit.h"

namespace kittest {

class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::KitReset();
        kit::SetBackend(&hb);
    }
    void TearDown() override {
        kit::SetBackend(nullptr);
        kit::KitReset();
    }

    static const kit::Cell& At(int col, int row) { return kit::CurrentScreen().cells[row - 1][col - 1]; }
    static int Ch(int col, int row) { return At(col, row).ch; }
    static int AttrAt(int col, int row) { return At(col, row).attr; }
    // n characters of a screen row from col on.
    static std::string Text(int col, int row, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(At(col + i, row).ch));
        return s;
    }
    // Fills the screen with a pattern that differs from cell to cell.
    static void Pattern() {
        kit::Screen& s = kit::CurrentScreen();
        for (int r = 0; r < kit::kRows; ++r)
            for (int c = 0; c < kit::kCols; ++c)
                kit::PutCell(s, c, r, static_cast<std::uint8_t>('!' + (r * 7 + c) % 90),
                             static_cast<std::uint8_t>((r * 13 + c * 3) % 256));
    }
    static bool SameCells(const kit::Screen& a, const kit::Screen& b) {
        return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0;
    }

    kit::HeadlessBackend hb;
};

}  // namespace kittest
