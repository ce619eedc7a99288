/*
 * Turns a stock's day records into CSV text, and reads CSV text into checked rows that it posts
 * into the stock's files. ParseCsv splits the text into lines, picks the delimiter and columns
 * from the header, checks each row and gathers every reason it fails, then sorts the good rows by
 * date. Import reads the stock header, runs ParseCsv, and finds the newest stored date through the
 * archive history. It splits the rows into old and fresh and posts the fresh ones through
 * posting::PostDaySteps against a header and slots held in memory. The result goes into one
 * StockChange committed at the end.
 */
#include "common/pricecsv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <system_error>

#include "common/archive.h"
#include "common/postday.h"
#include "common/stocktxn.h"

namespace pricecsv {
namespace {

// ParseCsv refuses rows dated outside this closed range, so both 1969-12-31 and 2070-01-01 fail.
constexpr int kFirstYear = 1970;   // the years a stored MM/DD/YY can name
constexpr int kLastYear = 2069;

// Only blanks and tabs are stripped; Lines has already taken CR and LF off each line.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// ASCII-only lowering with no locale, so matching header names does not depend on the environment.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Splits one line at `delim`; quoted fields may hold the delimiter, and ""
// inside them stands for one quote. False when a quote is left open.
bool SplitFields(std::string_view line, char delim, std::vector<std::string>& out) {
    out.clear();
    std::string field;
    bool quoted = false, wasQuoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == '"' && Trim(field).empty()) {
            field.clear();
            quoted = wasQuoted = true;
        } else if (c == delim) {
            // Quoted fields keep their blanks; unquoted ones are trimmed. Text after a closing
            // quote is appended, so "a" b gives a b untrimmed.
            out.push_back(wasQuoted ? field : std::string(Trim(field)));
            field.clear();
            wasQuoted = false;
        } else {
            field += c;
        }
    }
    // The last field is always pushed, so an empty line yields one empty field and a trailing
    // delimiter an empty last field.
    out.push_back(wasQuoted ? field : std::string(Trim(field)));
    return !quoted;
}

// A plain decimal number: optional sign, digits, point, digits, exponent.
// With `decimalComma` a comma may stand for the point. NaN, infinities and
// values beyond the single range are refused.
enum class Num { Ok, NotANumber, OutOfRange };
Num ParseNumber(std::string_view text, bool decimalComma, float& out) {
    std::string s(Trim(text));
    // Commas become points only when no point is present. So 12,5 becomes 12.5, while 1.234,5
    // keeps its comma and fails the character check.
    if (decimalComma && s.find('.') == std::string::npos) std::replace(s.begin(), s.end(), ',', '.');
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // from_chars takes no leading plus, so it is skipped here; a lone + leaves nothing and is
    // NotANumber.
    if (first != last && *first == '+') ++first;
    if (first == last) return Num::NotANumber;
    // This filter shuts out the words nan and inf, which from_chars would otherwise accept.
    for (const char* p = first; p != last; ++p) {
        const char c = *p;
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return Num::NotANumber;
    }
    auto [end, ec] = std::from_chars(first, last, out, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) return Num::OutOfRange;
    // Trailing text such as the -2 in 1-2 leaves end short of last.
    if (ec != std::errc() || end != last) return Num::NotANumber;
    // A result that is not finite is still reported as out of range.
    return std::isfinite(out) ? Num::Ok : Num::OutOfRange;
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// The lines of the text without their line ends (LF or CR LF; a lone CR ends
// a line too), numbered from 1.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            // CR LF counts as one line end, so no empty line appears between them.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // A last line without a line end is kept; text ending in a line end adds no empty last line.
    // ParseCsv numbers lines as index plus 1.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool Blank(std::string_view line) { return Trim(line).empty(); }

}  // namespace

