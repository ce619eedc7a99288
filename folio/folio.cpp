// FOLIO: the program's run from start-up to the hand-back. Until its own
// screens are in place it shows a framed main window and goes back to the
// menu on Esc.
#include "folio/folio.h"

#include "common/winlayer.h"

namespace folio {
namespace {

constexpr int kMainBufferCells = (76 - 5 + 2) * (23 - 3 + 2);

}  // namespace

Handoff Run(HandoverBlock& block) {
    FrameState frame;
    if (std::optional<Handoff> early = StartUp(Program::Folio, block, frame)) return *early;

    const int attr = 31;
    block.MainWindowBuffer.assign(kMainBufferCells, 0);
    block.MainWindow = 1;
    WinOpen(5, 3, 76, 23, 2 + 16, attr, " FOLIO ", block.MainWindowBuffer, block.MainWindow);
    WinPrintCentered(block.MainWindow, 9, attr, "Press Esc to return to the menu");
    while (KeyWait() != kKeyEsc) {
    }
    return ReturnToMenuFolio(block);
}

}  // namespace folio
