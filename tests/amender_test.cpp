// AMENDER: the history list lines, the slot moves of delete and insert against
// a fixture, the bar positions, the day entry form with its checks and store,
// bad input, and whole-or-nothing changes under fault injection and SIGKILL.
// The screens run in-process on the headless backend with scripted keys.
#include "amender/amender.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/numtext.h"
#include "common/stockio.h"
#include "common/stocktxn.h"
#include "tests/picker_steps.h"
#include "tests/stock_kill.h"
#include "tests/testutil.h"

namespace {

using stockdb::DayRecord;
using steps::Key;

constexpr int kEnter = kit::kKeyEnter;
constexpr int kEsc = kit::kKeyEsc;
constexpr int kRight = kit::kKeyRight;
constexpr int kDown = kit::kKeyDown;
constexpr int kUp = kit::kKeyUp;
constexpr int kEnd = kit::kKeyEnd;
constexpr int kLeft = kit::kKeyLeft;
constexpr int kDel = kit::kKeyDel;

// ---- the fixture database --------------------------------------------------------
//
// Three stocks, one per entry mode, listed in this order; header records in
// reverse order (FULL is stock.hdr record 3). Stock i has slots from record
// 100 * (i - 1) + 1; every day differs from every other.

struct StockSpec {
    const char* name;
    int mode;
};
constexpr StockSpec kStocks[] = {{"FULL", 1}, {"VOLCL", 2}, {"CLOSE", 3}};

int Base(int stock) { return 100 * (stock - 1) + 1; }

// Day D(slot) of a stock: the date shows the stock and slot.
DayRecord D(int stock, int slot) {
    DayRecord d;
    char date[16];
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", stock, slot % 28 + 1, slot);
    d.date = date;
    d.close = 20.0f + static_cast<float>(slot) * 0.25f;
    d.high = d.close + 1.5f;
    d.low = d.close - 1.25f;
    d.volume = static_cast<float>(1000 + 37 * slot);
    d.longAverage = 19.5f + static_cast<float>(slot);
    d.shortAverage = 18.25f + static_cast<float>(slot);
    d.signal = static_cast<std::int16_t>(slot % 3 + 1);
    return d;
}

std::string Bytes(const DayRecord& d) {
    stockdb::DayBytes b = stockdb::EncodeDay(d);
    return std::string(b.begin(), b.end());
}

struct Files {
    std::string idx, hdr, dat;
    bool operator==(const Files&) const = default;
};

Files Fixture() {
    Files f;
    f.hdr.assign(3 * stockdb::kHeaderSize, '\0');
    for (int i = 1; i <= 3; ++i) {
        stockdb::StockHeader h;
        h.name = std::string(kStocks[i - 1].name);
        h.name.resize(10, ' ');
        h.entryMode = static_cast<std::int16_t>(kStocks[i - 1].mode);
        h.baseRecord = static_cast<std::int16_t>(Base(i));
        h.longPeriod = 20;
        h.shortPeriod = 5;
        h.lookback = 3;
        h.lastClose = 44.75f;
        h.lastSignal = 1;
        stockdb::HeaderBytes hb = stockdb::EncodeHeader(h);
        f.hdr.replace(static_cast<std::size_t>(3 - i) * stockdb::kHeaderSize, stockdb::kHeaderSize,
                      std::string(hb.begin(), hb.end()));
        f.idx += std::to_string(4 - i) + "\r\n";
        for (int k = 0; k < 100; ++k) f.dat += Bytes(D(i, k));
    }
    return f;
}

// The 100 slots of a stock as days.
std::vector<DayRecord> FixtureSlots(int stock) {
    std::vector<DayRecord> v;
    for (int k = 0; k < 100; ++k) v.push_back(D(stock, k));
    return v;
}

// stock.dat with one stock's slots replaced.
std::string DatWith(int stock, const std::vector<DayRecord>& slots) {
    std::string dat = Fixture().dat;
    for (int k = 0; k < 100; ++k) {
        dat.replace(static_cast<std::size_t>(Base(stock) - 1 + k) * stockdb::kDaySize, stockdb::kDaySize,
                    Bytes(slots[static_cast<std::size_t>(k)]));
    }
    return dat;
}

// The slot where two stock.dat contents first differ, for messages.
std::string SlotDiff(const std::string& got, const std::string& want) {
    if (got.size() != want.size()) return "sizes differ";
    for (std::size_t i = 0; i < got.size(); i += stockdb::kDaySize) {
        if (got.compare(i, stockdb::kDaySize, want, i, stockdb::kDaySize) != 0) {
            std::size_t rec = i / stockdb::kDaySize;
            return "stock " + std::to_string(rec / 100 + 1) + " slot " + std::to_string(rec % 100) + " differs";
        }
    }
    return "";
}

class AmenderDir : public testutil::ScratchCwd {
protected:
    void SetUp() override {
        ScratchCwd::SetUp();
        Put(Fixture());
        amender::ResetState();
    }
    void TearDown() override {
        stockdb::SetWriteFaultForTest(0);
        stockdb::SetWriteHookForTest(nullptr);
        amender::ResetState();
        ScratchCwd::TearDown();
    }
    static void Put(const Files& f) {
        testutil::WriteFile("stock.idx", f.idx);
        testutil::WriteFile("stock.hdr", f.hdr);
        testutil::WriteFile("stock.dat", f.dat);
    }
    static Files Now() {
        return {testutil::ReadFile("stock.idx"), testutil::ReadFile("stock.hdr"), testutil::ReadFile("stock.dat")};
    }
    static HandoverBlock Block() {
        HandoverBlock b;
        for (int i = 0; i < 16; ++i) {
            b.ForegroundMap[i] = static_cast<std::int16_t>(i);
            b.BackgroundMap[i] = static_cast<std::int16_t>(16 * i);
        }
        b.StartedFromMenu = 1;
        b.StockCount = 3;
        for (int i = 1; i <= 3; ++i) {
            b.StockNames[i] = kStocks[i - 1].name;
            b.StockRecNo[i] = static_cast<std::int16_t>(4 - i);
        }
        return b;
    }
};

// ---- the list lines -------------------------------------------------------------------

TEST(DayLine, ColumnsByEntryMode) {
    DayRecord d;
    d.date = "05/12/93";
    d.high = 12.25f;
    d.low = 0.125f;
    d.close = 0.5f;
    d.volume = 12345678.0f;
    struct Case {
        int mode;
        std::string line;
    };
    //                 1      8           20        30        40        50          61
    const Case cases[] = {
        {1, "       05/12/93     12.25     .125      .5           12345678"},
        {2, "       05/12/93                         .5           12345678"},
        {3, "       05/12/93                         .5                   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("entry mode " + std::to_string(c.mode));
        std::string line = amender::DayLine(d, c.mode);
        EXPECT_EQ(line.size(), 61u);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(line.substr(39, 3), " .5");        // columns 40-42
        if (c.mode != 3) {
            EXPECT_EQ(line.substr(53, 8), "12345678");   // columns 54-61
        }
    }
    // Long texts are cut to their columns; the line stays 61 wide.
    d.high = 1.234567e20f;
    d.volume = 3.0e30f;
    std::string line = amender::DayLine(d, 1);
    EXPECT_EQ(line.size(), 61u);
    EXPECT_EQ(line.substr(19, 11), " 1.234567E ");
}

// ---- delete and insert, slot by slot ----------------------------------------------------

// What a delete of line n or an insert at line n leaves in a stock's slots,
// written from the description of the moves, not from the program's loops.
std::vector<DayRecord> AfterDelete(int stock, int line) {
    std::vector<DayRecord> s = FixtureSlots(stock), out = s;
    const int k = 100 - line;
    for (int j = 1; j <= k; ++j) out[j] = s[j - 1];   // older days one slot newer
    DayRecord filler = out[1];
    filler.date = "        ";
    filler.volume = 0;
    out[0] = filler;
    return out;
}

std::vector<DayRecord> AfterInsert(int stock, int line) {
    std::vector<DayRecord> s = FixtureSlots(stock), out = s;
    const int k = 100 - line;
    for (int j = 0; j < k; ++j) out[j] = s[j + 1];    // days up to the line one slot older
    DayRecord blank = s[k];
    blank.date = "--/--/--";
    blank.high = blank.low = blank.close = blank.volume = 0;
    out[k] = blank;
    return out;
}

TEST_F(AmenderDir, DeleteAndInsertMoveTheSlotsAsDescribed) {
    struct Case {
        const char* what;
        int line;
        bool insert;
    };
    const Case cases[] = {{"delete line 1", 1, false}, {"delete line 100", 100, false}, {"delete line 37", 37, false},
                          {"insert at line 1", 1, true}, {"insert at line 100", 100, true}, {"insert at line 37", 37, true}};
    HandoverBlock b = Block();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(Fixture());
        std::string error;
        ASSERT_TRUE(amender::BuildHistoryList(b, 2, error)) << error;
        bool ok = c.insert ? amender::InsertDay(100 - c.line, error) : amender::DeleteDay(100 - c.line, error);
        ASSERT_TRUE(ok) << error;
        std::vector<DayRecord> want = c.insert ? AfterInsert(2, c.line) : AfterDelete(2, c.line);
        EXPECT_EQ(SlotDiff(Now().dat, DatWith(2, want)), "");
        EXPECT_EQ(Now().hdr, Fixture().hdr);
        EXPECT_EQ(Now().idx, Fixture().idx);
        EXPECT_FALSE(testutil::FileExists("stock.jnl"));
        EXPECT_FALSE(amender::State().dat.file) << "the files stay open after the action";
    }
    // The cases the description spells out.
    std::vector<DayRecord> del1 = AfterDelete(2, 1);
    EXPECT_EQ(del1[99].date, D(2, 98).date);
    EXPECT_EQ(del1[1].date, D(2, 0).date);
    EXPECT_EQ(del1[0].close, D(2, 0).close);
    std::vector<DayRecord> ins1 = AfterInsert(2, 1);
    EXPECT_EQ(ins1[98].date, D(2, 99).date);
    EXPECT_EQ(ins1[99].signal, D(2, 99).signal);
    EXPECT_EQ(ins1[0].date, D(2, 1).date);
}

// The day an insert drops from slot 0 goes to stock.arc in the same change; a
// delete drops no day, and a filler in slot 0 is not kept.
TEST_F(AmenderDir, InsertArchivesTheDroppedDay) {
    HandoverBlock b = Block();
    std::string error;
    auto archived = [&] {
        std::vector<archive::Entry> all;
        EXPECT_TRUE(archive::ReadAll(archive::kArchiveFile, all, error)) << error;
        return all;
    };
    ASSERT_TRUE(amender::BuildHistoryList(b, 2, error)) << error;
    ASSERT_TRUE(amender::DeleteDay(100 - 37, error)) << error;
    EXPECT_TRUE(archived().empty());

    Put(Fixture());
    for (int line : {37, 100}) {   // the insert at line 100 replaces slot 0 itself
        ASSERT_TRUE(amender::BuildHistoryList(b, 2, error)) << error;
        ASSERT_TRUE(amender::InsertDay(100 - line, error)) << error;
    }
    std::vector<archive::Entry> all = archived();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].headerRecNo, 2);   // VOLCL is stock.hdr record 2
    EXPECT_EQ(Bytes(all[0].day), Bytes(D(2, 0)));
    EXPECT_EQ(Bytes(all[1].day), Bytes(D(2, 1)));

    // After a delete slot 0 holds a filler: an insert drops it unkept.
    ASSERT_TRUE(amender::BuildHistoryList(b, 2, error)) << error;
    ASSERT_TRUE(amender::DeleteDay(50, error)) << error;
    ASSERT_TRUE(amender::BuildHistoryList(b, 2, error)) << error;
    ASSERT_TRUE(amender::InsertDay(50, error)) << error;
    EXPECT_EQ(archived().size(), 2u);

    // A damaged archive refuses the insert with nothing written.
    Put(Fixture());
    testutil::WriteFile(archive::kArchiveFile, "damaged");
    ASSERT_TRUE(amender::BuildHistoryList(b, 2, error)) << error;
    EXPECT_FALSE(amender::InsertDay(10, error));
    EXPECT_EQ(error, "STOCK.ARC IS DAMAGED (LENGTH); NOTHING WAS CHANGED");
    EXPECT_EQ(Now(), Fixture());
    EXPECT_EQ(testutil::ReadFile(archive::kArchiveFile), "damaged");
}

