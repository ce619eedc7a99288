// Windows of the kit: frames, titles, shadows, save and restore, printing,
// and the whole-screen operations.
#include <filesystem>
#include <fstream>

#include "tests/kit_fixture.h"
#include "tests/testutil.h"

using namespace kit;
using kittest::KitTest;

namespace {

// Sizes a save block one column wider and one row taller than the window, so it also covers the
// shadow strip to the right and below. For example, 10,5 to 20,9 gives (20 - 10 + 2) * (9 - 5 + 2)
// = 12 * 6 = 72 cells.
SaveBuffer BufferFor(int x1, int y1, int x2, int y2) {
    return SaveBuffer(static_cast<std::size_t>((x2 - x1 + 2) * (y2 - y1 + 2)), 0);
}

// ---- frames -------------------------------------------------------------------

struct FrameCase {
    // The style value passed to WinOpen for this case.
    int style;
    // Expected character codes at the eight border positions: the four corners, the top and bottom
    // edges, and the left and right edges.
    int tl, top, tr, left, right, bl, bottom, br;
};

// Uses the KitTest fixture and adds a FrameCase parameter, so one test body runs once for each
// style in the list below.
class FrameTest : public KitTest, public ::testing::WithParamInterface<FrameCase> {};

// Opens an 11 by 5 rectangle and checks each corner, the middle of the top and bottom rows (column
// 15), and the middle of the side columns (row 7).
TEST_P(FrameTest, DrawsTheBorderCharacters) {
    const FrameCase& f = GetParam();
    SaveBuffer buf = BufferFor(10, 5, 20, 9);
    WinOpen(10, 5, 20, 9, f.style, 0x1E, "", buf, 1);
    EXPECT_EQ(Ch(10, 5), f.tl);
    EXPECT_EQ(Ch(15, 5), f.top);
    EXPECT_EQ(Ch(20, 5), f.tr);
    EXPECT_EQ(Ch(10, 7), f.left);
    EXPECT_EQ(Ch(20, 7), f.right);
    EXPECT_EQ(Ch(10, 9), f.bl);
    EXPECT_EQ(Ch(15, 9), f.bottom);
    EXPECT_EQ(Ch(20, 9), f.br);
    EXPECT_EQ(AttrAt(10, 5), 0x1E);
    EXPECT_EQ(AttrAt(20, 9), 0x1E);
    // Interior blank in the frame attribute.
    EXPECT_EQ(Ch(15, 7), ' ');
    // (11,6) is the first interior cell, one cell in from the top-left corner.
    EXPECT_EQ(AttrAt(11, 6), 0x1E);
    EXPECT_EQ(KitErrorCount(), 0);
}

// Styles 1 and 7 expect the same characters. The last case adds bits 128, 32 and 16 to style 2 and
// expects the same border as plain style 2.
INSTANTIATE_TEST_SUITE_P(Styles, FrameTest,
                         ::testing::Values(FrameCase{1, 218, 196, 191, 179, 179, 192, 196, 217},
                                           FrameCase{2, 201, 205, 187, 186, 186, 200, 205, 188},
                                           FrameCase{3, 176, 176, 176, 176, 176, 176, 176, 176},
                                           FrameCase{4, 177, 177, 177, 177, 177, 177, 177, 177},
                                           FrameCase{5, 178, 178, 178, 178, 178, 178, 178, 178},
                                           FrameCase{6, 219, 219, 219, 219, 219, 219, 219, 219},
                                           FrameCase{9, 220, 220, 220, 222, 221, 223, 223, 223},
                                           FrameCase{7, 218, 196, 191, 179, 179, 192, 196, 217},
                                           // shadow and animation bits do not change the frame
                                           FrameCase{128 + 32 + 16 + 2, 201, 205, 187, 186, 186, 200, 205, 188}),
                         [](const ::testing::TestParamInfo<FrameCase>& p) {
                             // Each case is named after its style number, for example "Style9", so
                             // a failure names the style that broke.
                             return "Style" + std::to_string(p.param.style);
                         });

// With style 0 there is no frame. The whole 10 by 4 rectangle is blanked in attribute 0x70 and the
// title is not drawn. Printing at row 0, column 0 lands on the rectangle's own corner (5,3), and
// row 3 lands on screen row 6.
TEST_F(KitTest, BorderlessWindowUsesTheWholeRectangle) {
    Pattern();
    SaveBuffer buf = BufferFor(5, 3, 14, 6);
    WinOpen(5, 3, 14, 6, 0, 0x70, "IGNORED", buf, 2);
    for (int r = 3; r <= 6; ++r)
        for (int c = 5; c <= 14; ++c) {
            EXPECT_EQ(Ch(c, r), ' ');
            EXPECT_EQ(AttrAt(c, r), 0x70);
        }
    WinPrint(2, 0, 0, 0, "AB");
    EXPECT_EQ(Text(5, 3, 2), "AB");
    WinPrint(2, 0, 3, 0, "Z");
    EXPECT_EQ(Ch(5, 6), 'Z');
}

TEST_F(KitTest, TitleIsCentredOnTheTopRowAndCutToFit) {
    SaveBuffer buf = BufferFor(1, 1, 20, 5);
    WinOpen(1, 1, 20, 5, 2, 0x4F, "TITLE", buf, 1);   // 20 wide: (20 - 5) / 2 = 7 -> column 8
    EXPECT_EQ(Text(8, 1, 5), "TITLE");
    EXPECT_EQ(Ch(7, 1), 205);
    EXPECT_EQ(AttrAt(8, 1), 0x4F);

    // The second window is 7 columns wide, so only columns 31 to 35 lie between its corners. The
    // 12-character title is cut to its first 5 characters and the right corner stays at column 36.
    SaveBuffer buf2 = BufferFor(30, 1, 36, 3);
    WinOpen(30, 1, 36, 3, 1, 7, "A LONG TITLE", buf2, 2);
    EXPECT_EQ(Ch(30, 1), 218);
    EXPECT_EQ(Text(31, 1, 5), "A LON");
    EXPECT_EQ(Ch(36, 1), 191);
}

// ---- shadows --------------------------------------------------------------------

TEST_F(KitTest, SolidShadowIsBlackBlanksRightAndBelow) {
    Pattern();
    // The snapshot is indexed [row - 1][col - 1], because Ch and AttrAt take 1-based screen
    // positions.
    const kit::Screen before = CurrentScreen();
    SaveBuffer buf = BufferFor(10, 5, 20, 9);
    WinOpen(10, 5, 20, 9, 16 + 1, 0x17, "", buf, 1);
    // The shadow column sits one right of the frame. It starts one row below the top row and runs
    // one row past the bottom row.
    for (int r = 6; r <= 10; ++r) {
        EXPECT_EQ(Ch(21, r), ' ') << r;
        EXPECT_EQ(AttrAt(21, r), 0) << r;
    }
    // The shadow row sits one below the frame. It starts one column in from the left edge and runs
    // to the shadow column.
    for (int c = 11; c <= 21; ++c) {
        EXPECT_EQ(Ch(c, 10), ' ') << c;
        EXPECT_EQ(AttrAt(c, 10), 0) << c;
    }
    // The corners the shadow does not reach keep what was there.
    EXPECT_EQ(AttrAt(21, 5), before.cells[4][20].attr);
    EXPECT_EQ(Ch(21, 5), before.cells[4][20].ch);
    EXPECT_EQ(Ch(10, 10), before.cells[9][9].ch);
    EXPECT_EQ(AttrAt(10, 10), before.cells[9][9].attr);
}

TEST_F(KitTest, SeeThroughShadowKeepsTheCharactersInDarkGrey) {
    Pattern();
    // Reads the characters under the future shadow first, so the test can show that the
    // see-through shadow keeps them and changes only the attribute.
    const int under = Ch(21, 7);
    const int belowChar = Ch(15, 10);
    SaveBuffer buf = BufferFor(10, 5, 20, 9);
    WinOpen(10, 5, 20, 9, 32 + 16 + 3, 0x3F, "", buf, 1);
    EXPECT_EQ(Ch(21, 7), under);
    EXPECT_EQ(AttrAt(21, 7), 8);
    EXPECT_EQ(Ch(15, 10), belowChar);
    EXPECT_EQ(AttrAt(15, 10), 8);
    EXPECT_EQ(AttrAt(21, 10), 8);
}

TEST_F(KitTest, ShadowAtTheScreenEdgeIsClipped) {
    Pattern();
    const kit::Screen before = CurrentScreen();
    SaveBuffer buf = BufferFor(60, 20, 80, 25);
    // This window reaches column 80 and row 25, so its shadow strip would fall at column 81 and
    // row 26. The kit must clip it without an error, and closing must still restore every cell.
    WinOpen(60, 20, 80, 25, 128 + 32 + 16 + 5, 0x3F, "EDGE", buf, 1);
    EXPECT_EQ(KitErrorCount(), 0);
    WinClose(1);
    EXPECT_TRUE(SameCells(before, CurrentScreen()));
}

// ---- save and restore ------------------------------------------------------------

TEST_F(KitTest, NestedShadowedWindowsRestoreTheScreenByteForByte) {
    Pattern();
    const kit::Screen original = CurrentScreen();
    SaveBuffer a = BufferFor(5, 3, 76, 23);
    // The size check repeats BufferFor's formula: (76 - 5 + 2) * (23 - 3 + 2) = 73 * 22 = 1606.
    ASSERT_EQ(a.size(), 1606u);   // 72 x 21 window: 73 x 22 cells with the shadow strip
    WinOpen(5, 3, 76, 23, 179, 63, "Stock", a, 1);
    WinPrint(1, 2, 2, 0, "inside the first window");
    const kit::Screen withA = CurrentScreen();

    SaveBuffer b = BufferFor(25, 7, 55, 19);
    WinOpen(25, 7, 55, 19, 181, 0xC7, "", b, 2);
    // The third block overlaps window 2 and window 1's shadow, so each close has to restore cells
    // that other windows saved or changed.
    SaveBuffer c = BufferFor(50, 15, 79, 24);   // overlaps window 2 and hangs over window 1's shadow
    WinOpen(50, 15, 79, 24, 16 + 2, 0x1F, "THIRD", c, 3);
    const kit::Screen withABC = CurrentScreen();
    EXPECT_FALSE(SameCells(withA, withABC));

    // Windows are closed in the reverse order of opening. After windows 3 and 2 are closed the
    // screen must equal the one-window snapshot exactly.
    WinClose(3);
    WinClose(2);
    EXPECT_TRUE(SameCells(withA, CurrentScreen()));
    WinClose(1);
    EXPECT_TRUE(SameCells(original, CurrentScreen()));
    EXPECT_EQ(KitErrorCount(), 0);
}

TEST_F(KitTest, SaveBufferHoldsCharacterAndAttributeOfEachCell) {
    kit::Screen& s = CurrentScreen();
    // PutCell takes 0-based column and row, so (9,4) is screen cell (10,5).
    PutCell(s, 9, 4, 'Q', 0x9F);    // screen (10,5): first cell of the block
    PutCell(s, 21, 10, 'R', 0xFE);  // screen (22,11): last cell, under the shadow corner
    SaveBuffer buf = BufferFor(10, 5, 21, 10);
    WinOpen(10, 5, 21, 10, 16 + 1, 7, "", buf, 1);
    // Each entry packs the character into the low byte and the attribute into the high byte. The
    // block runs from the top-left cell to the bottom-right cell of the shadow, giving 13 * 7 = 91
    // entries, with (22,11) last.
    EXPECT_EQ(static_cast<std::uint16_t>(buf.front()), 'Q' | (0x9F << 8));
    EXPECT_EQ(static_cast<std::uint16_t>(buf.back()), 'R' | (0xFE << 8));
    WinClose(1);
    EXPECT_EQ(Ch(10, 5), 'Q');
    EXPECT_EQ(AttrAt(10, 5), 0x9F);
    EXPECT_EQ(Ch(22, 11), 'R');
    EXPECT_EQ(AttrAt(22, 11), 0xFE);
}

TEST_F(KitTest, CloseRestoresOnlyWhatTheWindowCovered) {
    // Cells of the save block that neither the window nor its shadow covers
    // (the corners right of the top row and below the first column) may be
    // drawn on while the window is open; closing must not undo that.
    SaveBuffer buf = BufferFor(10, 5, 20, 9);
    WinOpen(10, 5, 20, 9, 16 + 1, 7, "", buf, 1);
    // (20,4) in 0-based terms is screen cell (21,5), the top-right corner of the block, which the
    // shadow does not reach.
    PutCell(CurrentScreen(), 20, 4, 'X', 0x4E);   // (21,5)
    PutCell(CurrentScreen(), 9, 9, 'Y', 0x4E);    // (10,10)
    WinClose(1);
    EXPECT_EQ(Ch(21, 5), 'X');
    EXPECT_EQ(Ch(10, 10), 'Y');
}

TEST_F(KitTest, ClosingAClosedOrForgottenWindowChangesNothing) {
    Pattern();
    SaveBuffer buf = BufferFor(10, 5, 20, 9);
    WinOpen(10, 5, 20, 9, 2, 0x1F, "", buf, 4);
    const kit::Screen shown = CurrentScreen();
    // WinForget drops the window's record but leaves its cells on screen. After that, closing
    // window 4 by either call, and closing window 7 that never opened, must change nothing and
    // count no error.
    WinForget(4);
    EXPECT_FALSE(WinIsOpen(4));
    EXPECT_TRUE(SameCells(shown, CurrentScreen()));
    WinClose(4);
    WinCloseBuf(4, buf);
    WinClose(7);   // never opened
    EXPECT_TRUE(SameCells(shown, CurrentScreen()));
    EXPECT_EQ(KitErrorCount(), 0);
}

TEST_F(KitTest, CloseBufRestoresFromTheGivenBuffer) {
    Pattern();
    const kit::Screen original = CurrentScreen();
    SaveBuffer first = BufferFor(10, 5, 20, 9);
    WinOpen(10, 5, 20, 9, 16 + 2, 0x1F, "", first, 5);
    // The copy is taken after the open, so it holds the cells the window covered. Spoiling the
    // original afterwards shows that WinCloseBuf reads only the buffer it is given.
    SaveBuffer copy = first;
    first.assign(first.size(), 0);   // the window's own buffer is spoiled
    WinCloseBuf(5, copy);
    EXPECT_TRUE(SameCells(original, CurrentScreen()));
}

TEST_F(KitTest, ResetAllForgetsEveryWindowAndKeepsTheScreen) {
    SaveBuffer a = BufferFor(1, 1, 10, 5), b = BufferFor(20, 1, 30, 5);
    WinOpen(1, 1, 10, 5, 1, 7, "", a, 1);
    WinOpen(20, 1, 30, 5, 1, 7, "", b, 2);
    const kit::Screen shown = CurrentScreen();
    // Both windows are forgotten but the screen is kept. The closes that follow have no record
    // left and restore nothing.
    WinResetAll();
    EXPECT_FALSE(WinIsOpen(1));
    EXPECT_FALSE(WinIsOpen(2));
    WinClose(1);
    WinClose(2);
    EXPECT_TRUE(SameCells(shown, CurrentScreen()));
}

TEST_F(KitTest, BareWindowSavesNothingAndItsCloseRestoresNothing) {
    Pattern();
    SaveBuffer buf;   // empty: a bare window needs none
    // A bare window takes an empty buffer and saves nothing. Closing it marks it closed but leaves
    // its cells on screen.
    WinOpenBare(10, 5, 20, 9, 9, 0x1C, "BARE", buf, 1);
    const kit::Screen shown = CurrentScreen();
    EXPECT_TRUE(WinIsOpen(1));
    WinClose(1);
    EXPECT_FALSE(WinIsOpen(1));
    EXPECT_TRUE(SameCells(shown, CurrentScreen()));
    EXPECT_EQ(KitErrorCount(), 0);
}

TEST_F(KitTest, TooSmallSaveBufferIsALayerErrorNotACrash) {
    Pattern();
    // Sets kit option 2 to 1 before the bad open.
    KitOption(2, 1);
    SaveBuffer small(10, 0);
    // A 10-entry buffer is far short of the 72 cells this window needs. The open counts one error
    // whose message mentions the save buffer, and still draws the window.
    WinOpen(10, 5, 20, 9, 16 + 2, 0x1F, "", small, 1);
    EXPECT_EQ(KitErrorCount(), 1);
    EXPECT_NE(KitLastError().find("save buffer"), std::string::npos);
    EXPECT_TRUE(WinIsOpen(1));   // the window is there, it just cannot restore
    const kit::Screen shown = CurrentScreen();
    WinClose(1);
    EXPECT_FALSE(WinIsOpen(1));
    EXPECT_TRUE(SameCells(shown, CurrentScreen()));
}

TEST_F(KitTest, BadWindowNumbersAndRectanglesAreLayerErrors) {
    SaveBuffer buf(2000, 0);
    // The four opens fail in turn: window number 38, window number 0, reversed columns, and x2 of
    // 81, which is past the 80-column screen. None of them opens window 1.
    WinOpen(1, 1, 10, 5, 1, 7, "", buf, 38);
    WinOpen(1, 1, 10, 5, 1, 7, "", buf, 0);
    WinOpen(10, 1, 5, 5, 1, 7, "", buf, 1);    // x1 > x2
    WinOpen(1, 1, 81, 5, 1, 7, "", buf, 1);    // off the screen
    EXPECT_EQ(KitErrorCount(), 4);
    EXPECT_FALSE(WinIsOpen(1));
    // Printing into window 3, which was never opened, is the fifth error.
    WinPrint(3, 0, 0, 7, "not open");
    EXPECT_EQ(KitErrorCount(), 5);
}

TEST_F(KitTest, WindowZeroIsTheLastOpenedStillOpen) {
    SaveBuffer a = BufferFor(1, 1, 20, 5), b = BufferFor(30, 1, 50, 5);
    WinOpen(1, 1, 20, 5, 1, 7, "", a, 3);
    WinOpen(30, 1, 50, 5, 1, 7, "", b, 1);
    // Window 0 stands for the most recently opened window that is still open, here window 1. Its
    // interior origin is (31,2). After window 1 closes, window 0 means window 3, whose origin is
    // (2,2).
    WinPrint(0, 0, 0, 7, "B");
    EXPECT_EQ(Ch(31, 2), 'B');
    WinClose(0);
    EXPECT_FALSE(WinIsOpen(1));
    WinPrint(0, 0, 0, 7, "A");
    EXPECT_EQ(Ch(2, 2), 'A');
}

// ---- printing ---------------------------------------------------------------------

class PrintTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // interior: 6 columns by 3 rows at screen columns 11..16, rows 6..8
        WinOpen(10, 5, 17, 9, 1, 0x17, "", buf, 1);
        WinColor(1, 0x2E);
    }
    // Returns the 6 interior characters of one row.
    std::string Interior(int row) { return Text(11, 6 + row, 6); }
    SaveBuffer buf = BufferFor(10, 5, 17, 9);
};

