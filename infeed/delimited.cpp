// Delimited quote files: detection, splitting, the aligned layout, header
// rows and the mask kept by field position.
#include "infeed/delimited.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "common/atomicfile.h"
#include "common/numtext.h"
#include "platform/files.h"

namespace infeed {
namespace {

constexpr int kMinFields = 5;
constexpr std::size_t kSampleLines = 50;
constexpr int kMinColumnWidth = 3;
constexpr int kMaxColumnWidth = 30;
constexpr int kColumnGap = 2;

// Removes a leading UTF-8 byte-order mark (the three bytes EF BB BF) from a view; callers apply it
// to the first line only, where such a mark can stand.
std::string_view WithoutBom(std::string_view s) {
    if (s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    return s;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs count as blanks here; other whitespace such as CR stays part of the text.
std::string TrimBlanks(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a])) ++a;
    while (b > a && IsBlank(s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
}

bool AllBlank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return IsBlank(c); });
}

// A field padded inside the way fixed columns are: two blanks between
// characters.
bool PaddedInside(const std::string& field) { return TrimBlanks(field).find("  ") != std::string::npos; }

// digits[,digits] forms: "12,50" (decimal comma) and "12.50" (decimal point).
bool NumberWith(const std::string& text, char point) {
    // Traced with point ',': "1.234,50" passes the integer loop over "1.234" (dots are allowed
    // there as thousands points), stops at the comma, and the fraction "50" has two digits, so it
    // counts; "12,500" fails because its fraction has three.
    const std::string t = TrimBlanks(text);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    const std::size_t intStart = i;
    while (i < t.size() && (std::isdigit(static_cast<unsigned char>(t[i])) || (point == ',' && t[i] == '.'))) ++i;
    // At least one digit must come before the mark, and the mark must be present; a plain integer
    // such as "125" counts for neither form.
    if (i == intStart || i >= t.size() || t[i] != point) return false;
    ++i;
    const std::size_t fracStart = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    // Three digits after the mark may as well be thousands ("12.500",
    // "12,500"): such numbers tell nothing.
    return i > fracStart && i == t.size() && i - fracStart != 3;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Whether the tabs of these lines set every field at the same column on
// every line, once each tab is laid out to the next multiple of 8 as an
// editor shows it. Such a file reads as fixed columns as well, and does so
// with a mask the user may already have.
bool TabsAlign(const std::vector<std::string_view>& sample) {
    // The tab stops of the first sampled line, which every other line must match exactly. For
    // "ab\tc\td" the tab after column 2 jumps to 8 and the next to 16, giving {0, 8, 16}; a line
    // without tabs gives just {0}.
    std::vector<int> first;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        std::vector<int> starts{0};
        int col = 0;
        for (char c : sample[i]) {
            if (c == '\t') {
                col = (col / 8 + 1) * 8;
                starts.push_back(col);
            } else {
                ++col;
            }
        }
        if (i == 0) first = starts;
        else if (starts != first) return false;
    }
    return true;
}

}  // namespace

