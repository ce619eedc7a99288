// Whole-or-nothing changes to stock.hdr and stock.dat (and appends to
// stock.arc) through a rollback journal.
//
// stock.jnl (version 2) holds what a change found and what it writes:
//   "VXSJ", version (u16: 2), total length of the journal (u32) and the
//       same length with every bit inverted (u32),
//   file count (u8); per file: file id (u8: 1 stock.hdr, 2 stock.dat,
//       3 stock.arc), size before the change (u64), size after it (u64);
//   record count (u32); per record: file id (u8), record number (u32),
//       length (u16: 26 or 34), the original bytes, the new bytes;
//   FNV-1a checksum (u32) of everything before it.
// All numbers little-endian. The file table and the new bytes tie the
// journal to the files it was made from: recovery applies it only when every
// file's size lies between its sizes before and after the change, and every
// record holds, byte by byte, its original or its new bytes (a power cut may
// tear a record between the two). A journal from another folder or another
// state of these files fails that test and is kept aside, not applied.
//
// Cut short or damaged: the journal is written from its start in one go and
// synced before any data record is touched, so a journal shorter than its
// length field was cut off while it was written and the data files are as
// they were: it is dropped. The inverted copy of the length makes sure the
// length itself is whole before it is believed. One that has its full length but fails its
// checksum (or any other test) was damaged after it was complete, when the
// records may have changed already: it is kept aside for the user.
//
// Version 1 journals (no length, no file table, no new bytes) are read and
// applied as they always were, so one left by an earlier release of the
// family is still rolled back.
//
// The order of a commit: journal written and synced, directory synced (the
// journal is now "hot"); records written and appends made; data files
// synced; journal removed (the commit point); directory synced. Recovery
// writes a hot journal's original records back, cuts appended files back to
// their former size, syncs, and removes it; it only ever restores the state
// before, so running it again after an interruption gives the same files.
#include "common/stocktxn.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/archive.h"
#include "common/checksum.h"
#include "common/folderlock.h"
#include "common/stockio.h"

