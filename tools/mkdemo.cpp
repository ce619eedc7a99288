// mkdemo DIR: fills DIR with a small demo set of the family's data files, so
// that a newcomer can try every program at once:
//
//   stock.idx, stock.hdr, stock.dat  eight stocks over the three entry modes,
//                                    each with 100 weekdays of prices, their
//                                    short and long averages and a few signals
//   default.dat                      30 printer codes (below)
//   folio.dat                        four holdings
//   infeed.dat, quotes.txt           an import mask and a quote file of the
//                                    next trading day that matches it
//
// The demo is made once: when DIR already holds a stock.idx, nothing is
// touched, so the user's changes survive the next run.
//
// Prices follow a fixed pseudo-random walk, so every demo starts the same
// apart from its dates: the last day stored is the last weekday before today.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/money.h"
#include "common/numtext.h"
#include "common/stockdb.h"
#include "platform/clock.h"

namespace {

constexpr int kDays = stockdb::kSlots;

struct DemoStock {
    const char* name;
    int mode;            // stockdb::EntryMode
    int longPeriod;
    int shortPeriod;
    int lookback;
    int initialSignal;   // the header's lastSignal: the state the signals start from
    float startPrice;
    std::uint32_t seed;
};

// Invented names; prices in dollars.
constexpr DemoStock kStocks[] = {
    {"ACME", stockdb::kFullPrice, 20, 5, 5, 2, 42.50f, 11},
    {"BLUEWATER", stockdb::kFullPrice, 25, 8, 6, 1, 18.25f, 23},
    {"CEDARLINE", stockdb::kFullPrice, 15, 4, 4, 2, 7.75f, 37},
    {"DUNMORE", stockdb::kVolumeAndClose, 20, 6, 5, 1, 63.00f, 41},
    {"EMBERTON", stockdb::kVolumeAndClose, 30, 10, 8, 2, 24.10f, 53},
    {"FALCREST", stockdb::kVolumeAndClose, 18, 5, 3, 1, 95.40f, 67},
    {"GRANITE", stockdb::kCloseOnly, 20, 5, 5, 2, 12.60f, 71},
    {"HARBORVIEW", stockdb::kCloseOnly, 24, 7, 4, 1, 31.80f, 89},
};

// A small linear congruential generator: the same numbers on every machine.
struct Walk {
    std::uint32_t state;
    double Next() {   // 0 <= value < 1
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    }
};

float Cents(double v) { return static_cast<float>(std::round(v * 100.0) / 100.0); }

// The next close: a step of up to 3% either way with a slight drift, never
// below a dollar.
float NextClose(Walk& w, float close) {
    double change = (w.Next() - 0.48) * 0.06;
    return Cents(std::max(1.0, static_cast<double>(close) * (1.0 + change)));
}

struct Day {
    std::string date;
    float high = 0, low = 0, close = 0, volume = 0;
};

// High and low as AMENDER derives them for stocks that keep no high and low
// of their own: the close, to the ten-thousandth, plus or minus a step that
// grows with the price.
void DerivedRange(float close, float& high, float& low) {
    double step = 0.75;
    if (close < 25) step = 0.5;
    if (close < 10) step = 0.25;
    Money c = MoneyFromFloat(close);
    Money s = MoneyFromDouble(step);
    high = static_cast<float>(MoneyToDouble(c + s));
    low = static_cast<float>(MoneyToDouble(c - s));
}

Day MakeDay(Walk& w, const DemoStock& s, float close, const std::string& date) {
    Day d;
    d.date = date;
    d.close = close;
    if (s.mode == stockdb::kFullPrice) {
        d.high = Cents(close * (1.0 + w.Next() * 0.025));
        d.low = Cents(close * (1.0 - w.Next() * 0.025));
    } else {
        DerivedRange(close, d.high, d.low);
    }
    d.volume = s.mode == stockdb::kCloseOnly
                   ? 0.0f
                   : static_cast<float>(100 * static_cast<int>(200 + w.Next() * 4800));
    return d;
}

// One exponential average step as INFEED makes it: the change towards the
// close in Money, then two decimals, halves up.
float AverageStep(float prev, float close, int period) {
    Money p = MoneyFromFloat(prev);
    Money d = MoneyFromFloat(close) - p;
    Money m = MoneyFromDouble(MoneyToDouble(d) * (2.0 / (period + 1)));
    float a = static_cast<float>(MoneyToDouble(p + m));
    return std::trunc(a * 100.0f + 0.5f) / 100.0f;
}

// Averages and signals over the whole history, day by day as INFEED would
// have posted them.
std::vector<stockdb::DayRecord> Derive(const DemoStock& s, const std::vector<Day>& days) {
    std::vector<stockdb::DayRecord> out(days.size());
    int state = s.initialSignal;
    const int n = std::max(1, s.lookback);
    for (std::size_t k = 0; k < days.size(); ++k) {
        stockdb::DayRecord& r = out[k];
        const Day& d = days[k];
        r.date = d.date;
        r.high = d.high;
        r.low = d.low;
        r.close = d.close;
        r.volume = d.volume;
        r.signal = 3;
        if (k == 0) {
            r.shortAverage = r.longAverage = std::trunc(d.close * 100.0f + 0.5f) / 100.0f;
            continue;
        }
        const stockdb::DayRecord& prev = out[k - 1];
        r.shortAverage = AverageStep(prev.shortAverage, d.close, s.shortPeriod);
        r.longAverage = AverageStep(prev.longAverage, d.close, s.longPeriod);
        if (k < static_cast<std::size_t>(n)) continue;
        Money dNew = MoneyFromFloat(r.longAverage - r.shortAverage);
        Money dPrev = MoneyFromFloat(prev.longAverage) - MoneyFromFloat(prev.shortAverage);
        Money close = MoneyFromFloat(d.close);
        Money hi = MoneyFromFloat(out[k - 1].close), lo = hi;
        for (int j = 1; j <= n; ++j) {
            Money c = MoneyFromFloat(out[k - static_cast<std::size_t>(j)].close);
            hi = std::max(hi, c);
            lo = std::min(lo, c);
        }
        if (state == 2 && dNew <= dPrev && close > hi) {
            r.signal = 1;
            state = 1;
        }
        if (state == 1 && dNew >= dPrev && close < lo) {
            r.signal = 2;
            state = 2;
        }
    }
    return out;
}

// ---- dates ----------------------------------------------------------------


using std::chrono::sys_days;
using std::chrono::weekday;
using std::chrono::year_month_day;

bool IsWeekday(sys_days d) {
    weekday w{d};
    return w != std::chrono::Saturday && w != std::chrono::Sunday;
}

std::string DateText(sys_days d) {
    year_month_day ymd{d};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u/%02u/%02d", static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()) % 100);
    return buf;
}

// The last 100 weekdays before today, oldest first, and the weekday after
// them (the quote file's day).
std::vector<sys_days> TradingDays(sys_days& next) {
    plat::Date t = plat::Today();
    sys_days today{year_month_day{std::chrono::year{t.year}, std::chrono::month{static_cast<unsigned>(t.month)},
                                  std::chrono::day{static_cast<unsigned>(t.day)}}};
    std::vector<sys_days> out;
    sys_days d = today - std::chrono::days{1};
    while (static_cast<int>(out.size()) < kDays) {
        if (IsWeekday(d)) out.push_back(d);
        d -= std::chrono::days{1};
    }
    std::reverse(out.begin(), out.end());
    next = out.back() + std::chrono::days{1};
    while (!IsWeekday(next)) next += std::chrono::days{1};
    return out;
}

// ---- files -----------------------------------------------------------------

bool Exists(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0;
}

bool WriteText(const char* path, const std::string& text) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// 30 printer codes in six groups of five, as a plain dot-matrix printer
// takes them (0 fills a group and is sent as NUL, which such printers
// ignore):
//   group 1  27,69    ESC E  bold on        (starts a rising value)
//   group 2  27,45,0  ESC - 0 underline off (after each value and heading)
//   group 3  27,45,1  ESC - 1 underline on  (starts a falling value)
//   group 4  27,70    ESC F  bold off       (after each value; starts a page)
//   group 5  -        nothing more for a rise
//   group 6  -        nothing more after a value
const char* const kPrinterCodes =
    "27,69,0,0,0\r\n"
    "27,45,0,0,0\r\n"
    "27,45,1,0,0\r\n"
    "27,70,0,0,0\r\n"
    "0,0,0,0,0\r\n"
    "0,0,0,0,0\r\n";

// The mask: name in columns 0-9, date 12-19, high 22-29, low 32-39, close
// 42-49, volume 52-60, each followed by two blank columns.
const char* const kMask = "0,9\r\n12,19\r\n22,29\r\n32,39\r\n42,49\r\n52,60\r\n";

std::string QuoteLine(const std::string& name, const std::string& date, const Day& d) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%-10s  %-8s  %8.2f  %8.2f  %8.2f  %9.0f\r\n", name.c_str(), date.c_str(),
                  static_cast<double>(d.high), static_cast<double>(d.low), static_cast<double>(d.close),
                  static_cast<double>(d.volume));
    return buf;
}

