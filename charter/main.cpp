/*
 * Passes the arguments and charter::Run to ProgramMain; whatever it returns becomes the process
 * exit status.
 */
#include "charter/charter.h"
#include "common/progmain.h"

int main(int argc, char** argv) { return ProgramMain(argc, argv, charter::Run); }
