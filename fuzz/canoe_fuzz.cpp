// The Canoe processor, driven as the download loop drives it.

#include "processor_fuzz.h"
#include "util/web_sites.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  return korvane::fuzz::FuzzProcessor(korvane::vlCanoe, data, size);
}
