// LISTER: the printer port, the printer codes, the history report byte for
// byte against files written by tests/data/make_lister_expected.py, and the
// program's flow (picker, printer check, failures) run in-process on the
// headless backend.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/numtext.h"
#include "common/stockdb.h"
#include "lister/lister.h"
#include "lister/report.h"
#include "platform/kit.h"
#include "platform/printer.h"
#include "platform/script.h"
#include "tests/picker_steps.h"
#include "tests/testutil.h"

namespace {

using steps::Key;

constexpr int kEnter = kit::kKeyEnter;
constexpr int kEsc = kit::kKeyEsc;
constexpr int kDown = kit::kKeyDown;
constexpr int kEnd = kit::kKeyEnd;
constexpr int kUp = kit::kKeyUp;

std::string DataPath(const std::string& name) { return std::string(VX_SOURCE_DIR) + "/tests/data/" + name; }

// ---- the fixture stocks shared with the expected-bytes script ----------------

struct FixtureStock {
    stockdb::StockHeader header;
    std::vector<stockdb::DayRecord> days;
    std::string expectedFile;
};

// The nearest single to the nearest double of a decimal text: the same way
// the script reads the table.
float Single(const std::string& text) { return static_cast<float>(std::strtod(text.c_str(), nullptr)); }

std::vector<FixtureStock> ReadFixture() {
    std::ifstream in(DataPath("lister_fixture.txt"));
    std::vector<FixtureStock> stocks;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string word;
        if (!(ls >> word) || word[0] == '#') continue;
        if (word == "stock") {
            FixtureStock s;
            std::string name, last;
            ls >> name >> s.header.entryMode >> last >> s.expectedFile;
            s.header.name = name;
            s.header.name.resize(10, ' ');
            s.header.lastClose = Single(last);
            s.header.longPeriod = 20;
            s.header.shortPeriod = 5;
            s.header.lookback = 3;
            s.header.lastSignal = 1;
            stocks.push_back(s);
        } else if (word == "day") {
            std::string date, f[6];
            ls >> date >> f[0] >> f[1] >> f[2] >> f[3] >> f[4] >> f[5];
            stockdb::DayRecord d;
            d.date = date == "blank" ? std::string(8, ' ') : date;
            d.high = Single(f[0]);
            d.low = Single(f[1]);
            d.close = Single(f[2]);
            d.volume = Single(f[3]);
            d.shortAverage = Single(f[4]);
            d.longAverage = Single(f[5]);
            d.signal = 3;
            stocks.back().days.push_back(d);
        }
    }
    return stocks;
}

// Writes stock.idx, stock.hdr and stock.dat in the current directory, the
// stocks listed in the order given, each with its 100 slots from baseRecord
// 1, 101, 201, ... and header records in reverse order so that list order
// and record order differ.
void WriteDatabase(std::vector<FixtureStock> stocks) {
    std::string idx, hdr(stocks.size() * stockdb::kHeaderSize, '\0'), dat;
    for (std::size_t i = 0; i < stocks.size(); ++i) {
        FixtureStock& s = stocks[i];
        std::size_t recNo = stocks.size() - i;
        s.header.baseRecord = static_cast<std::int16_t>(1 + 100 * i);
        stockdb::HeaderBytes hb = stockdb::EncodeHeader(s.header);
        hdr.replace((recNo - 1) * stockdb::kHeaderSize, stockdb::kHeaderSize,
                    reinterpret_cast<const char*>(hb.data()), hb.size());
        idx += std::to_string(recNo) + "\r\n";
        for (const stockdb::DayRecord& d : s.days) {
            stockdb::DayBytes db = stockdb::EncodeDay(d);
            dat.append(reinterpret_cast<const char*>(db.data()), db.size());
        }
    }
    testutil::WriteFile("stock.idx", idx);
    testutil::WriteFile("stock.hdr", hdr);
    testutil::WriteFile("stock.dat", dat);
}

std::string CodesOneToThirty() {
    std::string t;
    for (int i = 1; i <= 30; ++i) t += std::to_string(i) + (i % 10 == 0 ? "\r\n" : ",");
    return t;
}

// Where the first difference of two byte strings is, with some context.
std::string FirstDifference(const std::string& got, const std::string& want) {
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    if (i == got.size() && i == want.size()) return "";
    auto show = [](const std::string& s, std::size_t at) {
        std::string r;
        std::size_t from = at > 40 ? at - 40 : 0;
        for (std::size_t j = from; j < s.size() && j < at + 40; ++j) {
            unsigned char c = static_cast<unsigned char>(s[j]);
            if (j == at) r += "[HERE]";
            if (c >= 32 && c < 127) r += static_cast<char>(c);
            else r += "<" + std::to_string(c) + ">";
        }
        return r;
    };
    return "sizes " + std::to_string(got.size()) + " / " + std::to_string(want.size()) +
           ", first difference at byte " + std::to_string(i) + "\n got: " + show(got, i) +
           "\nwant: " + show(want, i);
}