std::string PlainNumber(float v) {
    // Negative zero also compares equal here and gives "0".
    if (v == 0) return "0";
    char buf[64];
    // Fixed format with no precision writes the fewest digits that read back to v, so 12.5f gives
    // "12.5".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

std::string ExportCsv(const std::vector<stockdb::DayRecord>& oldestFirst, long fromKey, long toKey,
                      std::size_t& undated) {
    undated = 0;
    std::string out = "Date,High,Low,Close,Volume,LongAverage,ShortAverage,Signal\n";
    out.reserve(out.size() + oldestFirst.size() * 64);
    for (const stockdb::DayRecord& d : oldestFirst) {
        datetext::Date date;
        if (!datetext::ParseDate(d.date, date)) {
            ++undated;
            continue;
        }
        const long key = datetext::DateKey(date);
        // Both bounds are inclusive, and a bound of 0 lifts the limit on its side only.
        if ((fromKey != 0 && key < fromKey) || (toKey != 0 && key > toKey)) continue;
        out += datetext::IsoDate(date);
        // The numbers go in the header's order; the signal follows as an integer.
        for (float v : {d.high, d.low, d.close, d.volume, d.longAverage, d.shortAverage}) {
            out += ',';
            out += PlainNumber(v);
        }
        out += ',';
        out += std::to_string(d.signal);
        out += '\n';
    }
    return out;
}

void ParseCsv(std::string_view text, int entryMode, std::vector<Row>& rows,
              std::vector<Problem>& problems) {
    rows.clear();
    problems.clear();
    // A leading UTF-8 byte-order mark is dropped before splitting.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::vector<std::string_view> lines = Lines(text);
    std::size_t headerLine = 0;
    while (headerLine < lines.size() && Blank(lines[headerLine])) ++headerLine;
    if (headerLine == lines.size()) {
        problems.push_back({0, "the file holds no header line"});
        return;
    }

    // The delimiter that gives Date and Close columns, and where each is.
    char delim = 0;
    std::vector<std::string> fields;
    int col[5] = {-1, -1, -1, -1, -1};   // date, high, low, close, volume
    static const char* const kNames[5] = {"date", "high", "low", "close", "volume"};
    // Comma is tried first, and the first delimiter giving both Date and Close wins. Date;Close
    // split at commas is one field matching nothing, so semicolon is tried next. A header with an
    // unclosed quote skips that candidate.
    for (char candidate : {',', ';', '\t'}) {
        if (!SplitFields(lines[headerLine], candidate, fields)) continue;
        int found[5] = {-1, -1, -1, -1, -1};
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::string name = Lower(Trim(fields[i]));
            for (int k = 0; k < 5; ++k)
                if (name == kNames[k] && found[k] < 0) found[k] = static_cast<int>(i);
        }
        if (found[0] >= 0 && found[3] >= 0) {
            delim = candidate;
            std::copy(found, found + 5, col);
            break;
        }
    }
    if (delim == 0) {
        problems.push_back({static_cast<int>(headerLine) + 1,
                            "the header names no Date and Close columns (separated by commas, "
                            "semicolons or tabs)"});
        return;
    }
    // Only full-price needs High and Low; every mode except CloseOnly needs Volume. Any other mode
    // value is treated as volume-and-close here.
    const bool full = entryMode == stockdb::kFullPrice;
    const bool withVolume = entryMode != stockdb::kCloseOnly;
    std::string missing;
    if (full && col[1] < 0) missing += " High";
    if (full && col[2] < 0) missing += " Low";
    if (withVolume && col[4] < 0) missing += " Volume";
    if (!missing.empty()) {
        const char* kind = full ? "a full-price stock" : "a volume-and-close stock";
        problems.push_back({static_cast<int>(headerLine) + 1,
                            "the header has no" + missing + " column, which " + kind + " needs"});
        return;
    }
    // A decimal comma can only appear when the comma is not the delimiter.
    const bool decimalComma = delim != ',';

    // Maps each accepted date key to the first line holding it, to catch dates repeated in the
    // file.
    std::map<long, int> lineOfDate;
    for (std::size_t li = headerLine + 1; li < lines.size(); ++li) {
        if (Blank(lines[li])) continue;
        const int lineNo = static_cast<int>(li) + 1;
        std::vector<std::string> why;
        // A row with an unclosed quote gets only that reason.
        if (!SplitFields(lines[li], delim, fields)) {
            problems.push_back({lineNo, "a quote is not closed"});
            continue;
        }
        // A column missing from the header or past the row's end reads as empty, and is reported
        // as "no ...".
        auto field = [&](int k) -> std::string_view {
            return col[k] >= 0 && static_cast<std::size_t>(col[k]) < fields.size()
                       ? std::string_view(fields[static_cast<std::size_t>(col[k])])
                       : std::string_view();
        };
        Row row;
        row.line = lineNo;
        const std::string_view dateText = field(0);
        // The date checks form a chain, so a row gets at most one date reason.
        if (Trim(dateText).empty()) {
            why.push_back("no date");
        } else if (!datetext::ParseDate(dateText, row.date)) {
            why.push_back("date " + Quoted(dateText) + " is not YYYY-MM-DD, MM/DD/YY or MM/DD/YYYY");
        } else if (row.date.year < kFirstYear || row.date.year > kLastYear) {
            why.push_back("date " + Quoted(dateText) + " is outside 1970 to 2069");
        }
        auto number = [&](int k, const char* label, float& out) {
            const std::string_view t = field(k);
            if (Trim(t).empty()) {
                why.push_back(std::string("no ") + label);
                return false;
            }
            switch (ParseNumber(t, decimalComma, out)) {
            case Num::Ok: return true;
            case Num::NotANumber: why.push_back(std::string(label) + " " + Quoted(t) + " is not a number"); break;
            case Num::OutOfRange: why.push_back(std::string(label) + " " + Quoted(t) + " is out of range"); break;
            }
            return false;
        };
        // The reasons gather in order close, high, low, order, volume, and are joined with "; "
        // below.
        const bool haveClose = number(3, "close", row.close);
        if (haveClose && row.close <= 0) why.push_back("close " + Quoted(field(3)) + " is not above 0");
        if (full) {
            const bool haveHigh = number(1, "high", row.high);
            const bool haveLow = number(2, "low", row.low);
            if (haveHigh && row.high <= 0) why.push_back("high " + Quoted(field(1)) + " is not above 0");
            if (haveLow && row.low <= 0) why.push_back("low " + Quoted(field(2)) + " is not above 0");
            // The order check needs all three numbers parsed; a missing number is reported on its
            // own instead.
            if (haveHigh && haveLow && haveClose && !(row.low <= row.close && row.close <= row.high))
                why.push_back("low, close and high are not in that order");
        } else if (haveClose) {
            // The step of the derived high and low follows the number as
            // written, as when it is entered in AMENDER.
            std::string t(Trim(field(3)));
            if (decimalComma && t.find('.') == std::string::npos) std::replace(t.begin(), t.end(), ',', '.');
            double asWritten = 0;
            // The close is read again as a double from its written text, so DerivedHighLow sees
            // the digits as entered and not the float. t is not empty, because haveClose required
            // a non-blank field.
            std::from_chars(t.data() + (t[0] == '+' ? 1 : 0), t.data() + t.size(), asWritten);
            posting::DerivedHighLow(asWritten, row.close, row.high, row.low);
        }
        if (withVolume) {
            if (number(4, "volume", row.volume) && row.volume < 0)
                why.push_back("volume " + Quoted(field(4)) + " is below 0");
        } else {
            // CloseOnly rows store volume 0.
            row.volume = 0;
        }
        // Only otherwise valid rows claim a date. The later line is the one refused, and its
        // reason names the earlier line.
        if (why.empty()) {
            const long key = datetext::DateKey(row.date);
            auto [it, added] = lineOfDate.emplace(key, lineNo);
            if (!added) why.push_back("date " + datetext::IsoDate(row.date) + " is on line " +
                                      std::to_string(it->second) + " too");
        }
        if (!why.empty()) {
            std::string reason = why[0];
            for (std::size_t i = 1; i < why.size(); ++i) reason += "; " + why[i];
            problems.push_back({lineNo, reason});
            continue;
        }
        rows.push_back(row);
    }
    // This problem is added only when no other was reported.
    if (problems.empty() && rows.empty()) {
        problems.push_back({0, "the file holds no rows of days"});
        return;
    }
    // Sorting by key makes a file listed newest first post the same as one listed oldest first;
    // problems stay in file order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return datetext::DateKey(a.date) < datetext::DateKey(b.date);
    });
}

