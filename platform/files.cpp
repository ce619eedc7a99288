#include "platform/files.h"

#include "platform/cp437.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plat {
namespace {

FileError OpenErrorFromErrno(int err) { return err == ENOENT || err == ENOTDIR ? FileError::Missing : FileError::CannotOpen; }

// The descriptor of an existing regular file, or -1 with `error` set. The
// path is looked at before it is opened (so a device is never opened at all)
// and the open file again afterwards (in case the path changed in between);
// O_NONBLOCK keeps a FIFO that slipped in from blocking the open.
int OpenRegularFd(const char* path, int accessMode, FileError& error) {
    error = FileError::None;
    struct stat st {};
    if (::stat(path, &st) != 0) {
        error = OpenErrorFromErrno(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = FileError::NotAFile;
        return -1;
    }
    int fd = ::open(path, accessMode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno == EISDIR ? FileError::NotAFile : OpenErrorFromErrno(errno);
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = FileError::NotAFile;
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

std::FILE* OpenRegularFile(const char* path, bool forWriting, FileError& error) {
    int fd = OpenRegularFd(path, forWriting ? O_RDWR : O_RDONLY, error);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, forWriting ? "r+b" : "rb");
    if (!f) {
        ::close(fd);
        error = FileError::CannotOpen;
    }
    return f;
}

FileError ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& content) {
    content.clear();
    FileError error = FileError::None;
    int fd = OpenRegularFd(path.c_str(), O_RDONLY, error);
    if (fd < 0) return error;
    char buf[65536];
    for (;;) {
        std::size_t want = sizeof buf;
        if (content.size() + want > maxBytes + 1) want = maxBytes + 1 - content.size();
        if (want == 0) break;
        ssize_t n = ::read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = FileError::ReadFailed;
            break;
        }
        if (n == 0) break;
        content.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (error != FileError::None) {
        content.clear();
        return error;
    }
    if (content.size() > maxBytes) {
        content.resize(maxBytes);
        return FileError::TooLarge;
    }
    return FileError::None;
}

// Length of the well-formed UTF-8 character at text[pos] whose code point is
// U+00A0 or above; 0 for anything else.
std::size_t PrintableUtf8Length(const std::string& text, std::size_t pos) {
    std::size_t next = pos;
    char32_t cp = 0;
    if (!kit::NextCodePoint(text, next, cp) || cp < 0xA0) return 0;
    return next - pos;
}

std::string EscapeText(const std::string& text, bool keepUtf8) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        auto c = static_cast<unsigned char>(ch);
        std::size_t n = keepUtf8 && c >= 0x80 ? PrintableUtf8Length(text, i) : 0;
        if (n > 0) {
            out.append(text, i, n);
            i += n - 1;
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace plat
