// Dates as the family stores them (MM/DD/YY, eight characters) and as quote
// files and spreadsheets write them. Two-digit years are placed with one
// pivot everywhere: 00-69 are 2000-2069, 70-99 are 1970-1999.
#pragma once
#include <string>
#include <string_view>

namespace datetext {

struct Date {
    int year = 0;    // four digits
    int month = 0;   // 1-12
    int day = 0;     // 1-31
};

// The full year of a two-digit year by the family's pivot.
int FullYear(int twoDigitYear);

// Whether month and day can be a calendar date (29 February in any year:
// the family's dialogs check no leap years either).
bool ValidDate(int year, int month, int day);

enum class DottedDates {
    Unambiguous,   // DD.MM.YYYY only where it cannot be read the other way round
    DayFirst,      // DD.MM.YYYY always (the file is known to write day first)
};

// Reads a date text, blanks around it ignored: MM/DD/YY, M/D/YY, MM/DD/YYYY,
// YYYY-MM-DD and DD.MM.YYYY (see DottedDates). False when the text is none of
// these or names no calendar date.
bool ParseDate(std::string_view text, Date& out, DottedDates dotted = DottedDates::Unambiguous);

// The stored form "MM/DD/YY" (the year's last two digits).
std::string StoredDate(const Date& d);

// "YYYY-MM-DD".
std::string IsoDate(const Date& d);

// A number that orders dates: YYYYMMDD.
inline long DateKey(const Date& d) { return d.year * 10000L + d.month * 100L + d.day; }

}  // namespace datetext
