// INFEED's driver run whole, in-process on the headless screen: the file
// name, loading, the mask file, the posting date question, the mask editor's
// way back to it, and bad input at each step.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "infeed/infeed.h"
#include "tests/infeed_fixture.h"

namespace {

using infeedtest::Expect;
using infeedtest::kDemoBytes;
using infeedtest::Posted;
using infeedtest::Quote;
using steps::Key;

constexpr int kEnter = kit::kKeyEnter;
constexpr int kEsc = kit::kKeyEsc;
constexpr int kDown = kit::kKeyDown;
constexpr int kRight = kit::kKeyRight;

// The demo layout without its Date field.
const char* const kNoDateBytes = "0,9\r\n0,0\r\n22,29\r\n32,39\r\n42,49\r\n52,60\r\n";

std::string Q(const char* name, const char* close) { return Quote(name, "12/01/93", "1000", "1", close, "500"); }

using infeedtest::File;
using infeedtest::Program;

using Driver = infeedtest::StockDir;

// The n-th day from 01/01/00 on in months of 28 days: distinct dates in order.
std::string NthDate(int n) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", 1 + (n % 336) / 28, 1 + n % 28, n / 336);
    return buf;
}

TEST_F(Driver, AFileOf10001LinesIsReadAndPostedWhole) {
    constexpr int kLines = 10001;
    std::vector<std::string> lines;
    for (int i = 0; i < kLines; ++i)
        lines.push_back(Quote("ACME", NthDate(i).c_str(), "1000", "1", std::to_string(1 + i % 997).c_str(), "500"));
    testutil::WriteFile("q.txt", File(lines));
    testutil::WriteFile(infeed::kMaskFile, kDemoBytes);
    Program run;
    run.Name("q.txt");
    run.Add(steps::Do([] { EXPECT_TRUE(steps::OnScreen("10001 days posted to 1 stock.")); }, kEnter, "IMPORT SUMMARY"));
    EXPECT_EQ(run.Run().program, "vxmain");
    run.ExpectAllDone();
    const std::vector<float> acme = Posted()["ACME"];
    ASSERT_EQ(acme.size(), 100u);
    for (int k = 0; k < 100; ++k) EXPECT_EQ(acme[static_cast<std::size_t>(k)], static_cast<float>(1 + (kLines - 100 + k) % 997));
    EXPECT_EQ(infeedtest::NewestDate(1), NthDate(kLines - 1));
}

// A file saved by a spreadsheet or an editor: a byte-order mark before the
// first name and tabs between the fields, which stand at multiples of 8 (the
// tab after an eight-character date at column 8 goes on to column 24).
TEST_F(Driver, AByteOrderMarkAndTabsReadAsTheEditorShowsThem) {
    testutil::WriteFile("q.txt", "\xEF\xBB\xBF" "ACME\t12/14/26\t12.5\t11\t12\t\t1500\r\n"
                                 "BETA\t12/14/26\t1,020\t1,000\t1,010.5\t\t2,500\r\n");
    // Name 0-5, Date 8-13, High 24-29, Low 32-37, Close 40-45, Vol from 56
    // (its mark one column left of the first digit).
    testutil::WriteFile(infeed::kMaskFile, "0,5\r\n8,13\r\n24,29\r\n32,37\r\n40,45\r\n55,60\r\n");
    Program run;
    run.Name("q.txt");
    run.Add(steps::Do([] { EXPECT_TRUE(steps::OnScreen("2 days posted to 2 stocks.")); }, kEnter, "IMPORT SUMMARY"));
    EXPECT_EQ(run.Run().program, "vxmain");
    run.ExpectAllDone();
    EXPECT_EQ(Posted(), Expect({{"ACME", {12}}, {"BETA", {1010.5f}}}));
}

// Past the limit the user is told how many lines were read.
TEST_F(Driver, AFileLongerThanTheLimitIsSaidToBeCut) {
    std::string file = Q("ACME", "10") + "\r\n";
    for (int i = 0; i < infeed::kMaxImportLines; ++i) file += "-\r\n";
    testutil::WriteFile("q.txt", file);
    testutil::WriteFile(infeed::kMaskFile, kDemoBytes);
    Program run;
    run.Name("q.txt");
    run.Add(Key('x', "Its first " + std::to_string(infeed::kMaxImportLines) + " lines were read;"));
    run.Add(steps::Do(
        [] {
            EXPECT_TRUE(steps::OnScreen("1 day posted to 1 stock."));
            EXPECT_TRUE(steps::OnScreen("The file is longer than " + std::to_string(infeed::kMaxImportLines) +
                                        " lines: only those were read."));
        },
        kEnter, "IMPORT SUMMARY"));
    EXPECT_EQ(run.Run().program, "vxmain");
    run.ExpectAllDone();
    EXPECT_EQ(Posted(), Expect({{"ACME", {10}}}));
}