namespace {

// Calls fn(i, text) for each field i (from 0) of a line, as SplitDelimited
// cuts it, until fn returns false. An unquoted field is handed over as it
// stands in the line; a quoted one from a buffer, so no field is copied that
// is not needed (a long import reads each of its lines many times).
template <class Fn>
void ScanFields(std::string_view line, char delimiter, Fn fn) {
    // Reused for each quoted field, so a view handed to fn is valid only until the next field is
    // scanned; a callback that keeps the text must copy it, as SplitDelimited and DelimitedField
    // do.
    std::string quoted;
    std::size_t i = 0;
    const std::size_t n = line.size();
    for (int index = 0;; ++index) {
        // Blanks before an opening quote belong to no field.
        std::size_t j = i;
        while (j < n && line[j] == ' ' && delimiter != ' ') ++j;
        std::string_view field;
        if (j < n && line[j] == '"') {
            quoted.clear();
            i = j + 1;
            while (i < n) {
                if (line[i] == '"') {
                    if (i + 1 < n && line[i + 1] == '"') {
                        quoted.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                quoted.push_back(line[i++]);
            }
            // Whatever stands between the closing quote and the delimiter is
            // kept too, so nothing of the line is lost.
            while (i < n && line[i] != delimiter) {
                // Blanks between the closing quote and the delimiter are dropped and anything else
                // is appended, so `"a" b,` gives the field "ab".
                if (line[i] != ' ') quoted.push_back(line[i]);
                ++i;
            }
            field = quoted;
        } else {
            const std::size_t from = i;
            while (i < n && line[i] != delimiter) ++i;
            field = line.substr(from, i - from);
        }
        if (!fn(index, field)) return;
        // A delimiter at the very end leaves i equal to n, and the next round hands over one more
        // empty field, so "a,b," gives three fields and an empty line gives one empty field.
        if (i >= n) return;
        ++i;   // the delimiter
    }
}

std::string_view TrimView(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a])) ++a;
    while (b > a && IsBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

}  // namespace

std::vector<std::string> SplitDelimited(std::string_view line, char delimiter) {
    std::vector<std::string> out;
    // Every field is copied out of the view, since quoted ones live in ScanFields' reused buffer.
    ScanFields(line, delimiter, [&](int, std::string_view f) {
        out.emplace_back(f);
        return true;
    });
    return out;
}

LineFormat DetectFormat(const std::vector<std::string>& lines) {
    std::vector<std::string_view> sample;
    // Blank lines are left out of the sample, so they neither vote for a field count nor count
    // against the agreement below.
    for (std::size_t i = 0; i < lines.size() && sample.size() < kSampleLines; ++i) {
        std::string_view l = i == 0 ? WithoutBom(lines[i]) : std::string_view(lines[i]);
        if (!AllBlank(l)) sample.push_back(l);
    }
    LineFormat best;
    if (sample.empty()) return best;
    for (char d : {'\t', ';', ','}) {
        std::map<int, int> counts;
        std::vector<std::vector<std::string>> split;
        for (std::string_view l : sample) {
            split.push_back(SplitDelimited(l, d));
            ++counts[static_cast<int>(split.back().size())];
        }
        // The most frequent field count, larger count winning a tie: counts {5: 3 lines, 6: 3
        // lines} give 6.
        int modal = 0, modalLines = 0;
        for (auto [count, howMany] : counts)
            if (howMany > modalLines || (howMany == modalLines && count > modal)) {
                modal = count;
                modalLines = howMany;
            }
        if (modal < kMinFields) continue;
        // A line agrees when it has the modal count and none of its fields shows a run of two
        // blanks inside; with 50 sampled lines at least 40 must agree.
        int agree = 0;
        for (const auto& fields : split)
            if (static_cast<int>(fields.size()) == modal && std::none_of(fields.begin(), fields.end(), PaddedInside))
                ++agree;
        // Most lines: a header or a trailer line may differ.
        if (agree * 5 < static_cast<int>(sample.size()) * 4) continue;
        if (d == '\t') {
            FieldPositions header;
            // Aligned tabs without a header row of High, Low and Close leave the file to the
            // fixed-column reading; a header row keeps tabs as the delimiter even when they align.
            if (!HeaderPositions(split.front(), header) && TabsAlign(sample)) continue;
        }
        // Strictly greater, so among equal counts the delimiter tried first in the list above is
        // kept; reordering that list changes which one wins a tie.
        if (modal > best.fieldCount) {
            best.delimiter = d;
            best.fieldCount = modal;
        }
    }
    // With commas as delimiters a decimal comma cannot be told from a field break, so the check is
    // skipped and decimalComma keeps its default.
    if (best.delimiter != 0 && best.delimiter != ',') {
        int commas = 0, points = 0;
        for (std::string_view l : sample)
            for (const std::string& field : SplitDelimited(l, best.delimiter)) {
                if (NumberWith(field, ',')) ++commas;
                if (NumberWith(field, '.')) ++points;
            }
        // A tie, including no numbers of either form, keeps the decimal point.
        best.decimalComma = commas > points;
    }
    return best;
}

std::string FormatName(const LineFormat& f) {
    std::string name;
    switch (f.delimiter) {
    case ',': name = "COMMA-SEPARATED"; break;
    case ';': name = "SEMICOLON-SEPARATED"; break;
    case '\t': name = "TAB-SEPARATED"; break;
    default: return "FIXED COLUMNS";
    }
    if (f.decimalComma) name += ", DECIMAL COMMAS";
    return name;
}

bool PositionsEmpty(const FieldPositions& p) {
    // Position 0 is not a field: only entries 1 to the end are checked.
    return std::all_of(p.position.begin() + 1, p.position.end(), [](int v) { return v == 0; });
}

bool PositionsComplete(const FieldPositions& p) {
    for (int k : {kFieldHigh, kFieldLow, kFieldClose, kFieldVol})
        if (p.position[static_cast<std::size_t>(k)] == 0) return false;
    // Either Name or Date is enough to tell one line from another, besides the four values.
    return p.position[kFieldName] != 0 || p.position[kFieldDate] != 0;
}

std::string DelimitedMaskText(const FieldPositions& p) {
    std::string t;
    // One line per field from 1 to kFieldCount, in field order, which ReadDelimitedMask expects
    // back.
    for (int k = 1; k <= kFieldCount; ++k) t += std::to_string(p.position[static_cast<std::size_t>(k)]) + "\r\n";
    return t;
}

MaskRead ReadDelimitedMask(FieldPositions& p) {
    p = FieldPositions{};
    std::string text;
    // The file is read with a 4096-byte cap; an oversized file is treated as damaged, any other
    // failure as unreadable.
    switch (plat::ReadRegularFile(kDelimitedMaskFile, 4096, text)) {
    case plat::FileError::None: break;
    case plat::FileError::TooLarge: return MaskRead::Damaged;
    default: return MaskRead::Unreadable;
    }
    // Six lines of one whole number each; CR LF or LF ends a line.
    std::vector<std::string> rows;
    std::string row;
    for (char c : text) {
        if (c == '\n') {
            if (!row.empty() && row.back() == '\r') row.pop_back();
            rows.push_back(row);
            row.clear();
        } else {
            row.push_back(c);
        }
    }
    // A last row without a line end still counts, but an extra empty line at the end adds a row
    // and makes the count wrong.
    if (!row.empty()) rows.push_back(row);
    if (rows.size() != static_cast<std::size_t>(kFieldCount)) return MaskRead::Damaged;
    FieldPositions read;
    for (int k = 1; k <= kFieldCount; ++k) {
        const std::string v = TrimBlanks(rows[static_cast<std::size_t>(k - 1)]);
        // At most three digits, so stoi cannot overflow and no sign or blank inside is accepted; 0
        // means the field is not defined.
        if (v.empty() || v.size() > 3 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return MaskRead::Damaged;
        const int pos = std::stoi(v);
        if (pos > kMaxFieldPosition) return MaskRead::Damaged;
        // Two fields cannot take the same place in the line.
        for (int j = 1; j < k; ++j)
            if (pos != 0 && read.position[static_cast<std::size_t>(j)] == pos) return MaskRead::Damaged;
        read.position[static_cast<std::size_t>(k)] = pos;
    }
    // On any refusal p stays as the empty positions set at the start, never partly filled.
    p = read;
    return MaskRead::Ok;
}

bool WriteDelimitedMask(const FieldPositions& p, std::string& error) {
    return atomicfile::WriteFileAtomically(kDelimitedMaskFile, DelimitedMaskText(p), error);
}

namespace {

// The price or date field a header cell names; 0 for none.
int HeaderField(const std::string& cell) {
    // The cell must equal the name exactly once trimmed and lower-cased: "Adj Close" names nothing
    // and may be used for any field.
    const std::string f = Lower(TrimBlanks(WithoutBom(cell)));
    if (f == "date") return kFieldDate;
    if (f == "high") return kFieldHigh;
    if (f == "low") return kFieldLow;
    if (f == "close") return kFieldClose;
    if (f == "volume" || f == "vol") return kFieldVol;
    return 0;
}

}  // namespace

bool MaskFitsFile(const FieldPositions& p, const LineFormat& f, const std::vector<std::string>& header) {
    for (int k = 1; k <= kFieldCount; ++k) {
        const int pos = p.position[static_cast<std::size_t>(k)];
        // Checked even without a header row: a position past the detected field count can never be
        // read.
        if (pos > f.fieldCount) return false;
        // Undefined positions and positions past the header row's cells have no header name to
        // contradict.
        if (pos <= 0 || pos > static_cast<int>(header.size())) continue;
        const int named = HeaderField(header[static_cast<std::size_t>(pos - 1)]);
        if (named != 0 && named != k) return false;
    }
    return true;
}

bool HeaderPositions(const std::vector<std::string>& fields, FieldPositions& p) {
    FieldPositions found;
    int symbol = 0, name = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string f = Lower(TrimBlanks(WithoutBom(fields[i])));
        const int pos = static_cast<int>(i) + 1;
        const int k = HeaderField(fields[i]);
        // Only the first symbol or ticker column and the first name column count; later duplicates
        // are ignored.
        if ((f == "symbol" || f == "ticker") && symbol == 0) symbol = pos;
        else if (f == "name" && name == 0) name = pos;
        // Likewise the first column naming a field keeps it when two cells name the same one.
        if (k != 0 && found.position[static_cast<std::size_t>(k)] == 0) found.position[static_cast<std::size_t>(k)] = pos;
    }
    found.position[kFieldName] = symbol != 0 ? symbol : name;
    // When any of the three prices is missing p is left as it was.
    if (found.position[kFieldHigh] == 0 || found.position[kFieldLow] == 0 || found.position[kFieldClose] == 0)
        return false;
    p = found;
    return true;
}

std::string DelimitedField(const std::string& line, const LineFormat& f, const FieldPositions& p, int k) {
    const int pos = p.position[static_cast<std::size_t>(k)];
    if (pos <= 0) return std::string();
    std::string text;
    ScanFields(line, f.delimiter, [&](int i, std::string_view field) {
        // Fields before the wanted one are skipped without copying; the scan stops at it, so text
        // stays empty when the line has fewer fields.
        if (i < pos - 1) return true;
        text = TrimView(field);
        return false;
    });
    // Relies on the field numbering putting the prices and volume from High onwards; Name and Date
    // keep their dots and commas.
    if (f.decimalComma && k >= kFieldHigh) {
        std::string t;
        for (char c : text) {
            if (c == '.') continue;   // a thousands point
            t.push_back(c == ',' ? '.' : c);
        }
        text = t;
    }
    return text;
}

ColumnLayout MakeLayout(const std::vector<std::string>& lines, const LineFormat& f) {
    ColumnLayout l;
    if (!Delimited(f)) return l;
    std::vector<int> width;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = i == 0 ? WithoutBom(lines[i]) : std::string_view(lines[i]);
        ScanFields(line, f.delimiter, [&](int j, std::string_view field) {
            const std::size_t at = static_cast<std::size_t>(j);
            // A field index seen for the first time starts at the minimum width, so even columns
            // that are always empty are three wide.
            if (at >= width.size()) width.resize(at + 1, kMinColumnWidth);
            width[at] = std::max(width[at], static_cast<int>(TrimView(field).size()));
            return true;
        });
    }
    // One very long field cannot widen its column beyond 30 characters.
    for (int& w : width) w = std::min(w, kMaxColumnWidth);
    // Narrow the widest columns until the fields fit the ruler, but no column
    // below a few characters: the rest then lies past the ruler's end.
    auto total = [&] {
        int t = 0;
        for (int w : width) t += w + kColumnGap;
        return t - kColumnGap;
    };
    // Each pass takes one character from the currently widest column, so wide columns shrink
    // evenly; a column of 8 or less is never narrowed, and the loop then stops even if the total
    // still overflows.
    while (total() > kRulerCells) {
        auto widest = std::max_element(width.begin(), width.end());
        if (widest == width.end() || *widest <= kMinColumnWidth + 5) break;
        --*widest;
    }
    // Each column starts after the previous one's width and gap, so starts are increasing and
    // columns never overlap.
    int col = 0;
    for (int w : width) {
        l.start.push_back(col);
        l.width.push_back(w);
        col += w + kColumnGap;
    }
    return l;
}

