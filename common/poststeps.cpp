// The steps of a posted day: the slot moves, the averages and the signal test,
// on whatever record store PostDay or a test hands them.
#include "common/postday.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace posting {

namespace {

using stockdb::DayRecord;
using stockdb::StockHeader;

constexpr int kNoSignal = 3;
constexpr int kNewest = stockdb::kSlots - 1;   // slot 99
// The largest look-back a stock may be set up with (as the stock tool allows):
// the N previous closes must lie inside the history, in slots 98 down to 99 - N.
constexpr int kMaxLookback = stockdb::kSlots - 2;

// Sums and differences of Money are exact; these two only keep a damaged
// stored average (say 3E+38) from overflowing the 64-bit count: such a value
// already stands at the end of Money's range and stays there.
Money Plus(Money a, Money b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a.units, b.units, &r)) {
        return Money{b.units < 0 ? std::numeric_limits<std::int64_t>::min()
                                 : std::numeric_limits<std::int64_t>::max()};
    }
    return Money{r};
}

Money Minus(Money a, Money b) {
    std::int64_t r = 0;
    if (__builtin_sub_overflow(a.units, b.units, &r)) {
        return Money{b.units > 0 ? std::numeric_limits<std::int64_t>::min()
                                 : std::numeric_limits<std::int64_t>::max()};
    }
    return Money{r};
}

std::string StockLabel(const StockHeader& h) {
    std::string name = stockdb::ListedName(h.name);
    return name.empty() ? "STOCK" : name;
}

std::string SlotText(const StockHeader& h, int slot) {
    return "STOCK.DAT RECORD " + std::to_string(stockdb::SlotRecord(h.baseRecord, slot));
}

// The header values the steps divide by or index with; a stock set up with
// anything else is refused before a record is written.
bool HeaderUsable(const StockHeader& h, std::string& error) {
    if (h.shortPeriod < 1 || h.longPeriod < 1) {
        error = StockLabel(h) + ": AVERAGE PERIODS " + std::to_string(h.shortPeriod) + " AND " +
                std::to_string(h.longPeriod) + " MUST BE 1 OR MORE";
        return false;
    }
    if (h.lookback < 0 || h.lookback > kMaxLookback) {
        error = StockLabel(h) + ": LOOKBACK " + std::to_string(h.lookback) + " IS NOT 0 TO " +
                std::to_string(kMaxLookback);
        return false;
    }
    return true;
}

}  // namespace

void DerivedHighLow(double closeNumber, float close, float& high, float& low) {
    Money step{7500};
    if (closeNumber < 25) step = Money{5000};
    if (closeNumber < 10) step = Money{2500};
    // A close at the end of Money's range (a damaged stored value kept in a
    // prefilled form) stays there instead of overflowing.
    const Money c = MoneyFromFloat(close);
    high = static_cast<float>(MoneyToDouble(Plus(c, step)));
    low = static_cast<float>(MoneyToDouble(Minus(c, step)));
}

std::string DateField(const std::string& text) {
    std::string field = text.substr(0, 8);
    field.resize(8, ' ');
    return field;
}

float NextAverage(Money prev, float close, int period) {
    const Money d = Minus(MoneyFromFloat(close), prev);
    const double factor = 2.0 / (period + 1);
    const Money m = MoneyFromDouble(MoneyToDouble(d) * factor);
    const float a = static_cast<float>(MoneyToDouble(Plus(prev, m)));
    // Two decimals, halves up, every step in single precision: a value such as
    // 1.005 is stored as 1.00499999..., but 100.4999... times 100 rounds to
    // 100.5 in single precision, so it becomes 1.01.
    const float scaled = a * 100.0f;
    const float shifted = scaled + 0.5f;
    const float whole = std::floor(shifted);
    return whole / 100.0f;
}

void UpdateAverages(DayRecord& day, const StockHeader& h, Money prevShort, Money prevLong) {
    day.shortAverage = NextAverage(prevShort, day.close, h.shortPeriod);
    day.longAverage = NextAverage(prevLong, day.close, h.longPeriod);
}

