// Whole-or-nothing changes to stock.hdr and stock.dat through a rollback
// journal.
//
// stock.jnl holds the bytes every changed record had before the change:
//   "VXSJ", version (u16), record count (u32),
//   per record: file (u8: 1 stock.hdr, 2 stock.dat), record number (u32),
//               length (u16: 26 or 34), the original bytes;
//               or, for the archive: file 3 (stock.arc), record number 1,
//               length 8, the archive's length before the change (u64),
//   FNV-1a checksum (u32) of everything before it.
// All numbers little-endian. A journal whose length or checksum does not add
// up was cut short while it was written, before any data record changed.
//
// The order of a commit: journal written and synced, directory synced (the
// journal is now "hot"); archived days appended to stock.arc; records
// written; data files and archive synced; journal removed (the commit point);
// directory synced. Recovery writes a hot journal's records back, cuts the
// archive back to its length before, syncs, and removes the journal; it only
// ever puts back what was there, so running it again after an interruption
// gives the same files.
#include "common/stocktxn.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/archive.h"
#include "common/checksum.h"
#include "common/stockio.h"

namespace stockdb {
namespace {

constexpr std::uint8_t kMagic[4] = {'V', 'X', 'S', 'J'};
constexpr std::uint16_t kVersion = 1;
constexpr std::uint8_t kHeaderFileId = 1;
constexpr std::uint8_t kDayFileId = 2;
constexpr std::uint8_t kArchiveFileId = 3;
constexpr std::size_t kArchiveLengthSize = 8;
// A journal of this program is a few kilobytes; a file far larger is not one.
constexpr off_t kJournalLimit = 16 * 1024 * 1024;

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

std::uint32_t GetU32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

// One record of a journal: where it lives and the bytes to put back there.
struct JournalRecord {
    std::uint8_t file = 0;
    std::uint32_t recNo = 0;
    std::vector<std::uint8_t> bytes;
};

const char* FileName(std::uint8_t id) {
    return id == kHeaderFileId ? kHeaderFile : id == kDayFileId ? kDayFile : archive::kArchiveFile;
}
int RecordLength(std::uint8_t id) {
    return id == kHeaderFileId ? kHeaderSize
           : id == kDayFileId  ? kDaySize
                               : static_cast<int>(kArchiveLengthSize);
}

// The archive's journal record: its length before the change.
JournalRecord ArchiveLengthRecord(off_t length) {
    JournalRecord r{kArchiveFileId, 1, std::vector<std::uint8_t>(kArchiveLengthSize)};
    for (std::size_t i = 0; i < kArchiveLengthSize; ++i)
        r.bytes[i] = static_cast<std::uint8_t>((static_cast<std::uint64_t>(length) >> (8 * i)) & 0xFF);
    return r;
}

off_t ArchiveLength(const JournalRecord& r) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < kArchiveLengthSize; ++i) v |= static_cast<std::uint64_t>(r.bytes[i]) << (8 * i);
    return static_cast<off_t>(v);
}
off_t Offset(const JournalRecord& r) {
    return static_cast<off_t>(r.recNo - 1) * static_cast<off_t>(r.bytes.size());
}

std::vector<std::uint8_t> EncodeJournal(const std::vector<JournalRecord>& records) {
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    PutU16(out, kVersion);
    PutU32(out, static_cast<std::uint32_t>(records.size()));
    for (const JournalRecord& r : records) {
        out.push_back(r.file);
        PutU32(out, r.recNo);
        PutU16(out, static_cast<std::uint16_t>(r.bytes.size()));
        out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    }
    PutU32(out, Fnv1a(out.data(), out.size()));
    return out;
}