// The names in the "Stock :" lines of a printer stream, one per page.
std::vector<std::string> PrintedStockPages(const std::string& stream) {
    std::vector<std::string> names;
    const std::string label = "                     Stock :";
    for (std::size_t at = stream.find(label); at != std::string::npos; at = stream.find(label, at + 1)) {
        std::string name = stream.substr(at + label.size(), 10);
        name.erase(name.find_last_not_of(' ') + 1);
        names.push_back(name);
    }
    return names;
}

// ---- a scratch directory as the current directory, and a printer file in it ----

class ListerDir : public testutil::ScratchCwd {
protected:
    void SetUp() override {
        ScratchCwd::SetUp();
        unsetenv("VX_LPT1");
        plat::PrinterReset();
    }
    void TearDown() override {
        plat::PrinterReset();
        unsetenv("VX_LPT1");
        ScratchCwd::TearDown();
    }
};

// LISTER started from the menu on the fixture stocks, printer to "printer.out".
class ListerRun : public ListerDir {
protected:
    void SetUp() override {
        ListerDir::SetUp();
        stocks_ = ReadFixture();
        ASSERT_EQ(stocks_.size(), 3u);
        for (const FixtureStock& s : stocks_) ASSERT_EQ(s.days.size(), 100u);
        plat::PrinterSetFile(Path("printer.out"));
        testutil::WriteFile("default.dat", CodesOneToThirty());
    }

    // Five stocks: the fixture's three and two more with BETA's days.
    void UseFiveStocks() {
        FixtureStock d = stocks_[1], e = stocks_[1];
        d.header.name = "DELTA     ";
        e.header.name = "ECHO      ";
        stocks_.push_back(d);
        stocks_.push_back(e);
    }

    // Runs LISTER on the backend of the test's steps::Runner.
    Handoff RunLister() {
        WriteDatabase(stocks_);
        HandoverBlock block;
        block.StartedFromMenu = 1;
        return lister::Run(block);
    }

    std::string Printed() { return testutil::ReadFile(Path("printer.out")); }
    std::string Expected(const FixtureStock& s) { return testutil::ReadFile(DataPath(s.expectedFile)); }

    std::vector<FixtureStock> stocks_;
};

// ---- the printer port ------------------------------------------------------------

// LPT1 to a print command instead of the test's printer file.
void UsePrintCommand(const std::string& command) {
    plat::PrinterReset();
    setenv("VX_LPT1", ("|" + command).c_str(), 1);
}

TEST(PrinterStatusRule, RawStatusByteGivesZeroUnlessErrorOrPaperBitIsSet) {
    struct Case {
        int raw;
        int status;
    };
    const Case cases[] = {
        {0x90, 0x00},  // ready, selected
        {0x10, 0x00},  // busy bits are not looked at
        {0x00, 0x00},
        {0x20, 0x00},  // out-of-paper alone reads as ready after the inversion
        {0x28, 0x08},
        {0x08, 0x28},  // I/O error
        {0x30, 0x10},
        {0x18, 0x38},
        {0xB8, 0x98},
        {0xFF, 0xDF},
    };
    for (const Case& c : cases) {
        plat::PrinterReset();
        plat::PrinterSetRawStatus(c.raw);
        EXPECT_EQ(plat::PrinterStatus(1), c.status) << "raw byte " << c.raw;
    }
    plat::PrinterReset();
}

TEST_F(ListerDir, PrinterRawStatusAnswersOnceThenTheDestinationDecides) {
    plat::PrinterSetFile(Path("missing-dir/out.prn"));
    plat::PrinterSetRawStatus(0x90);
    EXPECT_EQ(plat::PrinterStatus(1), 0);
    EXPECT_EQ(plat::PrinterStatus(1), 0x28);   // the directory is not there
    EXPECT_FALSE(plat::PrinterWrite("x"));
    ASSERT_EQ(mkdir(Path("missing-dir").c_str(), 0755), 0);
    EXPECT_EQ(plat::PrinterStatus(1), 0);
    EXPECT_FALSE(testutil::FileExists(Path("missing-dir/out.prn"))) << "the check created the file";
    EXPECT_EQ(plat::PrinterStatus(2), 0x28) << "only LPT1 is there";
}

