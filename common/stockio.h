// The low-level operations that change the stock files and their journal:
// every write, sync, create and remove goes through one of these, so that a
// test can make any one of them fail, or stop the process just before it.
#pragma once
#include <cstddef>
#include <sys/types.h>

namespace stockdb {

// ---- test hooks ---------------------------------------------------------------
//
// Every operation below counts as one step, numbered from 1 after the last
// SetWriteFaultForTest (or program start).
//
// SetWriteFaultForTest(n): step n fails with EIO, and when `sticky` every step
// after it fails too (a full disk or a file gone read-only); with sticky false
// only step n fails (a passing fault). n <= 0 turns the fault off. Each call
// restarts the count at 0.
//
// SetWriteHookForTest(hook): the hook is called before each step with the
// step's number and what it is ("create", "write", "sync", "dirsync",
// "remove", "truncate", "rename"); a test records the order of the steps there, or pauses or kills
// the process at a chosen step. Null removes it.
//
// WriteStepsForTest(): the steps counted since the count last restarted.
//
// Typical use, proving an operation lands whole or not at all:
//   for (int n = 1; ; ++n) {
//       restore the "before" files;
//       stockdb::SetWriteFaultForTest(n);
//       bool ok = operation();
//       int steps = stockdb::WriteStepsForTest();
//       stockdb::SetWriteFaultForTest(0);
//       stockdb::RecoverStockFiles(error);
//       compare the files with "after" (ok) or "before" (!ok);
//       if (n > steps) break;   // the operation ran without meeting the fault
//   }
using WriteHookForTest = void (*)(int step, const char* what);

void SetWriteFaultForTest(int n, bool sticky = true);
void SetWriteHookForTest(WriteHookForTest hook);
int WriteStepsForTest();

namespace io {

// Each returns false (errno set) on failure, also on a failure a test made.
bool WriteAt(int fd, const void* bytes, std::size_t length, off_t offset);   // pwrite, whole
bool Sync(int fd);                                                           // fsync
bool SyncDirectory(const char* dir);                                         // fsync of "."
int CreateExclusive(const char* path);   // O_CREAT|O_EXCL|O_WRONLY, 0644; -1 on failure
bool Remove(const char* path);           // unlink; a file already gone counts as removed
bool Truncate(int fd, off_t length);     // ftruncate
bool Rename(const char* from, const char* to);   // rename

}  // namespace io
}  // namespace stockdb
