// Forms of the kit: what FormRun returns for each kind of focused item and
// key, list navigation, field editing and mouse clicks.
#include <vector>

#include "tests/kit_fixture.h"

using namespace kit;
using kittest::KitTest;

namespace {

// Press skips the queue for this value, so FormRun runs with no event; the NoKey cases expect the
// focused item back with `chosen` and `code` at zero.
constexpr int kNone = -1;   // no event queued

// Holds FormRun's three outputs: the focused item, a non-zero `chosen` when the item was chosen,
// and `code`, the key or list entry that ended the run.
struct Result {
    int item = 0, chosen = 0, code = 0;
};

// Base for the form tests: window 1 fills the screen from (1, 1), so interior column 0 sits on
// screen column 2, and Press and Click each queue at most one event and run FormRun once.
class FormTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // interior origin at screen column 2, row 2 (0-based 1, 1)
        WinOpen(1, 1, 80, 24, 2, 0x17, "", buf, 1);
    }
    // One FormRun call per Result, so each Result reflects exactly the one event queued before it.
    Result Run() {
        Result r;
        FormRun(r.item, r.chosen, r.code);
        return r;
    }
    Result Press(int key) {
        if (key != kNone) hb.QueueKey(key);
        return Run();
    }
    Result Click(int col, int row) {
        hb.QueueClick(col, row);
        return Run();
    }
    // screen position of an interior position of window 1
    static int SC(int col) { return col + 2; }
    static int SR(int row) { return row + 2; }

    SaveBuffer buf = SaveBuffer(81 * 25, 0);
};

// ---- FormRun results by focused item kind and key ------------------------------

struct RunCase {
    // Item number to focus when the form is built.
    int focus;
    // Key pressed once, or kNone for no event.
    int key;
    // Expected item, chosen and code after that one FormRun.
    Result want;
};

