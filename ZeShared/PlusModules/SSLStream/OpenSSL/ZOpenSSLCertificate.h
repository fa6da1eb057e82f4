#pragma once
// A certificate over an OpenSSL X509. An owning certificate holds one
// reference to the X509 and frees it when destroyed; a non-owning one only
// borrows it, and the X509 must outlive it (the certificates of a peer's
// chain, which the TLS session owns).

#include <openssl/types.h>

#include "security/ZSSLCertificate.h"

class ZOpenSSLCertificate : public ZSSLCertificate {
 public:
  static constexpr char kClassName[] = "ZOpenSSLCertificate";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZOpenSSLCertificate, ZSSLCertificate>(this, name); }

  // Borrows the X509; null for a null X509.
  static ZSmartPtr<ZOpenSSLCertificate> createWithX509(X509* x509);
  // Takes over the caller's reference to the X509, such as the one
  // SSL_get1_peer_certificate counts for its caller; null for a null X509.
  static ZSmartPtr<ZOpenSSLCertificate> createAdoptingX509(X509* x509);
  // The first certificate of the PEM text, owned; null when none parses.
  static ZSmartPtr<ZOpenSSLCertificate> createWithPEM(const ZData* pem);

  // The X509 itself (never null), borrowed for the certificate's life.
  X509* x509() const { return m_x509; }
  bool ownsX509() const { return m_owns; }

  ZSmartPtr<ZData> publicKey() const override;
  ZSmartPtr<ZString> subjectText() const override;
  ZSmartPtr<ZString> subjectCommonName() const override;
  ZSmartPtr<ZArray> subjectAltDNSNames() const override;
  ZSmartPtr<ZString> issuerText() const override;
  ZSmartPtr<ZString> issuerCommonName() const override;
  ZSmartPtr<ZData> fingerprint() const override;
  ZSmartPtr<ZData> derData() const override;

 private:
  ZOpenSSLCertificate(X509* x509, bool owns) : m_x509(x509), m_owns(owns) {}
  ~ZOpenSSLCertificate() override;

  X509* const m_x509;
  const bool m_owns;
};