struct DemoHolding {
    int stock;       // index into kStocks
    int boughtDay;   // history day of the purchase
    float shares;
    double commission;
    double dividends;
};

constexpr DemoHolding kHoldings[] = {
    {0, 20, 100, 25, 12.5},
    {1, 45, 250, 35, 0},
    {5, 60, 50, 15, 8.75},
    {6, 80, 300, 40, 0},
};

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

bool Fail(const std::string& what) {
    std::fprintf(stderr, "mkdemo: %s\n", what.c_str());
    return false;
}

bool MakeDatabase(const std::vector<sys_days>& history, sys_days next, std::string& folio,
                  std::string& quotes) {
    std::string error;
    for (const DemoStock& s : kStocks) {
        if (stockdb::AddStock(s.name, s.longPeriod, s.shortPeriod, s.lookback, s.mode, s.initialSignal, error) == 0)
            return Fail(std::string("cannot create stock ") + s.name + ": " + error);
    }
    stockdb::StockList list;
    stockdb::LoadResult r = stockdb::LoadStockIndex(list);
    if (r.error != stockdb::LoadError::None) return Fail(stockdb::LoadErrorText(r));

    stockdb::RecordFile hdr, dat;
    if (!stockdb::OpenRecords(hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, true) ||
        !stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, true))
        return Fail("cannot open the stock files for writing");

    std::vector<std::vector<stockdb::DayRecord>> all;
    bool ok = true;
    for (int i = 0; i < static_cast<int>(std::size(kStocks)) && ok; ++i) {
        const DemoStock& s = kStocks[i];
        const int listed = stockdb::FindStock(list, s.name);
        stockdb::StockHeader h = list.headers[static_cast<std::size_t>(listed)];
        Walk w{s.seed};
        std::vector<Day> days;
        float close = s.startPrice;
        for (int k = 0; k < kDays; ++k) {
            close = NextClose(w, close);
            days.push_back(MakeDay(w, s, close, DateText(history[static_cast<std::size_t>(k)])));
        }
        std::vector<stockdb::DayRecord> recs = Derive(s, days);
        for (int k = 0; k < kDays; ++k) ok = ok && stockdb::WriteSlot(dat, h.baseRecord, k, recs[static_cast<std::size_t>(k)]);
        h.lastClose = recs.back().close;
        ok = ok && stockdb::WriteHeader(hdr, list.recNo[static_cast<std::size_t>(listed)], h);
        all.push_back(recs);

        Day tomorrow = MakeDay(w, s, NextClose(w, close), DateText(next));
        quotes += QuoteLine(s.name, DateText(next), tomorrow);
    }
    stockdb::CloseRecords(hdr);
    stockdb::CloseRecords(dat);
    if (!ok) return Fail("cannot write the stock files");

    folio = std::to_string(std::size(kHoldings)) + "\r\n";
    for (const DemoHolding& d : kHoldings) {
        const std::vector<stockdb::DayRecord>& recs = all[static_cast<std::size_t>(d.stock)];
        const stockdb::DayRecord& bought = recs[static_cast<std::size_t>(d.boughtDay)];
        Money cost = MoneyFromDouble(static_cast<double>(d.shares) * MoneyToDouble(MoneyFromFloat(bought.close)));
        folio += Quoted(kStocks[d.stock].name) + "," + Quoted(bought.date) + "," + CsvNumberText(d.shares) + "," +
                 CsvNumberText(MoneyFromDouble(d.commission)) + "," + CsvNumberText(cost) + "," +
                 CsvNumberText(MoneyFromFloat(recs.back().close)) + "," +
                 CsvNumberText(MoneyFromDouble(d.dividends)) + "\r\n";
    }
    return true;
}

}  // namespace

