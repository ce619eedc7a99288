// The stock database library: record encoding, record access, the loader of
// the stock list and the creation of stocks.
#include "common/stockdb.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/testutil.h"

namespace {

using namespace stockdb;
using testutil::FileExists;
using testutil::ReadFile;
using testutil::WriteFile;

// Wraps encoded record bytes in a std::string so gtest can compare them with expected text and
// print both on failure. The length is passed explicitly, so zero bytes inside a record are kept
// rather than ending the string.
std::string Bytes(const std::uint8_t* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }
// Overload for the fixed-size arrays that EncodeHeader and EncodeDay return. N is the array's
// length, so every encoded byte is taken.
template <std::size_t N>
std::string Bytes(const std::array<std::uint8_t, N>& a) { return Bytes(a.data(), N); }

// A scratch directory that is also the current directory: the database lives
// in the current directory.
class StockDbDir : public testutil::ScratchCwd {
protected:
    void SetUp() override {
        // Subclasses such as StockDbRecords call this first, so the scratch directory is already
        // current before they write any database file.
        ScratchCwd::SetUp();
    }
    void TearDown() override {
        ScratchCwd::TearDown();
    }

    // Builds a header with fixed periods, lookback and signal, and the given base record. The name
    // is padded with blanks to the 10-character field width, so a header decoded from disk
    // compares equal to it. Callers pass names of at most 10 characters, as 10 - name.size()
    // requires.
    static StockHeader Header(const std::string& name, int baseRecord) {
        StockHeader h;
        h.name = name + std::string(10 - name.size(), ' ');
        h.longPeriod = 20;
        h.shortPeriod = 5;
        h.lookback = 5;
        h.lastSignal = 2;
        h.entryMode = kFullPrice;
        // The field is 16 bits wide, so the cast narrows. Every base record these tests use fits:
        // the largest is 30000, and Stocks(50) goes up to 4901.
        h.baseRecord = static_cast<std::int16_t>(baseRecord);
        return h;
    }

    // stock.hdr from the given headers, stock.dat of `dayRecords` zero records,
    // stock.idx with the given text.
    static void MakeDatabase(const std::string& idx, const std::vector<StockHeader>& headers,
                             long dayRecords) {
        // Headers are concatenated in order, so headers[k-1] becomes record k of stock.hdr, which
        // is the number a stock.idx item names. For example, idx item "7" refers to the seventh
        // header given here.
        std::string hdr;
        for (const StockHeader& h : headers) hdr += Bytes(EncodeHeader(h));
        WriteFile(kHeaderFile, hdr);
        // The day file holds exactly dayRecords whole zero records. For example, 800 records cover
        // every slot of Stocks(8), since stock 8 owns records 701..800.
        WriteFile(kDayFile, std::string(static_cast<std::size_t>(dayRecords * kDaySize), '\0'));
        WriteFile(kIndexFile, idx);
    }

    // `n` stocks H1..Hn, stock k owning slots from record 100 (k - 1) + 1.
    static std::vector<StockHeader> Stocks(int n) {
        std::vector<StockHeader> v;
        // For example, k = 7 gives base 100 * 6 + 1 = 601 and slots 601..700. Stocks(n) therefore
        // needs 100 * n day records for all its slots to be present.
        for (int k = 1; k <= n; ++k) v.push_back(Header("H" + std::to_string(k), 100 * (k - 1) + 1));
        return v;
    }

