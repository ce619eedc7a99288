// Money: an amount with exactly four decimals, held as a signed 64-bit count
// of ten-thousandths. Sums and differences are exact; floating values become
// Money by rounding to the nearest ten-thousandth; multiplication, division
// and display go through double.
#pragma once
#include <compare>
#include <cstdint>

struct Money {
    std::int64_t units = 0;   // ten-thousandths
    friend constexpr bool operator==(Money, Money) = default;
    friend constexpr auto operator<=>(Money, Money) = default;
};

constexpr Money operator+(Money a, Money b) { return Money{a.units + b.units}; }
constexpr Money operator-(Money a, Money b) { return Money{a.units - b.units}; }
constexpr Money operator-(Money a) { return Money{-a.units}; }
inline Money& operator+=(Money& a, Money b) { a.units += b.units; return a; }
inline Money& operator-=(Money& a, Money b) { a.units -= b.units; return a; }

// The exact binary value is rounded to the nearest ten-thousandth, halves away
// from zero (so 2.00005 as a double, which lies just below the half, gives
// 2.0000). A value beyond the range of Money gives the nearest end of the
// range; NaN gives 0.
Money MoneyFromDouble(double value);
Money MoneyFromFloat(float value);     // the float's exact value, rounded the same way
double MoneyToDouble(Money m);         // the nearest double to the amount
