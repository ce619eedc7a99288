// Posting one imported day into a stock's history: the slots move one place,
// the new day goes into the newest slot with its averages and signal, and the
// header keeps the close as the current price.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "common/money.h"
#include "common/stockdb.h"
#include "common/stocktxn.h"

namespace posting {

// What the posting pass hands over for one line that passed its checks.
struct PostedDay {
    std::string date;   // the line's date text, or PostingDate; stored cut or padded to 8
    float high = 0;
    float low = 0;
    float close = 0;
    float volume = 0;
};

// Posts `day` for the stock whose header is record `headerRecNo` of stock.hdr,
// reading and writing through the open files `hdr` and `dat`. The day lands
// whole or not at all (header included). Returns false with one line for the
// user in `error` when a read or write failed; the stock is then as before.
bool PostDay(stockdb::RecordFile& hdr, stockdb::RecordFile& dat, int headerRecNo,
             const PostedDay& day, std::string& error);

// Stages the posting of `day` in `change` without committing it, so that many
// days (of one stock or several) can land in one whole-or-nothing commit.
// Reads within the change see the days staged before, so each day's averages
// and signal follow from the previous one exactly as if each had been
// committed on its own. False with one line in `error` when a record cannot be
// read or the header cannot be worked with; the change then holds exactly
// what it held before the call.
// `stockName`, when given, receives the stock's listed name.
bool StageDay(stockdb::StockChange& change, int headerRecNo, const PostedDay& day,
              std::string& error, std::string* stockName = nullptr);

// ---- the steps of a posting, for PostDay, its tests and its benchmark ----------

// Where one posting reads and writes a stock's records. PostDay stages them in
// a whole-or-nothing change; the tests also run the same steps on records
// written one by one, to compare the two.
struct StockRecords {
    std::function<bool(long recNo, stockdb::StockHeader& out)> readHeader;
    std::function<bool(long recNo, const stockdb::StockHeader& h)> writeHeader;
    std::function<bool(int baseRecord, int slot, stockdb::DayRecord& out)> readSlot;
    std::function<bool(int baseRecord, int slot, const stockdb::DayRecord& d)> writeSlot;
    // Given the day that leaves slot 0, to keep it in the archive; may be empty.
    std::function<void(const stockdb::DayRecord& d)> archiveDay;
};

// The reads and writes of one posted day, in their order: header, slot 0
// (and the header again when slot 0 carries a signal), the 99 moves, the new
// day with its raw prices, the previous day, the look-back closes, the new day
// again, then the new day with averages and signal, and the header. Returns
// false with one line in `error` when a record cannot be read or written or
// the header holds a period or look-back the steps cannot work with (checked
// before anything is written).
bool PostDaySteps(StockRecords& records, int headerRecNo, const PostedDay& day,
                  std::string& error);

// The high and low a VolumeAndClose or CloseOnly day is stored with: the close
// (rounded to a ten-thousandth) plus and minus 0.25 below 10, 0.5 below 25,
// else 0.75. `closeNumber` (the number as entered) decides the step, `close`
// is the stored close.
void DerivedHighLow(double closeNumber, float close, float& high, float& low);

// The stored date: the text cut after 8 characters or padded with blanks.
std::string DateField(const std::string& text);

// One step of an exponential average with `period` days: the difference from
// `prev` in Money, times 2 / (period + 1) in double, added to `prev` in Money,
// then in single precision rounded to hundredths, halves up.
float NextAverage(Money prev, float close, int period);

// Sets the new day's shortAverage and longAverage from the previous day's.
void UpdateAverages(stockdb::DayRecord& day, const stockdb::StockHeader& h, Money prevShort,
                    Money prevLong);

// The breakout test on the new day (its averages already set). recentCloses
// holds the closes of the N previous days, oldest first, followed by the new
// day's. With signalState 2 a close above the highest previous close on a day
// when long minus short did not grow gives signal 1; with signalState 1 a close
// below the lowest on a day when it did not shrink gives signal 2. Sets
// day.signal and signalState when a signal is given; leaves them otherwise.
void UpdateSignal(stockdb::DayRecord& day, int& signalState, Money prevShort, Money prevLong,
                  const std::vector<Money>& recentCloses);

}  // namespace posting
