// The menu that starts the family's programs.
#pragma once
#include "common/handover.h"

namespace vxmain {

// Shows the menu; returns the program chosen (with the block) or an empty
// hand-off when the user leaves the family.
Handoff Run(HandoverBlock& block);

}  // namespace vxmain