// Test names such as Button/FormRunTable.ReturnsItemChosenAndCode/Enter.
std::string KeyName(int key) {
    // The first entry with a matching key names it; keys not listed fall through to the letter and
    // number rules below.
    static const struct { int key; const char* name; } kNames[] = {
        {kNone, "NoKey"}, {kKeyEnter, "Enter"}, {kKeySpace, "Space"}, {kKeyEsc, "Esc"},
        {kKeyTab, "Tab"}, {kKeyBackspace, "Backspace"}, {kKeyF1, "F1"}, {kKeyF2, "F2"},
        {kKeyF3, "F3"}, {kKeyUp, "Up"}, {kKeyDown, "Down"}, {kKeyLeft, "Left"},
        {kKeyRight, "Right"}, {kKeyPgUp, "PgUp"}, {kKeyPgDn, "PgDn"}, {kKeyHome, "Home"},
        {kKeyEnd, "End"}, {kKeyIns, "Ins"}, {kKeyDel, "Del"},
    };
    for (const auto& n : kNames)
        if (n.key == key) return n.name;
    // Letters and digits become "Letter_a" and the like; any other key becomes "Key" and its
    // number, since gtest needs names made of letters, digits and underscores that are unique
    // within each instantiation.
    if ((key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return std::string("Letter_") + static_cast<char>(key);
    return std::string("Key").append(std::to_string(key));
}

class FormRunTable : public FormTest, public ::testing::WithParamInterface<RunCase> {
protected:
    // Right and Left are assigned as next and previous item, so from button 1 Right gives item 2
    // and Left wraps round to item 3. The three items are button 1, list 2 and field 3; the field
    // keeps "abcd" through option 1.
    void Build(int focus) {
        KeyAssign(1, kKeyRight);
        KeyAssign(2, kKeyLeft);
        FormBegin(1, 3, focus);
        ButtonAdd(1, 2, 1, 2, 0x47, 0, "OK", 0x47);
        ListAdd(2, 10, 1, 8, 3, 0, 3, entries, 0x1F, 0x1F, 7, 1);
        FieldAdd(3, 30, 2, "NAME:", 0x71, 1, 0, "", text, 0, 0);
    }
    // The initials are A, B and B, so a 'b' on the list finds a match and a 'z' finds none.
    std::string entries[3] = {"  ACME", "  BETA", "  BOLT"};
    std::string text = "abcd";
};

std::string RunCaseName(const ::testing::TestParamInfo<RunCase>& p) { return KeyName(p.param.key); }

TEST_P(FormRunTable, ReturnsItemChosenAndCode) {
    const RunCase& c = GetParam();
    Build(c.focus);
    const Result r = Press(c.key);
    EXPECT_EQ(r.item, c.want.item);
    EXPECT_EQ(r.chosen, c.want.chosen);
    EXPECT_EQ(r.code, c.want.code);
    // Besides the result, the backend must end with nothing left queued and `Starved` at zero.
    EXPECT_EQ(hb.Starved(), 0);
    EXPECT_EQ(hb.Pending(), 0u);
}

// A focused button is chosen by Enter or Space, with the key as code; other keys come back
// unchosen with their code, and the assigned arrows move the focus with code 0.
INSTANTIATE_TEST_SUITE_P(
    Button, FormRunTable,
    ::testing::Values(RunCase{1, kNone, {1, 0, 0}}, RunCase{1, kKeyEnter, {1, 1, 13}},
                      RunCase{1, kKeySpace, {1, 1, 32}}, RunCase{1, kKeyEsc, {1, 0, 27}},
                      RunCase{1, kKeyTab, {1, 0, 9}}, RunCase{1, kKeyF1, {1, 0, kKeyF1}},
                      RunCase{1, kKeyUp, {1, 0, kKeyUp}}, RunCase{1, 'a', {1, 0, 'a'}},
                      RunCase{1, kKeyRight, {2, 0, 0}}, RunCase{1, kKeyLeft, {3, 0, 0}}),
    RunCaseName);

// On a list Enter chooses with the 1-based entry under the bar as code (1 for ACME); moves and
// letters, even 'z' with no match, stay in the list with code 0, while Space is handed back as 32.
INSTANTIATE_TEST_SUITE_P(
    List, FormRunTable,
    ::testing::Values(RunCase{2, kNone, {2, 0, 0}}, RunCase{2, kKeyEnter, {2, 1, 1}},
                      RunCase{2, kKeySpace, {2, 0, 32}}, RunCase{2, kKeyEsc, {2, 0, 27}},
                      RunCase{2, kKeyTab, {2, 0, 9}}, RunCase{2, kKeyF3, {2, 0, kKeyF3}},
                      RunCase{2, kKeyDown, {2, 0, 0}}, RunCase{2, kKeyUp, {2, 0, 0}},
                      RunCase{2, kKeyPgDn, {2, 0, 0}}, RunCase{2, 'b', {2, 0, 0}},
                      RunCase{2, 'z', {2, 0, 0}}, RunCase{2, kKeyRight, {3, 0, 0}},
                      RunCase{2, kKeyLeft, {1, 0, 0}}),
    RunCaseName);

// A field chooses only on Enter (code 13); the vertical keys, Esc, Tab, F2 and Ins without option
// 256 are handed back, and typing and editing keys stay in the field with code 0.
INSTANTIATE_TEST_SUITE_P(
    Field, FormRunTable,
    ::testing::Values(RunCase{3, kKeyEnter, {3, 1, 13}}, RunCase{3, kKeyEsc, {3, 0, 27}},
                      RunCase{3, kKeyTab, {3, 0, 9}}, RunCase{3, kKeyUp, {3, 0, kKeyUp}},
                      RunCase{3, kKeyDown, {3, 0, kKeyDown}}, RunCase{3, kKeyPgUp, {3, 0, kKeyPgUp}},
                      RunCase{3, kKeyPgDn, {3, 0, kKeyPgDn}}, RunCase{3, kKeyF2, {3, 0, kKeyF2}},
                      RunCase{3, 'x', {3, 0, 0}}, RunCase{3, kKeySpace, {3, 0, 0}},
                      RunCase{3, kKeyBackspace, {3, 0, 0}},
                      // in a field the arrows move the text cursor, not the focus
                      RunCase{3, kKeyRight, {3, 0, 0}}, RunCase{3, kKeyLeft, {3, 0, 0}},
                      // Home, End and Del always edit; Ins needs option 256
                      RunCase{3, kKeyHome, {3, 0, 0}}, RunCase{3, kKeyEnd, {3, 0, 0}},
                      RunCase{3, kKeyDel, {3, 0, 0}}, RunCase{3, kKeyIns, {3, 0, kKeyIns}}),
    RunCaseName);

// With zero items every key comes back as its code and a click yields neither a choice nor a code.
TEST_F(FormTest, EmptyFormHandsKeysBackAndIgnoresClicks) {
    FormBegin(1, 0, 1);
    EXPECT_EQ(Press('q').code, 'q');
    const Result r = Click(10, 10);
    EXPECT_EQ(r.chosen, 0);
    EXPECT_EQ(r.code, 0);
}

// ---- buttons and focus ------------------------------------------------------------

TEST_F(FormTest, FocusedButtonHasBit3SetInBothAttributes) {
    FormBegin(1, 2, 1);
    // A style-2 button "Accept" at (35, 14) draws an 8-column, 3-row box with the label one cell
    // in, so the box covers columns 35..42 and rows 14..16.
    ButtonAdd(1, 35, 14, 2, 0x47, 0, "Accept", 0x47);
    ButtonAdd(2, 43, 14, 2, 0x47, 0, "Cancel", 0x47);
    // box over columns 35..42, rows 14..16; label at (36, 15)
    EXPECT_EQ(Ch(SC(35), SR(14)), 201);
    EXPECT_EQ(Ch(SC(42), SR(16)), 188);
    EXPECT_EQ(Text(SC(36), SR(15), 6), "Accept");
    // The focused button shows both of its attributes with bit 3 set: 0x47 becomes 0x4F on the box
    // and on the label.
    EXPECT_EQ(AttrAt(SC(35), SR(14)), 0x4F);
    EXPECT_EQ(AttrAt(SC(36), SR(15)), 0x4F);
    EXPECT_EQ(AttrAt(SC(43), SR(14)), 0x47);
    EXPECT_EQ(AttrAt(SC(44), SR(15)), 0x47);

    FormFocus(2);
    EXPECT_EQ(AttrAt(SC(35), SR(14)), 0x47);
    EXPECT_EQ(AttrAt(SC(36), SR(15)), 0x47);
    EXPECT_EQ(AttrAt(SC(43), SR(14)), 0x4F);
    EXPECT_EQ(AttrAt(SC(50), SR(16)), 0x4F);
    // A run with no event reports the focus FormFocus set.
    EXPECT_EQ(Run().item, 2);
}

TEST_F(FormTest, AssignedKeysWrapRoundTheButtons) {
    KeyAssign(1, kKeyRight);
    KeyAssign(2, kKeyLeft);
    FormBegin(1, 3, 1);
    ButtonAdd(1, 0, 0, 1, 7, 0, "Accept", 7);
    ButtonAdd(2, 8, 0, 1, 7, 0, "Cancel", 7);
    ButtonAdd(3, 16, 0, 1, 7, 0, "Retry", 7);
    const int keys[] = {kKeyRight, kKeyRight, kKeyRight, kKeyLeft, kKeyLeft};
    // Right goes 1, 2, 3 and wraps to 1; Left from 1 wraps to 3, then 2, each with code 0.
    const int focus[] = {2, 3, 1, 3, 2};
    for (int i = 0; i < 5; ++i) {
        const Result r = Press(keys[i]);
        EXPECT_EQ(r.item, focus[i]) << i;
        EXPECT_EQ(r.code, 0) << i;
    }
}

TEST_F(FormTest, WithoutAssignmentsArrowsComeBackAsCodes) {
    FormBegin(1, 2, 1);
    ButtonAdd(1, 0, 0, 1, 7, 0, "A", 7);
    ButtonAdd(2, 5, 0, 1, 7, 0, "B", 7);
    const Result r = Press(kKeyRight);
    // With no KeyAssign the focus stays on item 1 and the arrow comes back as code.
    EXPECT_EQ(r.item, 1);
    EXPECT_EQ(r.code, kKeyRight);
}

TEST_F(FormTest, HotKeyChoosesItsButton) {
    FormBegin(1, 2, 1);
    ButtonAdd(1, 0, 0, 1, 7, 0, "Add", 7);
    ButtonAdd(2, 8, 0, 1, 7, 'q', "Quit", 7);
    // The hot key 'q' matches a typed 'Q', chooses its button, and the code is the key as typed.
    const Result r = Press('Q');
    EXPECT_EQ(r.item, 2);
    EXPECT_EQ(r.chosen, 1);
    EXPECT_EQ(r.code, 'Q');
}

TEST_F(FormTest, FormFocusWrapsAndSkipsItemsNotAdded) {
    std::string month = "12", day = "  ", year = "  ";
    FormBegin(1, 3, 1);
    FieldAdd(1, 22, 6, "MONTH:", 0x1E, 1, 0, "", month, 0, 0);
    FieldAdd(2, 24, 8, "DAY:", 0x1E, 1, 0, "", day, 0, 0);
    FieldAdd(3, 23, 10, "YEAR:", 0x1E, 1, 0, "", year, 0, 0);
    // FormFocus past the last item wraps to item 1, and FormFocus(0) wraps to the last, item 3;
    // Esc only reads the focus back without moving it.
    FormFocus(4);
    EXPECT_EQ(Press(kKeyEsc).item, 1);
    FormFocus(0);
    EXPECT_EQ(Press(kKeyEsc).item, 3);

    // a rebuilt form holding items 2 and 3 only
    FormBegin(1, 3, 2);
    FieldAdd(2, 24, 8, "DAY:", 0x1E, 1, 0, "", day, 0, 0);
    FieldAdd(3, 23, 10, "YEAR:", 0x1E, 1, 0, "", year, 0, 0);
    // Wrapping from 4 lands on item 1, which this form lacks, so the focus moves on to item 2, the
    // first one present.
    FormFocus(4);   // item 1 is not there: on to item 2
    EXPECT_EQ(Press(kKeyEsc).item, 2);
    EXPECT_EQ(hb.Starved(), 0);
}

// ---- lists ---------------------------------------------------------------------------

class ListTest : public FormTest {
protected:
    // Rebuilds window 1's form with one list at interior (2, 1), 10 columns wide; `start` is the
    // 0-based entry for the bar, 0x3F is the frame attribute and 0x4E the scroll marker's.
    void Add(const std::vector<std::string>& e, int height, int start, int textAttr = 7) {
        entries = e;
        FormBegin(1, 1, 1);
        ListAdd(1, 2, 1, 10, height, start, static_cast<int>(entries.size()), entries.data(), 0x3F, 0x4E,
                textAttr, 1);
    }
    // the bar's entry, 1-based, read back through Enter
    int Bar() {
        // Enter chooses the list, and its code is the 1-based entry under the bar; choosing leaves
        // the form in place, so the tests call this between moves.
        const Result r = Press(kKeyEnter);
        EXPECT_EQ(r.chosen, 1);
        return r.code;
    }
    // text of list row r (0-based) on the screen
    std::string RowText(int r) { return Text(SC(3), SR(2 + r), 10); }
    std::vector<std::string> entries;
};

TEST_F(ListTest, WheelMovesTheBarOfTheListUnderThePointer) {
    // Two lists side by side; the button has the focus. The wheel over the
    // second list moves its bar and gives it the focus; over neither, nothing.
    std::vector<std::string> left = {"  A1", "  A2", "  A3"}, right = {"  B1", "  B2", "  B3"};
    FormBegin(1, 3, 3);
    ListAdd(1, 2, 1, 10, 3, 0, 3, left.data(), 0x3F, 0x4E, 7, 1);
    ListAdd(2, 20, 1, 10, 3, 0, 3, right.data(), 0x3F, 0x4E, 7, 1);
    ButtonAdd(3, 40, 1, 0, 0x17, 0, "OK", 0x17);
    // A wheel event carries an Up or Down key and a screen position; the list under that position
    // takes the event, whichever item had the focus.
    auto wheel = [&](int col, int row, int key) {
        kit::Event ev;
        ev.kind = kit::Event::Wheel;
        ev.key = key;
        ev.col = col;
        ev.row = row;
        hb.Queue(ev);
        return Run();
    };
    // Over no item the focus stays on the button, item 3.
    Result r = wheel(SC(60), SR(2), kKeyDown);   // over nothing
    EXPECT_EQ(r.item, 3);
    r = wheel(SC(22), SR(2), kKeyDown);
    EXPECT_EQ(r.item, 2);
    EXPECT_EQ(r.chosen, 0);
    // The pointer row inside the list does not matter: this second Down moves the bar from entry 2
    // to 3.
    r = wheel(SC(22), SR(3), kKeyDown);
    EXPECT_EQ(Press(kKeyEnter).code, 3);   // the bar of the second list moved twice
    r = wheel(SC(22), SR(3), kKeyUp);
    EXPECT_EQ(Press(kKeyEnter).code, 2);
    // Over the first list the focus moves to item 1, and that list's bar goes from 1 to 2 while
    // the second list's stays on 3.
    r = wheel(SC(4), SR(2), kKeyDown);
    EXPECT_EQ(r.item, 1);
    EXPECT_EQ(Press(kKeyEnter).code, 2);   // the first list's bar
}

TEST_F(ListTest, LetterJumpsToTheNextEntryWithThatInitial) {
    Add({"  ACME", "  BETA", "  BOLT"}, 5, 0);
    const int keys[] = {'b', 'B', 'b'};
    // Initials are matched regardless of case, and each search starts after the bar: from ACME 'b'
    // finds BETA, 'B' then BOLT, and 'b' again wraps round to BETA.
    const int bars[] = {2, 3, 2};
    for (int i = 0; i < 3; ++i) {
        const Result r = Press(keys[i]);
        EXPECT_EQ(r.chosen, 0);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(Bar(), bars[i]) << i;
    }
}

TEST_F(ListTest, LetterSearchWrapsAndTriesTheCurrentEntryLast) {
    struct Case {
        int start;
        int key;
        int bar;
    };
    const Case cases[] = {
        {2, 'a', 1},   // from ABLE round to ALPHA
        {0, 'a', 3},   // ALPHA -> ABLE
        {0, 'c', 2},   // the only C entry
        {1, 'c', 2},   // the current entry is the only match: stays
        {1, 'x', 2},   // no match: stays
        {1, 'B', 2},   // first character is a digit/blank mix: "  9B" does not start with B
    };
    for (const Case& c : cases) {
        // The list is rebuilt for every case so that each case starts from its own bar position.
        Add({"  ALPHA", "  CHARLIE", "  ABLE", "  9B"}, 4, c.start);
        Press(c.key);
        EXPECT_EQ(Bar(), c.bar) << "start " << c.start << " key " << static_cast<char>(c.key);
    }
}

TEST_F(ListTest, PagesAndEndsWithThirtyEntries) {
    std::vector<std::string> e;
    // Names run E00 to E29: 100 + i as text minus its first digit, so i = 7 gives "E07".
    for (int i = 0; i < 30; ++i) e.push_back(std::string("E").append(std::to_string(100 + i).substr(1)));
    struct Step {
        int key;
        int bar;       // 1-based entry under the bar
        const char* firstRow;
    };
    // With a 10-row list, PgDn moves the bar 10 entries and shows it on the top row (1 to 11 with
    // E10 on top), stops at 30 with the last page E20..E29 shown, and PgUp, Home, Up, End and Down
    // clamp at the ends; Up and PgUp from the bottom move the bar and scroll only as far as
    // needed.
    const Step steps[] = {
        {kKeyPgDn, 11, "E10"}, {kKeyPgDn, 21, "E20"}, {kKeyPgDn, 30, "E20"}, {kKeyPgDn, 30, "E20"},
        {kKeyPgUp, 20, "E10"}, {kKeyHome, 1, "E00"},  {kKeyPgUp, 1, "E00"},  {kKeyUp, 1, "E00"},
        {kKeyEnd, 30, "E20"},  {kKeyDown, 30, "E20"}, {kKeyUp, 29, "E20"},   {kKeyPgUp, 19, "E10"},
    };
    Add(e, 10, 0);
    for (const Step& s : steps) {
        const Result r = Press(s.key);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(Bar(), s.bar) << s.key;
        EXPECT_EQ(RowText(0).substr(0, 3), s.firstRow) << s.key;
    }
}

TEST_F(ListTest, DownScrollsOneRowAtTheBottom) {
    std::vector<std::string> e;
    for (int i = 0; i < 8; ++i) e.push_back(std::string("L").append(std::to_string(i)));
    // Three rows: two Downs move the bar to the bottom row with no scroll, and the third scrolls
    // one row so L1..L3 show with the bar on L3.
    Add(e, 3, 0);
    Press(kKeyDown);
    Press(kKeyDown);
    EXPECT_EQ(RowText(0).substr(0, 2), "L0");
    Press(kKeyDown);
    EXPECT_EQ(RowText(0).substr(0, 2), "L1");
    EXPECT_EQ(RowText(2).substr(0, 2), "L3");
    // 0x70 is the bar's default attribute, as BarAttributeAndFillOptionsApplyToLaterLists also
    // expects.
    EXPECT_EQ(AttrAt(SC(3), SR(4)), 0x70);   // bar on the bottom row
}

TEST_F(ListTest, StartPastTheLastEntryPutsTheBarOnTheLast) {
    // A start of 99 clamps to the last entry, and the view shows THREE..FIVE with the bar on the
    // bottom row.
    Add({"  ONE", "  TWO", "  THREE", "  FOUR", "  FIVE"}, 3, 99);
    EXPECT_EQ(RowText(2), "  FIVE    ");
    EXPECT_EQ(AttrAt(SC(3), SR(4)), 0x70);
    EXPECT_EQ(Bar(), 5);
    // Start 3 is FOUR; to keep it visible in 3 rows the view starts at TWO, putting FOUR on the
    // bottom row.
    Add({"  ONE", "  TWO", "  THREE", "  FOUR", "  FIVE"}, 3, 3);   // bar on FOUR, kept visible
    EXPECT_EQ(RowText(0), "  TWO     ");
    EXPECT_EQ(Bar(), 4);
}

TEST_F(ListTest, EmptyListShowsNoEntryAndIgnoresEnter) {
    // With no entries every row is blank in the text attribute, and Enter, moves and letters
    // neither choose nor hand back a code; Esc still comes back as 27.
    Add({}, 3, 0);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(RowText(r), "          ");
        EXPECT_EQ(AttrAt(SC(3), SR(2 + r)), 7);   // no bar
    }
    for (int key : {int{kKeyEnter}, int{kKeyDown}, int{kKeyEnd}, int{'a'}}) {
        const Result r = Press(key);
        EXPECT_EQ(r.chosen, 0);
        EXPECT_EQ(r.code, 0);
    }
    EXPECT_EQ(Press(kKeyEsc).code, 27);
}

TEST_F(ListTest, FrameRowsBarAndCutEntries) {
    // An entry longer than the 10 columns is cut at the width: "  A VERY LONG ENTRY" shows as "  A
    // VERY L".
    Add({"  A VERY LONG ENTRY", "  B"}, 3, 1, 0x74);
    // double-line frame over columns 2..13, rows 1..5
    EXPECT_EQ(Ch(SC(2), SR(1)), 201);
    EXPECT_EQ(Ch(SC(13), SR(5)), 188);
    EXPECT_EQ(AttrAt(SC(2), SR(1)), 0x3F);
    EXPECT_EQ(RowText(0), "  A VERY L");
    EXPECT_EQ(RowText(1), "  B       ");
    EXPECT_EQ(AttrAt(SC(3), SR(2)), 0x74);
    // The bar uses the text attribute with its two halves swapped, 0x74 giving 0x47, across the
    // whole row to column 12.
    EXPECT_EQ(AttrAt(SC(12), SR(3)), 0x47);   // the bar: text colours turned round
    EXPECT_EQ(AttrAt(SC(3), SR(4)), 0x74);    // below the last entry
    // no scroll marker when every entry fits
    for (int r = 2; r <= 4; ++r) EXPECT_EQ(Ch(SC(13), SR(r)), 186);
}

TEST_F(ListTest, ScrollMarkerFollowsTheBar) {
    // Twenty entries in five rows need scrolling, so the right frame column carries one marker,
    // code 254, in the list's second attribute 0x4E.
    std::vector<std::string> e(20, "x");
    Add(e, 5, 0);
    auto markerRow = [&]() {
        int found = -1;
        for (int r = 0; r < 5; ++r)
            if (Ch(SC(13), SR(2 + r)) == 254) {
                EXPECT_EQ(AttrAt(SC(13), SR(2 + r)), 0x4E);
                // A second marker on another row would fail here: exactly one marker is expected.
                EXPECT_EQ(found, -1);
                found = r;
            }
        return found;
    };
    EXPECT_EQ(markerRow(), 0);
    // With the bar on the last entry the marker is on the bottom row, and Home brings it back to
    // the top.
    Press(kKeyEnd);
    EXPECT_EQ(markerRow(), 4);
    Press(kKeyHome);
    EXPECT_EQ(markerRow(), 0);
}

TEST_F(ListTest, BarAttributeAndFillOptionsApplyToLaterLists) {
    Add({"  AB", "  CD"}, 3, 0);
    EXPECT_EQ(AttrAt(SC(3), SR(2)), 0x70);
    EXPECT_EQ(Ch(SC(7), SR(2)), ' ');
    // Option 22 sets the bar attribute, and option 23's low byte sets the fill character, for
    // lists added afterwards.
    KitOption(22, 9);
    KitOption(23, 3840);   // the low byte: character 0
    Add({"  AB", "  CD"}, 3, 0);
    EXPECT_EQ(AttrAt(SC(3), SR(2)), 9);
    // The bar is on row 1 only; the second entry keeps the text attribute 7.
    EXPECT_EQ(AttrAt(SC(3), SR(3)), 7);
    // The fill replaces the blanks after the entry's text and the empty rows below the entries.
    EXPECT_EQ(Ch(SC(7), SR(2)), 0);
    EXPECT_EQ(Ch(SC(3), SR(4)), 0);   // the row below the entries
}

TEST_F(ListTest, ListReachingPastTheWindowIsClippedToTheScreen) {
    SaveBuffer lineBuf(81 * 21, 0);
    // Window 2 starts at screen row 4; a 20-row list plus its frame needs 22 rows, reaching row
    // 25, the screen's last, and it is drawn only there.
    WinOpen(1, 4, 80, 23, 0, 113, "", lineBuf, 2);
    std::vector<std::string> lines(150, "LINE");
    FormBegin(2, 1, 1);
    ListAdd(1, 0, 0, 78, 20, 149, 150, lines.data(), 23, 23, 7, 1);
    EXPECT_EQ(Ch(1, 4), 201);
    EXPECT_EQ(Ch(1, 25), 200);    // its frame's bottom row is the screen's last row
    EXPECT_EQ(Ch(80, 25), 188);
    // Start 149 puts the bar on the last line, entry 150, and no kit error is counted for the
    // list's size.
    EXPECT_EQ(Bar(), 150);
    EXPECT_EQ(KitErrorCount(), 0);
}

TEST_F(ListTest, ListKeepsItsOwnCopyOfTheEntries) {
    Add({"  ACME", "  BETA"}, 3, 0);
    entries.clear();
    // After the caller's vector is emptied and its storage released, letter search and drawing
    // must still see ACME and BETA.
    entries.shrink_to_fit();
    Press('b');
    EXPECT_EQ(Bar(), 2);
    EXPECT_EQ(RowText(1), "  BETA    ");
}

// ---- fields ---------------------------------------------------------------------------

struct FieldCase {
    const char* name;
    int options;
    const char* allowed;
    const char* initial;
    std::vector<int> keys;
    // The field's length is the initial text's length, and edits are written back into the
    // caller's string.
    const char* text;   // the caller's text afterwards
    // Only the last Press's result is kept; earlier ones are overwritten.
    Result last;        // what the last FormRun gave (item is always 1)
    int beeps;
};

class FieldTable : public FormTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldTable, EditsTheCallersText) {
    const FieldCase& c = GetParam();
    std::string text = c.initial;
    FormBegin(1, 1, 1);
    // The prompt "P:" at interior column 2, followed by a blank, puts the text at interior column
    // 5.
    FieldAdd(1, 2, 1, "P:", 0x1E, c.options, 0, c.allowed, text, 0, 0);
    Result r;
    for (int key : c.keys) r = Press(key);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(r.item, 1);
    EXPECT_EQ(r.chosen, c.last.chosen);
    EXPECT_EQ(r.code, c.last.code);
    EXPECT_EQ(hb.Beeps(), c.beeps);
    EXPECT_EQ(hb.Starved(), 0);
    // the screen shows the text after the prompt and a blank
    EXPECT_EQ(Text(SC(5), SR(1), static_cast<int>(text.size())), text);
}

