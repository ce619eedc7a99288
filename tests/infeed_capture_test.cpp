// INFEED's line capture: reading the quote file, cutting fields by the mask,
// prices with fractions, volumes with commas, and the list of lines to post.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "infeed/import.h"
#include "tests/infeed_fixture.h"

namespace {

using infeed::ImportMask;

using infeedtest::kDemo;
using infeedtest::Mask;
using infeedtest::Quote;

TEST(CutField, TakesTheFieldAndTwoMoreColumnsTrimmed) {
    const std::string acme = "ACME CORP  12/01/93";
    const std::string volLine = std::string(47, ' ') + "X9876543210";   // X is character 48
    struct Case {
        const char* what;
        std::string line;
        ImportMask mask;
        int field;
        std::string want;
    };
    const Case cases[] = {
        // Two extra characters: a date right after the name is glued on.
        {"name 0-9 cuts 12 characters", acme, kDemo, 1, "ACME CORP  1"},
        {"name with blanks after it", Quote("ACME", "12/01/93", "1", "1", "1", "1"), kDemo, 1, "ACME"},
        {"date", Quote("ACME", "12/01/93", "1", "1", "1", "1"), kDemo, 2, "12/01/93"},
        {"vol one column further right", Quote("ACME", "12/01/93", "1", "1", "1", "1,234,500"), kDemo, 6, ",234,500"},  // a volume filling its columns loses its first digit
        // Vol starts one column further right: column 47 is character 49.
        {"vol 47-53 starts at character 49", volLine, Mask({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {47, 53}}), 6, "987654321"},
        {"high 47-53 starts at character 48", volLine, Mask({{0, 0}, {0, 0}, {47, 53}}), 3, "X98765432"},
        {"all-zero mask: first three characters", "12.5 more", ImportMask{}, 3, "12."},
        {"all-zero mask: vol from the second character", "12.5 more", ImportMask{}, 6, "2.5"},
        {"start past the end of the line", "short", kDemo, 5, ""},
        {"end past the end of the line", "ACME", kDemo, 1, "ACME"},
        {"empty line", "", kDemo, 1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(infeed::CutField(c.line, c.mask, c.field), c.want) << c.what;
    }
}

TEST(PriceValue, WholeNumbersDecimalsAndFractions) {
    struct Case {
        const char* text;
        float want;
    };
    const Case cases[] = {
        {"12 3/8", 12.375f}, {"3/8", 0.375f},  {"3/4", 0.75f},     {"12", 12.0f},     {"12.5", 12.5f},
        {"abc", 0.0f},       {"", 0.0f},       {"12 1/2", 12.5f},
        // Numerator and denominator are rounded to whole numbers, halves to even.
        {"12 2.5/1", 14.0f}, {"12 5/2.5", 14.5f},
        // A zero denominator makes the price unreadable, not infinite.
        {"1/0", 0.0f},       {"12 1/0", 0.0f}, {"12 1/", 0.0f},
        // A value no single can hold is no number.
        {"1E39", 0.0f},      {"-1E39", 0.0f},
        // Thousands separators as newspapers and brokers write them; a comma
        // that is no separator makes the price unreadable rather than 10 times off.
        {"1,231.14", 1231.14f}, {"12,345,678", 12345678.0f}, {"1,012 1/2", 1012.5f},
        {"12,5", 0.0f},      {"1,2345", 0.0f}, {",123", 0.0f},  {"1,23", 0.0f},   {"1,,234", 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(infeed::PriceValue(c.text), c.want) << c.text;
    }
}

TEST(VolumeValue, CommasAreDropped) {
    struct Case {
        const char* text;
        float want;
    };
    const Case cases[] = {
        {"1,234,500", 1234500.0f}, {"12,500", 12500.0f}, {"1,,2", 12.0f}, {",", 0.0f},
        {"", 0.0f},                {"12 500", 12.0f},    // a blank ends the number
        {"4500", 4500.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(infeed::VolumeValue(c.text), c.want) << c.text;
    }
}

TEST(PricesConsistent, CloseBetweenLowAndHigh) {
    struct Case {
        float high, low, close;
        bool want;
    };
    const Case cases[] = {
        {10, 9, 10, true}, {10, 9, 9, true},       {10, 10, 10, true}, {10, 9, 9.5f, true},
        {10, 11, 10.5f, false},                    // low above high
        {10, 9, 10.01f, false}, {10, 9, 8.99f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(infeed::PricesConsistent(c.high, c.low, c.close), c.want) << c.high << " " << c.low << " " << c.close;
    }
}

// ---- the line list -----------------------------------------------------------

std::vector<std::string> Entries(const infeed::LineList& l) { return l.entries; }

TEST(BuildLineList, FilterKeepsNamedLinesWithPricesInEitherOrder) {
    const std::string a = Quote("ACME", "12/01/93", "10.5", "10", "10.25", "1,200");
    const std::string b = Quote("BETA", "12/01/93", "20", "19", "19.5", "300");
    const std::string noName = Quote("", "12/01/93", "20", "19", "19.5", "300");
    const std::string noLow = Quote("GAMMA", "12/01/93", "20", "n/a", "19.5", "300");
    const std::string heading = "NAME        DATE          HIGH       LOW     CLOSE     VOLUME";

    std::vector<std::string> lines = {heading, a, noName, b, noLow, ""};
    infeed::LineList list;
    infeed::BuildLineList(lines, kDemo, list);
    EXPECT_FALSE(list.Unfiltered);
    EXPECT_EQ(list.KeptCount, 2);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{a, b}));
    EXPECT_EQ(list.source, (std::vector<int>{1, 3}));
    EXPECT_EQ(lines[5], "") << "a blank line that is not kept stays as it was";

    list.order = infeed::ImportOrder::Reverse;
    infeed::BuildLineList(lines, kDemo, list);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{b, a})) << "the first kept line ends up last";
    EXPECT_EQ(list.source, (std::vector<int>{3, 1}));

    // Without a Name field a line needs no name.
    ImportMask noNameField = kDemo;
    noNameField.field[1] = {};
    list = infeed::LineList{};
    infeed::BuildLineList(lines, noNameField, list);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{a, noName, b}));
}

