/*
 * Passes the arguments and lister::Run to ProgramMain and exits with its result.
 */
#include "common/progmain.h"
#include "lister/lister.h"

int main(int argc, char** argv) { return ProgramMain(argc, argv, lister::Run); }
