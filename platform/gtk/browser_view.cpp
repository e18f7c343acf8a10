#include "platform/gtk/browser_view.h"

#include <webkit2/webkit2.h>

#include "platform/gtk/environment_proxy.h"

namespace korvane::gtk {
namespace {

struct Setting {
  const char* name;
  gboolean value;
};

// Every way for a page to run code is closed. A setting that this WebKit no
// longer has (plug-ins and Java are gone from recent ones) is skipped.
constexpr Setting kSafeSettings[] = {
    {"enable-javascript", FALSE},
    {"enable-javascript-markup", FALSE},
    {"javascript-can-open-windows-automatically", FALSE},
    {"javascript-can-access-clipboard", FALSE},
    {"enable-plugins", FALSE},
    {"enable-java", FALSE},
    {"enable-webassembly", FALSE},
    {"allow-file-access-from-file-urls", FALSE},
    {"allow-universal-access-from-file-urls", FALSE},
    {"allow-top-navigation-to-data-urls", FALSE},
    {"disable-web-security", FALSE},
    {"enable-developer-extras", FALSE},
};

WebKitSettings* CreateSafeSettings() {
  WebKitSettings* settings = webkit_settings_new();
  GObjectClass* settingsClass = G_OBJECT_GET_CLASS(settings);
  for (const Setting& setting : kSafeSettings) {
    if (g_object_class_find_property(settingsClass, setting.name) != nullptr)
      g_object_set(settings, setting.name, setting.value, nullptr);
  }
  return settings;
}

void RefuseDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

// One context for every view: ephemeral, so that no cookie, cache or
// storage of a page is written to disk.
WebKitWebContext* PageContext() {
  static WebKitWebContext* const context = [] {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    UseEnvironmentProxy(data);
    WebKitWebContext* created = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    g_signal_connect(created, "download-started", G_CALLBACK(RefuseDownload), nullptr);
    return created;
  }();
  return context;
}

GtkWidget* RefuseNewWindow(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

// A response is shown in the view or not at all: one that the view cannot
// show, or that asks to be saved, would otherwise turn into a download. A
// link aimed at another window would open one: it is ignored.
gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                      gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      if (webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

GtkWidget* CreateBrowserView() {
  WebKitSettings* settings = CreateSafeSettings();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", PageContext(),
                                            "settings", settings, nullptr));
  g_object_unref(settings);
  g_signal_connect(view, "create", G_CALLBACK(RefuseNewWindow), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(DecidePolicy), nullptr);
  return view;
}

}  // namespace korvane::gtk
