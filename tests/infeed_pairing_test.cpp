// namepair.dat: names paired with stocks are kept, read back, replaced and
// forgotten, and a damaged file is refused whole.
#include "infeed/pairing.h"

#include <gtest/gtest.h>

#include "tests/infeed_fixture.h"
#include "tests/testutil.h"

using namespace infeed;

class PairingFile : public infeedtest::InDir {};

TEST_F(PairingFile, KeptReadBackReplacedAndForgotten) {
    NamePairings p;
    EXPECT_EQ(ReadPairings(p), PairingRead::Missing);
    SetPairing(p, " BLUEWATER INC ", "BLUEWATER");
    SetPairing(p, "SAY \"HI\", CO", "SAYHI");
    std::string error;
    ASSERT_TRUE(WritePairings(p, error)) << error;
    EXPECT_EQ(testutil::ReadFile(kPairingFile),
              "\"BLUEWATER INC\",\"BLUEWATER\"\r\n\"SAY \"\"HI\"\", CO\",\"SAYHI\"\r\n");

    NamePairings back;
    ASSERT_EQ(ReadPairings(back), PairingRead::Ok);
    ASSERT_NE(PairedStock(back, "BLUEWATER INC  "), nullptr);
    EXPECT_EQ(*PairedStock(back, "BLUEWATER INC"), "BLUEWATER");
    EXPECT_EQ(*PairedStock(back, "SAY \"HI\", CO"), "SAYHI");
    EXPECT_EQ(PairedStock(back, "bluewater inc"), nullptr);   // case counts, as in the stock match

    SetPairing(back, "BLUEWATER INC", "BLUE2");
    EXPECT_EQ(*PairedStock(back, "BLUEWATER INC"), "BLUE2");
    EXPECT_EQ(back.pairs.size(), 2u);
    EXPECT_TRUE(ForgetPairing(back, "BLUEWATER INC"));
    EXPECT_FALSE(ForgetPairing(back, "BLUEWATER INC"));
    ASSERT_TRUE(WritePairings(back, error)) << error;
    EXPECT_EQ(testutil::ReadFile(kPairingFile), "\"SAY \"\"HI\"\", CO\",\"SAYHI\"\r\n");
}

TEST_F(PairingFile, DamagedFilesAreNotUsed) {
    const char* damaged[] = {
        "\"A\",\"B\"\r\nA,B\r\n",            // unquoted
        "\"A\",\"B\r\n",                      // missing quote
        "\"A\",\"B\",\"C\"\r\n",              // three texts
        "\"A\"\r\n",                          // one text
        "\"\",\"B\"\r\n",                     // empty name
        "\"A\" , \"B\"\r\n",                  // blanks between
    };
    for (const char* text : damaged) {
        testutil::WriteFile(kPairingFile, text);
        NamePairings p;
        EXPECT_EQ(ReadPairings(p), PairingRead::Damaged) << text;
        EXPECT_TRUE(p.pairs.empty());
    }
    // Empty lines and LF endings are fine.
    testutil::WriteFile(kPairingFile, "\n\"A\",\"B\"\n\r\n");
    NamePairings p;
    EXPECT_EQ(ReadPairings(p), PairingRead::Ok);
    EXPECT_EQ(p.pairs.size(), 1u);
}