    // Captures each file's name and full contents, or " missing". Comparing two snapshots proves
    // an operation changed no byte and created no file that was absent before.
    static std::string Snapshot() {
        std::string s;
        for (const char* f : {kIndexFile, kHeaderFile, kDayFile}) {
            s += std::string(f) + (FileExists(f) ? "=" + ReadFile(f) : std::string(" missing")) + "\n";
        }
        return s;
    }

};

// ---- encoding ---------------------------------------------------------------

TEST(StockDbEncoding, HeaderIsWrittenFieldByFieldLittleEndian) {
    StockHeader h;
    h.name = "ACME";            // padded to 10
    h.longPeriod = 20;          // 14 00
    h.shortPeriod = 0x1234;     // 34 12: the low byte comes first
    h.lookback = -2;            // FE FF
    h.lastClose = 12.5f;        // 0x41480000
    h.lastSignal = 2;
    h.entryMode = 3;
    h.baseRecord = 4401;        // 0x1131
    // The expected bytes are the 10-byte name, three 16-bit fields, the 4-byte float, then three
    // more 16-bit fields. Each literal carries an explicit length because otherwise the first zero
    // byte would end it.
    const std::string expected = std::string("ACME      ") +
                                 std::string("\x14\x00" "\x34\x12" "\xFE\xFF", 6) +
                                 std::string("\x00\x00\x48\x41", 4) +
                                 std::string("\x02\x00" "\x03\x00" "\x31\x11", 6);
    // 10 + 6 + 4 + 6 = 26. This guards against a literal being silently cut, which would make the
    // comparison below meaningless.
    ASSERT_EQ(expected.size(), 26u);
    HeaderBytes b = EncodeHeader(h);
    EXPECT_EQ(Bytes(b), expected);

    StockHeader back = DecodeHeader(b);
    // Decoding keeps the padding blanks. Trailing blanks are removed only when the loader builds
    // list names (see ListedName).
    EXPECT_EQ(back.name, "ACME      ");
    EXPECT_EQ(back.longPeriod, 20);
    EXPECT_EQ(back.shortPeriod, 0x1234);
    EXPECT_EQ(back.lookback, -2);
    EXPECT_EQ(back.lastClose, 12.5f);
    EXPECT_EQ(back.lastSignal, 2);
    EXPECT_EQ(back.entryMode, 3);
    EXPECT_EQ(back.baseRecord, 4401);
}

TEST(StockDbEncoding, DayIsWrittenFieldByFieldLittleEndian) {
    DayRecord d;
    d.date = "01/02/91";
    d.high = 1.5f;            // 3FC00000
    d.low = -2.0f;            // C0000000
    // 0.1f is not exact in binary, but EXPECT_EQ still holds because the same float value goes
    // through its four bytes and back unchanged.
    d.close = 0.1f;           // 3DCCCCCD
    d.volume = 1000000.0f;    // 49742400
    d.longAverage = 0.25f;    // 3E800000
    d.shortAverage = 100.0f;  // 42C80000
    d.signal = 3;
    // 8 date bytes, six 4-byte floats and a 16-bit signal give 8 + 24 + 2 = 34 bytes. The
    // literal's length of 26 covers everything after the date.
    const std::string expected = std::string("01/02/91") +
                                 std::string("\x00\x00\xC0\x3F" "\x00\x00\x00\xC0" "\xCD\xCC\xCC\x3D"
                                             "\x00\x24\x74\x49" "\x00\x00\x80\x3E" "\x00\x00\xC8\x42"
                                             "\x03\x00", 26);
    ASSERT_EQ(expected.size(), 34u);
    DayBytes b = EncodeDay(d);
    EXPECT_EQ(Bytes(b), expected);

    DayRecord back = DecodeDay(b);
    EXPECT_EQ(back.date, "01/02/91");
    EXPECT_EQ(back.high, 1.5f);
    EXPECT_EQ(back.low, -2.0f);
    EXPECT_EQ(back.close, 0.1f);
    EXPECT_EQ(back.volume, 1000000.0f);
    EXPECT_EQ(back.longAverage, 0.25f);
    EXPECT_EQ(back.shortAverage, 100.0f);
    EXPECT_EQ(back.signal, 3);
}

// Fixed-width text fields are cut at their width or padded with blanks. An empty name becomes ten
// blanks; a 10-character date keeps only its first 8.
TEST(StockDbEncoding, TextsArePaddedOrCutToTheirWidth) {
    StockHeader h;
    h.name = "ABCDEFGHIJKL";
    EXPECT_EQ(Bytes(EncodeHeader(h).data(), 10), "ABCDEFGHIJ");
    h.name = "";
    EXPECT_EQ(Bytes(EncodeHeader(h).data(), 10), "          ");
    DayRecord d;
    d.date = "1/2";
    EXPECT_EQ(Bytes(EncodeDay(d).data(), 8), "1/2     ");
    d.date = "01/02/1991";
    EXPECT_EQ(Bytes(EncodeDay(d).data(), 8), "01/02/19");
}

// ---- record access ------------------------------------------------------------

// 300 day records, record r with close r, written by appending one by one.
class StockDbRecords : public StockDbDir {
protected:
    void SetUp() override {
        StockDbDir::SetUp();
        // OpenRecords creates no file, as OpeningNeitherCreatesNorCutsAFile shows, so an empty
        // stock.dat must exist before it is opened.
        WriteFile(kDayFile, "");
        // The last argument true opens for writing. A file opened with false refuses writes, as
        // the header test further down checks.
        ASSERT_TRUE(OpenRecords(dat_, kDayFile, kDaySize, true));
        for (long r = 1; r <= 300; ++r) {
            DayRecord d;
            d.close = static_cast<float>(r);
            // Each write extends the file by one record, because r is exactly one past the current
            // count. Writing further out, leaving a gap, is refused (see WriteDay with 302).
            ASSERT_TRUE(WriteDay(dat_, r, d)) << r;
        }
    }
    void TearDown() override {
        // Closes the record file before the scratch directory's own teardown runs.
        CloseRecords(dat_);
        StockDbDir::TearDown();
    }
    // The day file, opened read-write by SetUp and shared by every test of this fixture.
    RecordFile dat_;
};

// Slot s of a stock with base record b is record b + s. Base 201 slot 0 is record 201; slot 99 is
// record 300, the last of the 300.
TEST_F(StockDbRecords, SlotsOfBaseRecord201StartAtByte6800) {
    EXPECT_EQ(RecordCount(dat_), 300);
    EXPECT_EQ(ReadFile(kDayFile).size(), 300u * kDaySize);
    DayRecord d;
    ASSERT_TRUE(ReadSlot(dat_, 201, 0, d));
    EXPECT_EQ(d.close, 201.0f);   // the oldest day
    ASSERT_TRUE(ReadSlot(dat_, 201, 99, d));
    EXPECT_EQ(d.close, 300.0f);   // the newest day
    EXPECT_EQ(SlotRecord(201, 99), 300);

    // Record 201 lies at byte 200 * 34 = 6800 of the file.
    std::string file = ReadFile(kDayFile);
    DayBytes raw{};
    // Takes the 34 bytes at offset (201 - 1) * 34 straight from the file, so the byte layout is
    // checked independently of ReadSlot.
    std::copy_n(file.begin() + 6800, kDaySize, raw.begin());
    EXPECT_EQ(DecodeDay(raw).close, 201.0f);

    // Writing slot 0 changes those 34 bytes and nothing else.
    DayRecord changed;
    changed.date = "03/15/91";
    changed.close = -1.0f;
    changed.signal = 1;
    ASSERT_TRUE(WriteSlot(dat_, 201, 0, changed));
    std::string after = ReadFile(kDayFile);
    // Equal size shows the write did not extend the file. The next three checks cover the
    // unchanged prefix, the new slot bytes and the unchanged tail.
    ASSERT_EQ(after.size(), file.size());
    EXPECT_EQ(after.substr(0, 6800), file.substr(0, 6800));
    EXPECT_EQ(after.substr(6800, kDaySize), Bytes(EncodeDay(changed)));
    EXPECT_EQ(after.substr(6800 + kDaySize), file.substr(6800 + kDaySize));
}

// Records are numbered from 1 and slots from 0 to 99, so 0, negative numbers, slot 100 and
// anything past record 300 fail. WriteDay may append record 301 but not 302, which would leave a
// gap.
TEST_F(StockDbRecords, AccessOutsideTheFileFailsAndWritesNothing) {
    const std::string before = ReadFile(kDayFile);
    DayRecord d;
    EXPECT_FALSE(ReadDay(dat_, 0, d));
    EXPECT_FALSE(ReadDay(dat_, -1, d));
    EXPECT_FALSE(ReadDay(dat_, 301, d));
    EXPECT_FALSE(ReadSlot(dat_, 0, 0, d));      // baseRecord 0
    EXPECT_FALSE(ReadSlot(dat_, 1, -1, d));
    EXPECT_FALSE(ReadSlot(dat_, 1, 100, d));
    // 202 + 99 = 301, one past the last record.
    EXPECT_FALSE(ReadSlot(dat_, 202, 99, d));   // record 301
    EXPECT_FALSE(WriteDay(dat_, 0, d));
    EXPECT_FALSE(WriteDay(dat_, 302, d));       // would leave record 301 undefined
    EXPECT_FALSE(WriteSlot(dat_, 0, 1, d));
    EXPECT_FALSE(WriteSlot(dat_, 1, 100, d));
    StockHeader h;
    EXPECT_FALSE(ReadHeader(dat_, 1, h));       // a 34-byte file read as 26-byte records
    EXPECT_FALSE(WriteHeader(dat_, 1, h));
    EXPECT_EQ(ReadFile(kDayFile), before);
}

// Opening a missing file fails in both modes and leaves no file behind.
TEST_F(StockDbDir, OpeningNeitherCreatesNorCutsAFile) {
    RecordFile rf;
    EXPECT_FALSE(OpenRecords(rf, kHeaderFile, kHeaderSize, true));
    EXPECT_FALSE(OpenRecords(rf, kHeaderFile, kHeaderSize, false));
    EXPECT_FALSE(FileExists(kHeaderFile));

    // Two headers and 10 bytes of a third: the partial record is not a record.
    std::string hdr = Bytes(EncodeHeader(Header("A", 1))) + Bytes(EncodeHeader(Header("B", 101))) +
                      std::string(10, 'x');
    WriteFile(kHeaderFile, hdr);
    ASSERT_TRUE(OpenRecords(rf, kHeaderFile, kHeaderSize, true));
    // 2 * 26 + 10 = 62 bytes, and 62 / 26 gives 2 whole records. The 10 trailing bytes are not
    // counted, yet they stay in the file, as the checks after closing show.
    EXPECT_EQ(RecordCount(rf), 2);
    StockHeader h;
    ASSERT_TRUE(ReadHeader(rf, 2, h));
    EXPECT_EQ(h.name, "B         ");
    EXPECT_EQ(h.baseRecord, 101);
    EXPECT_FALSE(ReadHeader(rf, 3, h));
    CloseRecords(rf);
    EXPECT_EQ(ReadFile(kHeaderFile), hdr);

    // A file opened for reading only takes no writes.
    ASSERT_TRUE(OpenRecords(rf, kHeaderFile, kHeaderSize, false));
    // The header file was opened with false, so the write fails and the bytes stay exactly as
    // before.
    EXPECT_FALSE(WriteHeader(rf, 1, Header("Z", 1)));
    CloseRecords(rf);
    EXPECT_EQ(ReadFile(kHeaderFile), hdr);
}

// ---- the stock list -----------------------------------------------------------

TEST_F(StockDbDir, ListFollowsTheOrderOfStockIdx) {
    // List entries are numbered from 1. Item i's recNo is the stock.hdr record it names, and
    // names[i] is that header's name without its padding. Item 1 is "7": H7, base 100 * 6 + 1 =
    // 601.
    MakeDatabase("7\r\n3\r\n", Stocks(8), 800);
    StockList list;
    LoadResult r = LoadStockIndex(list);
    ASSERT_EQ(r.error, LoadError::None) << LoadErrorText(r);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.recNo[1], 7);
    EXPECT_EQ(list.names[1], "H7");
    EXPECT_EQ(list.headers[1].baseRecord, 601);
    EXPECT_EQ(list.recNo[2], 3);
    EXPECT_EQ(list.names[2], "H3");
    EXPECT_EQ(list.headers[2].baseRecord, 201);
}

