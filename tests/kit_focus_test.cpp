// The focus mark the window kit leaves on the focused button's cells, which
// displays read to keep the focus visible where bright and plain colours look
// alike.
#include <gtest/gtest.h>

#include "platform/kit.h"
#include "tests/kit_fixture.h"

namespace {

using namespace kit;

class FocusMark : public kittest::KitTest {
protected:
    static std::uint16_t MarkAt(int col, int row) { return CurrentScreen().focus[row - 1][col - 1]; }
    SaveBuffer buf = SaveBuffer(81 * 25, 0);
};

TEST_F(FocusMark, FollowsTheFocusedButtonAndGoesWithIt) {
    // Interior origin at screen column 2, row 2: the first button's box covers
    // columns 2..9, rows 2..4, its label columns 3..8 of row 3.
    WinOpen(1, 1, 80, 24, 2, 0x17, "", buf, 1);
    FormBegin(1, 2, 1);
    ButtonAdd(1, 0, 0, 1, 0x87, 0, "Accept", 0x8F);
    ButtonAdd(2, 8, 0, 1, 0x87, 0, "Cancel", 0x8F);
    EXPECT_EQ(MarkAt(2, 2), kFocusMark | 0x87) << "box corner";
    EXPECT_EQ(MarkAt(9, 4), kFocusMark | 0x87) << "box corner";
    EXPECT_EQ(MarkAt(3, 3), kFocusMark | 0x8F) << "label";
    EXPECT_EQ(MarkAt(10, 2), 0) << "the other button";
    EXPECT_EQ(MarkAt(11, 3), 0) << "the other button's label";
    EXPECT_EQ(MarkAt(1, 1), 0) << "the window's frame";

    FormFocus(2);
    EXPECT_EQ(MarkAt(2, 2), 0);
    EXPECT_EQ(MarkAt(3, 3), 0);
    EXPECT_EQ(MarkAt(10, 2), kFocusMark | 0x87);
    EXPECT_EQ(MarkAt(11, 3), kFocusMark | 0x8F);

    // Anything drawn over a marked cell takes the mark away.
    WinPrint(1, 9, 1, 0x17, "x");
    EXPECT_EQ(MarkAt(11, 3), 0);
    EXPECT_EQ(MarkAt(12, 3), kFocusMark | 0x8F);
}

}  // namespace