TEST(BuildLineList, NoLinePassingShowsEveryLineUnfiltered) {
    std::vector<std::string> lines = {"NAME   HIGH LOW", "   ", "ACME   x y z"};
    for (infeed::ImportOrder order : {infeed::ImportOrder::Forward, infeed::ImportOrder::Reverse}) {
        std::vector<std::string> copy = lines;
        infeed::LineList list;
        list.order = order;
        infeed::BuildLineList(copy, kDemo, list);
        EXPECT_TRUE(list.Unfiltered);
        EXPECT_EQ(list.KeptCount, 3);
        const std::string blanks(70, ' ');
        std::vector<std::string> want = {lines[0], blanks, lines[2]};
        if (order == infeed::ImportOrder::Reverse) std::swap(want[0], want[2]);
        EXPECT_EQ(Entries(list), want);
        EXPECT_EQ(copy[1], blanks) << "a blank line that is kept becomes 70 blanks in the import lines too";
    }
}

TEST(BuildLineList, ReverseAfterTheMaskWasClearedStaysInsideTheList) {
    // The forward build kept one line; with the mask cleared the filter cuts
    // prices from the first three characters, which three lines now pass.
    std::vector<std::string> lines = {Quote("ACME", "12/01/93", "10.5", "10", "10.25", "1"), "100 a", "200 b",
                                      "300 c"};
    infeed::LineList list;
    infeed::BuildLineList(lines, kDemo, list);
    ASSERT_EQ(list.KeptCount, 1);
    list.order = infeed::ImportOrder::Reverse;
    infeed::BuildLineList(lines, ImportMask{}, list);
    EXPECT_EQ(list.KeptCount, 3);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"300 c", "200 b", "100 a"}));
}

// ---- reading the quote file ----------------------------------------------------------