TEST_F(StockDbDir, OnlyTheFirst44ItemsAreReadAndChecked) {
    std::string idx;
    for (int k = 1; k <= 50; ++k) idx += std::to_string(k) + "\r\n";
    MakeDatabase(idx, Stocks(50), 5000);
    StockList list;
    ASSERT_EQ(LoadStockIndex(list).error, LoadError::None);
    // The list keeps only the first 44 items; items 45 to 50 are dropped even though they are
    // valid.
    EXPECT_EQ(list.count, 44);
    EXPECT_EQ(list.recNo[44], 44);
    EXPECT_EQ(list.names[44], "H44");

    // Items past the 44th are not looked at, even when they are bad.
    idx.clear();
    for (int k = 1; k <= 44; ++k) idx += std::to_string(k) + ",";
    // The 44 valid items are followed by bad ones on the same line. Success shows the loader stops
    // reading after item 44 and never parses "x", "0" or "-5".
    WriteFile(kIndexFile, idx + "x,0,-5\r\n");
    StockList again;
    ASSERT_EQ(LoadStockIndex(again).error, LoadError::None);
    EXPECT_EQ(again.count, 44);
}

TEST_F(StockDbDir, NamesLoseTrailingBlanksOnly) {
    std::vector<StockHeader> stocks = {Header("ABC", 1), Header("  A B", 101)};
    MakeDatabase("1,2", stocks, 200);
    StockList list;
    ASSERT_EQ(LoadStockIndex(list).error, LoadError::None);
    ASSERT_EQ(list.count, 2);
    // Header("ABC") padded the name to ten characters; the listed name drops the trailing blanks
    // but keeps leading and inner ones.
    EXPECT_EQ(list.names[1], "ABC");     // "ABC" and seven blanks
    EXPECT_EQ(list.names[2], "  A B");
    EXPECT_EQ(ListedName("          "), "");
}

