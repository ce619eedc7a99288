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
std::string NumberText(float value);
std::string NumberText(double value);
std::string NumberText(Money value);

// The same text without the leading blank, as comma-separated files hold it.
std::string CsvNumberText(float value);
std::string CsvNumberText(double value);
std::string CsvNumberText(Money value);

// The number a text spells: leading blanks skipped, then the longest leading
// decimal number (sign, digits, point, digits, exponent with E or D); 0 when
// the text does not begin with a number. A blank ends the number.
double TextValue(std::string_view text);

// A real stored into a 16-bit integer: nearest whole number, halves to the even
// neighbour; values outside -32768..32767 are clamped to the nearest end.
std::int16_t RoundToInt16(double value);

// Fixed report forms: "####.##" is UsingNumber(v, 7, 2) and "##########" is
// UsingNumber(v, 10, 0). The exact binary value is rounded half away from zero;
// a digit always stands before the point; a value too wide for the form is
// written in full with "%" in front.
std::string UsingNumber(double value, int width, int decimals);
