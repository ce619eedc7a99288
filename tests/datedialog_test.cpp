// The posting date prompt and dialog in AMENDER's and INFEED's forms, run
// in-process on the headless backend with scripted keys.
#include "common/datedialog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "tests/picker_steps.h"

namespace {

using steps::Key;

// The keys go in as plain ints, so typed digits and special keys can share one vector<int> in the
// case tables below.
constexpr int kEnter = kit::kKeyEnter;
constexpr int kEsc = kit::kKeyEsc;
constexpr int kRight = kit::kKeyRight;
constexpr int kUp = kit::kKeyUp;
constexpr int kDown = kit::kKeyDown;
constexpr int kTab = kit::kKeyTab;

// Each dialog and prompt case that loops over kBoth runs once per owner, and both owners must give
// the same date and beep count.
constexpr DateDialogOwner kBoth[] = {DateDialogOwner::Amender, DateDialogOwner::Infeed};

const char* Name(DateDialogOwner who) { return who == DateDialogOwner::Amender ? "AMENDER" : "INFEED"; }

// The foreground map gives each of the 16 colours itself and the background map 16 times itself,
// e.g. colour 3 becomes 3 and 48, the values of an attribute's low and high four bits.
HandoverBlock MakeBlock() {
    HandoverBlock b;
    for (int i = 0; i < 16; ++i) {
        b.ForegroundMap[i] = static_cast<std::int16_t>(i);
        b.BackgroundMap[i] = static_cast<std::int16_t>(16 * i);
    }
    b.StartedFromMenu = 1;
    return b;
}

// A runner with Right and Left as next and previous item, as start-up leaves the kit.
struct ProgramRunner : steps::Runner {
    // Setting the assignments in the constructor means each test's fresh runner has them in place
    // before any dialog reads a key.
    ProgramRunner() {
        kit::KeyAssign(1, kit::kKeyRight);
        kit::KeyAssign(2, kit::kKeyLeft);
    }
    // Each character is queued as its own key, so Keys("20101") adds five digit keys.
    void Keys(const std::string& typed) {
        for (char c : typed) Add(Key(c));
    }
    void Keys(std::initializer_list<int> keys) {
        for (int k : keys) Add(Key(k));
    }
};

// Cell text at 0-based interior position (col, row) of a window whose frame
// has its top left corner at 1-based screen position (x1, y1).
std::string Interior(int x1, int y1, int col, int row, std::size_t n) {
    // x1 and y1 are 1-based, so as 0-based indexes they already point one cell past the frame: the
    // corner (11, 3) is cells[2][10] and interior (0, 0) is cells[3][11].
    return steps::RowText(y1 + row).substr(static_cast<std::size_t>(x1 + col), n);
}
int InteriorAttr(int x1, int y1, int col, int row) {
    return kit::CurrentScreen().cells[y1 + row][x1 + col].attr;
}

// Both owners' dialogs are expected at this corner, so every Interior call in the dialog tests
// shares it.
constexpr int kDlgX = 11, kDlgY = 3;   // the dialog window's corner

// ---- the dialog's date -----------------------------------------------------------

TEST(PostingDateDialog, TypedFieldsAndTheirChecksGiveTheDate) {
    // The loop below appends the final Enter on Accept, so keys stop where the confirmation bar
    // gets the focus.
    struct Case {
        const char* name;
        std::vector<int> keys;   // up to the confirmation bar
        std::string date;
        int beeps;
    };
    auto typed = [](const std::string& s) {
        std::vector<int> k;
        for (char c : s) k.push_back(c);
        return k;
    };
    // Both vectors are joined by value, so nested cat calls build one key list, e.g.
    // cat(typed("13"), typed("011593")) gives eight keys.
    auto cat = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Fields left unfinished keep their blanks in the date, as "5 /1 /9 " shows; beeps counts the
    // failed checks, so each case that fails once expects exactly 1.
    const Case cases[] = {
        {"two digits each complete the fields", typed("051293"), "05/12/93", 0},
        {"one digit and Enter keeps the blank", cat(typed("5"), cat({kEnter}, cat(typed("1"), cat({kEnter}, cat(typed("9"), {kEnter}))))),
         "5 /1 /9 ", 0},
        {"month 13 clears all three fields", cat(typed("13"), typed("011593")), "01/15/93", 1},
        {"blank month with Enter fails", cat({kEnter}, typed("011593")), "01/15/93", 1},
        {"month 00 fails", cat(typed("00"), typed("120193")), "12/01/93", 1},
        {"Feb 30 clears day and year; the month stays", cat(typed("0230"), typed("2993")), "02/29/93", 1},
        {"Feb 29 passes in any year", typed("022901"), "02/29/01", 0},
        {"Apr 31 fails", cat(typed("0431"), typed("3099")), "04/30/99", 1},
        {"Sep 31 fails, Jun 31 fails", cat(typed("0931"), typed("0100")), "09/01/00", 1},
        {"May 31 passes", typed("053150"), "05/31/50", 0},
        {"Dec 32 fails", cat(typed("1232"), typed("3150")), "12/31/50", 1},
        {"day 00 passes", typed("050077"), "05/00/77", 0},
        {"Down skips the month check", cat({kDown}, typed("1277")), "  /12/77", 0},
        {"Down and Up move back to the month", cat({kDown, kUp}, typed("120193")), "12/01/93", 0},
        {"Up on the month and Down on the year stay", cat({kUp}, cat(typed("0101"), cat({kDown}, typed("99")))),
         "01/01/99", 0},
        // After a day error the month is no longer an item: Up stays on the day.
        {"Up after a day error stays on the day", cat(typed("0230"), cat({kUp}, typed("1593"))), "02/15/93", 1},
        {"Tab and other keys are ignored", cat(typed("0"), cat({kTab, kit::kKeyF1}, typed("71293"))), "07/12/93", 0},
    };
    // A new runner and block per owner and case keep queued keys, beeps and the assignments from
    // leaking between cases.
    for (DateDialogOwner who : kBoth) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(who)) + ": " + c.name);
            ProgramRunner run;
            HandoverBlock b = MakeBlock();
            // The keys are queued before the call, and PostingDateDialog reads them from the
            // headless backend while it runs.
            for (int k : c.keys) run.Add(Key(k));
            run.Add(Key(kEnter, "Accept"));
            std::optional<std::string> date = PostingDateDialog(who, b);
            ASSERT_TRUE(date.has_value());
            EXPECT_EQ(*date, c.date);
            EXPECT_EQ(run.Backend().Beeps(), c.beeps);
            run.ExpectAllDone();
        }
    }
}

