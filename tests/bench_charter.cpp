// CHARTER's speed: a whole chart of 100 days drawn into the headless screen,
// and what one cursor move (Left or Right) sends to a terminal (the terminal
// backend writing to a file as to an xterm-256color) against the least any
// encoding of the changed cells needs.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "charter/screen.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/headless.h"
#include "platform/kit.h"
#include "platform/terminal.h"
#include "tests/bench_util.h"

namespace {

chart::History Days(int n) {
    chart::History h;
    h.name = "BENCH";
    h.header.longPeriod = 20;
    h.header.shortPeriod = 5;
    h.header.entryMode = stockdb::kFullPrice;
    for (int i = 0; i < n; ++i) {
        stockdb::DayRecord d;
        char date[16];
        std::snprintf(date, sizeof date, "%02d/%02d/26", 1 + i / 28 % 12, 1 + i % 28);
        d.date = date;
        const float c = 40 + 8 * std::sin(static_cast<float>(i) / 9) + static_cast<float>(i % 7) * 0.3f;
        d.close = c;
        d.high = c + 0.8f + static_cast<float>(i % 3) * 0.4f;
        d.low = c - 0.7f - static_cast<float>(i % 4) * 0.3f;
        d.volume = 1000.0f * static_cast<float>(50 + i * 37 % 200);
        d.longAverage = 40 + 6 * std::sin(static_cast<float>(i - 8) / 9);
        d.shortAverage = 40 + 7 * std::sin(static_cast<float>(i - 3) / 9);
        d.signal = static_cast<std::int16_t>(i % 17 == 0 ? 1 : i % 23 == 0 ? 2 : 3);
        h.days.push_back(d);
    }
    return h;
}

HandoverBlock PcColours() {
    HandoverBlock b;
    for (int i = 0; i < 16; ++i) {
        b.ForegroundMap[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
        b.BackgroundMap[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(16 * i);
    }
    return b;
}

// The whole chart computed and drawn, alternating between two cursor days
// so that every round changes the model.
void BM_ChartFullRedraw100Days(benchmark::State& state) {
    kit::HeadlessBackend headless;
    kit::KitReset();
    kit::SetBackend(&headless);
    kit::BrightBackground(1);
    const HandoverBlock b = PcColours();
    charter::ChartState s;
    charter::OpenChart(s, Days(100));
    int round = 0;
    for (auto _ : state) {
        charter::ChartKey(s, round++ % 2 ? kit::kKeyRight : kit::kKeyLeft);
        charter::DrawChart(b, s);
        kit::Flush();
    }
    kit::SetBackend(nullptr);
    kit::KitReset();
}
BENCHMARK(BM_ChartFullRedraw100Days)->Unit(benchmark::kMicrosecond);

int AnsiColour(int pc) {   // PC colour number to the ANSI order (red and blue swapped)
    return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
}

// The least bytes that put the changed cells on a terminal: for each run of
// changed cells in a row one cursor move (ESC [ row ; col H), for each
// attribute change one colour setting (ESC [ fg ; bg m with the shortest
// codes, 30-37/90-97 and 40-47/100-107), and each cell's character in UTF-8.
long long ChangedCellFloor(const kit::Screen& before, const kit::Screen& after, long long& cells) {
    long long bytes = 0;
    cells = 0;
    int lastAttr = -1;
    for (int r = 0; r < kit::kRows; ++r) {
        bool inRun = false;
        for (int c = 0; c < kit::kCols; ++c) {
            const kit::Cell& a = before.cells[r][c];
            const kit::Cell& b = after.cells[r][c];
            if (a.ch == b.ch && a.attr == b.attr) {
                inRun = false;
                continue;
            }
            ++cells;
            if (!inRun) bytes += static_cast<long long>(("\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H").size());
            inRun = true;
            if (b.attr != lastAttr) {
                const int fg = b.attr & 15, bg = b.attr >> 4;
                const int fgCode = (fg & 8 ? 90 : 30) + AnsiColour(fg);
                const int bgCode = (bg & 8 ? 100 : 40) + AnsiColour(bg);
                bytes += static_cast<long long>(("\x1b[" + std::to_string(fgCode) + ";" + std::to_string(bgCode) + "m").size());
                lastAttr = b.attr;
            }
            bytes += static_cast<long long>(kit::Cp437ToUtf8(b.ch).size());
        }
    }
    return bytes;
}

// Bytes one Left or Right sends, inside the view (no scrolling), against the
// changed-cell floor.
void BM_ChartCursorMoveBytes(benchmark::State& state) {
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    std::FILE* out = std::tmpfile();
    std::FILE* in = std::fopen("/dev/null", "r");
    if (!out || !in) {
        state.SkipWithError("cannot open the output file");
        return;
    }
    {
        kit::TerminalBackend term(out, in, "xterm-256color");
        benchutil::TerminalOut backend(term);
        kit::KitReset();
        kit::SetBackend(&backend);
        kit::KitInit(5);
        kit::BrightBackground(1);
        const HandoverBlock b = PcColours();
        charter::ChartState s;
        charter::OpenChart(s, Days(100));
        for (int i = 0; i < 30; ++i) charter::ChartKey(s, kit::kKeyLeft);   // mid-screen
        charter::DrawChart(b, s);
        kit::Flush();
        const long long fullPaint = benchutil::FileSize(out);
        if (!term.Started() || term.TooSmall() || fullPaint < 2000) {
            state.SkipWithError("the terminal backend did not paint the screen");
        } else {
            long long sent = 0, floor = 0, cells = 0, moves = 0;
            int round = 0;
            for (auto _ : state) {
                const kit::Screen before = kit::CurrentScreen();
                charter::ChartKey(s, round++ % 2 ? kit::kKeyRight : kit::kKeyLeft);
                const long long at = benchutil::FileSize(out);
                charter::DrawChart(b, s);
                kit::Flush();
                sent += benchutil::FileSize(out) - at;
                long long n = 0;
                floor += ChangedCellFloor(before, kit::CurrentScreen(), n);
                cells += n;
                ++moves;
            }
            state.counters["full_paint_bytes"] = static_cast<double>(fullPaint);
            state.counters["bytes_per_move"] = static_cast<double>(sent) / static_cast<double>(moves);
            state.counters["floor_bytes_per_move"] = static_cast<double>(floor) / static_cast<double>(moves);
            state.counters["changed_cells_per_move"] = static_cast<double>(cells) / static_cast<double>(moves);
            state.counters["ratio_to_floor"] = static_cast<double>(sent) / static_cast<double>(floor);
        }
        kit::SetBackend(nullptr);
        kit::KitReset();
        term.Shutdown();
    }
    std::fclose(out);
    std::fclose(in);
}
BENCHMARK(BM_ChartCursorMoveBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
