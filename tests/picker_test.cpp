// The stock picker and the confirmation bar, run in-process on the headless
// backend with scripted keys.
#include "common/picker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kit.h"
#include "tests/picker_steps.h"

namespace {

using steps::Key;

constexpr int kEnter = kit::kKeyEnter;
constexpr int kEsc = kit::kKeyEsc;
constexpr int kRight = kit::kKeyRight;
constexpr int kLeft = kit::kKeyLeft;
constexpr int kDown = kit::kKeyDown;

HandoverBlock MakeBlock(const std::vector<std::string>& names) {
    HandoverBlock b;
    for (int i = 0; i < 16; ++i) {
        b.ForegroundMap[i] = static_cast<std::int16_t>(i);
        b.BackgroundMap[i] = static_cast<std::int16_t>(16 * i);
    }
    b.StartedFromMenu = 1;
    b.StockCount = static_cast<std::int16_t>(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        b.StockNames[i + 1] = names[i];
        b.StockRecNo[i + 1] = static_cast<std::int16_t>(i + 1);
    }
    return b;
}

const std::vector<std::string> kThree = {"ACME", "BETA", "BOLT"};
const std::vector<std::string> kFive = {"ACME", "BETA", "BOLT", "DELTA", "ECHO"};

PickerSetup ListerSetup(int* lastPick) {
    return {kListerPickerTitle, kListerPickerHelp, lastPick, false, nullptr};
}
PickerSetup AmenderSetup() { return {kAmenderPickerTitle, kAmenderPickerHelp, nullptr, true, nullptr}; }

// A runner with Right and Left assigned as next and previous item, as every
// program's start-up leaves the kit.
struct ProgramRunner : steps::Runner {
    ProgramRunner() {
        kit::KeyAssign(1, kit::kKeyRight);
        kit::KeyAssign(2, kit::kKeyLeft);
    }
};

std::vector<steps::Step> Keys(const std::vector<int>& keys) {
    std::vector<steps::Step> s;
    for (int k : keys) s.push_back(Key(k));
    return s;
}

// ---- the picker's screen -------------------------------------------------

TEST(StockPickerScreen, TitleHelpAndEntriesStandWhereTheyBelong) {
    struct Case {
        const char* program;
        PickerSetup setup;
    };
    int lastPick = 0;
    const Case cases[] = {{"LISTER", ListerSetup(&lastPick)}, {"AMENDER", AmenderSetup()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ProgramRunner run;
        HandoverBlock b = MakeBlock(kThree);
        bool checked = false;
        run.Add(steps::Do(
            [&] {
                checked = true;
                EXPECT_TRUE(steps::OnScreen(c.setup.title));
                // Interior column 27 of the window whose frame is at screen
                // column 5 and row 3 is screen column 32 (0-based).
                for (const HelpLine& h : c.setup.help) {
                    EXPECT_EQ(steps::RowText(3 + h.row).substr(32, std::string(h.text).size()), h.text)
                        << "help row " << h.row;
                }
                for (const std::string& name : kThree) EXPECT_TRUE(steps::OnScreen("  " + name)) << name;
                EXPECT_EQ(b.MainWindow, 1);
                EXPECT_EQ(b.MainWindowBuffer.size(), 1607u);
            },
            kEsc));
        PickResult r = StockPicker(b, c.setup);
        EXPECT_TRUE(checked);
        EXPECT_TRUE(r.handoff.has_value());
        run.ExpectAllDone();
    }
}

// ---- moving the bar and picking ------------------------------------------

TEST(StockPickerKeys, LetterJumpsToTheNextStockWithThatInitial) {
    struct Case {
        std::vector<int> keys;
        int stock;
    };
    const Case cases[] = {
        {{'b'}, 2},            // ACME -> BETA
        {{'b', 'B'}, 3},       // -> BOLT, either case
        {{'b', 'B', 'b'}, 2},  // wraps back to BETA
        {{'a'}, 1},            // the only A: wraps round to itself
        {{'z'}, 1},            // no such initial: the bar stays
        {{kDown, kDown, 'a'}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        ProgramRunner run;
        HandoverBlock b = MakeBlock(kThree);
        run.Add(Keys(c.keys));
        run.Add(Keys({kEnter, kEnter}));
        PickResult r = StockPicker(b, AmenderSetup());
        EXPECT_FALSE(r.handoff.has_value());
        EXPECT_EQ(r.stock, c.stock);
        run.ExpectAllDone();
    }
}

TEST(StockPickerKeys, ListerBarStartsAfterLastPickAndRecordsThePick) {
    struct Case {
        int lastPick;
        std::vector<int> keys;
        int stock;
    };
    const Case cases[] = {
        {0, {}, 1},        // program start: first entry
        {3, {}, 4},        // after the third stock: the fourth
        {5, {}, 5},        // after the last stock: stays on the last
        {2, {kDown}, 4},
        {9, {}, 5},        // a start beyond the list is held on the last entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("LastPick " + std::to_string(c.lastPick));
        ProgramRunner run;
        HandoverBlock b = MakeBlock(kFive);
        int lastPick = c.lastPick;
        run.Add(Keys(c.keys));
        run.Add(Keys({kEnter, kEnter}));
        PickResult r = StockPicker(b, ListerSetup(&lastPick));
        EXPECT_EQ(r.stock, c.stock);
        EXPECT_EQ(lastPick, c.stock);
        run.ExpectAllDone();
    }
}

TEST(StockPickerKeys, EnterOnAnEmptyListPicksNothingAndEscStillLeaves) {
    ProgramRunner run;
    HandoverBlock b = MakeBlock({});
    int lastPick = 0;
    run.Add(Keys({kEnter, 'a', kEsc}));
    PickResult r = StockPicker(b, ListerSetup(&lastPick));
    ASSERT_TRUE(r.handoff.has_value());
    EXPECT_EQ(r.stock, 0);
    EXPECT_EQ(lastPick, 0);
    run.ExpectAllDone();
}

// ---- Retry, Esc and Cancel --------------------------------------------------

TEST(StockPickerRetry, ShowsThePickerAgainOnTheProgramsStartEntry) {
    // Pick the third of five, then Retry; then Enter on wherever the bar is.
    // LISTER's bar comes back after the stock picked; AMENDER's on the first,
    // and AMENDER clears the screen (the mark outside the picker goes).
    struct Case {
        const char* program;
        bool lister;
        int stock;
        bool markKept;
    };
    const Case cases[] = {{"LISTER", true, 4, true}, {"AMENDER", false, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ProgramRunner run;
        HandoverBlock b = MakeBlock(kFive);
        int lastPick = 0;
        int closed = 0;
        PickerSetup setup = c.lister ? ListerSetup(&lastPick) : AmenderSetup();
        static int* closeCount = nullptr;
        closeCount = &closed;
        setup.closeFiles = [] { ++*closeCount; };
        kit::ScreenWrite(1, 25, 7, "OUTSIDE MARK");
        run.Add(Keys({kDown, kDown, kEnter}));
        run.Add(Key(kRight, "Accept"));
        run.Add(Keys({kRight, kEnter}));
        run.Add(Key(kEnter, c.markKept ? "OUTSIDE MARK" : "", c.markKept ? "" : "OUTSIDE MARK"));
        run.Add(Key(kEnter));
        PickResult r = StockPicker(b, setup);
        EXPECT_FALSE(r.handoff.has_value());
        EXPECT_EQ(r.stock, c.stock);
        EXPECT_EQ(closed, c.lister ? 0 : 1);
        run.ExpectAllDone();
    }
}

TEST(StockPickerLeaving, EscKeepsTheScreenAndCancelClearsIt) {
    struct Case {
        const char* how;
        std::vector<int> keys;
        bool screenKept;
    };
    const Case cases[] = {
        {"Esc on the picker", {kEsc}, true},
        {"Cancel on the bar", {kEnter, kRight, kEnter}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ProgramRunner run;
        HandoverBlock b = MakeBlock(kThree);
        int lastPick = 0;
        int closed = 0;
        static int* closeCount = nullptr;
        closeCount = &closed;
        PickerSetup setup = ListerSetup(&lastPick);
        setup.closeFiles = [] { ++*closeCount; };
        kit::ScreenWrite(1, 25, 7, "OUTSIDE MARK");
        run.Add(Keys(c.keys));
        PickResult r = StockPicker(b, setup);
        ASSERT_TRUE(r.handoff.has_value());
        EXPECT_EQ(r.handoff->program, "VXMAIN");
        EXPECT_TRUE(r.handoff->withBlock);
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(steps::OnScreen("OUTSIDE MARK"), c.screenKept);
        EXPECT_EQ(steps::OnScreen(kListerPickerTitle), c.screenKept);
        EXPECT_FALSE(kit::WinIsOpen(1));
        run.ExpectAllDone();
    }
}

// ---- the confirmation bar -----------------------------------------------------

// The bar at interior (35, 14) of a window whose frame is at screen (5, 3):
// Accept covers screen columns 41-48, Cancel 49-56, Retry 57-63, rows 18-20
// (1-based).
struct BarCase {
    const char* name;
    std::vector<int> keys;
    int result;
    int clickCol = 0;
};

int RunBar(bool infeed, const BarCase& c, steps::Runner& run) {
    kit::SaveBuffer buf(1607, 0);
    kit::WinOpen(5, 3, 76, 23, 1, 63, "", buf, 1);
    run.Add(Keys(c.keys));
    if (c.clickCol > 0) {
        steps::Step click;
        click.clickCol = c.clickCol;
        click.clickRow = 19;
        run.Add(click);
    }
    return infeed ? ConfirmBarInfeed(35, 14, 1, 71, 71) : ConfirmBar(35, 14, 1, 71, 71);
}

TEST(ConfirmBarKeys, OnlyEnterSpaceAndClicksChoose) {
    const BarCase cases[] = {
        {"Enter", {kEnter}, kConfirmAccept},
        {"Space", {' '}, kConfirmAccept},
        {"Right Enter", {kRight, kEnter}, kConfirmCancel},
        {"Right Right Enter", {kRight, kRight, kEnter}, kConfirmRetry},
        {"Left wraps to Retry", {kLeft, kEnter}, kConfirmRetry},
        {"Right thrice wraps to Accept", {kRight, kRight, kRight, kEnter}, kConfirmAccept},
        {"Esc and initials are ignored", {kEsc, 'c', 'R', 'a', kRight, kEnter}, kConfirmCancel},
        {"click on Retry", {}, kConfirmRetry, 60},
        {"click on Cancel", {}, kConfirmCancel, 52},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRunner run;
        EXPECT_EQ(RunBar(false, c, run), c.result);
        // The bar is gone: its rows inside the window are blank again.
        for (int row = 17; row <= 19; ++row) {
            EXPECT_EQ(steps::RowText(row).substr(40, 23), std::string(23, ' ')) << "row " << row;
        }
        run.ExpectAllDone();
    }
}

TEST(ConfirmBarKeys, InfeedBarTakesInitialsInEitherCaseAndEscAsCancel) {
    const BarCase cases[] = {
        {"a", {'a'}, kConfirmAccept},   {"A", {'A'}, kConfirmAccept},
        {"c", {'c'}, kConfirmCancel},   {"C", {'C'}, kConfirmCancel},
        {"r", {'r'}, kConfirmRetry},    {"R", {'R'}, kConfirmRetry},
        {"Esc", {kEsc}, kConfirmCancel},
        {"other letters ignored", {'x', 'Q', kEnter}, kConfirmAccept},
        {"Right Enter", {kRight, kEnter}, kConfirmCancel},
        {"Left Enter", {kLeft, kEnter}, kConfirmRetry},
        {"click on Retry", {}, kConfirmRetry, 60},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No key assignments beforehand: the bar makes its own.
        steps::Runner run;
        EXPECT_EQ(RunBar(true, c, run), c.result);
        EXPECT_FALSE(kit::MouseShown());
        EXPECT_EQ(steps::RowText(18).substr(40, 23), std::string(23, ' '));
        run.ExpectAllDone();
    }
}

}  // namespace
