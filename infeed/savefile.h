// Writing a small whole file so that it is always wholly the old or wholly
// the new content: the new bytes go to a file beside it, are synced, and the
// file is renamed over the old name; then the directory is synced.
#pragma once
#include <functional>
#include <string>

namespace infeed {

// Replaces `path` (in the current directory) with `content`. On failure the
// old file is untouched, the file beside it is removed, and `error` holds one
// line for the user.
bool SaveFileWhole(const std::string& path, const std::string& content, std::string& error);

// Tests: called before each step of SaveFileWhole with its number (1 create,
// 2 write, 3 sync, 4 close, 5 rename, 6 directory sync); returning false makes
// that step fail as a full disk would.
void SetSaveFaultHook(std::function<bool(int step)> hook);

}  // namespace infeed
