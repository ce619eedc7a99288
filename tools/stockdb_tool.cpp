// stockdb: creates and inspects the stocks of the database in the current
// directory (stock.idx, stock.hdr, stock.dat, and the archive stock.arc). The
// four programs only read the list and write prices; making a stock, looking
// at or setting its raw records for demos and test fixtures, and taking a
// stock's history to and from CSV are done here.
//
// Exit status: 0 done; 2 refused (bad command line or a database the tool will
// not touch; nothing was written); 1 a file failed while being written.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "common/archive.h"
#include "common/atomicfile.h"
#include "common/chartsvg.h"
#include "common/datetext.h"
#include "common/folderlock.h"
#include "common/numtext.h"
#include "common/pricecsv.h"
#include "common/stockdb.h"
#include "common/stocktxn.h"
#include "platform/files.h"

namespace {

// Status 2 is what every Refuse call returns: bad arguments, an unknown stock, a damaged database,
// a busy folder or a failed recovery. Each of these ends the command before anything is written.
constexpr int kRefused = 2;
// Status 1 is for a write that failed part-way. main also uses it when Main throws, and when a run
// that returned 0 could not flush its standard output.
constexpr int kWriteFailed = 1;

// Printed on standard output for --help, -h or help. The rules it states (checks before writes,
// status 2 versus 1) are the ones the command functions below keep.
const char* const kUsage =
    "usage: stockdb COMMAND ...\n"
    "Creates and inspects the stocks in stock.idx, stock.hdr and stock.dat of the\n"
    "current directory.\n"
    "\n"
    "  stockdb add NAME [--long N] [--short N] [--lookback N] [--mode 1|2|3] [--signal 1|2|3]\n"
    "      Creates a stock and lists it last, making the three files when none of\n"
    "      them exists; a folder where only some of them exist is refused and\n"
    "      nothing is written. NAME has 1 to 10 printable characters, does not\n"
    "      begin or end with a blank and is not already listed (in any letter\n"
    "      case). --long and --short are the periods of the two averages (at\n"
    "      least 1; defaults 20 and 5), --lookback the days the signal test looks\n"
    "      back (0 to 98; default 5), --mode the entry mode (1 full price, 2 volume\n"
    "      and close, 3 close only; default 1), --signal the header's last signal\n"
    "      (default 2).\n"
    "      The header goes at the end of stock.hdr with a last close of 0; its\n"
    "      record number is added to stock.idx as a line ended by CR LF; the\n"
    "      stock's 100 slots go at the end of stock.dat, each with a date of 8\n"
    "      blanks, zero prices, volume and averages, and signal 3. At most 44\n"
    "      stocks can be listed. Prints the new stock's list number and records.\n"
    "\n"
    "  stockdb list\n"
    "      One line per listed stock in list order: list number, name, then\n"
    "      record= (stock.hdr record), base= (stock.dat record of slot 0), mode=,\n"
    "      long=, short=, lookback=, lastclose= and lastsignal=.\n"
    "\n"
    "  stockdb show NAME [--all]\n"
    "      The stock's 100 slots, slot 0 (oldest) first, one line each: slot=,\n"
    "      record= (stock.dat record), date=\"...\" (8 characters), high=, low=,\n"
    "      close=, volume=, long=, short= (the averages) and signal=.\n"
    "      With --all the days kept in the archive stock.arc come first, oldest\n"
    "      first, each as archived=N (1 the oldest) and the same fields.\n"
    "\n"
    "  stockdb export NAME [FILE] [--from DATE] [--to DATE]\n"
    "      The stock's whole history (archived days, then the slots), oldest first,\n"
    "      as CSV: the header Date,High,Low,Close,Volume,LongAverage,ShortAverage,\n"
    "      Signal, then a line per day with an ISO date (YYYY-MM-DD) and plain\n"
    "      decimals. Filler and blank inserted days are left out. --from and --to\n"
    "      (YYYY-MM-DD, MM/DD/YY or MM/DD/YYYY) keep the days between them, both\n"
    "      included. Written to FILE (replaced whole) or to standard output.\n"
    "\n"
    "  stockdb import NAME FILE [--skip-old]\n"
    "      Posts the days of a CSV file to the stock exactly as INFEED posts days\n"
    "      (averages, signals, slot moves, archive), oldest first, in one change\n"
    "      that lands whole or not at all. The header line names the columns in\n"
    "      any letter case and order: Date, High, Low, Close, Volume (others are\n"
    "      ignored), separated by commas, semicolons or tabs; quoted fields, a\n"
    "      UTF-8 byte-order mark and CR LF line ends are taken. Dates are\n"
    "      YYYY-MM-DD, MM/DD/YY or MM/DD/YYYY (1970 to 2069). A full-price stock\n"
    "      needs High, Low, Close and Volume with 0 < low <= close <= high; a\n"
    "      volume-and-close stock Close and Volume, a close-only stock Close: their\n"
    "      high and low are derived from the close as AMENDER derives them. Every\n"
    "      row is checked first: bad rows are listed with their line numbers and\n"
    "      nothing is written. Rows not newer than the stock's newest day are\n"
    "      refused the same way, unless --skip-old, which posts the others.\n"
    "\n"
    "  stockdb set NAME SLOT FIELD=VALUE...\n"
    "      Sets fields of slot SLOT (0 to 99) of the stock. FIELD is date (up to 8\n"
    "      printable characters, padded with blanks), high, low, close, volume,\n"
    "      long, short (decimal numbers such as 12.5, -3 or 1E+07) or signal (1, 2\n"
    "      or 3).\n"
    "\n"
    "  stockdb header NAME FIELD=VALUE...\n"
    "      Sets fields of the stock's header: lastclose (a decimal number) or\n"
    "      lastsignal (1, 2 or 3).\n"
    "\n"
    "  stockdb chart NAME FILE.svg [--days N]\n"
    "      Writes the stock's chart as an SVG picture to FILE.svg (replacing it\n"
    "      whole), its archived days first: title, price scale, one high-low bar\n"
    "      per day with the close marked, both averages, signal arrows, volume\n"
    "      (not for close-only stocks) and dates. --days N draws only the newest\n"
    "      N days (1 to 100000; default: all). Reads the stock files only.\n"
    "\n"
    "  stockdb --help\n"
    "      This text.\n"
    "\n"
    "While a program of the family works in the folder (it holds vx.lock), every\n"
    "command but --help is refused and nothing is read or written.\n"
    "\n"
    "NAME is matched exactly against the listed names. Every argument is checked\n"
    "before anything is written: on bad input the tool prints one line on stderr\n"
    "(import a line for each bad row), exits with status 2 and leaves the files as\n"
    "they were. Status 1 means a file failed while being written; 0 means done.\n";

// Messages quote arguments and stored names; their control bytes are escaped.
int Refuse(const std::string& message) {
    // Callers either return this value directly from a command or store it in their status
    // variable. Escaping keeps control bytes in names and arguments from reaching the terminal
    // raw.
    std::fprintf(stderr, "stockdb: %s\n", plat::EscapeText(message).c_str());
    return kRefused;
}

// A whole number written as an optional sign and decimal digits, nothing else.
bool ParseWhole(const std::string& text, int& out, bool& outOfRange) {
    // Reset first, so the caller only ever sees the flag from this call.
    outOfRange = false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    bool plus = first != last && *first == '+';
    if (plus) ++first;
    // std::from_chars takes no leading '+', so one plus is skipped here by hand. Empty text or a
    // lone "+" fails. "+-5" is refused, because without this check from_chars would read it as -5.
    if (first == last || (plus && *first == '-')) return false;
    auto [end, ec] = std::from_chars(first, last, out);
    // "99999999999" fails and sets outOfRange, which lets callers say "out of range" rather than
    // "not a whole number".
    if (ec == std::errc::result_out_of_range) outOfRange = true;
    // The whole text must be used: "7" gives 7, while "7x" and "7 " fail because end stops before
    // last.
    return ec == std::errc() && end == last;
}

// A decimal number a single holds: optional sign, digits, point, exponent.
// Infinities, NaN and values beyond the single range are refused.
bool ParseSingle(const std::string& text, float& out, bool& outOfRange) {
    // Same sign handling as ParseWhole. "+-1.5" is refused and "+1.5" is read as 1.5.
    outOfRange = false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    bool plus = first != last && *first == '+';
    if (plus) ++first;
    if (first == last || (plus && *first == '-')) return false;
    // Only digits, point, sign and exponent letters: keeps out "inf" and "nan".
    for (const char* p = first; p != last; ++p) {
        char c = *p;
        // Whitelisting these characters shuts out "inf", "nan" and hexadecimal forms, which
        // from_chars would otherwise accept for floats. "1E+07" passes.
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
            return false;
        }
    }
    // The general format takes both plain and exponent forms, so "12.5", "-3" and "1E+07"
    // (10000000) all parse. Text such as "1e99" overflows a float and comes back as
    // result_out_of_range.
    auto [end, ec] = std::from_chars(first, last, out, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) outOfRange = true;
    // Only a finite value that used every character counts as a success.
    return ec == std::errc() && end == last && std::isfinite(out);
}