// ---- the screens: scripted runs of the whole program ---------------------------------------

struct ProgramRunner : steps::Runner {
    void Keys(std::initializer_list<int> keys) {
        for (int k : keys) Add(Key(k));
    }
    void Type(const std::string& s) {
        for (char c : s) Add(Key(c));
    }
    // Stock n of the picker, accepted.
    void Pick(int n) {
        for (int i = 1; i < n; ++i) Add(Key(kDown));
        Add(Key(kEnter, "Stock Editing"));
        Add(Key(kEnter, "Accept"));
    }
    // Line n of the list chosen.
    void Line(int n, const std::string& expect = "Editing Mode") {
        if (n == 100) {
            Add(Key(kEnd, expect));
        } else {
            for (int i = 1; i < n; ++i) Add(Key(kDown, i == 1 ? expect : ""));
        }
        Add(Key(kEnter, n == 1 ? expect : ""));
    }
    // One of the action buttons: 1 delete, 2 insert, 3 edit. A delete is
    // then accepted: the question's focus starts on Cancel.
    void Action(int n) {
        for (int i = 1; i < n; ++i) Add(Key(kRight, i == 1 ? "PRESS ARROW TO ADVANCE" : ""));
        Add(Key(kEnter, n == 1 ? "PRESS ARROW TO ADVANCE" : ""));
        if (n == 1) {
            Add(Key(kLeft, "DELETE THIS DAY?"));
            Add(Key(kEnter));
        }
    }
};

