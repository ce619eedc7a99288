// The family on a real terminal: the menu in an 80x25 tmux pane over the
// demo data starts a program through the terminal backend, Esc hands back,
// the menu shows again, and leaving it gives the terminal back.
#include <string>

#include "tests/testutil.h"

namespace {

class TmuxSmoke : public testutil::TmuxDir {
protected:
    TmuxSmoke() : TmuxDir("vxsmoke") {}
    std::string Screen() const { return Pane("smoke"); }
    bool WaitFor(const std::string& text, bool shown = true) const { return WaitForPane("smoke", text, shown); }
};

TEST_F(TmuxSmoke, MenuStartsAProgramAndGetsItBack) {
    ASSERT_EQ(testutil::Run(testutil::BinPath("mkdemo") + " " + Path("demo"), true).status, 0);
    const std::string command = "cd '" + Path("demo") + "' && '" + testutil::BinPath("vxmain") +
                                "'; echo EXIT=\\$?; sleep 60";
    ASSERT_EQ(Tmux("-f /dev/null new-session -d -s smoke -x 80 -y 25 \"" + command + "\"").status, 0);
    Tmux("set -s escape-time 10");

    ASSERT_TRUE(WaitFor("MAIN MENU")) << Screen();
    const std::string menu = Screen();
    EXPECT_NE(menu.find("INFEED"), std::string::npos);
    EXPECT_NE(menu.find("AMENDER"), std::string::npos);
    EXPECT_NE(menu.find("FOLIO"), std::string::npos);
    EXPECT_NE(menu.find("LISTER"), std::string::npos);

    // LISTER by its letter: its stock picker shows the demo's stocks.
    Tmux("send-keys -t smoke l");
    ASSERT_TRUE(WaitFor("Stock Printing Mode")) << Screen();
    EXPECT_NE(Screen().find("ACME"), std::string::npos) << Screen();
    EXPECT_EQ(Screen().find("MAIN MENU"), std::string::npos);
    Tmux("send-keys -t smoke Escape");
    ASSERT_TRUE(WaitFor("MAIN MENU")) << Screen();

    // AMENDER with the arrows and Enter: down once from INFEED.
    Tmux("send-keys -t smoke Down");
    Tmux("send-keys -t smoke Enter");
    ASSERT_TRUE(WaitFor("MAIN MENU", false)) << Screen();
    Tmux("send-keys -t smoke Escape");
    ASSERT_TRUE(WaitFor("MAIN MENU")) << Screen();

    // Q leaves the family with the terminal as it was: no alternate screen,
    // no mouse reporting.
    Tmux("send-keys -t smoke q");
    ASSERT_TRUE(WaitFor("EXIT=0")) << Screen();
    EXPECT_EQ(Tmux("display -p -t smoke '#{alternate_on}#{mouse_standard_flag}#{mouse_button_flag}#{mouse_any_flag}'").out,
              "0000\n");
}

}  // namespace
