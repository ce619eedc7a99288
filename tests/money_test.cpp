#include "common/money.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

struct FromDoubleCase {
    double value;
    std::int64_t units;
};

// Rounding works on the exact binary value: 2.00005 is stored just below the
// half and must not round up even though 2.00005 * 10000 computed in double
// gives exactly 20000.5.
TEST(MoneyFromDouble, RoundsExactValueHalfAwayFromZero) {
    const FromDoubleCase cases[] = {
        {12.5, 125000},
        {0.0001, 1},
        {-3.0, -30000},
        {0.0, 0},
        {-0.0, 0},
        {2.00005, 20000},     // just below the half
        {-2.00005, -20000},
        {1.00005, 10001},     // just above the half
        {-1.00005, -10001},
        {1.23455, 12346},     // above, though 1.23455 * 10000 is 12345.5 in double
        {0.00005, 1},         // above
        {0.00004999, 0},
        {0.03125, 313},       // 312.5 exactly: away from zero
        {-0.03125, -313},
        {1.03125, 10313},
        {0.1 + 0.2, 3000},
        {123456789.12345678, 1234567891235},
        {920000000000000.0, 9200000000000000000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MoneyFromDouble(c.value).units, c.units) << "value " << c.value;
    }
}

TEST(MoneyFromDouble, OutOfRangeClampsAndNanIsZero) {
    const FromDoubleCase cases[] = {
        {1e15, kMax},
        {-1e15, kMin},
        {1e300, kMax},
        {-1e300, kMin},
        {std::numeric_limits<double>::infinity(), kMax},
        {-std::numeric_limits<double>::infinity(), kMin},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        // Near 2^63 ten-thousandths, one past the largest count.
        {922337203685477.5, 9223372036854775000},
        {922337203685477.625, kMax},
        {-922337203685477.625, kMin},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MoneyFromDouble(c.value).units, c.units) << "value " << c.value;
    }
}

struct FromFloatCase {
    float value;
    std::int64_t units;
};

// The float's own value decides, not a product rounded in float or double:
// 0.00045f is 0.000449999992..., whose float product with 10000 is 4.5.
TEST(MoneyFromFloat, RoundsTheFloatsExactValue) {
    const FromFloatCase cases[] = {
        {12.5f, 125000},
        {0.1f, 1000},
        {2.675f, 26750},      // 2.67499995...
        {0.00045f, 4},
        {0.00055f, 5},
        {-0.00045f, -4},
        {1.00005f, 10000},    // 1.0000499486...
        {2.00005f, 20001},    // 2.0000500679...
        {0.03125f, 313},
        {-0.03125f, -313},
        {123456789.0f, 1234567920000},  // the float holds 123456792
        {3.0e38f, kMax},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MoneyFromFloat(c.value).units, c.units) << "value " << c.value;
    }
}

TEST(MoneyToDouble, GivesTheNearestDouble) {
    EXPECT_EQ(MoneyToDouble(Money{125000}), 12.5);
    EXPECT_EQ(MoneyToDouble(Money{1}), 0.0001);
    EXPECT_EQ(MoneyToDouble(Money{-30000}), -3.0);
    EXPECT_EQ(MoneyToDouble(Money{0}), 0.0);
    EXPECT_EQ(MoneyToDouble(Money{1234567891235}), 123456789.1235);
}

// Amounts go to double for arithmetic and come back; any count a double holds
// exactly must survive the trip unchanged.
TEST(MoneyToDouble, RoundTripsThroughMoneyFromDouble) {
    const std::int64_t counts[] = {
        1, -1, 3, 9999, 10001, 123456789, -987654321, 33333333,
        1234567891235, 4503599627370495, -4503599627370495,
    };
    for (std::int64_t units : counts) {
        EXPECT_EQ(MoneyFromDouble(MoneyToDouble(Money{units})).units, units) << units;
    }
}

// Sums stay exact where doubles drift: ten times 0.1 is exactly 1.
TEST(MoneyArithmetic, SumsAndDifferencesAreExact) {
    Money total;
    const Money tenth = MoneyFromDouble(0.1);
    for (int i = 0; i < 10; ++i) total += tenth;
    EXPECT_EQ(total, Money{10000});
    total -= MoneyFromDouble(0.3);
    EXPECT_EQ(total, Money{7000});
    EXPECT_EQ(-total, Money{-7000});
}

}  // namespace
