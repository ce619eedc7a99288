// One family of programs per data folder. The first program of a family
// takes an advisory lock (flock) on vx.lock in the folder before it reads any
// data file, and the family keeps it across every hand-over: the locked
// descriptor stays open through exec and the next program adopts it, so
// there is no moment at which the folder is free between two programs of
// one family. A second family started on the same folder (another terminal,
// a program started directly, stockdb) finds the lock taken, reads and
// writes nothing, and says which program holds it. The kernel drops the
// lock of a process that ends in any way, so a dead family never blocks.
//
// vx.lock holds the holder's program name and process id ("LISTER 1234\n")
// for that message only; the lock itself is the flock, and the file is never
// removed (removing a lock file lets two processes lock two different files).
#pragma once
#include <optional>
#include <string>

#include "common/handover.h"

namespace folderlock {

constexpr const char* kLockFile = "vx.lock";
// Names the inherited locked descriptor in the next program's environment.
constexpr const char* kInheritedFdVariable = "VX_LOCK_FD";

enum class Take {
    Held,        // this process holds the folder's lock
    Busy,        // another family holds it; `holder` names it
    Unlockable,  // vx.lock is missing and cannot be created (a folder nobody may write):
                 // nothing in it can be changed, so there is nothing to guard
    Failed,      // vx.lock cannot be used (`error` says why)
};

// Who holds the lock, as vx.lock tells it; empty program and pid 0 when it
// does not say.
struct Holder {
    std::string program;
    long pid = 0;
};

// Takes the lock of the current folder for this process under the name
// `program` (written into vx.lock), or adopts the one an earlier program of
// the family handed over through exec. Taking it again while held only
// renames the holder.
Take TakeLock(const std::string& program, Holder& holder, std::string& error);

// Whether this process holds the folder's lock.
bool HoldsLock();

// Called just before exec to the next program of the family: the locked
// descriptor stays open in it and its number is put in the environment.
void KeepAcrossExec();

// Lets the lock go (a test; a process that ends lets go by itself).
void Release();

// What vx.lock says about its holder; for the message of a second family.
Holder ReadHolder();

// "LISTER (PROCESS 1234)", or "ANOTHER PROGRAM" when vx.lock does not say.
std::string HolderText(const Holder& h);

// For one change or recovery of the stock files by a process that does not
// hold the folder's lock (a tool, a test): holds it for the scope. ok() is
// false when another family holds it (error() says so); nothing may then be
// read for a change or written.
class ScopedHold {
public:
    ScopedHold();
    ~ScopedHold();
    ScopedHold(const ScopedHold&) = delete;
    ScopedHold& operator=(const ScopedHold&) = delete;
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    bool ok_ = false;
    bool counted_ = false;   // taken here, not already held by the process
    std::string error_;
};

// The shared start-up step of every program of the family, the real
// executables and vxdrive's headless runs alike: takes the folder's lock
// before anything is read. While another family holds it, a screen says
// which program holds the data files and offers Enter (try again) and Esc
// (leave). nullopt once the lock is held; the hand-off that leaves when the
// user chose Esc.
std::optional<Handoff> HoldFolder(const std::string& program);

}  // namespace folderlock