TEST_F(PrintTest, WrapsAtTheRightEdgeAndScrollsPastTheLastRow) {
    // Starting at column 4, "ab" fills the rest of row 0, "cdefgh" wraps onto row 1 and "ij" goes
    // to row 2.
    WinPrint(1, 4, 0, 0, "abcdefghij");
    EXPECT_EQ(Interior(0), "    ab");
    EXPECT_EQ(Interior(1), "cdefgh");
    EXPECT_EQ(Interior(2), "ij    ");
    EXPECT_EQ(AttrAt(15, 6), 0x2E);   // attribute 0 = window colour
    // "012345" fills row 2 and "6789" needs a fourth row. The interior scrolls up once, so old row
    // 1 becomes row 0.
    WinPrint(1, 0, 2, 0x4F, "0123456789");
    EXPECT_EQ(Interior(0), "cdefgh");
    EXPECT_EQ(Interior(1), "012345");
    EXPECT_EQ(Interior(2), "6789  ");
    EXPECT_EQ(AttrAt(11, 7), 0x4F);
    EXPECT_EQ(AttrAt(15, 8), 0x2E);   // the new bottom row is blank in the window colour
    EXPECT_EQ(Ch(10, 7), 179);        // the frame is untouched
    EXPECT_EQ(Ch(17, 7), 179);
}