// Only ASCII letters are changed. Other bytes pass through untouched, whatever the locale, so
// field names like "HIGH" or "High" match "high".
std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Prices print in the same number text that the CSV writer uses, so list and show output read like
// the files.
std::string Num(float v) { return CsvNumberText(v); }

// Reads the list; on a damaged database says so and gives false.
bool LoadList(stockdb::StockList& list, int& status) {
    // Any load error becomes a refusal carrying the library's own text; status is written only on
    // that path.
    stockdb::LoadResult r = stockdb::LoadStockIndexOrEmpty(list);
    if (r.error == stockdb::LoadError::None) return true;
    status = Refuse(stockdb::LoadErrorText(r));
    return false;
}

// FindStock gives 0 for a name that is not listed. List numbers start at 1, and that number
// indexes headers, names and recNo directly.
bool FindListed(const stockdb::StockList& list, const std::string& name, int& k, int& status) {
    k = stockdb::FindStock(list, name);
    if (k != 0) return true;
    status = Refuse("no stock named \"" + name + "\" is listed");
    return false;
}

// Splits FIELD=VALUE; false when there is no "=".
bool SplitAssignment(const std::string& arg, std::string& field, std::string& value) {
    // The first '=' splits, so a value may itself hold '=': "date=a=b" gives field "date" and
    // value "a=b". An empty field or an empty value still splits.
    std::size_t eq = arg.find('=');
    if (eq == std::string::npos) return false;
    // Only the field is lower-cased; the value is kept exactly as typed.
    field = Lower(arg.substr(0, eq));
    value = arg.substr(eq + 1);
    return true;
}

