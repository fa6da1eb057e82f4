// The chain check a TLS client asks when it meets a server: the system trust
// with one anchor of our own, made once at start-up, judging chains built
// from the input, and the host name check over the leaf.
//
// Byte 0, bit 0 clear: the rest asks for a generated chain (FuzzCertificates.h),
// so signatures verify and the deep checks are reached.
// Bit 0 set: the rest is certificates from the peer as they are, each
// prefixed by its length in two bytes.
//
// Besides running clean under the sanitizers: a chain is accepted only when
// it leads to the anchor through certificates that may sign, every one is
// valid now, and the leaf covers the host name; a refusal names one of the
// TLS codes; no peer's own certificates are ever accepted; and no OpenSSL
// error is left queued for the thread's next TLS call.

#include <openssl/err.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzCertificates.h"
#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLCertificate.h"
#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLVerification.h"
#include "foundation/ZArray.h"
#include "foundation/ZStringUTF8.h"
#include "security/ZSSLSystemTrust.h"
#include "security/ZSecurityResults.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The system trust with the anchor added, made once.
ZSSLSystemTrust* trust() {
  static ZSSLSystemTrust* s_trust = [] {
    ZSmartPtr<ZSSLSystemTrust> made = ZSSLSystemTrust::create();
    check(made != nullptr);
    ZSmartPtr<ZMutableArray> anchors = ZMutableArray::create();
    anchors->addObject(ZOpenSSLCertificate::createWithX509(FuzzAuthority::shared().anchor).get());
    check(made->addAnchors(anchors.get()) == 0);
    ERR_clear_error();
    return made.detach();
  }();
  return s_trust;
}

bool isRefusal(int32_t code) {
  return code == kZSSLErrorChainNotVerified || code == kZSSLErrorCommonNameMismatch || code == kZSSLErrorSelfSigned ||
         code == kZSSLErrorNoAltNameMatch || code == kZSSLErrorCertificateExpired ||
         code == kZSSLErrorRejectedBySystemTrust;
}

// Judges the chain for the host: whether it is accepted.
bool judge(const ZArray* chain, const char* host) {
  int32_t verdict = -1;
  int32_t refusal = 0;
  const int32_t evaluated = trust()->evaluateWithRefusal(chain, zString(host).get(), &verdict, &refusal);
  check(ERR_peek_error() == 0);
  if (evaluated != 0) {
    check(evaluated == -1 && verdict == -1 && refusal == 0);
    return false;
  }
  check(verdict >= ZSSLSystemTrust::kVerdictProceed && verdict <= ZSSLSystemTrust::kVerdictOther);
  const bool accepted = ZSSLSystemTrust::accepts(verdict);
  check(accepted ? refusal == 0 : isRefusal(refusal));
  return accepted;
}

void generated(const uint8_t* input, size_t size) {
  FuzzChain generated;
  if (!fuzzChainOf(input, size, &generated)) return;
  ZSmartPtr<ZMutableArray> chain = ZMutableArray::create();
  chain->addObject(ZOpenSSLCertificate::createWithX509(generated.leaf).get());
  if (generated.intermediate) chain->addObject(ZOpenSSLCertificate::createWithX509(generated.intermediate).get());
  const bool accepted = judge(chain.get(), generated.host.c_str());
  const int32_t name = zOpenSSLCheckHostName(generated.leaf, generated.host.c_str());
  check(name == 0 || name == kZSSLErrorNoAltNameMatch || name == kZSSLErrorCommonNameMismatch);
  check(ERR_peek_error() == 0);
  if (accepted) check(generated.sound && name == 0);
}

void asSent(const uint8_t* input, size_t size) {
  ZSmartPtr<ZMutableArray> chain = ZMutableArray::create();
  std::vector<ZSmartPtr<ZOpenSSLCertificate>> certificates;
  for (size_t at = 0; at + 2 <= size;) {
    const size_t length = std::min<size_t>(size - at - 2, input[at] << 8 | input[at + 1]);
    const unsigned char* cursor = input + at + 2;
    if (X509* x509 = d2i_X509(nullptr, &cursor, static_cast<long>(length))) {
      chain->addObject(ZOpenSSLCertificate::createAdoptingX509(x509).get());
    }
    at += 2 + length;
  }
  // What d2i_X509 itself queued is the harness's, not the trust's.
  ERR_clear_error();
  if (chain->count() == 0) return;
  // Nothing here is signed by the anchor, and no public root covers these
  // names.
  for (const char* host : kFuzzHosts) check(!judge(chain.get(), host));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  trust();
  if (input[0] & 1) {
    asSent(input + 1, size - 1);
  } else {
    generated(input + 1, size - 1);
  }
  return 0;
}
