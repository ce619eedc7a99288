// INFEED on delimited quote files, run whole in-process on the headless
// screen: a broker's CSV and a semicolon file with decimal commas post the
// same days as the fixed-column file, the mask kept by position fits the
// next day's file, names are remembered, F5 skips every name not held, and
// the file is picked from a list or typed as a long path.
#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "infeed/delimited.h"
#include "infeed/filelist.h"
#include "infeed/infeed.h"
#include "infeed/pairing.h"
#include "tests/infeed_fixture.h"

namespace {

using infeedtest::Expect;
using infeedtest::Posted;
using infeedtest::Quote;
using steps::Key;

constexpr int kEnter = kit::kKeyEnter;
constexpr int kEsc = kit::kKeyEsc;

using infeedtest::File;

struct Program : infeedtest::Program {
    int cursor = 0;   // the mask editor's capture cursor
    // In the editor's menu: field k (1..6) marked with both Enters on ruler
    // column `column`.
    void Mark(int k, int column) {
        for (int i = 1; i < k; ++i) Add(Key(kit::kKeyDown));
        Add(Key(kEnter));
        for (; cursor < column; ++cursor) Add(Key(kit::kKeyRight));
        for (; cursor > column; --cursor) Add(Key(kit::kKeyLeft));
        Add(Key(kEnter));
        Add(Key(kEnter));
        ++cursor;   // the ruler drawn after a capture moves it on
    }
};

using Csv = infeedtest::StockDir;

// The same four days as a fixed-column file, a broker's CSV (byte-order
// mark, header, quoted names with commas, CR LF) and a semicolon file with
// decimal commas and its columns in another order.
const std::vector<std::string> kFixed = {
    Quote("ACME", "12/04/26", "12.5", "12", "12.25", "12,500"),
    Quote("BETA", "12/04/26", "3.5", "3", "3.25", "1,000"),
    Quote("ACME", "12/15/26", "13", "12.5", "12.75", "8,000"),
    Quote("GAMMA", "12/15/26", "100.5", "99.25", "100", "250"),
};
const std::vector<std::string> kBroker = {
    "\xEF\xBB\xBFSymbol,Name,Date,Open,High,Low,Close,Volume",
    "ACME,\"ACME, INC.\",2026-12-04,12.1,12.5,12,12.25,12500",
    "BETA,\"BETA \"\"B\"\", LTD\",2026-12-04,3.1,3.5,3,3.25,1000",
    "ACME,\"ACME, INC.\",2026-12-15,12.6,13,12.5,12.75,8000",
    "GAMMA,\"GAMMA, PLC\",2026-12-15,100,100.5,99.25,100,250",
};
const std::vector<std::string> kSemicolon = {
    "Symbol;Date;Close;High;Low;Volume",
    // Day first, as a file with decimal commas writes it: the 4th of December.
    "ACME;04.12.2026;12,25;12,5;12;12.500",
    "BETA;04.12.2026;3,25;3,5;3;1.000",
    "ACME;15.12.2026;12,75;13;12,5;8.000",
    "GAMMA;15.12.2026;100;100,5;99,25;250",
};

TEST_F(Csv, DelimitedFilesPostTheSameBytesAsTheFixedColumnFile) {
    FreshStocks();
    testutil::WriteFile("q.txt", File(kFixed));
    testutil::WriteFile(infeed::kMaskFile, infeedtest::kDemoBytes);
    {
        Program run;
        run.Name("q.txt");
        run.Summary();
        EXPECT_EQ(run.Run().program, "vxmain");
        run.ExpectAllDone();
    }
    ASSERT_EQ(Posted(), Expect({{"ACME", {12.25f, 12.75f}}, {"BETA", {3.25f}}, {"GAMMA", {100}}}));
    const std::string dat = testutil::ReadFile(stockdb::kDayFile), hdr = testutil::ReadFile(stockdb::kHeaderFile);

    struct Case {
        const char* what;
        const std::vector<std::string>* lines;
        const char* shown;         // on the import window's edge
        const char* savedMask;     // delimask.dat after the ready-made mask was confirmed
    } cases[] = {
        {"broker CSV", &kBroker, "COMMA-SEPARATED, 8 FIELDS", "1\r\n3\r\n5\r\n6\r\n7\r\n8\r\n"},
        {"semicolon, decimal commas", &kSemicolon, "SEMICOLON-SEPARATED, DECIMAL COMMAS, 6 FIELDS",
         "1\r\n2\r\n4\r\n5\r\n3\r\n6\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshStocks();
        std::remove(infeed::kDelimitedMaskFile);
        testutil::WriteFile("q.csv", File(*c.lines));
        Program run;
        run.Name("q.csv");
        // The mask comes ready-made from the header row: one Esc keeps it.
        run.Add(Key(kEsc, c.shown));
        run.Add(Key(kEnter, "4 days posted to 3 stocks.", "Symbol"));   // the header row is no line not posted
        EXPECT_EQ(run.Run().program, "vxmain");
        run.ExpectAllDone();
        EXPECT_EQ(testutil::ReadFile(stockdb::kDayFile), dat);
        EXPECT_EQ(testutil::ReadFile(stockdb::kHeaderFile), hdr);
        EXPECT_EQ(testutil::ReadFile(infeed::kDelimitedMaskFile), c.savedMask);
        // The fixed-column mask beside it is untouched.
        EXPECT_EQ(testutil::ReadFile(infeed::kMaskFile), infeedtest::kDemoBytes);
    }
}

TEST_F(Csv, TheMaskKeptByPositionFitsTheNextDaysWidths) {
    testutil::WriteFile("q.csv", File(kBroker));
    {
        Program run;
        run.Name("q.csv");
        run.Add(Key(kEsc, "read from the header row: Esc keeps it."));
        run.Summary();
        EXPECT_EQ(run.Run().program, "vxmain");
        run.ExpectAllDone();
    }
    // The next day: no header, every field of another width. No mask
    // editor: the saved positions cut it right.
    testutil::WriteFile("q2.csv", File({
                                      "ACME,\"ACME, INCORPORATED\",12/16/2026,1234.5,1240.75,1200.125,1235.5,1234567",
                                      "GAMMA,G,12/16/2026,9,9,8,8.5,7",
                                  }));
    Program run;
    run.Name("q2.csv");
    run.Summary();
    EXPECT_EQ(run.Run().program, "vxmain");
    run.ExpectAllDone();
    EXPECT_EQ(Posted(), Expect({{"ACME", {12.25f, 12.75f, 1235.5f}}, {"BETA", {3.25f}}, {"GAMMA", {100, 8.5f}}}));
}

TEST_F(Csv, ASavedMaskThatDoesNotFitTheFileIsNotUsed) {
    // Saved for Symbol,Date,Open,High,Low,Close,Volume files.
    testutil::WriteFile(infeed::kDelimitedMaskFile, "1\r\n2\r\n4\r\n5\r\n6\r\n7\r\n");
    // Another source's columns: the header names them, and its mask is offered.
    testutil::WriteFile("q.csv", File({"Symbol,Date,High,Low,Close,Volume,OpenInt", "ACME,12/14/26,12.5,12,12.25,12500,12.4"}));
    {
        Program run;
        run.Name("q.csv");
        run.Add(Key(kEsc, "Saved mask did not fit: Esc keeps this one."));
        run.Summary();
        EXPECT_EQ(run.Run().program, "vxmain");
        run.ExpectAllDone();
    }
    EXPECT_EQ(testutil::ReadFile(infeed::kDelimitedMaskFile), "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n");
    EXPECT_EQ(Posted(), Expect({{"ACME", {12.25f}}}));
    // Fewer fields than the mask reads, and no header: the fields the file
    // lacks must be marked again (here the import is left in the
    // incomplete-mask dialog, nothing posted).
    const std::string saved = "1\r\n2\r\n4\r\n5\r\n6\r\n7\r\n";
    testutil::WriteFile(infeed::kDelimitedMaskFile, saved);
    testutil::WriteFile("q.csv", File({"BETA;15.12.2026;3,5;3;3,25;1.000", "GAMMA;15.12.2026;3,5;3;3,25;1.000"}));
    Program run;
    run.Name("q.csv");
    run.Add(Key(kEsc, "The saved mask does not fit this file."));
    run.Add(Key(kEsc, "INCOMPLETE FORMATING"));
    EXPECT_EQ(run.Run().program, "vxmain");
    run.ExpectAllDone();
    EXPECT_EQ(Posted(), Expect({{"ACME", {12.25f}}}));
    EXPECT_EQ(testutil::ReadFile(infeed::kDelimitedMaskFile), saved);
}

TEST_F(Csv, TheEditorMarksFieldsOnTheAlignedLayoutAndKeepsTheirPositions) {
    // Laid out: ACME at 0, the date at 7, high 17, low 24, close 31, vol 38.
    testutil::WriteFile("q.csv", File({"ACME,12/14/26,12.5,12,12.25,12500", "GAMMA,12/14/26,100.5,99.25,100,250"}));
    Program run;
    run.Name("q.csv");
    run.Add(Key('k', "THE CURRENT DATE IS"));   // no mask yet, so no Date field
    run.Mark(1, 2);
    run.Mark(2, 9);
    run.Mark(3, 19);
    run.Mark(4, 20);   // inside the High column: the two overlap
    run.Add(Key(' ', "DELIMITING ERROR"));
    run.Mark(4, 28);   // anywhere in the Low column
    run.Mark(5, 31);
    run.Mark(6, 42);
    run.Add(Key(kEsc, "Configuration Setup"));
    run.Summary();
    EXPECT_EQ(run.Run().program, "vxmain");
    run.ExpectAllDone();
    EXPECT_EQ(testutil::ReadFile(infeed::kDelimitedMaskFile), "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n");
    EXPECT_FALSE(testutil::FileExists(infeed::kMaskFile));
    EXPECT_EQ(Posted(), Expect({{"ACME", {12.25f}}, {"GAMMA", {100}}}));
    EXPECT_EQ(infeedtest::NewestDate(1), "12/14/26");
}

TEST_F(Csv, FieldsPastTheRulersEndAreKeptAndDoNotOverlapEachOther) {
    // Fourteen columns: Low ends, and Close and Volume lie, past the ruler's
    // 78 cells (the names give way down to 8 columns, no further).
    const std::string longName = "\"" + std::string(30, 'N') + "\"";
    testutil::WriteFile("q.csv", File({
                                     "Symbol,Name,Exchange,Currency,Date,Open,Bid,Ask,Prev,High,Low,Close,Adj Close,Volume",
                                     "ACME," + longName + ",NYSE,USD,2026-12-14,12,12,12,12,12.5,12,12.25,12.25,12500",
                                     "GAMMA," + longName + ",NYSE,USD,2026-12-14,100,100,100,100,100.5,99.25,100,100,250",
                                 }));
    Program run;
    run.Name("q.csv");
    run.Mark(1, 0);   // the symbol marked again: no field overlaps another
    run.Add(Key(kEsc, "Configuration Setup", "DELIMITING ERROR"));
    run.Summary();
    EXPECT_EQ(run.Run().program, "vxmain");
    run.ExpectAllDone();
    EXPECT_EQ(testutil::ReadFile(infeed::kDelimitedMaskFile), "1\r\n5\r\n10\r\n11\r\n12\r\n14\r\n");
    EXPECT_EQ(Posted(), Expect({{"ACME", {12.25f}}, {"GAMMA", {100}}}));
}

// A saved mask for "Name,Date,High,Low,Close,Volume" files.
const char* const kNameMask = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n";

std::string Day(const char* name, const char* date, const char* close) {
    return std::string("\"") + name + "\"," + date + ",1000,1," + close + ",100";
}

TEST_F(Csv, APickedNameIsKeptUsedAndCanBeForgotten) {
    testutil::WriteFile(infeed::kDelimitedMaskFile, kNameMask);
    // Day 1: BLUE CORP is no stock's name; BETA is picked and kept for it.
    testutil::WriteFile("q.csv", File({Day("BLUE CORP", "12/14/26", "5"), Day("ACME", "12/14/26", "7")}));
    {
        Program run;
        run.Name("q.csv");
        run.Add(Key('B', "kept for it."));
        run.Add(Key(kEnter, "F4 forgets."));
        run.Add(Key('a', "Accept"));
        run.Summary();
        EXPECT_EQ(run.Run().program, "vxmain");
        run.ExpectAllDone();
    }
    EXPECT_EQ(testutil::ReadFile(infeed::kPairingFile), "\"BLUE CORP\",\"BETA\"\r\n");
    // Day 2: posted to BETA without asking.
    testutil::WriteFile("q.csv", File({Day("BLUE CORP", "12/15/26", "6")}));
    {
        Program run;
        run.Name("q.csv");
        run.Summary();
        EXPECT_EQ(run.Run().program, "vxmain");
        run.ExpectAllDone();
    }
    // Day 3: RED CORP goes to GAMMA, but F4 says not to keep it.
    testutil::WriteFile("q.csv", File({Day("RED CORP", "12/16/26", "8")}));
    {
        Program run;
        run.Name("q.csv");
        run.Add(Key(kit::kKeyF4, "kept for it."));
        run.Add(Key('G', "not kept."));
        run.Add(Key(kEnter));
        run.Add(Key('a', "Accept"));
        run.Summary();
        EXPECT_EQ(run.Run().program, "vxmain");
        run.ExpectAllDone();
    }
    EXPECT_EQ(testutil::ReadFile(infeed::kPairingFile), "\"BLUE CORP\",\"BETA\"\r\n");
    // Day 4: RED CORP is asked about again (Esc discards it).
    testutil::WriteFile("q.csv", File({Day("RED CORP", "12/17/26", "9")}));
    {
        Program run;
        run.Name("q.csv");
        run.Add(Key(kEsc, "Stock Infeed Pointer"));
        run.Summary();
        EXPECT_EQ(run.Run().program, "vxmain");
        run.ExpectAllDone();
    }
    EXPECT_EQ(Posted(), Expect({{"ACME", {7}}, {"BETA", {5, 6}}, {"GAMMA", {8}}}));
}

TEST_F(Csv, AStockOfTheNameItselfComesBeforeAPairing) {
    testutil::WriteFile(infeed::kDelimitedMaskFile, kNameMask);
    testutil::WriteFile(infeed::kPairingFile, "\"ACME\",\"BETA\"\r\n");
    testutil::WriteFile("q.csv", File({Day("ACME", "12/14/26", "7")}));
    Program run;
    run.Name("q.csv");
    run.Summary();
    EXPECT_EQ(run.Run().program, "vxmain");
    run.ExpectAllDone();
    EXPECT_EQ(Posted(), Expect({{"ACME", {7}}}));
}

TEST_F(Csv, ADamagedPairingFileIsSaidSoAndNeitherUsedNorWritten) {
    testutil::WriteFile(infeed::kDelimitedMaskFile, kNameMask);
    const std::string damaged = "\"BLUE CORP\",\"BETA\"\r\n\"RED CORP\",GAMMA\r\n";
    testutil::WriteFile(infeed::kPairingFile, damaged);
    testutil::WriteFile("q.csv", File({Day("BLUE CORP", "12/14/26", "5")}));
    Program run;
    run.Name("q.csv");
    run.Add(Key(' ', "NAMEPAIR.DAT IS DAMAGED."));
    run.Add(Key(kit::kKeyF4, "Names cannot"));   // nothing to change
    run.Add(Key(kEnter, "be kept."));              // ACME, the bar's first stock
    run.Add(Key('a', "Accept"));
    run.Summary();
    EXPECT_EQ(run.Run().program, "vxmain");
    run.ExpectAllDone();
    EXPECT_EQ(testutil::ReadFile(infeed::kPairingFile), damaged);
    EXPECT_EQ(Posted(), Expect({{"ACME", {5}}}));
}

TEST_F(Csv, APairingThatCannotBeWrittenIsSaidSoAndTheLineStillPosts) {
    testutil::WriteFile(infeed::kDelimitedMaskFile, kNameMask);
    testutil::WriteFile(infeed::kPairingFile, "\"RED CORP\",\"GAMMA\"\r\n");
    testutil::WriteFile("q.csv", File({Day("BLUE CORP", "12/14/26", "5"), Day("BLUE CORP", "12/15/26", "6")}));
    atomicfile::SetStepHook([](atomicfile::Step step) { return step == atomicfile::Step::Write ? ENOSPC : 0; });
    Program run;
    run.Name("q.csv");
    run.Add(Key('B', "kept for it."));
    run.Add(Key(kEnter));
    run.Add(Key('a', "Accept"));
    run.Add(Key(' ', "NAME NOT KEPT"));
    run.Summary();
    EXPECT_EQ(run.Run().program, "vxmain");
    atomicfile::SetStepHook(nullptr);
    run.ExpectAllDone();
    EXPECT_EQ(testutil::ReadFile(infeed::kPairingFile), "\"RED CORP\",\"GAMMA\"\r\n");
    EXPECT_FALSE(testutil::FileExists(std::string(infeed::kPairingFile) + ".tmp"));
    EXPECT_EQ(Posted(), Expect({{"BETA", {5, 6}}}));
}

TEST_F(Csv, F5SkipsEveryNameNoStockOrPairingHas) {
    testutil::WriteFile(infeed::kDelimitedMaskFile, kNameMask);
    testutil::WriteFile(infeed::kPairingFile, "\"BLUE CORP\",\"GAMMA\"\r\n");
    testutil::WriteFile("q.csv", File({
                                     Day("ACME", "12/14/26", "7"),
                                     Day("X1", "12/14/26", "1"),
                                     Day("X2", "12/14/26", "2"),
                                     Day("BETA", "12/14/26", "3"),
                                     Day("X1", "12/15/26", "1"),
                                     Day("", "12/15/26", "1"),   // no name: left out as before
                                     Day("BLUE CORP", "12/14/26", "4"),
                                     Day("X3", "12/15/26", "1"),
                                 }));
    Program run;
    run.Name("q.csv");
    run.Add(Key(kit::kKeyF5, "F5 skips all"));   // the only key the stock list needs
    run.Add(steps::Do([] { EXPECT_TRUE(steps::OnScreen("skipped: name not held")); }, kEnter, "IMPORT SUMMARY"));
    EXPECT_EQ(run.Run().program, "vxmain");
    run.ExpectAllDone();
    EXPECT_EQ(Posted(), Expect({{"ACME", {7}}, {"BETA", {3}}, {"GAMMA", {4}}}));
}

// ---- choosing the file ------------------------------------------------------------

class FileList : public infeedtest::StockDir {
protected:
    static void Touch(const std::string& path, const std::string& content, time_t when) {
        testutil::WriteFile(path, content);
        const timeval t[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimes(path.c_str(), t), 0);
    }
};

TEST_F(FileList, FoldersByNameThenFilesNewestFirst) {
    ASSERT_EQ(::mkdir("zdir", 0755), 0);
    ASSERT_EQ(::mkdir("adir", 0755), 0);
    Touch("old.csv", "1", 1000000);
    Touch("new.csv", "12345", 3000000);
    Touch("b-mid.csv", "", 2000000);
    Touch("a-mid.csv", "", 2000000);
    Touch(".hidden", "", 4000000);
    Touch("adir/inner.csv", "x", 1000000);
    std::vector<std::string> names;
    for (const infeed::FileEntry& e : infeed::ListFolder("")) names.push_back(e.name);
    // The stock files of the fixture are older than none of these: they were
    // written now, so they lead the files.
    std::vector<std::string> tail(names.end() - 4, names.end());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3), (std::vector<std::string>{"..", "adir", "zdir"}));
    EXPECT_EQ(tail, (std::vector<std::string>{"new.csv", "a-mid.csv", "b-mid.csv", "old.csv"}));
    const std::vector<infeed::FileEntry> inner = infeed::ListFolder("adir/");
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_EQ(inner[1].name, "inner.csv");
    EXPECT_EQ(inner[1].size, 1);

