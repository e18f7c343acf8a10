#pragma once

#include "demo/http_server.h"

namespace korvane::demo {

// The replies of a site that is not well: see Misbehaviour.
HttpResponse NotReadyReply();
HttpResponse UnavailableReply();
HttpResponse EmptyReply();
HttpResponse ProxyErrorReply();
HttpResponse HangUp();
HttpResponse NotFoundReply(const std::string& path);
HttpResponse MethodNotAllowedReply();

}  // namespace korvane::demo
