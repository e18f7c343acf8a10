#include "demo/special_replies.h"

#include "demo/html_text.h"

namespace korvane::demo {

// Not yet a page: plain text without "<head>". A Stockwatch client asks again.
HttpResponse NotReadyReply() {
  return {200, "OK", "text/plain; charset=utf-8", "Please wait...\r\n", false, {}};
}

// Served with status 200 like the real notice, so that a client sees the
// text and not just a failed transfer; it has no "<head>".
HttpResponse UnavailableReply() {
  return {200,
          "OK",
          "text/html; charset=utf-8",
          "<html>\n<body>\n<h2>Service Temporarily Unavailable</h2>\n"
          "<p>The quote server is down for maintenance. Please try again later.</p>\n"
          "</body>\n</html>\n",
          false,
          {}};
}

HttpResponse EmptyReply() {
  return {200, "OK", "text/html; charset=utf-8", "", false, {}};
}

HttpResponse ProxyErrorReply() {
  return {200,
          "OK",
          "text/html; charset=utf-8",
          "<html>\n<head>\n<title>Proxy error</title>\n</head>\n<body>\n"
          "<h2>Proxy Client Configuration</h2>\n"
          "<p>Your client is not configured to use this proxy correctly.</p>\n"
          "</body>\n</html>\n",
          false,
          {}};
}

HttpResponse HangUp() {
  HttpResponse response;
  response.closeWithoutReply = true;
  return response;
}

HttpResponse NotFoundReply(const std::string& path) {
  return {404,
          "Not Found",
          "text/html; charset=utf-8",
          "<html><head><title>Not Found</title></head><body><h1>Not Found</h1><p>" +
              HtmlEscape(path) + " is not a page of this site.</p></body></html>\n",
          false,
          {}};
}

HttpResponse MethodNotAllowedReply() {
  return {405, "Method Not Allowed", "text/plain; charset=utf-8", "only GET and HEAD\n", false, {}};
}

}  // namespace korvane::demo
