// The main routine shared by the family's executables: receive the block,
// run the program on the real terminal, give the terminal back, and start the
// program it named.
#pragma once
#include "common/handover.h"

using ProgramRun = Handoff (*)(HandoverBlock&);

int ProgramMain(int argc, char** argv, ProgramRun run);
