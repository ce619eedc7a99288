/*
 * These tests fix the text forms NumberText writes for singles, doubles and Money counts, and
 * CsvNumberText, which only drops the leading blank. They also cover TextValue's reading of a
 * leading number, RoundToInt16 and UsingNumber's fixed-width layout. Each test runs a table of
 * cases through one function, compares the result exactly and puts the input in the failure
 * message. The read-back test ties writer to reader: text written by CsvNumberText must read back
 * through TextValue, and MoneyFromDouble for counts, as the same value.
 */
#include "common/numtext.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

// kLargest is what TextValue gives for text that overflows, and the value whose 309 integer digits
// UsingNumber writes in full.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kLargest = std::numeric_limits<double>::max();

// The float field rounds each literal to single before the call, so NumberText's float overload is
// the one tested.
struct FloatCase {
    float value;
    const char* text;
};

// The leading blank holds the place of a plus sign, the zero before the point is dropped (" .5"),
// and trailing zeros and a bare point go. Negative zero prints as " 0". At most 7 significant
// digits are kept, so 1234567.125f gives " 1234567".
TEST(NumberTextSingle, FixedForm) {
    const FloatCase cases[] = {
        {12.375f, " 12.375"},
        {0.5f, " .5"},
        {-0.5f, "-.5"},
        {0.0f, " 0"},
        {-0.0f, " 0"},
        {1.0f / 3.0f, " .3333333"},
        {2.0f / 3.0f, " .6666667"},
        {0.1f, " .1"},          // stored as .100000001...
        {1.3f, " 1.3"},
        {2.675f, " 2.675"},
        {100.0f, " 100"},
        {-123.25f, "-123.25"},
        {9999999.0f, " 9999999"},
        {1234567.125f, " 1234567"},  // needs 8 digits: rounded to 7
        {1.0000001f, " 1"},          // 7 digits are 1.000000: zeros and point go
        {100.00001f, " 100"},
        {0.0000011f, " .0000011"},   // 7 places after the point still fixed
        {0.0001234f, " .0001234"},
        {-0.01f, "-.01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberText(c.value), c.text) << "value " << c.value;
    }
}

// Exponent form from 10,000,000 up, and where the fixed form would need more
// than 7 places after the point.
TEST(NumberTextSingle, ExponentForm) {
    // The exponent keeps two digits and the letter E, and the mantissa has at most 7 significant
    // digits with trailing zeros dropped. 10000001 rounds to 1.000000, which leaves " 1E+07".
    const FloatCase cases[] = {
        {12345678.0f, " 1.234568E+07"},
        {10000000.0f, " 1E+07"},
        {16777216.0f, " 1.677722E+07"},
        {-1e10f, "-1E+10"},
        {1.1e-7f, " 1.1E-07"},
        {0.001234567f, " 1.234567E-03"},
        {1e-20f, " 1E-20"},
        {3.4e38f, " 3.4E+38"},
        {10000001.0f, " 1E+07"},     // 7 digits leave only the 1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberText(c.value), c.text) << "value " << c.value;
    }
}

struct DoubleCase {
    double value;
    const char* text;
};

// Doubles get up to 16 significant digits and D as the exponent letter. 1e-16 still fits in 16
// places after the point, but 1.1e-16 would need 17 and switches to exponent form. A widened float
// shows its binary value, so 1.3f becomes 1.299999952316284.
TEST(NumberTextDouble, FixedAndExponentForms) {
    const DoubleCase cases[] = {
        {1.0 / 3.0, " .3333333333333333"},
        {2.0 / 3.0, " .6666666666666666"},
        {12345678.0, " 12345678"},
        {0.1, " .1"},
        {-2.5, "-2.5"},
        {0.0, " 0"},
        {-0.0, " 0"},
        {static_cast<double>(1.3f), " 1.299999952316284"},
        {static_cast<double>(0.1f), " .1000000014901161"},
        {123456789012345.6, " 123456789012345.6"},
        {1e-16, " .0000000000000001"},
        {1e16, " 1D+16"},
        {1.1e-16, " 1.1D-16"},
        {1e300, " 1D+300"},
        {-1.5e-300, "-1.5D-300"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberText(c.value), c.text) << "value " << c.value;
    }
}

// Non-finite values keep the sign column like numbers do; CsvNumberText drops the blank from "
// NaN".
TEST(NumberText, NonFiniteValues) {
    EXPECT_EQ(NumberText(kNaN), " NaN");
    EXPECT_EQ(NumberText(kInf), " Inf");
    EXPECT_EQ(NumberText(-kInf), "-Inf");
    EXPECT_EQ(NumberText(std::numeric_limits<float>::infinity()), " Inf");
    EXPECT_EQ(CsvNumberText(kNaN), "NaN");
}

// units counts ten-thousandths: 125000 is 12.5 and 1 is .0001.
struct MoneyCase {
    std::int64_t units;
    const char* text;
};

// Money text is built from the integer count, so even the int64 extremes come out digit for digit:
// 9223372036854775807 gives 922337203685477.5807. Zeros at the end of the four places are dropped,
// as in 12340000 giving " 1234".
TEST(NumberTextMoney, ExactFromTheCount) {
    const MoneyCase cases[] = {
        {125000, " 12.5"},
        {1, " .0001"},
        {-1, "-.0001"},
        {-30000, "-3"},
        {0, " 0"},
        {10, " .001"},
        {500, " .05"},
        {1234567, " 123.4567"},
        {12340000, " 1234"},
        {10000000, " 1000"},
        {std::numeric_limits<std::int64_t>::max(), " 922337203685477.5807"},
        {std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberText(Money{c.units}), c.text) << "units " << c.units;
    }
}

// Only the blank in the sign column goes; a minus sign, a missing zero before the point and the E
// or D exponent letter stay.
TEST(CsvNumberText, DropsOnlyTheLeadingBlank) {
    EXPECT_EQ(CsvNumberText(12.5f), "12.5");
    EXPECT_EQ(CsvNumberText(-0.5f), "-.5");
    EXPECT_EQ(CsvNumberText(0.0f), "0");
    EXPECT_EQ(CsvNumberText(12345678.0f), "1.234568E+07");
    EXPECT_EQ(CsvNumberText(1.0 / 3.0), ".3333333333333333");
    EXPECT_EQ(CsvNumberText(-1.1e-16), "-1.1D-16");
    EXPECT_EQ(CsvNumberText(Money{125000}), "12.5");
    EXPECT_EQ(CsvNumberText(Money{-30000}), "-3");
    EXPECT_EQ(CsvNumberText(Money{0}), "0");
}

struct TextCase {
    const char* text;
    double value;
};

// TextValue reads the longest number at the start of the text and ignores the rest. Leading blanks
// and tabs are skipped, and no digits gives 0. One sign is allowed, and D or d works as the
// exponent letter. An exponent with no digits, as in "1E+", is ignored and leaves 1.
TEST(TextValue, ReadsTheLeadingNumber) {
    const TextCase cases[] = {
        {"  12.5abc", 12.5},
        {"abc", 0.0},
        {"-.5", -0.5},
        {"1E3", 1000.0},
        {"1.23Hello", 1.23},
        {"+5", 5.0},
        {".", 0.0},
        {"1E", 1.0},
        {"1E+", 1.0},
        {"9D4", 90000.0},
        {"1.5d-1x", 0.15},
        {"2.5E+2", 250.0},
        {"1e-2", 0.01},
        {"12.", 12.0},
        {".5", 0.5},
        {"-0", 0.0},
        {"", 0.0},
        {"   ", 0.0},
        {"-", 0.0},
        {"--5", 0.0},
        {"5-3", 5.0},
        {"1.2.3", 1.2},
        {"\t7", 7.0},
        {"0000000000001e5", 100000.0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"0.1", 0.1},   // correctly rounded, the same double as the literal
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextValue(c.text), c.value) << "text \"" << c.text << "\"";
    }
}

