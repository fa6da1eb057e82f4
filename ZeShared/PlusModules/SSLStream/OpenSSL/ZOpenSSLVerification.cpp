#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLVerification.h"

#include <arpa/inet.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cstring>
#include <string>

#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLErrorQueueMark.h"
#include "network/ZPublicSuffix.h"
#include "security/ZSecurityResults.h"

namespace {

// Only a strict literal is an address: OpenSSL's own parser takes
// "10.0.0.1 and more" for 10.0.0.1.
bool isAddressLiteral(const char* name) {
  unsigned char address[16];
  return inet_pton(AF_INET, name, address) == 1 || inet_pton(AF_INET6, name, address) == 1;
}

bool hasDNSNames(X509* certificate) {
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
  if (!names) return false;
  bool found = false;
  for (int i = 0; i < sk_GENERAL_NAME_num(names) && !found; ++i)
    found = sk_GENERAL_NAME_value(names, i)->type == GEN_DNS;
  GENERAL_NAMES_free(names);
  return found;
}

// OpenSSL keeps a wildcard off a top-level label only: "*.co.uk" would still
// cover every site registered under "co.uk". Only the registries' suffixes
// count: those companies run for their customers ("github.io") are left out,
// as their operators do hold wildcard certificates for them.
bool isWildcardOverPublicSuffix(const char* matchedName) {
  if (!matchedName || strncmp(matchedName, "*.", 2) != 0) return false;
  std::string suffix(matchedName + 2);
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!suffix.empty() && suffix.back() == '.') suffix.pop_back();
  return zIsRegistrySuffix(suffix.c_str());
}

bool covers(X509* certificate, const char* hostName) {
  if (isAddressLiteral(hostName)) return X509_check_ip_asc(certificate, hostName, 0) == 1;
  // A fully qualified name ("host.example.test.") is the same host.
  size_t length = strlen(hostName);
  if (length > 1 && hostName[length - 1] == '.') --length;
  char* matched = nullptr;
  const bool covered =
      X509_check_host(certificate, hostName, length, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, &matched) == 1 &&
      !isWildcardOverPublicSuffix(matched);
  OPENSSL_free(matched);
  return covered;
}

}  // namespace

int32_t zOpenSSLCheckHostName(X509* certificate, const char* hostName) {
  if (!certificate) return kZSSLErrorCommonNameMismatch;
  const ZOpenSSLErrorQueueMark mark;
  if (hostName && *hostName && covers(certificate, hostName)) return 0;
  return hasDNSNames(certificate) ? kZSSLErrorNoAltNameMatch : kZSSLErrorCommonNameMismatch;
}

int32_t zOpenSSLRefusalForVerifyError(long error) {
  switch (error) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT: return kZSSLErrorSelfSigned;
    case X509_V_ERR_CERT_HAS_EXPIRED: return kZSSLErrorCertificateExpired;
    default: return kZSSLErrorChainNotVerified;
  }
}
