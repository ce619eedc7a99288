// Fields shown in fewer columns than their text (KitOption 24): the text
// scrolls with the cursor and nothing beyond the columns shown is drawn.
#include <gtest/gtest.h>

#include "tests/kit_fixture.h"

using namespace kit;

class FieldView : public kittest::KitTest {
protected:
    void Type(const std::string& keys) {
        for (char c : keys) Press(static_cast<unsigned char>(c));
    }
    void Press(int key) {
        hb.QueueKey(key);
        int item = 0, chosen = 0, code = 0;
        FormRun(item, chosen, code);
    }
    // The ten columns the field shows (screen columns 7 to 16 of row 3).
    std::string Shown() { return Text(7, 3, 10); }
    std::string text = std::string(40, ' ');
};

TEST_F(FieldView, TextScrollsWithTheCursorAndStaysInItsColumns) {
    Pattern();
    const std::string rightOfField = Text(17, 3, 64);
    KitOption(24, 10);
    FormBegin(0, 1, 1);
    FieldAdd(1, 0, 2, "NAME:", 0x71, 256, 0, "", text, 0, 0);
    KitOption(24, 0);
    EXPECT_EQ(Shown(), std::string(10, ' '));
    EXPECT_EQ(Text(17, 3, 64), rightOfField);

    Type("downloads/quotes-2026-12-14.csv");
    EXPECT_EQ(text.substr(0, 31), "downloads/quotes-2026-12-14.csv");   // nothing cut at 10
    EXPECT_EQ(Shown(), "12-14.csv ");                                   // the end, cursor after it
    EXPECT_EQ(CurrentScreen().cursorCol, 15);   // 0-based
    EXPECT_EQ(Text(17, 3, 64), rightOfField);

    Press(kKeyHome);
    EXPECT_EQ(Shown(), "downloads/");
    EXPECT_EQ(CurrentScreen().cursorCol, 6);
    for (int i = 0; i < 12; ++i) Press(kKeyRight);
    EXPECT_EQ(Shown(), "nloads/quo");   // the cursor at position 12 on the last column shown
    // A click lands on the text position under it.
    hb.QueueClick(7, 3);
    int item = 0, chosen = 0, code = 0;
    FormRun(item, chosen, code);
    Type("X");
    EXPECT_EQ(text.substr(0, 6), "dowXlo");   // position 3, the first shown, typed over
}
