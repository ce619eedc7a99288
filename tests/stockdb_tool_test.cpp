// The stockdb command-line tool, run as a built program in a scratch directory.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/testutil.h"

namespace {

using testutil::BinPath;
using testutil::Lines;
using testutil::FileExists;
using testutil::ReadFile;
using testutil::WriteFile;

// Wraps an argument in single quotes for the shell, turning each embedded quote into '\'' (close,
// escaped quote, reopen), so ab'c becomes 'ab'\''c'. Spaces, control bytes and empty strings
// therefore reach the tool as exactly one argument each.
std::string Quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// What one run of the tool left behind: the exit status from RunHere, plus the stdout and stderr
// text read back from files. The status stays -1 only if it is never assigned.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Each test gets a fresh scratch directory from the base fixture, so the database files stock.idx,
// stock.hdr, stock.dat and stock.arc start absent.
class StockDbTool : public testutil::ScratchDir {
protected:
    // Builds one shell command from the quoted tool path and the quoted arguments, and sends
    // stdout and stderr to tool.out and tool.err. The two files are read back after the command
    // finishes. Each call overwrites the previous run's output files.
    ToolRun Tool(const std::vector<std::string>& args) const {
        std::string cmd = Quote(BinPath("stockdb"));
        for (const std::string& a : args) cmd += " " + Quote(a);
        // The output files live beside the database but are not part of it.
        cmd += " >tool.out 2>tool.err";
        ToolRun r;
        // Only the status is taken from RunHere here; the text comes from the redirected files
        // rather than from the command result.
        r.status = RunHere(cmd).status;
        r.out = ReadFile(Path("tool.out"));
        r.err = ReadFile(Path("tool.err"));
        return r;
    }

    // Joins the three database files into one string, marking an absent file as " missing" instead
    // of its bytes. Tests compare snapshots before and after a command to prove that nothing was
    // written or created.
    std::string Snapshot() const {
        std::string s;
        for (const char* f : {"stock.idx", "stock.hdr", "stock.dat"}) {
            s += std::string(f) + (FileExists(Path(f)) ? "=" + ReadFile(Path(f)) : std::string(" missing")) + "\n";
        }
        return s;
    }