// A blank ends the number, so a field cut with spare columns does not take in
// the digits of the next field.
TEST(TextValue, BlankEndsTheNumber) {
    // Because the number stops at the first blank, "1 000" reads as 1, and "- 5" has no digits
    // after its sign and reads as 0.
    const TextCase cases[] = {
        {"  34  56", 34.0},
        {"1 000", 1.0},
        {"- 5", 0.0},
        {"12.5 7", 12.5},
        {"1 E3", 1.0},
        {"1E 3", 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextValue(c.text), c.value) << "text \"" << c.text << "\"";
    }
}

// Overflow gives the largest finite double with its sign, not infinity, and underflow gives zero.
// The mantissa and exponent are taken together: 0.00001E314 is 1E+309, which is past the range.
TEST(TextValue, OutOfRangeGivesLargestOrZero) {
    const TextCase cases[] = {
        {"1E999", kLargest},
        {"-1E999", -kLargest},
        {"1e99999999999999999999", kLargest},
        {"1E-999", 0.0},
        {"-1E-999", 0.0},
        {"0.0000001E-320", 0.0},
        {"100000E-330", 0.0},
        {"0.00001E314", kLargest},   // 1E+309
        {"0.0001E308", 1e304},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextValue(c.text), c.value) << "text \"" << c.text << "\"";
    }
}

