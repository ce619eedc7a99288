// How PC attributes look on each kind of terminal: every attribute the family
// draws must read (text never in its own background colour), and the focused
// item of every list and button must look unlike its unfocused form, with no
// colours, 8, 16, 256 and 24-bit colours.
#include "platform/colourmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace {

using termcolour::Look;
using termcolour::Mode;

struct ModeName {
    Mode mode;
    const char* name;
};
const ModeName kModes[] = {{Mode::None, "no colours"},
                           {Mode::Basic8, "8 colours"},
                           {Mode::Full16, "16 colours"},
                           {Mode::Palette256, "256 colours"},
                           {Mode::Direct, "24-bit colour"}};

std::string Hex(int attr) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", attr & 255);
    return text;
}

std::string Describe(const Look& l) {
    std::ostringstream s;
    s << "fg " << l.fg << " bg " << l.bg << (l.bold ? " bold" : "") << (l.reverse ? " reverse" : "")
      << (l.blink ? " blink" : "") << (l.blank ? " blank" : "");
    return s.str();
}

// ---- every attribute, by the rules alone --------------------------------------------

TEST(ColourMap, NoTextEndsUpInItsBackgroundColour) {
    for (const ModeName& m : kModes) {
        for (bool bright : {false, true}) {
            for (int a = 0; a < 256; ++a) {
                const Look l = termcolour::Map(static_cast<std::uint8_t>(a), m.mode, bright);
                EXPECT_TRUE(termcolour::Readable(l, m.mode))
                    << m.name << ", attribute " << Hex(a) << (bright ? " (bright backgrounds)" : "") << ": "
                    << Describe(l);
            }
        }
    }
}

// The two ways the window kit marks the focus: a button brightens its
// foreground (attribute | 8), a list's bar turns the text's colours round.
// Bold alone does not count: many terminals draw it (and box lines above
// all) hardly unlike the rest.
TEST(ColourMap, BrightenedAndTurnedRoundAttributesNeverLookTheSame) {
    for (const ModeName& m : kModes) {
        for (bool bright : {false, true}) {
            for (int a = 0; a < 256; ++a) {
                const auto at = [&](int attr) { return termcolour::Map(static_cast<std::uint8_t>(attr), m.mode, bright); };
                if ((a & 8) == 0) {
                    const Look focused = termcolour::MapFocused(static_cast<std::uint8_t>(a | 8),
                                                                static_cast<std::uint8_t>(a), m.mode, bright);
                    EXPECT_FALSE(termcolour::Alike(focused, at(a)))
                        << m.name << ": " << Hex(a | 8) << " focused against " << Hex(a);
                }
                // Without bright backgrounds, bit 3 turned round becomes
                // blinking: only plain colours are turned round then.
                const int turned = ((a & 15) << 4) | ((a >> 4) & 15);
                if (turned != a && (bright || (a & 0x88) == 0)) {
                    EXPECT_FALSE(termcolour::Alike(at(a), at(turned))) << m.name << ": " << Hex(a) << " against " << Hex(turned);
                }
            }
        }
    }
}

TEST(ColourMap, TerminalColoursOfTheFullModesAreAllDifferent) {
    for (Mode mode : {Mode::Full16, Mode::Palette256, Mode::Direct}) {
        std::set<int> seen;
        for (int pc = 0; pc < 16; ++pc) seen.insert(termcolour::TerminalColour(pc, mode));
        EXPECT_EQ(seen.size(), 16u) << static_cast<int>(mode);
    }
    std::set<int> basic;
    for (int pc = 0; pc < 8; ++pc) basic.insert(termcolour::TerminalColour(pc, Mode::Basic8));
    EXPECT_EQ(basic.size(), 8u);
}

// ---- every attribute the family draws, by running its screens ------------------------

// One line of vxdrive's --looks output.
struct Drawn {
    std::set<std::pair<int, bool>> attrs;   // attribute, bright backgrounds
    struct Focus {
        std::string what;   // the line as written, for messages
        bool bright = false;
        std::vector<std::pair<int, int>> parts;   // focused, unfocused
    };
    std::vector<Focus> focus;
};