ImportStatus Import(long headerRecNo, std::string_view text, bool skipOld, ImportReport& report,
                    const std::function<void(std::size_t, std::size_t)>& progress) {
    report = ImportReport{};
    stockdb::RecordFile hdr, dat;
    // Every return after the files are opened goes through close or refuse, so both files are
    // released.
    auto close = [&] {
        stockdb::CloseRecords(hdr);
        stockdb::CloseRecords(dat);
    };
    auto refuse = [&](const std::string& reason) {
        close();
        report.problems.push_back({0, reason});
        return ImportStatus::Refused;
    };
    if (!stockdb::OpenRecords(hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, false))
        return refuse("stock.hdr cannot be opened");
    if (!stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, false))
        return refuse("stock.dat cannot be opened");
    stockdb::StockHeader h;
    if (!stockdb::ReadHeader(hdr, headerRecNo, h))
        return refuse("stock.hdr record " + std::to_string(headerRecNo) + " cannot be read");
    // The mode is checked here because ParseCsv would quietly treat any other value as
    // volume-and-close.
    if (h.entryMode < stockdb::kFullPrice || h.entryMode > stockdb::kCloseOnly)
        return refuse("the stock's entry mode " + std::to_string(h.entryMode) + " is not 1, 2 or 3");

    std::vector<Row> rows;
    ParseCsv(text, h.entryMode, rows, report.problems);
    // Any bad row refuses the whole file before anything is read from stock.dat.
    if (!report.problems.empty()) {
        close();
        return ImportStatus::Refused;
    }

    // The stock's newest dated day, archive included.
    std::vector<stockdb::DayRecord> history;
    std::string error;
    if (!archive::ReadHistory(archive::kArchiveFile, dat, headerRecNo, h.baseRecord, history, error))
        return refuse(error);
    // newest stays 0 and newestStored stays empty when no stored day has a parseable date.
    long newest = 0;
    for (const stockdb::DayRecord& d : history) {
        datetext::Date date;
        if (datetext::ParseDate(d.date, date) && datetext::DateKey(date) > newest) {
            newest = datetext::DateKey(date);
            report.newestStored = datetext::IsoDate(date);
        }
    }
    std::vector<Row> fresh;
    // Rows on or before the newest stored day go to old; fresh keeps the oldest-first order that
    // posting needs.
    for (const Row& r : rows) (datetext::DateKey(r.date) <= newest ? report.old : fresh).push_back(r);
    // old is listed by file line for the report.
    std::sort(report.old.begin(), report.old.end(), [](const Row& a, const Row& b) { return a.line < b.line; });
    // This refusal leaves problems empty; the caller tells it apart by report.old.
    if (!report.old.empty() && !skipOld) {
        close();
        return ImportStatus::Refused;
    }
    // Nothing newer to post: Done with posted 0 and nothing written.
    if (fresh.empty()) {
        close();
        return ImportStatus::Done;
    }

    // The days are posted by the family's posting steps, oldest first, on the
    // stock held in memory (its header and 100 slots, read once): thousands
    // of days cost no more than the arithmetic. The stock as it ends, and
    // every day that left its slots on the way, then go into one change.
    stockdb::StockChange change;
    change.hdr = &hdr;
    change.dat = &dat;
    stockdb::StockHeader held = h;
    // All kSlots slots are read once through the change before posting; a failed read refuses the
    // import.
    std::vector<stockdb::DayRecord> slots(stockdb::kSlots);
    for (int k = 0; k < stockdb::kSlots; ++k) {
        if (!stockdb::ChangeReadSlot(change, h.baseRecord, k, slots[static_cast<std::size_t>(k)]))
            return refuse("stock.dat record " + std::to_string(stockdb::SlotRecord(h.baseRecord, k)) +
                          " cannot be read");
    }
    std::vector<stockdb::DayRecord> left;
    posting::StockRecords inMemory;
    // The callbacks ignore the record numbers passed, since only this stock is held; days pushed
    // out of the slots collect in left.
    inMemory.readHeader = [&](long, stockdb::StockHeader& out) {
        out = held;
        return true;
    };
    inMemory.writeHeader = [&](long, const stockdb::StockHeader& in) {
        held = in;
        return true;
    };
    inMemory.readSlot = [&](int, int slot, stockdb::DayRecord& out) {
        out = slots[static_cast<std::size_t>(slot)];
        return true;
    };
    inMemory.writeSlot = [&](int, int slot, const stockdb::DayRecord& in) {
        slots[static_cast<std::size_t>(slot)] = in;
        return true;
    };
    inMemory.archiveDay = [&](const stockdb::DayRecord& d) { left.push_back(d); };
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        const Row& r = fresh[i];
        const posting::PostedDay day{datetext::StoredDate(r.date), r.high, r.low, r.close, r.volume};
        // A posting failure refuses the import; nothing staged is written, because the commit is
        // never reached.
        if (!posting::PostDaySteps(inMemory, static_cast<int>(headerRecNo), day, error)) return refuse(error);
        // Progress is called every 256 rows and once at the end, so 600 rows give calls at 256,
        // 512 and 600.
        if (progress && (i + 1) % 256 == 0) progress(i + 1, fresh.size());
    }
    if (progress) progress(fresh.size(), fresh.size());
    // Archived days, then slots, then header are staged, and the single commit writes them all.
    for (const stockdb::DayRecord& d : left) stockdb::ChangeArchiveDay(change, headerRecNo, d);
    for (int k = 0; k < stockdb::kSlots; ++k)
        stockdb::ChangeWriteSlot(change, h.baseRecord, k, slots[static_cast<std::size_t>(k)]);
    stockdb::ChangeWriteHeader(change, headerRecNo, held);
    const bool ok = stockdb::CommitChange(change, error);
    close();
    // On a failed commit the report carries the commit's error and posted stays 0.
    if (!ok) {
        report.error = error;
        return ImportStatus::WriteFailed;
    }
    report.posted = fresh.size();
    return ImportStatus::Done;
}

}  // namespace pricecsv