// Option 1 keeps the caller's text and selects it, so typing or Backspace first clears it; without
// option 1 the field starts blank. Option 2048 starts in insert mode, 256 lets Ins toggle insert,
// and 8192 completes the field, with chosen 1 and code 13, once its last position is typed.
// Disallowed characters, and characters with no room left, beep and change nothing.
INSTANTIATE_TEST_SUITE_P(
    Options, FieldTable,
    ::testing::Values(
        FieldCase{"DigitsCompleteOnLastPosition", 10266, "0123456789", "  ", {'0', '5'}, "05", {1, 1, 13}, 0},
        FieldCase{"OneDigitThenEnterKeepsABlank", 10266, "0123456789", "  ", {'0', kKeyEnter}, "0 ", {1, 1, 13}, 0},
        FieldCase{"InsertModeShiftsRight", 10266, "0123456789", "  ", {'1'}, "1 ", {1, 0, 0}, 0},
        FieldCase{"DisallowedCharacterBeeps", 10266, "0123456789", "  ", {'a', '/', '7'}, "7 ", {1, 0, 0}, 2},
        FieldCase{"WithoutKeepTheTextStartsBlank", 0, "", "abc", {'x'}, "x  ", {1, 0, 0}, 0},
        FieldCase{"KeepShowsTheText", 1, "", "abc", {kKeyEnter}, "abc", {1, 1, 13}, 0},
        FieldCase{"TypingReplacesAKeptText", 1, "", "abc", {'X'}, "X  ", {1, 0, 0}, 0},
        FieldCase{"DisallowedCharacterKeepsTheSelection", 1, "0123456789", "12", {'x', '3'}, "3 ", {1, 0, 0}, 1},
        FieldCase{"BackspaceClearsASelection", 1, "", "ABCD", {kKeyBackspace, 'X'}, "X   ", {1, 0, 0}, 0},
        FieldCase{"DelClearsASelection", 1, "", "ABCD", {kKeyDel}, "    ", {1, 0, 0}, 0},
        FieldCase{"HomeThenTypingOverwrites", 1, "", "abc", {kKeyHome, 'X'}, "Xbc", {1, 0, 0}, 0},
        FieldCase{"LeftEndsTheSelectionAtTheStart", 1, "", "abc", {kKeyLeft, 'X'}, "Xbc", {1, 0, 0}, 0},
        FieldCase{"RightEndsTheSelectionAfterTheText", 1, "", "ab  ", {kKeyRight, 'X'}, "abX ", {1, 0, 0}, 0},
        FieldCase{"EndGoesAfterTheLastCharacter", 1, "", "AB  ", {kKeyHome, kKeyEnd, 'C'}, "ABC ", {1, 0, 0}, 0},
        FieldCase{"InsertModeInsertsAtTheCursor", 1 + 2048, "", "ABC ", {kKeyHome, 'X'}, "XABC", {1, 0, 0}, 0},
        FieldCase{"InsertIntoAFullTextBeeps", 1 + 2048, "", "ABCD", {kKeyHome, 'X'}, "ABCD", {1, 0, 0}, 1},
        FieldCase{"TypingPastTheEndBeeps", 0, "", "  ", {'a', 'b', 'c'}, "ab", {1, 0, 0}, 1},
        FieldCase{"EndOfAFullTextTakesNoMore", 1, "", "ABCD", {kKeyEnd, 'X'}, "ABCD", {1, 0, 0}, 1},
        FieldCase{"BackspaceDeletesLeft", 1, "", "ABCD", {kKeyHome, kKeyRight, kKeyRight, kKeyBackspace}, "ACD ", {1, 0, 0}, 0},
        FieldCase{"BackspaceAtStartDoesNothing", 1, "", "ABCD", {kKeyHome, kKeyBackspace}, "ABCD", {1, 0, 0}, 0},
        FieldCase{"DelDeletesAtTheCursor", 1, "", "ABCD", {kKeyHome, kKeyRight, kKeyDel}, "ACD ", {1, 0, 0}, 0},
        FieldCase{"BackspaceRemovesTheLastCharacter", 1, "", "ABCD", {kKeyEnd, kKeyBackspace, 'X'}, "ABCX", {1, 0, 0}, 0},
        FieldCase{"ArrowsStayInsideTheText", 1, "", "ABC ",
                  {kKeyLeft, kKeyLeft, kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyRight, 'Z'}, "ABCZ", {1, 0, 0}, 0},
        FieldCase{"CompletionOnlyOnTheLastPosition", 8192, "", "   ", {'a', 'b', 'c'}, "abc", {1, 1, 13}, 0},
        FieldCase{"SpaceIsACharacterWhereAllowed", 0, "", "    ", {'A', ' ', 'B'}, "A B ", {1, 0, 0}, 0},
        FieldCase{"SpaceBeepsWhereNotAllowed", 0, "0123456789", "    ", {'1', ' ', '2'}, "12  ", {1, 0, 0}, 1},
        FieldCase{"InsNeeds256", 1, "", "ABCD", {kKeyHome, kKeyIns, 'X'}, "XBCD", {1, 0, 0}, 0},
        FieldCase{"InsTurnsInsertOn", 1 + 256, "", "ABC ", {kKeyHome, kKeyIns, 'X'}, "XABC", {1, 0, 0}, 0},
        FieldCase{"InsTurnsInsertOff", 1 + 256 + 2048, "", "ABCD", {kKeyHome, kKeyIns, 'X'}, "XBCD", {1, 0, 0}, 0},
        // A blank typed into the last column leaves the cursor past it; in
        // insert mode nothing more fits there either.
        FieldCase{"InsertPastTheLastColumnBeeps", 256, "", "   ", {'A', 'B', ' ', kKeyIns, 'C'}, "AB ", {1, 0, 0}, 1},
        FieldCase{"ExitKeysLeaveTheTextAlone", 1, "", "AB", {kKeyHome, 'x', kKeyTab}, "xB", {1, 0, 9}, 0},
        // A kept value shown right-aligned moves to the left edge once it is
        // edited, so that what is typed goes on from its last character.
        FieldCase{"RightAlignedValueEditedAtItsEnd", 1, "0123456789.", "    12.5", {kKeyEnd, '5'}, "12.55   ", {1, 0, 0}, 0},
        FieldCase{"RightAlignedValueEditedAtItsStart", 1, "0123456789.", "    12.5", {kKeyLeft, '3'}, "32.5    ", {1, 0, 0}, 0},
        FieldCase{"RightAlignedValueShortenedByBackspace", 1, "0123456789.", "    12.5",
                  {kKeyEnd, kKeyBackspace, kKeyBackspace}, "12      ", {1, 0, 0}, 0}),
    [](const ::testing::TestParamInfo<FieldCase>& p) { return std::string(p.param.name); });