const char kUsage[] =
    "usage: mkdemo DIR\n"
    "Makes DIR (if needed) and fills it with demo data for the family: eight\n"
    "stocks with 100 days of prices, a portfolio, printer codes, an import mask\n"
    "and a quote file to import. A DIR that already holds a stock.idx is left\n"
    "as it is. Start the menu there: cd DIR && vxmain\n";

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // A name that starts with "-" is an option mistyped, not a folder.
    if (argv[1][0] == '-' || argv[1][0] == '\0') {
        std::fprintf(stderr, "mkdemo: %s: %s\n", argv[1][0] == '\0' ? "empty folder name" : "unknown option",
                     argv[1]);
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string dir = argv[1];
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "mkdemo: cannot make %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }
    if (chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "mkdemo: cannot enter %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }
    if (Exists(stockdb::kIndexFile)) {
        std::printf("mkdemo: %s already holds a demo; kept as it is\n", dir.c_str());
        return 0;
    }
    // Stock files without an index are someone's data: do not add to them.
    if (Exists(stockdb::kHeaderFile) || Exists(stockdb::kDayFile)) {
        std::fprintf(stderr, "mkdemo: %s holds stock files but no %s; nothing made\n", dir.c_str(),
                     stockdb::kIndexFile);
        return 1;
    }

    sys_days next{};
    std::vector<sys_days> history = TradingDays(next);
    std::string folio, quotes;
    if (!MakeDatabase(history, next, folio, quotes)) return 1;

    struct {
        const char* name;
        std::string text;
    } files[] = {
        {"default.dat", kPrinterCodes},
        {"folio.dat", folio},
        {"infeed.dat", kMask},
        {"quotes.txt", quotes},
    };
    for (const auto& f : files) {
        if (Exists(f.name)) continue;
        if (!WriteText(f.name, f.text)) {
            std::fprintf(stderr, "mkdemo: cannot write %s/%s\n", dir.c_str(), f.name);
            return 1;
        }
    }
    std::printf("mkdemo: demo made in %s\n", dir.c_str());
    return 0;
}
