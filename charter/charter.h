// CHARTER: the program's whole run, from start-up to the hand-off that ends it.
#pragma once
#include "common/handover.h"

namespace charter {

// Runs the program on the current window-kit backend with the block it was
// started with; returns where control goes next.
Handoff Run(HandoverBlock& block);

}  // namespace charter
