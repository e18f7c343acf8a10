#include "demo/tls_streams.h"

#include <gio/gio.h>
#include <unistd.h>

namespace korvane::demo {
namespace {

class TlsStream final : public ConnectionStream {
 public:
  TlsStream(GSocket* socket, GSocketConnection* connection, GIOStream* tls)
      : socket_(socket), connection_(connection), tls_(tls) {}

  ~TlsStream() override {
    // close_notify, as a polite server ends a session; a client that is
    // gone makes it fail, which is no matter.
    g_io_stream_close(tls_, nullptr, nullptr);
    g_object_unref(tls_);
    g_object_unref(connection_);
    g_object_unref(socket_);
  }

  long Receive(char* buffer, std::size_t size) override {
    const gssize n =
        g_input_stream_read(g_io_stream_get_input_stream(tls_), buffer, size, nullptr, nullptr);
    return static_cast<long>(n);
  }

  bool SendAll(std::string_view data) override {
    return g_output_stream_write_all(g_io_stream_get_output_stream(tls_), data.data(), data.size(),
                                     nullptr, nullptr, nullptr);
  }

 private:
  GSocket* socket_;
  GSocketConnection* connection_;
  GIOStream* tls_;
};

}  // namespace

std::shared_ptr<TlsStreams> TlsStreams::FromFiles(const std::string& certificate,
                                                  const std::string& privateKey,
                                                  std::string& error) {
  if (!g_tls_backend_supports_tls(g_tls_backend_get_default())) {
    error = "GIO has no TLS backend (install glib-networking)";
    return nullptr;
  }
  GError* failure = nullptr;
  GTlsCertificate* loaded =
      g_tls_certificate_new_from_files(certificate.c_str(), privateKey.c_str(), &failure);
  if (loaded == nullptr) {
    error = std::string("cannot load the certificate: ") +
            (failure ? failure->message : "unknown error");
    g_clear_error(&failure);
    return nullptr;
  }
  return std::shared_ptr<TlsStreams>(new TlsStreams(loaded));
}

TlsStreams::~TlsStreams() {
  g_object_unref(certificate_);
}

std::unique_ptr<ConnectionStream> TlsStreams::Open(int socket) const {
  // GIO closes what it is given; the server keeps its own descriptor of the
  // same socket, and shutting that down ends a session waiting to read.
  const int copy = ::dup(socket);
  if (copy < 0) return nullptr;
  GSocket* gsocket = g_socket_new_from_fd(copy, nullptr);
  if (gsocket == nullptr) {
    ::close(copy);
    return nullptr;
  }
  GSocketConnection* connection = g_socket_connection_factory_create_connection(gsocket);
  GIOStream* tls = g_tls_server_connection_new(G_IO_STREAM(connection), certificate_, nullptr);
  if (tls == nullptr || !g_tls_connection_handshake(G_TLS_CONNECTION(tls), nullptr, nullptr)) {
    if (tls != nullptr) g_object_unref(tls);
    g_object_unref(connection);
    g_object_unref(gsocket);
    return nullptr;
  }
  return std::make_unique<TlsStream>(gsocket, connection, tls);
}

StreamFactory TlsStreams::Factory(std::shared_ptr<TlsStreams> streams) {
  return [streams](int socket) { return streams->Open(socket); };
}

}  // namespace korvane::demo
