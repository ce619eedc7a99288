/*
 * Reads and writes the family's date texts. ParseDate trims blanks, then tries the slash, dash and
 * dot forms in turn. For each form it splits the text into digit runs with DigitParts, checks the
 * run lengths that form allows, turns the runs into numbers and lets Make accept only what
 * ValidDate allows. StoredDate and IsoDate go the other way, cutting each part to its last digits
 * so the text keeps its fixed width.
 */
#include "common/datetext.h"

#include <cstdio>
#include <vector>

namespace datetext {
namespace {

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Splits `s` at `sep` into runs of 1-4 digits; false when any part is not one.
bool DigitParts(std::string_view s, char sep, std::vector<std::string_view>& parts) {
    parts.clear();
    std::size_t start = 0;
    // The loop runs one step past the end so the last run is closed too; "", "1//2" or a trailing
    // separator give an empty part and fail.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            std::string_view part = s.substr(start, i - start);
            // At most four digits per part, so Number's int never overflows.
            if (part.empty() || part.size() > 4) return false;
            for (char c : part)
                if (c < '0' || c > '9') return false;
            parts.push_back(part);
            start = i + 1;
        }
    }
    return true;
}

int Number(std::string_view digits) {
    int v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    return v;
}

bool Make(int year, int month, int day, Date& out) {
    if (!ValidDate(year, month, day)) return false;
    out = Date{year, month, day};
    return true;
}

}  // namespace

// For example, 69 gives 2069 and 70 gives 1970.
int FullYear(int twoDigitYear) { return twoDigitYear < 70 ? 2000 + twoDigitYear : 1900 + twoDigitYear; }

bool ValidDate(int year, int month, int day) {
    // February holds 29 days, so ValidDate(2023, 2, 29) is true.
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= kDays[month - 1];
}

bool ParseDate(std::string_view text, Date& out, DottedDates dotted) {
    std::string_view s = TrimBlanks(text);
    std::vector<std::string_view> p;
    // "1/2/03" gives the parts "1", "2" and "03", and so 2 January 2003; a three-digit year such
    // as "1/2/123" fails.
    if (DigitParts(s, '/', p) && p.size() == 3) {
        // MM/DD/YY, M/D/YY or MM/DD/YYYY.
        if (p[0].size() > 2 || p[1].size() > 2) return false;
        int year = Number(p[2]);
        if (p[2].size() == 2) year = FullYear(year);
        else if (p[2].size() != 4) return false;
        return Make(year, Number(p[0]), Number(p[1]), out);
    }
    if (DigitParts(s, '-', p) && p.size() == 3) {
        // YYYY-MM-DD.
        if (p[0].size() != 4 || p[1].size() > 2 || p[2].size() > 2) return false;
        return Make(Number(p[0]), Number(p[1]), Number(p[2]), out);
    }
    if (DigitParts(s, '.', p) && p.size() == 3) {
        // DD.MM.YYYY; read day first only where that is the only reading (or
        // both readings are the same date), unless the caller knows the order.
        if (p[0].size() > 2 || p[1].size() > 2 || p[2].size() != 4) return false;
        const int first = Number(p[0]);
        const int second = Number(p[1]);
        // "03.04.2024" fails here because it could be either month; "13.04.2024" gives 13 April,
        // and "04.04.2024" is the same date either way, so it passes.
        if (dotted == DottedDates::Unambiguous && first <= 12 && first != second) return false;
        return Make(Number(p[2]), second, first, out);
    }
    return false;
}

std::string StoredDate(const Date& d) {
    char buf[16];
    // % 100 keeps each field to two digits: year 2024 is written "24".
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", d.month % 100, d.day % 100, d.year % 100);
    return buf;
}

std::string IsoDate(const Date& d) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year % 10000, d.month % 100, d.day % 100);
    return buf;
}

}  // namespace datetext
