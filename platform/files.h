// Opening and reading the family's data files safely: only regular files are
// opened, and opening never blocks. A FIFO would block in open() until a
// writer appears, a device may block or have side effects, and a directory
// opens but fails on the first read; each is refused up front instead. Every
// read is checked, so a failing disk is told from an empty file.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

namespace plat {

enum class FileError {
    None,
    Missing,      // no such file
    NotAFile,     // a directory, FIFO, device or socket
    CannotOpen,   // exists but cannot be opened (permissions and the like)
    ReadFailed,   // opened, but a read failed
    TooLarge,     // larger than the caller's limit
};

// Opens an existing regular file for reading ("rb") or for reading and
// writing without cutting it ("r+b"); never creates one. Null with `error`
// set otherwise.
std::FILE* OpenRegularFile(const char* path, bool forWriting, FileError& error);

// Reads a regular file whole. A file longer than maxBytes gives TooLarge with
// its first maxBytes in `content`; on any other error `content` is empty.
FileError ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& content);

// A text for messages on a terminal or in a log: every byte outside printable
// ASCII becomes \xHH and a backslash becomes \\, so stored or typed bytes can
// never act as terminal control sequences and the text reads back unambiguously.
// With keepUtf8, well-formed UTF-8 characters from U+00A0 on stay as they are
// (C1 controls and malformed bytes are still escaped).
std::string EscapeText(const std::string& text, bool keepUtf8 = false);

}  // namespace plat