namespace stockdb {
namespace {

constexpr std::uint8_t kMagic[4] = {'V', 'X', 'S', 'J'};
constexpr std::uint16_t kVersion1 = 1;
constexpr std::uint16_t kVersion = 2;
constexpr std::size_t kPrefixSize = 4 + 2 + 4 + 4;   // magic, version, length, inverted length
constexpr int kFileIds = 4;                       // ids 1..3 in use
// A journal of this program is a few kilobytes; a file far larger is not one.
constexpr off_t kJournalLimit = 16 * 1024 * 1024;

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

std::uint32_t GetU32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

std::uint64_t GetU64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

// One record of a journal: where it lives, the bytes to put back there and
// (version 2) the bytes the change writes there.
struct JournalRecord {
    std::uint8_t file = 0;
    std::uint32_t recNo = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> after;
};

// One entry of the file table: a file the change touches and its sizes.
struct JournalFile {
    std::uint8_t id = 0;
    std::uint64_t sizeBefore = 0;
    std::uint64_t sizeAfter = 0;
};

struct Journal {
    std::vector<JournalFile> files;   // empty in a version 1 journal
    std::vector<JournalRecord> records;
};

bool InPlaceFile(std::uint8_t id) { return id == kHeaderFileId || id == kDayFileId; }
bool KnownFile(std::uint8_t id) { return InPlaceFile(id) || id == kArchiveFileId; }
const char* FileName(std::uint8_t id) {
    switch (id) {
    case kHeaderFileId: return kHeaderFile;
    case kDayFileId: return kDayFile;
    default: return "stock.arc";
    }
}
int RecordLength(std::uint8_t id) { return id == kHeaderFileId ? kHeaderSize : kDaySize; }
off_t Offset(const JournalRecord& r) {
    return static_cast<off_t>(r.recNo - 1) * static_cast<off_t>(r.bytes.size());
}

std::vector<std::uint8_t> EncodeJournal(const Journal& j) {
    std::size_t size = kPrefixSize + 1 + 17 * j.files.size() + 4 + 4;
    for (const JournalRecord& r : j.records) size += 7 + r.bytes.size() + r.after.size();
    std::vector<std::uint8_t> out;
    out.reserve(size);
    out.assign(std::begin(kMagic), std::end(kMagic));
    PutU16(out, kVersion);
    PutU32(out, 0);   // the length and its inverse, filled in below
    PutU32(out, 0);
    out.push_back(static_cast<std::uint8_t>(j.files.size()));
    for (const JournalFile& f : j.files) {
        out.push_back(f.id);
        PutU64(out, f.sizeBefore);
        PutU64(out, f.sizeAfter);
    }
    PutU32(out, static_cast<std::uint32_t>(j.records.size()));
    for (const JournalRecord& r : j.records) {
        out.push_back(r.file);
        PutU32(out, r.recNo);
        PutU16(out, static_cast<std::uint16_t>(r.bytes.size()));
        out.insert(out.end(), r.bytes.begin(), r.bytes.end());
        out.insert(out.end(), r.after.begin(), r.after.end());
    }
    const auto length = static_cast<std::uint32_t>(out.size() + 4);
    for (int i = 0; i < 4; ++i) {
        out[6 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
        out[10 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(~length >> (8 * i));
    }
    PutU32(out, Fnv1a(out.data(), out.size()));
    return out;
}

// Reads the records of a journal body from `pos` up to `end`; `withAfter`
// for version 2. False when they do not add up.
bool DecodeRecords(const std::vector<std::uint8_t>& in, std::size_t pos, std::size_t end, bool withAfter,
                   std::vector<JournalRecord>& records) {
    if (end - pos < 4) return false;
    const std::uint32_t count = GetU32(&in[pos]);
    pos += 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (end - pos < 7) return false;
        JournalRecord r;
        r.file = in[pos];
        r.recNo = GetU32(&in[pos + 1]);
        const auto length = static_cast<std::size_t>(in[pos + 5] | (in[pos + 6] << 8));
        pos += 7;
        if (!InPlaceFile(r.file)) return false;
        if (length != static_cast<std::size_t>(RecordLength(r.file)) || r.recNo < 1) return false;
        const std::size_t stored = withAfter ? 2 * length : length;
        if (end - pos < stored) return false;
        const auto at = in.begin() + static_cast<std::ptrdiff_t>(pos);
        r.bytes.assign(at, at + static_cast<std::ptrdiff_t>(length));
        if (withAfter) r.after.assign(at + static_cast<std::ptrdiff_t>(length), at + static_cast<std::ptrdiff_t>(stored));
        pos += stored;
        records.push_back(std::move(r));
    }
    return pos == end;
}

// What the bytes of a stock.jnl are.
enum class JournalState { Whole, CutShort, Damaged };

JournalState DecodeJournal(const std::vector<std::uint8_t>& in, Journal& j) {
    j = Journal{};
    const std::size_t n = in.size();
    // Shorter than magic and version: cut short if what is there is their
    // start, else no journal of this program.
    if (n < 6) {
        for (std::size_t i = 0; i < n && i < 4; ++i)
            if (in[i] != kMagic[i]) return JournalState::Damaged;
        return JournalState::CutShort;
    }
    for (std::size_t i = 0; i < 4; ++i)
        if (in[i] != kMagic[i]) return JournalState::Damaged;
    const int version = in[4] | (in[5] << 8);
    if (version == kVersion1) {
        // No length field: a journal that does not add up is taken as cut
        // short, as this version always was.
        if (n < 4 + 2 + 4 + 4) return JournalState::CutShort;
        if (GetU32(&in[n - 4]) != Fnv1a(in.data(), n - 4)) return JournalState::CutShort;
        return DecodeRecords(in, 6, n - 4, false, j.records) ? JournalState::Whole : JournalState::CutShort;
    }
    if (version != kVersion) return JournalState::Damaged;
    if (n < kPrefixSize) return JournalState::CutShort;
    const std::uint32_t length = GetU32(&in[6]);
    if (GetU32(&in[10]) != ~length) return JournalState::Damaged;
    if (n < length) return JournalState::CutShort;
    if (n > length || length < kPrefixSize + 1 + 4 + 4) return JournalState::Damaged;
    if (GetU32(&in[n - 4]) != Fnv1a(in.data(), n - 4)) return JournalState::Damaged;

    std::size_t pos = kPrefixSize;
    const std::size_t end = n - 4;
    const std::size_t fileCount = in[pos++];
    bool seen[kFileIds] = {};
    for (std::size_t i = 0; i < fileCount; ++i) {
        if (end - pos < 17) return JournalState::Damaged;
        JournalFile f{in[pos], GetU64(&in[pos + 1]), GetU64(&in[pos + 9])};
        pos += 17;
        if (!KnownFile(f.id) || seen[f.id]) return JournalState::Damaged;
        if (f.sizeAfter < f.sizeBefore || (InPlaceFile(f.id) && f.sizeAfter != f.sizeBefore))
            return JournalState::Damaged;
        seen[f.id] = true;
        j.files.push_back(f);
    }
    if (!DecodeRecords(in, pos, end, true, j.records)) return JournalState::Damaged;
    for (const JournalRecord& r : j.records) {
        // Every record lies within its file as the table gives it.
        const JournalFile* f = nullptr;
        for (const JournalFile& e : j.files)
            if (e.id == r.file) f = &e;
        if (!f) return JournalState::Damaged;
        if (static_cast<std::uint64_t>(Offset(r)) + r.bytes.size() > f->sizeBefore) return JournalState::Damaged;
    }
    return JournalState::Whole;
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

// The data files opened for writing by this module, by file id.
struct DataFds {
    int fd[kFileIds] = {-1, -1, -1, -1};
    ~DataFds() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    int& of(std::uint8_t id) { return fd[id]; }
};

// Writes the records back and syncs the files written.
bool WriteRecords(DataFds& fds, const std::vector<JournalRecord>& records) {
    bool used[kFileIds] = {};
    for (const JournalRecord& r : records) {
        if (!io::WriteAt(fds.of(r.file), r.bytes.data(), r.bytes.size(), Offset(r))) return false;
        used[r.file] = true;
    }
    for (std::uint8_t id : {kHeaderFileId, kDayFileId}) {
        if (used[id] && !io::Sync(fds.of(id))) return false;
    }
    return true;
}

// Opens, for writing, every data file the records name.
bool OpenForRecords(DataFds& fds, const std::vector<JournalRecord>& records, std::uint8_t& failed) {
    for (const JournalRecord& r : records) {
        if (fds.of(r.file) >= 0) continue;
        fds.of(r.file) = ::open(FileName(r.file), O_RDWR | O_CLOEXEC);
        if (fds.of(r.file) < 0) {
            failed = r.file;
            return false;
        }
    }
    return true;
}

// Cuts every append-only file of the table back to its size before the
// change and syncs it. A file that is not there and had no bytes before is
// as it was.
bool CutBack(DataFds& fds, const std::vector<JournalFile>& files) {
    for (const JournalFile& f : files) {
        if (InPlaceFile(f.id)) continue;
        int fd = fds.of(f.id);
        if (fd < 0) {
            fd = ::open(FileName(f.id), O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                if (errno == ENOENT && f.sizeBefore == 0) continue;
                return false;
            }
            fds.of(f.id) = fd;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) return false;
        if (static_cast<std::uint64_t>(st.st_size) == f.sizeBefore) continue;
        if (!io::Truncate(fd, static_cast<off_t>(f.sizeBefore)) || !io::Sync(fd)) return false;
    }
    return true;
}

// Puts the original records back, cuts appends off and removes the journal.
bool RollBack(const Journal& j, DataFds& fds) {
    return WriteRecords(fds, j.records) && CutBack(fds, j.files) && io::Remove(kJournalFile) &&
           io::SyncDirectory(".");
}

std::string Upper(const char* name) {
    std::string s = name;
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

bool SameFile(int a, std::FILE* b) {
    if (!b) return true;
    struct stat sa {}, sb {};
    if (::fstat(a, &sa) != 0 || ::fstat(fileno(b), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether the files are in a state the journal's change passes through:
// each file's size between its sizes before and after, each record holding
// at every byte its original or its new value. Match, or Mismatch with what
// does not match in `why`, or Unreadable when a record cannot be read.
enum class Fit { Match, Mismatch, Unreadable };

Fit CheckFiles(const Journal& j, std::string& why) {
    for (const JournalFile& f : j.files) {
        // A file missing or not a plain file is no sign of another database:
        // the journal stays where it is until the file is back.
        struct stat st {};
        if (::stat(FileName(f.id), &st) != 0 && errno == ENOENT && f.sizeBefore == 0) continue;
        if (::stat(FileName(f.id), &st) != 0 || !S_ISREG(st.st_mode)) {
            why = "AN UNFINISHED CHANGE CANNOT BE UNDONE: " + Upper(FileName(f.id));
            return Fit::Unreadable;
        }
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (size < f.sizeBefore || size > f.sizeAfter) {
            why = "STOCK.JNL DOES NOT MATCH " + Upper(FileName(f.id));
            return Fit::Mismatch;
        }
    }
    for (const JournalRecord& r : j.records) {
        if (r.after.empty()) continue;   // version 1: nothing to compare with
        const int fd = ::open(FileName(r.file), O_RDONLY | O_CLOEXEC);
        std::vector<std::uint8_t> now(r.bytes.size());
        const bool read = fd >= 0 && ReadAt(fd, now.data(), now.size(), Offset(r));
        if (fd >= 0) ::close(fd);
        if (!read) {
            why = "AN UNFINISHED CHANGE CANNOT BE UNDONE: " + Upper(FileName(r.file));
            return Fit::Unreadable;
        }
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i] != r.bytes[i] && now[i] != r.after[i]) {
                why = "STOCK.JNL DOES NOT MATCH " + Upper(FileName(r.file));
                return Fit::Mismatch;
            }
        }
    }
    return Fit::Match;
}

// Renames the journal to the first free stock.jnl.bad name, never over an
// earlier one (the folder's lock keeps any other program of the family out
// meanwhile). Empty on failure.
std::string KeepAside() {
    for (int n = 1; n < 1000; ++n) {
        const std::string name =
            n == 1 ? std::string(kBadJournalFile) : std::string(kBadJournalFile) + "." + std::to_string(n);
        struct stat st {};
        if (::lstat(name.c_str(), &st) == 0) continue;
        if (errno != ENOENT) return "";
        if (!io::Rename(kJournalFile, name.c_str()) || !io::SyncDirectory(".")) return "";
        return name;
    }
    return "";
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

void ChangeAppend(StockChange& c, std::uint8_t fileId, const std::vector<std::uint8_t>& bytes) {
    if (fileId != kArchiveFileId) {
        c.invalid = true;
        return;
    }
    if (bytes.empty()) return;
    std::vector<std::uint8_t>& staged = c.appends[fileId];
    staged.insert(staged.end(), bytes.begin(), bytes.end());
}

void ChangeArchiveDay(StockChange& c, long headerRecNo, const DayRecord& d) {
    if (!archive::Archivable(d)) return;
    if (headerRecNo < 1) {
        c.invalid = true;
        return;
    }
    const archive::RecordBytes r = archive::EncodeRecord(headerRecNo, EncodeDay(d));
    ChangeAppend(c, kArchiveFileId, std::vector<std::uint8_t>(r.begin(), r.end()));
}

// ---- commit ----------------------------------------------------------------------

bool CommitChange(StockChange& c, std::string& error) {
    error.clear();
    std::vector<JournalRecord> changed;   // the new bytes, in file order
    for (const auto& [recNo, bytes] : c.headers)
        changed.push_back({kHeaderFileId, static_cast<std::uint32_t>(recNo), {bytes.begin(), bytes.end()}, {}});
    for (const auto& [recNo, bytes] : c.days)
        changed.push_back({kDayFileId, static_cast<std::uint32_t>(recNo), {bytes.begin(), bytes.end()}, {}});
    std::map<std::uint8_t, std::vector<std::uint8_t>> appends = std::move(c.appends);
    const bool invalid = c.invalid;
    c.headers.clear();
    c.days.clear();
    c.appends.clear();
    c.invalid = false;
    if (invalid) {
        error = "A RECORD OUTSIDE THE STOCK'S SLOTS WAS TO BE WRITTEN";
        return false;
    }
    if (changed.empty() && appends.empty()) return true;
    // A program of the family holds the folder's lock from its start; a tool
    // or a test holds it for the change. Another family's change is never
    // written over.
    folderlock::ScopedHold hold;
    if (!hold.ok()) {
        error = hold.error();
        return false;
    }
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
    case RecoverResult::KeptAside:
        error = error.substr(0, error.find('\n'));
        return false;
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

    // The journal: the file table, then the bytes of every record as they
    // stand now and as the change writes them. Every record must already
    // exist, so a roll-back never has to shorten stock.hdr or stock.dat.
    Journal journal;
    bool inTable[kFileIds] = {};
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
        if (!inTable[r.file]) {
            const auto size = static_cast<std::uint64_t>(st.st_size);
            journal.files.push_back({r.file, size, size});
            inTable[r.file] = true;
        }
        JournalRecord o{r.file, r.recNo, std::vector<std::uint8_t>(r.bytes.size()), r.bytes};
        if (!ReadAt(fd, o.bytes.data(), o.bytes.size(), Offset(r))) {
            error = Upper(FileName(r.file)) + " CANNOT BE READ";
            return false;
        }
        journal.records.push_back(std::move(o));
    }
    // An append-only file is created when it is not there yet; its length
    // now is where the appended bytes go.
    for (auto& [id, bytes] : appends) {
        fds.of(id) = ::open(FileName(id), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        struct stat st {};
        if (fds.of(id) < 0 || ::fstat(fds.of(id), &st) != 0) {
            error = Upper(FileName(id)) + " CANNOT BE OPENED FOR WRITING";
            return false;
        }
        if (id == kArchiveFileId) {
            // Nothing is ever added to a damaged archive; an empty one gets
            // the file's header before its first day.
            off_t length = 0;
            if (!archive::CheckForAppend(fds.of(id), length, error)) {
                error += "; NOTHING WAS CHANGED";
                return false;
            }
            if (length == 0) {
                const archive::FileHeaderBytes h = archive::EncodeFileHeader();
                bytes.insert(bytes.begin(), h.begin(), h.end());
            }
        }
        const auto size = static_cast<std::uint64_t>(st.st_size);
        journal.files.push_back({id, size, size + bytes.size()});
    }

    // The journal, synced, and its directory entry synced.
    {
        std::vector<std::uint8_t> bytes = EncodeJournal(journal);
        int jfd = io::CreateExclusive(kJournalFile);
        if (jfd < 0) {
            error = "THE JOURNAL STOCK.JNL CANNOT BE CREATED";
            return false;
        }
        bool ok = io::WriteAt(jfd, bytes.data(), bytes.size(), 0) && io::Sync(jfd);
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

    // The records and the appends, then the commit point: the journal goes.
    bool written = WriteRecords(fds, changed);
    for (const JournalFile& f : journal.files) {
        if (!written || InPlaceFile(f.id)) continue;
        const std::vector<std::uint8_t>& bytes = appends[f.id];
        written = io::WriteAt(fds.of(f.id), bytes.data(), bytes.size(), static_cast<off_t>(f.sizeBefore)) &&
                  io::Sync(fds.of(f.id));
    }
    if (written && io::Remove(kJournalFile)) {
        // The removal is done; a sync of the directory only makes it last
        // through a power cut, and without it the change is rolled back
        // then, which still leaves whole files.
        io::SyncDirectory(".");
        return true;
    }
    if (RollBack(journal, fds)) {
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
    // A journal is only ever rolled back under the folder's lock: while
    // another family holds it, its journal is the live record of a change
    // under way, not one left by a dead process.
    folderlock::ScopedHold hold;
    if (!hold.ok()) {
        error = hold.error();
        return RecoverResult::Failed;
    }
    if (::lstat(kJournalFile, &st) != 0) {
        if (errno == ENOENT) return RecoverResult::Clean;   // its change ended meanwhile
        error = "STOCK.JNL CANNOT BE READ";
        return RecoverResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "STOCK.JNL IS NOT A PLAIN FILE";
        return RecoverResult::Failed;
    }

    Journal journal;
    JournalState state = JournalState::Damaged;   // far too large to be one
    std::string why = "STOCK.JNL IS DAMAGED";
    if (st.st_size <= kJournalLimit) {
        int fd = ::open(kJournalFile, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            error = "STOCK.JNL CANNOT BE READ";
            return RecoverResult::Failed;
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
        bool read = ReadAt(fd, bytes.data(), bytes.size(), 0);
        ::close(fd);
        if (!read) {
            error = "STOCK.JNL CANNOT BE READ";
            return RecoverResult::Failed;
        }
        state = DecodeJournal(bytes, journal);
        if (state == JournalState::Whole) {
            switch (CheckFiles(journal, why)) {
            case Fit::Match: break;
            case Fit::Mismatch: state = JournalState::Damaged; break;
            case Fit::Unreadable: error = why; return RecoverResult::Failed;
            }
        }
    }

    switch (state) {
    case JournalState::Whole: {
        DataFds fds;
        std::uint8_t failedFile = 0;
        if (!OpenForRecords(fds, journal.records, failedFile)) {
            error = "AN UNFINISHED CHANGE CANNOT BE UNDONE: " + Upper(FileName(failedFile));
            return RecoverResult::Failed;
        }
        if (!RollBack(journal, fds)) {
            error = "AN UNFINISHED CHANGE CANNOT BE UNDONE";
            return RecoverResult::Failed;
        }
        return RecoverResult::RolledBack;
    }
    case JournalState::CutShort:
        // Cut short while it was written: no data record was touched yet.
        if (!io::Remove(kJournalFile) || !io::SyncDirectory(".")) {
            error = "STOCK.JNL CANNOT BE REMOVED";
            return RecoverResult::Failed;
        }
        return RecoverResult::RolledBack;
    case JournalState::Damaged: break;
    }
    // Not applied, and not dropped either: the user decides what it is.
    const std::string kept = KeepAside();
    if (kept.empty()) {
        error = why + "; IT CANNOT BE KEPT ASIDE";
        return RecoverResult::Failed;
    }
    error = why + "\nSTOCK.JNL KEPT AS " + Upper(kept.c_str()) + "; NOTHING WAS WRITTEN";
    return RecoverResult::KeptAside;
}

}  // namespace stockdb