    // ACME with the defaults, BOLT with every option given.
    void AddTwo() {
        ToolRun a = Tool({"add", "ACME"});
        ASSERT_EQ(a.status, 0) << a.err;
        // BOLT gets values different from ACME's defaults in every header field, so each field's
        // position in stock.hdr is checked.
        ToolRun b = Tool({"add", "BOLT", "--long", "30", "--short", "10", "--lookback", "0", "--mode",
                          "3", "--signal", "1"});
        ASSERT_EQ(b.status, 0) << b.err;
    }
};

// An empty day as `add` writes it: 8 blanks, six zero singles, signal 3.
std::string EmptyDay() { return std::string(8, ' ') + std::string(24, '\0') + std::string("\x03\x00", 2); }

// Pins the on-disk layout. stock.idx lists record numbers 1 and 2 with CR LF ends. stock.hdr holds
// one 26-byte record per stock: a 10-byte space-padded name, then little-endian 16-bit fields with
// a 4-byte lastClose.
TEST_F(StockDbTool, AddWritesTheFilesByteForByte) {
    AddTwo();
    EXPECT_EQ(ReadFile(Path("stock.idx")), "1\r\n2\r\n");

    const std::string hdr =
        // ACME: long 20, short 5, lookback 5, lastClose 0, lastSignal 2, mode 1, base 1
        std::string("ACME      ") +
        std::string("\x14\x00" "\x05\x00" "\x05\x00" "\x00\x00\x00\x00" "\x02\x00" "\x01\x00" "\x01\x00", 16) +
        // BOLT: long 30, short 10, lookback 0, lastClose 0, lastSignal 1, mode 3, base 101
        std::string("BOLT      ") +
        std::string("\x1E\x00" "\x0A\x00" "\x00\x00" "\x00\x00\x00\x00" "\x01\x00" "\x03\x00" "\x65\x00", 16);
    EXPECT_EQ(ReadFile(Path("stock.hdr")), hdr);

    std::string dat;
    // Two stocks of 100 day slots each make 200 records of 34 bytes (8 date, 24, 2 signal), so
    // 6800 bytes.
    for (int r = 0; r < 200; ++r) dat += EmptyDay();
    ASSERT_EQ(dat.size(), 6800u);
    EXPECT_EQ(ReadFile(Path("stock.dat")), dat);
}

// The set and header commands must overwrite exactly one record and leave every other byte of the
// file as it was.
TEST_F(StockDbTool, SetAndHeaderRewriteOneRecordInPlace) {
    AddTwo();
    const std::string hdrBefore = ReadFile(Path("stock.hdr"));
    const std::string datBefore = ReadFile(Path("stock.dat"));

    ToolRun s = Tool({"set", "BOLT", "0", "date=03/15/91", "close=12.5", "volume=1500", "signal=1"});
    ASSERT_EQ(s.status, 0) << s.err;
    // BOLT's slot 0 is record 101, at byte 100 * 34 = 3400.
    const std::string day = std::string("03/15/91") +
                            std::string("\x00\x00\x00\x00" "\x00\x00\x00\x00" "\x00\x00\x48\x41"
                                        "\x00\x80\xBB\x44" "\x00\x00\x00\x00" "\x00\x00\x00\x00"
                                        "\x01\x00", 26);
    std::string dat = ReadFile(Path("stock.dat"));
    ASSERT_EQ(dat.size(), datBefore.size());
    EXPECT_EQ(dat.substr(3400, 34), day);
    // The bytes before BOLT's record and after it (3400 + 34 = 3434) must match the earlier file,
    // so the write touched no neighbour.
    EXPECT_EQ(dat.substr(0, 3400), datBefore.substr(0, 3400));
    EXPECT_EQ(dat.substr(3434), datBefore.substr(3434));

    ToolRun h = Tool({"header", "BOLT", "lastclose=-0.25", "lastsignal=2"});
    ASSERT_EQ(h.status, 0) << h.err;
    std::string hdr = ReadFile(Path("stock.hdr"));
    std::string expected = hdrBefore;
    // BOLT's header record starts at byte 26. After its 10-byte name and three 2-byte fields, the
    // lastClose and lastSignal fields occupy 6 bytes from offset 26 + 16 = 42.
    expected.replace(26 + 16, 6, std::string("\x00\x00\x80\xBE" "\x02\x00", 6));
    EXPECT_EQ(hdr, expected);

    // A date shorter than 8 characters is padded; a later set keeps the other fields.
    ASSERT_EQ(Tool({"set", "BOLT", "0", "date=1/2"}).status, 0);
    dat = ReadFile(Path("stock.dat"));
    // Only the date's 8 bytes change; the rest of the earlier record, from offset 8 on, is kept.
    EXPECT_EQ(dat.substr(3400, 34), "1/2     " + day.substr(8));
}

// Fixes the text format of list and show. Numbers are printed without a leading zero (-.25, .5)
// and large values in exponent form (1E+07). The date is quoted with its padding shown.
TEST_F(StockDbTool, ListAndShowPrintEveryField) {
    AddTwo();
    ASSERT_EQ(Tool({"set", "BOLT", "0", "date=03/15/91", "high=1E7", "low=.5", "close=12.5",
                    "volume=1500", "long=12.34", "short=-1", "signal=1"}).status, 0);
    ASSERT_EQ(Tool({"header", "BOLT", "lastclose=-0.25"}).status, 0);

    ToolRun l = Tool({"list"});
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(l.out,
              " 1 ACME       record=1 base=1 mode=1 long=20 short=5 lookback=5 lastclose=0 lastsignal=2\n"
              " 2 BOLT       record=2 base=101 mode=3 long=30 short=10 lookback=0 lastclose=-.25 lastsignal=1\n");

    ToolRun s = Tool({"show", "BOLT"});
    ASSERT_EQ(s.status, 0) << s.err;
    std::vector<std::string> lines = Lines(s.out);
    // show prints one line per slot. There are 100 slots, numbered 0 to 99 and mapped to records
    // base through base + 99, so BOLT's slot 99 is record 200.
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines[0], "slot=0 record=101 date=\"03/15/91\" high=1E+07 low=.5 close=12.5 volume=1500 "
                        "long=12.34 short=-1 signal=1");
    EXPECT_EQ(lines[1], "slot=1 record=102 date=\"        \" high=0 low=0 close=0 volume=0 long=0 "
                        "short=0 signal=3");
    EXPECT_EQ(lines[99], "slot=99 record=200 date=\"        \" high=0 low=0 close=0 volume=0 long=0 "
                         "short=0 signal=3");
}

