/*
 * Starts AMENDER by handing the arguments and amender::Run to ProgramMain.
 */
#include "common/progmain.h"
#include "amender/amender.h"

// ProgramMain's result becomes the process exit status.
int main(int argc, char** argv) { return ProgramMain(argc, argv, amender::Run); }
