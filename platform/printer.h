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

// A print job that the caller moves on step by step, so that it can watch the
// keyboard while a slow printer or print command works:
//   PrinterStart opens the destination and gives it the job's bytes (false
//   when it cannot be opened: the job has failed);
//   PrinterPump moves the job on for at most about waitMs and tells how it
//   stands; a Done or Failed job is over;
//   PrinterAbandon drops the job at once and ends a print command.
// A job fails when a write fails, or when a print command ends before it has
// read every byte or ends with a status other than 0.
enum class PrintState { Running, Done, Failed };
bool PrinterStart(const std::string& bytes);
PrintState PrinterPump(int waitMs);
void PrinterAbandon();

// The same, waiting as long as it takes: sends bytes to LPT1 as part of the
// current job (false when the destination cannot take them) ...
bool PrinterWrite(const std::string& bytes);
// ... and ends the job (closes the file, or the pipe and waits for the
// command); false when the job failed.
bool PrinterFlush();

// Where LPT1 goes now, in words for the user: "FILE name", "DEVICE path" or
// "COMMAND text" (a device is any path that is not a regular file or a
// file yet to be made).
std::string PrinterWhere();

// Headless runs and tests: send the stream to this file and start the status
// query from this raw status byte (0x90 = ready, selected).
void PrinterSetFile(const std::string& path);
void PrinterSetRawStatus(int statusByte);
void PrinterReset();   // back to the defaults

}  // namespace plat