TEST_F(PrintTest, TextEndingAtTheLastCellDoesNotScroll) {
    WinPrint(1, 0, 0, 0, "top");
    // "endrow" fills row 2 exactly. No character follows it, so nothing scrolls.
    WinPrint(1, 0, 2, 0, "endrow");
    EXPECT_EQ(Interior(0), "top   ");
    EXPECT_EQ(Interior(2), "endrow");
}

TEST_F(PrintTest, LineBreaks) {
    struct Case {
        const char* text;
        const char* row0;
        const char* row1;
        const char* row2;
    };
    // CR LF, a lone LF, a lone CR and ~ each give one line break. Two breaks in a row leave a
    // blank row.
    const Case cases[] = {
        {"ab\r\ncd", "ab    ", "cd    ", "      "},   // CR LF is one break
        {"ab\ncd", "ab    ", "cd    ", "      "},
        {"ab\rcd", "ab    ", "cd    ", "      "},
        {"ab~cd", "ab    ", "cd    ", "      "},
        {"a\n\nb", "a     ", "      ", "b     "},
        {"a\r\n\r\nb", "a     ", "      ", "b     "},
    };
    for (const Case& c : cases) {
        // Clears the window between cases so each case starts from an empty interior at row 0.
        WinClear(1);
        WinPrint(1, 0, 0, 0, c.text);
        EXPECT_EQ(Interior(0), c.row0) << c.text;
        EXPECT_EQ(Interior(1), c.row1) << c.text;
        EXPECT_EQ(Interior(2), c.row2) << c.text;
    }
}

