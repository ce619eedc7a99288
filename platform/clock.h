// The system date, overridable for tests and headless runs.
#pragma once

namespace plat {

struct Date {
    int year = 0;   // four digits
    int month = 0;  // 1..12
    int day = 0;    // 1..31
};

Date Today();
void SetToday(const Date& d);   // fixes the date (tests, vxdrive --date)
void ClearToday();              // back to the real clock

}  // namespace plat
