/*
 * Starts the program through ProgramMain, with infeed::Run as its run.
 */
#include "common/progmain.h"
#include "infeed/infeed.h"

int main(int argc, char** argv) { return ProgramMain(argc, argv, infeed::Run); }
