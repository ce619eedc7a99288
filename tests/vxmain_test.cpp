// The menu on the headless screen: how each program is chosen, what the menu
// puts into the block before it starts one, and the ways out.
#include "tools/vxmain/vxmain.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/stockio.h"
#include "common/stocktxn.h"
#include "tests/kit_fixture.h"
#include "tests/testutil.h"

namespace {

// Every test runs inside its own fresh temporary directory, made current in SetUp, so the stock
// files the menu reads or creates start out absent and are deleted afterwards.
class VxmainTest : public kittest::KitTest {
protected:
    void SetUp() override {
        kittest::KitTest::SetUp();
        // mkdtemp rewrites the six X's in place, so the template must be a writable array rather
        // than a pointer to a string literal.
        char tmpl[] = "/tmp/vxmain-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // The old directory is restored before the temporary one is removed, so the process never
        // sits in a deleted directory while later tests run.
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
        kittest::KitTest::TearDown();
    }
    // The two stocks are expected to get the ids 1 and 2 in the order they are added. ACME's last
    // close is then written straight into its header record, so the FOLIO tests can check that
    // 42.5 arrives in the block as Money{425000}.
    void AddStocks() {
        std::string error;
        ASSERT_EQ(stockdb::AddStock("ACME", 20, 5, 4, 1, 2, error), 1) << error;
        ASSERT_EQ(stockdb::AddStock("BETA", 30, 8, 6, 3, 1, error), 2) << error;
        stockdb::RecordFile hdr;
        ASSERT_TRUE(stockdb::OpenRecords(hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, true));
        stockdb::StockHeader h;
        ASSERT_TRUE(stockdb::ReadHeader(hdr, 1, h));
        h.lastClose = 42.5f;
        ASSERT_TRUE(stockdb::WriteHeader(hdr, 1, h));
        stockdb::CloseRecords(hdr);
    }
    // The 1-based screen position of a text, or {0, 0}.
    static std::pair<int, int> Find(const std::string& text) {
        // Rows are scanned from the top, so the first row holding the text wins. The column is the
        // byte offset plus one: text at offset 0 of row 3 gives {1, 3}.
        for (int r = 1; r <= kit::kRows; ++r) {
            const std::string row = Text(1, r, kit::kCols);
            const std::size_t at = row.find(text);
            if (at != std::string::npos) return {static_cast<int>(at) + 1, r};
        }
        return {0, 0};
    }
    std::filesystem::path old_;
    std::string dir_;
};

// Each case resets the kit, queues only its own keys and runs the menu once. Pending at zero shows
// the menu read every queued key and no more. The cases fix the menu order: Enter alone gives
// INFEED, one step gives AMENDER, three give LISTER and four give CHARTER. Up from the first entry
// wraps round to the way out, and 'L' shows that letters are matched regardless of case.
TEST_F(VxmainTest, EachWayOfChoosingStartsItsProgramWithTheBlock) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        const char* program;   // empty: the family is left
    };
    using namespace kit;
    const Case cases[] = {
        {"I", {'I'}, "INFEED"},
        {"a", {'a'}, "AMENDER"},
        {"l", {'l'}, "LISTER"},
        {"c", {'c'}, "CHARTER"},
        {"Down four times, Enter", {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyEnter}, "CHARTER"},
        {"Enter on the first", {kKeyEnter}, "INFEED"},
        {"Down, Enter", {kKeyDown, kKeyEnter}, "AMENDER"},
        {"Down twice, Up, Space", {kKeyDown, kKeyDown, kKeyUp, kKeySpace}, "AMENDER"},
        {"Up wraps to the way out", {kKeyUp, kKeyEnter}, ""},
        {"Right arrow moves on too", {kKeyRight, kKeyRight, kKeyRight, kKeyEnter}, "LISTER"},
        {"other letters do nothing", {'x', 'z', 'L'}, "LISTER"},
        {"Esc", {kKeyEsc}, ""},
        {"q", {'q'}, ""},
        {"Q", {'Q'}, ""},
    };
    for (const Case& c : cases) {
        KitReset();
        for (int k : c.keys) hb.QueueKey(k);
        HandoverBlock b;
        Handoff h = vxmain::Run(b);
        EXPECT_EQ(h.program, c.program) << c.what;
        // An empty program name means the family is left, and only then is the block not handed
        // on.
        EXPECT_EQ(h.withBlock, *c.program != '\0') << c.what;
        EXPECT_EQ(hb.Pending(), 0u) << c.what;
        EXPECT_EQ(hb.Starved(), 0) << c.what;
        if (*c.program) {
            EXPECT_NE(b.StartedFromMenu, 0) << c.what;
            EXPECT_EQ(b.CommandBarEnabled, 1) << c.what;
        } else {
            EXPECT_EQ(b.StartedFromMenu, 0) << c.what;
        }
    }
}

// The feeder runs whenever the menu waits for input. On its first call it looks for LISTER on the
// screen and clicks two columns inside the word. The check on at.first queues that click only
// once. If LISTER is never drawn, at stays {0, 0} and the assertion fails.
TEST_F(VxmainTest, ClickOnAProgramStartsIt) {
    HandoverBlock b;
    std::pair<int, int> at;
    hb.feeder = [&](kit::Wait) {
        if (at.first == 0) {
            at = Find("LISTER");
            if (at.first) hb.QueueClick(at.first + 2, at.second);
        }
    };
    Handoff h = vxmain::Run(b);
    ASSERT_NE(at.first, 0);
    EXPECT_EQ(h.program, "LISTER");
    EXPECT_TRUE(h.withBlock);
}

