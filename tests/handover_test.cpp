// The hand-over block (binary and text forms), the colour maps, the start-up
// sequence of each program and the hand-back variants.
#include "common/handover.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "amender/amender.h"
#include "common/numtext.h"
#include "folio/folio.h"
#include "infeed/infeed.h"
#include "lister/lister.h"
#include "platform/clock.h"
#include "tests/kit_fixture.h"
#include "tests/testutil.h"

namespace {

// A block whose every member holds something other than its fresh value,
// with texts that need escaping in the text form.
HandoverBlock Filled() {
    // Every member gets a value unlike a fresh block's, so a member that either form drops or
    // garbles shows in ExpectSame.
    HandoverBlock b;
    for (int i = 0; i < 16; ++i) {
        b.ForegroundMap[i] = static_cast<std::int16_t>(i + 1);
        // -16 * i runs negative, so the signed 16-bit range is exercised.
        b.BackgroundMap[i] = static_cast<std::int16_t>(-16 * i);
    }
    for (int i = 0; i < kListSize; ++i) {
        // Every third name is empty, so empty and non-empty texts alternate.
        b.StockNames[i] = i % 3 == 0 ? std::string() : std::string("S").append(std::to_string(i));
        b.StockRecNo[i] = static_cast<std::int16_t>(i * 3);
        b.StockRecNoCopy[i] = static_cast<std::int16_t>(i * 5);
        // Prices alternate in sign around 123456789012345 units, well above 2^32, so they need all
        // 64 bits.
        b.LastPrices[i] = Money{(i % 2 ? -1 : 1) * (123456789012345LL + i)};
        b.LongPeriods[i] = static_cast<std::int16_t>(i + 100);
        b.ShortPeriods[i] = static_cast<std::int16_t>(i + 200);
        b.Lookbacks[i] = static_cast<std::int16_t>(i + 300);
        b.Reserved10[i] = static_cast<std::int16_t>(-i);
        // Starts at the int16 maximum 32767.
        b.Reserved11[i] = static_cast<std::int16_t>(32767 - i);
        // Base records 1, 101, 201, and so on, repeating every 40 entries and staying within
        // int16.
        b.BaseRecords[i] = static_cast<std::int16_t>(1 + 100 * (i % 40));
    }
    b.StockNames[1] = "A,B";            // a comma inside a name
    b.StockNames[2] = "BACK\\SLASH";
    b.LastPrices[3] = Money{5};         // .0005
    // The two int64 extremes test both ends of Money's range in both forms.
    b.LastPrices[4] = Money{std::numeric_limits<std::int64_t>::max()};
    b.LastPrices[5] = Money{std::numeric_limits<std::int64_t>::min()};
    b.CommandBarEnabled = 5;
    b.StartedFromMenu = -2;
    b.PostingDate = "12/31/99";
    b.StockCount = 44;
    // Six cells, including both int16 ends. The damaged-bytes test relies on there being six when
    // it locates the count just before them.
    b.MainWindowBuffer = {1, -1, 32767, -32768, 0, 7};
    b.MainWindow = 1;
    b.CommandBarEnabledCopy = 9;
    return b;
}

// Compares member by member rather than the whole block, so a failure names the member that
// differs.
void ExpectSame(const HandoverBlock& a, const HandoverBlock& b) {
    EXPECT_EQ(a.ForegroundMap, b.ForegroundMap);
    EXPECT_EQ(a.BackgroundMap, b.BackgroundMap);
    EXPECT_EQ(a.StockNames, b.StockNames);
    EXPECT_EQ(a.StockRecNo, b.StockRecNo);
    EXPECT_EQ(a.StockRecNoCopy, b.StockRecNoCopy);
    EXPECT_EQ(a.LastPrices, b.LastPrices);
    EXPECT_EQ(a.LongPeriods, b.LongPeriods);
    EXPECT_EQ(a.ShortPeriods, b.ShortPeriods);
    EXPECT_EQ(a.Lookbacks, b.Lookbacks);
    EXPECT_EQ(a.Reserved10, b.Reserved10);
    EXPECT_EQ(a.Reserved11, b.Reserved11);
    EXPECT_EQ(a.CommandBarEnabled, b.CommandBarEnabled);
    EXPECT_EQ(a.StartedFromMenu, b.StartedFromMenu);
    EXPECT_EQ(a.BaseRecords, b.BaseRecords);
    EXPECT_EQ(a.PostingDate, b.PostingDate);
    EXPECT_EQ(a.StockCount, b.StockCount);
    EXPECT_EQ(a.MainWindowBuffer, b.MainWindowBuffer);
    EXPECT_EQ(a.MainWindow, b.MainWindow);
    EXPECT_EQ(a.CommandBarEnabledCopy, b.CommandBarEnabledCopy);
}

// ---- binary form -------------------------------------------------------------

TEST(BlockBytes, EveryMemberSurvivesTheRoundTrip) {
    const HandoverBlock sent = Filled();
    std::optional<HandoverBlock> got = DecodeBlock(EncodeBlock(sent));
    ASSERT_TRUE(got.has_value());
    ExpectSame(sent, *got);
    // Encoding is a function of the members alone.
    EXPECT_EQ(EncodeBlock(*got), EncodeBlock(sent));
}

TEST(BlockBytes, FreshBlockSurvivesTheRoundTrip) {
    // A fresh block must decode as well, with its empty names and a save area that holds no cells.
    std::optional<HandoverBlock> got = DecodeBlock(EncodeBlock(HandoverBlock{}));
    ASSERT_TRUE(got.has_value());
    ExpectSame(HandoverBlock{}, *got);
}

// FNV-1a as the format uses it, to forge blocks whose checksum is right but
// whose contents lie.
std::uint32_t Fnv(const std::uint8_t* p, std::size_t n) {
    // 2166136261 and 16777619 are the 32-bit FNV-1a offset basis and prime. Each byte is XORed in
    // before the multiply, which wraps modulo 2^32.
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

// Writes bytes 6..9 as the payload length and bytes 10..13 as the FNV-1a of everything from byte
// 14, both least significant byte first. A changed block then passes the decoder's length and
// checksum tests, and only its content checks can refuse it.
void Reseal(std::vector<std::uint8_t>& bytes) {
    // The 14-byte prefix is outside the checksum, and the vector must hold at least those 14
    // bytes.
    const std::size_t payload = bytes.size() - 14;
    for (int i = 0; i < 4; ++i) bytes[6 + i] = static_cast<std::uint8_t>(payload >> (8 * i));
    std::uint32_t sum = Fnv(bytes.data() + 14, payload);
    for (int i = 0; i < 4; ++i) bytes[10 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
}

TEST(BlockBytes, DamagedOrForeignBytesAreRefused) {
    const std::vector<std::uint8_t> good = EncodeBlock(Filled());
    ASSERT_TRUE(DecodeBlock(good).has_value());
    // Total size less the last 4 bytes, the six two-byte cells (12 bytes) and 4 more, for a block
    // whose save area holds six cells.
    const std::size_t bufferCountAt = good.size() - 4 - 2 * 6 - 4;   // before the 6 save cells

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Each case changes its own copy of the good bytes, so no case affects another.
    auto with = [&](auto change) {
        std::vector<std::uint8_t> b = good;
        change(b);
        return b;
    };
    const std::string text = "StartedFromMenu=1\n";
    // The cases above the resealed ones are left unsealed and must fail on the prefix, size or
    // checksum. The resealed ones get past those tests and must fail on their content.
    const Case cases[] = {
        {"empty", {}},
        {"prefix only", std::vector<std::uint8_t>(good.begin(), good.begin() + 14)},
        {"truncated by one byte", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"one byte more", with([](auto& b) { b.push_back(0); })},
        {"payload byte flipped", with([](auto& b) { b[40] ^= 1; })},
        {"last byte flipped", with([](auto& b) {
             if (!b.empty()) b[b.size() - 1] = static_cast<std::uint8_t>(b[b.size() - 1] ^ 0x80);
         })},
        {"checksum flipped", with([](auto& b) { b[12] ^= 1; })},
        {"other magic", with([](auto& b) { b[0] = 'W'; })},
        {"other version", with([](auto& b) { b[4] = 2; })},
        {"text instead of bytes", std::vector<std::uint8_t>(text.begin(), text.end())},
        // Sealed correctly but with a save-area count that runs past the end.
        {"count past the end", with([&](auto& b) {
             // The two lowest bytes set to 0xFF make the count at least 65535 cells, far more than
             // the bytes that remain.
             b[bufferCountAt] = 0xFF;
             b[bufferCountAt + 1] = 0xFF;
             Reseal(b);
         })},
        // Sealed correctly with the first name's length far too large.
        {"text length past the end", with([](auto& b) {
             // The 64 bytes after the prefix are the two 16-entry maps of 16-bit values, so the
             // first name, which Filled leaves empty, begins at byte 78. Byte 81 is set to 0x7F to
             // make that name's length far too large.
             b[14 + 64 + 3] = 0x7F;
             Reseal(b);
         })},
        // Sealed correctly with a byte after the last member.
        {"trailing byte", with([](auto& b) {
             // Length and checksum both agree after Reseal, so only a check that the members use
             // up the payload exactly can refuse this block.
             b.push_back(0);
             Reseal(b);
         })},
        // Sealed correctly but with a member cut off the end.
        {"short payload", with([](auto& b) {
             // Two bytes is exactly one 16-bit value cut off.
             b.resize(b.size() - 2);
             Reseal(b);
         })},
    };
    // Each failure message names its case.
    for (const Case& c : cases) EXPECT_FALSE(DecodeBlock(c.bytes).has_value()) << c.what;
}

// ---- text form -------------------------------------------------------------------

TEST(BlockText, EveryMemberSurvivesTheRoundTrip) {
    const HandoverBlock sent = Filled();
    // The round trip must be lossless even for the comma and backslash names and the int64-extreme
    // prices.
    ExpectSame(sent, BlockFromText(BlockToText(sent)));
}

TEST(BlockText, WritesEveryMemberByNameWithAllEntries) {
    HandoverBlock b;
    b.StockNames[1] = "ACME";
    b.StockNames[2] = "BETA";
    // Money counts units of 0.0001: 125000 is 12.5 and -30001 is -3.0001, as the LastPrices line
    // expects below.
    b.LastPrices[1] = Money{125000};
    b.LastPrices[2] = Money{-30001};
    b.StockCount = 2;
    b.PostingDate = "01/02/91";
    const std::string t = BlockToText(b);
    // Entry 0 stays empty, so the line starts with a comma. The 42 trailing commas are the empty
    // slots after BETA, so every slot is written.
    EXPECT_NE(t.find("\nStockNames=,ACME,BETA" + std::string(42, ',') + "\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\nLastPrices=0,12.5,-3.0001," ), std::string::npos) << t;
    EXPECT_NE(t.find("\nStockCount=2\n"), std::string::npos);
    EXPECT_NE(t.find("\nPostingDate=01/02/91\n"), std::string::npos);
    // A save area with no cells is written as the name with nothing after the equals sign.
    EXPECT_NE(t.find("\nMainWindowBuffer=\n"), std::string::npos);
    const char* names[] = {"ForegroundMap", "BackgroundMap", "StockNames", "StockRecNo", "StockRecNoCopy",
                           "LastPrices", "LongPeriods", "ShortPeriods", "Lookbacks", "Reserved10",
                           "Reserved11", "CommandBarEnabled", "StartedFromMenu", "BaseRecords",
                           "PostingDate", "StockCount", "MainWindowBuffer", "MainWindow",
                           "CommandBarEnabledCopy"};
    std::size_t at = 0;
    // Each search starts just past the previous hit, so a name that comes before its predecessor
    // is not found. The line-start test stops a name inside another line's value from counting.
    for (const char* n : names) {   // each once, in block order, at a line start
        std::size_t found = t.find(std::string(n) + "=", at);
        ASSERT_NE(found, std::string::npos) << n;
        EXPECT_TRUE(found == 0 || t[found - 1] == '\n') << n;
        at = found + 1;
    }
}

TEST(BlockText, ReadsAnySubsetAndIgnoresTheRest) {
    // The unknown name and the line without "=" are skipped. BETA reads back without the CR, so CR
    // LF line ends are accepted.
    const HandoverBlock b = BlockFromText(
        "StockNames=ACME,BETA\r\n"
        "Unknown=17\n"
        "no equals sign here\n"
        "LastPrices=,12.5,-3.0001,999999999999999.9999\n"
        "StockCount=2\n"
        "CommandBarEnabled=99999\n"
        "MainWindowBuffer=3,-4\n");
    EXPECT_EQ(b.StockNames[0], "ACME");   // short arrays fill from entry 0
    EXPECT_EQ(b.StockNames[1], "BETA");
    EXPECT_EQ(b.StockNames[2], "");
    // An empty entry reads as zero.
    EXPECT_EQ(b.LastPrices[0], Money{0});
    EXPECT_EQ(b.LastPrices[1], Money{125000});
    EXPECT_EQ(b.LastPrices[2], Money{-30001});
    // Beyond Money's range: the nearest end of it.
    EXPECT_EQ(b.LastPrices[3], Money{std::numeric_limits<std::int64_t>::max()});
    EXPECT_EQ(b.StockCount, 2);
    EXPECT_EQ(b.CommandBarEnabled, 32767);   // clamped to the member's range
    EXPECT_EQ(b.MainWindowBuffer, (kit::SaveBuffer{3, -4}));
    // Members the text does not name keep their fresh values.
    EXPECT_EQ(b.StartedFromMenu, 0);
    EXPECT_EQ(b.PostingDate, "");
}

// ---- colour maps -----------------------------------------------------------------

using ColourTest = kittest::KitTest;

TEST_F(ColourTest, VideoModeChoosesDisplayTypeAndMaps) {
    struct Case {
        int mode;
        int displayType;
        bool kept;   // maps as the block brought them
        int attr74;  // Attr(7, 4)
        int attr84;  // Attr(8, 4)
    };
    // The maps start as -1 and 1, so a mode that keeps them shows Attr(7, 4) as 0 (-1 + 1) for
    // modes 4 and 5. The other values agree with ForegroundMap[f] + BackgroundMap[b] for the maps
    // checked in the next test: 7 + 64 = 71 in mode 3, and 7 + 112 = 119 in mode 6.
    const Case cases[] = {
        {0, 1, false, 71, 72},  {2, 1, false, 71, 72},   {3, 1, false, 71, 72},
        {7, 0, false, 71, 72},  {6, 2, false, 119, 112}, {8, 3, false, 71, 72},
        {19, 3, false, 71, 72}, {4, 4, true, 0, 0},      {5, 5, true, 0, 0},
    };
    for (const Case& c : cases) {
        hb.SetVideoMode(c.mode);
        HandoverBlock b;
        b.ForegroundMap.fill(-1);
        b.BackgroundMap.fill(1);
        FrameState fs;
        SetColourMaps(b, fs);
        EXPECT_EQ(fs.displayType, c.displayType) << "mode " << c.mode;
        if (c.kept) {
            EXPECT_EQ(Attr(b, 7, 4), 0) << "mode " << c.mode;
            // Indexes 15 and 0 spot-check both ends of the kept maps.
            EXPECT_EQ(b.ForegroundMap[15], -1);
            EXPECT_EQ(b.BackgroundMap[0], 1);
        } else {
            EXPECT_EQ(Attr(b, 7, 4), c.attr74) << "mode " << c.mode;
            EXPECT_EQ(Attr(b, 8, 4), c.attr84) << "mode " << c.mode;
        }
    }
}

TEST_F(ColourTest, TextModeMapsAreIdentityAndSixteenths) {
    hb.SetVideoMode(3);
    HandoverBlock b;
    FrameState fs;
    SetColourMaps(b, fs);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(b.ForegroundMap[i], i);
        EXPECT_EQ(b.BackgroundMap[i], 16 * i);
    }
    hb.SetVideoMode(6);
    SetColourMaps(b, fs);
    for (int i = 0; i < 16; ++i) {
        // Mode 6 maps foregrounds 0 and 8 to 0 and every other foreground to 7. Every background
        // maps to 112.
        EXPECT_EQ(b.ForegroundMap[i], (i == 0 || i == 8) ? 0 : 7) << i;
        EXPECT_EQ(b.BackgroundMap[i], 112) << i;
    }
}

// ---- start-up ------------------------------------------------------------------

// A fresh kit on a headless backend in a scratch directory that holds a
// small stock database.
class StartUpTest : public kittest::KitTest {
protected:
    void SetUp() override {
        // The base fixture is set up first. The date is pinned so that INFEED's posting date is
        // predictable.
        kittest::KitTest::SetUp();
        // mkdtemp fills in the six X's, so each test gets its own directory, and the stock files
        // land there.
        char tmpl[] = "/tmp/vxstartup-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        plat::SetToday(plat::Date{2091, 3, 7});
    }
    // The reverse of SetUp: the working directory is restored before the scratch directory is
    // removed.
    void TearDown() override {
        plat::ClearToday();
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
        kittest::KitTest::TearDown();
    }
    void AddStocks() {
        std::string error;
        // AddStock returns the new stock's position, 1 and then 2. The INFEED test reads the five
        // numbers back as long period, short period, lookback, entry mode and last signal.
        ASSERT_EQ(stockdb::AddStock("ACME", 20, 5, 4, 1, 2, error), 1) << error;
        ASSERT_EQ(stockdb::AddStock("BETA", 30, 8, 6, 3, 1, error), 2) << error;
        // A last close for BETA, as INFEED would have posted it.
        stockdb::RecordFile hdr;
        ASSERT_TRUE(stockdb::OpenRecords(hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, true));
        stockdb::StockHeader h;
        // Header 2 is read, changed and written back, so only its lastClose differs from what
        // AddStock wrote.
        ASSERT_TRUE(stockdb::ReadHeader(hdr, 2, h));
        h.lastClose = 12.375f;
        ASSERT_TRUE(stockdb::WriteHeader(hdr, 2, h));
        stockdb::CloseRecords(hdr);
    }
    static HandoverBlock FromMenu() {
        // A block as the menu hands it over: started from the menu, command bar on, and the
        // text-mode maps (identity foregrounds, backgrounds in sixteenths).
        HandoverBlock b;
        b.StartedFromMenu = 1;
        b.CommandBarEnabled = 1;
        for (int i = 0; i < 16; ++i) {
            b.ForegroundMap[i] = static_cast<std::int16_t>(i);
            b.BackgroundMap[i] = static_cast<std::int16_t>(16 * i);
        }
        return b;
    }
    std::string ScreenText() const {
        std::string s;
        // Columns and rows count from 1 here.
        for (int r = 1; r <= kit::kRows; ++r) s += Text(1, r, kit::kCols) + "\n";
        return s;
    }
    std::filesystem::path old_;
    std::string dir_;
};

TEST_F(StartUpTest, DirectStartHandsOverToTheBootProgramAndShowsNothing) {
    struct Case {
        Program p;
        const char* boot;
        bool withBlock;
    };
    // Started directly, only INFEED passes the block on. AMENDER's boot program is "vxboot"; the
    // others' is "stock".
    const Case cases[] = {
        {Program::Infeed, "stock", true},
        {Program::Amender, "vxboot", false},
        {Program::Folio, "stock", false},
        {Program::Lister, "stock", false},
    };
    AddStocks();
    for (const Case& c : cases) {
        kit::KitReset();
        // The screen version must still equal this value after StartUp, so nothing was drawn, and
        // nothing may have been presented.
        const std::uint64_t before = kit::CurrentScreen().version;
        HandoverBlock b;   // fresh: StartedFromMenu 0
        FrameState fs;
        std::optional<Handoff> h = StartUp(c.p, b, fs);
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(h->program, c.boot);
        EXPECT_EQ(h->withBlock, c.withBlock);
        EXPECT_EQ(kit::CurrentScreen().version, before) << c.boot;
        EXPECT_EQ(hb.Presents(), 0);
        EXPECT_EQ(b.StockCount, 0);   // nothing loaded
        EXPECT_EQ(b.PostingDate, "");
    }
}

TEST_F(StartUpTest, DirectStartOfEachProgramEndsWithTheBootHandoff) {
    // The same through each program's Run, as the executables call it.
    struct Case {
        Handoff (*run)(HandoverBlock&);
        const char* boot;
        bool withBlock;
    };
    // No stocks are added here, so a direct start must hand off without needing the stock files.
    const Case cases[] = {
        {infeed::Run, "stock", true},
        {amender::Run, "vxboot", false},
        {folio::Run, "stock", false},
        {lister::Run, "stock", false},
    };
    for (const Case& c : cases) {
        HandoverBlock b;
        Handoff h = c.run(b);
        EXPECT_EQ(h.program, c.boot);
        EXPECT_EQ(h.withBlock, c.withBlock);
        EXPECT_EQ(hb.Presents(), 0) << c.boot;
    }
}

TEST_F(StartUpTest, AmenderAndListerReloadTheirListsAndChooseColours) {
    AddStocks();
    for (Program p : {Program::Amender, Program::Lister}) {
        kit::KitReset();
        hb.SetVideoMode(6);
        HandoverBlock b = FromMenu();
        // Stale entries beyond the two stocks must be cleared by the reload, while
        // StockRecNoCopy[1] must survive it.
        b.StockNames[3] = "STALE";
        b.StockRecNo[3] = 9;
        b.StockRecNoCopy[1] = 77;   // not theirs to touch
        FrameState fs;
        ASSERT_FALSE(StartUp(p, b, fs).has_value());
        EXPECT_EQ(b.StockCount, 2);
        EXPECT_EQ(b.StockNames[1], "ACME");
        EXPECT_EQ(b.StockNames[2], "BETA");
        EXPECT_EQ(b.StockNames[3], "");
        EXPECT_EQ(b.StockRecNo[2], 2);
        EXPECT_EQ(b.StockRecNo[3], 0);
        EXPECT_EQ(b.StockRecNoCopy[1], 77);
        // BETA has a last close, yet its price stays zero here; in the INFEED test it is filled.
        EXPECT_EQ(b.LastPrices[2], Money{});
        EXPECT_EQ(fs.displayType, 2);
        // Attr(8, 4) is 112 because mode 6 maps foreground 8 to 0 and every background to 112.
        EXPECT_EQ(Attr(b, 8, 4), 112);
        // Step 7: screen cleared 7 on 1.
        EXPECT_EQ(AttrAt(1, 1), 0x17);
        EXPECT_EQ(AttrAt(80, 25), 0x17);
        EXPECT_FALSE(kit::CurrentScreen().monoMap);
        EXPECT_EQ(b.PostingDate, "");   // only INFEED dates
    }
}

TEST_F(StartUpTest, MonochromeModeTurnsTheMonoMappingOnAfterInit) {
    AddStocks();
    hb.SetVideoMode(7);
    HandoverBlock b = FromMenu();
    FrameState fs;
    ASSERT_FALSE(StartUp(Program::Lister, b, fs).has_value());
    EXPECT_EQ(fs.displayType, 0);
    // Mode 7 keeps the text-mode maps, so Attr(7, 4) stays 71 while the mono mapping is on.
    EXPECT_TRUE(kit::CurrentScreen().monoMap);
    EXPECT_EQ(Attr(b, 7, 4), 71);
}

TEST_F(StartUpTest, InfeedFillsItsListsAndThePostingDate) {
    AddStocks();
    HandoverBlock b = FromMenu();
    b.ForegroundMap[1] = 14;    // INFEED's screen colour comes from the block
    b.LongPeriods[5] = 3;       // stale entries are emptied
    // A posting date of eight blanks is replaced by today's date. The second half shows that a
    // real date is kept.
    b.PostingDate = "        ";
    FrameState fs;
    ASSERT_FALSE(StartUp(Program::Infeed, b, fs).has_value());
    EXPECT_EQ(b.StockCount, 2);
    EXPECT_EQ(b.StockNames[2], "BETA");
    EXPECT_EQ(b.StockRecNoCopy[2], 2);
    // A lastClose of 12.375 becomes 123750 units of 0.0001.
    EXPECT_EQ(b.LastPrices[2], Money{123750});
    EXPECT_EQ(b.LongPeriods[1], 20);
    EXPECT_EQ(b.ShortPeriods[2], 8);
    EXPECT_EQ(b.Lookbacks[1], 4);
    // ACME's 100 day slots come first, so BETA's begin at record 101.
    EXPECT_EQ(b.BaseRecords[2], 101);
    EXPECT_EQ(b.LongPeriods[5], 0);
    EXPECT_EQ(b.PostingDate, "03/07/91");
    // 1 * 16 + 14 agrees with ForegroundMap[1], set to 14 above, plus BackgroundMap[1], which is
    // 16, so the screen colour follows the block's maps.
    EXPECT_EQ(AttrAt(40, 12), 1 * 16 + 14);
    // INFEED keeps the header fields the block has no room for.
    EXPECT_EQ(LoadedStockList().headers[1].lastSignal, 2);
    EXPECT_EQ(LoadedStockList().headers[2].entryMode, 3);

    HandoverBlock kept = FromMenu();
    kept.PostingDate = "12/31/90";
    ASSERT_FALSE(StartUp(Program::Infeed, kept, fs).has_value());
    EXPECT_EQ(kept.PostingDate, "12/31/90");
}

TEST_F(StartUpTest, FolioKeepsWhatTheMenuBroughtAndCopiesTheCommandBarFlag) {
    HandoverBlock b = FromMenu();
    b.CommandBarEnabled = 5;
    b.StockNames[1] = "ACME";
    b.StockRecNo[1] = 4;
    b.LastPrices[1] = Money{10000};
    b.StockCount = 1;
    FrameState fs;
    // No stock files here: FOLIO never reads them.
    ASSERT_FALSE(StartUp(Program::Folio, b, fs).has_value());
    EXPECT_EQ(b.CommandBarEnabledCopy, 5);
    EXPECT_EQ(b.StockNames[1], "ACME");
    EXPECT_EQ(b.StockRecNo[1], 4);
    EXPECT_EQ(b.LastPrices[1], Money{10000});
    EXPECT_EQ(b.StockCount, 1);
    EXPECT_EQ(AttrAt(40, 12), 0x17);
    // The mouse pointer must also stay hidden.
    EXPECT_FALSE(kit::MouseShown());

    // The copy is taken before the test of StartedFromMenu, so it travels on
    // even when FOLIO goes straight to its boot program.
    HandoverBlock direct;
    // A fresh block has StartedFromMenu 0, so StartUp returns a handoff here.
    direct.CommandBarEnabled = 5;
    ASSERT_TRUE(StartUp(Program::Folio, direct, fs).has_value());
    EXPECT_EQ(direct.CommandBarEnabledCopy, 5);
}

TEST_F(StartUpTest, UnreadableStockListIsShownAndHandsBackToTheMenu) {
    struct Case {
        Program p;
        bool makeDatabase;   // with a database whose index names a missing record
    };
    const Case cases[] = {
        {Program::Amender, false},
        {Program::Lister, false},
        {Program::Infeed, false},
        {Program::Lister, true},
    };
    for (const Case& c : cases) {
        kit::KitReset();
        // The files are removed on every pass, so one case's database cannot carry into the next.
        for (const char* f : {"stock.idx", "stock.hdr", "stock.dat"}) std::filesystem::remove(f);
        if (c.makeDatabase) {
            AddStocks();
            std::FILE* idx = std::fopen("stock.idx", "ab");
            ASSERT_NE(idx, nullptr);
            // A third entry naming record 7 while stock.hdr holds two headers makes the load stop
            // with a record out of range.
            std::fputs("7\r\n", idx);
            std::fclose(idx);
        }
        HandoverBlock b = FromMenu();
        // One key answers the prompt. No pending keys and no starving afterwards show it was read
        // and nothing more was waited for.
        hb.QueueKey('x');
        FrameState fs;
        std::optional<Handoff> h = StartUp(c.p, b, fs);
        ASSERT_TRUE(h.has_value());
        // Every failure hands back to "VXMAIN" in upper case, with the block, and leaves the list
        // empty.
        EXPECT_EQ(h->program, "VXMAIN");
        EXPECT_TRUE(h->withBlock);
        EXPECT_EQ(b.StockCount, 0);
        EXPECT_EQ(b.StockNames[1], "");
        EXPECT_EQ(hb.Pending(), 0u);   // the key was waited for
        EXPECT_EQ(hb.Starved(), 0);
    }
}

TEST_F(StartUpTest, UnreadableStockListMessageNamesTheFault) {
    HandoverBlock b = FromMenu();
    std::string seen;
    // The feeder runs when the program first waits for a key. It captures the screen then and
    // answers with Enter, so seen holds the message as it was shown.
    hb.feeder = [&](kit::Wait) {
        if (seen.empty()) {
            seen = ScreenText();
            hb.QueueKey(kit::kKeyEnter);
        }
    };
    FrameState fs;
    ASSERT_TRUE(StartUp(Program::Amender, b, fs).has_value());
    stockdb::LoadResult missing;
    // The expected text comes from the same LoadErrorText the program uses, so the test does not
    // fix its wording.
    missing.error = stockdb::LoadError::IndexMissing;
    EXPECT_NE(seen.find(stockdb::LoadErrorText(missing)), std::string::npos) << seen;
    EXPECT_NE(seen.find("PRESS ANY KEY TO RETURN TO THE MENU"), std::string::npos) << seen;
}

// ---- hand-back -------------------------------------------------------------------

TEST_F(StartUpTest, HandBackVariantsNameTheMenuAndClearAsTheyShould) {
    struct Case {
        const char* what;
        Handoff (*back)(HandoverBlock&);
        const char* name;
        bool clears;
        int clearAttr;
    };
    // The menu name is "VXMAIN" or "vxmain" depending on the variant. For INFEED, the second flag
    // picks upper case and the first changes the clear colour to 0x17.
    const Case cases[] = {
        {"picker Esc", ReturnToMenuEsc, "VXMAIN", false, 0},
        {"confirmation Cancel", ReturnToMenuCancel, "VXMAIN", true, 0x2E},
        {"FOLIO", ReturnToMenuFolio, "vxmain", false, 0},
        {"INFEED", [](HandoverBlock& b) { return ReturnToMenuInfeed(b, false, false); }, "vxmain", true, 0x2E},
        {"INFEED upper", [](HandoverBlock& b) { return ReturnToMenuInfeed(b, false, true); }, "VXMAIN", true, 0x2E},
        {"INFEED finished", [](HandoverBlock& b) { return ReturnToMenuInfeed(b, true, false); }, "vxmain", true, 0x17},
    };
    for (const Case& c : cases) {
        kit::KitReset();
        // Colours 14 on 2 give 0x2E (2 * 16 + 14), the attribute that the clearing variants other
        // than INFEED finished must use.
        kit::ScreenColor(14, 2);
        kit::SaveBuffer buf(100, 0);
        // A window with a mark in it: every variant must close it, and a variant that does not
        // clear leaves the 'X' at screen cell (3, 3).
        kit::WinOpen(2, 2, 10, 6, 1, 0x4F, "", buf, 1);
        kit::WinPrint(1, 0, 0, 0x4F, "X");
        HandoverBlock b = Filled();
        Handoff h = c.back(b);
        EXPECT_EQ(h.program, c.name) << c.what;
        EXPECT_TRUE(h.withBlock) << c.what;
        EXPECT_FALSE(kit::WinIsOpen(1)) << c.what;
        if (c.clears) {
            EXPECT_EQ(Ch(3, 3), ' ') << c.what;
            EXPECT_EQ(AttrAt(3, 3), c.clearAttr) << c.what;
        } else {
            EXPECT_EQ(Ch(3, 3), 'X') << c.what;
        }
        // Filled always builds the same block, so a second call is the reference; no hand-back may
        // change any member.
        ExpectSame(Filled(), b);   // the block goes on as it was
    }
}

}  // namespace
