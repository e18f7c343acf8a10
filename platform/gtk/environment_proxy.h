#pragma once

#include <webkit2/webkit2.h>

namespace korvane::gtk {

// Gives the browser views the proxy that the environment names, read the
// way libcurl reads it for the server's own requests (http_proxy,
// https_proxy, all_proxy, no_proxy), so that a page window never takes a
// road of its own. Without any of them, pages are fetched directly.
void UseEnvironmentProxy(WebKitWebsiteDataManager* data);

}  // namespace korvane::gtk
