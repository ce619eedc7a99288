#include "lister/report.h"

#include <algorithm>
#include <cmath>

#include "common/money.h"
#include "common/numtext.h"
#include "platform/files.h"
#include "platform/printer.h"

namespace lister {
namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kFormFeedLine = "\f\r\n";
constexpr int kHeadingLines = 9;
constexpr int kPageLines = 55;

bool IsSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One item of default.dat as a code 0..255; -1 when it is no such code.
int CodeValue(std::string_view item) {
    if (!item.empty() && item[0] == '+') item.remove_prefix(1);
    if (item.empty()) return -1;
    int value = 0;
    for (char c : item) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        if (value > 255) return -1;
    }
    return value;
}

// A heading number: its general text (blank or minus first) and one blank.
std::string PlainNumber(float v) { return NumberText(v) + " "; }

// A stored text field as wide as it is stored.
void AppendFixed(std::string& out, const std::string& s, std::size_t width) {
    std::size_t n = std::min(s.size(), width);
    out.append(s, 0, n);
    out.append(width - n, ' ');
}

// A close or an average of one day, as the comparison with the day before
// sees it: four decimals.
struct DayMarks {
    Money close, shortAverage, longAverage;
};

DayMarks MarksOf(const stockdb::DayRecord& d) {
    return {MoneyFromFloat(d.close), MoneyFromFloat(d.shortAverage), MoneyFromFloat(d.longAverage)};
}

struct ReportWriter {
    const ReportCodes& codes;
    std::string out;
    int PageLineCount = 0;

    void Heading(const stockdb::StockHeader& h, float longAverage) {
        out += codes.PageStartCodes;
        out += kLineEnd;
        out += kLineEnd;
        out += "                     Stock :";
        AppendFixed(out, h.name, 10);
        out += kLineEnd;
        out += "             Current Price :" + PlainNumber(h.lastClose) + kLineEnd;
        out += "    Current Long Term Index:" + PlainNumber(longAverage) + kLineEnd;
        out += kLineEnd;
        out += "   Date      High      Low     Close    Volume  Sh. Aver Lg. Aver";
        out += kLineEnd;
        out += codes.ValueEndCodes;
        PageLineCount = kHeadingLines;
    }

    // The rise or fall codes for a value against the day before; nothing
    // when they are equal.
    void Mark(Money now, Money before) {
        if (now > before) out += codes.RiseCode;
        else if (now < before) out += codes.FallCode;
    }

    void Price(float v) { AppendReportNumber(out, v, 7, 2); }

    void DayLine(const stockdb::DayRecord& d, const DayMarks& now, const DayMarks& prev, int entryMode) {
        out += ' ';
        AppendFixed(out, d.date, 8);
        if (entryMode == stockdb::kFullPrice) {
            out += "  ";
            Price(d.high);
            out += "  ";
            Price(d.low);
        } else {
            out.append(18, ' ');
        }
        out += "  ";
        Mark(now.close, prev.close);
        Price(d.close);
        out += codes.ValueEndCodes;
        if (entryMode != stockdb::kCloseOnly) AppendReportNumber(out, d.volume, 10, 0);
        else out.append(10, ' ');
        out += "  ";
        Mark(now.shortAverage, prev.shortAverage);
        Price(d.shortAverage);
        out += codes.ValueEndCodes;
        out += "  ";
        Mark(now.longAverage, prev.longAverage);
        Price(d.longAverage);
        out += kLineEnd;
        out += codes.ValueEndCodes;
    }
};

}  // namespace

void AppendReportNumber(std::string& out, float value, int width, int decimals) {
    // A single has 24 significant bits and 100 = 25 * 4 adds 5 more, so the
    // scaled value is exact in a double and llround rounds the true value
    // half away from zero. Anything outside this fast case (other decimals,
    // huge or non-finite values) takes the general form.
    double scaled = static_cast<double>(value);
    if (decimals == 2) scaled *= 100.0;
    if ((decimals != 0 && decimals != 2) || !std::isfinite(scaled) || std::fabs(scaled) >= 1e15) {
        out += UsingNumber(static_cast<double>(value), width, decimals);
        return;
    }
    long long units = std::llround(scaled);
    unsigned long long magnitude = units < 0 ? 0ULL - static_cast<unsigned long long>(units)
                                             : static_cast<unsigned long long>(units);
    char buf[32];
    char* end = buf + sizeof buf;
    char* p = end;
    int place = 0;
    // Digits from the right; a digit always stands before the point.
    do {
        if (decimals > 0 && place == decimals) *--p = '.';
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++place;
    } while (magnitude > 0 || place <= decimals);
    if (units < 0) *--p = '-';   // a value that rounds to zero has no sign
    std::size_t length = static_cast<std::size_t>(end - p);
    if (length > static_cast<std::size_t>(width)) out += '%';
    else out.append(static_cast<std::size_t>(width) - length, ' ');
    out.append(p, length);
}