bool ParseNumberValue(const std::string& field, const std::string& value, float& out, int& status) {
    bool outOfRange = false;
    if (ParseSingle(value, out, outOfRange)) return true;
    // The message tells an overflow ("1e99") apart from text that is not a number at all ("abc").
    status = Refuse(field + ": \"" + value + "\"" +
                    (outOfRange ? " is out of range" : " is not a number"));
    return false;
}

bool ParseSignalValue(const std::string& field, const std::string& value, std::int16_t& out,
                      int& status) {
    int v = 0;
    bool outOfRange = false;
    // An overflowing number gets the same "not 1, 2 or 3" message as 0, 4 or "x".
    if (!ParseWhole(value, v, outOfRange) || v < 1 || v > 3) {
        status = Refuse(field + ": \"" + value + "\" is not 1, 2 or 3");
        return false;
    }
    out = static_cast<std::int16_t>(v);
    return true;
}

// args[0] is "add". Options may come before or after the one NAME. Each option takes the next
// argument as its value, and a repeated option keeps the last value. No range is checked here; the
// numbers go to AddStock as given.
int CmdAdd(const std::vector<std::string>& args) {
    std::string name;
    bool haveName = false;
    int longPeriod = 20, shortPeriod = 5, lookback = 5, mode = 1, signal = 2;
    struct Option {
        const char* flag;
        int* target;
    };
    // Each flag points at the local variable it overwrites. The defaults above are what AddStock
    // receives when a flag is not given.
    const Option options[] = {{"--long", &longPeriod}, {"--short", &shortPeriod},
                              {"--lookback", &lookback}, {"--mode", &mode}, {"--signal", &signal}};
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only "--" followed by more text counts as an option, so "-x" or a bare "--" is taken as
        // the NAME.
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            const Option* found = nullptr;
            for (const Option& o : options) {
                if (a == o.flag) found = &o;
            }
            if (!found) return Refuse("unknown option " + a);
            // The flag is the last argument, so there is no value to read.
            if (i + 1 >= args.size()) return Refuse(a + " needs a value");
            const std::string& v = args[++i];
            bool outOfRange = false;
            if (!ParseWhole(v, *found->target, outOfRange)) {
                return Refuse(a + ": \"" + v + "\"" +
                              (outOfRange ? " is out of range" : " is not a whole number"));
            }
        } else if (!haveName) {
            name = a;
            haveName = true;
        } else {
            return Refuse("unexpected argument \"" + a + "\"");
        }
    }
    if (!haveName) return Refuse("add needs a NAME");
    std::string error;
    bool writeFailed = false;
    // AddStock gives the new list number, or 0 with error set. writeFailed tells a failed write
    // (status 1) from a refusal (status 2).
    int k = stockdb::AddStock(name, longPeriod, shortPeriod, lookback, mode, signal, error,
                              &writeFailed);
    if (k == 0) {
        std::fprintf(stderr, "stockdb: %s\n", plat::EscapeText(error).c_str());
        return writeFailed ? kWriteFailed : kRefused;
    }
    stockdb::StockList list;
    // The list is read again only to print where the stock went. If that read fails, or k is
    // beyond the count, nothing is printed, but the stock was added and the status is still 0.
    if (stockdb::LoadStockIndexOrEmpty(list).error == stockdb::LoadError::None && k <= list.count) {
        auto i = static_cast<std::size_t>(k);
        std::printf("%s: list number %d, stock.hdr record %d, slots from stock.dat record %d\n",
                    plat::EscapeText(name).c_str(), k, list.recNo[i], list.headers[i].baseRecord);
    }
    return 0;
}

