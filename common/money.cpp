#include "common/money.h"

#include <cmath>
#include <limits>

// The product of a double and 10000 (= 2^4 * 625, 625 taking 10 bits) needs
// at most 63 significant bits, so with a 64-bit long double mantissa it is
// exact and the rounding below works on the true value, never on a product
// that was already rounded to a half.
static_assert(std::numeric_limits<long double>::digits >= 63,
              "MoneyFromDouble needs a long double of at least 63 bits");

Money MoneyFromDouble(double value) {
    if (std::isnan(value)) return Money{0};
    const long double scaled = std::roundl(static_cast<long double>(value) * 10000.0L);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr long double limit = 9223372036854775808.0L;
    if (scaled >= limit) return Money{std::numeric_limits<std::int64_t>::max()};
    if (scaled < -limit) return Money{std::numeric_limits<std::int64_t>::min()};
    return Money{static_cast<std::int64_t>(scaled)};
}

Money MoneyFromFloat(float value) {
    // Widening a float to a double is exact, so this rounds the float's own value.
    return MoneyFromDouble(static_cast<double>(value));
}

double MoneyToDouble(Money m) {
    return static_cast<double>(m.units) / 10000.0;
}
