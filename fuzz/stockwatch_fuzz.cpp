// The Stockwatch processor, driven as the download loop drives it.

#include "processor_fuzz.h"
#include "sites/site_table.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  return korvane::fuzz::FuzzProcessor(korvane::vlStockwatch, data, size);
}
