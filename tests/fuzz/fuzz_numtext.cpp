// Number texts. Properties: TextValue agrees with a reference reading that
// cuts the same leading number out of the text and hands it to strtod; every
// finite single, double and Money amount reads back from its NumberText; the
// report's fast number forms agree with UsingNumber; RoundToInt16 rounds
// halves to even and clamps. NumberText keeps at most 7 (single) or 16
// (double) significant digits, which do not always give the value back, so
// the value read back from a text must give itself back.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/money.h"
#include "common/numtext.h"
#include "lister/report.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The reference reading: blanks and tabs skipped, then sign, digits, point,
// digits, and an exponent (E or D) only when a digit follows it; strtod reads
// what was cut out.
double ReferenceValue(const std::string& t) {
    std::size_t i = 0, n = t.size();
    while (i < n && (t[i] == ' ' || t[i] == '\t')) ++i;
    std::string num;
    if (i < n && (t[i] == '+' || t[i] == '-')) num += t[i++];
    bool digits = false;
    while (i < n && Digit(t[i])) {
        num += t[i++];
        digits = true;
    }
    if (i < n && t[i] == '.') {
        num += t[i++];
        while (i < n && Digit(t[i])) {
            num += t[i++];
            digits = true;
        }
    }
    if (!digits) return 0.0;
    if (i < n && std::strchr("EeDd", t[i]) != nullptr && t[i] != '\0') {
        std::size_t j = i + 1;
        std::string e = "e";
        if (j < n && (t[j] == '+' || t[j] == '-')) e += t[j++];
        if (j < n && Digit(t[j])) {
            while (j < n && Digit(t[j])) e += t[j++];
            num += e;
        }
    }
    return std::strtod(num.c_str(), nullptr);
}

template <typename T>
T FromBytes(const std::uint8_t* data, std::size_t size) {
    T v{};
    std::memcpy(&v, data, std::min(size, sizeof v));
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::Text(data, size);

    // The text read as a number.
    double got = TextValue(text);
    double want = ReferenceValue(text);
    if (std::isinf(want)) {
        FUZZ_CHECK(got == (want > 0 ? DBL_MAX : -DBL_MAX), text);
    } else if (std::fabs(want) < DBL_MIN) {
        FUZZ_CHECK(got == 0.0 || got == want, text);   // underflow: 0 or the subnormal
    } else {
        FUZZ_CHECK(got == want, text);
    }

    // The bytes read as a single, a double and a Money amount.
    const float f = FromBytes<float>(data, size);
    if (std::isfinite(f)) {
        const float back = static_cast<float>(TextValue(NumberText(f)));
        FUZZ_CHECK(static_cast<float>(TextValue(NumberText(back))) == back, NumberText(f));
        FUZZ_CHECK(static_cast<float>(TextValue(CsvNumberText(f))) == back, CsvNumberText(f));
        FUZZ_CHECK(lister::ReportNumber(f, 7, 2) == UsingNumber(static_cast<double>(f), 7, 2), NumberText(f));
        FUZZ_CHECK(lister::ReportNumber(f, 10, 0) == UsingNumber(static_cast<double>(f), 10, 0), NumberText(f));
    }
    const double d = FromBytes<double>(data, size);
    if (std::isfinite(d)) {
        const double back = TextValue(NumberText(d));
        FUZZ_CHECK(TextValue(NumberText(back)) == back, NumberText(d));
        double r = std::nearbyint(d);   // halves to even in the default rounding mode
        std::int16_t clamped = r <= -32768.0 ? std::int16_t{-32768}
                               : r >= 32767.0 ? std::int16_t{32767}
                                              : static_cast<std::int16_t>(r);
        FUZZ_CHECK(RoundToInt16(d) == clamped, NumberText(d));
    } else if (std::isnan(d)) {
        FUZZ_CHECK(RoundToInt16(d) == 0, "NaN");
    }
    const Money m{FromBytes<std::int64_t>(data, size) >> 14};   // |units| < 2^49: exact in a double
    FUZZ_CHECK(MoneyFromDouble(TextValue(NumberText(m))) == m, NumberText(m));
    return 0;
}