// Typing over the value a field shows, in each kind of field the family has:
// what is typed is the whole new text, never joined to what was there.
struct OverCase {
    const char* field;
    int options;
    const char* allowed;
    const char* shown;
    // Typed one character per Press; a field that completes on its last position ends the loop
    // before Enter.
    const char* typed;   // then Enter unless the last position completes the field
    const char* text;
};

class TypingOverAKeptValue : public FormTest, public ::testing::WithParamInterface<OverCase> {};

TEST_P(TypingOverAKeptValue, GivesTheTypedText) {
    const OverCase& c = GetParam();
    std::string text = c.shown;
    FormBegin(1, 2, 2);
    ButtonAdd(1, 0, 4, 1, 7, 0, "B", 7);
    // The last two arguments, 1 and 0x71, draw a box one cell round the text in attribute 0x71, as
    // FieldCursorShowsAtTheEditPosition checks.
    FieldAdd(2, 2, 1, "P:", 0x74, c.options, 0, c.allowed, text, 1, 0x71);
    // Entered through FormFocus, as the forms move from field to field.
    FormFocus(1);
    FormFocus(2);
    Result r;
    // The loop stops as soon as a Press chooses, so no key goes past a completed field.
    for (const char* p = c.typed; *p && r.chosen == 0; ++p) r = Press(static_cast<unsigned char>(*p));
    if (r.chosen == 0) r = Press(kKeyEnter);
    EXPECT_EQ(r.chosen, 1);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(Text(SC(5), SR(1), static_cast<int>(text.size())), text);
    // No case may beep: every typed character must be accepted as the start of the new text.
    EXPECT_EQ(hb.Beeps(), 0);
}