TEST_F(PrintTest, RawShowsBreakCharactersAsGlyphs) {
    // The raw print writes ~, CR and LF as ordinary characters, so the five characters stay on row
    // 0 and row 1 stays blank.
    WinPrintRaw(1, 0, 0, 0, "a~b\r\n");
    EXPECT_EQ(Interior(0), std::string("a~b\r\n "));
    EXPECT_EQ(Interior(1), "      ");
}

TEST_F(PrintTest, RowBelowTheInteriorIsTheBottomFrameRowCutAtTheEdge) {
    WinPrint(1, 0, 0, 0, "keep");
    // Row 3 is past the 3-row interior, so it maps to the bottom frame row 9. Text starts at
    // interior column 1 (screen column 12) and is cut at column 16, which keeps the corner at 17
    // and leaves "botto".
    WinPrint(1, 1, 3, 0x71, "bottom line");
    EXPECT_EQ(Text(10, 9, 8), std::string("\xC0\xC4") + "botto" + "\xD9");
    EXPECT_EQ(AttrAt(12, 9), 0x71);
    EXPECT_EQ(Interior(0), "keep  ");   // nothing scrolled
}

TEST_F(PrintTest, CenteredUsesHalfTheSpareWidth) {
    struct Case {
        const char* text;
        int col;   // expected interior column
    };
    // The start column is (6 - length) / 2, rounded down. "ab" gives 2, "abc" gives 1, "abcdef"
    // gives 0 and "x" gives 5 / 2 = 2.
    for (const Case& c : {Case{"ab", 2}, Case{"abc", 1}, Case{"abcdef", 0}, Case{"x", 2}}) {
        WinClear(1);
        WinPrintCentered(1, 1, 0, c.text);
        EXPECT_EQ(Text(11 + c.col, 7, static_cast<int>(std::strlen(c.text))), c.text) << c.text;
        if (c.col > 0) {
            // Checks that the cell just before the centred text, at screen column 11 + col - 1, is
            // still blank.
            EXPECT_EQ(Ch(10 + c.col, 7), ' ') << c.text;
        }
    }
    WinClear(1);
    WinPrintCentered(1, 0, 0, "abcdefgh");   // longer than the width: starts at 0 and wraps
    EXPECT_EQ(Interior(0), "abcdef");
    EXPECT_EQ(Interior(1), "gh    ");
    // On the bottom frame row "END" is centred the same way: (6 - 3) / 2 = 1, which is screen
    // column 12.
    WinPrintCentered(1, 3, 0x4E, "END");   // on the bottom frame row
    EXPECT_EQ(Text(12, 9, 3), "END");
}

