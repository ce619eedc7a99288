/*
 * Writes a stock's history as a standalone SVG picture with one column per day. ChartSvgGeometry
 * lays out the bands from top to bottom (price plot, signal band, volume band, date axis) and
 * settles the price range. ChartSvg calls it and rebuilds the same columns through DayColumns, so
 * both agree on which days show, and the geometry's X and Y place every mark. The text is appended
 * in drawing order: header and style, title and legend, price grid, axes, bars, averages, signals,
 * volume bars and dates. ChartFileName turns a stock name into a file name for the picture.
 */
#include "common/chartsvg.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace chart {
namespace {

// Band heights and margins, in SVG user units.
constexpr double kSignalBand = 20;
constexpr double kDateBand = 34;
constexpr double kRightMargin = 24;
constexpr double kGapAfterPlot = 6;

// Prints a coordinate with one decimal and no trailing ".0": 12.04 gives "12", and -0.04, which
// prints as "-0.0", gives "0".
std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    std::string s = buf;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    if (s == "-0") s = "0";
    return s;
}

// Replaces the characters that would end a text node or a double-quoted attribute.
std::string Escape(const std::string& t) {
    std::string o;
    for (char c : t) {
        switch (c) {
        case '&': o += "&amp;"; break;
        case '<': o += "&lt;"; break;
        case '>': o += "&gt;"; break;
        case '"': o += "&quot;"; break;
        default:
            // Bytes outside printable ASCII would make the file invalid UTF-8.
            o += (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) ? '?' : c;
        }
    }
    return o;
}

// The newest `days` days as their own history (one column a day).
std::vector<Column> DayColumns(const History& h, int days, int& offset) {
    const int n = static_cast<int>(h.days.size());
    // A count of 0 or less, or more than the history holds, shows every day. With 300 days and
    // days 120, offset is 180, and column i is h.days[offset + i].
    const int shown = days <= 0 || days > n ? n : days;
    offset = n - shown;
    std::vector<DayRecord> tail(h.days.begin() + offset, h.days.end());
    return MakeColumns(tail, h.header.entryMode, 1);
}

}  // namespace

SvgGeometry ChartSvgGeometry(const History& h, int days) {
    SvgGeometry g;
    int offset = 0;
    const std::vector<Column> cols = DayColumns(h, days, offset);
    g.days = static_cast<int>(cols.size());
    // Splits about 960 units between the days, in whole units from 2 to 12: 120 days give 8 each,
    // 30 days are capped at 12, and 1000 days are raised to 2.
    g.columnWidth = g.days > 0 ? std::clamp(std::floor(960.0 / g.days), 2.0, 12.0) : 12;
    double min = 0, max = 0;
    // With no priced day the range is 0 to 0, which MakeScale turns into 0 to 1.
    if (!PriceRange(cols, 0, g.days, min, max)) min = max = 0;
    const Scale s = MakeScale(min, max, 15);
    g.priceLo = s.lo;
    const double top = std::max(max, s.lo + s.step);
    // The top price is rounded up to a whole step and is at least one step above lo: for 95 to
    // 105, lo is 94, step 2 and priceHi 94 + ceil(5.5) * 2 = 106.
    g.priceHi = s.lo + std::ceil((top - s.lo) / s.step - 1e-9) * s.step;
    g.signalTop = g.priceTop + g.priceHeight + kGapAfterPlot;
    g.volumeTop = g.signalTop + kSignalBand + kGapAfterPlot;
    // Close-only stocks carry no volume, so their volume band gets no height and the axis sits
    // right under the signal band's gap.
    if (h.header.entryMode == stockdb::kCloseOnly) g.volumeHeight = 0;
    g.volumeMax = VolumeMax(cols, 0, g.days);
    g.axisY = g.volumeTop + g.volumeHeight;
    // The picture is never narrower than 480 units, however few days it shows.
    g.width = std::max(480.0, g.left + g.days * g.columnWidth + kRightMargin);
    g.height = g.axisY + kDateBand;
    return g;
}