// Each kept value, right-aligned or not, is replaced by what is typed, written from the left edge
// and padded with blanks, for example "    3572" and "3600" giving "3600    ".
INSTANTIATE_TEST_SUITE_P(
    Fields, TypingOverAKeptValue,
    ::testing::Values(
        OverCase{"FolioShares", 1, "1234567890", "    3572", "3600", "3600    "},
        OverCase{"FolioDividend", 8218 + 1, "1234567890.", "    12.5", "20.75", "20.75   "},
        OverCase{"FolioPriceFilledToTheEnd", 8218 + 1, "1234567890.", "  800.25", "0750.500", "0750.500"},
        OverCase{"FolioDate", 8210 + 1, "1234567890/-", "01/05/91", "2/1/91", "2/1/91  "},
        OverCase{"AmenderPrice", 1, "0123456789.", "12.125   ", "9.5", "9.5      "},
        OverCase{"AmenderVolume", 1, "0123456789", "1234567   ", "88", "88        "},
        OverCase{"DateDialogDigits", 10266 + 1, "0123456789", "12", "5", "5 "},
        OverCase{"FileName", 1 + 256, "", "prices.txt       ", "a b.txt", "a b.txt          "}),
    [](const ::testing::TestParamInfo<OverCase>& p) { return std::string(p.param.field); });

