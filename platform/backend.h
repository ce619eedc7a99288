// What the window kit needs from a display: show the cell model, deliver key
// presses and mouse clicks, ring the bell. The terminal backend speaks to a
// real terminal through ncursesw; the headless backend feeds scripted events
// and lets tests read the cells.
#pragma once
#include "platform/screen.h"

namespace kit {

struct Event {
    enum Kind { None, Key, Click, Wheel } kind = None;
    int key = 0;   // PC key code: character code, or 256 * scan code for extended
                   // keys; for Wheel the direction, kKeyUp or kKeyDown
    int col = 0;   // click or wheel position, 1-based screen column and row
    int row = 0;
};

// How long a poll may wait for an event.
enum class Wait {
    NoWait,   // look only: return at once when nothing is queued
    Idle,     // the program polls in a loop and nothing changed since its last
              // empty poll: the backend may block briefly so that it does not spin
    Block,    // the program waits for input: block until an event comes
};

class Backend {
public:
    virtual ~Backend() = default;
    // Shows the current state of the model (only changed cells need to be sent).
    virtual void Present(const Screen& screen) = 0;
    // Takes the next event; returns false when none came within the wait.
    virtual bool Poll(Event& ev, Wait wait) = 0;
    virtual void Beep() = 0;
    // The video mode VideoInfo reports (3 colour text, 7 monochrome text).
    virtual int VideoMode() = 0;
    // Gives the terminal back (a no-op for the headless backend).
    virtual void Shutdown() = 0;
    // Whether windows opened with the animation style grow into place on this
    // display; the headless backend shows them at once.
    virtual bool AnimatesWindows() { return false; }
};

// The backend the kit draws to; set once by main (or a test) before use.
void SetBackend(Backend* backend);
Backend* CurrentBackend();

}  // namespace kit
