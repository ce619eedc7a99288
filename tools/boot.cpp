// The boot programs "stock" and "vxboot": both start the menu with a fresh
// block and draw nothing themselves.
#include "common/progmain.h"

namespace {

Handoff StartMenu(HandoverBlock& /*block*/) { return Handoff{"vxmain", false}; }

}  // namespace

int main(int argc, char** argv) { return ProgramMain(argc, argv, StartMenu); }
