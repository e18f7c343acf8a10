#include "bus/interface_info.h"

#include <memory>

#include "bus/interface_xml.h"

namespace korvane {
namespace {

// The interfaces every object has, as the D-Bus specification gives them.
constexpr char kStandardInterfacesXml[] = R"(<node>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg type="s" name="interface_name" direction="in"/>
      <arg type="s" name="property_name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="GetAll">
      <arg type="s" name="interface_name" direction="in"/>
      <arg type="a{sv}" name="properties" direction="out"/>
    </method>
    <method name="Set">
      <arg type="s" name="interface_name" direction="in"/>
      <arg type="s" name="property_name" direction="in"/>
      <arg type="v" name="value" direction="in"/>
    </method>
    <signal name="PropertiesChanged">
      <arg type="s" name="interface_name"/>
      <arg type="a{sv}" name="changed_properties"/>
      <arg type="as" name="invalidated_properties"/>
    </signal>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect">
      <arg type="s" name="xml_data" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Peer">
    <method name="Ping"/>
    <method name="GetMachineId">
      <arg type="s" name="machine_uuid" direction="out"/>
    </method>
  </interface>
</node>)";

constexpr char kWorkerLinkXml[] = R"(<node>
  <interface name="Korvane.WorkerLink">
    <method name="Create">
      <arg type="o" name="server" direction="in"/>
    </method>
    <signal name="DownloadComplete">
      <arg type="h" name="table"/>
    </signal>
  </interface>
</node>)";

// The texts are part of the program, so a fault in one is a build fault.
GDBusNodeInfo* ParseNode(const char* xml, const char* what) {
  GError* error = nullptr;
  GDBusNodeInfo* parsed = g_dbus_node_info_new_for_xml(xml, &error);
  if (parsed == nullptr) g_error("%s: %s", what, error->message);
  return parsed;
}

GDBusInterfaceInfo* FindInterface(GDBusNodeInfo* node, const char* name) {
  GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(node, name);
  if (info == nullptr) g_error("No description of %s", name);
  return info;
}

GDBusNodeInfo* DescribedNode() {
  static GDBusNodeInfo* const node =
      ParseNode(reinterpret_cast<const char*>(kQuoteServerInterfaceXml), "Korvane.QuoteServer.xml");
  return node;
}

GDBusNodeInfo* StandardNode() {
  static GDBusNodeInfo* const node = ParseNode(kStandardInterfacesXml, "standard interfaces");
  return node;
}

GDBusInterfaceInfo* OwnInterfaceAt(std::string_view path) {
  if (path == kClassPath) return QuoteServerClassInterface();
  if (path.starts_with(kServerPathPrefix)) return QuoteServerInterface();
  if (path == kQuotesPath) return QuotesInterface();
  return nullptr;
}

std::string Escaped(const char* text) {
  std::unique_ptr<gchar, decltype(&g_free)> escaped(g_markup_escape_text(text, -1), g_free);
  return escaped.get();
}

std::string Indent(int depth) {
  return std::string(static_cast<std::size_t>(depth) * 2, ' ');
}

// The DTD declares an annotation empty, so one within an annotation,
// which GDBus's own writer puts there as content, is left out.
void AppendAnnotations(std::string& xml, GDBusAnnotationInfo** annotations, int depth) {
  for (GDBusAnnotationInfo** annotation = annotations; annotation && *annotation; ++annotation) {
    xml += Indent(depth) + "<annotation name=\"" + Escaped((*annotation)->key) + "\" value=\"" +
           Escaped((*annotation)->value) + "\"/>\n";
  }
}

// Opens an element, and closes it at once when it has no content.
void AppendElement(std::string& xml, const std::string& start, bool empty, int depth) {
  xml += Indent(depth) + "<" + start + (empty ? "/>\n" : ">\n");
}

void AppendArgs(std::string& xml, GDBusArgInfo** args, const char* direction, int depth) {
  for (GDBusArgInfo** arg = args; arg && *arg; ++arg) {
    std::string start = "arg type=\"" + Escaped((*arg)->signature) + "\"";
    if ((*arg)->name != nullptr) start += " name=\"" + Escaped((*arg)->name) + "\"";
    if (direction != nullptr) start += std::string(" direction=\"") + direction + "\"";
    const bool empty = (*arg)->annotations == nullptr || (*arg)->annotations[0] == nullptr;
    AppendElement(xml, start, empty, depth);
    if (empty) continue;
    AppendAnnotations(xml, (*arg)->annotations, depth + 1);
    xml += Indent(depth) + "</arg>\n";
  }
}

