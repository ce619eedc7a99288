#include "common/numtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

// std::to_chars and std::from_chars are used throughout instead of printf and
// strtod: they do not depend on the locale (a terminal program may set one
// whose decimal point is a comma) and they convert exactly.

namespace {

// A finite non-zero number as significant digits and a decimal exponent:
// value = d1.d2d3... x 10^exponent, no trailing zeros in digits.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// Splits the scientific text of to_chars ("-1.2345e+07") into a Decimal.
Decimal ParseScientific(const char* first, const char* last) {
    Decimal d;
    const char* p = first;
    if (p != last && *p == '-') {
        d.negative = true;
        ++p;
    }
    for (; p != last && *p != 'e'; ++p) {
        if (*p != '.') d.digits.push_back(*p);
    }
    if (p != last) {
        ++p;  // 'e'
        if (p != last && *p == '+') ++p;
        std::from_chars(p, last, d.exponent);
    }
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// The fewest digits that read back as the same value if that takes at most
// maxDigits; otherwise the value rounded to maxDigits significant digits.
template <typename T>
Decimal ShortestDigits(T value, int maxDigits) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    Decimal d = ParseScientific(buf, res.ptr);
    if (static_cast<int>(d.digits.size()) > maxDigits) {
        res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                            maxDigits - 1);
        d = ParseScientific(buf, res.ptr);
    }
    return d;
}

// Lays out a Decimal: fixed form while the value is below 10^maxDigits and
// needs at most maxDigits places after the point, exponent form otherwise.
std::string Layout(const Decimal& d, int maxDigits, char exponentLetter) {
    std::string text(1, d.negative ? '-' : ' ');
    const int count = static_cast<int>(d.digits.size());
    const int exp = d.exponent;
    const int placesAfterPoint = count - 1 - exp;
    if (exp < maxDigits && placesAfterPoint <= maxDigits) {
        if (exp < 0) {
            text += '.';
            text.append(static_cast<std::size_t>(-exp - 1), '0');
            text += d.digits;
        } else if (count <= exp + 1) {
            text += d.digits;
            text.append(static_cast<std::size_t>(exp + 1 - count), '0');
        } else {
            text.append(d.digits, 0, static_cast<std::size_t>(exp + 1));
            text += '.';
            text.append(d.digits, static_cast<std::size_t>(exp + 1));
        }
        return text;
    }
    text += d.digits[0];
    if (count > 1) {
        text += '.';
        text.append(d.digits, 1);
    }
    text += exponentLetter;
    text += exp < 0 ? '-' : '+';
    const int magnitude = std::abs(exp);
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
    return text;
}

// Texts for values the family never stores on purpose but may meet in a
// damaged file; they keep the sign place of the other texts.
bool NonFiniteText(double value, std::string& text) {
    if (std::isnan(value)) {
        text = " NaN";
        return true;
    }
    if (std::isinf(value)) {
        text = value < 0 ? "-Inf" : " Inf";
        return true;
    }
    return false;
}

template <typename T>
std::string GeneralText(T value, int maxDigits, char exponentLetter) {
    std::string text;
    if (NonFiniteText(static_cast<double>(value), text)) return text;
    if (value == 0) return " 0";  // negative zero too: there is no "-0"
    return Layout(ShortestDigits(value, maxDigits), maxDigits, exponentLetter);
}

std::string WithoutLeadingBlank(std::string text) {
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string NumberText(float value) { return GeneralText(value, 7, 'E'); }

std::string NumberText(double value) { return GeneralText(value, 16, 'D'); }

std::string NumberText(Money value) {
    // Written exactly from the count of ten-thousandths. The largest Money has
    // 15 digits before the point, so the fixed form always fits.
    const bool negative = value.units < 0;
    // Unsigned arithmetic keeps the most negative count representable.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value.units)
                                             : static_cast<std::uint64_t>(value.units);
    if (magnitude == 0) return " 0";
    std::string text(1, negative ? '-' : ' ');
    const std::uint64_t whole = magnitude / 10000;
    std::uint64_t fraction = magnitude % 10000;
    if (whole != 0) text += std::to_string(whole);  // no 0 before the point
    if (fraction != 0) {
        int places = 4;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --places;
        }
        std::string digits = std::to_string(fraction);
        text += '.';
        text.append(static_cast<std::size_t>(places) - digits.size(), '0');
        text += digits;
    }
    return text;
}

std::string CsvNumberText(float value) { return WithoutLeadingBlank(NumberText(value)); }
std::string CsvNumberText(double value) { return WithoutLeadingBlank(NumberText(value)); }
std::string CsvNumberText(Money value) { return WithoutLeadingBlank(NumberText(value)); }

