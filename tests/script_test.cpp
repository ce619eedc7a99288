// The script runner: parsing scripts, printing screens, and driving a small
// program of the tests' own through the headless backend.
#include "platform/script.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/testutil.h"

#include "platform/backend.h"
#include "platform/kit.h"

namespace {

using script::Command;
using testutil::Lines;

// ---- key names -----------------------------------------------------------------

struct KeyCase {
    const char* name;
    int code;
};

// Key names ignore case ("enter", "f2"). A single character maps to its own code, and a UTF-8
// character maps to its one-byte code in the code page, as é shows.
TEST(KeyByName, NamedKeysAndSingleCharacters) {
    const KeyCase cases[] = {
        {"Enter", 13},      {"enter", 13},     {"ESC", 27},       {"Tab", 9},
        {"Space", 32},      {"Backspace", 8},  {"Up", 18432},     {"Down", 20480},
        {"Left", 19200},    {"Right", 19712},  {"PgUp", 18688},   {"PgDn", 20736},
        {"Home", 18176},    {"End", 20224},    {"Ins", 20992},    {"Del", 21248},
        {"F1", 15104},      {"f2", 15360},     {"F10", 17408},    {"a", 'a'},
        {"A", 'A'},         {"#", '#'},        {"1", '1'},        {"\xC3\xA9", 0x82},  // é
    };
    for (const KeyCase& c : cases) {
        int code = -1;
        EXPECT_TRUE(script::KeyByName(c.name, code)) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
}

TEST(KeyByName, RejectsUnknownNames) {
    // Rejected names include the empty name, function keys outside F1 to F10, unknown words, more
    // than one character, a raw control character, and characters the code page lacks.
    for (const char* name : {"", "F11", "F0", "Return", "ab", "\t", "\xE2\x82\xAC" /* euro */}) {
        int code = -1;
        EXPECT_FALSE(script::KeyByName(name, code)) << name;
    }
}

// ---- parsing -------------------------------------------------------------------

TEST(ParseScript, ReadsEveryCommand) {
    // Comments, blank lines and a trailing CR give no commands but still count as lines. A "#"
    // after "key" names a key, because only a line that starts with "#" after its blanks is a
    // comment.
    const std::string text =
        "# a comment\n"
        "\n"
        "key Enter\n"
        "  key Down 3\r\n"
        "type a b \n"
        "click 80 25\n"
        "expect  Total: 5 \n"
        "dump\n"
        "   # an indented comment\n"
        "key #\n";
    std::vector<Command> cmds;
    std::string error;
    ASSERT_TRUE(script::ParseScript(text, cmds, error)) << error;
    // Ten lines give seven commands.
    ASSERT_EQ(cmds.size(), 7u);

    EXPECT_EQ(cmds[0].kind, Command::Key);
    EXPECT_EQ(cmds[0].keys, std::vector<int>({13}));
    EXPECT_EQ(cmds[0].line, 3);

    EXPECT_EQ(cmds[1].kind, Command::Key);
    EXPECT_EQ(cmds[1].keys, std::vector<int>({20480}));
    EXPECT_EQ(cmds[1].repeat, 3);
    EXPECT_EQ(cmds[1].line, 4);

    // The text of type and expect is kept exactly, blanks included.
    EXPECT_EQ(cmds[2].kind, Command::Type);
    // type makes one key per character of the text, and the trailing blank is one of them.
    EXPECT_EQ(cmds[2].keys, std::vector<int>({'a', ' ', 'b', ' '}));

    EXPECT_EQ(cmds[3].kind, Command::Click);
    EXPECT_EQ(cmds[3].col, 80);
    EXPECT_EQ(cmds[3].row, 25);

    EXPECT_EQ(cmds[4].kind, Command::Expect);
    // One blank separates the command from its text, so the second blank of "expect  Total: 5 "
    // becomes part of the text.
    EXPECT_EQ(cmds[4].text, " Total: 5 ");

    EXPECT_EQ(cmds[5].kind, Command::Dump);

    EXPECT_EQ(cmds[6].kind, Command::Key);
    EXPECT_EQ(cmds[6].keys, std::vector<int>({'#'}));
    EXPECT_EQ(cmds[6].line, 10);
}

TEST(ParseScript, TypesNonAsciiThroughTheCodePage) {
    std::vector<Command> cmds;
    std::string error;
    ASSERT_TRUE(script::ParseScript("type \xC3\xA9\xC2\xA3x\n", cmds, error)) << error;  // é £ x
    ASSERT_EQ(cmds.size(), 1u);
    // Each two-byte UTF-8 character becomes a single key code from the code page, and ASCII stays
    // as it is.
    EXPECT_EQ(cmds[0].keys, std::vector<int>({0x82, 0x9C, 'x'}));
}

struct BadLine {
    const char* script;
    const char* error;
};

TEST(ParseScript, ReportsTheBadLine) {
    // Parsing stops at the first bad line, and its error names the line, counting blank lines.
    // Counts must be positive. Click needs exactly two numbers within 1-80 and 1-25. Overlong and
    // cut-off UTF-8 is refused, as are control characters and characters the code page lacks.
    const BadLine cases[] = {
        {"dump\npress Enter\n", "line 2: unknown command: press"},
        {"Key Enter\n", "line 1: unknown command: Key"},
        {"key\n", "line 1: key takes a key name and an optional count"},
        {"key Enter 2 3\n", "line 1: key takes a key name and an optional count"},
        {"key F11\n", "line 1: unknown key: F11"},
        {"key Down 0\n", "line 1: bad count: 0"},
        {"key Down -1\n", "line 1: bad count: -1"},
        {"key Down x\n", "line 1: bad count: x"},
        {"\n\ntype\n", "line 3: type needs a text"},
        {"type \x01\n", "line 1: character cannot be typed"},
        {"type \xE2\x82\xAC\n", "line 1: character cannot be typed"},  // euro: not in the code page
        {"type \xC3\n", "line 1: text is not valid UTF-8"},
        {"type \xC0\xAF\n", "line 1: text is not valid UTF-8"},           // overlong '/'
        {"expect \xFF\n", "line 1: text is not valid UTF-8"},
        {"expect\n", "line 1: expect needs a text"},
        {"click 81 1\n", "line 1: click takes a column 1-80 and a row 1-25"},
        {"click 1 26\n", "line 1: click takes a column 1-80 and a row 1-25"},
        {"click 0 1\n", "line 1: click takes a column 1-80 and a row 1-25"},
        {"click 5\n", "line 1: click takes a column 1-80 and a row 1-25"},
        {"dump now\n", "line 1: dump takes nothing"},
    };
    for (const BadLine& c : cases) {
        std::vector<Command> cmds;
        std::string error;
        EXPECT_FALSE(script::ParseScript(c.script, cmds, error)) << c.script;
        EXPECT_EQ(error, c.error) << c.script;
    }
}

// ---- screen printing -----------------------------------------------------------

// Characters (code points) in a UTF-8 text.
std::size_t CharCount(const std::string& s) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a three-byte box
    // character counts as one.
    std::size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

void PutText(kit::Screen& s, int col, int row, const std::string& text, std::uint8_t attr = 7) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each byte of text fills one cell from column col rightward, so only single-byte
        // code-page text draws as written.
        kit::PutCell(s, col + static_cast<int>(i), row, static_cast<std::uint8_t>(text[i]), attr);
    }
}