template <typename Info>
bool HasNone(Info** list) {
  return list == nullptr || list[0] == nullptr;
}

void AppendInterface(std::string& xml, const GDBusInterfaceInfo* info, int depth) {
  xml += Indent(depth) + "<interface name=\"" + Escaped(info->name) + "\">\n";
  AppendAnnotations(xml, info->annotations, depth + 1);
  for (GDBusMethodInfo** method = info->methods; method && *method; ++method) {
    const bool empty = HasNone((*method)->in_args) && HasNone((*method)->out_args) &&
                       HasNone((*method)->annotations);
    AppendElement(xml, "method name=\"" + Escaped((*method)->name) + "\"", empty, depth + 1);
    if (empty) continue;
    AppendArgs(xml, (*method)->in_args, "in", depth + 2);
    AppendArgs(xml, (*method)->out_args, "out", depth + 2);
    AppendAnnotations(xml, (*method)->annotations, depth + 2);
    xml += Indent(depth + 1) + "</method>\n";
  }
  for (GDBusSignalInfo** signal = info->signals; signal && *signal; ++signal) {
    const bool empty = HasNone((*signal)->args) && HasNone((*signal)->annotations);
    AppendElement(xml, "signal name=\"" + Escaped((*signal)->name) + "\"", empty, depth + 1);
    if (empty) continue;
    AppendArgs(xml, (*signal)->args, nullptr, depth + 2);
    AppendAnnotations(xml, (*signal)->annotations, depth + 2);
    xml += Indent(depth + 1) + "</signal>\n";
  }
  for (GDBusPropertyInfo** property = info->properties; property && *property; ++property) {
    const GDBusPropertyInfoFlags flags = (*property)->flags;
    const char* access =
        (flags & G_DBUS_PROPERTY_INFO_FLAGS_READABLE) != 0
            ? ((flags & G_DBUS_PROPERTY_INFO_FLAGS_WRITABLE) != 0 ? "readwrite" : "read")
            : "write";
    const bool empty = HasNone((*property)->annotations);
    AppendElement(xml,
                  "property name=\"" + Escaped((*property)->name) + "\" type=\"" +
                      Escaped((*property)->signature) + "\" access=\"" + access + "\"",
                  empty, depth + 1);
    if (empty) continue;
    AppendAnnotations(xml, (*property)->annotations, depth + 2);
    xml += Indent(depth + 1) + "</property>\n";
  }
  xml += Indent(depth) + "</interface>\n";
}

}  // namespace

GDBusInterfaceInfo* QuoteServerClassInterface() {
  static GDBusInterfaceInfo* const info = FindInterface(DescribedNode(), kClassInterface);
  return info;
}

GDBusInterfaceInfo* QuoteServerInterface() {
  static GDBusInterfaceInfo* const info = FindInterface(DescribedNode(), kServerInterface);
  return info;
}

GDBusInterfaceInfo* QuotesInterface() {
  static GDBusInterfaceInfo* const info = FindInterface(DescribedNode(), kQuotesInterface);
  return info;
}

GDBusInterfaceInfo* WorkerLinkInterface() {
  static GDBusNodeInfo* const node = ParseNode(kWorkerLinkXml, "the worker link");
  static GDBusInterfaceInfo* const info = FindInterface(node, kWorkerLinkInterface);
  return info;
}

std::vector<GDBusInterfaceInfo*> InterfacesAt(std::string_view path) {
  std::vector<GDBusInterfaceInfo*> interfaces;
  if (GDBusInterfaceInfo* own = OwnInterfaceAt(path)) interfaces.push_back(own);
  for (const char* name : {kPropertiesInterface, kIntrospectableInterface, kPeerInterface})
    interfaces.push_back(FindInterface(StandardNode(), name));
  return interfaces;
}

const char* InterfaceOfMethod(std::string_view path, std::string_view method) {
  const std::string name(method);
  const char* found = nullptr;
  for (GDBusInterfaceInfo* info : InterfacesAt(path)) {
    if (g_dbus_interface_info_lookup_method(info, name.c_str()) == nullptr) continue;
    if (found != nullptr) return nullptr;
    found = info->name;
  }
  return found;
}

std::string IntrospectionXml(const std::vector<GDBusInterfaceInfo*>& interfaces,
                             const std::vector<std::string>& children) {
  std::string xml =
      "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n";
  for (const GDBusInterfaceInfo* info : interfaces)
    AppendInterface(xml, info, 1);
  for (const std::string& child : children)
    xml += Indent(1) + "<node name=\"" + Escaped(child.c_str()) + "\"/>\n";
  return xml + "</node>\n";
}

}  // namespace korvane
