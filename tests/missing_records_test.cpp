// A stock whose slots lie past the end of stock.dat once made LISTER and
// AMENDER refuse the whole stock list. It is listed now: picking it gives the
// program's message for missing data, and the other stocks still work. The
// built programs are driven end to end by vxdrive on files made by stockdb.
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/testutil.h"

namespace {

class MissingRecords : public testutil::ScratchDir {};

TEST_F(MissingRecords, TheStockIsListedAndOnlyItFails) {
    struct Case {
        const char* program;
        const char* title;     // the picker's title
        const char* message;   // shown for the stock without its slots
        const char* works;     // shown once a whole stock is picked
    };
    const Case cases[] = {
        {"lister", "Stock Printing Mode", "STOCK DATA FILES ARE MISSING", "Stock Printing Mode"},
        {"amender", "Stock Editing", "STOCK.DAT IS TOO SHORT FOR THIS STOCK", "ACME Editing Mode"},
        {"charter", "Stock Charting Mode", "STOCK DATA FILES ARE MISSING", " ACME  full price"},
    };
    for (const char* name : {"ACME", "BETA", "BOLT"}) {
        ASSERT_EQ(RunHere(testutil::BinPath("stockdb") + " add " + name).status, 0);
    }
    // BOLT's slots are records 201 to 300; stock.dat ends at record 250.
    ASSERT_EQ(truncate(Path("stock.dat").c_str(), 250 * 34), 0);
    testutil::WriteFile(Path("default.dat"), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
    testutil::WriteFile(Path("menu.blk"), "StartedFromMenu=1\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        testutil::WriteFile(Path("s.txt"), std::string("expect ") + c.title + "\nexpect BOLT\n" +
                                               "key End\nkey Enter\nkey Enter\n" +
                                               "expect " + c.message + "\nkey Space\n" +
                                               "expect " + c.title + "\nkey Home\nkey Enter\nkey Enter\n" +
                                               "expect " + c.works + "\n");
        testutil::CommandResult r = RunHere(testutil::BinPath("vxdrive") + " " + c.program +
                                            " --script s.txt --block-in menu.blk --printer out.prn");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("exit: waiting for input"), std::string::npos) << r.out;
    }
    // LISTER printed ACME's report.
    EXPECT_NE(testutil::ReadFile(Path("out.prn")).find("Stock :ACME"), std::string::npos);
}

}  // namespace