int ParseHex(const std::string& s) { return s == "--" ? -1 : std::stoi(s, nullptr, 16); }

void ReadLooks(const std::string& text, Drawn& into, int& focusLines) {
    for (const std::string& line : testutil::Lines(text)) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        ASSERT_FALSE(words.empty()) << "an empty line";
        const bool bright = words.back() == "bright";
        if (bright) words.pop_back();
        if (words[0] == "attr") {
            ASSERT_EQ(words.size(), 2u) << line;
            into.attrs.insert({ParseHex(words[1]), bright});
            continue;
        }
        Drawn::Focus f;
        f.what = line;
        f.bright = bright;
        if (words[0] == "list") {
            ASSERT_EQ(words.size(), 3u) << line;
            f.parts.push_back({ParseHex(words[1]), ParseHex(words[2])});
        } else {
            ASSERT_EQ(words[0], "button") << line;
            ASSERT_EQ(words.size(), 5u) << line;
            if (words[1] != "--") f.parts.push_back({ParseHex(words[1]), ParseHex(words[2])});
            f.parts.push_back({ParseHex(words[3]), ParseHex(words[4])});
        }
        into.focus.push_back(f);
        ++focusLines;
    }
}

// A walk through one program's screens: its start (from the menu's block),
// the keys, and the text that shows the walk reached its last screen.
struct Walk {
    const char* name;
    const char* program;
    const char* options;
    const char* script;
};

// The demo folder's screens: every window, list, button bar, form, message
// and error box a user meets on the usual paths.
const Walk kWalks[] = {
    {"menu", "vxmain", "", "expect MAIN MENU\n"},
    {"LISTER report", "lister", "--printer out.prn",
     "expect Stock Printing Mode\nkey Enter\nexpect Accept\nkey Enter\nexpect SENT TO\n"},
    {"LISTER printer not ready", "lister", "--printer out.prn --printer-status 0x08",
     "expect Stock Printing Mode\nkey Enter\nexpect Accept\nkey Enter\nexpect NOT READY\n"},
    {"AMENDER error box", "amender", "",
     "expect Stock Editing\nkey Enter\nexpect Accept\nkey Enter\nexpect Editing Mode\nkey Enter\n"
     "expect PRESS ARROW TO ADVANCE\nkey Right\nkey Right\nkey Enter\nexpect THE CURRENT DATE IS\nkey Enter\n"
     "expect STOCK EDITING MODULE\ntype 10\nkey Enter\ntype 12\nkey Enter\nexpect PRESS ANY KEY TO CONTINUE\n"},
    {"AMENDER date dialog", "amender", "",
     "expect Stock Editing\nkey Enter\nexpect Accept\nkey Enter\nexpect Editing Mode\nkey Enter\n"
     "expect PRESS ARROW TO ADVANCE\nkey Right\nkey Right\nkey Enter\nexpect THE CURRENT DATE IS\nkey Right\n"
     "key Enter\nexpect DATE SETTING\n"},
    {"FOLIO add", "folio", "",
     "expect STOCK PORTFOLIO\nkey A\nexpect LISTED STOCKS\nkey Down\nkey Enter\nexpect STOCK DATA\n"
     "type 12/01/26\ntype 10\nkey Enter\ntype 5\nkey Enter\ntype 1\nkey Enter\nexpect Cancel\n"},
    {"FOLIO dividend", "folio", "",
     "expect STOCK PORTFOLIO\nkey +\nexpect HIGHLITE\nkey Enter\nexpect DIVIDEND ENTRY\ntype 1\nkey Enter\n"
     "expect Replace\n"},
    {"FOLIO edit", "folio", "", "expect STOCK PORTFOLIO\nkey E\nexpect HIGHLITE\nkey Enter\nexpect STOCK EDIT\n"},
    {"FOLIO delete", "folio", "", "expect STOCK PORTFOLIO\nkey D\nexpect HIGHLITE\n"},
    {"INFEED stock list", "infeed", "",
     "expect ASCII FILE NAME\ntype unknown.txt\nkey Enter\nexpect Stock Infeed Pointer\nkey Down\nkey Enter\n"
     "expect Retry\n"},
    {"INFEED mask", "infeed", "",
     "expect ASCII FILE NAME\ntype unknown.txt\nkey Enter\nexpect Stock Infeed Pointer\nkey F1\n"
     "expect Configuration Setup\n"},
    {"INFEED file not found", "infeed", "", "expect ASCII FILE NAME\ntype nofile.txt\nkey Enter\nexpect FILE NOT FOUND\n"},
};

