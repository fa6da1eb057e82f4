#pragma once
// Asks the platform whether it trusts a certificate chain for a host name:
// the second opinion the TLS session seeks when its own check refuses a
// server. The registry's implementation of "ZSSLSystemTrust" answers.
//
// Verdicts (what evaluate reports; the TLS session accepts 0 and 2):
//   0 proceed: the chain leads to a trusted anchor and the name matches;
//   1 deny: the user explicitly distrusts the chain;
//   2 unspecified: trusted, without an explicit decision by the user;
//   3 recoverable trust failure: an anchor nobody trusts (self-signed,
//     unknown issuer), expired or not yet valid, the wrong name, the wrong
//     purpose: the user may still choose to accept the certificate;
//   4 fatal trust failure: the certificates themselves are defective (a
//     signature that does not verify, an unknown critical extension, bad
//     validity fields): no user decision can make them sound;
//   5 any other outcome.
// An implementation need not use every verdict.

#include <cstdint>

#include "foundation/ZObject.h"

class ZArray;
class ZString;

class ZSSLSystemTrust : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSSLSystemTrust";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSSLSystemTrust, ZObject>(this, name); }

  static constexpr int32_t kVerdictProceed = 0;
  static constexpr int32_t kVerdictDeny = 1;
  static constexpr int32_t kVerdictUnspecified = 2;
  static constexpr int32_t kVerdictRecoverableTrustFailure = 3;
  static constexpr int32_t kVerdictFatalTrustFailure = 4;
  static constexpr int32_t kVerdictOther = 5;

  // A new evaluator: the first registered implementation; null when none is.
  static ZSmartPtr<ZSSLSystemTrust> create();

  // Judges the chain (ZSSLCertificate elements, leaf first, then the
  // intermediates the server sent) for a TLS server of that host name; a
  // null host name checks the chain only. 0 with the verdict set, or -1 with
  // the verdict untouched when the evaluation cannot run: a null or empty
  // array, an element that is not a certificate or has no encoding the
  // platform accepts.
  virtual int32_t evaluate(const ZArray* certificates, const ZString* hostName, int32_t* verdict) = 0;

  // Whether a verdict lets the TLS session go on: proceed or unspecified.
  static bool accepts(int32_t verdict) { return verdict == kVerdictProceed || verdict == kVerdictUnspecified; }

  // evaluate, and for a verdict that refuses the chain, also the TLS code
  // (security/ZSecurityResults.h) that tells the user why: the chain, the
  // name, a self-signed or an expired certificate; kZSSLErrorRejectedBySystemTrust
  // when the platform names no reason of those. The refusal is left untouched
  // when the verdict accepts or the evaluation cannot run. This default knows
  // no reasons.
  virtual int32_t evaluateWithRefusal(const ZArray* certificates, const ZString* hostName, int32_t* verdict,
                                      int32_t* refusal);

  // Trusts these certificates (ZSSLCertificate elements) as anchors too, for
  // every later evaluation by this object, beside the platform's own roots,
  // which stay trusted and unchanged: how a caller brings its own anchors (a
  // private CA, the application's built-in roots). 0, or -1 with nothing
  // added when the array is null or an element is not a usable certificate.
  virtual int32_t addAnchors(const ZArray* certificates) = 0;

 protected:
  ZSSLSystemTrust() = default;
};