TEST_F(FormTest, SelectedTextShowsInThePromptColours) {
    std::string a = "  12", b = "34  ";
    FormBegin(1, 2, 1);
    // "  12" puts its blanks on columns 5 and 6 and its digits on 7 and 8.
    FieldAdd(1, 2, 1, "A:", 0x74, 1, 0, "0123456789", a, 0, 0);   // text at columns 5..8
    FieldAdd(2, 2, 2, "B:", 0x74, 1, 0, "0123456789", b, 0, 0);
    // The focused field's text is selected: its characters turned back to the
    // prompt's colours, the blanks round them and the other field as usual.
    EXPECT_EQ(AttrAt(SC(5), SR(1)), 0x47);
    EXPECT_EQ(AttrAt(SC(7), SR(1)), 0x74);
    EXPECT_EQ(AttrAt(SC(8), SR(1)), 0x74);
    EXPECT_EQ(AttrAt(SC(5), SR(2)), 0x47);
    // The cursor column is 0-based, hence the -1 on the 1-based SC value.
    EXPECT_EQ(CurrentScreen().cursorCol, SC(7) - 1);   // the cursor at the selection's start
    FormFocus(2);
    EXPECT_EQ(AttrAt(SC(7), SR(1)), 0x47);
    EXPECT_EQ(AttrAt(SC(5), SR(2)), 0x74);
    EXPECT_EQ(AttrAt(SC(7), SR(2)), 0x47);
    // Any edit ends the selection.
    Press(kKeyEnd);
    // After End the digits of B lose the selection look and the cursor goes just after "34",
    // column 7.
    EXPECT_EQ(AttrAt(SC(5), SR(2)), 0x47);
    EXPECT_EQ(CurrentScreen().cursorCol, SC(7) - 1);
    // A blank field has nothing to select.
    std::string blank = "    ";
    FormBegin(1, 1, 1);
    FieldAdd(1, 2, 3, "C:", 0x74, 1, 0, "", blank, 0, 0);
    // Without a selection the 'x' is written at the start rather than clearing anything.
    Press('x');
    EXPECT_EQ(blank, "x   ");
}