// False when the bytes are not a whole journal.
bool DecodeJournal(const std::vector<std::uint8_t>& in, std::vector<JournalRecord>& records) {
    records.clear();
    const std::size_t n = in.size();
    if (n < 4 + 2 + 4 + 4) return false;
    for (int i = 0; i < 4; ++i)
        if (in[static_cast<std::size_t>(i)] != kMagic[i]) return false;
    if ((in[4] | (in[5] << 8)) != kVersion) return false;
    if (GetU32(&in[n - 4]) != Fnv1a(in.data(), n - 4)) return false;
    std::uint32_t count = GetU32(&in[6]);
    std::size_t pos = 10;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (n - 4 - pos < 7) return false;
        JournalRecord r;
        r.file = in[pos];
        r.recNo = GetU32(&in[pos + 1]);
        std::size_t length = static_cast<std::size_t>(in[pos + 5] | (in[pos + 6] << 8));
        pos += 7;
        if (r.file != kHeaderFileId && r.file != kDayFileId && r.file != kArchiveFileId) return false;
        if (length != static_cast<std::size_t>(RecordLength(r.file)) || r.recNo < 1) return false;
        if (n - 4 - pos < length) return false;
        r.bytes.assign(in.begin() + static_cast<std::ptrdiff_t>(pos),
                       in.begin() + static_cast<std::ptrdiff_t>(pos + length));
        pos += length;
        records.push_back(std::move(r));
    }
    return pos == n - 4;
}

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

// The data files and the archive opened for writing by this module, by file id.
struct DataFds {
    int fd[4] = {-1, -1, -1, -1};
    ~DataFds() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    int& of(std::uint8_t id) { return fd[id]; }
};

// Writes the records back (an archive record cuts the archive back to its
// length) and syncs the files written. A missing archive has nothing to cut.
bool WriteRecords(DataFds& fds, const std::vector<JournalRecord>& records) {
    bool used[4] = {false, false, false, false};
    for (const JournalRecord& r : records) {
        if (r.file == kArchiveFileId) {
            if (fds.of(r.file) < 0) continue;
            if (!io::Truncate(fds.of(r.file), ArchiveLength(r))) return false;
        } else if (!io::WriteAt(fds.of(r.file), r.bytes.data(), r.bytes.size(), Offset(r))) {
            return false;
        }
        used[r.file] = true;
    }
    for (std::uint8_t id : {kHeaderFileId, kDayFileId, kArchiveFileId}) {
        if (used[id] && !io::Sync(fds.of(id))) return false;
    }
    return true;
}

// Opens, for writing, every data file the records name.
bool OpenForRecords(DataFds& fds, const std::vector<JournalRecord>& records, std::uint8_t& failed) {
    for (const JournalRecord& r : records) {
        if (fds.of(r.file) >= 0) continue;
        fds.of(r.file) = ::open(FileName(r.file), O_RDWR | O_CLOEXEC);
        if (fds.of(r.file) < 0 && r.file == kArchiveFileId && errno == ENOENT) continue;
        if (fds.of(r.file) < 0) {
            failed = r.file;
            return false;
        }
    }
    return true;
}

// Puts the original records back and removes the journal.
bool RollBack(const std::vector<JournalRecord>& originals, DataFds& fds) {
    return WriteRecords(fds, originals) && io::Remove(kJournalFile) && io::SyncDirectory(".");
}

