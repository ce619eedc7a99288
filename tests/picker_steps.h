// Scripted input for in-process runs of the picker and of LISTER on the
// headless backend. Each step waits until the program waits for input, checks
// the screen, may change the world (files, printer), and then gives one key or
// click. Failures are collected and reported by the test.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/kit.h"

namespace steps {

struct Step {
    int key = 0;                   // the key to give; 0 with click set gives a click
    std::string expect;            // must stand on the screen before the key (empty: no check)
    std::string absent;            // must not stand on the screen (empty: no check)
    std::function<void()> action;  // runs before the key is given
    int clickCol = 0, clickRow = 0;
};

inline Step Key(int key, std::string expect = "", std::string absent = "") {
    Step s;
    s.key = key;
    s.expect = std::move(expect);
    s.absent = std::move(absent);
    return s;
}

inline Step Do(std::function<void()> action, int key, std::string expect = "") {
    Step s = Key(key, std::move(expect));
    s.action = std::move(action);
    return s;
}

inline std::string RowText(int row) {
    const kit::Screen& s = kit::CurrentScreen();
    std::string r;
    for (int c = 0; c < kit::kCols; ++c) r += static_cast<char>(s.cells[row][c].ch);
    return r;
}

inline std::string ScreenText() {
    std::string t;
    for (int r = 0; r < kit::kRows; ++r) t += RowText(r) + "\n";
    return t;
}

inline bool OnScreen(const std::string& text) {
    for (int r = 0; r < kit::kRows; ++r) {
        if (RowText(r).find(text) != std::string::npos) return true;
    }
    return false;
}

// Screen row (0-based) whose text holds `text`; -1 when none does.
inline int RowOf(const std::string& text) {
    for (int r = 0; r < kit::kRows; ++r) {
        if (RowText(r).find(text) != std::string::npos) return r;
    }
    return -1;
}

// A fresh headless backend and kit for each test, fed from a list of steps.
class Runner {
public:
    Runner() {
        backend_ = std::make_unique<kit::HeadlessBackend>();
        kit::SetBackend(backend_.get());
        kit::KitReset();
        backend_->feeder = [this](kit::Wait wait) { Feed(wait); };
    }
    ~Runner() { kit::SetBackend(nullptr); }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    void Add(Step s) { steps_.push_back(std::move(s)); }
    void Add(std::vector<Step> more) {
        for (Step& s : more) steps_.push_back(std::move(s));
    }

    kit::HeadlessBackend& Backend() { return *backend_; }
    std::size_t StepsTaken() const { return next_; }

    // Every step given, every check met, and the program never waited for
    // input beyond the steps.
    void ExpectAllDone() const {
        EXPECT_EQ(next_, steps_.size()) << "steps left over";
        EXPECT_EQ(backend_->Starved(), 0) << "the program waited for input beyond the steps";
        for (const std::string& f : failures_) ADD_FAILURE() << f;
    }

private:
    void Feed(kit::Wait wait) {
        // Look-ahead polls of a busy program do not take scripted input.
        if (wait == kit::Wait::NoWait || backend_->Pending() > 0 || next_ >= steps_.size()) return;
        Step& s = steps_[next_++];
        if (!s.expect.empty() && !OnScreen(s.expect)) {
            failures_.push_back("before step " + std::to_string(next_) + ": \"" + s.expect +
                                "\" is not on the screen:\n" + ScreenText());
        }
        if (!s.absent.empty() && OnScreen(s.absent)) {
            failures_.push_back("before step " + std::to_string(next_) + ": \"" + s.absent +
                                "\" is still on the screen:\n" + ScreenText());
        }
        if (s.action) s.action();
        if (s.key == 0 && s.clickCol > 0) backend_->QueueClick(s.clickCol, s.clickRow);
        else backend_->QueueKey(s.key);
    }

    std::unique_ptr<kit::HeadlessBackend> backend_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::vector<std::string> failures_;
};

}  // namespace steps
