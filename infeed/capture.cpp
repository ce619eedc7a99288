// Reading the quote file, cutting its lines by the mask into field texts and
// numbers, and choosing the lines that are shown and posted.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/numtext.h"
#include "infeed/import.h"
#include "platform/files.h"

namespace infeed {
namespace {

// Characters from 1-based position `pos` for `count` characters; what lies
// past the end of the text is simply missing.
std::string Mid(const std::string& s, long pos, long count) {
    if (pos < 1 || count <= 0 || pos > static_cast<long>(s.size())) return std::string();
    return s.substr(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(count));
}

// A single that the day records can hold: anything a single cannot represent
// (too large, infinite, NaN) counts as no number at all.
float Single(double v) {
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return 0.0f;
    return static_cast<float>(v);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text without its thousands separators. False when a comma is not one: a
// separator stands after a digit and before exactly three digits ("1,231.14",
// "12,500"); "12,5" is a decimal comma or a typing error, and reading it as
// 125 would post a wrong price.
bool WithoutSeparators(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ',') {
            out.push_back(text[i]);
            continue;
        }
        // A digit before it, then exactly three digits and no fourth.
        bool ok = i > 0 && IsDigit(text[i - 1]);
        for (std::size_t d = 1; ok && d <= 3; ++d) ok = i + d < text.size() && IsDigit(text[i + d]);
        if (ok && i + 4 < text.size() && IsDigit(text[i + 4])) ok = false;
        if (!ok) return false;
    }
    return true;
}

bool KeepLine(const std::string& line, const ImportMask& m) {
    if (FieldDefined(m, kFieldName) && CutField(line, m, kFieldName).empty()) return false;
    for (int k : {kFieldHigh, kFieldLow, kFieldClose}) {
        if (TextValue(CutField(line, m, k)) == 0.0) return false;
    }
    return true;
}

}  // namespace

std::string Trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return std::string();
    std::size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

std::string CutField(const std::string& line, const ImportMask& m, int k) {
    const FieldColumns& f = m.field[static_cast<std::size_t>(k)];
    const long s = f.startColumn, e = f.endColumn;
    const long pos = k == kFieldVol ? s + 2 : s + 1;
    return Trim(Mid(line, pos, e - s + 3));
}

float PriceValue(const std::string& quoted) {
    std::string text;
    if (!WithoutSeparators(quoted, text)) return 0.0f;
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return Single(TextValue(text));
    const long p = static_cast<long>(slash) + 1;
    const std::size_t blank = text.find(' ');
    const long q = blank == std::string::npos ? 0 : static_cast<long>(blank) + 1;
    const int numerator = RoundToInt16(TextValue(Mid(text, q + 1, p - q)));
    const int denominator = RoundToInt16(TextValue(Mid(text, p + 1, static_cast<long>(text.size()))));
    // A zero denominator makes the whole price unreadable: 0, which the line
    // filter and the price check then refuse, rather than a made-up value.
    if (denominator == 0) return 0.0f;
    const float whole = q > 0 ? Single(TextValue(Mid(text, 1, q - 1))) : 0.0f;
    return Single(static_cast<double>(whole + static_cast<float>(numerator) / static_cast<float>(denominator)));
}

float VolumeValue(const std::string& text) {
    std::string t;
    for (char c : text)
        if (c != ',') t.push_back(c);
    return Single(TextValue(t));
}

bool PricesConsistent(float high, float low, float close) {
    return !(close > high || close < low || low > high);
}

std::vector<int> KeptLines(std::size_t count, const std::function<bool(std::size_t)>& keep, LineList& list) {
    std::vector<int> kept;
    if (!list.Unfiltered) {
        for (std::size_t i = 0; i < count; ++i)
            if (keep(i)) kept.push_back(static_cast<int>(i));
        if (kept.empty()) list.Unfiltered = true;
    }
    if (list.Unfiltered) {
        kept.clear();
        for (std::size_t i = 0; i < count; ++i) kept.push_back(static_cast<int>(i));
    }
    if (list.order == ImportOrder::Reverse) std::reverse(kept.begin(), kept.end());
    return kept;
}

void BuildLineList(std::vector<std::string>& lines, const ImportMask& m, LineList& list) {
    const std::vector<int> kept =
        KeptLines(lines.size(), [&](std::size_t i) { return KeepLine(lines[i], m); }, list);
    list.entries.clear();
    list.source.clear();
    for (int i : kept) {
        std::string& line = lines[static_cast<std::size_t>(i)];
        if (Trim(line).empty()) line = std::string(70, ' ');
        list.entries.push_back(line);
        list.source.push_back(i);
    }
    list.KeptCount = static_cast<int>(kept.size());
}

bool ReadImportLines(const std::string& path, std::vector<std::string>& lines, std::string& error, bool* cut,
                     int limit, bool keepTabs) {
    lines.clear();
    if (cut) *cut = false;
    // Regular files only: a FIFO would block the open and a device such as
    // /dev/zero would be read for ever.
    plat::FileError openError = plat::FileError::None;
    std::FILE* f = plat::OpenRegularFile(path.c_str(), false, openError);
    if (!f) {
        error = "FILE CANNOT BE READ";
        return false;
    }
    const std::size_t max = static_cast<std::size_t>(std::max(0, limit));
    std::string line;
    bool inLine = false;   // characters (or a line start) seen since the last line end
    bool afterCr = false;
    bool more = false;     // a character after the last line that fitted
    // A UTF-8 byte-order mark (EF BB BF) is dropped; fewer of its bytes are text.
    static const int kBom[3] = {0xEF, 0xBB, 0xBF};
    int bom = 0;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == 0x1A) break;   // Ctrl-Z: the end of a DOS text file
        if (bom >= 0 && c == kBom[bom]) {
            if (++bom == 3) bom = -1;
            continue;
        }
        if (bom > 0) {
            // Not a whole mark: its bytes are the line's first characters.
            for (int i = 0; i < bom; ++i) line.push_back(static_cast<char>(kBom[i]));
            inLine = true;
        }
        bom = -1;
        if (c == '\n' && afterCr) {   // the LF of a CR LF
            afterCr = false;
            continue;
        }
        if (lines.size() >= max) {
            more = true;
            break;
        }
        afterCr = c == '\r';
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            inLine = false;
            continue;
        }
        inLine = true;
        if (c == '\t' && !keepTabs) {
            // To the next multiple of 8 characters, as an editor shows it.
            do {
                if (static_cast<int>(line.size()) < kMaxLineLength) line.push_back(' ');
            } while (line.size() % 8 != 0 && static_cast<int>(line.size()) < kMaxLineLength);
            continue;
        }
        const bool control = (c < 32 && c != '\t') || c == 127;
        if (static_cast<int>(line.size()) < kMaxLineLength) line.push_back(control ? ' ' : static_cast<char>(c));
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        lines.clear();
        error = "FILE CANNOT BE READ";
        return false;
    }
    if (bom > 0) {
        for (int i = 0; i < bom; ++i) line.push_back(static_cast<char>(kBom[i]));
        inLine = true;
    }
    if (inLine) {
        if (lines.size() < max) lines.push_back(line);
        else more = true;
    }
    if (cut) *cut = more;
    return true;
}

}  // namespace infeed
