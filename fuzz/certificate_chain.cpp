// The chain check a TLS client asks when it meets a server: the system trust
// with one anchor of our own, made once at start-up, judging chains built
// from the input, and the host name check over the leaf.
//
// Byte 0, bit 0 clear: the chain is generated, so signatures verify and the
// deep checks are reached. Byte 1 picks who signs the leaf (bits 0-1: the
// anchor, an intermediate under it, the leaf itself, or an intermediate that
// is no CA), whether the leaf's validity has not begun (bit 2) or is over
// (bit 3), whether the intermediate's is over (bit 4), whether the chain
// leaves the intermediate out (bit 5) and whether the leaf is a CA itself
// (bit 6); byte 2 the host name asked for (the last line when 255); the
// rest is the leaf's common name, then its subject alternative names in
// OpenSSL's notation ("DNS:a,IP:10.0.0.1"), one line each.
// Bit 0 set: the rest is certificates from the peer as they are, each
// prefixed by its length in two bytes.
//
// Besides running clean under the sanitizers: a chain is accepted only when
// it leads to the anchor through certificates that may sign, every one is
// valid now, and the leaf covers the host name; a refusal names one of the
// TLS codes; no peer's own certificates are ever accepted; and no OpenSSL
// error is left queued for the thread's next TLS call.

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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

constexpr long kDay = 24 * 60 * 60;
const char* const kHosts[] = {"host.example.test", "www.example.test", "127.0.0.1", "::1", "example.test", ""};

EVP_PKEY* newKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  check(key != nullptr);
  return key;
}

bool addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (!extension) return false;
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// A certificate for the key, signed by the issuer's key (itself when the
// issuer is null); null when OpenSSL refuses what the input asks for.
X509* makeCertificate(EVP_PKEY* key, const std::string& commonName, const std::string& altNames, bool authority,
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
  made = made && addExtension(certificate, signer, NID_basic_constraints, authority ? "critical,CA:TRUE" : "CA:FALSE");
  made = made && addExtension(certificate, signer, NID_subject_key_identifier, "hash");
  if (issuer) made = made && addExtension(certificate, signer, NID_authority_key_identifier, "keyid");
  if (authority) made = made && addExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  if (!altNames.empty()) made = made && addExtension(certificate, signer, NID_subject_alt_name, altNames);
  made = made && X509_sign(certificate, issuerKey ? issuerKey : key, EVP_sha256()) > 0;
  if (!made) {
    X509_free(certificate);
    return nullptr;
  }
  return certificate;
}

// The anchor and the keys, made once; nothing an input does changes them.
struct Fixture {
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
  ZSmartPtr<ZSSLSystemTrust> trust = ZSSLSystemTrust::create();

  Fixture() {
    check(anchor && intermediate && expiredIntermediate && leafIntermediate && trust);
    ZSmartPtr<ZMutableArray> anchors = ZMutableArray::create();
    anchors->addObject(ZOpenSSLCertificate::createWithX509(anchor).get());
    check(trust->addAnchors(anchors.get()) == 0);
    ERR_clear_error();
  }
};

Fixture& fixture() {
  static Fixture* s_fixture = new Fixture();
  return *s_fixture;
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
  const int32_t evaluated = fixture().trust->evaluateWithRefusal(chain, zString(host).get(), &verdict, &refusal);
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
  if (size < 2) return;
  Fixture& f = fixture();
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
    if (line.find('\0') != std::string::npos) return;
  }
  const std::string commonName = lines[0];
  const std::string altNames = lines.size() > 1 ? lines[1] : std::string();
  const std::string host = input[1] == 255 ? lines.back() : kHosts[input[1] % std::size(kHosts)];
  // A host name that is no text would reach the trust as none, which asks
  // for the chain alone.
  if (!zString(host)) return;

  const int signer = shape & 3;
  const bool notYet = shape & 4;
  const bool over = shape & 8;
  const bool intermediateOver = shape & 16;
  const bool leaveOut = shape & 32;
  const bool leafAuthority = shape & 64;
  X509* intermediate = signer == 3 ? f.leafIntermediate : intermediateOver ? f.expiredIntermediate : f.intermediate;
  X509* issuer = signer == 0 ? f.anchor : signer == 2 ? nullptr : intermediate;
  EVP_PKEY* issuerKey = signer == 0 ? f.anchorKey : signer == 2 ? nullptr : f.intermediateKey;
  X509* leaf = makeCertificate(f.leafKey, commonName, altNames, leafAuthority, notYet ? kDay : -kDay,
                               over ? -kDay / 2 : 30 * kDay, issuer, issuerKey, 100);
  ERR_clear_error();
  if (!leaf) return;
  const ZSmartPtr<ZOpenSSLCertificate> leafCertificate = ZOpenSSLCertificate::createAdoptingX509(leaf);
  ZSmartPtr<ZMutableArray> chain = ZMutableArray::create();
  chain->addObject(leafCertificate.get());
  const bool viaIntermediate = signer == 1 || signer == 3;
  if (viaIntermediate && !leaveOut) chain->addObject(ZOpenSSLCertificate::createWithX509(intermediate).get());

  const bool accepted = judge(chain.get(), host.c_str());
  const int32_t name = zOpenSSLCheckHostName(leaf, host.c_str());
  check(name == 0 || name == kZSSLErrorNoAltNameMatch || name == kZSSLErrorCommonNameMismatch);
  check(ERR_peek_error() == 0);
  const bool sound = signer == 0 || (signer == 1 && !leaveOut && !intermediateOver);
  if (accepted) check(sound && !notYet && !over && name == 0);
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
  for (const char* host : kHosts) check(!judge(chain.get(), host));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  fixture();
  if (input[0] & 1) {
    asSent(input + 1, size - 1);
  } else {
    generated(input + 1, size - 1);
  }
  return 0;
}
