// Shared by the targets that run a whole program in-process on the headless
// backend: keys from the input's bytes, a run that must end, and the files of
// the scratch directory.
#pragma once
#include <string>
#include <vector>

#include "common/folderlock.h"
#include "common/handover.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "tests/fuzz/fuzz_util.h"

namespace fuzz {

// A key byte: a printable character (32..126) is typed as itself; any other
// byte picks one of the special keys the programs take.
inline int KeyOf(unsigned char b) {
    static constexpr int kSpecial[] = {
        kit::kKeyEnter, kit::kKeyEsc,  kit::kKeyDown,  kit::kKeyUp,  kit::kKeyPgDn,      kit::kKeyPgUp,
        kit::kKeyHome,  kit::kKeyEnd,  kit::kKeyRight, kit::kKeyLeft, kit::kKeyTab,      kit::kKeyF1,
        kit::kKeyIns,   kit::kKeyDel,  kit::kKeyBackspace, kit::kKeyF2, kit::kKeyF10,
    };
    if (b >= 32 && b <= 126) return b;
    return kSpecial[b % std::size(kSpecial)];
}

// The screen as text, to show where a run got stuck.
inline std::string ScreenText() {
    const kit::Screen& screen = kit::CurrentScreen();
    std::string t;
    for (int r = 0; r < kit::kRows; ++r) {
        for (int c = 0; c < kit::kCols; ++c) {
            const unsigned char ch = screen.cells[r][c].ch;
            t += ch >= 32 && ch < 127 ? static_cast<char>(ch) : '.';
        }
        t += '\n';
    }
    return t;
}

// Runs a program with the keys of the input, then, once they are used up,
// the keys of `ending` in turn until it hands control on. A program that
// takes 100000 of those without ending is a finding, and so is any misuse of
// the window layer.
inline Handoff RunWithKeys(Handoff (*run)(HandoverBlock&), HandoverBlock& block, const std::string& keys,
                           const std::vector<int>& ending) {
    kit::HeadlessBackend backend;
    kit::SetBackend(&backend);
    kit::KitReset();
    std::size_t next = 0;
    backend.feeder = [&](kit::Wait wait) {
        if (wait == kit::Wait::NoWait || backend.Pending() > 0) return;
        if (next < keys.size()) {
            backend.QueueKey(KeyOf(static_cast<unsigned char>(keys[next++])));
        } else {
            const std::size_t extra = next++ - keys.size();
            if (extra >= 100000) std::fputs(ScreenText().c_str(), stderr);
            FUZZ_CHECK(extra < 100000, "the program does not end");
            backend.QueueKey(ending[extra % ending.size()]);
        }
    };
    Handoff h = run(block);
    kit::SetBackend(nullptr);
    FUZZ_CHECK(kit::KitErrorCount() == 0, kit::KitLastError());
    FUZZ_CHECK(backend.Starved() == 0, "the program waited for input after the feeder");
    return h;
}

// Takes the scratch folder's lock as a program's start-up does (vx.lock is
// then one of the folder's files before the run, as it is for the real
// programs). The lock of the previous input's folder contents is let go.
inline void HoldFolder(const char* program) {
    folderlock::Release();
    folderlock::Holder holder;
    std::string error;
    FUZZ_CHECK(folderlock::TakeLock(program, holder, error) == folderlock::Take::Held, error);
}

// The hand-over block of the input's text part; started from the menu
// unless the text says otherwise.
inline HandoverBlock BlockOf(const std::string& text) {
    HandoverBlock block = BlockFromText(text);
    if (text.find("StartedFromMenu=") == std::string::npos) block.StartedFromMenu = 1;
    return block;
}

}  // namespace fuzz
