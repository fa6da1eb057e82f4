#pragma once
// For fuzz targets of certificate checks: chains generated from the input
// under an anchor of our own, so signatures verify and the deep checks are
// reached. The anchor, an intermediate (valid, expired, and one that is no
// CA) and the keys are made once at start-up; nothing an input does changes
// them.
//
// The input's byte 0 picks who signs the leaf (bits 0-1: the anchor, an
// intermediate under it, the leaf itself, or the intermediate that is no
// CA), whether the leaf's validity has not begun (bit 2) or is over (bit 3),
// whether the intermediate's is over (bit 4), whether the chain leaves the
// intermediate out (bit 5) and whether the leaf is a CA itself (bit 6); byte
// 1 the host name asked for (the last line when 255); the rest is the leaf's
// common name, then its subject alternative names in OpenSSL's notation
// ("DNS:a,IP:10.0.0.1"), one line each.

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/ZStringUTF8.h"
#include "tests/tls/CertificateExtension.h"

inline void fuzzCheck(bool condition) {
  if (!condition) std::abort();
}

inline constexpr long kDay = 24 * 60 * 60;

inline EVP_PKEY* newKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  fuzzCheck(key != nullptr);
  return key;
}

// A certificate for the key, signed by the issuer's key (itself when the
// issuer is null); null when OpenSSL refuses what the input asks for.
inline X509* makeCertificate(EVP_PKEY* key, const std::string& commonName, const std::string& altNames, bool authority,
                             long from, long until, X509* issuer, EVP_PKEY* issuerKey, long serial) {
  X509* certificate = X509_new();
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
  X509_gmtime_adj(X509_getm_notBefore(certificate), from);
  X509_gmtime_adj(X509_getm_notAfter(certificate), until);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  bool made = X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>("Calyra Fuzz"), -1, -1, 0) == 1;
  if (!commonName.empty())
    made = made && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                              reinterpret_cast<const unsigned char*>(commonName.data()),
                                              static_cast<int>(commonName.size()), -1, 0) == 1;
  X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : certificate;
  made = made && tls_test::addExtension(certificate, signer, NID_basic_constraints,
                                        authority ? "critical,CA:TRUE" : "CA:FALSE");
  made = made && tls_test::addExtension(certificate, signer, NID_subject_key_identifier, "hash");
  if (issuer) made = made && tls_test::addExtension(certificate, signer, NID_authority_key_identifier, "keyid");
  if (authority)
    made = made && tls_test::addExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  if (!altNames.empty()) made = made && tls_test::addExtension(certificate, signer, NID_subject_alt_name, altNames);
  made = made && X509_sign(certificate, issuerKey ? issuerKey : key, EVP_sha256()) > 0;
  if (!made) {
    X509_free(certificate);
    return nullptr;
  }
  return certificate;
}

class FuzzAuthority {
 public:
  EVP_PKEY* anchorKey = newKey();
  EVP_PKEY* intermediateKey = newKey();
  EVP_PKEY* leafKey = newKey();
  X509* anchor =
      makeCertificate(anchorKey, "Calyra Fuzz Anchor", "", true, -30 * kDay, 3650 * kDay, nullptr, nullptr, 1);
  X509* intermediate = makeCertificate(intermediateKey, "Calyra Fuzz Intermediate", "", true, -30 * kDay, 3650 * kDay,
                                       anchor, anchorKey, 2);
  X509* expiredIntermediate =
      makeCertificate(intermediateKey, "Calyra Fuzz Intermediate", "", true, -30 * kDay, -kDay, anchor, anchorKey, 3);
  X509* leafIntermediate = makeCertificate(intermediateKey, "Calyra Fuzz Intermediate", "", false, -30 * kDay,
                                           3650 * kDay, anchor, anchorKey, 4);

  static const FuzzAuthority& shared() {
    static const FuzzAuthority* s_authority = new FuzzAuthority();
    return *s_authority;
  }

 private:
  FuzzAuthority() {
    fuzzCheck(anchor && intermediate && expiredIntermediate && leafIntermediate);
    ERR_clear_error();
  }
};

inline const char* const kFuzzHosts[] = {
    "host.example.test", "www.example.test", "127.0.0.1", "::1", "example.test", ""};

// A chain the input asks for: the leaf (owned), the intermediate sent with
// it (the authority's; null when none is), the host name, and whether the
// chain is sound: it leads to the anchor through certificates that may sign
// and are valid now.
struct FuzzChain {
  X509* leaf = nullptr;
  X509* intermediate = nullptr;
  std::string host;
  bool sound = false;

  FuzzChain() = default;
  FuzzChain(const FuzzChain&) = delete;
  FuzzChain& operator=(const FuzzChain&) = delete;
  ~FuzzChain() { X509_free(leaf); }
};

// False when the input asks for nothing OpenSSL makes, or for a host name
// that is no text (it would reach a check as none, which asks for the chain
// alone).
inline bool fuzzChainOf(const uint8_t* input, size_t size, FuzzChain* chain) {
  if (size < 2) return false;
  const FuzzAuthority& authority = FuzzAuthority::shared();
  const uint8_t shape = input[0];
  std::vector<std::string> lines(1);
  for (size_t at = 2; at < size; ++at) {
    if (input[at] == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += static_cast<char>(input[at]);
    }
  }
  // A text with a zero byte would end early in OpenSSL's notation.
  for (const std::string& line : lines) {
    if (line.find('\0') != std::string::npos) return false;
  }
  const std::string& commonName = lines[0];
  const std::string altNames = lines.size() > 1 ? lines[1] : std::string();
  chain->host = input[1] == 255 ? lines.back() : kFuzzHosts[input[1] % std::size(kFuzzHosts)];
  if (!zString(chain->host)) return false;

  const int signer = shape & 3;
  const bool notYet = shape & 4;
  const bool over = shape & 8;
  const bool intermediateOver = shape & 16;
  const bool leaveOut = shape & 32;
  const bool leafAuthority = shape & 64;
  X509* intermediate = signer == 3        ? authority.leafIntermediate
                       : intermediateOver ? authority.expiredIntermediate
                                          : authority.intermediate;
  X509* issuer = signer == 0 ? authority.anchor : signer == 2 ? nullptr : intermediate;
  EVP_PKEY* issuerKey = signer == 0 ? authority.anchorKey : signer == 2 ? nullptr : authority.intermediateKey;
  chain->leaf = makeCertificate(authority.leafKey, commonName, altNames, leafAuthority, notYet ? kDay : -kDay,
                                over ? -kDay / 2 : 30 * kDay, issuer, issuerKey, 100);
  ERR_clear_error();
  if (!chain->leaf) return false;
  const bool viaIntermediate = signer == 1 || signer == 3;
  if (viaIntermediate && !leaveOut) chain->intermediate = intermediate;
  chain->sound = !notYet && !over && (signer == 0 || (signer == 1 && !leaveOut && !intermediateOver));
  return true;
}
