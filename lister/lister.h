// LISTER: the program's whole run, from start-up to the hand-off that ends it.
#pragma once
#include <cstddef>
#include <string>

#include "common/handover.h"

namespace lister {

// Runs the program on the current window-kit backend with the block it was
// started with; returns where control goes next.
Handoff Run(HandoverBlock& block);

// The status row after a report: the stock, how many bytes and pages, and
// where they went (PrinterWhere's words), at most 78 characters; stopped:
// the user stopped the report part-way.
std::string SentLine(const std::string& stock, std::size_t bytes, int pages, bool stopped,
                     const std::string& where);

}  // namespace lister