std::string LayOut(const std::string& line, const LineFormat& f, const ColumnLayout& l) {
    std::string out;
    ScanFields(WithoutBom(line), f.delimiter, [&](int i, std::string_view field) {
        const std::size_t j = static_cast<std::size_t>(i);
        // Fields beyond the layout's columns are dropped from the shown line.
        if (j >= l.start.size()) return false;
        const std::string_view text = TrimView(field).substr(0, static_cast<std::size_t>(l.width[j]));
        // Pads up to the column start; since the previous field was padded to its own end and the
        // gap follows, this only ever grows the text.
        out.resize(static_cast<std::size_t>(l.start[j]), ' ');
        // Control characters are shown as blanks, as ReadImportLines does for fixed-column lines.
        for (char c : text) out.push_back(static_cast<unsigned char>(c) < 32 ? ' ' : c);
        out.resize(static_cast<std::size_t>(l.start[j] + l.width[j]), ' ');
        return true;
    });
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // The laid-out line is cut to the same length limit as a line read in fixed columns.
    if (static_cast<int>(out.size()) > kMaxLineLength) out.resize(static_cast<std::size_t>(kMaxLineLength));
    return out;
}

int PositionAtColumn(const ColumnLayout& l, int column) {
    for (std::size_t j = 0; j < l.start.size(); ++j)
        if (column >= l.start[j] && column < l.start[j] + l.width[j] + kColumnGap) return static_cast<int>(j) + 1;
    return 0;
}

