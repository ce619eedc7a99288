/*
 * Passes the arguments and the menu's Run to ProgramMain and returns its result as the exit
 * status.
 */
#include "common/progmain.h"
#include "tools/vxmain/vxmain.h"

int main(int argc, char** argv) { return ProgramMain(argc, argv, vxmain::Run); }