    infeed::FileEntry big{"a-file-name-much-longer-than-seventeen-characters-and-the-column.csv", false, 1234567, 0};
    const std::string row = infeed::EntryText(big, 66);
    EXPECT_EQ(row.size(), 66u);
    EXPECT_NE(row.find(" a-file-name-much-longer-than-seve~ "), std::string::npos) << row;
    EXPECT_NE(row.find("1234567"), std::string::npos);
    EXPECT_NE(infeed::EntryText({"adir", true, 0, 0}, 66).find("<DIR>"), std::string::npos);
}

TEST(ParentFolder, UpFromAnyRelativeFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "../"}, {"sub/", ""}, {"a/b/", "a/"}, {"../", "../../"}, {"../x/", "../"}, {"../../", "../../../"},
    };
    for (auto [from, want] : cases) EXPECT_EQ(infeed::ParentFolder(from), want) << from;
}

constexpr const char* kLongName = "downloads/quotes-for-2026-12-14.txt";

TEST_F(FileList, AFileIsPickedFromTheListThroughAFolder) {
    ASSERT_EQ(::mkdir("downloads", 0755), 0);
    testutil::WriteFile(kLongName, File({Quote("ACME", "12/14/26", "12.5", "12", "12.25", "12,500")}));
    testutil::WriteFile(infeed::kMaskFile, infeedtest::kDemoBytes);
    Program run;
    run.Add(Key(kit::kKeyF2, "F2: choose from a list of the files"));
    run.Add(Key(kit::kKeyHome, "CHOOSE THE QUOTE FILE"));   // the bar from the newest file to ".."
    run.Add(Key(kit::kKeyDown, "<UP>"));
    run.Add(Key(kEnter, "downloads"));                       // into the folder
    run.Add(Key(kEnter, "quotes-for-2026-12-14.txt"));       // its one file, under the bar
    run.Summary();
    EXPECT_EQ(run.Run().program, "vxmain");
    run.ExpectAllDone();
    EXPECT_EQ(Posted(), Expect({{"ACME", {12.25f}}}));
}

