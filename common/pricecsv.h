// A stock's price history to and from CSV, as spreadsheets and price
// services write it: export of the whole history (archive then slots), and
// import of a file of days posted exactly as INFEED posts them.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetext.h"
#include "common/stockdb.h"

namespace pricecsv {

// ---- export ----------------------------------------------------------------------

// The CSV of `oldestFirst` (a stock's history): the header line
// "Date,High,Low,Close,Volume,LongAverage,ShortAverage,Signal", then one line
// per day with its date in ISO form and its numbers as plain decimals (the
// fewest digits that give the stored value back, no exponent). Days dated
// before `fromKey` or after `toKey` (datetext::DateKey; 0: no limit) are left
// out, and so are days whose date is not a date (`undated` counts them).
std::string ExportCsv(const std::vector<stockdb::DayRecord>& oldestFirst, long fromKey, long toKey,
                      std::size_t& undated);

// A stored number as the export writes it: "12.5", "0.125", "10000000", "0".
std::string PlainNumber(float v);

// ---- import ----------------------------------------------------------------------

// One day of an imported file that passed its checks.
struct Row {
    int line = 0;            // 1-based line of the file
    datetext::Date date;
    float high = 0, low = 0, close = 0, volume = 0;   // as they will be stored
};

struct Problem {
    int line = 0;   // 0: the file as a whole
    std::string reason;
};

// Reads a CSV of days for a stock with `entryMode`. The first non-blank line
// is the header: columns are found by name in any letter case and order
// (Date, High, Low, Close, Volume; others ignored), separated by commas,
// semicolons or tabs (the one that gives Date and Close columns); fields may
// be quoted ("" inside stands for "); a UTF-8 byte-order mark and CR LF line
// ends are taken. Dates are YYYY-MM-DD, MM/DD/YY or MM/DD/YYYY (years 1970 to
// 2069, as the stored two-digit year can hold them). Numbers are plain
// decimals; with semicolons or tabs a decimal comma is taken too.
// Full-price stocks need High, Low, Close and Volume with
// 0 < low <= close <= high; VolumeAndClose stocks need Close and Volume and
// CloseOnly stocks Close alone: their high and low are derived from the close
// as AMENDER derives them (a CloseOnly day has volume 0). Every row is checked;
// `rows` come back oldest first, `problems` hold every bad row (a date twice
// in the file is one), or one problem of line 0 when the header will not do.
void ParseCsv(std::string_view text, int entryMode, std::vector<Row>& rows,
              std::vector<Problem>& problems);

enum class ImportStatus { Done, Refused, WriteFailed };

struct ImportReport {
    std::vector<Problem> problems;   // why the file was refused (Refused)
    std::vector<Row> old;            // rows not newer than the stock's newest day
    std::string newestStored;        // that day, ISO (empty: the stock has no dated day)
    std::size_t posted = 0;
    std::string error;               // WriteFailed: one line from the commit
};

// Imports `text` into the stock whose header is stock.hdr record `headerRecNo`
// (in the current directory): every row checked first, then the rows posted
// oldest first through the family's day posting in one whole-or-nothing
// change, so the stock ends as INFEED would leave it after posting the same
// days. Rows not newer than the stock's newest day refuse the file, unless
// `skipOld`, when they are left out (listed in `old` either way). Nothing is
// written unless the status is Done. `progress`, when given, is called with
// the rows staged so far and their number.
ImportStatus Import(long headerRecNo, std::string_view text, bool skipOld, ImportReport& report,
                    const std::function<void(std::size_t, std::size_t)>& progress = {});

}  // namespace pricecsv
