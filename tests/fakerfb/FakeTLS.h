#pragma once
// The server side of a TLS layer over a scripted connection, straight over
// OpenSSL: anonymous Diffie-Hellman at TLS 1.2 when no certificate is given,
// otherwise the certificate and key files.

#include <openssl/ssl.h>

#include <cstdint>
#include <string>

#include "tests/fakerfb/FakeRFBServer.h"

namespace fakerfb {

class ServerTLS {
 public:
  ServerTLS(Peer& peer, const std::string& certificateFile, const std::string& keyFile);
  ~ServerTLS();
  ServerTLS(const ServerTLS&) = delete;
  ServerTLS& operator=(const ServerTLS&) = delete;

  // False when the client did not complete the handshake.
  bool accept();
  bool read(void* buffer, size_t length);
  bool write(const Bytes& bytes);

 private:
  SSL_CTX* m_context = nullptr;
  SSL* m_ssl = nullptr;
};

}  // namespace fakerfb
