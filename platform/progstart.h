// Starting another program of the family by name. The new program replaces
// the running one in the same terminal. The hand-over block travels as opaque
// bytes through an inherited anonymous file whose descriptor is named on the
// new program's command line; a plain start passes nothing.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// Maps a program name (compared without regard to case) to the family's own
// executable in the directory of the running program. Empty when the name is
// not one of the family.
std::string ProgramPath(const std::string& name);

// Replaces the running process by the named program. blockBytes null = plain
// start. Returns only on failure, with a message naming the program in error.
bool ExecProgram(const std::string& name, const std::vector<std::uint8_t>* blockBytes,
                 std::string& error);

// The block bytes handed to this process, if any (reads and closes the
// descriptor named by the command line).
std::optional<std::vector<std::uint8_t>> ReceivedBlock(int argc, char** argv);

}  // namespace plat