int CmdList(const std::vector<std::string>& args) {
    // args[0] is the command itself, so any second argument is extra.
    if (args.size() > 1) return Refuse("list takes no arguments");
    stockdb::StockList list;
    int status = 0;
    if (!LoadList(list, status)) return status;
    // Runs from 1 to count because the list arrays are indexed by list number.
    for (int k = 1; k <= list.count; ++k) {
        auto i = static_cast<std::size_t>(k);
        const stockdb::StockHeader& h = list.headers[i];
        std::printf("%2d %-10s record=%d base=%d mode=%d long=%d short=%d lookback=%d "
                    "lastclose=%s lastsignal=%d\n",
                    k, plat::EscapeText(list.names[i]).c_str(), list.recNo[i], h.baseRecord, h.entryMode,
                    h.longPeriod, h.shortPeriod, h.lookback, Num(h.lastClose).c_str(), h.lastSignal);
    }
    return 0;
}

std::string DayFields(const stockdb::DayRecord& d) {
    // The date is quoted and escaped, so a blank date of 8 spaces still shows as "        ".
    return "date=\"" + plat::EscapeText(d.date) + "\" high=" + Num(d.high) + " low=" + Num(d.low) +
           " close=" + Num(d.close) + " volume=" + Num(d.volume) + " long=" + Num(d.longAverage) +
           " short=" + Num(d.shortAverage) + " signal=" + std::to_string(d.signal);
}

int CmdShow(const std::vector<std::string>& args) {
    // --all is accepted only as the third argument: "show NAME --all" works, while "show --all
    // NAME" is refused with the usage line.
    const bool all = args.size() == 3 && args[2] == "--all";
    if (args.size() != 2 && !all) return Refuse("usage: stockdb show NAME [--all]");
    stockdb::StockList list;
    int status = 0, k = 0;
    if (!LoadList(list, status) || !FindListed(list, args[1], k, status)) return status;
    int base = list.headers[static_cast<std::size_t>(k)].baseRecord;
    std::string out;
    if (all) {
        std::vector<stockdb::DayRecord> archived;
        std::string error;
        // The archive is keyed by the stock's stock.hdr record number, not by its list number.
        if (!archive::ReadStockDays(archive::kArchiveFile, list.recNo[static_cast<std::size_t>(k)], archived,
                                    error)) {
            return Refuse(error);
        }
        for (std::size_t i = 0; i < archived.size(); ++i)
            out += "archived=" + std::to_string(i + 1) + " " + DayFields(archived[i]) + "\n";
    }
    // Everything is collected in out and printed only at the end, so a slot that fails to read
    // leaves standard output empty.
    stockdb::RecordFile dat;
    if (!stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, false)) {
        return Refuse("cannot open stock.dat");
    }
    for (int slot = 0; slot < stockdb::kSlots; ++slot) {
        stockdb::DayRecord d;
        if (!stockdb::ReadSlot(dat, base, slot, d)) {
            // The file is closed before refusing, on this path as on the normal one.
            stockdb::CloseRecords(dat);
            return Refuse("cannot read slot " + std::to_string(slot));
        }
        out += "slot=" + std::to_string(slot) + " record=" + std::to_string(stockdb::SlotRecord(base, slot)) +
               " " + DayFields(d) + "\n";
    }
    stockdb::CloseRecords(dat);
    std::fputs(out.c_str(), stdout);
    return 0;
}