TEST(FormatScreen, RowsOfEightyCharactersInUtf8) {
    kit::Screen s;
    PutText(s, 0, 0, "Hello");
    kit::PutCell(s, 79, 0, 0xC9, 0x1F);   // double top-left corner
    kit::PutCell(s, 0, 24, 0, 7);         // 0 and 255 print as blanks
    kit::PutCell(s, 1, 24, 255, 7);
    kit::PutCell(s, 2, 24, 0xB0, 0xF0);   // light shade

    // Without attributes the output is the "--- screen" marker plus 25 rows. Rows are 1 to 25 in
    // the lines, while cells are 0 to 24.
    const std::vector<std::string> lines = Lines(script::FormatScreen(s, false));
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines[0], "--- screen");
    // Rows are measured in characters, not bytes, because box and shade characters take three
    // bytes each.
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(CharCount(lines[row]), 80u) << row;
    EXPECT_EQ(lines[1], "Hello" + std::string(74, ' ') + "\xE2\x95\x94");
    // Cells 0 and 1 print as blanks, and the shade takes one character but three bytes.
    EXPECT_EQ(lines[25], "  \xE2\x96\x91" + std::string(77, ' '));
}

TEST(FormatScreen, AttributesAsUpperCaseHex) {
    kit::Screen s;
    kit::PutCell(s, 0, 0, 'x', 0x1F);
    kit::PutCell(s, 79, 24, 'y', 0xAB);

    const std::vector<std::string> lines = Lines(script::FormatScreen(s, true));
    // With attributes, "--- attrs" and 25 more rows follow the 26 screen lines, for 52 in all.
    // Each row holds two hex digits for every one of its 80 cells.
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[26], "--- attrs");
    for (int row = 27; row <= 51; ++row) EXPECT_EQ(lines[row].size(), 160u) << row;
    // Cell 0 has 1F, and cell 1 has the default 07 that untouched cells show.
    EXPECT_EQ(lines[27].substr(0, 4), "1F07");
    // The last four digits are cell 78 (default 07) and cell 79 (AB).
    EXPECT_EQ(lines[51].substr(156), "07AB");
}