TEST_F(PrintTest, ClearAndClearAreaUseTheWindowColour) {
    // 18 x's fill the 6 by 3 interior exactly, so nothing scrolls.
    WinPrint(1, 0, 0, 0x4F, "xxxxxxxxxxxxxxxxxx");
    // Clears interior columns 1 to 3 on rows 1 and 2, which leaves "x   xx" on each of those rows.
    WinClearArea(1, 1, 1, 3, 2);
    EXPECT_EQ(Interior(0), "xxxxxx");
    EXPECT_EQ(Interior(1), "x   xx");
    EXPECT_EQ(Interior(2), "x   xx");
    EXPECT_EQ(AttrAt(12, 7), 0x2E);
    // The 40 by 40 area is clipped to columns 4 and 5 of every interior row. The frame at column
    // 17 is untouched.
    WinClearArea(1, 4, 0, 40, 40);   // clipped to the interior
    EXPECT_EQ(Interior(0), "xxxx  ");
    EXPECT_EQ(Ch(17, 6), 179);
    WinClear(1);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(Interior(r), "      ");
}

TEST_F(PrintTest, CursorFollowsLocateInTheWindow) {
    WinCursorOn(1);
    WinLocate(1, 3, 2);
    const Screen& s = CurrentScreen();
    EXPECT_TRUE(s.cursorOn);
    // Interior column 3 is screen column 14 (1-based), which is 13 in the screen's 0-based cursor
    // fields. Interior row 2 is screen row 8, which is 7 in 0-based terms.
    EXPECT_EQ(s.cursorCol, 13);   // 0-based screen column of interior column 3
    EXPECT_EQ(s.cursorRow, 7);
    WinCursorOff(1);
    EXPECT_FALSE(s.cursorOn);
}