std::string Upper(const char* name) {
    std::string s = name;
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

// The staged archived days as the archive's bytes, the file's header first
// when the archive is still empty.
std::vector<std::uint8_t> ArchiveAppend(const std::vector<ArchivedDay>& days, off_t length) {
    std::vector<std::uint8_t> out;
    if (length == 0) {
        const archive::FileHeaderBytes h = archive::EncodeFileHeader();
        out.insert(out.end(), h.begin(), h.end());
    }
    for (const ArchivedDay& d : days) {
        const archive::RecordBytes r = archive::EncodeRecord(d.headerRecNo, d.bytes);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

bool SameFile(int a, std::FILE* b) {
    if (!b) return true;
    struct stat sa {}, sb {};
    if (::fstat(a, &sa) != 0 || ::fstat(fileno(b), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

// ---- staging -------------------------------------------------------------------

bool ChangeReadHeader(StockChange& c, long recNo, StockHeader& out) {
    auto it = c.headers.find(recNo);
    if (it != c.headers.end()) {
        out = DecodeHeader(it->second);
        return true;
    }
    return c.hdr && ReadHeader(*c.hdr, recNo, out);
}

void ChangeWriteHeader(StockChange& c, long recNo, const StockHeader& h) {
    if (recNo < 1) {
        c.invalid = true;
        return;
    }
    c.headers[recNo] = EncodeHeader(h);
}

bool ChangeReadSlot(StockChange& c, int baseRecord, int slot, DayRecord& out) {
    if (baseRecord < 1 || slot < 0 || slot >= kSlots) return false;
    long recNo = SlotRecord(baseRecord, slot);
    auto it = c.days.find(recNo);
    if (it != c.days.end()) {
        out = DecodeDay(it->second);
        return true;
    }
    return c.dat && ReadDay(*c.dat, recNo, out);
}

void ChangeWriteSlot(StockChange& c, int baseRecord, int slot, const DayRecord& d) {
    if (baseRecord < 1 || slot < 0 || slot >= kSlots) {
        c.invalid = true;
        return;
    }
    c.days[SlotRecord(baseRecord, slot)] = EncodeDay(d);
}

void ChangeArchiveDay(StockChange& c, long headerRecNo, const DayRecord& d) {
    if (!archive::Archivable(d)) return;
    if (headerRecNo < 1) {
        c.invalid = true;
        return;
    }
    c.archived.push_back({headerRecNo, EncodeDay(d)});
}

// ---- commit ----------------------------------------------------------------------

bool CommitChange(StockChange& c, std::string& error) {
    error.clear();
    std::vector<JournalRecord> changed;   // the new bytes, in file order
    for (const auto& [recNo, bytes] : c.headers)
        changed.push_back({kHeaderFileId, static_cast<std::uint32_t>(recNo), {bytes.begin(), bytes.end()}});
    for (const auto& [recNo, bytes] : c.days)
        changed.push_back({kDayFileId, static_cast<std::uint32_t>(recNo), {bytes.begin(), bytes.end()}});
    const std::vector<ArchivedDay> archived = std::move(c.archived);
    const bool invalid = c.invalid;
    c.headers.clear();
    c.days.clear();
    c.archived.clear();
    c.invalid = false;
    if (invalid) {
        error = "A RECORD OUTSIDE THE STOCK'S SLOTS WAS TO BE WRITTEN";
        return false;
    }
    if (changed.empty() && archived.empty()) return true;
    for (const JournalRecord& r : changed) {
        if (r.recNo > INT32_MAX / static_cast<std::uint32_t>(RecordLength(r.file))) {
            error = "A RECORD OUTSIDE THE STOCK'S SLOTS WAS TO BE WRITTEN";
            return false;
        }
    }

    // A journal left by an earlier change (one whose roll-back failed too) is
    // dealt with first: writing a new one over it would lose the bytes it
    // keeps. The staged records were then read from the half-changed files,
    // so this change is not made.
    switch (RecoverStockFiles(error)) {
    case RecoverResult::Clean: break;
    case RecoverResult::Failed: return false;
    case RecoverResult::RolledBack:
        error = "AN UNFINISHED CHANGE WAS UNDONE; NOTHING WAS CHANGED";
        return false;
    }

    DataFds fds;
    std::uint8_t failedFile = 0;
    if (!OpenForRecords(fds, changed, failedFile)) {
        error = Upper(FileName(failedFile)) + " CANNOT BE OPENED FOR WRITING";
        return false;
    }
    for (std::uint8_t id : {kHeaderFileId, kDayFileId}) {
        if (fds.of(id) >= 0 && !SameFile(fds.of(id), id == kHeaderFileId ? (c.hdr ? c.hdr->file : nullptr)
                                                                            : (c.dat ? c.dat->file : nullptr))) {
            error = Upper(FileName(id)) + " WAS REPLACED WHILE IT WAS OPEN";
            return false;
        }
    }

    // The bytes as they stand now; every record must already exist, so a
    // roll-back never has to shorten a file.
    std::vector<JournalRecord> originals;
    for (const JournalRecord& r : changed) {
        struct stat st {};
        const int fd = fds.of(r.file);
        if (::fstat(fd, &st) != 0) {
            error = Upper(FileName(r.file)) + " CANNOT BE READ";
            return false;
        }
        if (Offset(r) + static_cast<off_t>(r.bytes.size()) > st.st_size) {
            error = Upper(FileName(r.file)) + " IS TOO SHORT FOR THIS STOCK";
            return false;
        }
        JournalRecord o{r.file, r.recNo, std::vector<std::uint8_t>(r.bytes.size())};
        if (!ReadAt(fd, o.bytes.data(), o.bytes.size(), Offset(r))) {
            error = Upper(FileName(r.file)) + " CANNOT BE READ";
            return false;
        }
        originals.push_back(std::move(o));
    }

    // The archive: opened (made when missing: an empty file is an empty
    // archive), checked, and its length kept so that a roll-back cuts off
    // what this change appends.
    std::vector<std::uint8_t> archiveBytes;
    off_t archiveLength = 0;
    if (!archived.empty()) {
        int& afd = fds.of(kArchiveFileId);
        afd = ::open(archive::kArchiveFile, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (afd < 0) {
            error = Upper(archive::kArchiveFile) + " CANNOT BE OPENED FOR WRITING";
            return false;
        }
        if (!archive::CheckForAppend(afd, archiveLength, error)) {
            error += "; NOTHING WAS CHANGED";
            return false;
        }
        archiveBytes = ArchiveAppend(archived, archiveLength);
        originals.push_back(ArchiveLengthRecord(archiveLength));
    }

    // The journal, synced, and its directory entry synced.
    {
        std::vector<std::uint8_t> journal = EncodeJournal(originals);
        int jfd = io::CreateExclusive(kJournalFile);
        if (jfd < 0) {
            error = "THE JOURNAL STOCK.JNL CANNOT BE CREATED";
            return false;
        }
        bool ok = io::WriteAt(jfd, journal.data(), journal.size(), 0) && io::Sync(jfd);
        ok = (::close(jfd) == 0) && ok;
        ok = ok && io::SyncDirectory(".");
        if (!ok) {
            // No data record was touched; a journal left behind (complete or
            // cut short) only ever puts back the same bytes.
            io::Remove(kJournalFile);
            error = "WRITING THE JOURNAL STOCK.JNL FAILED";
            return false;
        }
    }

    // The archived days and the records, then the commit point: the journal goes.
    bool written = true;
    if (!archiveBytes.empty()) {
        written = io::WriteAt(fds.of(kArchiveFileId), archiveBytes.data(), archiveBytes.size(),
                              archiveLength);
    }
    written = written && WriteRecords(fds, changed);
    if (written && !archiveBytes.empty()) written = io::Sync(fds.of(kArchiveFileId));
    if (written && io::Remove(kJournalFile)) {
        // The removal is done; a sync of the directory only makes it last
        // through a power cut, and without it the change is rolled back
        // then, which still leaves whole files.
        io::SyncDirectory(".");
        return true;
    }
    if (RollBack(originals, fds)) {
        error = "WRITING THE STOCK FILES FAILED; NOTHING WAS CHANGED";
    } else {
        error = "WRITING FAILED; UNDONE WHEN THE FILES ARE NEXT OPENED";
    }
    return false;
}

// ---- recovery ----------------------------------------------------------------------

RecoverResult RecoverStockFiles(std::string& error) {
    error.clear();
    struct stat st {};
    if (::lstat(kJournalFile, &st) != 0) {
        if (errno == ENOENT) return RecoverResult::Clean;
        error = "STOCK.JNL CANNOT BE READ";
        return RecoverResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "STOCK.JNL IS NOT A PLAIN FILE";
        return RecoverResult::Failed;
    }

    std::vector<std::uint8_t> bytes;
    bool complete = false;
    if (st.st_size <= kJournalLimit) {
        int fd = ::open(kJournalFile, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            error = "STOCK.JNL CANNOT BE READ";
            return RecoverResult::Failed;
        }
        bytes.resize(static_cast<std::size_t>(st.st_size));
        bool read = ReadAt(fd, bytes.data(), bytes.size(), 0);
        ::close(fd);
        if (!read) {
            error = "STOCK.JNL CANNOT BE READ";
            return RecoverResult::Failed;
        }
        std::vector<JournalRecord> records;
        complete = DecodeJournal(bytes, records);
        if (complete) {
            DataFds fds;
            std::uint8_t failedFile = 0;
            if (!OpenForRecords(fds, records, failedFile)) {
                error = "AN UNFINISHED CHANGE CANNOT BE UNDONE: " + Upper(FileName(failedFile));
                return RecoverResult::Failed;
            }
            if (!RollBack(records, fds)) {
                error = "AN UNFINISHED CHANGE CANNOT BE UNDONE";
                return RecoverResult::Failed;
            }
            return RecoverResult::RolledBack;
        }
    }
    // Cut short while it was written: no data record was touched yet.
    if (!io::Remove(kJournalFile) || !io::SyncDirectory(".")) {
        error = "STOCK.JNL CANNOT BE REMOVED";
        return RecoverResult::Failed;
    }
    return RecoverResult::RolledBack;
}

}  // namespace stockdb