bool ParseDateOption(const std::string& option, const std::string& text, long& key, int& status) {
    datetext::Date d;
    // Accepts YYYY-MM-DD, MM/DD/YY or MM/DD/YYYY; the parsed date is turned into a sortable key.
    if (!datetext::ParseDate(text, d)) {
        status = Refuse(option + ": \"" + text + "\" is not YYYY-MM-DD, MM/DD/YY or MM/DD/YYYY");
        return false;
    }
    key = datetext::DateKey(d);
    return true;
}

int CmdExport(const std::vector<std::string>& args) {
    std::vector<std::string> plain;
    // 0 stands for "not given". The order check further down compares the two keys only when both
    // are set.
    long fromKey = 0, toKey = 0;
    int status = 0;
    // Options may come anywhere; the remaining arguments are NAME and an optional FILE.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--from" || a == "--to") {
            if (i + 1 >= args.size()) return Refuse(a + " needs a date");
            // The ternary picks which key to fill; a second --from or --to overwrites the first.
            if (!ParseDateOption(a, args[++i], a == "--from" ? fromKey : toKey, status)) return status;
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            return Refuse("unknown option " + a);
        } else {
            plain.push_back(a);
        }
    }
    if (plain.empty() || plain.size() > 2) return Refuse("usage: stockdb export NAME [FILE] [--from DATE] [--to DATE]");
    // Refused before the database is touched. For example, --from 2024-03-01 --to 2024-02-01 fails
    // here.
    if (fromKey != 0 && toKey != 0 && fromKey > toKey) return Refuse("--from is after --to");
    stockdb::StockList list;
    int k = 0;
    if (!LoadList(list, status) || !FindListed(list, plain[0], k, status)) return status;
    const auto i = static_cast<std::size_t>(k);
    stockdb::RecordFile dat;
    if (!stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, false)) return Refuse("cannot open stock.dat");
    std::vector<stockdb::DayRecord> history;
    std::string error;
    // The archived days and the 100 slots are read as one history. stock.dat is closed before the
    // result is tested, so it is closed on both paths.
    const bool read = archive::ReadHistory(archive::kArchiveFile, dat, list.recNo[i], list.headers[i].baseRecord,
                                           history, error);
    stockdb::CloseRecords(dat);
    if (!read) return Refuse(error);
    std::size_t undated = 0;
    // undated counts the days left out because their date is not MM/DD/YY. They are reported on
    // stderr but do not change the status.
    const std::string csv = pricecsv::ExportCsv(history, fromKey, toKey, undated);
    if (undated > 0) {
        std::fprintf(stderr, "stockdb: %zu day(s) whose date is not MM/DD/YY left out\n", undated);
    }
    // With no FILE the CSV goes to standard output; main checks afterwards that it was flushed.
    if (plain.size() == 1) {
        std::fwrite(csv.data(), 1, csv.size(), stdout);
        return 0;
    }
    // The file is replaced as a whole by WriteFileAtomically. A failure there is a write failure,
    // status 1.
    if (!atomicfile::WriteFileAtomically(plain[1], csv, error)) {
        std::fprintf(stderr, "stockdb: %s\n", plat::EscapeText(error).c_str());
        return kWriteFailed;
    }
    return 0;
}

// Imported files are price histories: some megabytes at most.
constexpr std::size_t kImportLimit = 256u * 1024u * 1024u;