// ---- whole screen and set-up -----------------------------------------------------

TEST_F(KitTest, ScreenClearAndDirectWrite) {
    Pattern();
    // The test expects ScreenColor(7, 1) followed by ScreenClear to leave every cell blank with
    // attribute 0x17.
    ScreenColor(7, 1);
    ScreenClear();
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c) {
            ASSERT_EQ(Ch(c, r), ' ');
            ASSERT_EQ(AttrAt(c, r), 0x17);
        }
    ScreenWrite(70, 17, 0x40, "     ");
    EXPECT_EQ(AttrAt(70, 17), 0x40);
    EXPECT_EQ(AttrAt(74, 17), 0x40);
    EXPECT_EQ(AttrAt(75, 17), 0x17);
    // Only columns 79 and 80 are left on the last row, so the write stops after "ab".
    ScreenWrite(79, 25, 0x4F, "abcd");   // stops at the end of the screen
    EXPECT_EQ(Text(79, 25, 2), "ab");
}

TEST_F(KitTest, VideoInfoReportsTheBackendMode) {
    int adapter = 0, display = 0, cols = 0, rows = 0, mode = 0;
    VideoInfo(adapter, display, cols, rows, mode);
    EXPECT_EQ(cols, 80);
    EXPECT_EQ(rows, 25);
    EXPECT_EQ(mode, 3);
    // hb is the fixture's headless backend. VideoInfo reports whatever mode the backend currently
    // gives.
    hb.SetVideoMode(7);
    VideoInfo(adapter, display, cols, rows, mode);
    EXPECT_EQ(mode, 7);
}