// The text of the list entry under the bar: the bar has attribute 9 once a
// line has been chosen in the run, before that the list text's colours turned
// round (23).
std::string BarText() {
    const kit::Screen& s = kit::CurrentScreen();
    for (int attr : {9, 23}) {
        for (int r = 5; r <= 16; ++r) {   // the list's 12 rows
            if (s.cells[r][7].attr == attr && s.cells[r][60].attr == attr) return steps::RowText(r).substr(7, 61);
        }
    }
    return "(no bar)";
}

class AmenderRun : public AmenderDir {
protected:
    Handoff RunProgram() {
        HandoverBlock b = Block();
        b.StockCount = 0;   // StartUp loads the list itself
        return amender::Run(b);
    }
    // Checks, before the key, which day the bar stands on.
    static steps::Step BarOn(const DayRecord& d, int mode, int key, std::vector<std::string>* seen) {
        return steps::Do([d, mode, seen] { seen->push_back(BarText() == amender::DayLine(d, mode) ? "ok" : BarText()); },
                         key);
    }
};

TEST_F(AmenderRun, BarStaysOrMovesAfterEachAction) {
    struct Case {
        const char* what;
        int line, action;
        DayRecord barDay;   // the day under the bar afterwards
    };
    const Case cases[] = {
        {"delete line 1: line 1, the next older day", 1, 1, D(2, 98)},
        {"delete line 50: line 50", 50, 1, D(2, 49)},
        {"insert at line 1: line 2, the selected day", 1, 2, D(2, 99)},
        {"insert at line 100: line 100, the new day", 100, 2, AfterInsert(2, 100)[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(Fixture());
        ProgramRunner run;
        std::vector<std::string> seen;
        run.Pick(2);
        run.Line(c.line);
        run.Action(c.action);
        run.Add(BarOn(c.barDay, 2, kEsc, &seen));   // Esc: back to the picker
        run.Add(Key(kEsc, "Stock Editing"));        // Esc: back to the menu
        Handoff h = RunProgram();
        EXPECT_EQ(h.program, "VXMAIN");
        EXPECT_EQ(seen, std::vector<std::string>{"ok"});
        run.ExpectAllDone();
    }
}

// Delete Line shows the day under the question; only Accept deletes, and
// Cancel or Esc bring back the same list with the bar on the same day.
TEST_F(AmenderRun, DeleteLineAsksFirst) {
    struct Case {
        const char* what;
        std::vector<steps::Step> answer;
        bool deleted;
    };
    const Case cases[] = {
        {"Enter on Cancel, where the focus starts", {Key(kEnter)}, false},
        {"Esc", {Key(kEsc)}, false},
        {"a click on Cancel", {steps::Step{0, "", "", nullptr, 43, 20}}, false},
        {"Accept", {Key(kLeft), Key(kEnter)}, true},
        {"a click on Accept", {steps::Step{0, "", "", nullptr, 35, 20}}, true},
    };
    const int line = 5;   // slot 95
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(Fixture());
        ProgramRunner run;
        run.Pick(2);
        run.Line(line);
        run.Add(Key(kEnter, "PRESS ARROW TO ADVANCE"));   // Delete Line
        std::string asked;
        steps::Step first = c.answer.front();
        first.action = [&] {
            const int row = steps::RowOf("DELETE THIS DAY?");
            asked = row < 0 ? "" : steps::RowText(row + 2);
        };
        run.Add(first);
        run.Add(std::vector<steps::Step>(c.answer.begin() + 1, c.answer.end()));
        std::vector<std::string> seen;
        const DayRecord bar = c.deleted ? AfterDelete(2, line)[95] : D(2, 95);
        run.Add(BarOn(bar, 2, kEsc, &seen));
        run.Add(Key(kEsc, "Stock Editing"));
        RunProgram();
        run.ExpectAllDone();
        EXPECT_NE(asked.find(amender::DayLine(D(2, 95), 2)), std::string::npos) << asked;
        EXPECT_EQ(seen, std::vector<std::string>{"ok"});
        if (c.deleted) EXPECT_EQ(SlotDiff(Now().dat, DatWith(2, AfterDelete(2, line))), "");
        else EXPECT_EQ(Now(), Fixture());
    }
}

TEST_F(AmenderRun, EscOnTheActionsShowsTheSameListWithoutReadingTheFiles) {
    ProgramRunner run;
    std::vector<std::string> seen;
    run.Pick(1);
    run.Line(3);
    // Change slot 97 on disk behind the program's back: the list must not show it.
    run.Add(steps::Do(
        [] {
            std::string dat = testutil::ReadFile("stock.dat");
            DayRecord changed = D(1, 97);
            changed.date = "CHANGED!";
            dat.replace(97 * stockdb::kDaySize, stockdb::kDaySize, Bytes(changed));
            testutil::WriteFile("stock.dat", dat);
        },
        kEsc, "PRESS ARROW TO ADVANCE"));
    run.Add(BarOn(D(1, 97), 1, kEsc, &seen));
    run.Add(Key(kEsc, "Stock Editing"));
    RunProgram();
    EXPECT_EQ(seen, std::vector<std::string>{"ok"});
    run.ExpectAllDone();
}

TEST_F(AmenderRun, ListShowsTheStocksDaysNewestFirstUnderItsTitle) {
    ProgramRunner run;
    bool looked = false;
    run.Pick(3);
    run.Add(steps::Do(
        [&] {
            looked = true;
            EXPECT_TRUE(steps::OnScreen("CLOSE Editing Mode"));
            EXPECT_TRUE(steps::OnScreen("            DATE      HIGH       LOW      CLOSE        VOLUME"));
            EXPECT_TRUE(steps::OnScreen("Esc - Leave Editing Mode"));
            // The first rows: slots 99, 98, ... of the CloseOnly stock.
            int row = steps::RowOf(amender::DayLine(D(3, 99), 3));
            ASSERT_GE(row, 0);
            EXPECT_EQ(steps::RowText(row + 1).substr(7, 61), amender::DayLine(D(3, 98), 3));
        },
        kEsc));
    run.Add(Key(kEsc, "Stock Editing"));
    RunProgram();
    EXPECT_TRUE(looked);
    run.ExpectAllDone();
}

// ---- the day entry form -------------------------------------------------------------------

// Through the program: stock `stock`, line `line`, Edit Line, Keep It, then `form`.
void ToForm(ProgramRunner& run, int stock, int line) {
    run.Pick(stock);
    run.Line(line);
    run.Action(3);
    run.Add(Key(kEnter, "THE CURRENT DATE IS"));   // Keep It
}

TEST_F(AmenderRun, EditStoresTheEnteredDayWithDerivedHighAndLow) {
    struct Case {
        const char* what;
        int stock;
        std::string typed;   // the fields, Enter after each; ~ is Del, which clears a field
        float high, low, close, volume;
    };
    const Case cases[] = {
        {"FullPrice", 1, "12.5|11|12|5000", 12.5f, 11.0f, 12.0f, 5000.0f},
        {"FullPrice, volume cleared", 1, "12.5|11|12|~", 12.5f, 11.0f, 12.0f, 0.0f},
        {"VolumeAndClose 24", 2, "24|777", 24.5f, 23.5f, 24.0f, 777.0f},
        {"CloseOnly 30", 3, "30", 30.75f, 29.25f, 30.0f, 0.0f},
        {"CloseOnly 9.5", 3, "9.5", 9.75f, 9.25f, 9.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(Fixture());
        ProgramRunner run;
        ToForm(run, c.stock, 4);
        std::string field;
        for (char ch : c.typed + "|") {
            if (ch == '|') {
                for (char t : field) run.Add(Key(t == '~' ? kDel : t));
                run.Add(Key(kEnter));
                field.clear();
            } else {
                field += ch;
            }
        }
        run.Add(Key(kEnter, "Accept"));   // Accept
        run.Add(Key(kEsc, "Editing Mode"));
        run.Add(Key(kEsc, "Stock Editing"));
        RunProgram();
        run.ExpectAllDone();

        std::vector<DayRecord> want = FixtureSlots(c.stock);
        DayRecord& d = want[96];   // line 4
        d.high = c.high;
        d.low = c.low;
        d.close = c.close;
        d.volume = c.volume;
        EXPECT_EQ(SlotDiff(Now().dat, DatWith(c.stock, want)), "");
        EXPECT_EQ(Now().hdr, Fixture().hdr);
    }
}

// The form's window reaches below the list's; once the edit is stored the
// list must look as it did, its see-through shadow showing only the screen
// beneath (not the form's bottom row).
TEST_F(AmenderRun, AfterAnEditTheListLooksAsBeforeOutsideItsLines) {
    Put(Fixture());
    ProgramRunner run;
    kit::Screen before, after;
    run.Pick(3);
    run.Add(steps::Do([&] { before = kit::CurrentScreen(); }, kEnter, "Editing Mode"));   // line 1
    run.Action(3);
    run.Add(Key(kEnter, "THE CURRENT DATE IS"));   // Keep It
    run.Type("30");
    run.Add(Key(kEnter));
    run.Add(Key(kEnter, "Accept"));
    run.Add(steps::Do([&] { after = kit::CurrentScreen(); }, kEsc, "Editing Mode"));
    run.Add(Key(kEsc, "Stock Editing"));
    RunProgram();
    run.ExpectAllDone();
    for (int r = 0; r < kit::kRows; ++r) {
        if (r >= 5 && r <= 16) continue;   // the list's twelve lines and the bar
        for (int c = 0; c < kit::kCols; ++c) {
            const kit::Cell& b = before.cells[r][c];
            const kit::Cell& a = after.cells[r][c];
            EXPECT_TRUE(a.ch == b.ch && a.attr == b.attr)
                << "row " << r + 1 << " column " << c + 1 << ": " << int{a.ch} << "/" << int{a.attr} << " was "
                << int{b.ch} << "/" << int{b.attr};
        }
    }
}

// A message box over the form takes no cursor: the field's cursor would
// otherwise blink inside it. The form's field gets it back afterwards.
TEST_F(AmenderRun, NoCursorInTheErrorBox) {
    Put(Fixture());
    ProgramRunner run;
    ToForm(run, 3, 1);
    bool inForm = false, inBox = true, backInForm = false;
    run.Add(steps::Do([&] { inForm = kit::CurrentScreen().cursorOn; }, '0', "STOCK EDITING MODULE"));
    run.Add(Key(kEnter));
    run.Add(steps::Do([&] { inBox = kit::CurrentScreen().cursorOn; }, 'x', "PRESS ANY KEY TO CONTINUE"));
    run.Add(steps::Do([&] { backInForm = kit::CurrentScreen().cursorOn; }, '1', "STOCK EDITING MODULE"));
    run.Type("5");
    run.Add(Key(kEnter));
    run.Keys({kRight, kEnter});   // Cancel
    run.Add(Key(kEsc, "Stock Editing"));
    RunProgram();
    run.ExpectAllDone();
    EXPECT_TRUE(inForm);
    EXPECT_FALSE(inBox);
    EXPECT_TRUE(backInForm);
    EXPECT_EQ(Now(), Fixture());
}

TEST(DerivedHighLow, StepByCloseAtTheBoundaries) {
    struct Case {
        double close;
        float high, low;
    };
    const Case cases[] = {
        {9.5, 9.75f, 9.25f},    {9.99, 10.24f, 9.74f},   {10, 10.5f, 9.5f},  {24, 24.5f, 23.5f},
        {24.99, 25.49f, 24.49f}, {25, 25.75f, 24.25f},   {30, 30.75f, 29.25f}, {0.1, 0.35f, -0.15f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.close);
        float high = 0, low = 0;
        amender::DerivedHighLow(c.close, static_cast<float>(c.close), high, low);
        EXPECT_EQ(high, c.high);
        EXPECT_EQ(low, c.low);
    }
}

// A damaged stored close, kept in the prefilled form, lies at the end of
// Money's range: the derived prices stay there instead of wrapping round.
TEST(DerivedHighLow, ACloseAtTheEndOfTheRangeStaysThere) {
    for (const float close : {3e38f, -3e38f}) {
        SCOPED_TRACE(close);
        const Money end{close > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min()};
        const float want = static_cast<float>(MoneyToDouble(end));
        float high = 0, low = 0;
        amender::DerivedHighLow(close, close, high, low);
        EXPECT_EQ(high, want);
        EXPECT_EQ(low, want);
    }
}

TEST(ErrorColumn, CentresIn28HalvesToEven) {
    EXPECT_EQ(amender::ErrorColumn("Current High Entry"), 5);
    EXPECT_EQ(amender::ErrorColumn("Currrent Low Entry"), 5);
    EXPECT_EQ(amender::ErrorColumn("NO ZERO VALUES"), 7);
    EXPECT_EQ(amender::ErrorColumn("ARE ALLOWED."), 8);
    EXPECT_EQ(amender::ErrorColumn("Current Close Entry"), 4);   // 4.5
    EXPECT_EQ(amender::ErrorColumn("Current Low Entry"), 6);     // 5.5
    EXPECT_EQ(amender::ErrorColumn("123"), 12);                  // 12.5
}

// The error window: frame corner at screen column 25, row 7.
std::string ErrorRow(int row) { return steps::RowText(7 + row).substr(25, 29); }

// The text of the form field after `label`, without trailing blanks.
std::string FieldAfter(const std::string& label) {
    int row = steps::RowOf(label);
    if (row < 0) return "(no " + label + ")";
    std::string r = steps::RowText(row);
    std::string t = r.substr(r.find(label) + label.size() + 1, 9);
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
}

// A stored value as its field shows it: the list's number text without its
// leading blank.
std::string Shown(float v) { return NumberText(v).substr(1); }
std::string Shown(double v) { return NumberText(v).substr(1); }

TEST_F(AmenderRun, EachCheckShowsItsMessageAndKeepsTheEntries) {
    struct Case {
        const char* what;
        int stock;
        std::vector<std::string> fields;   // typed, Enter after each; the last one fails; ~ clears
        std::vector<std::string> rows;     // error window rows 1, 2, 3, 5, 6
    };
    auto at = [](int col, const std::string& s) { return std::string(static_cast<std::size_t>(col), ' ') + s; };
    const std::vector<std::string> zero = {"", at(7, "NO ZERO VALUES"), "", at(8, "ARE ALLOWED."), ""};
    const Case cases[] = {
        {"L", 1, {"10", "12"}, {at(3, "LOW GREATER THEN HIGH"), at(5, "Current High Entry"), at(13, "10"),
                                at(5, "Currrent Low Entry"), at(13, "12")}},
        {"Z, close 0", 1, {"10", "9", "0"}, zero},
        {"Z, close cleared", 1, {"10", "9", "~"}, zero},
        {"H", 1, {"10", "9", "10.5"}, {at(3, "CLOSE GREATER THAN HIGH"), at(5, "Current High Entry"), at(13, "10"),
                                      at(4, "Current Close Entry"), at(12, "10.5")}},
        {"W", 1, {"10", "9", "8.75"}, {at(3, "CLOSE LESS THAN LOW"), at(6, "Current Low Entry"), at(14, "9"),
                                      at(4, "Current Close Entry"), at(12, "8.75")}},
        {"Z, CloseOnly", 3, {"0"}, zero},
        {"Z, VolumeAndClose", 2, {"~"}, zero},
    };
    const std::vector<std::string> labels[] = {
        {}, {"The Days High:", "The Days Low:", "The Days Close:", "The Days Volume:"},
        {"The Days Close:", "The Days Volume:"}, {"The Days Close:"}};
    // Line 1 is slot 99: what the fields show before anything is typed.
    const DayRecord d = D(1, 99);
    const std::vector<std::string> stored[] = {
        {},
        {Shown(d.high), Shown(d.low), Shown(d.close), Shown(static_cast<double>(d.volume))},
        {Shown(D(2, 99).close), Shown(static_cast<double>(D(2, 99).volume))},
        {Shown(D(3, 99).close)}};
    const std::vector<std::string> good[] = {{}, {"20", "10", "15", "1"}, {"15", "1"}, {"15"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(Fixture());
        ProgramRunner run;
        ToForm(run, c.stock, 1);
        for (const std::string& f : c.fields) {
            for (char t : f) run.Add(Key(t == '~' ? kDel : t));
            run.Add(Key(kEnter, "STOCK EDITING MODULE"));
        }
        std::vector<std::string> rows;
        run.Add(steps::Do(
            [&] {
                for (int r : {1, 2, 3, 5, 6}) {
                    std::string t = ErrorRow(r);
                    t.erase(t.find_last_not_of(' ') + 1);
                    rows.push_back(t);
                }
                EXPECT_EQ(ErrorRow(8).substr(2, 25), "PRESS ANY KEY TO CONTINUE");
            },
            'x'));
        // The form again with the entries made and the stored values of the
        // fields not reached, the focus on the field that failed; then Up to
        // field 1 (Up moves without checks), every field typed over right,
        // and out through Cancel on the bar.
        std::vector<std::string> after;
        auto look = [&] {
            for (const std::string& l : labels[c.stock]) after.push_back(FieldAfter(l));
        };
        const std::size_t failed = c.fields.size();   // 1-based number of the failing field
        const std::vector<std::string>& g = good[c.stock];
        bool looked = false;
        for (std::size_t i = 1; i < failed; ++i) {
            run.Add(looked ? Key(kUp) : steps::Do(look, kUp));
            looked = true;
        }
        for (std::size_t i = 0; i < g.size(); ++i) {
            for (std::size_t j = 0; j < g[i].size(); ++j) {
                run.Add(looked ? Key(g[i][j]) : steps::Do(look, g[i][j]));
                looked = true;
            }
            run.Add(Key(kEnter));
        }
        run.Keys({kRight, kEnter});   // Cancel: back to the stock selection
        run.Add(Key(kEsc, "Stock Editing"));
        RunProgram();
        run.ExpectAllDone();
        EXPECT_EQ(rows, c.rows);
        std::vector<std::string> want = stored[c.stock];
        for (std::size_t i = 0; i < c.fields.size(); ++i) want[i] = c.fields[i] == "~" ? "" : c.fields[i];
        EXPECT_EQ(after, want);
        EXPECT_EQ(run.Backend().Beeps(), 1);
        EXPECT_EQ(Now(), Fixture()) << "a check or Cancel wrote something";
    }
}

// Edit Line shows the day's stored values; one field corrected and the rest
// accepted as shown stores the day with only that field changed, every other
// byte as it was, even for a value whose shown text (7 significant digits)
// would not read back to the same single.
TEST_F(AmenderRun, EditShowsTheStoredDayAndOneCorrectionKeepsTheRest) {
    struct Case {
        const char* what;
        int stock;
        std::vector<int> keys;   // from the first field up to the bar
        float high, low, close, volume;   // 0 in high and low: derived from the close
    };
    const float odd = 1234.5677f;   // shown as 1234.568, which reads back as another single
    const Case cases[] = {
        {"FullPrice, the volume corrected", 1, {kDown, kDown, kDown, '4', '2', kEnter}, odd, 21.0f, 22.0f, 42.0f},
        {"FullPrice, all accepted", 1, {kEnter, kEnter, kEnter, kEnter}, odd, 21.0f, 22.0f, 1111.0f},
        {"FullPrice, the low edited at its end", 1, {kDown, kEnd, '.', '5', kEnter, kEnter, kEnter},
         odd, 21.5f, 22.0f, 1111.0f},
        {"VolumeAndClose, the volume corrected", 2, {kDown, '7', kEnter}, 0, 0, 22.0f, 7.0f},
        {"CloseOnly, accepted", 3, {kEnter}, 0, 0, 22.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files f = Fixture();
        DayRecord day = D(c.stock, 96);   // line 4
        day.high = odd;
        day.low = 21.0f;
        day.close = 22.0f;
        day.volume = 1111.0f;
        f.dat.replace(static_cast<std::size_t>(Base(c.stock) - 1 + 96) * stockdb::kDaySize, stockdb::kDaySize,
                      Bytes(day));
        Put(f);
        ProgramRunner run;
        ToForm(run, c.stock, 4);
        std::vector<std::string> shown;
        auto look = [&] {
            for (const char* l : {"The Days High:", "The Days Low:", "The Days Close:", "The Days Volume:"})
                shown.push_back(FieldAfter(l));
        };
        run.Add(steps::Do(look, c.keys.front(), "STOCK EDITING MODULE"));
        for (std::size_t i = 1; i < c.keys.size(); ++i) run.Add(Key(c.keys[i]));
        run.Add(Key(kEnter, "Accept"));
        run.Add(Key(kEsc, "Editing Mode"));
        run.Add(Key(kEsc, "Stock Editing"));
        RunProgram();
        run.ExpectAllDone();
        const std::vector<std::string> labelsShown[] = {
            {},
            {"1234.568", "21", "22", "1111"},
            {"(no The Days High:)", "(no The Days Low:)", "22", "1111"},
            {"(no The Days High:)", "(no The Days Low:)", "22", "(no The Days Volume:)"}};
        EXPECT_EQ(shown, labelsShown[c.stock]);

        std::vector<DayRecord> want = FixtureSlots(c.stock);
        DayRecord& w = want[96];
        w.close = c.close;
        w.volume = c.volume;
        if (c.high == 0) amender::DerivedHighLow(c.close, c.close, w.high, w.low);
        else {
            w.high = c.high;
            w.low = c.low;
        }
        EXPECT_EQ(SlotDiff(Now().dat, DatWith(c.stock, want)), "");
        EXPECT_EQ(run.Backend().Beeps(), 0);
    }
}

TEST_F(AmenderRun, EscCompletesTheLastFieldAndArrowsMoveWithoutChecks) {
    struct Case {
        const char* what;
        int stock;
        std::vector<int> keys;   // up to the bar
        float close, volume;
    };
    const Case cases[] = {
        // VolumeAndClose: Down from the last field lands on field 1; Up there
        // leaves the field like Enter and checks it.
        {"Esc in the last field", 2, {'1', '2', kEnter, '5', kEsc}, 12.0f, 5.0f},
        {"Down wraps to field 1 unchecked", 2, {kDown, kDown, '1', '3', kUp, '6', kEnter}, 13.0f, 6.0f},
        {"Up from the volume back to the close", 2, {'1', kEnter, kUp, '1', '4', kEnter, '7', kEsc}, 14.0f, 7.0f},
        {"CloseOnly: Down stays, Esc completes", 3, {kDown, '8', kEsc}, 8.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(Fixture());
        ProgramRunner run;
        ToForm(run, c.stock, 100);
        for (int k : c.keys) run.Add(Key(k));
        run.Add(Key(kEnter, "Accept"));
        run.Add(Key(kEsc, "Editing Mode"));
        run.Add(Key(kEsc, "Stock Editing"));
        RunProgram();
        run.ExpectAllDone();
        std::vector<DayRecord> want = FixtureSlots(c.stock);
        want[0].close = c.close;
        want[0].volume = c.volume;
        amender::DerivedHighLow(c.close, c.close, want[0].high, want[0].low);
        EXPECT_EQ(SlotDiff(Now().dat, DatWith(c.stock, want)), "");
        EXPECT_EQ(run.Backend().Beeps(), 0);
    }
}

TEST_F(AmenderRun, FieldWidthsFollowTheStoredValues) {
    struct Case {
        float close, volume;
        int closeWidth, volumeWidth;
    };
    const Case cases[] = {
        {12.5f, 1000.0f, 9, 10},
        {0.00001234f, 1234567.0f, 10, 10},     // " 1.234E-05": 10 characters
        {1234.5677f, 12345678.0f, 9, 9},       // " 1.234568E+07" is longer than 9: " 12345678"
        {5.0f, 123456792.0f, 9, 10},           // " 123456792"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.close);
        Files f = Fixture();
        DayRecord d = D(2, 99);
        d.close = c.close;
        d.volume = c.volume;
        f.dat.replace(static_cast<std::size_t>(Base(2) - 1 + 99) * stockdb::kDaySize, stockdb::kDaySize, Bytes(d));
        Put(f);
        ProgramRunner run;
        ToForm(run, 2, 1);
        std::vector<int> widths;
        run.Add(Key(kEnd));   // ends the selection of the close's stored value
        run.Add(steps::Do(
            [&] {
                // The field cells show in the prompt colours turned round.
                const int fieldAttr = 23;   // the prompt's 113 turned round
                for (const char* label : {"The Days Close:", "The Days Volume:"}) {
                    int row = steps::RowOf(label);
                    int col = static_cast<int>(steps::RowText(row).find(label) + std::string(label).size()) + 1;
                    int n = 0;
                    while (col + n < kit::kCols && kit::CurrentScreen().cells[row][col + n].attr == fieldAttr) ++n;
                    widths.push_back(n);
                }
            },
            '1'));
        run.Keys({kEnter, kEnter, kRight, kEnter});   // a 1 after the close, the volume as shown, Cancel
        run.Add(Key(kEsc, "Stock Editing"));
        RunProgram();
        run.ExpectAllDone();
        EXPECT_EQ(widths, (std::vector<int>{c.closeWidth, c.volumeWidth}));
    }
}

TEST_F(AmenderRun, DatePromptKeepsOrChangesTheStoredDate) {
    struct Case {
        const char* what;
        std::vector<int> promptKeys;
        std::string date;
    };
    const Case cases[] = {
        {"Keep It", {kEnter}, D(3, 99).date},
        {"Change It, Cancel", {kRight, kEnter, '0', '5', '1', '2', '9', '3', kRight, kEnter}, D(3, 99).date},
        {"Change It, Accept", {kRight, kEnter, '0', '5', '1', '2', '9', '3', kEnter}, "05/12/93"},
        {"Change It, one digit each", {kRight, kEnter, '5', kEnter, '1', kEnter, '9', kEnter, kEnter}, "5 /1 /9 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(Fixture());
        ProgramRunner run;
        run.Pick(3);
        run.Line(1);
        run.Action(3);
        for (std::size_t i = 0; i < c.promptKeys.size(); ++i)
            run.Add(Key(c.promptKeys[i], i == 0 ? "THE CURRENT DATE IS" : ""));
        run.Add(Key('4', "Posting Date: " + c.date));
        run.Keys({'2', kEnter, kEnter});   // close 42, then Accept
        run.Add(Key(kEsc, "Editing Mode"));
        run.Add(Key(kEsc, "Stock Editing"));
        RunProgram();
        run.ExpectAllDone();
        EXPECT_EQ(amender::State().EditDate, c.date);
        std::vector<DayRecord> want = FixtureSlots(3);
        want[99].date = c.date;
        want[99].close = 42;
        want[99].volume = 0;
        amender::DerivedHighLow(42, 42, want[99].high, want[99].low);
        EXPECT_EQ(SlotDiff(Now().dat, DatWith(3, want)), "");
    }
}

// ---- bad input and failed writes ------------------------------------------------------------

TEST_F(AmenderRun, DataFilesThatCannotServeTheStockAreReportedWithNothingWritten) {
    struct Case {
        const char* what;
        std::function<void()> damage;   // after start-up, before the stock is picked
        std::string message;
    };
    const Case cases[] = {
        {"stock.dat too short", [] { ASSERT_EQ(truncate("stock.dat", 250 * stockdb::kDaySize), 0); },
         "STOCK.DAT IS TOO SHORT FOR THIS STOCK"},
        {"stock.dat missing", [] { ASSERT_EQ(unlink("stock.dat"), 0); }, "STOCK.DAT CANNOT BE OPENED"},
        {"stock.hdr missing", [] { ASSERT_EQ(unlink("stock.hdr"), 0); }, "STOCK.HDR CANNOT BE OPENED"},
        {"stock.hdr too short", [] { ASSERT_EQ(truncate("stock.hdr", 20), 0); }, "STOCK.HDR IS TOO SHORT FOR THIS STOCK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(Fixture());
        ProgramRunner run;
        run.Add(steps::Do(c.damage, kDown, "Stock Editing"));
        run.Add(Key(kDown));
        run.Add(Key(kEnter));
        run.Add(Key(kEnter, "Accept"));
        run.Add(Key(kEnter, c.message));
        run.Add(Key(kEsc, "Stock Editing"));
        Handoff h = RunProgram();
        EXPECT_EQ(h.program, "VXMAIN");
        run.ExpectAllDone();
        EXPECT_FALSE(amender::State().dat.file);
    }
}

TEST_F(AmenderRun, FailedWritesAreReportedAndLeaveTheHistoryAsItWas) {
    struct Case {
        const char* what;
        int action;
        int failAt;   // the write step that fails, and every one after it
        std::string message;
    };
    const Case cases[] = {
        {"delete, journal not created", 1, 1, "THE JOURNAL STOCK.JNL CANNOT BE CREATED"},
        {"insert, half-way through the records", 2, 4 + 40, "WRITING FAILED; UNDONE WHEN THE FILES ARE NEXT OPENED"},
        {"edit, the record write", 3, 5, "WRITING FAILED; UNDONE WHEN THE FILES ARE NEXT OPENED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(Fixture());
        ProgramRunner run;
        run.Pick(1);
        run.Line(60);
        std::vector<std::string> seen;
        std::vector<int> keys(static_cast<std::size_t>(c.action - 1), kRight);
        keys.push_back(kEnter);
        run.Add(steps::Do([&] { stockdb::SetWriteFaultForTest(c.failAt); }, keys[0], "PRESS ARROW"));
        for (std::size_t i = 1; i < keys.size(); ++i) run.Add(Key(keys[i]));
        if (c.action == 1) run.Keys({kLeft, kEnter});   // Accept the question
        if (c.action == 3) {
            run.Keys({kEnter});               // Keep It
            run.Type("20\r10\r15\r1\r");      // high, low, close, volume
            run.Add(Key(kEnter, "Accept"));
        }
        run.Add(steps::Do([] { stockdb::SetWriteFaultForTest(0); }, kEnter, c.message));
        // Picked again, the history is whole and as before.
        run.Pick(1);
        run.Add(steps::Do([&] { seen.push_back(Now() == Fixture() ? "before" : SlotDiff(Now().dat, Fixture().dat)); },
                          kEsc, "FULL Editing Mode"));
        run.Add(Key(kEsc, "Stock Editing"));
        RunProgram();
        run.ExpectAllDone();
        EXPECT_EQ(seen, std::vector<std::string>{"before"});
        EXPECT_FALSE(testutil::FileExists("stock.jnl"));
    }
}

// Delete and insert failing at every write step: recovered, the files are
// wholly before or wholly after, slot by slot.
TEST_F(AmenderDir, DeleteAndInsertFailingAtEveryWriteStepLeaveWholeHistories) {
    struct Case {
        const char* what;
        int line;
        bool insert;
    };
    const Case cases[] = {{"delete line 1", 1, false}, {"insert at line 1", 1, true}, {"delete line 70", 70, false},
                          {"insert at line 100", 100, true}};
    HandoverBlock b = Block();
    for (const Case& c : cases) {
        const std::string before = Fixture().dat;
        const std::string after = DatWith(2, c.insert ? AfterInsert(2, c.line) : AfterDelete(2, c.line));
        int afters = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string(c.what) + ", failing from step " + std::to_string(n));
            Put(Fixture());
            std::string error;
            ASSERT_TRUE(amender::BuildHistoryList(b, 2, error)) << error;
            stockdb::SetWriteFaultForTest(n);
            bool ok = c.insert ? amender::InsertDay(100 - c.line, error) : amender::DeleteDay(100 - c.line, error);
            int steps = stockdb::WriteStepsForTest();
            stockdb::SetWriteFaultForTest(0);
            EXPECT_EQ(ok, error.empty());
            std::string e;
            ASSERT_NE(stockdb::RecoverStockFiles(e), stockdb::RecoverResult::Failed) << e;
            EXPECT_EQ(SlotDiff(Now().dat, ok ? after : before), "");
            EXPECT_EQ(Now().hdr, Fixture().hdr);
            afters += ok;
            if (n > steps) break;
        }
        EXPECT_EQ(afters, 2) << c.what;   // the run past the last step, and a fault at the final directory sync
    }
}

// A child killed with SIGKILL half-way through a delete; the next start of
// AMENDER puts the history back before it lists anything.
TEST_F(AmenderRun, SigkilledDeleteIsUndoneWhenAmenderStartsAgain) {
    // Paused once the journal is done and 49 records are moved.
    testutil::KillChildAtStockStep(4 + 50, [] {
        std::string error;
        HandoverBlock b = Block();
        if (!amender::BuildHistoryList(b, 1, error)) _exit(4);
        amender::DeleteDay(99, error);
    });
    if (HasFatalFailure()) return;
    ASSERT_NE(SlotDiff(Now().dat, Fixture().dat), "") << "nothing was moved before the kill";
    ASSERT_NE(SlotDiff(Now().dat, DatWith(1, AfterDelete(1, 1))), "");
    ASSERT_TRUE(testutil::FileExists("stock.jnl"));

    ProgramRunner run;
    std::vector<std::string> seen;
    run.Pick(1);
    run.Add(BarOn(D(1, 99), 1, kEsc, &seen));   // line 1 shows the newest day again
    run.Add(Key(kEsc, "Stock Editing"));
    RunProgram();
    run.ExpectAllDone();
    EXPECT_EQ(Now(), Fixture());
    EXPECT_FALSE(testutil::FileExists("stock.jnl"));
}

}  // namespace