TEST(ScreenContains, FindsTextWithinOneRowOnly) {
    kit::Screen s;
    PutText(s, 75, 3, "Total");
    PutText(s, 0, 4, "12.50");
    kit::PutCell(s, 10, 10, 0xCD, 7);   // double horizontal line
    kit::PutCell(s, 11, 10, 0xCD, 7);

    // Each row's printed UTF-8 text is searched on its own, and the match is case-sensitive.
    EXPECT_TRUE(script::ScreenContains(s, "Total"));
    EXPECT_TRUE(script::ScreenContains(s, "12.5"));
    EXPECT_TRUE(script::ScreenContains(s, "\xE2\x95\x90\xE2\x95\x90"));
    // "Total" fills columns 75 to 79 and "12.50" starts the next row, so a match would need the
    // rows joined together.
    EXPECT_FALSE(script::ScreenContains(s, "Total12"));   // does not run on into the next row
    EXPECT_FALSE(script::ScreenContains(s, "total"));
}

// ---- driving a program ---------------------------------------------------------
//
// The runner ends the process when the program is left waiting, so each run
// happens in a child process whose report comes back through a pipe.

struct Outcome {
    int status = -1;
    std::string out;
    std::vector<std::string> lines;
};

// Forks a child that parses the script and runs the body under RunScripted, with the child's
// stdout going into a pipe. The parent collects everything written, then the exit code, and splits
// it into lines. Exit code 99 marks a script that did not parse.
Outcome RunInChild(const std::string& scriptText, bool attrs,
                   const std::function<std::string()>& body,
                   const std::function<bool()>& onEnd = nullptr) {
    Outcome o;
    int fds[2];
    if (pipe(fds) != 0) return o;
    // Flushing before the fork keeps buffered output from being written twice, once by each
    // process.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The report goes to stdout, as in the driver; here stdout is the pipe.
        close(fds[0]);
        dup2(fds[1], 1);
        close(fds[1]);
        script::Options options;
        std::string error;
        if (!script::ParseScript(scriptText, options.commands, error)) _exit(99);
        options.attrs = attrs;
        options.onEnd = onEnd;
        const int status = script::RunScripted(options, body);
        // _exit does not flush stdio, so the report is flushed by hand first.
        std::fflush(stdout);
        _exit(status);
    }
    // The parent closes its write end, so read reaches end of file once the child has exited.
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) o.out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    // -1 stands for a child ended by a signal.
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    o.lines = Lines(o.out);
    return o;
}

// The last n lines of the report.
std::vector<std::string> Tail(const Outcome& o, std::size_t n) {
    // Gives the whole report when it has fewer than n lines.
    if (o.lines.size() < n) return o.lines;
    return std::vector<std::string>(o.lines.end() - static_cast<long>(n), o.lines.end());
}

// The rows of every printed screen, in order.
std::vector<std::vector<std::string>> Screens(const Outcome& o) {
    std::vector<std::vector<std::string>> screens;
    for (std::size_t i = 0; i < o.lines.size(); ++i) {
        // A marker counts only if 25 lines follow it. Rows from "--- attrs" blocks are never
        // taken, since those blocks start with a different marker.
        if (o.lines[i] == "--- screen" && i + 25 < o.lines.size()) {
            screens.emplace_back(o.lines.begin() + static_cast<long>(i) + 1,
                                 o.lines.begin() + static_cast<long>(i) + 26);
        }
    }
    return screens;
}

// True when one of the rows holds text.
bool Shows(const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& r : rows) {
        if (r.find(text) != std::string::npos) return true;
    }
    return false;
}

