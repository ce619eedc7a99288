// Posting one imported day into a stock's history: the slots move one place,
// the new day goes into the newest slot with its averages and signal, and the
// header keeps the close as the current price.
#pragma once
#include <string>

#include "common/stockdb.h"

namespace infeed {

// What the posting pass hands over for one line that passed its checks.
struct PostedDay {
    std::string date;   // the line's date text, or PostingDate; stored cut or padded to 8
    float high = 0;
    float low = 0;
    float close = 0;
    float volume = 0;
};

// Posts `day` for the stock whose header is record `headerRecNo` of stock.hdr,
// reading and writing through the open files `hdr` and `dat`. The day lands
// whole or not at all (header included). Returns false with one line for the
// user in `error` when a read or write failed; the stock is then as before.
bool PostDay(stockdb::RecordFile& hdr, stockdb::RecordFile& dat, int headerRecNo,
             const PostedDay& day, std::string& error);

}  // namespace infeed