class ColourMapDrawn : public testutil::ScratchDir {};

TEST_F(ColourMapDrawn, EveryLookTheFamilyDrawsReadsAndKeepsItsFocusInEveryMode) {
    const std::string demo = Path("demo");
    ASSERT_EQ(testutil::Run(testutil::BinPath("mkdemo") + " " + demo).status, 0);
    // A line no stock is known by, so that INFEED asks for the stock.
    testutil::WriteFile(demo + "/unknown.txt",
                        "ZZTOP       12/15/26     49.29     47.82     48.81     199500\r\n");
    const std::string drive = testutil::BinPath("vxdrive");
    // The menu's hand-over block for each program, as the menu gives it.
    for (const char* letter : {"I", "A", "F", "L"}) {
        testutil::WriteFile(Path(std::string("menu") + letter + ".txt"), std::string("key ") + letter + "\n");
        const auto r = testutil::Run(drive + " vxmain --dir " + demo + " --script " + Path(std::string("menu") + letter + ".txt") +
                                     " --block-out " + Path(std::string(letter) + ".blk"));
        ASSERT_EQ(r.status, 0) << r.out;
    }

    Drawn drawn;
    for (const Walk& w : kWalks) {
        SCOPED_TRACE(w.name);
        const std::string script = Path("walk.txt"), looks = Path("walk.looks");
        testutil::WriteFile(script, w.script);
        std::remove(looks.c_str());
        const std::string program = w.program;
        std::string block;
        if (program == "lister") block = Path("L.blk");
        if (program == "amender") block = Path("A.blk");
        if (program == "folio") block = Path("F.blk");
        if (program == "infeed") block = Path("I.blk");
        const auto r = testutil::Run(drive + " " + program + " --dir " + demo + " --date 12/15/2026 --script " +
                                     script + " --looks " + looks + (block.empty() ? "" : " --block-in " + block) +
                                     " " + w.options);
        ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
        ASSERT_NE(r.out.find("exit: waiting for input"), std::string::npos) << "the walk ended early";
        int focusLines = 0;
        const std::size_t attrsBefore = drawn.attrs.size();
        ReadLooks(testutil::ReadFile(looks), drawn, focusLines);
        EXPECT_TRUE(focusLines > 0 || drawn.attrs.size() > attrsBefore) << "the walk drew nothing new";
    }
    // The screens above hold some 40 attributes; far fewer means the walks
    // stopped short of them.
    EXPECT_GE(drawn.attrs.size(), 30u);
    EXPECT_GE(drawn.focus.size(), 10u);

    for (const ModeName& m : kModes) {
        SCOPED_TRACE(m.name);
        for (const auto& [attr, bright] : drawn.attrs) {
            const Look l = termcolour::Map(static_cast<std::uint8_t>(attr), m.mode, bright);
            EXPECT_TRUE(termcolour::Readable(l, m.mode))
                << "attribute " << Hex(attr) << (bright ? " (bright backgrounds)" : "") << ": " << Describe(l);
        }
        // A focused button's cells are marked (MapFocused); a list's bar is
        // drawn as it is. Bold alone does not set them apart.
        for (const Drawn::Focus& f : drawn.focus) {
            const bool button = f.what.rfind("button", 0) == 0;
            bool differs = false;
            for (const auto& [on, off] : f.parts) {
                const auto a = static_cast<std::uint8_t>(on), b = static_cast<std::uint8_t>(off);
                const Look focused = button ? termcolour::MapFocused(a, b, m.mode, f.bright)
                                            : termcolour::Map(a, m.mode, f.bright);
                differs = differs || !termcolour::Alike(focused, termcolour::Map(b, m.mode, f.bright));
            }
            EXPECT_TRUE(differs) << "the focus cannot be seen: " << f.what;
        }
    }
}

}  // namespace