// Comma, blank, tab, CR and LF each end a number. Runs of separators and empty items add no entry,
// and a leading plus sign or leading zeros still give the same number.
TEST_F(StockDbDir, CommaBlankAndLineEndEachEndANumber) {
    struct Case {
        const char* idx;
        std::vector<int> recNos;
    };
    const Case cases[] = {
        {"", {}},
        {"\r\n\r\n", {}},
        {"7", {7}},
        {"7,3", {7, 3}},
        {"7 3", {7, 3}},
        {"7\t3", {7, 3}},
        {"7\n3\n", {7, 3}},
        {"7\r\n3\r\n", {7, 3}},
        {"7,,3", {7, 3}},                  // an empty item adds nothing
        {"  7 ,\r\n\r\n 3  \r\n", {7, 3}},
        {"+7,3", {7, 3}},
        {"007,3", {7, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "stock.idx \"" << c.idx << "\"");
        // Each case rebuilds all three files. With 8 stocks and 800 day records, items 7 and 3 are
        // both valid.
        MakeDatabase(c.idx, Stocks(8), 800);
        StockList list;
        LoadResult r = LoadStockIndex(list);
        ASSERT_EQ(r.error, LoadError::None) << LoadErrorText(r);
        ASSERT_EQ(list.count, static_cast<int>(c.recNos.size()));
        for (std::size_t i = 0; i < c.recNos.size(); ++i) EXPECT_EQ(list.recNo[i + 1], c.recNos[i]);
    }
}

TEST_F(StockDbDir, BadDataGivesAnErrorAndLeavesListAndFilesAlone) {
    struct Case {
        const char* what;
        std::string idx;
        int firstBase;         // baseRecord of header 1
        long dayRecords;
        const char* removed;   // a file deleted before loading, or null
        LoadError error;
        int item;
        long value;
    };
    // Item 0 in a case means the error is not tied to an item, so item and value are not checked.
    // A number too large to hold is reported as 9999999, the widest value LoadErrorText is checked
    // with.
    const Case cases[] = {
        {"no stock.idx", "1", 1, 300, kIndexFile, LoadError::IndexMissing, 0, 0},
        {"no stock.hdr", "1", 1, 300, kHeaderFile, LoadError::HeaderFileMissing, 0, 0},
        {"no stock.hdr, empty list", "", 1, 300, kHeaderFile, LoadError::HeaderFileMissing, 0, 0},
        {"no stock.dat", "1", 1, 300, kDayFile, LoadError::DayFileMissing, 0, 0},
        {"a word", "1,x", 1, 300, nullptr, LoadError::NotANumber, 2, 0},
        {"digits then letters", "12abc", 1, 300, nullptr, LoadError::NotANumber, 1, 0},
        {"a decimal point", "1\r\n3.0", 1, 300, nullptr, LoadError::NotANumber, 2, 0},
        {"a sign alone", "2 -", 1, 300, nullptr, LoadError::NotANumber, 2, 0},
        {"record 0", "2,0", 1, 300, nullptr, LoadError::RecordOutOfRange, 2, 0},
        {"record below 0", "-1", 1, 300, nullptr, LoadError::RecordOutOfRange, 1, -1},
        {"record past the end", "1,2,4", 1, 300, nullptr, LoadError::RecordOutOfRange, 3, 4},
        {"a huge record number", "99999999999999999999", 1, 300, nullptr,
         LoadError::RecordOutOfRange, 1, 9999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<StockHeader> stocks = Stocks(3);
        stocks[0].baseRecord = static_cast<std::int16_t>(c.firstBase);
        MakeDatabase(c.idx, stocks, c.dayRecords);
        // The file is removed after the database is built, so the other two files exist and the
        // snapshot records this one as missing.
        if (c.removed) std::filesystem::remove(c.removed);
        const std::string before = Snapshot();

        StockList list;
        // The list is pre-filled with a marker entry. A failed load must leave count, name and
        // record number as they were, not half-filled.
        list.count = 1;
        list.names[1] = "KEEP";
        list.recNo[1] = 9;
        LoadResult r = LoadStockIndex(list);
        EXPECT_EQ(r.error, c.error);
        if (c.item != 0) {
            EXPECT_EQ(r.item, c.item);
            EXPECT_EQ(r.value, c.value);
        }
        EXPECT_EQ(list.count, 1);
        EXPECT_EQ(list.names[1], "KEEP");
        EXPECT_EQ(list.recNo[1], 9);
        EXPECT_EQ(Snapshot(), before);

        std::string text = LoadErrorText(r);
        EXPECT_FALSE(text.empty());
        // Messages must fit 60 columns. When an item is involved, the text names it as "ITEM n".
        EXPECT_LE(text.size(), 60u) << text;
        if (c.item != 0) {
            EXPECT_NE(text.find("ITEM " + std::to_string(c.item)), std::string::npos) << text;
        }
    }
}

// One stock whose slots are not all in stock.dat must not hide the others:
// it is listed, and only reading its days fails.
TEST_F(StockDbDir, StockWithMissingSlotsIsStillListed) {
    // Header 1 is list item 2 here, since stock.idx is "2,1,3". Base 0 and -5 are below record 1,
    // base 202 ends at record 301, and base 30000 lies wholly past a 300-record file.
    struct Case {
        const char* what;
        std::string idx;
        int firstBase;   // baseRecord of header 1
        long dayRecords;
    };
    const Case cases[] = {
        {"baseRecord 0", "2,1,3", 0, 300},
        {"baseRecord below 0", "2,1,3", -5, 300},
        {"slot 99 past stock.dat", "2,1,3", 202, 300},
        {"slots wholly past stock.dat", "2,1,3", 30000, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<StockHeader> stocks = Stocks(3);
        stocks[0].baseRecord = static_cast<std::int16_t>(c.firstBase);
        MakeDatabase(c.idx, stocks, c.dayRecords);
        StockList list;
        LoadResult r = LoadStockIndex(list);
        ASSERT_EQ(r.error, LoadError::None) << LoadErrorText(r);
        ASSERT_EQ(list.count, 3);
        EXPECT_EQ(list.names[2], "H1");
        EXPECT_EQ(list.headers[2].baseRecord, c.firstBase);
        // StockSlotsPresent checks a header's slots against a count of day records. Only H1 fails;
        // H2 (base 101) and H3 (base 201, ending exactly at record 300) pass.
        EXPECT_FALSE(StockSlotsPresent(list.headers[2], c.dayRecords));
        EXPECT_TRUE(StockSlotsPresent(list.headers[1], c.dayRecords));
        EXPECT_TRUE(StockSlotsPresent(list.headers[3], c.dayRecords));
        RecordFile dat;
        ASSERT_TRUE(OpenRecords(dat, kDayFile, kDaySize, false));
        DayRecord d;
        // Reading the bad stock's last slot fails while the neighbouring stock's last slot reads,
        // so only the broken stock is affected.
        EXPECT_FALSE(ReadSlot(dat, list.headers[2].baseRecord, 99, d));
        EXPECT_TRUE(ReadSlot(dat, list.headers[3].baseRecord, 99, d));
        CloseRecords(dat);
    }
}

// Files written by DOS editors end with Ctrl-Z; nothing after it is read.
TEST_F(StockDbDir, CtrlZEndsTheIndex) {
    struct Case {
        const char* what;
        std::string idx;
        std::vector<int> recNos;
    };
    const Case cases[] = {
        {"after the last line end", "2\r\n1\r\n\x1a", {2, 1}},
        {"right after a number", "2\r\n1\x1a", {2, 1}},
        {"alone", "\x1a", {}},
        {"before further text", "3\r\n\x1a" "2\r\nx\r\n", {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeDatabase(c.idx, Stocks(3), 300);
        StockList list;
        LoadResult r = LoadStockIndex(list);
        ASSERT_EQ(r.error, LoadError::None) << LoadErrorText(r);
        ASSERT_EQ(list.count, static_cast<int>(c.recNos.size()));
        for (std::size_t i = 0; i < c.recNos.size(); ++i) EXPECT_EQ(list.recNo[i + 1], c.recNos[i]);
    }
}

// A directory, FIFO or device in place of a database file is refused with a
// message naming it; opening never blocks (a FIFO without a writer would
// block a plain open forever) and nothing is read as an empty list.
TEST_F(StockDbDir, FilesThatAreNotRegularFilesAreRefusedByName) {
    struct Case {
        const char* what;
        const char* file;
        // The link makes the check look at what the path resolves to, a character device, rather
        // than at the link itself.
        int kind;   // 0 directory, 1 FIFO, 2 device (a link to /dev/zero)
        const char* text;
    };
    const Case cases[] = {
        {"stock.idx a directory", kIndexFile, 0, "STOCK.IDX IS NOT A REGULAR FILE"},
        {"stock.idx a FIFO", kIndexFile, 1, "STOCK.IDX IS NOT A REGULAR FILE"},
        {"stock.idx a device", kIndexFile, 2, "STOCK.IDX IS NOT A REGULAR FILE"},
        {"stock.hdr a directory", kHeaderFile, 0, "STOCK.HDR IS NOT A REGULAR FILE"},
        {"stock.hdr a FIFO", kHeaderFile, 1, "STOCK.HDR IS NOT A REGULAR FILE"},
        {"stock.dat a directory", kDayFile, 0, "STOCK.DAT IS NOT A REGULAR FILE"},
        {"stock.dat a FIFO", kDayFile, 1, "STOCK.DAT IS NOT A REGULAR FILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeDatabase("1\r\n", Stocks(1), 100);
        std::filesystem::remove(c.file);
        if (c.kind == 0) std::filesystem::create_directory(c.file);
        if (c.kind == 1) {
            ASSERT_EQ(mkfifo(c.file, 0644), 0);
        }
        if (c.kind == 2) std::filesystem::create_symlink("/dev/zero", c.file);
        // Both the programs' loader and the tools' loader must refuse the file; neither may treat
        // it as an empty database.
        for (bool tools : {false, true}) {
            StockList list;
            LoadResult r = tools ? LoadStockIndexOrEmpty(list) : LoadStockIndex(list);
            EXPECT_EQ(r.error, LoadError::NotAFile);
            EXPECT_EQ(LoadErrorText(r), c.text);
            EXPECT_EQ(list.count, 0);
        }
        RecordFile rf;
        plat::FileError why = plat::FileError::None;
        // The optional last argument receives the reason the open failed.
        EXPECT_FALSE(OpenRecords(rf, c.file, kDaySize, false, &why));
        EXPECT_EQ(why, plat::FileError::NotAFile);
        EXPECT_FALSE(OpenRecords(rf, c.file, kDaySize, true, &why));
        std::string error;
        // AddStock returns 0 on refusal, and otherwise the new stock's item number, as the
        // creation test shows with 1 then 2.
        EXPECT_EQ(AddStock("NEW", 20, 5, 5, 1, 2, error), 0);
        EXPECT_NE(error.find("NOT A REGULAR FILE"), std::string::npos) << error;
        // remove_all also clears the directory case, so the next case starts from a plain path.
        std::filesystem::remove_all(c.file);
    }
}

TEST(StockDbLoadErrorText, FitsSixtyColumnsWithTheWidestValues) {
    const LoadError errors[] = {LoadError::IndexMissing, LoadError::HeaderFileMissing,
                                LoadError::DayFileMissing, LoadError::NotANumber,
                                LoadError::RecordOutOfRange, LoadError::BaseRecordBad,
                                LoadError::NotAFile, LoadError::ReadFailed};
    for (LoadError e : errors) {
        // These are the widest values, and -32768 is the smallest 16-bit value. Every error must
        // still fit 60 columns with item 44.
        for (long value : {-9999999L, 9999999L, -32768L}) {
            // The braced initializer fills error, item, value and the file name in that order.
            std::string text = LoadErrorText({e, 44, value, kHeaderFile});
            EXPECT_FALSE(text.empty());
            EXPECT_LE(text.size(), 60u) << text;
        }
    }
    // A default LoadResult is no error and gives empty text.
    EXPECT_EQ(LoadErrorText({}), "");
    EXPECT_EQ(LoadErrorText({LoadError::RecordOutOfRange, 3, 0}),
              "STOCK.IDX ITEM 3 (0) IS NOT A STOCK.HDR RECORD");
}

// When all three files are absent, the tools' loader gives an empty list and creates nothing,
// while the programs' loader reports the missing index.
TEST_F(StockDbDir, MissingFilesCountAsEmptyOnlyForTheTools) {
    StockList list;
    list.count = 3;
    EXPECT_EQ(LoadStockIndexOrEmpty(list).error, LoadError::None);
    EXPECT_EQ(list.count, 0);
    EXPECT_FALSE(FileExists(kIndexFile));
    EXPECT_FALSE(FileExists(kHeaderFile));
    EXPECT_FALSE(FileExists(kDayFile));
    EXPECT_EQ(LoadStockIndex(list).error, LoadError::IndexMissing);

    // A listed stock needs its header.
    WriteFile(kIndexFile, "1\r\n");
    // Once stock.idx lists a stock, the tools' loader needs the other files too and reports the
    // first one missing.
    EXPECT_EQ(LoadStockIndexOrEmpty(list).error, LoadError::HeaderFileMissing);
    MakeDatabase("1\r\n", Stocks(1), 100);
    std::filesystem::remove(kDayFile);
    EXPECT_EQ(LoadStockIndexOrEmpty(list).error, LoadError::DayFileMissing);
}

// FindStock returns the 1-based item whose listed name matches exactly, case included, or 0. Only
// the first count entries are searched.
TEST(StockDbFind, MatchesTheListedNameExactly) {
    StockList list;
    list.count = 2;
    list.names[1] = "ACME";
    list.names[2] = "A B";
    EXPECT_EQ(FindStock(list, "ACME"), 1);
    EXPECT_EQ(FindStock(list, "A B"), 2);
    EXPECT_EQ(FindStock(list, "acme"), 0);
    EXPECT_EQ(FindStock(list, "ACM"), 0);
    EXPECT_EQ(FindStock(list, ""), 0);
    list.count = 1;
    EXPECT_EQ(FindStock(list, "A B"), 0);   // past the count
}

// ---- creating stocks ------------------------------------------------------------

TEST_F(StockDbDir, AddStockCreatesTheFilesAndAppends) {
    // The arguments are name, long period, short period, lookback, mode and signal. Starting from
    // an empty directory, the first call creates all three files.
    std::string error;
    ASSERT_EQ(AddStock("ACME", 20, 5, 5, 1, 2, error), 1) << error;
    ASSERT_EQ(AddStock("BOLT", 30, 10, 98, 3, 1, error), 2) << error;

    StockList list;
    LoadResult r = LoadStockIndex(list);   // the programs' loader accepts them
    ASSERT_EQ(r.error, LoadError::None) << LoadErrorText(r);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.names[2], "BOLT");
    EXPECT_EQ(list.recNo[2], 2);
    const StockHeader& h = list.headers[2];
    EXPECT_EQ(h.longPeriod, 30);
    EXPECT_EQ(h.shortPeriod, 10);
    EXPECT_EQ(h.lookback, 98);
    // Mode 3 became kCloseOnly and signal 1 became lastSignal, while lastClose starts at 0.
    EXPECT_EQ(h.entryMode, kCloseOnly);
    EXPECT_EQ(h.lastSignal, 1);
    EXPECT_EQ(h.lastClose, 0.0f);
    // Each stock gets 100 slots appended to stock.dat, so the second stock starts at record 101
    // and the file holds 200 records.
    EXPECT_EQ(h.baseRecord, 101);
    EXPECT_EQ(list.headers[1].baseRecord, 1);

    RecordFile dat;
    ASSERT_TRUE(OpenRecords(dat, kDayFile, kDaySize, false));
    EXPECT_EQ(RecordCount(dat), 200);
    DayRecord d;
    ASSERT_TRUE(ReadSlot(dat, 101, 99, d));
    // New slots hold a blank date, zero values and signal 3.
    EXPECT_EQ(d.date, "        ");
    EXPECT_EQ(d.close, 0.0f);
    EXPECT_EQ(d.signal, 3);
    CloseRecords(dat);
}

TEST_F(StockDbDir, AddStockRefusesBadArgumentsAndWritesNothing) {
    std::string error;
    // ACME must exist first so the duplicate-name cases have something to collide with.
    ASSERT_EQ(AddStock("ACME", 20, 5, 5, 1, 2, error), 1) << error;
    struct Case {
        const char* name;
        int longPeriod, shortPeriod, lookback, mode, signal;
    };
    const Case cases[] = {
        {"", 20, 5, 5, 1, 2},
        {"ABCDEFGHIJK", 20, 5, 5, 1, 2},   // 11 characters
        {" AB", 20, 5, 5, 1, 2},
        {"AB ", 20, 5, 5, 1, 2},
        {"A\tB", 20, 5, 5, 1, 2},
        {"ACME", 20, 5, 5, 1, 2},          // already listed
        {"acme", 20, 5, 5, 1, 2},          // already listed in another case
        {"NEW", 0, 5, 5, 1, 2},
        {"NEW", 40000, 5, 5, 1, 2},
        {"NEW", 20, 0, 5, 1, 2},
        {"NEW", 20, -3, 5, 1, 2},
        {"NEW", 20, 5, -1, 1, 2},
        {"NEW", 20, 5, 99, 1, 2},
        {"NEW", 20, 5, 5, 0, 2},
        {"NEW", 20, 5, 5, 4, 2},
        {"NEW", 20, 5, 5, 1, 0},
        {"NEW", 20, 5, 5, 1, 4},
    };
    // Taken once, since every case must leave the database as ACME's creation left it.
    const std::string before = Snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "\"" << c.name << "\" " << c.longPeriod << " "
                                          << c.shortPeriod << " " << c.lookback << " " << c.mode
                                          << " " << c.signal);
        error.clear();
        // Starts as true so the check below shows AddStock itself reports false for a refusal, as
        // opposed to a failed write.
        bool writeFailed = true;
        EXPECT_EQ(AddStock(c.name, c.longPeriod, c.shortPeriod, c.lookback, c.mode, c.signal, error,
                           &writeFailed),
                  0);
        EXPECT_FALSE(error.empty());
        // The message must be a single line.
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_FALSE(writeFailed);
        EXPECT_EQ(Snapshot(), before);
    }
    // The ends of each range are accepted.
    EXPECT_EQ(AddStock("ABCDEFGHIJ", 1, 1, 0, 3, 3, error), 2) << error;
    EXPECT_EQ(AddStock("A B", 32767, 32767, 98, 2, 1, error), 3) << error;
}

TEST_F(StockDbDir, AddStockRefusesA45thStock) {
    std::string error;
    for (int k = 1; k <= kMaxStocks; ++k) {
        ASSERT_EQ(AddStock("S" + std::to_string(k), 20, 5, 5, 1, 2, error), k) << error;
    }
    const std::string before = Snapshot();
    // The refusal message names the limit 44 and leaves every file untouched.
    EXPECT_EQ(AddStock("S45", 20, 5, 5, 1, 2, error), 0);
    EXPECT_NE(error.find("44"), std::string::npos) << error;
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(StockDbDir, AddStockStartsANewLineAfterAnUnendedLastNumber) {
    std::string error;
    ASSERT_EQ(AddStock("ACME", 20, 5, 5, 1, 2, error), 1) << error;
    // The last number has no line end after it.
    WriteFile(kIndexFile, "1");   // as an editor may leave it
    ASSERT_EQ(AddStock("BOLT", 20, 5, 5, 1, 2, error), 2) << error;
    // AddStock first ends the open line, then appends "2" with CR LF, so the two numbers do not
    // merge into "12".
    EXPECT_EQ(ReadFile(kIndexFile), "1\r\n2\r\n");
    StockList list;
    ASSERT_EQ(LoadStockIndex(list).error, LoadError::None);
    EXPECT_EQ(list.count, 2);
}

TEST_F(StockDbDir, AddStockRefusesADamagedDatabase) {
    struct Case {
        const char* what;
        const char* file;
        std::string content;
    };
    // A partial header adds 2 bytes to 26, and a partial day file adds 5 bytes to 100 records.
    // Base 51 claims records 51..150, past the 100 records present, so appended slots starting at
    // 101 would overlap it.
    const Case cases[] = {
        {"bad list item", kIndexFile, "1\r\nx\r\n"},
        {"record 0 listed", kIndexFile, "0\r\n"},
        {"partial header record", kHeaderFile, Bytes(EncodeHeader(Header("ACME", 1))) + "xx"},
        {"partial day record", kDayFile, std::string(100 * kDaySize + 5, '\0')},
        // New slots go at the end of stock.dat, which this stock claims too.
        {"a listed stock's slots past stock.dat", kHeaderFile, Bytes(EncodeHeader(Header("ACME", 51)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeDatabase("1\r\n", Stocks(1), 100);
        WriteFile(c.file, c.content);
        const std::string before = Snapshot();
        std::string error;
        bool writeFailed = true;
        EXPECT_EQ(AddStock("NEW", 20, 5, 5, 1, 2, error, &writeFailed), 0);
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(writeFailed);
        EXPECT_EQ(Snapshot(), before);
    }
}

// A folder holds all three files or none: a new index beside existing records
// would hide the stocks they hold.
TEST_F(StockDbDir, AddStockRefusesAFolderWithOnlySomeOfTheFiles) {
    struct Case {
        std::vector<const char*> removed;
        const char* message;
    };
    const Case cases[] = {
        {{kIndexFile}, "stock.idx is missing beside stock.hdr and stock.dat"},
        {{kHeaderFile}, "stock.hdr is missing beside stock.idx and stock.dat"},
        {{kDayFile}, "stock.dat is missing beside stock.idx and stock.hdr"},
        {{kIndexFile, kHeaderFile}, "stock.idx and stock.hdr are missing beside stock.dat"},
        {{kIndexFile, kDayFile}, "stock.idx and stock.dat are missing beside stock.hdr"},
        {{kHeaderFile, kDayFile}, "stock.hdr and stock.dat are missing beside stock.idx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        MakeDatabase("1\r\n", Stocks(1), 100);
        for (const char* f : c.removed) std::filesystem::remove(f);
        const std::string before = Snapshot();
        std::string error;
        bool writeFailed = true;
        EXPECT_EQ(AddStock("NEW", 20, 5, 5, 1, 2, error, &writeFailed), 0);
        // rfind with position 0 checks that the error begins with the expected message.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        EXPECT_FALSE(writeFailed);
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(StockDbDir, AddStockListsTheNewStockBeforeACtrlZ) {
    struct Case {
        std::string idx;
        std::string after;   // stock.idx once the stock is added
    };
    // The new item goes before the Ctrl-Z, and any text after it is kept as is. An unended "1"
    // first gains a CR LF.
    const Case cases[] = {
        {"1\r\n\x1a", "1\r\n2\r\n\x1a"},
        {"1\x1a", "1\r\n2\r\n\x1a"},
        {"1\r\n\x1a" "junk", "1\r\n2\r\n\x1a" "junk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idx);
        MakeDatabase(c.idx, Stocks(1), 100);
        std::string error;
        ASSERT_EQ(AddStock("NEW", 20, 5, 5, 1, 2, error), 2) << error;
        EXPECT_EQ(ReadFile(kIndexFile), c.after);
        // No file named kIndexFile plus ".new" is left beside the index after the addition.
        EXPECT_FALSE(FileExists(std::string(kIndexFile) + ".new"));
        StockList list;
        ASSERT_EQ(LoadStockIndex(list).error, LoadError::None);
        ASSERT_EQ(list.count, 2);
        EXPECT_EQ(list.names[2], "NEW");
    }
}

}  // namespace