TEST_F(KitTest, KitInitForgetsWindowsAndMonoMappingButKeepsTheRest) {
    BrightBackground(1);
    MonoMap(2);
    KeyAssign(1, kKeyRight);
    SaveBuffer buf = BufferFor(1, 1, 10, 5);
    WinOpen(1, 1, 10, 5, 1, 7, "", buf, 1);
    const kit::Screen shown = CurrentScreen();
    // KitInit forgets the open windows and the mono mapping. It keeps bright background, the
    // screen cells and key assignments.
    KitInit(5);
    EXPECT_FALSE(WinIsOpen(1));
    EXPECT_FALSE(CurrentScreen().monoMap);
    EXPECT_TRUE(CurrentScreen().brightBackground);
    EXPECT_TRUE(SameCells(shown, CurrentScreen()));

    // the key assignment survived: Right moves between two buttons
    FormBegin(0, 2, 1);
    ButtonAdd(1, 0, 0, 1, 7, 0, "A", 7);
    ButtonAdd(2, 5, 0, 1, 7, 0, "B", 7);
    // A Right key queued before FormRun moves focus from button 1 to button 2, which shows the
    // earlier KeyAssign survived KitInit.
    hb.QueueKey(kKeyRight);
    int item = 0, chosen = 0, code = 0;
    FormRun(item, chosen, code);
    EXPECT_EQ(item, 2);
}