// --skip-old may come anywhere. Any other "--" argument is refused, and exactly NAME and FILE must
// remain.
int CmdImport(const std::vector<std::string>& args) {
    std::vector<std::string> plain;
    bool skipOld = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--skip-old") skipOld = true;
        else if (args[i].size() > 2 && args[i].compare(0, 2, "--") == 0) return Refuse("unknown option " + args[i]);
        else plain.push_back(args[i]);
    }
    if (plain.size() != 2) return Refuse("usage: stockdb import NAME FILE [--skip-old]");
    stockdb::StockList list;
    int status = 0, k = 0;
    if (!LoadList(list, status) || !FindListed(list, plain[0], k, status)) return status;
    const std::string& file = plain[1];
    std::string text;
    // Missing, not a plain file and too large each get their own message. Any other read error
    // falls to "cannot be read".
    switch (plat::ReadRegularFile(file, kImportLimit, text)) {
    case plat::FileError::None: break;
    case plat::FileError::Missing: return Refuse(file + ": no such file");
    case plat::FileError::NotAFile: return Refuse(file + ": not a plain file");
    case plat::FileError::TooLarge: return Refuse(file + ": larger than 256 MB");
    default: return Refuse(file + ": cannot be read");
    }

    // A progress line on a terminal, for files long enough to wait for.
    const bool showProgress = ::isatty(2) == 1;
    // Shown only when stderr is a terminal and there are at least 1000 days. Each call rewrites
    // the same line with \r. On the last day the line is cleared with ESC [ K, so the messages
    // that follow start on a clean line.
    auto progress = [&](std::size_t done, std::size_t total) {
        if (!showProgress || total < 1000) return;
        std::fprintf(stderr, "\rstockdb: posting day %zu of %zu", done, total);
        if (done == total) std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    };
    pricecsv::ImportReport report;
    // Import checks every row before writing and posts everything in one change. It reports the
    // problems and the old rows through report, whatever the result.
    const pricecsv::ImportStatus result =
        pricecsv::Import(list.recNo[static_cast<std::size_t>(k)], text, skipOld, report, progress);
    const std::string where = plat::EscapeText(file);
    for (const pricecsv::Problem& p : report.problems) {
        if (p.line > 0) {
            std::fprintf(stderr, "stockdb: %s: line %d: %s\n", where.c_str(), p.line, plat::EscapeText(p.reason).c_str());
        } else {
            std::fprintf(stderr, "stockdb: %s: %s\n", where.c_str(), plat::EscapeText(p.reason).c_str());
        }
    }
    // Old rows are listed in both modes; with --skip-old each is marked "(skipped)" and the rest
    // are posted.
    for (const pricecsv::Row& r : report.old) {
        std::fprintf(stderr, "stockdb: %s: line %d: %s is not newer than the stock's newest day %s%s\n", where.c_str(),
                     r.line, datetext::IsoDate(r.date).c_str(), report.newestStored.c_str(),
                     skipOld ? " (skipped)" : "");
    }
    switch (result) {
    case pricecsv::ImportStatus::Refused:
        // When the only reason for refusing was old rows, the message points to --skip-old as the
        // way to post the newer ones.
        if (report.problems.empty() && !report.old.empty()) {
            std::fprintf(stderr, "stockdb: %s: nothing imported (--skip-old posts the newer rows)\n", where.c_str());
        } else {
            std::fprintf(stderr, "stockdb: %s: nothing imported\n", where.c_str());
        }
        return kRefused;
    case pricecsv::ImportStatus::WriteFailed:
        std::fprintf(stderr, "stockdb: %s: nothing imported: %s\n", where.c_str(), plat::EscapeText(report.error).c_str());
        return kWriteFailed;
    case pricecsv::ImportStatus::Done: break;
    }
    // After a successful import the posted count is printed. The skipped count is added only when
    // some old rows were left out.
    std::printf("%s: %zu day(s) posted", plat::EscapeText(plain[0]).c_str(), report.posted);
    if (!report.old.empty()) std::printf(", %zu older row(s) skipped", report.old.size());
    std::printf("\n");
    return 0;
}

