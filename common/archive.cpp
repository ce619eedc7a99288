/*
 * Reads, checks and encodes the stock.arc archive. Every read goes through ReadOpen, which stats
 * the open file, checks its length, reads it whole, compares the header with EncodeFileHeader and
 * verifies each record's checksum. It decodes entries only when given a vector to fill, and
 * CheckForAppend runs the same checks without decoding. ReadHistory puts the archived days of one
 * stock before the archivable days of its slots, giving a single oldest-first list. Encoding and
 * checking share the little-endian helpers and Fnv1a over the first kRecordSize-4 bytes of a
 * record.
 */
#include "common/archive.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/checksum.h"

namespace archive {
namespace {

constexpr std::uint8_t kMagic[4] = {'V', 'X', 'S', 'A'};
constexpr std::uint16_t kVersion = 1;
// An archive larger than this is not read whole into memory (about 25
// million days).
constexpr off_t kReadLimit = off_t{1} << 30;

// Little-endian: the bytes 01 02 00 00 give 0x0201, that is 513.
std::uint32_t GetU32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

// The file's name as the messages give it: its last path part in capitals.
std::string Label(const std::string& path) {
    // "data/stock.arc" gives "STOCK.ARC"; a path with no slash is taken whole, and only ASCII
    // lower-case letters change.
    std::string s = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

// Retries on EINTR and reads until length bytes have arrived. A return of 0, the end of the file,
// counts as failure, so a file that shrinks during the read is reported.
bool ReadAt(int fd, std::uint8_t* bytes, std::size_t length, off_t offset) {
    std::size_t got = 0;
    while (got < length) {
        ssize_t n = ::pread(fd, bytes + got, length - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// The whole header must match byte for byte, so a different version or record length reads as
// damaged.
bool HeaderOk(const std::uint8_t* p) {
    const FileHeaderBytes want = EncodeFileHeader();
    return std::memcmp(p, want.data(), want.size()) == 0;
}

bool RecordOk(const std::uint8_t* p) {
    return GetU32(p + kRecordSize - 4) == Fnv1a(p, kRecordSize - 4);
}

// Whether a length can be an archive's: nothing, or a header and whole records.
bool LengthOk(off_t length) {
    // A 42-byte record gives 8 + 3*42 = 134, which is accepted; lengths of 1 to 7, or 50, are not.
    return length == 0 || (length >= kFileHeaderSize && (length - kFileHeaderSize) % kRecordSize == 0);
}

// Reads the open archive whole and checks it; fills `out` when given.
bool ReadOpen(int fd, const std::string& name, off_t& length, std::vector<Entry>* out,
              std::string& error) {
    // The checks use fstat on the descriptor already open, so they apply to the very file that
    // will be read; the size limit is checked before anything is allocated.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = name + " CANNOT BE READ";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = name + " IS NOT A PLAIN FILE";
        return false;
    }
    length = st.st_size;
    if (!LengthOk(length) || length > kReadLimit) {
        error = name + " IS DAMAGED (LENGTH)";
        return false;
    }
    // An empty file is a valid archive with no header and no entries; its length 0 is still passed
    // back.
    if (length == 0) return true;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    if (!ReadAt(fd, bytes.data(), bytes.size(), 0)) {
        error = name + " CANNOT BE READ";
        return false;
    }
    if (!HeaderOk(bytes.data())) {
        error = name + " IS DAMAGED (HEADER)";
        return false;
    }
    const std::size_t count = (bytes.size() - kFileHeaderSize) / kRecordSize;
    if (out) out->reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = bytes.data() + kFileHeaderSize + i * kRecordSize;
        // The first bad record ends the read and empties out, so callers never see part of a
        // damaged archive; records are numbered from 1 in the message.
        if (!RecordOk(p)) {
            if (out) out->clear();
            error = name + " IS DAMAGED (RECORD " + std::to_string(i + 1) + ")";
            return false;
        }
        if (!out) continue;
        Entry e;
        // The first four bytes name the stock and the next ones hold the day as stock.dat stores
        // it.
        e.headerRecNo = static_cast<long>(GetU32(p));
        stockdb::DayBytes day{};
        std::memcpy(day.data(), p + 4, day.size());
        e.day = stockdb::DecodeDay(day);
        out->push_back(std::move(e));
    }
    return true;
}

}  // namespace

bool Archivable(const stockdb::DayRecord& d) {
    return d.date != std::string(8, ' ') && d.date != "--/--/--";
}

// HeaderOk compares files against this exact header: the magic, then version and record length as
// little-endian u16.
FileHeaderBytes EncodeFileHeader() {
    FileHeaderBytes h{};
    std::memcpy(h.data(), kMagic, 4);
    h[4] = static_cast<std::uint8_t>(kVersion & 0xFF);
    h[5] = static_cast<std::uint8_t>(kVersion >> 8);
    h[6] = static_cast<std::uint8_t>(kRecordSize & 0xFF);
    h[7] = static_cast<std::uint8_t>(kRecordSize >> 8);
    return h;
}

RecordBytes EncodeRecord(long headerRecNo, const stockdb::DayBytes& day) {
    RecordBytes r{};
    PutU32(r.data(), static_cast<std::uint32_t>(headerRecNo));
    std::memcpy(r.data() + 4, day.data(), day.size());
    // The checksum is computed after the record number and day are in place, so it covers both.
    PutU32(r.data() + kRecordSize - 4, Fnv1a(r.data(), kRecordSize - 4));
    return r;
}

bool ReadAll(const std::string& path, std::vector<Entry>& out, std::string& error) {
    out.clear();
    error.clear();
    const std::string name = Label(path);
    // O_NONBLOCK keeps a FIFO from blocking the open before ReadOpen rejects it as not a plain
    // file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A missing file is an empty archive: true, with out empty.
        if (errno == ENOENT) return true;
        error = name + " CANNOT BE OPENED";
        return false;
    }
    off_t length = 0;
    const bool ok = ReadOpen(fd, name, length, &out, error);
    ::close(fd);
    return ok;
}

bool ReadStockDays(const std::string& path, long headerRecNo,
                   std::vector<stockdb::DayRecord>& oldestFirst, std::string& error) {
    oldestFirst.clear();
    std::vector<Entry> all;
    if (!ReadAll(path, all, error)) return false;
    // Filtering keeps file order, which is the order the days left the slots.
    for (Entry& e : all)
        if (e.headerRecNo == headerRecNo) oldestFirst.push_back(std::move(e.day));
    return true;
}

bool ReadHistory(const std::string& archivePath, stockdb::RecordFile& dat, long headerRecNo,
                 int baseRecord, std::vector<stockdb::DayRecord>& oldestFirst, std::string& error,
                 std::size_t* archivedCount) {
    if (!ReadStockDays(archivePath, headerRecNo, oldestFirst, error)) return false;
    // Counted before any slot is added, so it holds the archive's share alone.
    if (archivedCount) *archivedCount = oldestFirst.size();
    for (int slot = 0; slot < stockdb::kSlots; ++slot) {
        stockdb::DayRecord d;
        // A slot that cannot be read empties the result, so no partial history is returned.
        if (!stockdb::ReadSlot(dat, baseRecord, slot, d)) {
            oldestFirst.clear();
            error = "STOCK.DAT RECORD " + std::to_string(stockdb::SlotRecord(baseRecord, slot)) +
                    " CANNOT BE READ";
            return false;
        }
        if (Archivable(d)) oldestFirst.push_back(std::move(d));
    }
    return true;
}

bool CheckForAppend(int fd, off_t& length, std::string& error) {
    // Names the file by kArchiveFile in messages, since only a descriptor is given, and decodes no
    // entries.
    return ReadOpen(fd, Label(kArchiveFile), length, nullptr, error);
}

}  // namespace archive
