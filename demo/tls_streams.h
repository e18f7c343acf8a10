#pragma once

#include <memory>
#include <string>

#include "demo/http_server.h"

typedef struct _GTlsCertificate GTlsCertificate;

namespace korvane::demo {

// TLS sessions for the HTTPS port, on GIO's TLS (the glib-networking
// backend) with the certificate and private key of two PEM files.
class TlsStreams {
 public:
  // None, with `error` set, when the files do not hold a certificate and
  // its key or GIO has no TLS backend.
  static std::shared_ptr<TlsStreams> FromFiles(const std::string& certificate,
                                               const std::string& privateKey, std::string& error);
  ~TlsStreams();
  TlsStreams(const TlsStreams&) = delete;
  TlsStreams& operator=(const TlsStreams&) = delete;

  // The server's side of a TLS session over an accepted socket, after the
  // handshake; none when the handshake fails.
  std::unique_ptr<ConnectionStream> Open(int socket) const;

  // For HttpServer: every connection over TLS.
  static StreamFactory Factory(std::shared_ptr<TlsStreams> streams);

 private:
  explicit TlsStreams(GTlsCertificate* certificate) : certificate_(certificate) {}
  GTlsCertificate* certificate_;
};

}  // namespace korvane::demo