// The slot is read once, every FIELD=VALUE is applied to that copy in order, and the slot is
// written back once at the end. A bad assignment anywhere returns before stock.dat is opened for
// writing, and a repeated field keeps its last value.
int CmdSet(const std::vector<std::string>& args) {
    // Fewer than three arguments means NAME or SLOT is missing. Three means there is no
    // assignment.
    if (args.size() < 3) return Refuse("usage: stockdb set NAME SLOT FIELD=VALUE...");
    if (args.size() < 4) return Refuse("set needs at least one FIELD=VALUE");
    stockdb::StockList list;
    int status = 0, k = 0;
    if (!LoadList(list, status) || !FindListed(list, args[1], k, status)) return status;
    int slot = 0;
    bool outOfRange = false;
    // "-1", "100" and "5x" are all refused with one message, before any file is opened.
    if (!ParseWhole(args[2], slot, outOfRange) || slot < 0 || slot >= stockdb::kSlots) {
        return Refuse("slot \"" + args[2] + "\" is not a slot number from 0 to 99");
    }
    int base = list.headers[static_cast<std::size_t>(k)].baseRecord;
    stockdb::RecordFile dat;
    // Opened read-only for the read and closed at once. It is reopened for writing only after
    // every assignment has parsed.
    if (!stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, false)) {
        return Refuse("cannot open stock.dat");
    }
    stockdb::DayRecord d;
    bool read = stockdb::ReadSlot(dat, base, slot, d);
    stockdb::CloseRecords(dat);
    if (!read) return Refuse("cannot read slot " + args[2]);

    for (std::size_t i = 3; i < args.size(); ++i) {
        std::string field, value;
        if (!SplitAssignment(args[i], field, value)) {
            return Refuse("\"" + args[i] + "\" is not FIELD=VALUE");
        }
        bool ok = true;
        if (field == "date") {
            // At most 8 characters, each a printable ASCII byte from blank to tilde. A shorter
            // date is padded: "1/2/99" is stored as "1/2/99" followed by two blanks.
            if (value.size() > 8) return Refuse("date: \"" + value + "\" is longer than 8 characters");
            for (char c : value) {
                if (c < ' ' || c > '~') return Refuse("date: holds a character that is not printable");
            }
            d.date = value + std::string(8 - value.size(), ' ');
        } else if (field == "high") {
            ok = ParseNumberValue(field, value, d.high, status);
        } else if (field == "low") {
            ok = ParseNumberValue(field, value, d.low, status);
        } else if (field == "close") {
            ok = ParseNumberValue(field, value, d.close, status);
        } else if (field == "volume") {
            ok = ParseNumberValue(field, value, d.volume, status);
        } else if (field == "long") {
            ok = ParseNumberValue(field, value, d.longAverage, status);
        } else if (field == "short") {
            ok = ParseNumberValue(field, value, d.shortAverage, status);
        } else if (field == "signal") {
            ok = ParseSignalValue(field, value, d.signal, status);
        } else {
            return Refuse("unknown day field \"" + field +
                          "\" (date, high, low, close, volume, long, short, signal)");
        }
        // The parse helpers have already printed the refusal and set status.
        if (!ok) return status;
    }

    if (!stockdb::OpenRecords(dat, stockdb::kDayFile, stockdb::kDaySize, true)) {
        std::fprintf(stderr, "stockdb: cannot open stock.dat for writing\n");
        return kWriteFailed;
    }
    bool written = stockdb::WriteSlot(dat, base, slot, d);
    stockdb::CloseRecords(dat);
    if (!written) {
        std::fprintf(stderr, "stockdb: writing stock.dat failed\n");
        return kWriteFailed;
    }
    return 0;
}

// Starts from the header as loaded with the list, changes only the named fields, and writes the
// whole header back at the stock's stock.hdr record.
int CmdHeader(const std::vector<std::string>& args) {
    if (args.size() < 2) return Refuse("usage: stockdb header NAME FIELD=VALUE...");
    if (args.size() < 3) return Refuse("header needs at least one FIELD=VALUE");
    stockdb::StockList list;
    int status = 0, k = 0;
    if (!LoadList(list, status) || !FindListed(list, args[1], k, status)) return status;
    auto i = static_cast<std::size_t>(k);
    stockdb::StockHeader h = list.headers[i];
    for (std::size_t a = 2; a < args.size(); ++a) {
        std::string field, value;
        if (!SplitAssignment(args[a], field, value)) {
            return Refuse("\"" + args[a] + "\" is not FIELD=VALUE");
        }
        bool ok = true;
        if (field == "lastclose") {
            ok = ParseNumberValue(field, value, h.lastClose, status);
        } else if (field == "lastsignal") {
            ok = ParseSignalValue(field, value, h.lastSignal, status);
        } else {
            return Refuse("unknown header field \"" + field + "\" (lastclose, lastsignal)");
        }
        if (!ok) return status;
    }
    stockdb::RecordFile hdr;
    // Reached only after every assignment parsed; a refusal above leaves stock.hdr untouched.
    if (!stockdb::OpenRecords(hdr, stockdb::kHeaderFile, stockdb::kHeaderSize, true)) {
        std::fprintf(stderr, "stockdb: cannot open stock.hdr for writing\n");
        return kWriteFailed;
    }
    bool written = stockdb::WriteHeader(hdr, list.recNo[i], h);
    stockdb::CloseRecords(hdr);
    if (!written) {
        std::fprintf(stderr, "stockdb: writing stock.hdr failed\n");
        return kWriteFailed;
    }
    return 0;
}