TEST_F(KitTest, MouseCalls) {
    int present = 0, buttons = 0;
    // With the headless backend, MouseReset reports present as -1 and buttons as 2.
    MouseReset(present, buttons);
    EXPECT_EQ(present, -1);
    EXPECT_EQ(buttons, 2);
    MouseShow();
    EXPECT_TRUE(MouseShown());
    MouseHide();
    EXPECT_FALSE(MouseShown());
}

class FileProbeTest : public testutil::ScratchDir {};

TEST_F(FileProbeTest, OnlyAnExistingRegularFileGivesOne) {
    testutil::WriteFile(Path("quotes.txt"), "x\r\n");
    std::filesystem::create_directory(Path("adir"));
    struct Case {
        std::string name;
        int result;
    };
    const Case cases[] = {
        {Path("quotes.txt"), 1},
        {Path("quotes.txt") + "      ", 1},   // trailing blanks of a fixed-width name
        {Path("missing.txt"), 0},
        {Path("adir"), 0},
        {"", 0},
        {"    ", 0},
    };
    for (const Case& c : cases) {
        // Starts at -1 so the test fails if FileProbe leaves the result unset.
        int result = -1;
        FileProbe(c.name, result);
        EXPECT_EQ(result, c.result) << "'" << c.name << "'";
    }
}

}  // namespace
