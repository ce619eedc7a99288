/*
 * Program entry point: hands the command line and folio::Run to ProgramMain.
 */
#include "common/progmain.h"
#include "folio/folio.h"

int main(int argc, char** argv) { return ProgramMain(argc, argv, folio::Run); }