TEST_F(Driver, TheDateQuestionComesOnlyForAMaskWithoutADateField) {
    struct Case {
        const char* mask;
        bool asked;
        const char* date;   // stored with the posted day
    };
    const Case cases[] = {{kDemoBytes, false, "12/01/93"}, {kNoDateBytes, true, "11/30/93"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        FreshStocks();
        testutil::WriteFile("q.txt", File({Q("ACME", "10")}));
        testutil::WriteFile(infeed::kMaskFile, c.mask);
        Program run;
        run.Name("q.txt");
        if (c.asked) run.Add(Key('k', "THE CURRENT DATE IS"));
        run.Summary();
        EXPECT_EQ(run.Run().program, "vxmain");
        run.ExpectAllDone();
        EXPECT_EQ(Posted(), Expect({{"ACME", {10}}}));
        EXPECT_EQ(infeedtest::NewestDate(1), c.date);
    }
}

TEST_F(Driver, ASavedMaskWithoutADateFieldAsksForTheDateAgain) {
    testutil::WriteFile("q.txt", File({Q("ZETA", "5"), Q("ACME", "10")}));
    testutil::WriteFile(infeed::kMaskFile, kNoDateBytes);
    Program run;
    run.Name("q.txt");
    run.Add(Key('k', "THE CURRENT DATE IS"));
    run.Add(Key(kit::kKeyF1, "Stock Infeed Pointer"));    // ZETA: rebuild the mask
    run.Add(Key(kEsc, "Configuration Setup"));            // the mask is complete: saved as it is
    run.Add(Key('k', "THE CURRENT DATE IS"));             // asked again
    run.Add(Key(kEsc, "Stock Infeed Pointer"));           // ZETA discarded
    run.Summary();
    EXPECT_EQ(run.Run().program, "vxmain");
    run.ExpectAllDone();
    EXPECT_EQ(Posted(), Expect({{"ACME", {10}}}));
    EXPECT_EQ(testutil::ReadFile(infeed::kMaskFile), kNoDateBytes);
}

TEST_F(Driver, ThePostingDateKeptChangedOrLeftAsItWas) {
    struct Case {
        const char* what;
        std::vector<int> keys;   // at the date question
        const char* date;        // of the posted day and in the block afterwards
    };
    const Case cases[] = {
        {"Keep It", {'K'}, "11/30/93"},
        {"Change It, then a new date", {'c', '0', '5', '1', '2', '9', '3', 'a'}, "05/12/93"},
        {"Change It, then Esc in the dialog", {'c', kEsc}, "11/30/93"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshStocks();
        testutil::WriteFile("q.txt", File({Q("ACME", "10")}));
        testutil::WriteFile(infeed::kMaskFile, kNoDateBytes);
        Program run;
        run.Name("q.txt");
        run.Add(Key(c.keys[0], "11/30/93"));
        for (std::size_t i = 1; i < c.keys.size(); ++i) run.Add(Key(c.keys[i]));
        run.Summary();
        EXPECT_EQ(run.Run().program, "vxmain");
        run.ExpectAllDone();
        EXPECT_EQ(infeedtest::NewestDate(1), c.date);
        EXPECT_EQ(run.block.PostingDate, c.date);
    }
}

TEST_F(Driver, EscAtTheDateQuestionPostsNothing) {
    testutil::WriteFile("q.txt", File({Q("ACME", "10")}));
    testutil::WriteFile(infeed::kMaskFile, kNoDateBytes);
    Program run;
    run.Name("q.txt");
    run.Add(Key(kEsc, "THE CURRENT DATE IS"));
    Handoff h = run.Run();
    run.ExpectAllDone();
    EXPECT_EQ(h.program, "vxmain");
    EXPECT_EQ(Posted(), Expect({}));
}

// From no infeed.dat to a saved mask: the editor follows the line list, and
// the import runs with the new mask.
TEST_F(Driver, WithoutAMaskFileTheEditorBuildsOne) {
    struct Case {
        const char* what;
        std::string maskFile;   // empty: no file
        const char* notice;
    };
    const Case cases[] = {
        {"missing", "", "IMPORTING MASK HAS NOT BEEN SET - PLEASE SET MASK IN NEXT SCREEN."},
        {"all zero", "0,0\r\n0,0\r\n0,0\r\n0,0\r\n0,0\r\n0,0\r\n",
         "IMPORTING MASK HAS NOT BEEN SET - PLEASE SET MASK IN NEXT SCREEN."},
        {"fewer than twelve numbers", "0,9\r\n12,19\r\n", "INFEED.DAT IS DAMAGED - PLEASE SET MASK IN NEXT SCREEN."},
        {"text", "name,date\r\n", "INFEED.DAT IS DAMAGED - PLEASE SET MASK IN NEXT SCREEN."},
        {"a column past 79", "0,9\r\n12,19\r\n22,29\r\n32,39\r\n42,49\r\n52,99\r\n",
         "INFEED.DAT IS DAMAGED - PLEASE SET MASK IN NEXT SCREEN."},
        {"incomplete", "0,9\r\n12,19\r\n0,0\r\n0,0\r\n0,0\r\n0,0\r\n",
         "IMPORTING MASK IS INCOMPLETE - PLEASE FINISH IT IN NEXT SCREEN."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshStocks();
        std::remove(infeed::kMaskFile);
        if (!c.maskFile.empty()) testutil::WriteFile(infeed::kMaskFile, c.maskFile);
        testutil::WriteFile("q.txt", File({Q("ACME", "10"), Q("BETA", "20")}));
        Program run;
        run.Name("q.txt");
        // Without a Date field the date question comes first. The notice
        // stands on the ruler until the editor opens.
        if (std::string(c.what) != "incomplete")   // the one mask kept has a Date field
            run.Add(steps::Do([&] { EXPECT_TRUE(steps::OnScreen(c.notice)); }, 'k', "THE CURRENT DATE IS"));
        // The editor opens with the ruler showing what the mask still has.
        const bool kept = std::string(c.what) == "incomplete";
        run.Add(steps::Do(
            [&] {
                EXPECT_EQ(steps::RowText(1).find("Name") != std::string::npos, kept) << steps::RowText(1);
                EXPECT_FALSE(steps::OnScreen(c.notice));
            },
            0,
            "Configuration Setup"));
        int cursor = 0;
        const std::pair<int, int> cols[] = {{0, 9}, {12, 19}, {22, 29}, {32, 39}, {42, 49}, {52, 60}};
        for (int k = 1; k <= 6; ++k) {
            for (int i = 1; i < k; ++i) run.Add(Key(kDown));
            run.Add(Key(kEnter));
            for (; cursor < cols[k - 1].first; ++cursor) run.Add(Key(kRight));
            for (; cursor > cols[k - 1].first; --cursor) run.Add(Key(kit::kKeyLeft));
            run.Add(Key(kEnter));
            for (; cursor < cols[k - 1].second; ++cursor) run.Add(Key(kRight));
            run.Add(Key(kEnter));
            ++cursor;
        }
        run.Add(Key(kEsc, "Press ESC when complete", c.notice));
        run.Summary();
        EXPECT_EQ(run.Run().program, "vxmain");
        run.ExpectAllDone();
        EXPECT_EQ(testutil::ReadFile(infeed::kMaskFile), kDemoBytes);
        EXPECT_EQ(Posted(), Expect({{"ACME", {10}}, {"BETA", {20}}}));
    }
}

TEST_F(Driver, FileNamesThatNameNoReadableFile) {
    testutil::WriteFile(infeed::kMaskFile, kDemoBytes);
    ASSERT_EQ(mkdir("adir", 0755), 0);
    testutil::WriteFile("empty.txt", "");
    testutil::WriteFile("q.txt", File({Q("ACME", "10")}));
    {
        Program run;
        run.Name("nosuch.txt");
        run.Add(Key(kit::kKeyHome, "FILE NOT FOUND"));
        for (int i = 0; i < 10; ++i) run.Add(Key(kit::kKeyDel));
        run.Add(Key('a'));
        run.Add(Key('d'));
        run.Add(Key('i'));
        run.Add(Key('r'));
        run.Add(Key(kEnter));
        run.Add(Key(kEsc, "FILE NOT FOUND"));   // a directory is no file
        Handoff h = run.Run();
        run.ExpectAllDone();
        EXPECT_EQ(h.program, "vxmain");
        EXPECT_EQ(run.Backend().Beeps(), 2);
    }
    {
        // An empty file: straight back to the menu, nothing shown.
        Program run;
        run.Name("empty.txt");
        EXPECT_EQ(run.Run().program, "vxmain");
        run.ExpectAllDone();
        EXPECT_EQ(run.Backend().Beeps(), 0);
    }
    {
        // Trailing blanks in the field do not matter.
        Program run;
        run.Name("q.txt      ");
        run.Summary();
        EXPECT_EQ(run.Run().program, "vxmain");
        run.ExpectAllDone();
    }
    EXPECT_EQ(Posted(), Expect({{"ACME", {10}}}));
}

TEST_F(Driver, BinaryQuoteFilesAreListedWithoutHarm) {
    testutil::WriteFile(infeed::kMaskFile, kDemoBytes);
    std::string junk(20000, '\0');
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919) % 256);
    testutil::WriteFile("junk.bin", junk);
    Program run;
    run.Name("junk.bin");
    run.Add(Key(kEsc, "There is a MAJOR ERROR!"));   // no line fits the mask
    EXPECT_EQ(run.Run().program, "vxmain");
    run.ExpectAllDone();
    EXPECT_EQ(Posted(), Expect({}));
}

}  // namespace
