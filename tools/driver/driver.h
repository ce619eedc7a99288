// vxdrive: runs one program of the family in-process on the headless
// backend, fed from a script, and prints its screens and how it ended.
#pragma once
#include <string>
#include <vector>

#include "common/handover.h"
#include "platform/clock.h"

namespace driver {

struct DriverOptions {
    std::string program;        // as given on the command line
    std::string dir;            // empty = stay where we are
    std::string scriptFile;     // empty = no input at all
    std::string blockInFile;    // empty = a fresh block
    std::string blockOutFile;   // empty = the block is not written
    std::string printerFile;    // empty = the printer's own default
    std::string looksFile;      // empty = the looks drawn are not written
    int videoMode = 3;
    bool hasPrinterStatus = false;
    int printerStatus = 0;
    bool hasDate = false;
    plat::Date date;
    bool attrs = false;
    bool help = false;
};

// Parses the arguments after the command name. False with error set on an
// unknown option, a missing or bad value, or a missing or unknown program.
bool ParseArgs(const std::vector<std::string>& args, DriverOptions& options, std::string& error);

// MM/DD/YYYY (month and day may have one digit) into a valid calendar date.
bool ParseDate(const std::string& text, plat::Date& date);

using EntryPoint = Handoff (*)(HandoverBlock&);

// The Run function of a program by its name (infeed, amender, folio, lister,
// charter, vxmain; any case); null for any other name.
EntryPoint FindProgram(const std::string& name);

// The tail of the exit line for a hand-off: "start NAME with block",
// "start NAME plain", or "leave" when the name is empty.
std::string ExitText(const Handoff& handoff);

std::string Usage();

// The whole tool; returns the exit status (or ends the process from the
// script runner when the program is left waiting for input).
int Main(int argc, char** argv);

}  // namespace driver
