// The end of an import: its accepted days written in one whole-or-nothing
// change, each stock's days oldest first with no date twice; then the summary
// of what was posted and what was not, and why. Also the line list's view and
// the status row that shows a line as it will be posted.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "common/datetext.h"
#include "common/numtext.h"
#include "common/postday.h"
#include "common/stocktxn.h"
#include "common/winlayer.h"
#include "infeed/import.h"

namespace infeed {
namespace {

constexpr int kListRows = 20;      // rows of the line list
constexpr int kStatusRow = 25;     // the screen's last row
constexpr int kStatusAttr = 112;   // black on grey, apart from the list's colours

std::string Plain(float v) {
    std::string t = NumberText(v);
    if (!t.empty() && t[0] == ' ') t.erase(0, 1);
    return t;
}

std::string WholeNumber(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(v));
    return buf;
}

// Wraps a text at blanks into lines of at most `width` characters; a word
// longer than a line is split only then.
std::vector<std::string> Wrap(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        std::size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(i, end - i);
        i = end;
        if (word.empty()) break;
        while (word.size() > width) {
            if (!line.empty()) {
                lines.push_back(line);
                line.clear();
            }
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
        }
        if (line.empty()) line = word;
        else if (line.size() + 1 + word.size() <= width) line += " " + word;
        else {
            lines.push_back(line);
            line = word;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The dates a stock's slots hold (those that read as dates) and the newest.
struct StoredDates {
    std::set<long> keys;
    long newest = 0;
};

bool ReadStoredDates(stockdb::StockChange& change, int headerRecNo, StoredDates& out, std::string& error) {
    stockdb::StockHeader h;
    if (!stockdb::ChangeReadHeader(change, headerRecNo, h)) {
        error = "STOCK.HDR RECORD " + std::to_string(headerRecNo) + " CANNOT BE READ";
        return false;
    }
    for (int k = 0; k < stockdb::kSlots; ++k) {
        stockdb::DayRecord d;
        if (!stockdb::ChangeReadSlot(change, h.baseRecord, k, d)) {
            error = "STOCK.DAT RECORD " + std::to_string(stockdb::SlotRecord(h.baseRecord, k)) + " CANNOT BE READ";
            return false;
        }
        datetext::Date date;
        if (!datetext::ParseDate(d.date, date)) continue;   // blank, "--/--/--" or damaged
        const long key = datetext::DateKey(date);
        out.keys.insert(key);
        out.newest = std::max(out.newest, key);
    }
    return true;
}

void AddDetail(ImportState& s, int line, const std::string& text) { s.summary.detail.emplace_back(line, text); }

// The POSTING STOPPED message: the reason in full, wrapped at blanks, and
// that nothing of the import was written.
void ShowWriteFailure(ImportState& s, const std::string& error) {
    Beep();
    const std::vector<std::string> reason = Wrap(error, 56);
    const int rows = static_cast<int>(reason.size()) + 5;
    const int y1 = std::max(2, 12 - rows / 2);
    s.dialogBuffer = WindowBuffer(10, y1, 70, y1 + rows + 1);
    WinOpen(10, y1, 70, y1 + rows + 1, 4, 78, "POSTING STOPPED", s.dialogBuffer, kDialogWindow);
    WinColor(kDialogWindow, 79);
    WinClear(kDialogWindow);
    int r = 0;
    for (const std::string& l : reason) WinPrint(kDialogWindow, 1, r++, 79, l);
    ++r;
    WinPrint(kDialogWindow, 1, r++, 79, "Nothing of this import was posted: the stock");
    WinPrint(kDialogWindow, 1, r++, 79, "files are as they were before it.");
    ++r;
    WinPrint(kDialogWindow, 1, r, 79, "Press any key to see the summary.");
    KeyWait();
    WinCloseBuf(kDialogWindow, s.dialogBuffer);
}

}  // namespace

const char* LineResultText(LineResult r) {
    switch (r) {
    case LineResult::NotReached: return "not reached: import ended";
    case LineResult::LeftOut: return "no name or no prices";
    case LineResult::NoStock: return "no stock chosen";
    case LineResult::PriceError: return "price error: skipped";
    case LineResult::BadPrice: return "price error: not a price";
    case LineResult::BadDate: return "unreadable date";
    case LineResult::Waiting: return "waiting";
    case LineResult::AlreadyPosted: return "already posted";
    case LineResult::OlderDate: return "older than stock's newest";
    case LineResult::NotPosted: return "not written";
    case LineResult::Posted: return "posted";
    case LineResult::Skipped: return "skipped: name not held";
    }
    return "";
}

void CommitImport(ImportState& s) {
    HandoverBlock& b = *s.block;
    ImportSummary& sum = s.summary;
    std::vector<PendingDay> days;
    days.swap(s.pending);
    // Each stock's days oldest first, whatever order the file (or F2) gave;
    // equal dates keep the list's order, so the first of them is the one posted.
    std::stable_sort(days.begin(), days.end(), [](const PendingDay& x, const PendingDay& y) {
        return x.stock != y.stock ? x.stock < y.stock : x.dateKey < y.dateKey;
    });

    stockdb::StockChange change;
    change.hdr = &s.hdr;
    change.dat = &s.dat;
    std::vector<std::size_t> staged;   // indices into days
    std::map<int, float> newestClose;  // by stock: the close of its newest staged day
    std::size_t i = 0;
    while (i < days.size()) {
        const int stock = days[i].stock;
        std::size_t end = i;
        while (end < days.size() && days[end].stock == stock) ++end;
        const int recNo = b.StockRecNo[static_cast<std::size_t>(stock)];
        StoredDates stored;
        std::string error;
        if (!ReadStoredDates(change, recNo, stored, error)) {
            for (std::size_t k = i; k < end; ++k) {
                s.outcome[static_cast<std::size_t>(days[k].line)] = LineResult::NotPosted;
                AddDetail(s, days[k].line, error);
            }
            i = end;
            continue;
        }
        for (std::size_t k = i; k < end; ++k) {
            const PendingDay& d = days[k];
            LineResult& result = s.outcome[static_cast<std::size_t>(d.line)];
            if (stored.keys.count(d.dateKey) != 0) {
                result = LineResult::AlreadyPosted;
                continue;
            }
            if (d.dateKey < stored.newest) {
                result = LineResult::OlderDate;
                continue;
            }
            posting::PostedDay day;
            day.date.assign(d.date.begin(), d.date.end());
            day.high = d.high;
            day.low = d.low;
            day.close = d.close;
            day.volume = d.volume;
            if (!posting::StageDay(change, recNo, day, error)) {
                // The day was taken back out of the change; the others go on.
                result = LineResult::NotPosted;
                AddDetail(s, d.line, error);
                continue;
            }
            stored.keys.insert(d.dateKey);
            stored.newest = d.dateKey;
            newestClose[stock] = d.close;
            staged.push_back(k);
        }
        i = end;
    }

    std::string error;
    if (!stockdb::CommitChange(change, error)) {
        sum.failure = "THE IMPORT'S DAYS WERE NOT POSTED: " + error;
        for (std::size_t k : staged) s.outcome[static_cast<std::size_t>(days[k].line)] = LineResult::NotPosted;
        sum.committed = false;
        return;
    }
    sum.committed = true;
    for (std::size_t k : staged) s.outcome[static_cast<std::size_t>(days[k].line)] = LineResult::Posted;
    sum.daysPosted += static_cast<int>(staged.size());
    for (const auto& [stock, close] : newestClose) {
        // The block carries each stock's current price to the programs that
        // run after this one.
        b.LastPrices[static_cast<std::size_t>(stock)] = MoneyFromFloat(close);
    }
    std::set<int> stocks;
    for (std::size_t k = 0; k < s.outcome.size(); ++k)
        if (s.outcome[k] == LineResult::Posted) stocks.insert(s.lineStock[k]);
    sum.stocksPosted = static_cast<int>(stocks.size());
}

void ShowImportSummary(ImportState& s) {
    const ImportSummary& sum = s.summary;
    if (!sum.failure.empty()) ShowWriteFailure(s, sum.failure);

    // The lines not posted, in file order; blank lines the list left out are
    // not worth a row.
    std::vector<int> rows;
    for (std::size_t k = 0; k < s.outcome.size(); ++k) {
        if (s.outcome[k] == LineResult::Posted) continue;
        if (s.outcome[k] == LineResult::LeftOut && Trim(s.ImportLines[k]).empty()) continue;
        // Nor is a delimited file's header row.
        if (s.outcome[k] == LineResult::LeftOut && static_cast<int>(k) == s.headerLine) continue;
        rows.push_back(static_cast<int>(k));
    }
    std::map<int, std::string> detail(sum.detail.begin(), sum.detail.end());

    s.dialogBuffer = WindowBuffer(1, 1, 80, 25);
    WinOpen(1, 1, 80, 25, 4, 113, "IMPORT SUMMARY", s.dialogBuffer, kDialogWindow);
    WinColor(kDialogWindow, 113);
    WinClear(kDialogWindow);
    const int posted = sum.daysPosted;
    std::string head;
    if (!sum.failure.empty()) {
        head = "Nothing was posted: the stock files could not be written.";
    } else if (posted == 0) {
        head = "No day was posted.";
    } else {
        head = std::to_string(posted) + (posted == 1 ? " day" : " days") + " posted to " +
               std::to_string(sum.stocksPosted) + (sum.stocksPosted == 1 ? " stock." : " stocks.");
    }
    WinPrint(kDialogWindow, 1, 0, 113, head);
    if (s.fileCut) {
        WinPrint(kDialogWindow, 1, 1, 113,
                 "The file is longer than " + std::to_string(s.ImportLines.size()) +
                     " lines: only those were read.");
    }
    WinPrint(kDialogWindow, 1, 2, 113,
             rows.empty() ? std::string("Every line was posted.")
                          : std::to_string(rows.size()) + (rows.size() == 1 ? " line" : " lines") + " not posted:");
    constexpr int kFirst = 4, kShown = 17;
    if (!rows.empty()) WinPrint(kDialogWindow, 1, 3, 113, "  Line  Why                        The line");
    WinPrintCentered(kDialogWindow, 22, 113, "Up, Down, PgUp, PgDn scroll.  Enter or Esc: back to the main menu.");

    const int count = static_cast<int>(rows.size());
    const int lastTop = std::max(0, count - kShown);
    int top = 0;
    for (;;) {
        for (int r = 0; r < kShown; ++r) {
            const int idx = top + r;
            std::string text(78, ' ');
            if (idx < count) {
                const int line = rows[static_cast<std::size_t>(idx)];
                char buf[48];
                std::snprintf(buf, sizeof buf, "%6d  %-26s ", line + 1,
                              LineResultText(s.outcome[static_cast<std::size_t>(line)]));
                auto it = detail.find(line);
                text = buf + (it != detail.end() ? it->second : s.ImportLines[static_cast<std::size_t>(line)]);
                text.resize(78, ' ');
            }
            WinPrint(kDialogWindow, 0, kFirst + r, 113, text);
        }
        // Where the view stands in a long list.
        WinPrint(kDialogWindow, 1, 21, 113,
                 count > kShown ? "Lines " + std::to_string(top + 1) + "-" + std::to_string(std::min(count, top + kShown)) +
                                      " of " + std::to_string(count) + "      "
                                : std::string(30, ' '));
        const int key = KeyWait();
        if (key == kKeyEsc || key == kKeyEnter) break;
        switch (key) {
        case kKeyUp: top = std::max(0, top - 1); break;
        case kKeyDown: top = std::min(lastTop, top + 1); break;
        case kKeyPgUp: top = std::max(0, top - kShown); break;
        case kKeyPgDn: top = std::min(lastTop, top + kShown); break;
        case kKeyHome: top = 0; break;
        case kKeyEnd: top = lastTop; break;
        default: break;
        }
    }
    WinCloseBuf(kDialogWindow, s.dialogBuffer);
}

std::string LineStatus(const ImportState& s, const std::string& line) {
    const ImportMask& m = s.mask;
    auto field = [&](int k) { return FieldDefined(m, k) ? FieldText(s, line, k) : std::string(); };
    // Without a complete mask nothing is posted (the mask error comes first).
    std::string why = MaskComplete(m) ? "" : "mask not complete";
    std::string name = FieldDefined(m, kFieldName) ? field(kFieldName) : std::string("(stock asked)");
    if (name.empty()) name = "(same stock)";
    std::string date;
    datetext::Date d;
    const std::string dateText = FieldDefined(m, kFieldDate) ? field(kFieldDate) : s.block ? s.block->PostingDate : "";
    if (datetext::ParseDate(dateText, d, DottedRule(s))) {
        date = datetext::StoredDate(d);
    } else {
        date = "?";
        why = "unreadable date";
    }
    std::string prices;
    float v[3] = {0, 0, 0};
    const int priceFields[3] = {kFieldHigh, kFieldLow, kFieldClose};
    const char* labels[3] = {"High", "Low", "Close"};
    for (int i = 0; i < 3; ++i) {
        v[i] = FieldDefined(m, priceFields[i]) ? PriceValue(field(priceFields[i])) : 0.0f;
        prices += std::string(" ") + labels[i] + " " + (v[i] > 0 ? Plain(v[i]) : std::string("?"));
        if (!(v[i] > 0) && why.empty()) why = "price not a number";
    }
    if (why.empty() && !PricesConsistent(v[0], v[1], v[2])) why = "prices disagree";
    const std::string vol = FieldDefined(m, kFieldVol) ? WholeNumber(VolumeValue(field(kFieldVol))) : "?";
    std::string text = (why.empty() ? "Posts: " : "Refused: ") + name + " " + date + prices + " Vol " + vol;
    if (!why.empty()) text += " (" + why + ")";
    text.resize(80, ' ');
    return text;
}

void DrawLineStatus(const ImportState& s, const std::string& line) {
    ScreenWrite(1, kStatusRow, kStatusAttr, LineStatus(s, line));
}

void ShowListAt(ImportState& s, int bar, int scrollAttr) {
    const int count = s.list.KeptCount;
    bar = std::clamp(bar, 0, std::max(0, count - 1));
    int& top = s.listTop;
    if (bar < top) top = bar;
    if (bar >= top + kListRows) top = bar - kListRows + 1;
    top = std::clamp(top, 0, std::max(0, count - kListRows));
    const int shown = std::min(kListRows, count - top);
    FormBegin(kLineListWindow, 1, 1);
    ListAdd(1, 0, 0, 78, kListRows, bar - top, std::max(0, shown),
            shown > 0 ? s.list.entries.data() + top : nullptr, 23, scrollAttr, 7, 1);
    int item = 0, chosen = 0, code = 0;
    FormRun(item, chosen, code);
    // The list holds only the rows in view, so the marker of where the bar
    // stands in the whole list is drawn here, on the frame's right side.
    if (count > kListRows) {
        const int pos = bar * (kListRows - 1) / (count - 1);
        ScreenWrite(80, 5 + pos, scrollAttr, std::string(1, static_cast<char>(254)));
    }
}

}  // namespace infeed