class ImportFile : public testutil::ScratchDir {
protected:
    std::vector<std::string> Read(const std::string& content, bool* ok = nullptr) {
        testutil::WriteFile(Path("q.txt"), content);
        std::vector<std::string> lines;
        std::string error;
        bool r = infeed::ReadImportLines(Path("q.txt"), lines, error);
        if (ok) *ok = r;
        EXPECT_TRUE(r) << error;
        return lines;
    }
};

std::string NumberedLines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

TEST_F(ImportFile, UpToTheLimitLinesAreReadAndALongerFileIsSaidToBeCut) {
    struct Case {
        std::string content;
        int limit;
        std::size_t want;
        bool cut;
    };
    const Case cases[] = {
        {NumberedLines(149), 150, 149, false}, {NumberedLines(150), 150, 150, false},
        {NumberedLines(151), 150, 150, true},  {NumberedLines(400), 150, 150, true},
        // The CR LF of the last line that fits is no line beyond it.
        {"a\r\nb\r\n", 2, 2, false},          {"a\r\nb", 2, 2, false},
        {"a\r\nb\r\nc", 2, 2, true},          {"a\r\nb\r\n\r\n", 2, 2, true},
    };
    for (const Case& c : cases) {
        testutil::WriteFile(Path("q.txt"), c.content);
        std::vector<std::string> lines;
        std::string error;
        bool cut = !c.cut;
        ASSERT_TRUE(infeed::ReadImportLines(Path("q.txt"), lines, error, &cut, c.limit)) << error;
        EXPECT_EQ(lines.size(), c.want) << c.content.size();
        EXPECT_EQ(cut, c.cut) << c.content.size();
    }
    // The program's own limit: 100,000 lines and more are read.
    EXPECT_GE(infeed::kMaxImportLines, 100000);
    std::vector<std::string> lines = Read(NumberedLines(100000));
    ASSERT_EQ(lines.size(), 100000u);
    EXPECT_EQ(lines.back(), "line 100000");
}

TEST_F(ImportFile, LineEndsControlCharactersAndLongLines) {
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF and a last line without an end", "a\nb", {"a", "b"}},
        {"CR alone", "a\rb\r", {"a", "b"}},
        {"no line end at all", "one line", {"one line"}},
        {"empty lines count", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"NUL bytes become blanks", std::string("a\0b\r\n", 5), {"a b"}},
        // A tab moves to the next multiple of 8, as an editor shows the file.
        {"tabs", "a\tb\r\n\tc\r\n12345678\tx\r\n", {"a       b", "        c", "12345678        x"}},
        // A UTF-8 byte-order mark is dropped; only a whole mark at the start.
        {"byte-order mark", "\xEF\xBB\xBF" "ACME\r\n\xEF\xBB\xBF" "x\r\n", {"ACME", "\xEF\xBB\xBF" "x"}},
        {"part of a mark", "\xEF\xBB" "A\r\n", {"\xEF\xBB" "A"}},
        {"a mark alone", "\xEF\xBB\xBF", {}},
        {"Ctrl-Z ends the file", "a\r\n\x1A" "b\r\n", {"a"}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.content), c.want) << c.what;
    }
    // A very long line without an end is kept up to 255 characters.
    std::vector<std::string> lines = Read(std::string(100000, 'x') + "\r\nsecond\r\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(255, 'x'));
    EXPECT_EQ(lines[1], "second");
}

// A FIFO would block the open and /dev/zero, which has no line ends, would be
// read for ever: only regular files are read.
TEST_F(ImportFile, OnlyARegularFileIsRead) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    for (const std::string& path : {Path("."), Path("missing.txt"), Path("fifo"), std::string("/dev/zero")}) {
        std::vector<std::string> lines = {"old"};
        std::string error;
        EXPECT_FALSE(infeed::ReadImportLines(path, lines, error)) << path;
        EXPECT_EQ(error, "FILE CANNOT BE READ");
        EXPECT_TRUE(lines.empty());
    }
}

}  // namespace
