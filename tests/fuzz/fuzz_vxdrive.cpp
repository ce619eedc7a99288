// vxdrive's inputs: the script (first part) and the command line (second
// part, arguments separated by NUL bytes). Properties: a script that parses
// is written out in canonical form and parses back to the same commands; its
// memory is bounded by its length (key counts are kept as counts); a command
// line that parses is written out again and parses back to the same options;
// a date that parses names a real calendar day; messages carry no control
// bytes once escaped.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/kit.h"
#include "platform/script.h"
#include "tests/fuzz/fuzz_util.h"
#include "tools/driver/driver.h"

namespace {

using script::Command;

// A key code as the script writes a single character.
std::string Char(int code) {
    // Codes below 0x80 are written as the single byte itself, so a script's ASCII text reads back
    // unchanged.
    if (code < 0x80) return std::string(1, static_cast<char>(code));
    // The code page draws 255, the no-break space, as a plain blank; typed,
    // it is U+00A0.
    if (code == 0xFF) return "\xC2\xA0";
    // Any other code from 0x80 to 0xFE is written as the UTF-8 of its code-page glyph. The round
    // trip below holds only if parsing maps that glyph back to the same code.
    return kit::Cp437ToUtf8(static_cast<std::uint8_t>(code));
}

// Gives the script's name for a special key. Any code not in the table falls back to the character
// itself, so the 'a' key is written as "a".
std::string KeyName(int code) {
    struct Named {
        int code;
        const char* name;
    };
    // The first entry with a matching code wins. kKeySpace is written by name, not as a blank.
    static const Named kNames[] = {
        {kit::kKeyEnter, "Enter"}, {kit::kKeyEsc, "Esc"},   {kit::kKeyTab, "Tab"},
        {kit::kKeySpace, "Space"}, {kit::kKeyBackspace, "Backspace"}, {kit::kKeyUp, "Up"},
        {kit::kKeyDown, "Down"},   {kit::kKeyLeft, "Left"}, {kit::kKeyRight, "Right"},
        {kit::kKeyPgUp, "PgUp"},   {kit::kKeyPgDn, "PgDn"}, {kit::kKeyHome, "Home"},
        {kit::kKeyEnd, "End"},     {kit::kKeyIns, "Ins"},   {kit::kKeyDel, "Del"},
        {kit::kKeyF1, "F1"},       {kit::kKeyF2, "F2"},     {kit::kKeyF3, "F3"},
        {kit::kKeyF4, "F4"},       {kit::kKeyF5, "F5"},     {kit::kKeyF6, "F6"},
        {kit::kKeyF7, "F7"},       {kit::kKeyF8, "F8"},     {kit::kKeyF9, "F9"},
        {kit::kKeyF10, "F10"},
    };
    for (const Named& n : kNames) {
        if (n.code == code) return n.name;
    }
    return Char(code);
}

// The commands written out, one per line with CR LF.
std::string Canonical(const std::vector<Command>& commands) {
    std::string out;
    for (const Command& c : commands) {
        switch (c.kind) {
        // A key command is written as its name and repeat count, e.g. Enter three times becomes
        // "key Enter 3". The repeat stays a count, which keeps the keys-per-byte bound below.
        case Command::Key:
            out += "key " + KeyName(c.keys.at(0)) + " " + std::to_string(c.repeat);
            break;
        // The keys are written back to back with no separator or quoting, so the typed text runs
        // to the line end.
        case Command::Type:
            out += "type ";
            for (int k : c.keys) out += Char(k);
            break;
        case Command::Click:
            out += "click " + std::to_string(c.col) + " " + std::to_string(c.row);
            break;
        case Command::Expect:
            out += "expect " + c.text;
            break;
        case Command::Dump:
            out += "dump";
            break;
        }
        // CR LF follows every command, the last one included, so the parser must accept CR LF line
        // ends.
        out += "\r\n";
    }
    return out;
}

// Compares every field whatever the kind, so fields a kind does not use must also come back equal,
// e.g. the repeat and col of a Type command.
bool Same(const Command& a, const Command& b) {
    return a.kind == b.kind && a.keys == b.keys && a.repeat == b.repeat && a.col == b.col &&
           a.row == b.row && a.text == b.text;
}

// Rebuilds a command line from parsed options: the program first, then each option that has a
// value as two arguments, then the flags.
std::vector<std::string> Render(const driver::DriverOptions& o) {
    std::vector<std::string> a;
    if (!o.program.empty()) a.push_back(o.program);
    // An option whose value is empty is left out rather than written as an empty argument.
    auto opt = [&](const char* name, const std::string& v) {
        if (!v.empty()) {
            a.push_back(name);
            a.push_back(v);
        }
    };
    opt("--dir", o.dir);
    opt("--script", o.scriptFile);
    opt("--block-in", o.blockInFile);
    opt("--block-out", o.blockOutFile);
    opt("--printer", o.printerFile);
    // std::to_string never gives an empty string, so --video-mode is always written, e.g.
    // "--video-mode 0" for a zero value.
    opt("--video-mode", std::to_string(o.videoMode));
    if (o.hasPrinterStatus) opt("--printer-status", std::to_string(o.printerStatus));
    if (o.hasDate) {
        char date[32];
        // Month and day zero-padded, year in four digits, e.g. day 7 of month 3 of 2091 gives
        // "03/07/2091".
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", o.date.month, o.date.day, o.date.year);
        opt("--date", date);
    }
    if (o.attrs) a.push_back("--attrs");
    if (o.help) a.push_back("--help");
    return a;
}

bool Same(const driver::DriverOptions& a, const driver::DriverOptions& b) {
    return a.program == b.program && a.dir == b.dir && a.scriptFile == b.scriptFile &&
           a.blockInFile == b.blockInFile && a.blockOutFile == b.blockOutFile &&
           a.printerFile == b.printerFile && a.videoMode == b.videoMode &&
           a.hasPrinterStatus == b.hasPrinterStatus && a.printerStatus == b.printerStatus &&
           a.hasDate == b.hasDate && a.date.year == b.date.year && a.date.month == b.date.month &&
           a.date.day == b.date.day && a.attrs == b.attrs && a.help == b.help;
}

// True only when every byte lies in 0x20..0x7E, so tabs, line ends, DEL and every byte of a UTF-8
// sequence make it false.
bool Printable(const std::string& s) {
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts = fuzz::Split(fuzz::Text(data, size), 2);

    // The script.
    std::vector<Command> commands;
    std::string error;
    if (script::ParseScript(parts[0], commands, error)) {
        // All the commands' keys are counted, and the total must not exceed the script's length,
        // so a repeat in a key command has to stay a count rather than expand into keys.
        std::size_t keys = 0;
        for (const Command& c : commands) keys += c.keys.size();
        FUZZ_CHECK(keys <= parts[0].size(), "a script holds more keys than bytes");
        // The parsed list is the reference, not the input text, so the input's spacing and key
        // spellings may differ from the canonical form as long as the commands come back one by
        // one.
        std::string canonical = Canonical(commands);
        std::vector<Command> again;
        FUZZ_CHECK(script::ParseScript(canonical, again, error), error + " in " + canonical);
        FUZZ_CHECK(again.size() == commands.size(), canonical);
        for (std::size_t i = 0; i < again.size(); ++i) FUZZ_CHECK(Same(again[i], commands[i]), canonical);
    } else {
        // rfind at position 0 is a prefix test: a parse error must begin with "line ".
        FUZZ_CHECK(error.rfind("line ", 0) == 0, error);
        FUZZ_CHECK(Printable(plat::EscapeText(error)), "an escaped message holds a control byte");
    }

    // The command line.
    std::vector<std::string> args;
    std::string cur;
    // Arguments are split at NUL. An empty piece between two NULs is kept, but a trailing NUL adds
    // nothing, e.g. "a\0\0b" gives "a", "", "b" and "a\0" gives only "a".
    for (char c : parts[1]) {
        if (c == '\0') {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) args.push_back(cur);
    driver::DriverOptions options;
    if (driver::ParseArgs(args, options, error)) {
        // Unless help was asked for, a successful parse must name a program that FindProgram
        // knows.
        if (!options.help) FUZZ_CHECK(driver::FindProgram(options.program) != nullptr, options.program);
        driver::DriverOptions again;
        // The rendered options must parse again, and to the same options field by field.
        FUZZ_CHECK(driver::ParseArgs(Render(options), again, error), error);
        FUZZ_CHECK(Same(options, again), "the command line does not read back the same");
    } else {
        FUZZ_CHECK(!error.empty(), "a refusal without a reason");
        FUZZ_CHECK(Printable(plat::EscapeText(error)), "an escaped message holds a control byte");
    }
    // Every argument is tried as a date, not only the one after --date, so the date check sees far
    // more inputs.
    for (const std::string& a : args) {
        plat::Date d;
        if (driver::ParseDate(a, d)) {
            static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            // Gregorian leap years: 2000 is one, 1900 is not.
            bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
            FUZZ_CHECK(d.month >= 1 && d.month <= 12, a);
            // February gets a 29th day only in a leap year. kDays is indexed by month - 1, and the
            // check above has already aborted on any month outside 1..12.
            FUZZ_CHECK(d.day >= 1 && d.day <= kDays[d.month - 1] + (d.month == 2 && leap ? 1 : 0), a);
        }
    }
    return 0;
}
