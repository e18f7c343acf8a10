#include "platform/gtk/environment_proxy.h"

#include <string>
#include <utility>
#include <vector>

namespace korvane::gtk {
namespace {

// The names libcurl reads, in its order. The upper-case HTTP_PROXY is left
// out on purpose, as libcurl leaves it: a CGI environment sets it from a
// request header.
struct ProxyVariables {
  const char* scheme;  // null: the proxy for every scheme without its own
  const char* names[2];
};

constexpr ProxyVariables kProxyVariables[] = {
    {"http", {"http_proxy", nullptr}},
    {"https", {"https_proxy", "HTTPS_PROXY"}},
    {nullptr, {"all_proxy", "ALL_PROXY"}},
};

constexpr const char* kNoProxyNames[] = {"no_proxy", "NO_PROXY"};

template <std::size_t N>
std::string FirstSet(const char* const (&names)[N]) {
  for (const char* name : names) {
    if (name == nullptr) continue;
    const char* value = g_getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// libcurl takes "host:port" as an HTTP proxy; WebKit wants a URI.
std::string ProxyUri(const std::string& value) {
  return value.find("://") == std::string::npos ? "http://" + value : value;
}

std::vector<std::string> SplitHosts(const std::string& list) {
  std::vector<std::string> hosts;
  gchar** parts = g_strsplit(list.c_str(), ",", -1);
  for (gchar** part = parts; *part != nullptr; ++part) {
    g_strstrip(*part);
    if (**part != '\0') hosts.emplace_back(*part);
  }
  g_strfreev(parts);
  return hosts;
}

}  // namespace

void UseEnvironmentProxy(WebKitWebsiteDataManager* data) {
  std::string defaultProxy;
  std::vector<std::pair<const char*, std::string>> schemeProxies;
  for (const ProxyVariables& variables : kProxyVariables) {
    const std::string value = FirstSet(variables.names);
    if (value.empty()) continue;
    if (variables.scheme == nullptr) {
      defaultProxy = ProxyUri(value);
    } else {
      schemeProxies.emplace_back(variables.scheme, ProxyUri(value));
    }
  }
  const std::string noProxy = FirstSet(kNoProxyNames);
  if ((defaultProxy.empty() && schemeProxies.empty()) || noProxy == "*") {
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY,
                                                           nullptr);
    return;
  }
  const std::vector<std::string> ignored = SplitHosts(noProxy);
  std::vector<const char*> ignoredHosts;
  for (const std::string& host : ignored)
    ignoredHosts.push_back(host.c_str());
  ignoredHosts.push_back(nullptr);
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(
      defaultProxy.empty() ? nullptr : defaultProxy.c_str(), ignoredHosts.data());
  for (const auto& [scheme, uri] : schemeProxies)
    webkit_network_proxy_settings_add_proxy_for_scheme(settings, scheme, uri.c_str());
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                         settings);
  webkit_network_proxy_settings_free(settings);
}

}  // namespace korvane::gtk