// Slot 5 is filled beforehand with "OLD" and a price of 7, to show that the menu clears slots
// beyond the listed stocks rather than leaving stale data there. The slots are 1-based. BETA never
// had a last close set, so its price is 0.
TEST_F(VxmainTest, FolioGetsTheListedStocksAndTheirLastPrices) {
    AddStocks();
    HandoverBlock b;
    b.StockNames[5] = "OLD";
    b.LastPrices[5] = Money{7};
    hb.QueueKey('f');
    Handoff h = vxmain::Run(b);
    EXPECT_EQ(h.program, "FOLIO");
    EXPECT_TRUE(h.withBlock);
    EXPECT_EQ(b.StockCount, 2);
    EXPECT_EQ(b.StockNames[1], "ACME");
    EXPECT_EQ(b.StockNames[2], "BETA");
    EXPECT_EQ(b.StockNames[5], "");
    EXPECT_EQ(b.LastPrices[1], Money{425000});
    EXPECT_EQ(b.LastPrices[2], Money{0});
    EXPECT_EQ(b.LastPrices[5], Money{0});
    EXPECT_EQ(b.CommandBarEnabled, 1);
    EXPECT_NE(b.StartedFromMenu, 0);
}

// A change to a last price that a failure left half-way (the header written,
// its journal still there) is undone before the menu reads the prices, so
// FOLIO never gets a price of a day that was never posted.
TEST_F(VxmainTest, FolioGetsThePricesOfWholeChangesOnly) {
    AddStocks();
    stockdb::RecordFile hdr;
    ASSERT_TRUE(stockdb::OpenRecords(hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, true));
    stockdb::StockChange c;
    c.hdr = &hdr;
    stockdb::StockHeader h;
    ASSERT_TRUE(stockdb::ChangeReadHeader(c, 1, h));
    h.lastClose = 99.0f;
    stockdb::ChangeWriteHeader(c, 1, h);
    // Journal (4 steps), the header written (5); its sync fails, and so does
    // every step after it, the roll-back too.
    stockdb::SetWriteFaultForTest(6);
    std::string error;
    EXPECT_FALSE(stockdb::CommitChange(c, error));
    stockdb::SetWriteFaultForTest(0);
    stockdb::CloseRecords(hdr);
    // The journal has to survive the failed commit; without it there would be nothing for the menu
    // to undo.
    ASSERT_TRUE(testutil::FileExists(stockdb::kJournalFile));
    stockdb::StockList list;
    ASSERT_EQ(stockdb::LoadStockIndex(list).error, stockdb::LoadError::None);
    ASSERT_EQ(list.headers[1].lastClose, 99.0f) << "the test needs the new price on the disk";

    HandoverBlock b;
    hb.QueueKey('f');
    EXPECT_EQ(vxmain::Run(b).program, "FOLIO");
    // After the menu has run, the price is ACME's earlier 42.5 again and the journal is gone.
    EXPECT_EQ(b.LastPrices[1], Money{425000});
    EXPECT_FALSE(testutil::FileExists(stockdb::kJournalFile));
}

// The fresh directory has no stock files, so 'F' fails to open STOCK.IDX. The feeder works in
// steps: the first wait queues 'F', the second copies the screen while the message waits for its
// key and then dismisses it with Enter, and the third leaves the menu with Esc.
TEST_F(VxmainTest, FolioWithoutAStockListStaysInTheMenu) {
    HandoverBlock b;
    std::string message;
    int step = 0;
    hb.feeder = [&](kit::Wait) {
        if (step == 0) hb.QueueKey('F');
        if (step == 1) {   // the message waits for its key
            for (int r = 1; r <= kit::kRows; ++r) message += Text(1, r, kit::kCols) + "\n";
            hb.QueueKey(kit::kKeyEnter);
        }
        if (step == 2) hb.QueueKey(kit::kKeyEsc);
        ++step;
    };
    Handoff h = vxmain::Run(b);
    EXPECT_EQ(h.program, "");
    EXPECT_NE(message.find("THE STOCK LIST CANNOT BE READ:"), std::string::npos) << message;
    EXPECT_NE(message.find("CANNOT OPEN STOCK.IDX"), std::string::npos) << message;
    EXPECT_EQ(b.StartedFromMenu, 0);
    EXPECT_GE(hb.Beeps(), 1);
}

// For each video mode, the attribute at column 7, row 4 of the block's maps is checked. Modes 3
// and 4 give 71 and mode 6 gives 119.
TEST_F(VxmainTest, MenuGivesTheBlockColoursForTheDisplay) {
    struct Case {
        int mode;
        int attr74;
    };
    for (Case c : {Case{3, 71}, Case{6, 119}, Case{4, 71}}) {
        kit::KitReset();
        hb.SetVideoMode(c.mode);
        hb.QueueKey('a');
        HandoverBlock b;   // fresh: no maps yet
        vxmain::Run(b);
        EXPECT_EQ(Attr(b, 7, 4), c.attr74) << "mode " << c.mode;
    }
}

}  // namespace
