// Replacing a whole small data file so that a kill, a power cut, a full disk
// or a failed write at any moment leaves either the old file or the new one
// under its name, never a mix of the two.
//
// The new content goes to a temporary file beside the old one (PATH.tmp, in
// the same directory and so on the same file system), which is written,
// given the old file's permission bits, synced and closed, and renamed over
// the old name; then the directory is synced so that the rename itself is on
// the disk. On a failure before the rename the temporary file is removed and
// the old file is left as it was.
//
// A file the user may not write (mode 0444, another user's) is refused and
// left as it is. A symbolic link is written through to the file it names: the
// temporary file goes beside that file and is renamed over it, and the link
// stays.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace atomicfile {

// Writes bytes as the whole new content of path. Returns true when the new
// content stands under the name. On false the file under the name is the old
// one (or still missing) and error says what failed, e.g.
// "cannot write folio.dat.tmp: No space left on device".
// A failing sync of the directory after the rename is not reported: the new
// content is in place, and some file systems do not sync directories at all.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

// The steps of one replacement, in their order. Write may come more than
// once (one per write call the system took only part of).
enum class Step { Create, Write, Chmod, SyncFile, Close, Rename, SyncDir };
const char* StepName(Step s);

// For tests: called just before each step with the step about to run.
// Returning 0 lets the step run; returning an errno value makes that step
// fail with it as if the system had refused. The hook may also stop the
// process there (a kill test). An empty hook (the default) does nothing.
using StepHook = std::function<int(Step)>;
void SetStepHook(StepHook hook);

}  // namespace atomicfile