TEST_F(FormTest, FieldCursorShowsAtTheEditPosition) {
    std::string text = "    ";
    FormBegin(1, 2, 2);
    ButtonAdd(1, 0, 4, 1, 7, 0, "B", 7);
    FieldAdd(2, 10, 1, "DATE PURCHASED:", 0x74, 8210, 0, "1234567890/-", text, 1, 0x71);
    const Screen& s = CurrentScreen();
    // The 15-character prompt and its blank put the text at interior column 26; the screen's
    // cursor columns are 0-based.
    const int textCol = SC(10 + 16) - 1;   // 0-based screen column of the text
    EXPECT_TRUE(s.cursorOn);
    EXPECT_EQ(s.cursorCol, textCol);
    EXPECT_EQ(s.cursorRow, SR(1) - 1);
    Press('1');
    // `s` refers to the live screen, so these checks see the state after each Press.
    EXPECT_EQ(s.cursorCol, textCol + 1);
    // the single-line box one cell around the text
    EXPECT_EQ(Ch(SC(25), SR(0)), 218);
    EXPECT_EQ(Ch(SC(30), SR(2)), 217);
    EXPECT_EQ(AttrAt(SC(25), SR(1)), 0x71);
    EXPECT_EQ(AttrAt(SC(26), SR(1)), 0x47);   // the text in the prompt colours turned round
    FormFocus(1);
    // Moving the focus to the button turns the text cursor off.
    EXPECT_FALSE(s.cursorOn);
}

