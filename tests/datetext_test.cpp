/*
 * Checks that datetext reads the date forms quote files use, and prints them back in ISO form. It
 * also checks that the stored form parses back to the same key, and that keys order dates across
 * the two-digit-year pivot. Each table row gives the text, a dotted-date rule, whether parsing
 * should succeed and the expected ISO text.
 */
#include "common/datetext.h"

#include <gtest/gtest.h>

namespace {

using datetext::Date;
using datetext::DottedDates;

// One row of the table; iso is checked only when ok is true.
struct ParseCase {
    const char* text;
    DottedDates dotted;
    bool ok;
    const char* iso;   // when ok
};

TEST(DateText, ReadsTheFormsQuoteFilesWrite) {
    const ParseCase cases[] = {
        {"12/14/26", DottedDates::Unambiguous, true, "2026-12-14"},
        {"1/2/26", DottedDates::Unambiguous, true, "2026-01-02"},
        {" 12/14/2026 ", DottedDates::Unambiguous, true, "2026-12-14"},
        {"12/31/69", DottedDates::Unambiguous, true, "2069-12-31"},   // pivot: last of the 2000s
        {"01/01/70", DottedDates::Unambiguous, true, "1970-01-01"},   // pivot: first of the 1900s
        {"2026-12-14", DottedDates::Unambiguous, true, "2026-12-14"},
        {"14.12.2026", DottedDates::Unambiguous, true, "2026-12-14"},
        {"05.05.2026", DottedDates::Unambiguous, true, "2026-05-05"},  // both readings agree
        {"05.03.2026", DottedDates::Unambiguous, false, ""},           // March 5 or May 3
        {"05.03.2026", DottedDates::DayFirst, true, "2026-03-05"},
        {"02/29/27", DottedDates::Unambiguous, true, "2027-02-29"},   // no leap-year rule
        {"02/30/26", DottedDates::Unambiguous, false, ""},
        {"13/01/26", DottedDates::Unambiguous, false, ""},
        {"12/14/226", DottedDates::Unambiguous, false, ""},
        {"2026-12-4x", DottedDates::Unambiguous, false, ""},
        {"26-12-14", DottedDates::Unambiguous, false, ""},
        {"12/14", DottedDates::Unambiguous, false, ""},
        {"--/--/--", DottedDates::Unambiguous, false, ""},
        {"", DottedDates::Unambiguous, false, ""},
    };
    for (const ParseCase& c : cases) {
        Date d;
        const bool ok = datetext::ParseDate(c.text, d, c.dotted);
        EXPECT_EQ(ok, c.ok) << c.text;
        // ISO text is compared only when both sides agree on success, so a wrong success or
        // failure is reported once, through the ok check.
        if (ok && c.ok) {
            EXPECT_EQ(datetext::IsoDate(d), c.iso) << c.text;
        }
    }
}

TEST(DateText, StoredFormAndOrder) {
    Date d;
    ASSERT_TRUE(datetext::ParseDate("2026-01-05", d));
    // StoredDate writes month, day and two-digit year, so 2026-01-05 becomes "01/05/26".
    EXPECT_EQ(datetext::StoredDate(d), "01/05/26");
    Date stored;
    ASSERT_TRUE(datetext::ParseDate(datetext::StoredDate(d), stored));
    EXPECT_EQ(datetext::DateKey(stored), datetext::DateKey(d));
    Date old;
    // Year 99 falls in the 1900s by the pivot, so this key must sort before 2026.
    ASSERT_TRUE(datetext::ParseDate("12/31/99", old));
    EXPECT_LT(datetext::DateKey(old), datetext::DateKey(d));   // 1999 before 2026
}

}  // namespace
