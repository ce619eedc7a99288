// INFEED: the program's whole run, from start-up to the hand-off that ends it.
#pragma once
#include "common/handover.h"

namespace infeed {

// Runs the program on the current window-kit backend with the block it was
// started with; returns where control goes next.
Handoff Run(HandoverBlock& block);

// The import from start-up to the hand-back; Run is this.
Handoff RunImport(HandoverBlock& block);

}  // namespace infeed
