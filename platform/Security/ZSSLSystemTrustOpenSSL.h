#pragma once
// The system trust on Linux: OpenSSL's chain verification against Debian's
// CA store (/etc/ssl/certs, the ca-certificates package) plus the anchors a
// caller adds, for the TLS server purpose, then the host name check.
//
// Host names are decided as the TLS session decides them
// (PlusModules/SSLStream/OpenSSL/ZOpenSSLVerification.h).
//
// Verdicts given (see ZSSLSystemTrust.h):
//   0 the chain verifies and the name matches (or no name was asked for);
//   3 the chain ends at an anchor not trusted here (self-signed, unknown
//     issuer), a certificate is expired or not yet valid, is not for a TLS
//     server or breaks the CA rules, or the name does not match;
//   4 the certificates are defective: a signature or key that does not
//     verify or decode, an unknown critical extension, malformed validity or
//     extension fields.
// Deny (1), unspecified (2) and 5 are never given: the store holds no user
// decisions. Revocation is not checked. An OpenSSL failure that is no
// verdict (out of memory) fails the evaluation with -1.
//
// A refusal names its reason: a self-signed leaf, an expired certificate,
// another chain failure, or a name not covered (see ZOpenSSLVerification.h).
//
// One object may evaluate from several threads at once; anchors are added
// before it is shared.

#include <openssl/types.h>

#include "security/ZSSLSystemTrust.h"

template <class T>
class ZClassRegistration;

class ZSSLSystemTrustOpenSSL : public ZSSLSystemTrust {
 public:
  static constexpr char kClassName[] = "ZSSLSystemTrustOpenSSL";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSSLSystemTrustOpenSSL, ZSSLSystemTrust>(this, name); }

  static constexpr char kCertificateFolder[] = "/etc/ssl/certs";

  int32_t evaluate(const ZArray* certificates, const ZString* hostName, int32_t* verdict) override;
  int32_t evaluateWithRefusal(const ZArray* certificates, const ZString* hostName, int32_t* verdict,
                              int32_t* refusal) override;
  int32_t addAnchors(const ZArray* certificates) override;

 protected:
  // For an evaluator that brings anchors of its own from the start.
  ZSSLSystemTrustOpenSSL();
  ~ZSSLSystemTrustOpenSSL() override;

 private:
  friend class ZClassRegistration<ZSSLSystemTrustOpenSSL>;

  // Null when OpenSSL could not make one: every evaluation fails then.
  X509_STORE* const m_store;
};