void UpdateSignal(DayRecord& day, int& signalState, Money prevShort, Money prevLong,
                  const std::vector<Money>& recentCloses) {
    if (recentCloses.size() < 2) return;   // no previous close to break out of
    const auto previous = std::vector<Money>(recentCloses.begin(), recentCloses.end() - 1);
    const float spread = day.longAverage - day.shortAverage;
    const Money dNew = MoneyFromFloat(spread);
    const Money dPrev = Minus(prevLong, prevShort);
    const Money close = MoneyFromFloat(day.close);
    if (signalState == 2 && dNew <= dPrev) {
        const Money highest = *std::max_element(previous.begin(), previous.end());
        if (close > highest) {
            day.signal = 1;
            signalState = 1;
        }
    }
    if (signalState == 1 && dNew >= dPrev) {
        const Money lowest = *std::min_element(previous.begin(), previous.end());
        if (close < lowest) {
            day.signal = 2;
            signalState = 2;
        }
    }
}

bool PostDaySteps(StockRecords& records, int headerRecNo, const PostedDay& day,
                  std::string& error) {
    StockHeader h;
    if (!records.readHeader(headerRecNo, h)) {
        error = "STOCK.HDR RECORD " + std::to_string(headerRecNo) + " CANNOT BE READ";
        return false;
    }
    if (!HeaderUsable(h, error)) return false;
    const int base = h.baseRecord;
    auto read = [&](int slot, DayRecord& out) {
        if (records.readSlot(base, slot, out)) return true;
        error = StockLabel(h) + ": " + SlotText(h, slot) + " CANNOT BE READ";
        return false;
    };
    auto write = [&](int slot, const DayRecord& d) {
        if (records.writeSlot(base, slot, d)) return true;
        error = StockLabel(h) + ": " + SlotText(h, slot) + " CANNOT BE WRITTEN";
        return false;
    };
    auto writeHeader = [&]() {
        if (records.writeHeader(headerRecNo, h)) return true;
        error = StockLabel(h) + ": STOCK.HDR RECORD " + std::to_string(headerRecNo) +
                " CANNOT BE WRITTEN";
        return false;
    };

    int signalState = h.lastSignal;

    // The oldest day leaves the history; its signal, if any, stays in the header.
    DayRecord work;
    if (!read(0, work)) return false;
    if (records.archiveDay) records.archiveDay(work);
    if (work.signal != kNoSignal) {
        h.lastSignal = work.signal;
        if (!writeHeader()) return false;
        signalState = work.signal;
    }

    // Every other day moves one slot towards the oldest.
    for (int k = 0; k < kNewest; ++k) {
        if (!read(k + 1, work)) return false;
        if (work.signal != kNoSignal) signalState = work.signal;
        if (!write(k, work)) return false;
    }

    // The record read last (the previous newest day) carries the new day's
    // prices into slot 99; its averages and signal are still the previous day's.
    work.date = DateField(day.date);
    work.high = day.high;
    work.low = day.low;
    work.close = day.close;
    work.volume = day.volume;
    if (!write(kNewest, work)) return false;
    h.lastClose = day.close;

    DayRecord previous;
    if (!read(kNewest - 1, previous)) return false;
    const Money prevShort = MoneyFromFloat(previous.shortAverage);
    const Money prevLong = MoneyFromFloat(previous.longAverage);

    // The N previous closes and the new one; a look-back of 0 counts as 1.
    const int n = h.lookback == 0 ? 1 : h.lookback;
    std::vector<Money> recentCloses;
    recentCloses.reserve(static_cast<std::size_t>(n) + 1);
    for (int k = kNewest - n; k <= kNewest; ++k) {
        DayRecord r;
        if (!read(k, r)) return false;
        recentCloses.push_back(MoneyFromFloat(r.close));
    }

    if (!read(kNewest, work)) return false;
    UpdateAverages(work, h, prevShort, prevLong);
    work.signal = kNoSignal;
    UpdateSignal(work, signalState, prevShort, prevLong, recentCloses);
    if (!write(kNewest, work)) return false;
    return writeHeader();
}

}  // namespace posting
