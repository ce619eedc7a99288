// LISTER's history report: the printer codes from default.dat, the stock's
// records, and the byte stream that goes to the printer.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "common/handover.h"
#include "common/stockdb.h"

namespace lister {

constexpr const char* kCodesFile = "default.dat";
constexpr int kCodeCount = 30;   // six groups of five

// The strings made from the six groups of default.dat (a code of 0 is no
// code: it fills an unused place and sends nothing).
struct ReportCodes {
    std::string RiseCode;        // group 1, group 5: before a value that rose
    std::string FallCode;        // group 3: before a value that fell
    std::string ValueEndCodes;   // group 4, group 2, group 6: after each value and heading
    std::string PageStartCodes;  // group 4, RiseCode: first thing of every page
};

// The report's fixed number forms for a stored single: "####.##" is
// ReportNumber(v, 7, 2), "##########" ReportNumber(v, 10, 0). The same text as
// UsingNumber gives, made without the exact decimal expansion (the report
// writes some 600 of them).
std::string ReportNumber(float value, int width, int decimals);
void AppendReportNumber(std::string& out, float value, int width, int decimals);

// Missing: no default.dat; NotAFile: a directory, FIFO or device by that name;
// Unreadable: it cannot be opened or read.
enum class CodesError { None, Missing, Malformed, NotAFile, Unreadable };

// Reads the first 30 whole numbers of a default.dat text (separated by
// commas, blanks or line ends; a Ctrl-Z ends the text) and builds the
// strings. Malformed: fewer than 30 numbers, an item that is not a whole
// number, or a code outside 0..255; out is left alone then.
CodesError ParsePrinterCodes(std::string_view text, ReportCodes& out);
// Reads default.dat in the current directory (a regular file only; opening
// it never blocks).
CodesError ReadPrinterCodes(ReportCodes& out);

// Everything one report prints: the stock's header and its 100 slots.
struct ReportData {
    stockdb::StockHeader header;
    std::array<stockdb::DayRecord, stockdb::kSlots> days;
};

// Reads the header of listed stock k and its 100 slots, record by record,
// from stock.hdr and stock.dat (opened here and closed again). False when a
// file is missing or too short for the stock; out is then incomplete.
bool ReadReportData(const HandoverBlock& b, int k, ReportData& out);

// The report's bytes: headings, 100 day lines with their marks, a form feed
// line after slots 45 and 91 and one at the end.
std::string FormatReport(const ReportData& d, const ReportCodes& codes);

enum class PrintError { None, DataFiles, Printer };

// Reads the stock's files anew and sends the report to the printer. Nothing
// is sent when the files are bad.
PrintError PrintHistory(const HandoverBlock& b, int k, const ReportCodes& codes);

}  // namespace lister
