#include "bus/table_handoff.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/file_descriptor.h"

namespace korvane {
namespace {

// Once these are set nobody can change the file's bytes or its size: the
// router's mapping can neither change under it nor end short.
constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

}  // namespace

bool CanHandOffTables(GDBusConnection* connection) {
  return (g_dbus_connection_get_capabilities(connection) &
          G_DBUS_CAPABILITY_FLAGS_UNIX_FD_PASSING) != 0;
}

GObjectPtr<GDBusMessage> TableHandoff(const char* path, GVariant* table) {
  const FileDescriptor file(memfd_create("korvane-table", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  const std::string_view data(static_cast<const char*>(g_variant_get_data(table)),
                              g_variant_get_size(table));
  if (!file.IsOpen() || !WriteAll(file.Get(), data) ||
      fcntl(file.Get(), F_ADD_SEALS, kSeals) != 0) {
    g_warning("Cannot hand a quote table over in a memory file: %s", std::strerror(errno));
    return nullptr;
  }
  GObjectPtr<GUnixFDList> files(g_unix_fd_list_new());
  GError* error = nullptr;
  const gint index = g_unix_fd_list_append(files.get(), file.Get(), &error);
  if (index < 0) {
    GErrorPtr owned(error);
    g_warning("Cannot hand a quote table over in a memory file: %s", owned->message);
    return nullptr;
  }
  GObjectPtr<GDBusMessage> message(
      g_dbus_message_new_signal(path, kWorkerLinkInterface, kTableHandoffSignal));
  g_dbus_message_set_body(message.get(), g_variant_new("(h)", index));
  g_dbus_message_set_unix_fd_list(message.get(), files.get());
  return message;
}

GVariantPtr TakeHandedOffTable(GDBusMessage* signal) {
  GVariant* body = g_dbus_message_get_body(signal);
  GUnixFDList* files = g_dbus_message_get_unix_fd_list(signal);
  if (body == nullptr || !g_variant_is_of_type(body, G_VARIANT_TYPE("(h)")) || files == nullptr) {
    g_warning("A quote table came from the worker without its memory file");
    return nullptr;
  }
  gint32 index = -1;
  g_variant_get(body, "(h)", &index);
  GError* error = nullptr;
  const FileDescriptor file(g_unix_fd_list_get(files, index, &error));
  if (!file.IsOpen()) {
    GErrorPtr owned(error);
    g_warning("A quote table came from the worker without its memory file: %s", owned->message);
    return nullptr;
  }
  if ((fcntl(file.Get(), F_GET_SEALS) & kSeals) != kSeals) {
    g_warning("A quote table came from the worker in a memory file that can still change");
    return nullptr;
  }
  GMappedFile* mapped = g_mapped_file_new_from_fd(file.Get(), FALSE, &error);
  if (mapped == nullptr) {
    GErrorPtr owned(error);
    g_warning("Cannot map the memory file of a quote table: %s", owned->message);
    return nullptr;
  }
  GBytes* bytes = g_mapped_file_get_bytes(mapped);
  g_mapped_file_unref(mapped);
  // Trusted: the bytes are our own worker's encoder's, which writes the
  // normal form (its tests compare it with GLib's own constructors), in a
  // file sealed against change. Untrusted, GLib rechecks the framing
  // offsets on every cell it reads, and relaying a large table takes
  // seconds; proving the normal form first walks every cell as well.
  GVariantPtr table(
      g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(qv)"), bytes, TRUE)));
  g_bytes_unref(bytes);
  return table;
}

}  // namespace korvane
