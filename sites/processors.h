#pragma once

#include <cstdint>
#include <memory>

#include "server/shared_state.h"
#include "sites/page_services.h"

namespace korvane {

// Creates the processor of a site, which writes the site's profile into the
// shared state; returns none, and writes nothing, for any other value.
std::shared_ptr<IProcessing> CreateProcessor(std::int32_t webSite, PageServices& pages);

}  // namespace korvane
