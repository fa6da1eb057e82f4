#include "platform/Security/ZSSLSystemTrustOpenSSL.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <climits>
#include <memory>
#include <vector>

#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLErrorQueueMark.h"
#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLVerification.h"
#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "security/ZSSLCertificate.h"
#include "security/ZSecurityResults.h"

namespace {

ZClassRegistration<ZSSLSystemTrustOpenSSL> s_registration(ZSSLSystemTrust::kClassName, 1);

struct X509Deleter {
  void operator()(X509* x509) const { X509_free(x509); }
};
using X509Pointer = std::unique_ptr<X509, X509Deleter>;

// A stack that borrows its certificates.
struct X509StackDeleter {
  void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
struct StoreContextDeleter {
  void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};

// Each element as OpenSSL's own certificate, parsed from its DER encoding, in
// order; false when an element is no certificate, has no encoding, or its
// encoding is not exactly one certificate.
bool parseCertificates(const ZArray* certificates, std::vector<X509Pointer>* parsed) {
  for (uint64_t i = 0; i < certificates->count(); ++i) {
    const auto* certificate = zCastBorrowed<ZSSLCertificate>(certificates->objectAtIndexNoRetain(i));
    if (!certificate) return false;
    const ZSmartPtr<ZData> der = certificate->derData();
    if (!der || der->length() == 0 || der->length() > LONG_MAX) return false;
    const unsigned char* cursor = der->bytes();
    X509Pointer x509(d2i_X509(nullptr, &cursor, static_cast<long>(der->length())));
    if (!x509 || cursor != der->bytes() + der->length()) return false;
    parsed->push_back(std::move(x509));
  }
  return true;
}

// Failures of the certificates themselves, which no user decision repairs;
// every other failure is one the user may choose to accept.
int32_t verdictForError(int error) {
  switch (error) {
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
    case X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION:
    case X509_V_ERR_INVALID_EXTENSION: return ZSSLSystemTrust::kVerdictFatalTrustFailure;
    default: return ZSSLSystemTrust::kVerdictRecoverableTrustFailure;
  }
}

X509_STORE* newSystemStore() {
  const ZOpenSSLErrorQueueMark mark;
  X509_STORE* store = X509_STORE_new();
  // Looked up by subject hash when a chain needs an issuer, so a new store
  // costs no reading of the whole folder.
  if (store && X509_STORE_load_path(store, ZSSLSystemTrustOpenSSL::kCertificateFolder) != 1) {
    X509_STORE_free(store);
    return nullptr;
  }
  return store;
}

}  // namespace

ZSSLSystemTrustOpenSSL::ZSSLSystemTrustOpenSSL() : m_store(newSystemStore()) {}

ZSSLSystemTrustOpenSSL::~ZSSLSystemTrustOpenSSL() { X509_STORE_free(m_store); }

int32_t ZSSLSystemTrustOpenSSL::evaluate(const ZArray* certificates, const ZString* hostName, int32_t* verdict) {
  int32_t refusal = 0;
  return evaluateWithRefusal(certificates, hostName, verdict, &refusal);
}

int32_t ZSSLSystemTrustOpenSSL::evaluateWithRefusal(const ZArray* certificates, const ZString* hostName,
                                                    int32_t* verdict, int32_t* refusal) {
  if (!m_store || !certificates || certificates->count() == 0 || !verdict) return kZResultFail;
  const ZOpenSSLErrorQueueMark mark;
  std::vector<X509Pointer> chain;
  if (!parseCertificates(certificates, &chain)) return kZResultFail;
  std::unique_ptr<STACK_OF(X509), X509StackDeleter> intermediates(sk_X509_new_null());
  if (!intermediates) return kZResultFail;
  for (size_t i = 1; i < chain.size(); ++i) {
    if (sk_X509_push(intermediates.get(), chain[i].get()) <= 0) return kZResultFail;
  }
  std::unique_ptr<X509_STORE_CTX, StoreContextDeleter> context(X509_STORE_CTX_new());
  if (!context || X509_STORE_CTX_init(context.get(), m_store, chain[0].get(), intermediates.get()) != 1 ||
      X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER) != 1) {
    return kZResultFail;
  }
  const int verified = X509_verify_cert(context.get());
  if (verified < 0) return kZResultFail;
  if (verified == 0) {
    const int error = X509_STORE_CTX_get_error(context.get());
    if (error == X509_V_ERR_OUT_OF_MEM) return kZResultFail;
    *verdict = verdictForError(error);
    if (refusal) *refusal = zOpenSSLRefusalForVerifyError(error);
    return 0;
  }
  const int32_t name = hostName ? zOpenSSLCheckHostName(chain[0].get(), hostName->utf8String()) : 0;
  *verdict = name == 0 ? kVerdictProceed : kVerdictRecoverableTrustFailure;
  if (name != 0 && refusal) *refusal = name;
  return 0;
}

int32_t ZSSLSystemTrustOpenSSL::addAnchors(const ZArray* certificates) {
  if (!m_store || !certificates) return kZResultFail;
  const ZOpenSSLErrorQueueMark mark;
  std::vector<X509Pointer> anchors;
  if (!parseCertificates(certificates, &anchors)) return kZResultFail;
  for (const X509Pointer& anchor : anchors) {
    if (X509_STORE_add_cert(m_store, anchor.get()) != 1) return kZResultFail;
  }
  return 0;
}