// What the comma-separated files hold must read back as the same value. (A
// single that needs more than 7 digits, such as 1/3, cannot: its text is
// rounded to 7.)
TEST(TextValue, ReadsBackWhatCsvNumberTextWrites) {
    // The cast back to float is needed because TextValue returns a double; each listed single's
    // 7-digit text must round back to the same float.
    const float singles[] = {12.375f, 0.5f, -0.5f, 0.1f, 0.0000011f, 1.1e-7f, 3.4e38f,
                             0.01f, 123.45f, 9999.99f};
    for (float v : singles) {
        EXPECT_EQ(static_cast<float>(TextValue(CsvNumberText(v))), v) << CsvNumberText(v);
    }
    const double doubles[] = {0.1, -2.5, 123456789012345.6, 1e16, 1.1e-16, 1e300, -1.5e-300};
    for (double v : doubles) {
        EXPECT_EQ(TextValue(CsvNumberText(v)), v) << CsvNumberText(v);
    }
    // Counts make the round trip text, double, MoneyFromDouble. 4503599627370495 is 2^52 - 1,
    // which a double still holds exactly.
    const std::int64_t counts[] = {125000, 1, -1, -30000, 1234567, 99999999999, 4503599627370495};
    for (std::int64_t units : counts) {
        EXPECT_EQ(MoneyFromDouble(TextValue(CsvNumberText(Money{units}))).units, units)
            << CsvNumberText(Money{units});
    }
}

struct RoundCase {
    double value;
    std::int16_t result;
};

// Halves go to the even neighbour (2.5 to 2, -1.5 to -2) and results clamp to the int16 range; NaN
// gives 0. 0.49999999999999994 is the largest double below a half, and adding 0.5 to it rounds up
// to exactly 1.0 in double.
TEST(RoundToInt16, HalvesToEvenAndClamps) {
    const RoundCase cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-99.5, -100},
        {0.49999999999999994, 0},  // floor(x + 0.5) would give 1
        {2.4, 2},
        {2.6, 3},
        {-2.6, -3},
        {32766.5, 32766},
        {32767.4, 32767},
        {32767.5, 32767},
        {40000.0, 32767},
        {1e300, 32767},
        {kInf, 32767},
        {-32768.5, -32768},
        {-40000.0, -32768},
        {-kInf, -32768},
        {kNaN, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundToInt16(c.value), c.result) << "value " << c.value;
    }
}

// width is the field's width in columns; decimals is the number of places after the point.
struct UsingCase {
    double value;
    int width;
    int decimals;
    const char* text;
};