// Pads text with blanks to the full 80 columns of a printed row.
std::string Row(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

std::string Repeat(const std::string& text, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += text;
    return r;
}

// A small program of the tests' own: "Name:" with the typed characters
// echoed after it; a click is shown on row 3, F1 shows "Help" on row 4, Esc
// beeps, and Enter ends the program with "done [TYPED]". It reads its
// input with the given wait kind.
std::string EchoProgram(kit::Wait wait) {
    kit::Screen& s = kit::CurrentScreen();
    kit::Backend* b = kit::CurrentBackend();
    PutText(s, 0, 0, "Name:", 0x1E);
    std::string typed;
    int emptyPolls = 0;
    for (;;) {
        kit::Event ev;
        if (!b->Poll(ev, wait)) {
            // The count is never reset, so a backend that keeps returning nothing ends the loop
            // after 1000 empty polls instead of spinning.
            if (++emptyPolls > 1000) return "stuck";
            continue;
        }
        if (ev.kind == kit::Event::Click) {
            // The position is printed just as the event carries it, on the third row.
            PutText(s, 0, 2, "click " + std::to_string(ev.col) + "," + std::to_string(ev.row));
        } else if (ev.key == kit::kKeyEnter) {
            return "done [" + typed + "]";
        } else if (ev.key == kit::kKeyEsc) {
            b->Beep();
        } else if (ev.key == kit::kKeyF1) {
            PutText(s, 0, 3, "Help");
        } else if (ev.key >= 32 && ev.key < 256) {
            typed += static_cast<char>(ev.key);
            PutText(s, 6, 0, typed);
        }
    }
}

std::string EchoBlocking() { return EchoProgram(kit::Wait::Block); }

TEST(RunScripted, KeysReachTheProgramAndItsEndIsReported) {
    // Blocking reads and idle reads must both get the script's keys.
    for (kit::Wait wait : {kit::Wait::Block, kit::Wait::Idle}) {
        const Outcome o = RunInChild("type abc\nexpect Name: abc\nkey Enter\n", false,
                                     [wait] { return EchoProgram(wait); });
        EXPECT_EQ(o.status, 0) << o.out;
        // One screen block of 26 lines plus the exit and beeps lines. The expect command prints
        // nothing when it is met.
        ASSERT_EQ(o.lines.size(), 28u) << o.out;
        EXPECT_EQ(o.lines[0], "--- screen");
        EXPECT_EQ(o.lines[1], Row("Name: abc"));
        EXPECT_EQ(Tail(o, 2), (std::vector<std::string>{"exit: done [abc]", "beeps: 0"}));
    }
}

TEST(RunScripted, KeyCountRepeatsTheKey) {
    // A count of 3 sends the key three times.
    const Outcome o = RunInChild("key x 3\nkey Enter\n", false, EchoBlocking);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(Tail(o, 2), (std::vector<std::string>{"exit: done [xxx]", "beeps: 0"}));
}

TEST(RunScripted, ExpectFailsWhenTheProgramWaits) {
    // The expectation is checked when the program waits for input. "Name: ab" does not contain
    // "Name: abc", so the run ends with status 3.
    const Outcome o = RunInChild("type ab\nexpect Name: abc\ndump\nkey Enter\n", false, EchoBlocking);
    EXPECT_EQ(o.status, 3);
    // Nothing after the failed expectation runs: one screen, the final one.
    const auto screens = Screens(o);
    ASSERT_EQ(screens.size(), 1u) << o.out;
    EXPECT_EQ(screens[0][0], Row("Name: ab"));
    EXPECT_EQ(Tail(o, 2),
              (std::vector<std::string>{"exit: expect failed: Name: abc", "beeps: 0"}));
}

TEST(RunScripted, UsedUpScriptEndsWaitingForInput) {
    // Once the script runs out while the program waits, the run ends with status 0 and prints the
    // final screen.
    const Outcome o = RunInChild("type hi\nkey F1\n", false, EchoBlocking);
    EXPECT_EQ(o.status, 0);
    const auto screens = Screens(o);
    ASSERT_EQ(screens.size(), 1u) << o.out;
    EXPECT_EQ(screens[0][0], Row("Name: hi"));
    // Row index 3 is screen row 4, where F1 drew "Help".
    EXPECT_EQ(screens[0][3], Row("Help"));
    EXPECT_EQ(Tail(o, 2), (std::vector<std::string>{"exit: waiting for input", "beeps: 0"}));
}

TEST(RunScripted, NoScriptEndsAtTheFirstWait) {
    const Outcome o = RunInChild("", false, EchoBlocking);
    EXPECT_EQ(o.status, 0);
    ASSERT_EQ(o.lines.size(), 28u);
    EXPECT_EQ(o.lines[1], Row("Name:"));
    EXPECT_EQ(Tail(o, 2), (std::vector<std::string>{"exit: waiting for input", "beeps: 0"}));
}

TEST(RunScripted, DumpShowsTheScreenAtThatPoint) {
    // Each dump prints the screen as it is at that moment, and the run's end adds the final
    // screen, for three in all.
    const Outcome o = RunInChild("type a\ndump\ntype b\ndump\nkey Enter\n", false, EchoBlocking);
    EXPECT_EQ(o.status, 0);
    const auto screens = Screens(o);
    ASSERT_EQ(screens.size(), 3u) << o.out;
    EXPECT_EQ(screens[0][0], Row("Name: a"));
    EXPECT_EQ(screens[1][0], Row("Name: ab"));
    EXPECT_EQ(screens[2][0], Row("Name: ab"));
    // Each screen block is exactly 26 lines, the end lines follow at once.
    EXPECT_EQ(o.lines.size(), 3u * 26u + 2u);
}

TEST(RunScripted, BeepsAreCounted) {
    // Each Esc beep is counted, and typed keys between them do not reset the count.
    const Outcome o = RunInChild("key Esc\nkey Esc\ntype z\nkey Esc\nkey Enter\n", false, EchoBlocking);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(Tail(o, 2), (std::vector<std::string>{"exit: done [z]", "beeps: 3"}));
}

TEST(RunScripted, ClickArrivesAtItsScreenPosition) {
    // The script's 1-based column and row come through unchanged in the event the program reads.
    const Outcome o = RunInChild("click 80 25\nexpect click 80,25\nkey Enter\n", false, EchoBlocking);
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(Screens(o).back()[2], Row("click 80,25"));
}

TEST(RunScripted, AttrsFollowEveryScreen) {
    const Outcome o = RunInChild("dump\nkey Enter\n", true, EchoBlocking);
    EXPECT_EQ(o.status, 0);
    // With attributes, each screen block is 52 lines: one block for the dump, one for the end, and
    // two closing lines.
    ASSERT_EQ(o.lines.size(), 2u * 52u + 2u) << o.out;
    for (std::size_t base : {std::size_t{0}, std::size_t{52}}) {
        EXPECT_EQ(o.lines[base], "--- screen");
        EXPECT_EQ(o.lines[base + 26], "--- attrs");
        // "Name:" is drawn in yellow on blue, the rest is the blank default.
        EXPECT_EQ(o.lines[base + 27], Repeat("1E", 5) + Repeat("07", 75));
        EXPECT_EQ(o.lines[base + 51], Repeat("07", 80));
    }
}

// The same through the window kit: a framed window with one edit field. The
// field waits for keys inside FormRun, so typed keys, the expectation and
// Enter must all reach it in order.
std::string FieldProgram() {
    // FormRun handles one key per call, so the loop runs until a choice or an end code comes back.
    // Enter returns code 13.
    kit::KitInit(5);
    kit::SaveBuffer buffer(42 * 6, 0);
    kit::WinOpen(10, 5, 50, 9, 2, 0x1F, "Who", buffer, 1);
    std::string name(8, ' ');
    kit::FormBegin(1, 1, 1);
    kit::FieldAdd(1, 1, 1, "Name:", 0x1E, 0, 0, "", name, 0, 0);
    int item = 1;
    int chosen = 0;
    int code = 0;
    do {
        kit::FormRun(item, chosen, code);   // one key per call
    } while (chosen == 0 && code == 0);
    return "field [" + name + "] code " + std::to_string(code);
}

TEST(RunScripted, DrivesAKitFormField) {
    const Outcome typed = RunInChild("expect Name:\ntype Smith\nkey Enter\n", false, FieldProgram);
    EXPECT_EQ(typed.status, 0) << typed.out;
    // The field keeps its eight-character width, so "Smith" is padded with three blanks.
    EXPECT_EQ(Tail(typed, 2), (std::vector<std::string>{"exit: field [Smith   ] code 13", "beeps: 0"}));
    const auto screens = Screens(typed);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_TRUE(Shows(screens[0], "Smith")) << typed.out;

    // Left waiting in the field: the screen shows what was typed so far.
    const Outcome waiting = RunInChild("type Jo\n", false, FieldProgram);
    EXPECT_EQ(waiting.status, 0);
    ASSERT_EQ(Screens(waiting).size(), 1u);
    EXPECT_TRUE(Shows(Screens(waiting)[0], "Jo")) << waiting.out;
    EXPECT_EQ(Tail(waiting, 2), (std::vector<std::string>{"exit: waiting for input", "beeps: 0"}));
}

// A program that looks ahead for keys while it is busy must not get the
// script's keys: they are meant for the prompt that follows.
TEST(RunScripted, BusyLookAheadPollsGetNoKeys) {
    // The NoWait polls come before any blocking wait and get nothing. The script's keys are held
    // back for the blocking reads in EchoBlocking.
    const Outcome o = RunInChild("type q\nkey Enter\n", false, [] {
        kit::Backend* b = kit::CurrentBackend();
        int seen = 0;
        for (int i = 0; i < 5; ++i) {
            kit::Event ev;
            if (b->Poll(ev, kit::Wait::NoWait)) ++seen;
        }
        PutText(kit::CurrentScreen(), 0, 1, "busy saw " + std::to_string(seen));
        return EchoBlocking();
    });
    EXPECT_EQ(o.status, 0) << o.out;
    const auto screens = Screens(o);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0][1], Row("busy saw 0"));
    EXPECT_EQ(Tail(o, 2), (std::vector<std::string>{"exit: done [q]", "beeps: 0"}));
}