TEST_F(ListerDir, PrinterDestinationsAppendJobs) {
    struct Case {
        const char* name;
        const char* lpt1;       // VX_LPT1, or null
        const char* setFile;    // PrinterSetFile, or null
        const char* target;     // file that must receive the bytes
    };
    const Case cases[] = {
        {"default file in the current directory", nullptr, nullptr, "lpt1.prn"},
        {"VX_LPT1 as a path", "viaenv.prn", nullptr, "viaenv.prn"},
        {"VX_LPT1 as a print command", "|cat >> piped.prn", nullptr, "piped.prn"},
        {"the set file wins over VX_LPT1", "viaenv2.prn", "setfile.prn", "setfile.prn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::PrinterReset();
        if (c.lpt1) setenv("VX_LPT1", c.lpt1, 1);
        else unsetenv("VX_LPT1");
        if (c.setFile) plat::PrinterSetFile(c.setFile);
        EXPECT_EQ(plat::PrinterStatus(1), 0);
        std::string job1("AB\0\r\n\x0c", 6), job2 = "second job\r\n";
        EXPECT_TRUE(plat::PrinterWrite(job1));
        EXPECT_TRUE(plat::PrinterWrite("more"));
        EXPECT_TRUE(plat::PrinterFlush());
        EXPECT_TRUE(plat::PrinterWrite(job2));
        EXPECT_TRUE(plat::PrinterFlush());
        EXPECT_EQ(testutil::ReadFile(Path(c.target)), job1 + "more" + job2);
    }
}

TEST_F(ListerDir, PrintCommandOutputStaysOffTheScreen) {
    // Whatever a print command writes to its standard output or error would
    // land on the program's terminal; here stdout and stderr go to a file.
    setenv("VX_LPT1", "|echo request id is 42; echo trouble >&2; cat > piped.prn", 1);
    std::fflush(stdout);
    std::fflush(stderr);
    int savedOut = dup(1), savedErr = dup(2);
    FILE* capture = std::fopen(Path("terminal.txt").c_str(), "w");
    ASSERT_NE(capture, nullptr);
    dup2(fileno(capture), 1);
    dup2(fileno(capture), 2);
    bool written = plat::PrinterWrite("page\r\n");
    bool flushed = plat::PrinterFlush();
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    std::fclose(capture);
    EXPECT_TRUE(written);
    EXPECT_TRUE(flushed);
    EXPECT_EQ(testutil::ReadFile(Path("terminal.txt")), "");
    EXPECT_EQ(testutil::ReadFile(Path("piped.prn")), "page\r\n");
}

TEST_F(ListerDir, PrinterReportsFailingDestinations) {
    struct Case {
        const char* name;
        const char* lpt1;
        bool statusReady;
    };
    const Case cases[] = {
        {"a device that takes no bytes", "/dev/full", true},
        {"a print command that fails", "|cat > /dev/null; exit 3", true},
        {"a print command that reads nothing", "|exit 0", true},
        {"a directory", "/", false},
        {"an empty print command", "|  ", false},
    };
    std::string big(1 << 20, 'x');   // more than a pipe holds
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::PrinterReset();
        setenv("VX_LPT1", c.lpt1, 1);
        EXPECT_EQ(plat::PrinterStatus(1) == 0, c.statusReady);
        bool written = plat::PrinterWrite(big);
        bool flushed = plat::PrinterFlush();
        EXPECT_FALSE(written && flushed);
    }
}

// ---- default.dat -------------------------------------------------------------------

TEST(PrinterCodes, GroupsMakeTheFourStrings) {
    lister::ReportCodes codes;
    ASSERT_EQ(lister::ParsePrinterCodes(CodesOneToThirty(), codes), lister::CodesError::None);
    auto bytes = [](std::initializer_list<int> list) {
        std::string s;
        for (int c : list) s += static_cast<char>(c);
        return s;
    };
    EXPECT_EQ(codes.RiseCode, bytes({1, 2, 3, 4, 5, 21, 22, 23, 24, 25}));
    EXPECT_EQ(codes.FallCode, bytes({11, 12, 13, 14, 15}));
    EXPECT_EQ(codes.ValueEndCodes, bytes({16, 17, 18, 19, 20, 6, 7, 8, 9, 10, 26, 27, 28, 29, 30}));
    EXPECT_EQ(codes.PageStartCodes, bytes({16, 17, 18, 19, 20, 1, 2, 3, 4, 5, 21, 22, 23, 24, 25}));
}