// Stored names and dates come from files anyone may have written: printed
// raw, an escape sequence in them would act on the user's terminal.
TEST_F(StockDbTool, ListAndShowEscapeControlBytes) {
    AddTwo();
    // ESC ] 0 ; X BEL (sets a terminal's title), a backslash, an 8-bit CSI.
    const std::string name = "\x1b]0;XY\x07\\\x9bZ";
    // The name is exactly 10 bytes, so it fills the whole name field and no padding spaces follow
    // it in the listing.
    ASSERT_EQ(name.size(), 10u);
    std::string hdr = ReadFile(Path("stock.hdr"));
    hdr.replace(0, 10, name);
    WriteFile(Path("stock.hdr"), hdr);
    std::string dat = ReadFile(Path("stock.dat"));
    // The first date field gets control bytes, including CR LF and DEL, to check escaping in show
    // as well as in list.
    dat.replace(0, 8, "\x1b[2J\r\n\x7f ");
    WriteFile(Path("stock.dat"), dat);

    ToolRun l = Tool({"list"});
    ASSERT_EQ(l.status, 0) << l.err;
    // The raw string shows the expected escaping. Non-printable bytes become \xHH and a backslash
    // is doubled, so the printed line contains only printable ASCII.
    const std::string listed = R"( 1 \x1b]0;XY\x07\\\x9bZ record=1 base=1 mode)";
    EXPECT_EQ(Lines(l.out)[0].substr(0, listed.size()), listed);
    // The name as typed is matched against the stored one, control bytes and all.
    ToolRun s = Tool({"show", name});
    ASSERT_EQ(s.status, 0) << s.err;
    const std::string shown = R"(slot=0 record=1 date="\x1b[2J\x0d\x0a\x7f " high=0)";
    EXPECT_EQ(Lines(s.out)[0].substr(0, shown.size()), shown);
    // A name that is not found is also echoed escaped in the error message, with status 2.
    ToolRun bad = Tool({"show", "NO\x1b[2JNE"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, R"(stockdb: no stock named "NO\x1b[2JNE" is listed)" "\n");
    // Every byte of stdout and stderr from all three runs must be a newline or printable ASCII
    // (0x20 to 0x7E).
    for (const ToolRun* r : {&l, &s, &bad}) {
        for (char c : r->out + r->err) {
            auto u = static_cast<unsigned char>(c);
            ASSERT_TRUE(c == '\n' || (u >= 0x20 && u < 0x7f)) << "raw byte " << int(u);
        }
    }
}

// With stock.idx removed but the other two files present, add must refuse with a single line and
// create or rewrite nothing.
TEST_F(StockDbTool, AddRefusesAFolderWithOnlySomeOfTheFiles) {
    AddTwo();
    std::remove(Path("stock.idx").c_str());
    const std::string before = Snapshot();
    ToolRun r = Tool({"add", "NEW"});
    EXPECT_EQ(r.status, 2);
    // rfind(..., 0) == 0 checks that the message starts with this text, allowing more words after
    // it on the same line.
    EXPECT_EQ(r.err.rfind("stockdb: stock.idx is missing beside stock.hdr and stock.dat", 0), 0u) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u);
    EXPECT_EQ(Snapshot(), before);
}

// An archive left from an earlier database: new stocks would take on its
// days. An empty one is no archive.
TEST_F(StockDbTool, AddRefusesANewDatabaseBesideAnOldArchive) {
    // A non-empty stock.arc with no database files blocks add, and the archive is left unmodified.
    WriteFile(Path("stock.arc"), "VXSA and the days of earlier stocks");
    ToolRun r = Tool({"add", "NEW"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "stockdb: stock.arc holds days of stocks that are no longer here; move it away to start a new "
                     "database\n");
    EXPECT_EQ(Snapshot(), "stock.idx missing\nstock.hdr missing\nstock.dat missing\n");
    EXPECT_EQ(ReadFile(Path("stock.arc")), "VXSA and the days of earlier stocks");
    // Once the archive is emptied, the same add succeeds, so only a non-empty archive counts.
    WriteFile(Path("stock.arc"), "");
    EXPECT_EQ(Tool({"add", "NEW"}).status, 0);
}

TEST_F(StockDbTool, OutputThatCannotBeWrittenGivesStatusOne) {
    AddTwo();
    // The shell applies the redirections left to right. stderr is joined to the captured stdout
    // first, then stdout alone goes to /dev/full, where writes fail. The failure message therefore
    // lands in r.out.
    testutil::CommandResult r = RunHere(Quote(BinPath("stockdb")) + " list 2>&1 >/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("stockdb: writing the output failed"), std::string::npos) << r.out;
}

// On an empty directory, list and a failed show must not create any database file.
TEST_F(StockDbTool, AnEmptyDirectoryListsNothingAndStaysEmpty) {
    ToolRun l = Tool({"list"});
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(l.out, "");
    EXPECT_EQ(Tool({"show", "ACME"}).status, 2);
    EXPECT_FALSE(FileExists(Path("stock.idx")));
    EXPECT_FALSE(FileExists(Path("stock.hdr")));
    EXPECT_FALSE(FileExists(Path("stock.dat")));
}

// Every malformed or invalid command must exit with status 2 and print nothing on stdout. It must
// give exactly one stderr line that begins with "stockdb: " and carries text after it, and it must
// leave the database byte-identical.
TEST_F(StockDbTool, BadInputGetsOneLineAndStatus2AndChangesNothing) {
    AddTwo();
    // The cases include: no arguments, an empty name, names over 10 characters, duplicates,
    // out-of-range options, non-integers and integer overflow. They also include slots outside
    // 0..99, non-numeric or non-finite values, a value too large for a single, and a 10-character
    // date. Unknown fields are rejected even when they come next to valid ones.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"add"},
        {"add", ""},
        {"add", "ABCDEFGHIJK"},
        {"add", "ACME"},
        {"add", "NEW", "EXTRA"},
        {"add", "NEW", "--mode", "0"},
        {"add", "NEW", "--mode", "4"},
        {"add", "NEW", "--long", "0"},
        {"add", "NEW", "--short", "-1"},
        {"add", "NEW", "--lookback", "-1"},
        {"add", "NEW", "--lookback", "99"},
        {"add", "NEW", "--signal", "4"},
        {"add", "NEW", "--long", "abc"},
        {"add", "NEW", "--long", "2.5"},
        {"add", "NEW", "--long", "99999999999"},
        {"add", "NEW", "--long"},
        {"add", "NEW", "--colour", "3"},
        {"list", "ACME"},
        {"show"},
        {"show", "NOPE"},
        {"show", "acme"},
        {"set", "NOPE", "0", "close=1"},
        {"set", "ACME", "100", "close=1"},
        {"set", "ACME", "-1", "close=1"},
        {"set", "ACME", "x", "close=1"},
        {"set", "ACME", "0"},
        {"set", "ACME", "0", "close"},
        {"set", "ACME", "0", "close=abc"},
        {"set", "ACME", "0", "close=1.5x"},
        {"set", "ACME", "0", "close="},
        {"set", "ACME", "0", "close=inf"},
        {"set", "ACME", "0", "close=1e39"},
        {"set", "ACME", "0", "close=1", "colour=2"},   // the good field is not written either
        {"set", "ACME", "0", "date=01/02/1991"},
        {"set", "ACME", "0", "signal=0"},
        {"set", "ACME", "0", "signal=1.0"},
        {"header", "ACME"},
        {"header", "NOPE", "lastclose=1"},
        {"header", "ACME", "lastclose=x"},
        {"header", "ACME", "lastsignal=4"},
        {"header", "ACME", "longperiod=3"},
    };
    const std::string before = Snapshot();
    for (const std::vector<std::string>& args : cases) {
        std::string shown;
        // Brackets around each argument make empty and odd arguments visible in the failure trace.
        for (const std::string& a : args) shown += " [" + a + "]";
        SCOPED_TRACE("stockdb" + shown);
        ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        std::vector<std::string> lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_EQ(lines[0].rfind("stockdb: ", 0), 0u) << r.err;
        // "stockdb: " is 9 characters, so a line longer than 12 carries a message beyond the
        // prefix.
        EXPECT_GT(lines[0].size(), 12u) << r.err;
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(StockDbTool, A45thStockIsRefused) {
    ToolRun fill;
    // Adds S1 through S44 in one shell loop. Stdout is discarded, and the loop exits with status 1
    // at the first add that fails, so status 0 means all 44 succeeded.
    fill.status = RunHere("for i in $(seq 1 44); do " + Quote(BinPath("stockdb")) +
                          " add S$i >/dev/null || exit 1; done").status;
    ASSERT_EQ(fill.status, 0);
    const std::string before = Snapshot();
    ToolRun r = Tool({"add", "S45"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(Snapshot(), before);
    // The refused add leaves the count at 44 stocks.
    EXPECT_EQ(Lines(Tool({"list"}).out).size(), 44u);
}

TEST_F(StockDbTool, ADamagedListIsReportedNotTouched) {
    AddTwo();
    // Item 2 of the index becomes record number 0. list, add and set must each report that item by
    // position and value, and change nothing.
    WriteFile(Path("stock.idx"), "1\r\n0\r\n");
    const std::string before = Snapshot();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list"}, {"add", "NEW"}, {"set", "ACME", "0", "close=1"}}) {
        ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_NE(r.err.find("STOCK.IDX ITEM 2 (0)"), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(), before);
    }
}

// ---- export, import and the archived days --------------------------------------------

// n days from 2024-01-02 on as a CSV with every column, CR LF line ends.
std::string DaysCsv(int first, int count) {
    // The header has an Open column, which the exported CSV does not have, so import must accept
    // columns beyond the ones it stores.
    std::string s = "Date,Open,High,Low,Close,Volume\r\n";
    for (int n = first; n < first + count; ++n) {
        char line[96];
        // Day n is in month n / 28 % 12 + 1, on day n % 28 + 1, so no date is invalid. For n = 102
        // this gives 2024-04-19 with high 14.5, low 13, close 14.25 and volume 202, matching
        // csv[103] below.
        std::snprintf(line, sizeof line, "%04d-%02d-%02d,1,%d.5,%d,%d.25,%d\r\n", 2024 + n / 336, n / 28 % 12 + 1,
                      n % 28 + 1, 10 + n % 7, 9 + n % 7, 10 + n % 7, 100 + n);
        s += line;
    }
    return s;
}

TEST_F(StockDbTool, ImportExportAndShowAllTheArchivedDays) {
    AddTwo();
    // 103 days go into 100 slots, so the 3 oldest are moved to the archive.
    WriteFile(Path("days.csv"), DaysCsv(0, 103));
    ToolRun imp = Tool({"import", "ACME", "days.csv"});
    ASSERT_EQ(imp.status, 0) << imp.err;
    EXPECT_EQ(imp.out, "ACME: 103 day(s) posted\n");
    EXPECT_EQ(imp.err, "");

    // The three days pushed out of the slots are listed first by show --all.
    ToolRun all = Tool({"show", "ACME", "--all"});
    ASSERT_EQ(all.status, 0) << all.err;
    const std::vector<std::string> lines = Lines(all.out);
    ASSERT_EQ(lines.size(), 103u);
    EXPECT_EQ(lines[0].rfind("archived=1 date=\"01/01/24\" high=10.5 low=9 close=10.25 volume=100 ", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[2].rfind("archived=3 date=\"01/03/24\"", 0), 0u) << lines[2];
    // After the three archived lines, slot 0 holds the fourth day, 01/04/24.
    EXPECT_EQ(lines[3].rfind("slot=0 record=1 date=\"01/04/24\"", 0), 0u) << lines[3];
    EXPECT_EQ(Lines(Tool({"show", "ACME"}).out).size(), 100u);

    // The whole history to standard output and to a file, the same CSV.
    ToolRun out = Tool({"export", "ACME"});
    ASSERT_EQ(out.status, 0) << out.err;
    const std::vector<std::string> csv = Lines(out.out);
    // The export has a header line plus all 103 days, both archived and in slots.
    ASSERT_EQ(csv.size(), 104u);
    EXPECT_EQ(csv[0], "Date,High,Low,Close,Volume,LongAverage,ShortAverage,Signal");
    EXPECT_EQ(csv[1].rfind("2024-01-01,10.5,9,10.25,100,", 0), 0u) << csv[1];
    EXPECT_EQ(csv[103].rfind("2024-04-19,14.5,13,14.25,202,", 0), 0u) << csv[103];
    ASSERT_EQ(Tool({"export", "ACME", "history.csv"}).status, 0);
    EXPECT_EQ(ReadFile(Path("history.csv")), out.out);
    // The --from and --to bounds are inclusive and accept both date forms, selecting csv[2] and
    // csv[3].
    ToolRun range = Tool({"export", "ACME", "--from", "01/02/24", "--to", "2024-01-03"});
    EXPECT_EQ(Lines(range.out), (std::vector<std::string>{csv[0], csv[2], csv[3]}));

    // Exported from one stock, imported into another of the same kind.
    ASSERT_EQ(Tool({"add", "COPY"}).status, 0);
    ToolRun again = Tool({"import", "COPY", "history.csv"});
    ASSERT_EQ(again.status, 0) << again.err;
    // Re-importing the exported CSV into a new stock with default settings reproduces the same
    // export byte for byte.
    EXPECT_EQ(Tool({"export", "COPY"}).out, out.out);
}

TEST_F(StockDbTool, ImportRefusesBadOrOldRowsWithTheirLinesAndStatus2) {
    AddTwo();
    WriteFile(Path("days.csv"), DaysCsv(0, 5));
    ASSERT_EQ(Tool({"import", "ACME", "days.csv"}).status, 0);
    const std::string before = Snapshot() + ReadFile(Path("stock.arc"));

    WriteFile(Path("bad.csv"), DaysCsv(5, 3) + "2024-02-30,1,2,1,1.5,1\r\n2024-03-01,1,2,1,x,1\r\n");
    ToolRun bad = Tool({"import", "ACME", "bad.csv"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err,
              "stockdb: bad.csv: line 5: date \"2024-02-30\" is not YYYY-MM-DD, MM/DD/YY or MM/DD/YYYY\n"
              "stockdb: bad.csv: line 6: close \"x\" is not a number\n"
              "stockdb: bad.csv: nothing imported\n");

    WriteFile(Path("old.csv"), DaysCsv(3, 4));   // days 3 and 4 are stored already
    ToolRun old = Tool({"import", "ACME", "old.csv"});
    EXPECT_EQ(old.status, 2);
    EXPECT_EQ(old.err,
              "stockdb: old.csv: line 2: 2024-01-04 is not newer than the stock's newest day 2024-01-05\n"
              "stockdb: old.csv: line 3: 2024-01-05 is not newer than the stock's newest day 2024-01-05\n"
              "stockdb: old.csv: nothing imported (--skip-old posts the newer rows)\n");
    // The archive is part of the comparison, since an import could also write to stock.arc.
    EXPECT_EQ(Snapshot() + ReadFile(Path("stock.arc")), before);

    // These cases cover a missing file argument, an unknown stock, an absent CSV, an unknown
    // option, an invalid date, a reversed range, and an unknown show option. Each gives one line
    // and status 2.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"import", "ACME"}, {"import", "NOPE", "days.csv"}, {"import", "ACME", "none.csv"},
          {"import", "ACME", "days.csv", "--later"}, {"export", "ACME", "--from", "2024-02-31"},
          {"export", "ACME", "--from", "2024-02-02", "--to", "2024-02-01"}, {"show", "ACME", "--some"}}) {
        SCOPED_TRACE(args[0] + " " + args[args.size() - 1]);
        ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    }
    EXPECT_EQ(Snapshot() + ReadFile(Path("stock.arc")), before);

    // --skip-old posts the two newer rows, 01-06 and 01-07, so the export then has 7 days plus the
    // header line.
    ToolRun skip = Tool({"import", "ACME", "old.csv", "--skip-old"});
    EXPECT_EQ(skip.status, 0) << skip.err;
    EXPECT_EQ(skip.out, "ACME: 2 day(s) posted, 2 older row(s) skipped\n");
    EXPECT_EQ(Lines(Tool({"export", "ACME"}).out).size(), 8u);
}

TEST_F(StockDbTool, ADamagedArchiveIsNamedAndLeftAlone) {
    AddTwo();
    // The archive content is not accepted. show --all, export and import each name the archive and
    // its LENGTH problem, and none of them rewrites the file.
    WriteFile(Path("stock.arc"), "VXSA not an archive");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"show", "ACME", "--all"},
                                                 {"export", "ACME"}}) {
        ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "stockdb: STOCK.ARC IS DAMAGED (LENGTH)\n");
    }
    WriteFile(Path("days.csv"), DaysCsv(0, 2));
    ToolRun r = Tool({"import", "ACME", "days.csv"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "stockdb: days.csv: STOCK.ARC IS DAMAGED (LENGTH)\n"
                     "stockdb: days.csv: nothing imported\n");
    EXPECT_EQ(ReadFile(Path("stock.arc")), "VXSA not an archive");
}

TEST_F(StockDbTool, HelpDocumentsEveryCommand) {
    ToolRun r = Tool({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The help text must contain each command form, option and field name, plus the exit-status
    // and partial-database rules tested above.
    for (const char* word : {"add NAME", "--long", "--short", "--lookback", "--mode", "--signal",
                             "stockdb list", "show NAME", "set NAME SLOT", "header NAME", "date",
                             "volume", "signal", "lastclose", "lastsignal", "status 2",
                             "only some of them exist is refused", "show NAME [--all]",
                             "export NAME [FILE]", "--from", "--to", "import NAME FILE", "--skip-old"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

}  // namespace