TEST_F(FileList, TheListOpensInTheFolderTheFieldNames) {
    ASSERT_EQ(::mkdir("downloads", 0755), 0);
    testutil::WriteFile(kLongName, File({Quote("ACME", "12/14/26", "12.5", "12", "12.25", "12,500")}));
    testutil::WriteFile(infeed::kMaskFile, infeedtest::kDemoBytes);
    Program run;
    for (char c : std::string("downloads/")) run.Add(Key(c));
    run.Add(Key(kit::kKeyF2));
    run.Add(Key(kEnter, "Folder: downloads/"));   // the bar on its newest file
    run.Summary();
    EXPECT_EQ(run.Run().program, "vxmain");
    run.ExpectAllDone();
    EXPECT_EQ(Posted(), Expect({{"ACME", {12.25f}}}));
}

TEST_F(FileList, ANameLongerThanTheFieldIsTypedWholeAndAMissingOneIsNotFound) {
    ASSERT_EQ(::mkdir("downloads", 0755), 0);
    testutil::WriteFile(kLongName, File({Quote("ACME", "12/14/26", "12.5", "12", "12.25", "12,500")}));
    testutil::WriteFile(infeed::kMaskFile, infeedtest::kDemoBytes);
    Program run;
    run.Name("downloads/quotes-for-2026-12-15.txt");
    // The field shows the name's end, selected again after the message; End
    // keeps it, Backspace and one digit mend it.
    run.Add(Key(kit::kKeyEnd, "FILE NOT FOUND"));
    run.Add(Key(kit::kKeyBackspace));
    run.Add(Key(kit::kKeyBackspace));
    run.Add(Key(kit::kKeyBackspace));
    run.Add(Key(kit::kKeyBackspace));
    run.Add(Key(kit::kKeyBackspace));
    run.Add(Key('4'));
    run.Add(Key('.'));
    run.Add(Key('t'));
    run.Add(Key('x'));
    run.Add(Key('t', "2026-12-1"));
    run.Add(Key(kEnter));
    run.Summary();
    EXPECT_EQ(run.Run().program, "vxmain");
    run.ExpectAllDone();
    EXPECT_EQ(Posted(), Expect({{"ACME", {12.25f}}}));
}

}  // namespace
