// Quote files whose fields are separated by a comma, a semicolon or a tab
// instead of standing in fixed columns: telling such a file from a
// fixed-column one, splitting its lines, laying them out in aligned columns
// for the screen, reading a header row, and the mask that keeps each field by
// its position in the line (delimask.dat), so that it still fits when the
// widths change from one day's file to the next.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "infeed/import.h"

namespace infeed {

inline bool Delimited(const LineFormat& f) { return f.delimiter != 0; }

// The fields of one line. A field in double quotes may hold the delimiter,
// and a doubled quote inside it stands for one quote; blanks around a quoted
// field are ignored. Unquoted fields are kept as they stand (not trimmed).
std::vector<std::string> SplitDelimited(std::string_view line, char delimiter);

// Decides from the file's first lines (a byte-order mark ignored) whether
// they are delimited: a delimiter counts when most lines split into the same
// number of fields, at least five, none of them padded inside with runs of
// blanks as fixed columns are. Tabs count only when they do not already set
// the fields in the same columns on every line (laid out to multiples of 8,
// as the fixed-column reading does), or when the first line is a header row.
// Several such: the one giving the most fields,
// on a tie tab before semicolon before comma. Decimal commas are assumed when
// the delimiter is not a comma and the numbers with a decimal comma
// outnumber those with a decimal point.
LineFormat DetectFormat(const std::vector<std::string>& lines);

// "COMMA-SEPARATED", "SEMICOLON-SEPARATED, DECIMAL COMMAS", "TAB-SEPARATED"...
std::string FormatName(const LineFormat& f);

// ---- the mask by position -------------------------------------------------------

constexpr const char* kDelimitedMaskFile = "delimask.dat";
// Positions beyond this are refused (no quote file has that many fields).
constexpr int kMaxFieldPosition = 255;

bool PositionsEmpty(const FieldPositions& p);
// High, Low, Close and Vol are defined, and Name or Date is.
bool PositionsComplete(const FieldPositions& p);

// delimask.dat: six lines, field k's position (0 for none), each ended by CR
// LF. Written beside and renamed over the old file.
std::string DelimitedMaskText(const FieldPositions& p);
MaskRead ReadDelimitedMask(FieldPositions& p);
bool WriteDelimitedMask(const FieldPositions& p, std::string& error);

// A header row names its fields (Date, High, Low, Close, Volume or Vol, and
// Symbol, Ticker or Name for the stock, in any case and order). True when the
// line names High, Low and Close; p then holds every field it names. With
// both a symbol and a name column the symbol is taken: it is what the stock
// list's short names usually are.
bool HeaderPositions(const std::vector<std::string>& fields, FieldPositions& p);

// Whether a saved mask fits a file: no position past the file's fields, and
// none on a column whose header cell (when `header` holds the file's header
// row) names another price or date field. A column the header names
// otherwise (Adj Close, Last) may be taken for any field.
bool MaskFitsFile(const FieldPositions& p, const LineFormat& f, const std::vector<std::string>& header);

// Field k of a delimited line by its position, trimmed; "" when not defined or
// the line is shorter. With decimal commas, a price or volume is given back
// with a decimal point and without its thousands points ("1.234,50" gives
// "1234.50"), so that it reads as any other number.
std::string DelimitedField(const std::string& line, const LineFormat& f, const FieldPositions& p, int k);

// ---- the aligned layout shown on screen ------------------------------------------

ColumnLayout MakeLayout(const std::vector<std::string>& lines, const LineFormat& f);
std::string LayOut(const std::string& line, const LineFormat& f, const ColumnLayout& l);
// The 1-based field position whose column holds ruler column `column` (the
// blanks after a field count with it); 0 when none.
int PositionAtColumn(const ColumnLayout& l, int column);
// The column mask that shows each position's field over its whole column,
// for the ruler and the mask editor. Ends past the last mask column are cut
// there.
ImportMask ColumnsOf(const FieldPositions& p, const ColumnLayout& l);

// The lines shown and posted, as BuildLineList chooses them for fixed
// columns (the same filter: a defined Name must give a name, High, Low and
// Close must read as a number other than 0), with each entry laid out in
// aligned columns.
void BuildDelimitedList(const std::vector<std::string>& lines, const LineFormat& f, const FieldPositions& p,
                        const ColumnLayout& layout, LineList& list);

}  // namespace infeed
