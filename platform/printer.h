// The printer on LPT1. By default its byte stream is appended to the file
// "lpt1.prn" in the current directory; the environment setting VX_LPT1 points
// it elsewhere: a file or device path, or "|command" to pipe each report into
// a print command.
#pragma once
#include <string>

namespace plat {

// Status of LPT port `port` (1 = LPT1): 0 when ready, otherwise the raw status
// byte with bit 5 inverted (I/O error bit 3 or out-of-paper bit 5 set).
int PrinterStatus(int port);

// Sends bytes to LPT1; false when the destination cannot take them.
bool PrinterWrite(const std::string& bytes);
// Ends a print job (closes a pipe or file); false when that failed.
bool PrinterFlush();

// Headless runs and tests: send the stream to this file and start the status
// query from this raw status byte (0x90 = ready, selected).
void PrinterSetFile(const std::string& path);
void PrinterSetRawStatus(int statusByte);
void PrinterReset();   // back to the defaults

}  // namespace plat