TEST(PostingDateDialog, FailedChecksBlankTheFieldsFromTheFailedOneOn) {
    for (DateDialogOwner who : kBoth) {
        SCOPED_TRACE(Name(who));
        ProgramRunner run;
        HandoverBlock b = MakeBlock();
        // The three two-cell fields sit at interior column 29, rows 6, 8 and 10; "  |  |  " means
        // all three are blank.
        auto fields = [] {
            return Interior(kDlgX, kDlgY, 29, 6, 2) + "|" + Interior(kDlgX, kDlgY, 29, 8, 2) + "|" +
                   Interior(kDlgX, kDlgY, 29, 10, 2);
        };
        std::vector<std::string> seen;
        // Each snapshot is taken before its step's key is fed, so an entry in seen shows the
        // screen just before that key.
        auto look = [&] { seen.push_back(fields()); };
        run.Keys("02");
        run.Add(steps::Do(look, '3'));   // 02|  |   then the day
        run.Add(Key('0'));               // 02/30 fails: the day and year are blank again
        run.Add(steps::Do(look, '2'));
        run.Add(Key('9'));
        run.Add(Key('1'));
        run.Add(Key('3'));               // the year completes: the bar
        run.Add(steps::Do(look, kRight));   // on the bar: Retry
        run.Add(Key(kRight));
        run.Add(Key(kEnter));               // Retry: all blank, focus on the month
        run.Add(steps::Do(look, '1'));
        run.Keys("3");                      // month 13 fails: all blank
        run.Add(steps::Do(look, '1'));
        run.Keys("20101");
        run.Add(Key(kEnter, "Accept"));
        std::optional<std::string> date = PostingDateDialog(who, b);
        ASSERT_TRUE(date.has_value());
        EXPECT_EQ(*date, "12/01/01");
        // Traced: "02" alone; day and year blank again after 02/30 fails; 02/29/13 complete on the
        // bar; all blank after Retry; all blank after month 13. Only the two failures beep, not
        // Retry.
        const std::vector<std::string> want = {"02|  |  ", "02|  |  ", "02|29|13", "  |  |  ", "  |  |  "};
        EXPECT_EQ(seen, want);
        EXPECT_EQ(run.Backend().Beeps(), 2);
        run.ExpectAllDone();
    }
}

