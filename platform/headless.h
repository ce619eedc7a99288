// The headless backend: events come from a queue that a test or the script
// runner fills; the cell model is there to be read; beeps are counted.
#pragma once
#include <bitset>
#include <deque>
#include <functional>

#include "platform/backend.h"

namespace kit {

class HeadlessBackend : public Backend {
public:
    void Present(const Screen& screen) override;
    bool Poll(Event& ev, Wait wait) override;
    void Beep() override { ++beeps_; }
    int VideoMode() override { return videoMode_; }
    void Shutdown() override {}

    void QueueKey(int key);
    void QueueClick(int col, int row);   // 1-based screen position
    void Queue(const Event& ev) { queue_.push_back(ev); }
    std::size_t Pending() const { return queue_.size(); }
    int Beeps() const { return beeps_; }
    void SetVideoMode(int mode) { videoMode_ = mode; }
    int Presents() const { return presents_; }
    // Every attribute the presented screens held since RecordAttrs(true): bit
    // attr, or 256 + attr where bit 7 meant a bright background.
    void RecordAttrs(bool on) { recordAttrs_ = on; }
    const std::bitset<512>& DrawnAttrs() const { return drawn_; }

    // Called by Poll before it looks at the queue; it may queue more events
    // (the script runner does) or end the run. Gets the wait kind of the poll.
    std::function<void(Wait)> feeder;

    // A poll that must wait (Block, or Idle) while the queue stays empty after
    // the feeder means the program waits for input that will never come. Without
    // a feeder that ends the run, Poll then counts it here and returns an Esc key
    // so that a test cannot hang; tests assert that this stayed 0.
    int Starved() const { return starved_; }

private:
    std::deque<Event> queue_;
    int beeps_ = 0;
    int videoMode_ = 3;
    int presents_ = 0;
    bool recordAttrs_ = false;
    std::bitset<512> drawn_;
    int starved_ = 0;
};

}  // namespace kit
