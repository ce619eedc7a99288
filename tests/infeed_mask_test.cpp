// INFEED's import mask: infeed.dat read and written, the two mask checks, the
// ruler, and the mask editor driven by scripted keys on the headless screen.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/atomicfile.h"
#include "common/winlayer.h"
#include "infeed/import.h"
#include "tests/infeed_fixture.h"

namespace {

using infeed::ImportMask;
using infeedtest::Columns;
using infeedtest::kDemo;
using infeedtest::kDemoBytes;
using infeedtest::Mask;
using MaskDir = infeedtest::InDir;
using EditorScreen = infeedtest::ImportScreen;

// ---- infeed.dat ------------------------------------------------------------------

TEST_F(MaskDir, ReadingAcceptsTheWrittenFormAndRefusesDamage) {
    struct Case {
        const char* what;
        std::string content;
        infeed::MaskRead result;
        ImportMask mask;
    };
    using R = infeed::MaskRead;
    const Case cases[] = {
        {"as written", kDemoBytes, R::Ok, kDemo},
        {"LF line ends, blanks, one line", "0, 9\n12 ,19\n22,29,32,39\n42,49\n52,60", R::Ok, kDemo},
        {"what follows the twelfth number is not read", std::string(kDemoBytes) + "junk\r\n", R::Ok, kDemo},
        {"columns 78 and 79", "0,9\r\n0,0\r\n22,29\r\n32,39\r\n42,49\r\n78,79\r\n", R::Ok,
         Mask({{0, 9}, {0, 0}, {22, 29}, {32, 39}, {42, 49}, {78, 79}})},
        {"fewer than twelve numbers", "0,9\r\n12,19\r\n22,29\r\n", R::Damaged, {}},
        {"empty", "", R::Damaged, {}},
        {"text where a number belongs", "0,9\r\n12,19\r\nhigh,29\r\n32,39\r\n42,49\r\n52,60\r\n", R::Damaged, {}},
        {"a fraction", "0,9.5\r\n12,19\r\n22,29\r\n32,39\r\n42,49\r\n52,60\r\n", R::Damaged, {}},
        {"a negative column", "-1,9\r\n12,19\r\n22,29\r\n32,39\r\n42,49\r\n52,60\r\n", R::Damaged, {}},
        {"a column past 79", "0,9\r\n12,19\r\n22,29\r\n32,39\r\n42,49\r\n52,80\r\n", R::Damaged, {}},
        {"a field ending before it starts", "9,0\r\n12,19\r\n29,22\r\n32,39\r\n42,49\r\n52,60\r\n", R::Damaged, {}},
        {"binary", std::string("\0\0\0\0\0\0", 6), R::Damaged, {}},
    };
    for (const Case& c : cases) {
        testutil::WriteFile(infeed::kMaskFile, c.content);
        ImportMask m = Mask({{1, 2}});
        EXPECT_EQ(infeed::ReadImportMask(m), c.result) << c.what;
        EXPECT_EQ(Columns(m), Columns(c.mask)) << c.what;
    }
    // infeed.dat as a directory cannot be read, and as a FIFO it is refused
    // without blocking.
    ASSERT_EQ(unlink(infeed::kMaskFile), 0);
    ASSERT_EQ(mkdir(infeed::kMaskFile, 0755), 0);
    ImportMask m;
    EXPECT_EQ(infeed::ReadImportMask(m), infeed::MaskRead::Unreadable);
    ASSERT_EQ(rmdir(infeed::kMaskFile), 0);
    ASSERT_EQ(mkfifo(infeed::kMaskFile, 0600), 0);
    EXPECT_EQ(infeed::ReadImportMask(m), infeed::MaskRead::Unreadable);
}

TEST_F(MaskDir, WritingGivesSixLinesEndedByCrLf) {
    std::string error;
    ASSERT_TRUE(infeed::WriteImportMask(kDemo, error)) << error;
    EXPECT_EQ(testutil::ReadFile(infeed::kMaskFile), kDemoBytes);
    ASSERT_TRUE(infeed::WriteImportMask(ImportMask{}, error)) << error;
    EXPECT_EQ(testutil::ReadFile(infeed::kMaskFile), "0,0\r\n0,0\r\n0,0\r\n0,0\r\n0,0\r\n0,0\r\n");
    EXPECT_FALSE(testutil::FileExists("infeed.dat.tmp"));
}

TEST_F(MaskDir, AFailedWriteLeavesTheOldFileWhole) {
    testutil::WriteFile(infeed::kMaskFile, kDemoBytes);
    const ImportMask changed = Mask({{0, 5}, {0, 0}, {10, 15}, {20, 25}, {30, 35}, {40, 45}});
    using S = atomicfile::Step;
    // Every step up to the rename fails in turn: the old mask stays.
    for (S failAt : {S::Create, S::Write, S::Chmod, S::SyncFile, S::Close, S::Rename}) {
        SCOPED_TRACE(atomicfile::StepName(failAt));
        atomicfile::SetStepHook([failAt](S step) { return step == failAt ? ENOSPC : 0; });
        std::string error;
        EXPECT_FALSE(infeed::WriteImportMask(changed, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(testutil::ReadFile(infeed::kMaskFile), kDemoBytes);
        EXPECT_FALSE(testutil::FileExists("infeed.dat.tmp"));
    }
    // After the rename the new file is whole, whether or not the directory sync works.
    atomicfile::SetStepHook([](S step) { return step == S::SyncDir ? EIO : 0; });
    std::string error;
    EXPECT_TRUE(infeed::WriteImportMask(changed, error));
    EXPECT_EQ(testutil::ReadFile(infeed::kMaskFile), infeed::MaskFileText(changed));
    // A file left beside by a run that was killed is neither read nor in the way.
    atomicfile::SetStepHook(nullptr);
    testutil::WriteFile("infeed.dat.tmp", "9,9\r\n");
    ImportMask m;
    EXPECT_EQ(infeed::ReadImportMask(m), infeed::MaskRead::Ok);
    EXPECT_EQ(Columns(m), Columns(changed));
    EXPECT_TRUE(infeed::WriteImportMask(kDemo, error)) << error;
    EXPECT_EQ(testutil::ReadFile(infeed::kMaskFile), kDemoBytes);
    EXPECT_FALSE(testutil::FileExists("infeed.dat.tmp"));
}

// ---- the two checks ---------------------------------------------------------------

TEST(MaskChecks, OverlapNeedsASharedColumn) {
    struct Case {
        const char* what;
        std::pair<int, int> a, b;
        bool want;
    };
    const Case cases[] = {
        {"touching", {0, 9}, {10, 19}, false},       {"sharing column 9", {0, 9}, {9, 19}, true},
        {"inside", {0, 20}, {5, 6}, true},            {"apart", {0, 5}, {30, 40}, false},
        {"one-column fields on one column", {7, 7}, {7, 7}, true},
        {"an undefined field is never in the way", {0, 9}, {5, 0}, false},
    };
    for (const Case& c : cases) {
        const ImportMask m = Mask({c.a, c.b});
        EXPECT_EQ(infeed::MaskOverlaps(m, 1, 2), c.want) << c.what;
        EXPECT_EQ(infeed::MaskOverlaps(m, 2, 1), c.want) << c.what;
        EXPECT_FALSE(infeed::MaskOverlaps(m, 1, 1)) << c.what;
    }
}

TEST(MaskChecks, CompleteNeedsPricesVolumeAndNameOrDate) {
    struct Case {
        const char* what;
        ImportMask m;
        bool want;
    };
    const Case cases[] = {
        {"all six", kDemo, true},
        {"no date", Mask({{0, 9}, {0, 0}, {22, 29}, {32, 39}, {42, 49}, {52, 60}}), true},
        {"no name", Mask({{0, 0}, {12, 19}, {22, 29}, {32, 39}, {42, 49}, {52, 60}}), true},
        {"neither name nor date", Mask({{0, 0}, {0, 0}, {22, 29}, {32, 39}, {42, 49}, {52, 60}}), false},
        {"no volume", Mask({{0, 9}, {12, 19}, {22, 29}, {32, 39}, {42, 49}, {0, 0}}), false},
        {"no high", Mask({{0, 9}, {12, 19}, {0, 0}, {32, 39}, {42, 49}, {52, 60}}), false},
        // A one-column field at column 0 has end column 0: not defined.
        {"low at column 0 only", Mask({{10, 19}, {0, 0}, {22, 29}, {0, 0}, {42, 49}, {52, 60}}), false},
        {"all zero", ImportMask{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(infeed::MaskComplete(c.m), c.want) << c.what;
}

// ---- the ruler and the editor --------------------------------------------------------

// The ruler's 78 cells (screen row 2, columns 2 to 79) and their attributes.
std::string Ruler() { return steps::RowText(1).substr(1, 78); }
int RulerAttr(int col) { return kit::CurrentScreen().cells[1][col + 1].attr; }

TEST(MaskRuler, NamesStandCentredOverTheirColumnsAndStopAtTheLastCell) {
    struct Case {
        const char* what;
        ImportMask mask;
        std::string ruler;   // the ruler's text up to its first cells that matter
    };
    const Case cases[] = {
        {"High over 8 columns", Mask({{0, 0}, {0, 0}, {10, 17}}), std::string(10, ' ') + "  High  "},
        {"a field narrower than its name reaches past it", Mask({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {20, 21}}),
         std::string(20, ' ') + "Close "},
        {"one column", Mask({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {5, 5}}), std::string(5, ' ') + "Vol "},
        {"the demo's fields", kDemo,
         "   Name       Date      High      Low      Close       Vol                 "},
        // Vol at 76-77 would need 4 cells; it is cut at the ruler's end.
        {"cut at the last cell", Mask({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {76, 77}}),
         std::string(76, ' ') + "Vo"},
        {"a field past the ruler shows nothing", Mask({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {78, 79}}),
         std::string(78, ' ')},
    };
    for (const Case& c : cases) {
        EditorScreen screen;
        screen.s.mask = c.mask;
        const std::string below = steps::RowText(3);
        infeed::DrawMaskRuler(screen.s);
        EXPECT_EQ(Ruler().substr(0, c.ruler.size()), c.ruler) << c.what;
        // Nothing wrapped or scrolled: the frame and the rows below are as they were.
        EXPECT_EQ(steps::RowText(2), std::string(1, '\xB1') + std::string(78, '\xB1') + '\xB1') << c.what;
        EXPECT_EQ(steps::RowText(3), below) << c.what;
        EXPECT_EQ(kit::KitErrorCount(), 0) << c.what << ": " << kit::KitLastError();
    }
}

TEST(MaskRuler, LabelsTakeTheFieldColours) {
    EditorScreen screen;
    screen.s.mask = kDemo;
    infeed::DrawMaskRuler(screen.s);
    for (int k = 1; k <= 6; ++k) {
        const int start = screen.s.mask.field[static_cast<std::size_t>(k)].startColumn;
        EXPECT_EQ(RulerAttr(start), 16 * k) << k;
    }
    EXPECT_EQ(RulerAttr(10), 7) << "between the fields the window colour";
}

using steps::Key;
constexpr int kEnter = kit::kKeyEnter;
constexpr int kEsc = kit::kKeyEsc;
constexpr int kDown = kit::kKeyDown;
constexpr int kRight = kit::kKeyRight;
constexpr int kLeft = kit::kKeyLeft;
constexpr int kF1 = kit::kKeyF1;

// Keys that move the capture cursor from `from` to `to`.
void Move(std::vector<int>& keys, int from, int to) {
    for (; from < to; ++from) keys.push_back(kRight);
    for (; from > to; --from) keys.push_back(kLeft);
}

// From the editor menu: choose field k and mark a, then b. The cursor stood
// at `cursor`; afterwards it stands one right of b.
std::vector<int> Capture(int k, int& cursor, int a, int b) {
    std::vector<int> keys(static_cast<std::size_t>(k - 1), kDown);
    keys.push_back(kEnter);
    Move(keys, cursor, a);
    keys.push_back(kEnter);
    Move(keys, a, b);
    keys.push_back(kEnter);
    cursor = b + 1;
    return keys;
}

TEST_F(MaskDir, EditorCapturesTheDemoMaskAndSavesIt) {
    EditorScreen screen;
    int cursor = 0;
    const std::pair<int, int> cols[] = {{0, 9}, {12, 19}, {22, 29}, {32, 39}, {42, 49}, {52, 60}};
    screen.Add(Key(0, "Configuration Setup"));   // a key that does nothing, to look at the menu
    for (int k = 1; k <= 6; ++k) {
        // The bar is on the first entry every time the menu is shown.
        screen.Add(steps::Do([] { EXPECT_EQ(steps::RowText(16).substr(54, 11), " STOCK NAME"); }, 0));
        screen.Give(Capture(k, cursor, cols[k - 1].first, cols[k - 1].second));
    }
    // The colour key stands beside the list entries, outside the layer.
    screen.Add(steps::Do(
        [] {
            for (int k = 1; k <= 6; ++k) {
                EXPECT_EQ(kit::CurrentScreen().cells[15 + k][69].attr, 16 * k) << k;
                EXPECT_EQ(kit::CurrentScreen().cells[15 + k][73].attr, 16 * k) << k;
                EXPECT_NE(kit::CurrentScreen().cells[15 + k][74].attr, 16 * k) << k;
            }
        },
        kEsc, "Press ESC when complete"));
    EXPECT_EQ(infeed::EditImportMask(screen.s), infeed::Next::DateCheck);
    screen.ExpectAllDone();
    EXPECT_EQ(testutil::ReadFile(infeed::kMaskFile), kDemoBytes);
    EXPECT_FALSE(screen.s.MaskMissing);
    EXPECT_EQ(Ruler().substr(0, 20), "   Name       Date  ");
    EXPECT_FALSE(kit::WinIsOpen(infeed::kSetupWindow));
    EXPECT_FALSE(kit::WinIsOpen(infeed::kProcedureWindow));
}

TEST_F(MaskDir, AMaskThatCannotBeSavedIsUsedOnlyWhenTheUserSaysSo) {
    struct Case {
        int key;
        infeed::Next next;
    };
    const Case cases[] = {{'x', infeed::Next::DateCheck}, {kEsc, infeed::Next::Leave}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        testutil::WriteFile(infeed::kMaskFile, "0,0\r\n0,0\r\n0,0\r\n0,0\r\n0,0\r\n0,0\r\n");
        atomicfile::SetStepHook([](atomicfile::Step st) { return st == atomicfile::Step::Rename ? EROFS : 0; });
        EditorScreen screen;
        screen.s.MaskMissing = true;
        int cursor = 0;
        const std::pair<int, int> cols[] = {{0, 9}, {12, 19}, {22, 29}, {32, 39}, {42, 49}, {52, 60}};
        for (int k = 1; k <= 6; ++k) screen.Give(Capture(k, cursor, cols[k - 1].first, cols[k - 1].second));
        screen.Add(Key(kEsc));
        screen.Add(Key(c.key, "MASK NOT SAVED"));
        EXPECT_EQ(infeed::EditImportMask(screen.s), c.next);
        screen.ExpectAllDone();
        EXPECT_EQ(screen.Backend().Beeps(), 1);
        EXPECT_EQ(testutil::ReadFile(infeed::kMaskFile), "0,0\r\n0,0\r\n0,0\r\n0,0\r\n0,0\r\n0,0\r\n");
        EXPECT_EQ(Columns(screen.s.mask), Columns(kDemo)) << "the mask in memory is the one built";
        EXPECT_EQ(screen.s.MaskMissing, c.next == infeed::Next::Leave);
    }
}

TEST_F(MaskDir, EditorCaptureRules) {
    struct Case {
        const char* what;
        std::vector<int> keys;   // from the menu, ending back in the menu
        std::pair<int, int> high;
        int cursor;              // the capture cursor afterwards
    };
    std::vector<int> f1AfterOneEnter = {kDown, kDown, kEnter, kRight, kRight, kEnter, kF1};
    for (int k : {kDown, kDown, kEnter, kRight, kRight, kRight, kEnter, kRight, kEnter}) f1AfterOneEnter.push_back(k);
    std::vector<int> toTheEnd = {kDown, kDown, kEnter};
    for (int i = 0; i < 90; ++i) toTheEnd.push_back(kRight);
    toTheEnd.push_back(kEnter);
    toTheEnd.push_back(kit::kKeySpace);   // Space and Ins move right too, but not off the ruler
    toTheEnd.push_back(kit::kKeyIns);
    toTheEnd.push_back(kEnter);
    int c0 = 0, c1 = 0;
    const Case cases[] = {
        {"end before start is swapped", Capture(3, c0, 20, 12), {12, 20}, 13},
        {"two Enters on one column", Capture(3, c1, 5, 5), {5, 5}, 6},
        // F1 after one Enter: the mark is dropped and the editor starts over
        // with the cursor at 0; the next capture needs two Enters again.
        {"F1 after one Enter", f1AfterOneEnter, {3, 4}, 5},
        {"Del, Backspace and Left move left, not below 0",
         {kDown, kDown, kEnter, kRight, kRight, kRight, kit::kKeyDel, kit::kKeyBackspace, kLeft, kLeft, kEnter,
          kRight, kRight, kEnter},
         {0, 2}, 3},
        // The cursor stays on the ruler's 78 cells, after the capture too.
        {"the cursor stops at the ruler's last cell", toTheEnd, {77, 77}, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorScreen screen;
        screen.Give(c.keys);
        screen.Add(steps::Do(
            [&] {
                const auto& f = screen.s.mask.field[infeed::kFieldHigh];
                EXPECT_EQ(std::make_pair(int{f.startColumn}, int{f.endColumn}), c.high);
                EXPECT_EQ(screen.s.cursorColumn, c.cursor);
                EXPECT_EQ(kit::KitErrorCount(), 0) << kit::KitLastError();
                EXPECT_EQ(steps::RowText(2), std::string(80, '\xB1'));
            },
            kEsc));
        screen.Add(Key(kEsc, "INCOMPLETE FORMATING"));
        EXPECT_EQ(infeed::EditImportMask(screen.s), infeed::Next::End);
        screen.ExpectAllDone();
        EXPECT_FALSE(testutil::FileExists(infeed::kMaskFile)) << "an incomplete mask is not saved";
    }
}

TEST_F(MaskDir, OverlapClearsTheNewFieldAndTouchingIsAllowed) {
    EditorScreen screen;
    int cursor = 0;
    screen.Give(Capture(1, cursor, 0, 9));
    screen.Give(Capture(2, cursor, 10, 19));   // touching column 9: allowed
    std::vector<int> overlap = Capture(3, cursor, 19, 25);
    screen.Give(overlap);
    screen.Add(Key('x', "DELIMITING ERROR"));   // any key closes the dialog
    screen.Add(steps::Do(
        [&] {
            EXPECT_EQ(Columns(screen.s.mask),
                      (std::vector<std::pair<int, int>>{{0, 9}, {10, 19}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}));
            EXPECT_FALSE(steps::OnScreen("DELIMITING ERROR"));
            EXPECT_EQ(Ruler().substr(19, 8), std::string(8, ' ')) << "the cleared field is off the ruler";
        },
        kEsc, "Configuration Setup"));
    // Incomplete: Enter goes back to the menu with nothing saved, Esc there
    // shows the dialog again, and Esc in the dialog ends the import.
    screen.Add(Key(kEnter, "INCOMPLETE FORMATING"));
    screen.Add(Key(kEsc, "Press ESC when complete", "INCOMPLETE FORMATING"));
    screen.Add(Key(kEsc, "must also be entered."));
    EXPECT_EQ(infeed::EditImportMask(screen.s), infeed::Next::End);
    screen.ExpectAllDone();
    EXPECT_FALSE(testutil::FileExists(infeed::kMaskFile));
}

}  // namespace