TEST(PostingDateDialog, CancelGivesNoDateAndEscOnlyLeavesInfeeds) {
    struct Case {
        DateDialogOwner who;
        std::vector<int> keys;
        bool date;
    };
    // INFEED's bar takes 'c' as Cancel's initial and INFEED leaves on Esc in a field; AMENDER
    // ignores that Esc, so typing goes on to 01/01/99 and the Enter accepts.
    const Case cases[] = {
        {DateDialogOwner::Amender, {'0', '1', '0', '1', '9', '9', kRight, kEnter}, false},   // Cancel
        {DateDialogOwner::Infeed, {'0', '1', '0', '1', '9', '9', kRight, kEnter}, false},
        {DateDialogOwner::Infeed, {'0', '1', '0', '1', '9', '9', 'c'}, false},   // INFEED's bar: initial
        {DateDialogOwner::Infeed, {'0', '1', kEsc}, false},                      // Esc in a field
        {DateDialogOwner::Amender, {'0', '1', kEsc, '0', '1', '9', '9', kEnter}, true},   // Esc ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.who));
        ProgramRunner run;
        HandoverBlock b = MakeBlock();
        for (int k : c.keys) run.Add(Key(k));
        std::optional<std::string> date = PostingDateDialog(c.who, b);
        EXPECT_EQ(date.has_value(), c.date);
        if (c.date) {
            EXPECT_EQ(*date, "01/01/99");
        }
        run.ExpectAllDone();
    }
}

TEST(PostingDateDialog, WindowTextsAndEachProgramsLook) {
    struct Case {
        DateDialogOwner who;
        int frameAttr, colour;
        bool mainWindow;   // AMENDER's dialog is window 1 in MainWindowBuffer
    };
    // AMENDER's dialog is expected in window 1 and INFEED's in window 5, as the closing check
    // below uses.
    const Case cases[] = {{DateDialogOwner::Amender, 49, 30, true}, {DateDialogOwner::Infeed, 177, 30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.who));
        ProgramRunner run;
        HandoverBlock b = MakeBlock();
        bool looked = false;
        run.Add(steps::Do(
            [&] {
                looked = true;
                EXPECT_TRUE(steps::OnScreen("VANTREX DATE SETTING"));
                auto at = [](int col, int row, const std::string& text) {
                    EXPECT_EQ(Interior(kDlgX, kDlgY, col, row, text.size()), text);
                };
                at(3, 2, "This module will change the date that will be used");
                at(3, 3, "when editing existing stock prices to the data file.");
                at(3, 4, "Be certain that the date that is posted is correct.");
                at(22, 6, "MONTH:");
                at(24, 8, "DAY:");
                at(23, 10, "YEAR:");
                EXPECT_EQ(InteriorAttr(kDlgX, kDlgY, 3, 2), c.colour);
                EXPECT_EQ(kit::CurrentScreen().cells[kDlgY - 1][kDlgX - 1].attr, c.frameAttr);
                // True only when both MainWindow is 1 and the buffer holds 60 × 22 = 1320 cells,
                // which the case expects for AMENDER alone.
                EXPECT_EQ(b.MainWindow == 1 && b.MainWindowBuffer.size() == 60u * 22, c.mainWindow);
            },
            '1'));
        run.Keys("20101");
        run.Add(steps::Do(
            [&] {
                // The bar at interior column 15, row 14 (Cancel unfocused).
                EXPECT_EQ(Interior(kDlgX, kDlgY, 16, 15, 6), "Accept");
                EXPECT_EQ(Interior(kDlgX, kDlgY, 24, 15, 6), "Cancel");
                // With the focus on Accept, Cancel is expected in its unfocused attribute.
                EXPECT_EQ(InteriorAttr(kDlgX, kDlgY, 24, 15), 23);
            },
            kEnter));
        // The '1' fed after the first check and the queued "20101" make the digits 120101, read
        // back as "12/01/01".
        EXPECT_EQ(PostingDateDialog(c.who, b), std::optional<std::string>("12/01/01"));
        EXPECT_TRUE(looked);
        // The dialog's window must be closed once the call returns, whichever owner opened it.
        EXPECT_FALSE(kit::WinIsOpen(c.mainWindow ? 1 : 5));
        run.ExpectAllDone();
    }
}

// ---- the prompt ---------------------------------------------------------------