TEST(PrinterCodes, ReadingRules) {
    std::string thirty0 = "0";
    for (int i = 1; i < 30; ++i) thirty0 += ",0";
    std::string twentyNine = thirty0.substr(0, thirty0.size() - 2);
    struct Case {
        const char* name;
        std::string text;
        lister::CodesError result;
        std::string fallCode;   // group 3 when read (codes of 0 send nothing)
    };
    const Case cases[] = {
        {"zeros send nothing", thirty0, lister::CodesError::None, ""},
        {"blanks and line ends separate",
         "27 64 0 0 0\n1 2 3 4 5\r\n200 201 202 203 204\n 9 9 9 9 9\n8 8 8 8 8\n7 7 7 7 7\n",
         lister::CodesError::None, "\xC8\xC9\xCA\xCB\xCC"},
        {"a zero between codes drops out", std::string("0,0,0,0,0,0,0,0,0,0,27,0,0,69,0") + thirty0.substr(29),
         lister::CodesError::None, "\x1B" "E"},
        {"anything after the 30th number is not read", thirty0 + ",999,junk", lister::CodesError::None, ""},
        {"a Ctrl-Z ends the text", thirty0 + "\x1a" "junk", lister::CodesError::None, ""},
        {"255 is the largest code", std::string("0,0,0,0,0,0,0,0,0,0,255") + thirty0.substr(21),
         lister::CodesError::None, "\xFF"},
        {"fewer than 30", twentyNine, lister::CodesError::Malformed, ""},
        {"empty", "", lister::CodesError::Malformed, ""},
        {"a text item", "1,2,x" + thirty0.substr(5), lister::CodesError::Malformed, ""},
        {"a decimal point", "1.5" + thirty0.substr(1), lister::CodesError::Malformed, ""},
        {"256", "256" + thirty0.substr(1), lister::CodesError::Malformed, ""},
        {"a negative code", "-1" + thirty0.substr(1), lister::CodesError::Malformed, ""},
        {"a huge number", "99999999999999999999" + thirty0.substr(1), lister::CodesError::Malformed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lister::ReportCodes codes;
        codes.FallCode = "unchanged";
        EXPECT_EQ(lister::ParsePrinterCodes(c.text, codes), c.result);
        if (c.result == lister::CodesError::None) {
            EXPECT_EQ(codes.FallCode, c.fallCode);
        } else {
            EXPECT_EQ(codes.FallCode, "unchanged");
        }
    }
}

// ---- number forms ------------------------------------------------------------

TEST(ReportNumber, MatchesTheGeneralFixedForm) {
    // Halves on the stored value, a minus sign taking a place, values that
    // round to zero, too wide for the form, and a deterministic spread of
    // singles over the magnitudes a report meets.
    std::vector<float> values = {0.0f, -0.0f, 0.125f, 2.675f, 0.255f, 0.005f, -0.005f, -0.004f,
                                 0.995f, 9999.994f, 9999.995f, -999.99f, -999.995f, 12345.5f,
                                 -5.5f, 1e9f, 12345678901.0f, 0.5f, 1.5f, 2.5f, -2.5f, 1e-30f};
    std::uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        float mantissa = static_cast<float>(seed >> 8) / 16777216.0f;
        float v = std::ldexp(mantissa, static_cast<int>(seed % 40) - 8);
        values.push_back(seed & 1 ? -v : v);
    }
    for (float v : values) {
        ASSERT_EQ(lister::ReportNumber(v, 7, 2), UsingNumber(static_cast<double>(v), 7, 2)) << v;
        ASSERT_EQ(lister::ReportNumber(v, 10, 0), UsingNumber(static_cast<double>(v), 10, 0)) << v;
    }
}

// ---- the report, byte for byte ----------------------------------------------------

// One report per entry mode: ACME keeps full prices, BETA volume and close,
// BOLT the close only. The table holds filler days, an unfilled inserted
// day, rises, falls, exact ties, four-decimal ties that differ beyond the
// fourth decimal, a four-decimal rise hidden by the two-decimal form,
// halves, negative averages and values too wide for their form.
TEST_F(ListerRun, ReportMatchesTheExpectedBytesForEachEntryMode) {
    for (std::size_t k = 1; k <= stocks_.size(); ++k) {
        const FixtureStock& s = stocks_[k - 1];
        SCOPED_TRACE(s.expectedFile);
        std::remove(Path("printer.out").c_str());
        steps::Runner run;
        for (std::size_t i = 1; i < k; ++i) run.Add(Key(kDown));
        run.Add(Key(kEnter, "Stock Printing Mode"));
        run.Add(Key(kEnter, "Accept"));
        run.Add(Key(kEsc, "Stock Printing Mode"));
        Handoff h = RunLister();
        EXPECT_EQ(h.program, "VXMAIN");
        EXPECT_TRUE(h.withBlock);
        std::string want = Expected(s);
        ASSERT_FALSE(want.empty());
        std::string got = Printed();
        EXPECT_TRUE(got == want) << FirstDifference(got, want);
        EXPECT_EQ(run.Backend().Beeps(), 0);
        run.ExpectAllDone();
    }
}