std::string ChartSvg(const History& h, int days) {
    const SvgGeometry g = ChartSvgGeometry(h, days);
    int offset = 0;
    // Same history and day count as the geometry, so cols.size() equals g.days.
    const std::vector<Column> cols = DayColumns(h, days, offset);
    const double plotRight = g.left + g.days * g.columnWidth;
    std::string o;
    o.reserve(32768);
    o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    o += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(g.width) + "\" height=\"" + Num(g.height) +
         "\" viewBox=\"0 0 " + Num(g.width) + " " + Num(g.height) + "\">\n";
    o += "<title>" + Escape(h.name) + "</title>\n";
    o += "<style>\n"
         "text{font-family:monospace;font-size:11px;fill:#333}\n"
         ".title{font-size:15px;font-weight:bold;fill:#000}\n"
         ".grid{stroke:#ddd;stroke-width:1}\n"
         ".axis{stroke:#555;stroke-width:1}\n"
         ".bar{stroke:#444;stroke-width:1.5}\n"
         ".close{stroke:#c08000;stroke-width:2}\n"
         ".long{fill:none;stroke:#d02020;stroke-width:1.5}\n"
         ".short{fill:none;stroke:#1a8fb0;stroke-width:1.5}\n"
         ".up{fill:#1a9a1a}\n"
         ".down{fill:#d02020}\n"
         ".volume{fill:#6aa86a}\n"
         "</style>\n";
    o += "<rect class=\"paper\" x=\"0\" y=\"0\" width=\"" + Num(g.width) + "\" height=\"" + Num(g.height) +
         "\" fill=\"#fff\"/>\n";

    std::string title = h.name + "  long average " + std::to_string(h.header.longPeriod) + ", short average " +
                        std::to_string(h.header.shortPeriod);
    if (!cols.empty()) {
        title += "  " + h.days[static_cast<std::size_t>(offset)].date + " to " + h.days.back().date;
    }
    o += "<text class=\"title\" x=\"" + Num(g.left) + "\" y=\"24\">" + Escape(title) + "</text>\n";
    // Legend: what each mark means, in its own colour.
    const struct {
        const char* colour;
        const char* text;
    } legend[] = {{"#444", "| high-low"}, {"#c08000", "- close"},   {"#d02020", "long average"},
                  {"#1a8fb0", "short average"}, {"#1a9a1a", "\xe2\x96\xb2 signal 1"}, {"#d02020", "\xe2\x96\xbc signal 2"}};
    double lx = g.left;
    for (const auto& item : legend) {
        o += "<text class=\"legend\" x=\"" + Num(lx) + "\" y=\"40\" style=\"fill:" + item.colour + "\">" + item.text +
             "</text>\n";
        // Each legend entry's x advances 7 units per byte of its text plus 3; a multibyte symbol
        // counts once for each of its bytes.
        lx += 7.0 * (static_cast<double>(std::string(item.text).size()) + 3);
    }

    // Price scale: a grid line and a label at every step.
    const Scale s = MakeScale(g.priceLo, g.priceHi, 15);
    for (int j = 0;; ++j) {
        const double price = g.priceLo + j * s.step;
        // The tolerance of a millionth of a step keeps the label at priceHi from being lost to
        // rounding in the sum.
        if (price > g.priceHi + s.step * 1e-6) break;
        const double y = g.Y(price);
        o += "<line class=\"grid\" x1=\"" + Num(g.left) + "\" y1=\"" + Num(y) + "\" x2=\"" + Num(plotRight) +
             "\" y2=\"" + Num(y) + "\"/>\n";
        // The baseline is lowered 4 units so the label sits about level with its grid line.
        o += "<text class=\"scale\" x=\"" + Num(g.left - 6) + "\" y=\"" + Num(y + 4) + "\" text-anchor=\"end\">" +
             ScaleLabel(s, price) + "</text>\n";
    }
    o += "<line class=\"axis\" x1=\"" + Num(g.left) + "\" y1=\"" + Num(g.priceTop) + "\" x2=\"" + Num(g.left) +
         "\" y2=\"" + Num(g.axisY) + "\"/>\n";
    o += "<line class=\"axis\" x1=\"" + Num(g.left) + "\" y1=\"" + Num(g.axisY) + "\" x2=\"" + Num(plotRight) +
         "\" y2=\"" + Num(g.axisY) + "\"/>\n";

    // Bars and closes.
    const double half = std::max(1.0, g.columnWidth * 0.4);
    for (int i = 0; i < g.days; ++i) {
        const Column& c = cols[static_cast<std::size_t>(i)];
        if (c.gap) continue;
        const double x = g.X(i);
        o += "<line class=\"bar\" x1=\"" + Num(x) + "\" y1=\"" + Num(g.Y(c.high)) + "\" x2=\"" + Num(x) +
             "\" y2=\"" + Num(g.Y(c.low)) + "\"/>\n";
        const double yc = g.Y(c.close);
        o += "<line class=\"close\" x1=\"" + Num(x) + "\" y1=\"" + Num(yc) + "\" x2=\"" + Num(x + half) +
             "\" y2=\"" + Num(yc) + "\"/>\n";
    }

    // Averages: one line per run of days with the average on the scale.
    auto averages = [&](const char* cls, float Column::*field) {
        std::string points;
        int inRun = 0;
        auto endRun = [&] {
            if (inRun >= 2) o += std::string("<polyline class=\"") + cls + "\" points=\"" + points + "\"/>\n";
            points.clear();
            inRun = 0;
        };
        for (int i = 0; i < g.days; ++i) {
            const Column& c = cols[static_cast<std::size_t>(i)];
            const double v = c.*field;
            if (c.gap || v < g.priceLo || v > g.priceHi) {
                endRun();
                continue;
            }
            if (inRun > 0) points += ' ';
            points += Num(g.X(i)) + "," + Num(g.Y(v));
            ++inRun;
        }
        endRun();
    };
    averages("long", &Column::longAverage);
    averages("short", &Column::shortAverage);

    // Signals: an arrow up (1) or down (2) in the signal band.
    const double mid = g.signalTop + kSignalBand / 2;
    // Arrow half-width: 60% of a column, kept between 3 and 6.
    const double aw = std::max(3.0, std::min(6.0, g.columnWidth * 0.6));
    for (int i = 0; i < g.days; ++i) {
        const Column& c = cols[static_cast<std::size_t>(i)];
        if (c.signal != 1 && c.signal != 2) continue;
        const double x = g.X(i);
        if (c.signal == 1) {
            // Signal 1 is a triangle with its apex up at mid - 8 and its base at mid + 6; signal 2
            // is the same triangle flipped.
            o += "<path class=\"up\" d=\"M" + Num(x) + " " + Num(mid - 8) + " L" + Num(x + aw) + " " + Num(mid + 6) +
                 " L" + Num(x - aw) + " " + Num(mid + 6) + " Z\"/>\n";
        } else {
            o += "<path class=\"down\" d=\"M" + Num(x) + " " + Num(mid + 8) + " L" + Num(x + aw) + " " +
                 Num(mid - 6) + " L" + Num(x - aw) + " " + Num(mid - 6) + " Z\"/>\n";
        }
    }

    o += "<text class=\"band\" x=\"" + Num(g.left - 6) + "\" y=\"" + Num(mid + 4) +
         "\" text-anchor=\"end\">signals</text>\n";

    // Volume.
    if (g.volumeHeight > 0 && g.volumeMax > 0) {
        o += "<text class=\"band\" x=\"" + Num(g.left - 6) + "\" y=\"" + Num(g.axisY - 2) +
             "\" text-anchor=\"end\">volume</text>\n";
        o += "<text class=\"scale\" x=\"" + Num(g.left - 6) + "\" y=\"" + Num(g.volumeTop + 10) +
             "\" text-anchor=\"end\">" + ShortVolume(g.volumeMax) + "</text>\n";
        for (int i = 0; i < g.days; ++i) {
            const Column& c = cols[static_cast<std::size_t>(i)];
            if (c.gap || c.volume <= 0) continue;
            // A bar's height is its share of the highest volume, so half of volumeMax fills half
            // the band; the bar takes the middle 80% of its column.
            const double hgt = c.volume / g.volumeMax * g.volumeHeight;
            o += "<rect class=\"volume\" x=\"" + Num(g.left + i * g.columnWidth + g.columnWidth * 0.1) + "\" y=\"" +
                 Num(g.axisY - hgt) + "\" width=\"" + Num(g.columnWidth * 0.8) + "\" height=\"" + Num(hgt) + "\"/>\n";
        }
    }

    // Dates: a tick and the date under every few days.
    const int every = std::max(1, static_cast<int>(std::ceil(64.0 / g.columnWidth)));
    for (int i = 0; i < g.days; i += every) {
        const DayRecord& d = h.days[static_cast<std::size_t>(offset + i)];
        const double x = g.X(i);
        o += "<line class=\"axis\" x1=\"" + Num(x) + "\" y1=\"" + Num(g.axisY) + "\" x2=\"" + Num(x) + "\" y2=\"" +
             Num(g.axisY + 4) + "\"/>\n";
        // A filler day keeps its tick but gets no date text.
        if (IsFiller(d)) continue;
        o += "<text class=\"date\" x=\"" + Num(x) + "\" y=\"" + Num(g.axisY + 16) + "\" text-anchor=\"middle\">" +
             Escape(d.date) + "</text>\n";
    }
    o += "</svg>\n";
    return o;
}

// ASCII letters and digits are lowercased, '-' and '_' are kept, and every other byte, including
// any of 128 and above, becomes '_': "Gold & Oil" gives "gold___oil.svg", and an empty name gives
// "chart.svg".
std::string ChartFileName(const std::string& stockName) {
    std::string f;
    for (char c : stockName) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) && u < 128) f += static_cast<char>(std::tolower(u));
        else if (c == '-' || c == '_') f += c;
        else f += '_';
    }
    if (f.empty()) f = "chart";
    return f + ".svg";
}

}  // namespace chart
