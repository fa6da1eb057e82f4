// Certificates from arbitrary bytes, read both as DER and as PEM text, with
// every accessor and the host name check called on whatever parses. Besides
// running clean under the sanitizers: the fingerprint is the SHA-1 of the
// encoding, its text has its fixed form, a name check refuses only with a
// name code, and no OpenSSL error is left queued for the thread's next TLS
// call.

#include <openssl/err.h>
#include <openssl/x509.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLCertificate.h"
#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLVerification.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "security/ZSHA.h"
#include "security/ZSecurityResults.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void exercise(const ZOpenSSLCertificate* certificate) {
  certificate->publicKey();
  certificate->subjectText();
  certificate->subjectCommonName();
  certificate->issuerText();
  certificate->issuerCommonName();
  if (ZSmartPtr<ZArray> names = certificate->subjectAltDNSNames()) check(names->count() > 0);
  if (ZSmartPtr<ZString> text = certificate->fingerprintText()) check(text->length() == 59);
  ZSmartPtr<ZData> der = certificate->derData();
  ZSmartPtr<ZData> fingerprint = certificate->fingerprint();
  if (der && fingerprint) check(ZData::isEqualObjects(sha1DigestOfData(der.get()).get(), fingerprint.get()));
  // A name check refuses with one of the two name codes, whatever the names
  // inside look like.
  for (const char* host : {"host.example.test", "127.0.0.1", "::1", ""}) {
    const int32_t name = zOpenSSLCheckHostName(certificate->x509(), host);
    check(name == 0 || name == kZSSLErrorNoAltNameMatch || name == kZSSLErrorCommonNameMismatch);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size > INT_MAX) return 0;
  ERR_clear_error();
  const unsigned char* cursor = input;
  if (ZSmartPtr<ZOpenSSLCertificate> certificate =
          ZOpenSSLCertificate::createAdoptingX509(d2i_X509(nullptr, &cursor, static_cast<long>(size)))) {
    exercise(certificate.get());
  }
  // What d2i_X509 itself queued is the harness's, not the class's.
  ERR_clear_error();
  ZSmartPtr<ZData> text = ZData::createWithBytes(input, size);
  if (ZSmartPtr<ZOpenSSLCertificate> certificate = ZOpenSSLCertificate::createWithPEM(text.get())) {
    exercise(certificate.get());
  }
  check(ERR_peek_error() == 0);
  return 0;
}