double TextValue(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;

    // The number is copied in the form from_chars reads: no '+', 'E' for 'D'.
    std::string number;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') number += '-';
        ++i;
    }
    bool anyDigit = false;
    bool seenSignificant = false;
    int integerDigits = 0;      // digits before the point, counted after leading zeros
    while (i < n && IsDigit(text[i])) {
        anyDigit = true;
        if (text[i] != '0') seenSignificant = true;
        if (seenSignificant) ++integerDigits;
        number += text[i++];
    }
    int leadingFractionZeros = 0;
    if (i < n && text[i] == '.') {
        number += text[i++];
        while (i < n && IsDigit(text[i])) {
            anyDigit = true;
            if (!seenSignificant) {
                if (text[i] == '0') {
                    ++leadingFractionZeros;
                } else {
                    seenSignificant = true;
                }
            }
            number += text[i++];
        }
    }
    // No number at all, or only zeros (also "-0"): plain 0.
    if (!anyDigit || !seenSignificant) return 0.0;
    // The value lies in [10^(firstSignificant-1), 10^firstSignificant) before
    // the exponent is applied.
    const long firstSignificant = integerDigits > 0 ? integerDigits : -leadingFractionZeros;

    // An exponent counts only when at least one digit follows the letter and sign.
    long exponent = 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < n && (text[j] == '+' || text[j] == '-')) {
            negativeExponent = text[j] == '-';
            ++j;
        }
        if (j < n && IsDigit(text[j])) {
            number += negativeExponent ? "e-" : "e";
            for (; j < n && IsDigit(text[j]); ++j) {
                number += text[j];
                // Saturate: anything this large is far outside a double already.
                if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
            }
            if (negativeExponent) exponent = -exponent;
        }
    }

    double value = 0.0;
    const auto res = std::from_chars(number.data(), number.data() + number.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large gives the largest double of that sign, too small gives 0.
        const bool negative = number[0] == '-';
        if (firstSignificant + exponent > 0) {
            const double largest = std::numeric_limits<double>::max();
            return negative ? -largest : largest;
        }
        return 0.0;
    }
    return value;
}

std::int16_t RoundToInt16(double value) {
    if (std::isnan(value)) return 0;
    if (value <= -32768.0) return -32768;
    if (value >= 32767.0) return 32767;
    double whole = std::floor(value);
    const double rest = value - whole;  // exact: |value| < 2^15
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    return static_cast<std::int16_t>(whole);
}

std::string UsingNumber(double value, int width, int decimals) {
    if (decimals < 0) decimals = 0;
    std::string special;
    // The overflow mark is appended to, not prepended: GCC 12 at -O3 warns
    // (-Wrestrict) about the insert that "%" + std::string inlines to.
    if (NonFiniteText(value, special)) return std::string("%").append(WithoutLeadingBlank(special));

    // The exact decimal expansion: a double f * 2^e (0.5 <= f < 1) has at most
    // 53 - e binary places after the point and as many decimal ones.
    int binaryExponent = 0;
    std::frexp(value, &binaryExponent);
    const int exactPlaces = std::max(decimals + 1, 53 - binaryExponent);
    // At most 309 digits stand before the point.
    std::string digits(310 + 1 + static_cast<std::size_t>(exactPlaces), '\0');
    const auto res = std::to_chars(digits.data(), digits.data() + digits.size(),
                                   std::fabs(value), std::chars_format::fixed, exactPlaces);
    digits.resize(static_cast<std::size_t>(res.ptr - digits.data()));
    const std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string fraction = digits.substr(point + 1, static_cast<std::size_t>(decimals));
    // Half away from zero: the first dropped digit decides, since the
    // expansion is exact.
    if (digits[point + 1 + static_cast<std::size_t>(decimals)] >= '5') {
        std::string all = whole + fraction;
        std::size_t k = all.size();
        while (k > 0 && all[k - 1] == '9') all[--k] = '0';
        if (k == 0) {
            all.insert(all.begin(), '1');
        } else {
            ++all[k - 1];
        }
        whole = all.substr(0, all.size() - fraction.size());
        fraction = all.substr(all.size() - fraction.size());
    }

    // A value that rounds to zero is written without a minus sign.
    const bool zero = whole.find_first_not_of('0') == std::string::npos &&
                      fraction.find_first_not_of('0') == std::string::npos;
    std::string text = (value < 0 && !zero) ? "-" : "";
    text += whole;
    if (decimals > 0) text.append(".").append(fraction);
    if (static_cast<int>(text.size()) > width) return std::string("%").append(text);
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}