// ---- clicks ------------------------------------------------------------------------------

class ClickTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        // Focus starts on the field, item 3; the list shows 3 entries in 4 rows, so its fourth row
        // is empty.
        FormBegin(1, 3, 3);
        ButtonAdd(1, 40, 10, 2, 0x47, 0, "Accept", 0x47);   // columns 40..47, rows 10..12
        ListAdd(2, 2, 1, 10, 4, 0, 3, entries, 0x3F, 0x3F, 7, 1);   // rows 2..5 inside the frame
        FieldAdd(3, 20, 2, "NAME:", 0x71, 1, 0, "", text, 0, 0);   // text at columns 26..31
    }
    std::string entries[3] = {"  ACME", "  BETA", "  BOLT"};
    std::string text = "abcdef";
};

TEST_F(ClickTest, OnAButtonChoosesIt) {
    for (int col : {40, 44, 47}) {
        FormFocus(3);
        // A click anywhere in the box chooses the button as Enter would, with code 13; the focus
        // is reset to the field each time.
        const Result r = Click(SC(col), SR(11));
        EXPECT_EQ(r.item, 1);
        EXPECT_EQ(r.chosen, 1);
        EXPECT_EQ(r.code, 13);
    }
    EXPECT_EQ(AttrAt(SC(41), SR(11)), 0x4F);   // and shows it focused
}

TEST_F(ClickTest, OnAListEntryPicksIt) {
    // List rows start at interior row 2, so row 4 is the third entry, BOLT, and the code is its
    // number, 3.
    const Result r = Click(SC(5), SR(4));   // third row: BOLT
    EXPECT_EQ(r.item, 2);
    EXPECT_EQ(r.chosen, 1);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(AttrAt(SC(3), SR(4)), 0x70);
}

TEST_F(ClickTest, OnAListRowWithoutEntryOrOnItsFrameOnlyFocuses) {
    // Rows 1 and 6 are the frame and row 5 the empty fourth row; each only moves the focus to the
    // list.
    for (int row : {5, 1, 6}) {   // the empty fourth row, the top and bottom frame rows
        FormFocus(3);
        const Result r = Click(SC(5), SR(row));
        EXPECT_EQ(r.item, 2) << row;
        EXPECT_EQ(r.chosen, 0) << row;
        EXPECT_EQ(r.code, 0) << row;
    }
}

TEST_F(ClickTest, OnAFieldFocusesItWithTheCursorThere) {
    FormFocus(1);
    // Column 28 is position 2 of "abcdef" at columns 26..31, so the cursor goes there and the
    // typed X replaces the c instead of clearing the kept text.
    const Result r = Click(SC(28), SR(2));
    EXPECT_EQ(r.item, 3);
    EXPECT_EQ(r.chosen, 0);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(CurrentScreen().cursorOn);
    EXPECT_EQ(CurrentScreen().cursorCol, SC(28) - 1);
    Press('X');
    EXPECT_EQ(text, "abXdef");
}

TEST_F(FormTest, ClickOnARightAlignedValueEditsItWhereItPoints) {
    std::string text = "    3572";
    FormBegin(1, 2, 1);
    ButtonAdd(1, 0, 4, 1, 7, 0, "B", 7);
    FieldAdd(2, 2, 1, "P:", 0x74, 1, 0, "0123456789", text, 0, 0);   // text at columns 5..12
    // On the 5: the value moves to the left edge, the cursor stays on the 5.
    Click(SC(10), SR(1));
    Press('9');
    EXPECT_EQ(text, "3972    ");
    // Past the text: the cursor goes just after it.
    FormFocus(1);
    // After the focus leaves and returns by click, column 12 lies past "3972", so the cursor goes
    // to position 4 and the 1 is appended.
    Click(SC(12), SR(1));
    Press('1');
    EXPECT_EQ(text, "39721   ");
    EXPECT_EQ(hb.Beeps(), 0);
}

TEST_F(ClickTest, BesideEveryItemNothingHappens) {
    FormFocus(1);
    // (48, 11) is just right of the button's box, (32, 2) just right of the field's text, and (60,
    // 20) is clear of every item; none of them moves the focus.
    for (auto [col, row] : {std::pair{60, 20}, std::pair{48, 11}, std::pair{32, 2}}) {
        const Result r = Click(SC(col), SR(row));
        EXPECT_EQ(r.item, 1);
        EXPECT_EQ(r.chosen, 0);
        EXPECT_EQ(r.code, 0);
    }
}

}  // namespace
