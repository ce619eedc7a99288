#include "platform/headless.h"

#include <cstdio>
#include <cstdlib>

namespace kit {

void HeadlessBackend::Present(const Screen& screen) {
    ++presents_;
    if (!recordAttrs_) return;
    const std::size_t bright = screen.brightBackground ? 256 : 0;
    for (const auto& row : screen.cells)
        for (const Cell& cell : row) drawn_.set(bright + cell.attr);
}

bool HeadlessBackend::Poll(Event& ev, Wait wait) {
    if (feeder) feeder(wait);
    if (!queue_.empty()) {
        ev = queue_.front();
        queue_.pop_front();
        return true;
    }
    if (wait == Wait::NoWait) return false;
    // The program waits for input that will never come. Answer with Esc so a
    // test cannot hang; a program that keeps waiting through a million of
    // these is stuck in a loop that ignores Esc, and is stopped loudly.
    ++starved_;
    if (starved_ > 1000000) {
        std::fprintf(stderr, "headless backend: the program keeps waiting for input that never comes\n");
        std::abort();
    }
    ev = Event{};
    ev.kind = Event::Key;
    ev.key = 27;
    return true;
}

void HeadlessBackend::QueueKey(int key) {
    Event ev;
    ev.kind = Event::Key;
    ev.key = key;
    queue_.push_back(ev);
}

void HeadlessBackend::QueueClick(int col, int row) {
    Event ev;
    ev.kind = Event::Click;
    ev.col = col;
    ev.row = row;
    queue_.push_back(ev);
}

}  // namespace kit
