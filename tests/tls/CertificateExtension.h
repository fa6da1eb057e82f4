#pragma once
// An X.509 v3 extension, written in OpenSSL's configuration notation
// ("critical,CA:TRUE", "DNS:a,IP:10.0.0.1"), added to a certificate being
// made; the issuer is the certificate itself when it signs itself.

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>

namespace tls_test {

inline bool addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (!extension) return false;
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

}  // namespace tls_test
