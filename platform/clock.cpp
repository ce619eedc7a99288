// The system date, or a fixed date a test or the driver has set.
#include "platform/clock.h"

#include <ctime>

namespace plat {
namespace {

struct ClockState {
    bool fixed = false;
    Date date;
};

ClockState& State() {
    static ClockState s;
    return s;
}

}  // namespace

Date Today() {
    const ClockState& s = State();
    if (s.fixed) return s.date;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void SetToday(const Date& d) {
    State().fixed = true;
    State().date = d;
}

void ClearToday() { State() = ClockState{}; }

}  // namespace plat
