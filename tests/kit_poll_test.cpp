// How the kit polls its backend: look-ahead polls turn into idle waits only
// when nothing happened since the last empty poll; fields and KeyWait block;
// the backend always sees the finished screen.
#include <deque>
#include <vector>

#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/kit.h"

using namespace kit;

namespace {

// Records the wait kind of every poll and whether the screen it was shown
// before the poll was the current one.
class Recorder : public Backend {
public:
    void Present(const Screen& screen) override { presented = screen.version; }
    bool Poll(Event& ev, Wait wait) override {
        waits.push_back(wait);
        presentedCurrent.push_back(presented == CurrentScreen().version);
        if (queue.empty()) return false;
        ev = queue.front();
        queue.pop_front();
        return true;
    }
    void Beep() override {}
    int VideoMode() override { return 3; }
    void Shutdown() override {}

    void Key(int k) {
        Event ev;
        ev.kind = Event::Key;
        ev.key = k;
        queue.push_back(ev);
    }
    void Click(int col, int row) {
        Event ev;
        ev.kind = Event::Click;
        ev.col = col;
        ev.row = row;
        queue.push_back(ev);
    }

    std::deque<Event> queue;
    std::vector<Wait> waits;
    std::vector<bool> presentedCurrent;
    std::uint64_t presented = ~0ull;
};

class PollTest : public ::testing::Test {
protected:
    void SetUp() override {
        KitReset();
        SetBackend(&rec);
        WinOpen(1, 1, 40, 10, 1, 0x17, "", buf, 1);
    }
    void TearDown() override {
        SetBackend(nullptr);
        KitReset();
    }
    Recorder rec;
    SaveBuffer buf = SaveBuffer(41 * 11, 0);
};

TEST_F(PollTest, KeyPollIdlesOnlyAfterAnEmptyPollWithNothingDrawn) {
    int key = -1;
    KeyPoll(key);                        // NoWait, empty
    EXPECT_EQ(key, 0);
    KeyPoll(key);                        // Idle: nothing changed since
    KeyPoll(key);                        // Idle
    WinPrint(1, 0, 0, 0, "tick");        // a cell changes
    KeyPoll(key);                        // NoWait
    WinPrint(1, 0, 0, 0, "tick");        // the same text again: nothing changes
    KeyPoll(key);                        // Idle
    rec.Key('k');
    KeyPoll(key);                        // Idle, and finds the key
    EXPECT_EQ(key, 'k');
    KeyPoll(key);                        // after an event: NoWait
    const std::vector<Wait> want = {Wait::NoWait, Wait::Idle, Wait::Idle, Wait::NoWait,
                                    Wait::Idle,   Wait::Idle, Wait::NoWait};
    EXPECT_EQ(rec.waits, want);
    for (bool b : rec.presentedCurrent) EXPECT_TRUE(b);
}

TEST_F(PollTest, MovingTheCursorCountsAsAChange) {
    int key = 0;
    WinCursorOn(1);
    KeyPoll(key);
    WinLocate(1, 5, 0);
    KeyPoll(key);
    WinLocate(1, 5, 0);
    KeyPoll(key);
    const std::vector<Wait> want = {Wait::NoWait, Wait::NoWait, Wait::Idle};
    EXPECT_EQ(rec.waits, want);
}

TEST_F(PollTest, WorkLoopThatDrawsEachStepIsNeverSlowed) {
    // One FormRun per line of a pass, the list re-added with the bar on that
    // line each time: every poll only looks.
    std::vector<std::string> lines(30, "LINE");
    for (int j = 0; j < 30; ++j) {
        FormBegin(1, 1, 1);
        ListAdd(1, 0, 0, 30, 5, j, 30, lines.data(), 0x17, 0x71, 7, 1);
        int item = 0, chosen = 0, code = 0;
        FormRun(item, chosen, code);
        EXPECT_EQ(code, 0);
    }
    ASSERT_EQ(rec.waits.size(), 30u);
    for (Wait w : rec.waits) EXPECT_EQ(w, Wait::NoWait);
}

TEST_F(PollTest, FormRunLooksForButtonsAndListsAndBlocksForFields) {
    std::string text = "  ";
    FormBegin(1, 2, 1);
    ButtonAdd(1, 0, 0, 1, 7, 0, "OK", 7);
    FieldAdd(2, 0, 4, "X:", 7, 0, 0, "", text, 0, 0);
    int item = 0, chosen = 0, code = 0;
    FormRun(item, chosen, code);   // button: NoWait, nothing there
    EXPECT_EQ(item, 1);
    EXPECT_EQ(code, 0);
    FormRun(item, chosen, code);   // Idle
    FormFocus(2);
    rec.Key('a');
    FormRun(item, chosen, code);   // field: Block
    EXPECT_EQ(text, "a ");
    const std::vector<Wait> want = {Wait::NoWait, Wait::Idle, Wait::Block};
    EXPECT_EQ(rec.waits, want);
    for (bool b : rec.presentedCurrent) EXPECT_TRUE(b);
}

TEST_F(PollTest, KeyPollDropsClicksAndKeyWaitSkipsThem) {
    int key = -1;
    rec.Click(3, 3);
    KeyPoll(key);
    EXPECT_EQ(key, 0);
    rec.Click(3, 3);
    rec.Key(kKeyF1);
    EXPECT_EQ(KeyWait(), kKeyF1);
    ASSERT_EQ(rec.waits.size(), 3u);
    EXPECT_EQ(rec.waits[1], Wait::Block);
    EXPECT_EQ(rec.waits[2], Wait::Block);
}

TEST(HeadlessBackendTest, QueueFeederAndStarvation) {
    HeadlessBackend hb;
    Event ev;
    EXPECT_FALSE(hb.Poll(ev, Wait::NoWait));
    std::vector<Wait> seen;
    hb.feeder = [&](Wait w) {
        seen.push_back(w);
        if (w == Wait::Block && hb.Pending() == 0 && seen.size() < 3) hb.QueueKey('z');
    };
    ASSERT_TRUE(hb.Poll(ev, Wait::Block));   // the feeder queued a key
    EXPECT_EQ(ev.kind, Event::Key);
    EXPECT_EQ(ev.key, 'z');
    hb.QueueClick(7, 9);
    ASSERT_TRUE(hb.Poll(ev, Wait::NoWait));
    EXPECT_EQ(ev.kind, Event::Click);
    EXPECT_EQ(ev.col, 7);
    EXPECT_EQ(ev.row, 9);
    EXPECT_EQ(hb.Starved(), 0);
    ASSERT_TRUE(hb.Poll(ev, Wait::Idle));    // nothing comes: Esc, counted
    EXPECT_EQ(ev.key, 27);
    EXPECT_EQ(hb.Starved(), 1);
    EXPECT_EQ(seen, (std::vector<Wait>{Wait::Block, Wait::NoWait, Wait::Idle}));

    hb.Present(CurrentScreen());
    hb.Beep();
    EXPECT_EQ(hb.Presents(), 1);
    EXPECT_EQ(hb.Beeps(), 1);
}

TEST(KitWithoutBackendTest, DrawsAndNeverWaits) {
    KitReset();
    SetBackend(nullptr);
    SaveBuffer buf(41 * 11, 0);
    WinOpen(1, 1, 40, 10, 1, 7, "", buf, 1);
    WinPrint(1, 0, 0, 0, "drawn");
    EXPECT_EQ(CurrentScreen().cells[1][1].ch, 'd');
    int key = -1;
    KeyPoll(key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(KeyWait(), kKeyEsc);
    std::string text = "  ";
    FormBegin(1, 1, 1);
    FieldAdd(1, 0, 2, "", 7, 0, 0, "", text, 0, 0);
    int item = 0, chosen = 0, code = 0;
    FormRun(item, chosen, code);
    EXPECT_EQ(item, 1);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(code, 0);
    KitReset();
}

}  // namespace

namespace {

// A display that animates windows: keeps a copy of every screen it was shown.
class AnimatingDisplay : public Recorder {
public:
    void Present(const Screen& screen) override {
        Recorder::Present(screen);
        shown.push_back(screen);
    }
    bool AnimatesWindows() override { return animate; }
    bool animate = true;
    std::vector<Screen> shown;
};

// The screen a window open leaves, on a display that animates or not.
Screen OpenOn(AnimatingDisplay& display, int style) {
    KitReset();
    SetBackend(&display);
    SaveBuffer buf(61 * 16, 0);
    WinOpen(11, 5, 70, 19, style, 0x1E, "GROWING", buf, 1);
    Screen result = CurrentScreen();
    SetBackend(nullptr);
    KitReset();
    return result;
}

TEST(WindowAnimationTest, GrowsInStepsAndEndsLikeAPlainOpen) {
    AnimatingDisplay animated;
    const Screen withAnimation = OpenOn(animated, 2 + 16 + 128);
    AnimatingDisplay still;
    still.animate = false;
    const Screen withoutAnimation = OpenOn(still, 2 + 16 + 128);

    EXPECT_TRUE(still.shown.empty()) << "no frames when the display does not animate";
    ASSERT_GE(animated.shown.size(), 3u);
    // The frames grow: each shows the window's colour over more cells than the one before.
    auto covered = [](const Screen& s) {
        int n = 0;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) n += s.cells[r][c].attr == 0x1E;
        return n;
    };
    for (std::size_t i = 1; i < animated.shown.size(); ++i)
        EXPECT_GT(covered(animated.shown[i]), covered(animated.shown[i - 1])) << "frame " << i;
    // The window that stays is the same cell for cell.
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            EXPECT_EQ(withAnimation.cells[r][c].ch, withoutAnimation.cells[r][c].ch) << c << "," << r;
            EXPECT_EQ(withAnimation.cells[r][c].attr, withoutAnimation.cells[r][c].attr) << c << "," << r;
        }
    // Without +128 nothing is animated even on an animating display.
    AnimatingDisplay plain;
    OpenOn(plain, 2 + 16);
    EXPECT_TRUE(plain.shown.empty());
}

}  // namespace
