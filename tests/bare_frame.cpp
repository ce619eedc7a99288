// A bare ncursesw program for bench_switch: its first frame is a whole screen
// like a program's first screen (coloured background, a framed window, a line
// of text), drawn with one refresh. Linked with ncursesw alone, so that its
// start is what any curses program's start costs.
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1) {
        const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
        std::fputs("usage: bare_frame\nDraws one frame with ncursesw and ends (bench_switch's reference).\n",
                   help ? stdout : stderr);
        return help ? 0 : 2;
    }
    // As every ncursesw program that draws line characters must.
    std::setlocale(LC_ALL, "");
    initscr();
    start_color();
    init_pair(1, COLOR_WHITE, COLOR_BLUE);
    bkgd(COLOR_PAIR(1));
    WINDOW* w = newwin(21, 72, 2, 4);
    wbkgd(w, COLOR_PAIR(1));
    box(w, 0, 0);
    mvwaddstr(w, 10, 26, "BARE FRAME");
    wnoutrefresh(stdscr);
    wnoutrefresh(w);
    doupdate();
    endwin();
    return 0;
}