ImportMask ColumnsOf(const FieldPositions& p, const ColumnLayout& l) {
    ImportMask m;
    for (int k = 1; k <= kFieldCount; ++k) {
        const int pos = p.position[static_cast<std::size_t>(k)];
        if (pos <= 0) continue;
        // A position past the layout's columns gets a field at the last mask column, still defined
        // but out of the way.
        int start = kMaxMaskColumn, end = kMaxMaskColumn;
        if (pos <= static_cast<int>(l.start.size())) {
            start = std::min(l.start[static_cast<std::size_t>(pos - 1)], kMaxMaskColumn);
            end = std::min(start + l.width[static_cast<std::size_t>(pos - 1)] - 1, kMaxMaskColumn);
        }
        // A defined field never ends at column 0, which would read as none.
        end = std::max(end, 1);
        m.field[static_cast<std::size_t>(k)] = {static_cast<std::int16_t>(start), static_cast<std::int16_t>(end)};
    }
    return m;
}

void BuildDelimitedList(const std::vector<std::string>& lines, const LineFormat& f, const FieldPositions& p,
                        const ColumnLayout& layout, LineList& list) {
    auto keep = [&](const std::string& line) {
        // The same filter as KeepLine for fixed columns, but reading each field by its position.
        if (p.position[kFieldName] != 0 && DelimitedField(line, f, p, kFieldName).empty()) return false;
        for (int k : {kFieldHigh, kFieldLow, kFieldClose})
            if (TextValue(DelimitedField(line, f, p, k)) == 0.0) return false;
        return true;
    };
    const std::vector<int> kept = KeptLines(lines.size(), [&](std::size_t i) { return keep(lines[i]); }, list);
    list.entries.clear();
    list.source.clear();
    for (int i : kept) {
        std::string shown = LayOut(lines[static_cast<std::size_t>(i)], f, layout);
        // An entry that lays out empty is shown as 70 blanks, as BuildLineList does for a blank
        // line.
        if (shown.empty()) shown = std::string(70, ' ');
        list.entries.push_back(std::move(shown));
        list.source.push_back(i);
    }
    list.KeptCount = static_cast<int>(kept.size());
}