// Dump and expect lines after the last key apply to the final screen.
TEST(RunScripted, CommandsAfterTheEndCheckTheFinalScreen) {
    const auto program = [] {
        std::string exit = EchoBlocking();
        PutText(kit::CurrentScreen(), 0, 5, "Goodbye");
        return exit;
    };
    // The expectation after Enter is checked against the screen the program left, which includes
    // "Goodbye" drawn after its input loop ended.
    const Outcome met = RunInChild("key Enter\nexpect Goodbye\n", false, program);
    EXPECT_EQ(met.status, 0);
    EXPECT_EQ(Tail(met, 2), (std::vector<std::string>{"exit: done []", "beeps: 0"}));

    const Outcome unmet = RunInChild("key Enter\ndump\nexpect Farewell\n", false, program);
    EXPECT_EQ(unmet.status, 3);
    // The dump after the end adds a screen before the final one, so two are printed.
    EXPECT_EQ(Screens(unmet).size(), 2u);
    EXPECT_EQ(Tail(unmet, 2),
              (std::vector<std::string>{"exit: expect failed: Farewell", "beeps: 0"}));
}

// The end hook runs after the report on both ways a run ends; its failure
// turns a good run's status into 1.
TEST(RunScripted, EndHookRunsOnEveryEnd) {
    // The hook writes to the same stdout, so its line must follow the report's exit and beeps
    // lines.
    const auto hook = [] {
        std::printf("hook ran\n");
        std::fflush(stdout);
        return true;
    };
    struct Case {
        const char* script;
        int status;
        const char* exitLine;
    };
    const Case cases[] = {
        {"key Enter\n", 0, "exit: done []"},
        {"type a\n", 0, "exit: waiting for input"},
        {"expect nothing like this\n", 3, "exit: expect failed: nothing like this"},
    };
    for (const Case& c : cases) {
        const Outcome o = RunInChild(c.script, false, EchoBlocking, hook);
        EXPECT_EQ(o.status, c.status) << c.script;
        // A hook that succeeds leaves the status unchanged, including 3 for a failed expectation.
        EXPECT_EQ(Tail(o, 3), (std::vector<std::string>{c.exitLine, "beeps: 0", "hook ran"}))
            << c.script;
    }

    // A failing hook turns status 0 into 1, both for a program that finished and for one left
    // waiting.
    const Outcome failed = RunInChild("key Enter\n", false, EchoBlocking, [] { return false; });
    EXPECT_EQ(failed.status, 1);
    const Outcome failedWait = RunInChild("", false, EchoBlocking, [] { return false; });
    EXPECT_EQ(failedWait.status, 1);
}

}  // namespace