TEST_F(ListerRun, ReportPagesBreakAfterSlots45And91) {
    lister::ReportCodes codes;
    ASSERT_EQ(lister::ParsePrinterCodes(CodesOneToThirty(), codes), lister::CodesError::None);
    lister::ReportData data;
    data.header = stocks_[0].header;
    for (int i = 0; i < 100; ++i) {
        stockdb::DayRecord d;
        d.date = "DAY" + std::to_string(100 + i).substr(1) + "   ";
        d.longAverage = static_cast<float>(i);
        data.days[static_cast<std::size_t>(i)] = d;
    }
    std::string r = lister::FormatReport(data, codes);
    const std::string ff = "\x0c\r\n";
    std::vector<std::size_t> at;
    for (std::size_t p = r.find(ff); p != std::string::npos; p = r.find(ff, p + 1)) at.push_back(p);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[2], r.size() - 3) << "the last form feed line ends the report";
    // Each break follows the line of slot 45 / 91 and its codes, and is
    // followed by the heading whose index is that slot's long average.
    const std::string lineEnd = "\r\n" + codes.ValueEndCodes;
    EXPECT_EQ(r.rfind(" DAY45", at[0]), r.rfind(" DAY", at[0]));
    EXPECT_EQ(r.substr(at[0] - lineEnd.size(), lineEnd.size()), lineEnd);
    EXPECT_EQ(r.substr(at[0] + 3, codes.PageStartCodes.size()), codes.PageStartCodes);
    EXPECT_NE(r.find("    Current Long Term Index: 45 \r\n", at[0]), std::string::npos);
    EXPECT_EQ(r.rfind(" DAY91", at[1]), r.rfind(" DAY", at[1]));
    EXPECT_NE(r.find("    Current Long Term Index: 91 \r\n", at[1]), std::string::npos);
    EXPECT_LT(r.find(" DAY99", at[1]), at[2]);
    EXPECT_LT(r.find("    Current Long Term Index: 0 \r\n"), at[0]) << "first page: slot 0's long average";
}

TEST_F(ListerRun, FilesAndCodesAreReadAnewForEachReport) {
    // Between the two reports of ACME, default.dat gets other codes and the
    // newest close changes; the second report must show both.
    std::string newCodes;
    for (int i = 101; i <= 130; ++i) newCodes += std::to_string(i) + " ";
    steps::Runner run;
    run.Add(Key(kEnter));
    run.Add(Key(kEnter));
    run.Add(steps::Do(
        [&] {
            testutil::WriteFile("default.dat", newCodes);
            stockdb::RecordFile dat;
            ASSERT_TRUE(stockdb::OpenRecords(dat, "stock.dat", stockdb::kDaySize, true));
            stockdb::DayRecord d;
            ASSERT_TRUE(stockdb::ReadSlot(dat, 1, 99, d));
            d.close = 4321.5f;
            ASSERT_TRUE(stockdb::WriteSlot(dat, 1, 99, d));
            stockdb::CloseRecords(dat);
        },
        kUp));
    run.Add(Key(kEnter));
    run.Add(Key(kEnter));
    run.Add(Key(kEsc));
    RunLister();
    std::string all = Printed();
    std::string first = Expected(stocks_[0]);
    ASSERT_GT(all.size(), first.size());
    EXPECT_EQ(all.substr(0, first.size()), first);
    std::string second = all.substr(first.size());
    // Group 4 of the codes 101..130 is 116..120.
    EXPECT_EQ(second.substr(0, 3), "\x74\x75\x76") << "page start codes from the new default.dat";
    EXPECT_NE(second.find("4321.50"), std::string::npos);
    EXPECT_EQ(first.find("4321.50"), std::string::npos);
    run.ExpectAllDone();
}

// ---- what the user is told after a report --------------------------------------------

// With every code 0 the report is plain text: nothing below a blank but the
// line ends and form feeds. The row under the picker then tells where the
// report went and how big it was.
TEST_F(ListerRun, EmptyCodesGivePlainTextAndTheStatusRowSaysWhereItWent) {
    std::string zeros = "0";
    for (int i = 1; i < 30; ++i) zeros += ",0";
    struct Case {
        const char* name;
        const char* lpt1;       // VX_LPT1, or null for the printer file "printer.out"
        const char* received;   // the file that gets the bytes
        const char* where;
    };
    const Case cases[] = {
        {"a file", nullptr, "printer.out", "SENT TO FILE printer.out"},
        {"a print command", "|cat > piped.prn", "piped.prn", "SENT TO COMMAND cat > piped.prn"},
        {"a device", "/dev/null", nullptr, "SENT TO DEVICE /dev/null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::WriteFile("default.dat", zeros);
        plat::PrinterReset();
        if (c.lpt1) setenv("VX_LPT1", c.lpt1, 1);
        else plat::PrinterSetFile("printer.out");
        std::string shown;
        steps::Runner run;
        run.Add(Key(kEnter, "Stock Printing Mode"));
        run.Add(Key(kEnter, "Accept"));
        run.Add(steps::Do([&] { shown = script::RowText(kit::CurrentScreen(), kit::kRows - 1); }, kEsc,
                          "Stock Printing Mode"));
        RunLister();
        run.ExpectAllDone();
        unsetenv("VX_LPT1");
        if (c.received) {
            const std::string got = testutil::ReadFile(c.received);
            ASSERT_FALSE(got.empty());
            int pages = 0;
            for (char ch : got) {
                const auto u = static_cast<unsigned char>(ch);
                ASSERT_TRUE(u >= 0x20 || ch == '\r' || ch == '\n' || ch == '\f') << "byte " << int{u};
                pages += ch == '\f';
            }
            EXPECT_EQ(pages, 3);
            std::string size = std::to_string(got.size());
            size.insert(size.size() - 3, ",");
            EXPECT_NE(shown.find("ACME: " + size + " BYTES, 3 PAGES " + c.where), std::string::npos) << shown;
            std::remove(c.received);
        } else {
            EXPECT_NE(shown.find("ACME: "), std::string::npos) << shown;
            EXPECT_NE(shown.find(" BYTES, 3 PAGES " + std::string(c.where)), std::string::npos) << shown;
        }
    }
}

TEST(ListerSentLine, LongDestinationsKeepTheirStartAndEnd) {
    const std::string where = "FILE /home/someone/very/deep/folder/structure/for/reports/of/the/day/acme-history.prn";
    const std::string line = lister::SentLine("ACME", 12345, 3, false, where);
    EXPECT_LE(line.size(), 78u);
    EXPECT_EQ(line.rfind("ACME: 12,345 BYTES, 3 PAGES SENT TO FILE /home/", 0), 0u) << line;
    EXPECT_NE(line.find("..."), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 16), "acme-history.prn") << line;
    EXPECT_EQ(lister::SentLine("BETA", 999, 1, false, "FILE x"), "BETA: 999 BYTES, 1 PAGE SENT TO FILE x");
    EXPECT_EQ(lister::SentLine("BETA", 1234567, 3, true, "COMMAND lp"),
              "BETA: REPORT STOPPED, PART OF 1,234,567 BYTES SENT TO COMMAND lp");
}