std::string FieldText(const ImportState& s, const std::string& line, int k) {
    return Delimited(s.format) ? DelimitedField(line, s.format, s.positions, k) : CutField(line, s.mask, k);
}

const std::string& ListLine(const ImportState& s, int j) {
    const std::size_t e = static_cast<std::size_t>(j);
    // For a delimited file the raw import line is given back, not the laid-out entry, so fields
    // are read by position from the original text.
    if (Delimited(s.format) && e < s.list.source.size())
        return s.ImportLines[static_cast<std::size_t>(s.list.source[e])];
    return s.list.entries[e];
}

datetext::DottedDates DottedRule(const ImportState& s) {
    // Files with decimal commas are read with day-first dotted dates; otherwise only dotted dates
    // that cannot be misread are accepted.
    return s.format.decimalComma ? datetext::DottedDates::DayFirst : datetext::DottedDates::Unambiguous;
}

void SyncPositions(ImportState& s) {
    if (!Delimited(s.format)) return;
    // What the mask would show for the current positions, to tell which fields the user changed in
    // the mask editor.
    const ImportMask shown = ColumnsOf(s.positions, s.layout);
    for (int k = 1; k <= kFieldCount; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        const FieldColumns& f = s.mask.field[i];
        // A field cleared in the editor (end column 0) loses its position; one moved elsewhere
        // takes the position whose column holds its new start; an unchanged field keeps its
        // position.
        if (f.endColumn == 0) s.positions.position[i] = 0;
        else if (f.startColumn != shown.field[i].startColumn || f.endColumn != shown.field[i].endColumn)
            s.positions.position[i] = PositionAtColumn(s.layout, f.startColumn);
    }
    // The mask is rebuilt from the positions, so a field dropped anywhere inside a column snaps to
    // that column's whole width.
    s.mask = ColumnsOf(s.positions, s.layout);
}

}  // namespace infeed