int CmdChart(const std::vector<std::string>& args) {
    const char* usage = "usage: stockdb chart NAME FILE.svg [--days N]";
    // The only forms are NAME FILE and NAME FILE --days N, with --days in exactly that position.
    if (args.size() != 3 && args.size() != 5) return Refuse(usage);
    // 0 means no --days was given and is passed on as is.
    int days = 0;
    if (args.size() == 5) {
        bool outOfRange = false;
        if (args[3] != "--days" || !ParseWhole(args[4], days, outOfRange) || days < 1 || days > 100000) {
            // The wrong flag gets the usage line; a bad or out-of-range count gets the range
            // message.
            return Refuse(args[3] != "--days" ? usage : "--days needs a whole number from 1 to 100000");
        }
    }
    const std::string& file = args[2];
    if (file.empty()) return Refuse(usage);
    stockdb::StockList list;
    int status = 0, k = 0;
    if (!LoadList(list, status) || !FindListed(list, args[1], k, status)) return status;
    chart::History h;
    // A missing or short stock file refuses. An archive that cannot be read only sets
    // archiveError, and the chart is still drawn.
    if (chart::LoadChartHistory(list.recNo[static_cast<std::size_t>(k)], h) != chart::LoadError::None) {
        return Refuse("the stock files are missing or too short for stock \"" + args[1] + "\"");
    }
    if (!h.archiveError.empty()) {
        std::fprintf(stderr, "stockdb: %s; the chart shows the 100 stored days only\n",
                     plat::EscapeText(h.archiveError).c_str());
    }
    std::string error;
    // The SVG text is built in memory and replaces the file as a whole.
    if (!atomicfile::WriteFileAtomically(file, chart::ChartSvg(h, days), error)) {
        std::fprintf(stderr, "stockdb: %s\n", plat::EscapeText(error).c_str());
        return kWriteFailed;
    }
    return 0;
}

}  // namespace

namespace {

int Main(int argc, char** argv) {
    // argv[0] is dropped, so args[0] is the command.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Refuse("no command given (stockdb --help shows the usage)");
    const std::string& cmd = args[0];
    // Help is answered before the lock is tried, so it works even while a program holds the
    // folder.
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Unknown commands are refused here, before any lock is taken or any recovery run.
    if (cmd != "add" && cmd != "list" && cmd != "show" && cmd != "set" && cmd != "header" && cmd != "export" &&
        cmd != "import" && cmd != "chart")
        return Refuse("unknown command \"" + cmd + "\" (stockdb --help shows the usage)");

    // A family of the programs at work in this folder keeps it to itself:
    // the tool neither reads (a change may be half-way) nor writes.
    folderlock::Holder holder;
    std::string error;
    // Held and Unlockable both let the command go on. Busy refuses and names the holder, and a
    // failed attempt refuses with its error.
    switch (folderlock::TakeLock("stockdb", holder, error)) {
    case folderlock::Take::Held:
    case folderlock::Take::Unlockable: break;
    case folderlock::Take::Busy:
        return Refuse("the data files in this folder are in use by " + folderlock::HolderText(holder) +
                      "; nothing was read or changed");
    case folderlock::Take::Failed: return Refuse(error);
    }
    // A change a kill interrupted is undone before anything is read.
    switch (stockdb::RecoverStockFiles(error)) {
    // Recovery runs after the lock and before any command reads the files. Clean and RolledBack go
    // on; Failed and KeptAside refuse.
    case stockdb::RecoverResult::Clean:
    case stockdb::RecoverResult::RolledBack: break;
    case stockdb::RecoverResult::Failed:
    case stockdb::RecoverResult::KeptAside:
        // Line breaks in the recovery text become blanks, so the refusal stays a single stderr
        // line.
        for (char& ch : error)
            if (ch == '\n') ch = ' ';
        return Refuse(error);
    }

    if (cmd == "add") return CmdAdd(args);
    if (cmd == "list") return CmdList(args);
    if (cmd == "show") return CmdShow(args);
    if (cmd == "export") return CmdExport(args);
    if (cmd == "import") return CmdImport(args);
    if (cmd == "set") return CmdSet(args);
    if (cmd == "header") return CmdHeader(args);
    if (cmd == "chart") return CmdChart(args);
    return Refuse("unknown command \"" + cmd + "\" (stockdb --help shows the usage)");
}

}  // namespace

int main(int argc, char** argv) {
    // The status stays 2 only if Main neither returns nor throws; every path through Main sets it.
    int status = kRefused;
    try {
        status = Main(argc, argv);
    } catch (const std::exception& e) {
        // Any exception escaping a command ends the run with status 1, since a write may have
        // started.
        std::fprintf(stderr, "stockdb: stopped by an internal error: %s\n", plat::EscapeText(e.what()).c_str());
        return kWriteFailed;
    }
    // What was printed must have reached its destination.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "stockdb: writing the output failed\n");
        // A failed flush turns a success into status 1 but leaves a refusal at 2.
        if (status == 0) status = kWriteFailed;
    }
    return status;
}