TEST(UsingNumber, RoundsTheExactValueHalfAwayFromZero) {
    const UsingCase cases[] = {
        {0.125, 7, 2, "   0.13"},                           // exact half
        {-0.125, 7, 2, "  -0.13"},
        {static_cast<double>(2.675f), 7, 2, "   2.67"},     // 2.67499995...
        {2.675, 7, 2, "   2.67"},                           // 2.67499999...
        {static_cast<double>(0.255f), 7, 2, "   0.25"},
        {12.345, 7, 2, "  12.35"},                          // 12.34500000...06
        {static_cast<double>(12.345f), 7, 2, "  12.35"},
        {1.005, 7, 2, "   1.00"},                           // 1.00499999...
        {-0.005, 7, 2, "  -0.01"},                          // just beyond the half
        {1234.5, 10, 0, "      1235"},
        {0.5, 10, 0, "         1"},
        {2.5, 10, 0, "         3"},
        {-2.5, 10, 0, "        -3"},
        {0.4, 10, 0, "         0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UsingNumber(c.value, c.width, c.decimals), c.text) << "value " << c.value;
    }
}

// The text is right-aligned in width columns, and the zero before the point is kept. A negative
// value that rounds to zero prints without a minus sign. With width 0 and 30 places, 0.1 shows its
// exact binary digits after the percent sign.
TEST(UsingNumber, LayoutOfTheForms) {
    const UsingCase cases[] = {
        {0.78, 7, 2, "   0.78"},
        {0.78, 5, 2, " 0.78"},
        {0.0, 7, 2, "   0.00"},
        {-5.5, 7, 2, "  -5.50"},
        {9999.99, 7, 2, "9999.99"},
        {-999.99, 7, 2, "-999.99"},
        {-0.001, 7, 2, "   0.00"},                          // no "-0.00"
        {-0.4, 10, 0, "         0"},
        {123456789.0, 10, 0, " 123456789"},
        {static_cast<double>(123456789.0f), 10, 0, " 123456792"},
        {9999999999.0, 10, 0, "9999999999"},
        {0.999, 4, 2, "1.00"},
        {5e-324, 7, 2, "   0.00"},                          // smallest double
        {0.1, 0, 30, "%0.100000000000000005551115123126"},  // many places
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UsingNumber(c.value, c.width, c.decimals), c.text) << "value " << c.value;
    }
}

// The width is checked after rounding: 99.999 becomes 100.00, six columns in a field of five, so
// it gets the percent sign. The full text follows, never cut. NaN and infinities get the percent
// sign too.
TEST(UsingNumber, TooWideIsWrittenInFullAfterPercent) {
    const UsingCase cases[] = {
        {111.22, 5, 2, "%111.22"},
        {99.999, 5, 2, "%100.00"},                          // rounding made it too wide
        {9999.999, 7, 2, "%10000.00"},
        {-1000.0, 7, 2, "%-1000.00"},
        {12345.678, 7, 2, "%12345.68"},
        {1e10, 10, 0, "%10000000000"},
        {9999999999.5, 10, 0, "%10000000000"},
        {-999999999.5, 10, 0, "%-1000000000"},
        {1e20, 10, 0, "%100000000000000000000"},
        {kNaN, 7, 2, "%NaN"},
        {kInf, 10, 0, "%Inf"},
        {-kInf, 7, 2, "%-Inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UsingNumber(c.value, c.width, c.decimals), c.text) << "value " << c.value;
    }
}

// The largest doubles have 309 digits before the point, all written.
TEST(UsingNumber, LargestValuesAreWrittenInFull) {
    // The exact value of 1e308 has 309 integer digits, so the text is the percent sign, those
    // digits and ".00". Its digits past the 17th come from the binary value and are not zeros.
    const std::string text = UsingNumber(1e308, 7, 2);
    EXPECT_EQ(text.size(), 1u + 309u + 3u);
    EXPECT_EQ(text.substr(0, 24), "%10000000000000000109790");
    EXPECT_EQ(text.substr(text.size() - 6), "336.00");
    // With 0 decimals no point is written; the length counts the percent sign, the minus sign and
    // the 309 digits.
    const std::string largest = UsingNumber(-kLargest, 10, 0);
    EXPECT_EQ(largest.size(), 2u + 309u);
    EXPECT_EQ(largest.substr(0, 8), "%-179769");
}

}  // namespace
