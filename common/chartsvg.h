// A stock's chart as an SVG picture: title, price scale and grid, one
// high-low bar per day with the close as a tick to its right, both averages
// as lines, signal days as arrows, the volume as bars below (not for
// close-only stocks) and dates along the bottom. Plain text, no dependency.
#pragma once
#include <string>

#include "common/chart.h"

namespace chart {

// Where a picture's parts stand, in SVG user units (pixels).
struct SvgGeometry {
    int days = 0;            // days drawn (one column each)
    double columnWidth = 8;
    double left = 72;        // x of the first column's left edge
    double priceTop = 56;    // y of the top of the price plot
    double priceHeight = 320;
    double signalTop = 0;    // y of the signal band (20 high)
    double volumeTop = 0;    // y of the volume plot (80 high; 0 high for close-only)
    double volumeHeight = 80;
    double axisY = 0;        // y of the date axis
    double width = 0, height = 0;
    double priceLo = 0, priceHi = 1;   // the price plot's range
    double volumeMax = 0;
    double X(int column) const { return left + (column + 0.5) * columnWidth; }
    double Y(double price) const { return priceTop + (priceHi - price) / (priceHi - priceLo) * priceHeight; }
};

// The geometry of the newest `days` days of h (all of them when days <= 0 or
// more than h has).
SvgGeometry ChartSvgGeometry(const History& h, int days);

// The whole picture of the newest `days` days of h.
std::string ChartSvg(const History& h, int days);

// A file name for the picture of a stock: its name in lower case with every
// character but letters, digits, '-' and '_' made '_', and ".svg".
std::string ChartFileName(const std::string& stockName);

}  // namespace chart
