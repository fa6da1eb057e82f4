#pragma once
// The system trust on Linux: OpenSSL's chain verification against Debian's
// CA store (/etc/ssl/certs, the ca-certificates package) plus the anchors a
// caller adds, for the TLS server purpose, then the host name check.
//
// Host names follow the usual TLS rules: an IP literal (IPv4 or IPv6, without
// brackets) matches only an address entry of the subject alternative names;
// other names compare without regard to case, against the DNS entries when
// there are any and else the subject's common name; "*" may stand for the
// whole left-most label and no more, and never in a name of only two labels.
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