// ---- the program's flow ----------------------------------------------------------

TEST_F(ListerRun, BarComesBackOnTheStockAfterTheOnePrinted) {
    UseFiveStocks();
    steps::Runner run;
    // The third stock, then Enter twice on wherever the bar is, then the
    // fifth and again wherever the bar is.
    run.Add({Key(kDown), Key(kDown), Key(kEnter), Key(kEnter)});
    run.Add({Key(kEnter), Key(kEnter)});
    run.Add({Key(kEnd), Key(kEnter), Key(kEnter)});
    run.Add({Key(kEnter), Key(kEnter)});
    run.Add(Key(kEsc));
    RunLister();
    std::vector<std::string> pages = PrintedStockPages(Printed());
    std::vector<std::string> reports;
    for (std::size_t i = 0; i < pages.size(); i += 3) reports.push_back(pages[i]);
    EXPECT_EQ(pages.size(), 12u);
    EXPECT_EQ(reports, (std::vector<std::string>{"BOLT", "DELTA", "ECHO", "ECHO"}));
    run.ExpectAllDone();
}

TEST_F(ListerRun, NotReadyPrinterIsAskedForUntilItCanPrint) {
    struct Case {
        const char* name;
        int rawStatus;           // -1: none, the destination decides from the start
        bool spoolDirMissing;    // the printer file's directory appears only after a key
        int beeps;
    };
    const Case cases[] = {
        {"status byte with I/O error, then ready", 0x08, false, 1},
        {"status byte 0x28, then ready", 0x28, false, 1},
        {"status byte 0x20 reads as ready", 0x20, false, 0},
        {"destination missing until the user puts it right", -1, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::PrinterReset();
        std::string target = c.spoolDirMissing ? Path("spool/out.prn") : Path("printer.out");
        std::remove(target.c_str());
        plat::PrinterSetFile(target);
        if (c.rawStatus >= 0) plat::PrinterSetRawStatus(c.rawStatus);
        steps::Runner run;
        run.Add(Key(kEnter));
        run.Add(Key(kEnter));
        for (int i = 0; i < c.beeps; ++i) {
            bool last = i + 1 == c.beeps;
            std::string dir = Path("spool");
            steps::Step s = steps::Do(
                [=] {
                    if (last && c.spoolDirMissing) mkdir(dir.c_str(), 0755);
                },
                ' ', "YOUR PRINTER ON LPT1 IS NOT READY");
            run.Add(s);
        }
        run.Add(Key(kEsc, "Stock Printing Mode", "NOT READY"));
        RunLister();
        EXPECT_EQ(run.Backend().Beeps(), c.beeps);
        std::string got = testutil::ReadFile(target);
        std::string want = Expected(stocks_[0]);
        EXPECT_TRUE(got == want) << FirstDifference(got, want);
        run.ExpectAllDone();
    }
}

TEST_F(ListerRun, BadInputIsReportedAndNothingIsPrinted) {
    struct Case {
        const char* name;
        std::function<void()> spoil;   // done once LISTER has started
        const char* message;
    };
    const Case cases[] = {
        {"default.dat missing", [] { std::remove("default.dat"); }, "DEFAULT.DAT IS MISSING"},
        {"default.dat with 29 codes", [] { testutil::WriteFile("default.dat", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29"); },
         "DEFAULT.DAT NEEDS 30 CODES,"},
        {"default.dat with a code of 300", [] { testutil::WriteFile("default.dat", "300," + CodesOneToThirty()); },
         "DEFAULT.DAT NEEDS 30 CODES,"},
        {"stock.dat missing", [] { std::remove("stock.dat"); }, "STOCK DATA FILES ARE MISSING"},
        {"stock.hdr missing", [] { std::remove("stock.hdr"); }, "STOCK DATA FILES ARE MISSING"},
        {"stock.dat one record short", [] { ASSERT_EQ(truncate("stock.dat", 99 * stockdb::kDaySize), 0); },
         "STOCK DATA FILES ARE MISSING"},
        {"stock.hdr holds no record of the stock", [] { ASSERT_EQ(truncate("stock.hdr", 2 * stockdb::kHeaderSize), 0); },
         "STOCK DATA FILES ARE MISSING"},
        {"printer fails during the report", [] { plat::PrinterSetFile("/dev/full"); },
         "THE PRINTER FAILED DURING THE REPORT"},
        // Once aborted LISTER with an uncaught exception; a FIFO blocked it.
        {"default.dat is a directory", [] { std::remove("default.dat"); mkdir("default.dat", 0755); },
         "DEFAULT.DAT IS NOT A REGULAR FILE"},
        {"default.dat is a FIFO", [] { std::remove("default.dat"); mkfifo("default.dat", 0644); },
         "DEFAULT.DAT IS NOT A REGULAR FILE"},
        {"stock.dat is a directory", [] { std::remove("stock.dat"); mkdir("stock.dat", 0755); },
         "STOCK DATA FILES ARE MISSING"},
        // A print command that fails is a failed report, however it fails.
        {"print command exits non-zero after reading everything",
         [] { UsePrintCommand("cat > /dev/null; exit 3"); }, "THE PRINTER FAILED DURING THE REPORT"},
        {"print command stops reading early", [] { UsePrintCommand("head -c 10 > /dev/null"); },
         "THE PRINTER FAILED DURING THE REPORT"},
        {"print command reads nothing", [] { UsePrintCommand("exit 0"); },
         "THE PRINTER FAILED DURING THE REPORT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("default.dat");
        std::filesystem::remove_all("stock.dat");
        unsetenv("VX_LPT1");
        plat::PrinterReset();
        plat::PrinterSetFile(Path("printer.out"));
        std::remove(Path("printer.out").c_str());
        testutil::WriteFile("default.dat", CodesOneToThirty());
        steps::Runner run;
        // The first stock in the list is stock.hdr record 3 (the last record).
        run.Add(steps::Do(c.spoil, kEnter, "Stock Printing Mode"));
        run.Add(Key(kEnter));
        run.Add(Key(' ', c.message));
        run.Add(Key(kEsc, "Stock Printing Mode", c.message));
        Handoff h = RunLister();
        EXPECT_EQ(h.program, "VXMAIN");
        EXPECT_FALSE(steps::OnScreen("PRESS ANY KEY"));
        EXPECT_EQ(run.Backend().Beeps(), 1);
        EXPECT_EQ(testutil::ReadFile(Path("printer.out")), "");
        run.ExpectAllDone();
    }
}

TEST_F(ListerRun, EscInTheNotReadyWindowGoesBackToThePicker) {
    plat::PrinterSetRawStatus(0x08);
    steps::Runner run;
    run.Add(Key(kEnter));
    run.Add(Key(kEnter));
    run.Add(Key(kEsc, "YOUR PRINTER ON LPT1 IS NOT READY"));
    run.Add(Key(kEsc, "Stock Printing Mode", "NOT READY"));
    Handoff h = RunLister();
    EXPECT_EQ(h.program, "VXMAIN");
    EXPECT_EQ(run.Backend().Beeps(), 1);
    EXPECT_EQ(Printed(), "") << "the abandoned report was printed";
    run.ExpectAllDone();
}

// A print command that never ends: after a moment a notice shows, and Esc
// abandons the report and ends the command.
TEST_F(ListerRun, SlowPrintCommandShowsANoticeAndEscEndsIt) {
    UsePrintCommand("sleep 60");
    steps::Runner run;
    run.Add(Key(kEnter));
    run.Add(Key(kEnter));
    run.Add(Key(kEsc, "PRINTING"));
    run.Add(Key(kEsc, "Stock Printing Mode", "PRINTING"));
    auto start = std::chrono::steady_clock::now();
    Handoff h = RunLister();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(h.program, "VXMAIN");
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(run.Backend().Beeps(), 0) << "an abandoned report is no failure";
    EXPECT_FALSE(steps::OnScreen("FAILED"));
    run.ExpectAllDone();
}

// At the printer port: a slow command runs while the caller watches, a
// command abandoned is ended, and a slow one that reads everything succeeds.
TEST_F(ListerDir, PrintJobsRunStepByStep) {
    UsePrintCommand("sleep 1; cat > slow.prn");
    ASSERT_TRUE(plat::PrinterStart("report\r\n"));
    EXPECT_EQ(plat::PrinterPump(100), plat::PrintState::Running);
    plat::PrintState st = plat::PrintState::Running;
    for (int i = 0; i < 100 && st == plat::PrintState::Running; ++i) st = plat::PrinterPump(100);
    EXPECT_EQ(st, plat::PrintState::Done);
    EXPECT_EQ(testutil::ReadFile(Path("slow.prn")), "report\r\n");

    UsePrintCommand("sleep 60 & echo $! > sleeper.pid; wait");
    ASSERT_TRUE(plat::PrinterStart("report\r\n"));
    for (int i = 0; i < 50 && !testutil::FileExists(Path("sleeper.pid")); ++i) plat::PrinterPump(20);
    EXPECT_EQ(plat::PrinterPump(50), plat::PrintState::Running);
    auto start = std::chrono::steady_clock::now();
    plat::PrinterAbandon();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
    pid_t sleeper = static_cast<pid_t>(std::atol(testutil::ReadFile(Path("sleeper.pid")).c_str()));
    ASSERT_GT(sleeper, 0);
    // Gone, or a zombie left for whoever adopted it.
    auto ended = [sleeper] {
        std::string stat = testutil::ReadFile("/proc/" + std::to_string(sleeper) + "/stat");
        std::size_t paren = stat.rfind(')');
        return stat.empty() || (paren != std::string::npos && stat.compare(paren, 3, ") Z") == 0);
    };
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = ended();
        if (!gone) usleep(10000);
    }
    EXPECT_TRUE(gone) << "the command's own children end with it";
    EXPECT_EQ(plat::PrinterPump(10), plat::PrintState::Failed) << "no job is left";
}

// One stock whose slots run past the end of stock.dat is listed with the
// others; picking it tells so, and the others still print.
TEST_F(ListerRun, StockWithMissingRecordsIsListedAndTheOthersPrint) {
    WriteDatabase(stocks_);
    ASSERT_EQ(truncate("stock.dat", 250 * stockdb::kDaySize), 0);   // BOLT's slots from 201
    steps::Runner run;
    run.Add({Key(kDown, "BOLT"), Key(kDown), Key(kEnter), Key(kEnter)});
    run.Add(Key(' ', "STOCK DATA FILES ARE MISSING"));
    // The bar stands on the stock after the one picked, held on the last.
    run.Add({Key(kUp, "Stock Printing Mode"), Key(kEnter), Key(kEnter)});
    run.Add(Key(kEsc, "Stock Printing Mode"));
    HandoverBlock block;
    block.StartedFromMenu = 1;
    Handoff h = lister::Run(block);
    EXPECT_EQ(h.program, "VXMAIN");
    EXPECT_EQ(block.StockCount, 3);
    EXPECT_EQ(run.Backend().Beeps(), 1);
    std::string got = Printed(), want = Expected(stocks_[1]);
    EXPECT_TRUE(got == want) << FirstDifference(got, want);
    run.ExpectAllDone();
}

TEST_F(ListerDir, VxdriveRunsListerWithItsPrinterOptions) {
    // The built programs end to end: stocks made by the stockdb tool, LISTER
    // driven by vxdrive with a printer that is not ready at first.
    for (const char* name : {"ACME", "BETA", "BOLT"}) {
        ASSERT_EQ(RunHere(testutil::BinPath("stockdb") + " add " + name).status, 0);
    }
    testutil::WriteFile(Path("default.dat"), CodesOneToThirty());
    testutil::WriteFile(Path("menu.blk"), "StartedFromMenu=1\n");
    testutil::WriteFile(Path("s.txt"),
                        "expect Stock Printing Mode\n"
                        "key b\nkey Enter\n"
                        "expect Accept\nkey Enter\n"
                        "expect YOUR PRINTER ON LPT1 IS NOT READY\nkey Space\n"
                        "expect Stock Printing Mode\nkey Esc\n");
    testutil::CommandResult r =
        RunHere(testutil::BinPath("vxdrive") +
                " lister --dir . --script s.txt --block-in menu.blk --printer out.prn --printer-status 0x28");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("exit: start VXMAIN with block\nbeeps: 1\n"), std::string::npos) << r.out;
    std::string printed = testutil::ReadFile(Path("out.prn"));
    EXPECT_EQ(PrintedStockPages(printed), (std::vector<std::string>{"BETA", "BETA", "BETA"}));
    lister::ReportCodes codes;
    ASSERT_EQ(lister::ParsePrinterCodes(CodesOneToThirty(), codes), lister::CodesError::None);
    EXPECT_EQ(printed.substr(0, codes.PageStartCodes.size()), codes.PageStartCodes);
    ASSERT_GE(printed.size(), 3u);
    EXPECT_EQ(printed.substr(printed.size() - 3), "\x0c\r\n");
}

TEST_F(ListerRun, NotStartedFromTheMenuStartsTheBootProgram) {
    WriteDatabase(stocks_);
    steps::Runner run;
    HandoverBlock fresh;
    Handoff h = lister::Run(fresh);
    EXPECT_EQ(h.program, "stock");
    EXPECT_FALSE(h.withBlock);
    EXPECT_FALSE(testutil::FileExists(Path("printer.out")));
    run.ExpectAllDone();
}

}  // namespace
