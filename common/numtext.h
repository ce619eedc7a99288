// Number texts as the family's files, screens and printouts write and read them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/money.h"

// General text: leading blank (or "-"), fewest digits that give the value back
// (7 significant digits for a single, 16 for a double, 4 decimals for Money),
// no trailing zeros, no point for whole values, no 0 before the point, and
// exponent form where the value does not fit the fixed form.
// Fixed form is used while the value is below 10^7 (single) or 10^16 (double)
// and needs at most 7 or 16 places after the point; otherwise the exponent
// form: mantissa, "E" (single) or "D" (double), sign, at least two digits,
// e.g. " 1.234568E+07", " 1.1E-07", " 1D+16". Money is written exactly from
// its count (" 12.5", " .0001", "-3"): its largest value has 15 digits before
// the point, so it never needs the exponent form. Zero, also negative zero, is
// " 0". Values no file should hold are " NaN", " Inf" and "-Inf".
std::string NumberText(float value);
std::string NumberText(double value);
std::string NumberText(Money value);

// The same text without the leading blank, as comma-separated files hold it.
std::string CsvNumberText(float value);
std::string CsvNumberText(double value);
std::string CsvNumberText(Money value);

// The number a text spells: leading blanks skipped, then the longest leading
// decimal number (sign, digits, point, digits, exponent with E or D); 0 when
// the text does not begin with a number. A blank ends the number: imported
// fields are cut with spare columns after them, and reading across a blank
// ("  34  56" gives 34, not 3456) would glue the first digits of the next
// field onto this one. A letter E or D followed by no digits is not part of
// the number ("1E" gives 1). A value too large for a double gives the largest
// double of its sign, one too small gives 0. Independent of the locale.
double TextValue(std::string_view text);

// A real stored into a 16-bit integer: nearest whole number, halves to the even
// neighbour; values outside -32768..32767 are clamped to the nearest end
// (a stored count must never wrap round to the other sign); NaN gives 0.
std::int16_t RoundToInt16(double value);

// Fixed report forms: "####.##" is UsingNumber(v, 7, 2) and "##########" is
// UsingNumber(v, 10, 0). The exact binary value is rounded half away from zero;
// a digit always stands before the point; a minus sign takes one place; a
// value too wide for the form is written in full with "%" in front, also when
// rounding made it too wide (9999.999 in "####.##" is "%10000.00"). With no
// decimals there is no point. A value that rounds to zero has no minus sign
// ("   0.00" for -0.001). NaN and infinities are "%NaN", "%Inf", "%-Inf".
std::string UsingNumber(double value, int width, int decimals);
