#pragma once

#include <string>

#include "quotes/price_db.h"

namespace korvane {

struct AppendCount {
  int added = 0;
  int alreadyThere = 0;
};

// Adds the entries to the price file at `path` (a file that does not exist
// is an empty one): each entry whose price (see PriceKey) the file holds
// already is left out, unless `clobber`; the others are appended as whole
// lines and flushed to disk before this returns. On a failure the file is
// left as it was (a file made here is removed again), and `error` says why.
bool AppendPriceEntries(const std::string& path, const PriceEntries& entries, PriceFormat format,
                        bool clobber, AppendCount& count, std::string& error);

}  // namespace korvane