TEST(CurrentDatePrompt, KeepChangeAndCancelDecideTheDate) {
    struct Case {
        DateDialogOwner who;
        std::vector<int> keys;
        DatePromptResult result;
        std::string date;
    };
    // AMENDER's prompt takes no letters or Esc, so only Enter on Keep decides; INFEED also takes
    // K, k, C and c and returns Esc. Changed needs the dialog accepted ('a' on INFEED's bar),
    // while cancelling it gives Unchanged and the date stays.
    const Case cases[] = {
        {DateDialogOwner::Amender, {kEnter}, DatePromptResult::Keep, "03/04/93"},
        {DateDialogOwner::Amender, {kRight, kEnter, '0', '5', '1', '2', '9', '3', kEnter}, DatePromptResult::Changed,
         "05/12/93"},
        {DateDialogOwner::Amender, {kRight, kEnter, '0', '5', '1', '2', '9', '3', kRight, kEnter},
         DatePromptResult::Unchanged, "03/04/93"},
        {DateDialogOwner::Amender, {'k', 'K', 'c', kEsc, kEnter}, DatePromptResult::Keep, "03/04/93"},   // no letter keys
        {DateDialogOwner::Infeed, {kEnter}, DatePromptResult::Keep, "03/04/93"},
        {DateDialogOwner::Infeed, {'K'}, DatePromptResult::Keep, "03/04/93"},
        {DateDialogOwner::Infeed, {'k'}, DatePromptResult::Keep, "03/04/93"},
        {DateDialogOwner::Infeed, {'c', '0', '5', '1', '2', '9', '3', 'a'}, DatePromptResult::Changed, "05/12/93"},
        {DateDialogOwner::Infeed, {'C', '0', '5', kEsc}, DatePromptResult::Unchanged, "03/04/93"},
        {DateDialogOwner::Infeed, {kEsc}, DatePromptResult::Esc, "03/04/93"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.who)) + " " + ::testing::PrintToString(c.keys));
        ProgramRunner run;
        HandoverBlock b = MakeBlock();
        for (int k : c.keys) run.Add(Key(k));
        // The prompt writes the new date back through this string only when the result is Changed.
        std::string date = "03/04/93";
        EXPECT_EQ(CurrentDatePrompt(c.who, b, date), c.result);
        EXPECT_EQ(date, c.date);
        run.ExpectAllDone();
    }
}

TEST(CurrentDatePrompt, WindowTextsButtonsAndClosing) {
    struct Case {
        DateDialogOwner who;
        int win, bottomRow;
        bool screenCleared;   // AMENDER clears the screen; INFEED restores what lay beneath
    };
    // bottomRow is the 1-based row of the frame's bottom edge, 18 for AMENDER's window 2 and 19
    // for INFEED's window 5.
    const Case cases[] = {{DateDialogOwner::Amender, 2, 18, true}, {DateDialogOwner::Infeed, 5, 19, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.who));
        ProgramRunner run;
        HandoverBlock b = MakeBlock();
        // Text written before the prompt opens shows how it closes: INFEED must bring it back,
        // AMENDER's cleared screen loses it.
        kit::ScreenWrite(30, 10, 7, "BENEATH THE PROMPT");
        run.Add(steps::Do(
            [&] {
                EXPECT_TRUE(kit::WinIsOpen(c.win));
                EXPECT_EQ(Interior(25, 7, 4, 1, 19), "THE CURRENT DATE IS");
                EXPECT_EQ(Interior(25, 7, 10, 3, 8), "11/22/33");
                EXPECT_EQ(InteriorAttr(25, 7, 4, 1), 48);
                // cells[6][24] is the 1-based corner (25, 7) that the Interior calls measure from.
                EXPECT_EQ(kit::CurrentScreen().cells[6][24].attr, 116);   // the frame's corner
                // The frame's bottom row, and nothing of it below.
                EXPECT_EQ(kit::CurrentScreen().cells[c.bottomRow - 1][30].attr, 116);
                // The row just below the bottom edge must not carry the frame's attribute, so the
                // frame is no taller than bottomRow.
                EXPECT_NE(kit::CurrentScreen().cells[c.bottomRow][30].attr, 116);
                EXPECT_EQ(Interior(25, 7, 4, 7, 7), "Keep It");
                EXPECT_EQ(Interior(25, 7, 18, 7, 9), "Change It");
                if (c.who == DateDialogOwner::Infeed) {
                    EXPECT_TRUE(kit::MouseShown());
                }
            },
            kEnter));
        std::string date = "11/22/33";
        // Enter on the first, focused button keeps the date, so the string stays "11/22/33".
        EXPECT_EQ(CurrentDatePrompt(c.who, b, date), DatePromptResult::Keep);
        EXPECT_FALSE(kit::WinIsOpen(c.win));
        EXPECT_EQ(steps::OnScreen("BENEATH THE PROMPT"), !c.screenCleared);
        if (c.who == DateDialogOwner::Infeed) {
            EXPECT_FALSE(kit::MouseShown());
        }
        run.ExpectAllDone();
    }
}

}  // namespace
