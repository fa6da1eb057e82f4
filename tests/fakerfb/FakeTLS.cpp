#include "tests/fakerfb/FakeTLS.h"

namespace fakerfb {

ServerTLS::ServerTLS(Peer& peer, const std::string& certificateFile, const std::string& keyFile) {
  m_context = SSL_CTX_new(TLS_server_method());
  if (!m_context) return;
  if (certificateFile.empty()) {
    SSL_CTX_set_max_proto_version(m_context, TLS1_2_VERSION);
    SSL_CTX_set_cipher_list(m_context, "aNULL:!eNULL:@SECLEVEL=0");
    SSL_CTX_set_dh_auto(m_context, 1);
  } else if (SSL_CTX_use_certificate_chain_file(m_context, certificateFile.c_str()) != 1 ||
             SSL_CTX_use_PrivateKey_file(m_context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    return;
  }
  m_ssl = SSL_new(m_context);
  if (m_ssl) SSL_set_fd(m_ssl, peer.descriptor());
}

ServerTLS::~ServerTLS() {
  if (m_ssl) SSL_free(m_ssl);
  if (m_context) SSL_CTX_free(m_context);
}

bool ServerTLS::accept() { return m_ssl && SSL_accept(m_ssl) == 1; }

bool ServerTLS::read(void* buffer, size_t length) {
  auto* at = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    const int n = SSL_read(m_ssl, at, static_cast<int>(length));
    if (n <= 0) return false;
    at += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool ServerTLS::write(const Bytes& bytes) {
  return SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

}  // namespace fakerfb
