// Delimited quote files: splitting with quotes, telling a delimited file from
// a fixed-column one, header rows, decimal commas, the aligned layout and
// the mask kept by field position in delimask.dat.
#include "infeed/delimited.h"

#include <gtest/gtest.h>

#include "tests/infeed_fixture.h"
#include "tests/testutil.h"

using namespace infeed;
using Fields = std::vector<std::string>;

TEST(SplitDelimited, QuotesDelimitersAndDoubledQuotes) {
    struct Case {
        const char* line;
        char delimiter;
        Fields want;
    } cases[] = {
        {"a,b,c", ',', {"a", "b", "c"}},
        {"\"BLUEWATER, INC\",12/14/26,1", ',', {"BLUEWATER, INC", "12/14/26", "1"}},
        {"\"SAY \"\"HI\"\"\",2", ',', {"SAY \"HI\"", "2"}},
        {"a,,c,", ',', {"a", "", "c", ""}},
        {"  \"Q\"  ,x", ',', {"Q", "x"}},               // blanks around a quoted field
        {"12,50;13,00", ';', {"12,50", "13,00"}},        // commas are data in a ';' file
        {"A\tB C\t", '\t', {"A", "B C", ""}},
        {"\"unclosed,x", ',', {"unclosed,x"}},          // a missing closing quote takes the rest
        {"", ',', {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitDelimited(c.line, c.delimiter), c.want) << c.line;
}

TEST(DetectFormat, DelimitedFilesAndFixedColumns) {
    using infeedtest::Quote;
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        char delimiter;
        bool decimalComma;
    } cases[] = {
        {"broker CSV with BOM and header",
         {"\xEF\xBB\xBFSymbol,Date,Open,High,Low,Close,Volume", "ACME,2026-12-14,10,12,9,11,1000",
          "\"BLUEWATER, INC\",2026-12-14,1,2,1,2,500"},
         ',', false},
        {"semicolon with decimal commas",
         {"Name;Date;High;Low;Close;Volume", "ACME;14.12.2026;12,50;12,00;12,25;1.000", "BETA;14.12.2026;3,5;3;3,25;20"},
         ';', true},
        {"semicolon with decimal points", {"ACME;12/14/26;12.5;12;12.25;1000", "BETA;12/14/26;3.5;3;3.25;20"}, ';', false},
        {"tab-separated", {"ACME\t12/14/26\t12.5\t12\t12.25\t1000", "LONGER NAME\t12/14/26\t100.5\t99\t100\t1000"},
         '\t', false},
        {"tab-separated with a header", {"Name\tDate\tHigh\tLow\tClose\tVolume", "ACME\t12/14/26\t12.5\t12\t12.25\t1000"},
         '\t', false},
        // Tabs that set every field in the same columns read as fixed columns.
        {"tabs lining the fields up", {"ACME\t12/14/26\t12.5\t12\t12.25\t1000", "BETA\t12/14/26\t3.5\t3\t3.25\t20"},
         0, false},
        // The demo's fixed columns: a comma in the volume, blanks padding the fields.
        {"fixed columns",
         {Quote("ACME", "12/14/26", "12.5", "12", "12.25", "12,500"), Quote("BETA", "12/14/26", "3.5", "3", "3.25", "1,000")},
         0, false},
        // Fixed columns with thousands commas in every price: five comma
        // fields, but padded inside with runs of blanks.
        {"fixed columns, comma prices",
         {Quote("ACME", "12/14/26", "1,231.14", "1,200.00", "1,225.50", "12,500"),
          Quote("BETA", "12/14/26", "2,231.14", "2,200.00", "2,225.50", "1,000")},
         0, false},
        {"too few fields", {"ACME,12,11,11.5", "BETA,3,2,2.5"}, 0, false},
        {"empty", {}, 0, false},
    };
    for (const Case& c : cases) {
        const LineFormat f = DetectFormat(c.lines);
        EXPECT_EQ(f.delimiter, c.delimiter) << c.what;
        EXPECT_EQ(f.decimalComma, c.decimalComma) << c.what;
    }
}

TEST(HeaderPositions, NamesInAnyCaseAndOrder) {
    FieldPositions p;
    ASSERT_TRUE(HeaderPositions(SplitDelimited("\xEF\xBB\xBFSymbol,Date,Open,High,Low,Close,Volume", ','), p));
    EXPECT_EQ(p.position, (std::array<int, 7>{0, 1, 2, 4, 5, 6, 7}));

    ASSERT_TRUE(HeaderPositions(SplitDelimited(" VOL ;close;LOW;High;name;DATE", ';'), p));
    EXPECT_EQ(p.position, (std::array<int, 7>{0, 5, 6, 4, 3, 2, 1}));

    // Both a name and a symbol column: the symbol names the stock.
    ASSERT_TRUE(HeaderPositions(SplitDelimited("Name,Symbol,Date,High,Low,Close,Volume", ','), p));
    EXPECT_EQ(p.position[kFieldName], 2);

    // A data line, or a header without a price, is not a header.
    for (const char* line : {"ACME,2026-12-14,10,12,9,11,1000", "Symbol,Date,High,Low,Volume"}) {
        FieldPositions q;
        EXPECT_FALSE(HeaderPositions(SplitDelimited(line, ','), q)) << line;
        EXPECT_TRUE(PositionsEmpty(q));
    }
}

TEST(MaskFitsFile, PositionsPastTheFieldsOrOnAnotherFieldsColumnDoNotFit) {
    FieldPositions broker;   // Symbol,Date,Open,High,Low,Close,Volume
    broker.position = {0, 1, 2, 4, 5, 6, 7};
    const LineFormat seven{',', false, 7}, six{';', true, 6};
    const auto header = [](const char* line) { return SplitDelimited(line, ','); };
    EXPECT_TRUE(MaskFitsFile(broker, seven, {}));
    EXPECT_TRUE(MaskFitsFile(broker, seven, header("Symbol,Date,Open,High,Low,Close,Volume")));
    // Columns the header names otherwise may be taken for any field.
    EXPECT_TRUE(MaskFitsFile(broker, seven, header("Ticker,Day,Open,Max,Min,Last,Shares")));
    EXPECT_FALSE(MaskFitsFile(broker, six, {}));   // Volume at 7 of 6 fields
    EXPECT_FALSE(MaskFitsFile(broker, seven, header("Symbol,Date,High,Low,Close,Volume,OpenInt")));
}

TEST(DelimitedField, ByPositionWithDecimalCommas) {
    FieldPositions p;
    p.position = {0, 1, 2, 3, 4, 5, 6};
    const LineFormat semi{';', true, 6};
    const std::string line = "\"ACME; INC\";14.12.2026;1.231,50;12,00;12,25;1.234.500";
    EXPECT_EQ(DelimitedField(line, semi, p, kFieldName), "ACME; INC");
    EXPECT_EQ(DelimitedField(line, semi, p, kFieldDate), "14.12.2026");   // dates keep their points
    EXPECT_EQ(DelimitedField(line, semi, p, kFieldHigh), "1231.50");
    EXPECT_EQ(DelimitedField(line, semi, p, kFieldLow), "12.00");
    EXPECT_EQ(DelimitedField(line, semi, p, kFieldVol), "1234500");
    // A short line gives empty fields; an undefined field is empty.
    EXPECT_EQ(DelimitedField("ACME;1", semi, p, kFieldLow), "");
    p.position[kFieldDate] = 0;
    EXPECT_EQ(DelimitedField(line, semi, p, kFieldDate), "");
    // A comma file keeps its points and its quoted thousands commas.
    const LineFormat comma{',', false, 6};
    EXPECT_EQ(DelimitedField("A,1,\"1,231.14\",2,3,4", comma, p, kFieldHigh), "1,231.14");
}

TEST(ColumnLayout, AlignedColumnsAndPositions) {
    const LineFormat f{',', false, 3};
    const std::vector<std::string> lines = {"A,12/14/26,1.5", "LONGER NAME,1/2/26,100.25"};
    const ColumnLayout l = MakeLayout(lines, f);
    ASSERT_EQ(l.start, (std::vector<int>{0, 13, 23}));
    EXPECT_EQ(LayOut(lines[0], f, l), "A            12/14/26  1.5");
    EXPECT_EQ(LayOut(lines[1], f, l), "LONGER NAME  1/2/26    100.25");
    // The blanks after a field count with it.
    EXPECT_EQ(PositionAtColumn(l, 0), 1);
    EXPECT_EQ(PositionAtColumn(l, 12), 1);
    EXPECT_EQ(PositionAtColumn(l, 13), 2);
    EXPECT_EQ(PositionAtColumn(l, 30), 3);
    EXPECT_EQ(PositionAtColumn(l, 40), 0);

    FieldPositions p;
    p.position[kFieldName] = 1;
    p.position[kFieldClose] = 3;
    const ImportMask m = ColumnsOf(p, l);
    EXPECT_EQ(infeedtest::Columns(m), (std::vector<std::pair<int, int>>{{0, 10}, {0, 0}, {0, 0}, {0, 0}, {23, 28}, {0, 0}}));
}

TEST(ColumnLayout, WideFilesAreNarrowedToTheRuler) {
    const LineFormat f{',', false, 8};
    const std::string wide(40, 'N');
    const std::vector<std::string> lines = {wide + "," + wide + ",2026-12-14,10.5,11,9.5,10,123456"};
    const ColumnLayout l = MakeLayout(lines, f);
    ASSERT_EQ(l.start.size(), 8u);
    EXPECT_LE(l.start.back() + l.width.back(), kRulerCells);
    // The date and the numbers keep their full width; the names give way.
    EXPECT_EQ(l.width[2], 10);
    EXPECT_LT(l.width[0], 40);
}

class DelimitedMaskFile : public infeedtest::InDir {};

TEST_F(DelimitedMaskFile, WrittenAndReadBackBesideInfeedDat) {
    testutil::WriteFile("infeed.dat", infeedtest::kDemoBytes);
    FieldPositions p;
    p.position = {0, 1, 2, 4, 5, 6, 7};
    std::string error;
    ASSERT_TRUE(WriteDelimitedMask(p, error)) << error;
    EXPECT_EQ(testutil::ReadFile(kDelimitedMaskFile), "1\r\n2\r\n4\r\n5\r\n6\r\n7\r\n");
    FieldPositions back;
    EXPECT_EQ(ReadDelimitedMask(back), MaskRead::Ok);
    EXPECT_EQ(back.position, p.position);
    // The fixed-column mask beside it is untouched and reads as before.
    ImportMask fixed;
    EXPECT_EQ(ReadImportMask(fixed), MaskRead::Ok);
    EXPECT_EQ(infeedtest::Columns(fixed), infeedtest::Columns(infeedtest::kDemo));
}

TEST_F(DelimitedMaskFile, DamagedFilesAreRefused) {
    const char* damaged[] = {
        "1\r\n2\r\n3\r\n",                       // too few lines
        "1\r\n2\r\n3\r\n4\r\n5\r\nx\r\n",        // text
        "1\r\n2\r\n3\r\n4\r\n5\r\n999\r\n",      // beyond any line
        "1\r\n2\r\n3\r\n3\r\n5\r\n6\r\n",        // two fields in one place
        "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n",   // a seventh line
    };
    for (const char* text : damaged) {
        testutil::WriteFile(kDelimitedMaskFile, text);
        FieldPositions p;
        p.position[1] = 9;
        EXPECT_EQ(ReadDelimitedMask(p), MaskRead::Damaged) << text;
        EXPECT_TRUE(PositionsEmpty(p));
    }
    std::remove(kDelimitedMaskFile);
    FieldPositions p;
    EXPECT_EQ(ReadDelimitedMask(p), MaskRead::Unreadable);
    // LF line ends and a field not defined read as well.
    testutil::WriteFile(kDelimitedMaskFile, "0\n2\n3\n4\n5\n6\n");
    EXPECT_EQ(ReadDelimitedMask(p), MaskRead::Ok);
    EXPECT_EQ(p.position[kFieldName], 0);
    EXPECT_TRUE(PositionsComplete(p));
}

TEST(BuildDelimitedList, FilterAndOrderAsForFixedColumns) {
    const LineFormat f{',', false, 6};
    const std::vector<std::string> lines = {
        "Symbol,Date,High,Low,Close,Volume",   // a header never passes the price filter
        "ACME,12/14/26,12,11,11.5,100",
        ",12/14/26,12,11,11.5,100",            // no name
        "BETA,12/14/26,3,0,2.5,100",           // a zero low
        "GAMMA,12/14/26,3,2,2.5,100",
    };
    FieldPositions p;
    ASSERT_TRUE(HeaderPositions(SplitDelimited(lines[0], ','), p));
    const ColumnLayout l = MakeLayout(lines, f);
    LineList list;
    BuildDelimitedList(lines, f, p, l, list);
    EXPECT_EQ(list.source, (std::vector<int>{1, 4}));
    EXPECT_EQ(list.entries[0], LayOut(lines[1], f, l));
    list.order = ImportOrder::Reverse;
    BuildDelimitedList(lines, f, p, l, list);
    EXPECT_EQ(list.source, (std::vector<int>{4, 1}));
    // No line passes: every line, unfiltered.
    FieldPositions wrong;
    wrong.position = {0, 1, 2, 1, 1, 1, 6};   // prices read from the names
    LineList all;
    BuildDelimitedList(lines, f, wrong, l, all);
    EXPECT_TRUE(all.Unfiltered);
    EXPECT_EQ(all.KeptCount, 5);
}