std::string ReportNumber(float value, int width, int decimals) {
    std::string text;
    AppendReportNumber(text, value, width, decimals);
    return text;
}

CodesError ParsePrinterCodes(std::string_view text, ReportCodes& out) {
    std::string_view::size_type end = text.find('\x1a');
    if (end != std::string_view::npos) text = text.substr(0, end);

    std::string codes;
    std::string_view::size_type pos = 0;
    while (static_cast<int>(codes.size()) < kCodeCount) {
        while (pos < text.size() && IsSeparator(text[pos])) ++pos;
        if (pos >= text.size()) return CodesError::Malformed;   // fewer than 30
        std::string_view::size_type start = pos;
        while (pos < text.size() && !IsSeparator(text[pos])) ++pos;
        int code = CodeValue(text.substr(start, pos - start));
        if (code < 0) return CodesError::Malformed;
        codes += static_cast<char>(static_cast<unsigned char>(code));
    }
    // A code of 0 fills an unused place of a group: nothing is sent for it,
    // so a default.dat of zeros gives plain text without NUL bytes.
    auto group = [&](int g) {
        std::string chars;
        for (char c : codes.substr(static_cast<std::size_t>(5 * (g - 1)), 5))
            if (c != '\0') chars += c;
        return chars;
    };
    out.RiseCode = group(1) + group(5);
    out.FallCode = group(3);
    out.ValueEndCodes = group(4) + group(2) + group(6);
    out.PageStartCodes = group(4) + out.RiseCode;
    return CodesError::None;
}

CodesError ReadPrinterCodes(ReportCodes& out) {
    // Thirty codes take a few hundred bytes; only the start of a larger file
    // is read, since nothing after the 30th number counts.
    constexpr std::size_t kReadLimit = 1 << 16;
    std::string text;
    switch (plat::ReadRegularFile(kCodesFile, kReadLimit, text)) {
    case plat::FileError::None:
    case plat::FileError::TooLarge:
        return ParsePrinterCodes(text, out);
    case plat::FileError::Missing:
        return CodesError::Missing;
    case plat::FileError::NotAFile:
        return CodesError::NotAFile;
    case plat::FileError::CannotOpen:
    case plat::FileError::ReadFailed:
        break;
    }
    return CodesError::Unreadable;
}

bool ReadReportData(const HandoverBlock& b, int k, ReportData& out) {
    if (k < 1 || k > b.StockCount || k >= kListSize) return false;
    stockdb::RecordFile hdr, dat;
    bool ok = stockdb::OpenRecords(hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, false) &&
              stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, false);
    long recNo = b.StockRecNo[k];
    ok = ok && recNo >= 1 && recNo <= stockdb::RecordCount(hdr) &&
         stockdb::ReadHeader(hdr, recNo, out.header);
    int base = out.header.baseRecord;
    ok = ok && base >= 1 && stockdb::SlotRecord(base, stockdb::kSlots - 1) <= stockdb::RecordCount(dat);
    for (int i = 0; ok && i < stockdb::kSlots; ++i) {
        ok = stockdb::ReadSlot(dat, base, i, out.days[static_cast<std::size_t>(i)]);
    }
    stockdb::CloseRecords(hdr);
    stockdb::CloseRecords(dat);
    return ok;
}

std::string FormatReport(const ReportData& d, const ReportCodes& codes) {
    ReportWriter w{codes, {}, 0};
    w.out.reserve(16384);
    // Slot 0 is its own previous day, so the first line carries no mark.
    DayMarks prev = MarksOf(d.days[0]);
    w.Heading(d.header, d.days[0].longAverage);
    for (const stockdb::DayRecord& day : d.days) {
        DayMarks now = MarksOf(day);
        w.DayLine(day, now, prev, d.header.entryMode);
        ++w.PageLineCount;
        if (w.PageLineCount == kPageLines) {
            w.out += kFormFeedLine;
            w.Heading(d.header, day.longAverage);   // the last day printed on the page before
        }
        prev = now;
    }
    w.out += kFormFeedLine;
    return std::move(w.out);
}

PrintError PrintHistory(const HandoverBlock& b, int k, const ReportCodes& codes) {
    ReportData data;
    if (!ReadReportData(b, k, data)) return PrintError::DataFiles;
    std::string bytes = FormatReport(data, codes);
    bool written = plat::PrinterWrite(bytes);
    bool flushed = plat::PrinterFlush();
    return written && flushed ? PrintError::None : PrintError::Printer;
}

}  // namespace lister
