#pragma once
// The system's read-only view of one X.509 certificate: what the TLS session
// checks and what the user is shown when asked whether to accept a server.
// Every accessor answers null rather than failing. Certificates never change
// after creation and may be read from any thread.

#include "foundation/ZObject.h"

class ZArray;
class ZData;
class ZString;

class ZSSLCertificate : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSSLCertificate";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSSLCertificate, ZObject>(this, name); }

  // The public key in DER.
  virtual ZSmartPtr<ZData> publicKey() const = 0;
  // The subject as one line, "C = DE, O = Example, CN = host".
  virtual ZSmartPtr<ZString> subjectText() const = 0;
  virtual ZSmartPtr<ZString> subjectCommonName() const = 0;
  // The DNS names of the subject-alternative-name extension, in order
  // (addresses, e-mail and URIs left out); null when there are none.
  virtual ZSmartPtr<ZArray> subjectAltDNSNames() const = 0;
  virtual ZSmartPtr<ZString> issuerText() const = 0;
  virtual ZSmartPtr<ZString> issuerCommonName() const = 0;
  // The SHA-1 digest of the DER encoding, 20 bytes.
  virtual ZSmartPtr<ZData> fingerprint() const = 0;
  // The fingerprint as lower-case hexadecimal byte pairs joined by ":"
  // ("0a:1b:…", 59 characters); null when there is no fingerprint.
  virtual ZSmartPtr<ZString> fingerprintText() const;
  virtual ZSmartPtr<ZData> derData() const = 0;

 protected:
  ZSSLCertificate() = default;
};
