#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLCertificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <climits>
#include <memory>

#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLErrorQueueMark.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZString.h"

namespace {

struct BIODeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using BIOPointer = std::unique_ptr<BIO, BIODeleter>;

// "C = DE, O = Example, CN = host", characters outside printable ASCII
// escaped; null for a name that prints nothing.
ZSmartPtr<ZString> oneLineText(const X509_NAME* name) {
  BIOPointer bio(BIO_new(BIO_s_mem()));
  if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_ONELINE) < 0) return nullptr;
  const char* bytes = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &bytes);
  if (length <= 0) return nullptr;
  return ZString::createWithBytes(bytes, static_cast<uint64_t>(length), kZStringEncodingUTF8);
}

// The text of an ASN.1 string as UTF-8; null when it does not convert or is
// not valid UTF-8.
ZSmartPtr<ZString> stringFromASN1(const ASN1_STRING* value) {
  if (!value) return nullptr;
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, value);
  if (length < 0) return nullptr;
  ZSmartPtr<ZString> text = ZString::createWithBytes(utf8, static_cast<uint64_t>(length), kZStringEncodingUTF8);
  OPENSSL_free(utf8);
  return text;
}

// The first common name of the name.
ZSmartPtr<ZString> commonName(const X509_NAME* name) {
  const int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (index < 0) return nullptr;
  return stringFromASN1(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
}

// The object in DER, through OpenSSL's two-call encoder (once for the length,
// once into the bytes); null when it encodes to nothing.
template <class T>
ZSmartPtr<ZData> encoded(int (*encode)(const T*, unsigned char**), const T* object) {
  const int length = encode(object, nullptr);
  if (length <= 0) return nullptr;
  ZSmartPtr<ZMutableData> bytes = ZMutableData::createWithLength(static_cast<uint64_t>(length));
  unsigned char* out = bytes ? bytes->mutableBytes() : nullptr;
  if (!out || encode(object, &out) != length) return nullptr;
  return bytes;
}

}  // namespace

ZSmartPtr<ZOpenSSLCertificate> ZOpenSSLCertificate::createWithX509(X509* x509) {
  if (!x509) return nullptr;
  return ZSmartPtr<ZOpenSSLCertificate>(new ZOpenSSLCertificate(x509, false));
}

ZSmartPtr<ZOpenSSLCertificate> ZOpenSSLCertificate::createAdoptingX509(X509* x509) {
  if (!x509) return nullptr;
  return ZSmartPtr<ZOpenSSLCertificate>(new ZOpenSSLCertificate(x509, true));
}

ZSmartPtr<ZOpenSSLCertificate> ZOpenSSLCertificate::createWithPEM(const ZData* pem) {
  if (!pem || pem->length() == 0 || pem->length() > INT_MAX) return nullptr;
  BIOPointer bio(BIO_new_mem_buf(pem->bytes(), static_cast<int>(pem->length())));
  if (!bio) return nullptr;
  const ZOpenSSLErrorQueueMark mark;
  return createAdoptingX509(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

ZOpenSSLCertificate::~ZOpenSSLCertificate() {
  if (m_owns) X509_free(m_x509);
}

ZSmartPtr<ZData> ZOpenSSLCertificate::publicKey() const {
  const ZOpenSSLErrorQueueMark mark;
  EVP_PKEY* key = X509_get_pubkey(m_x509);
  if (!key) return nullptr;
  ZSmartPtr<ZData> result = encoded(i2d_PublicKey, key);
  EVP_PKEY_free(key);
  return result;
}

ZSmartPtr<ZString> ZOpenSSLCertificate::subjectText() const {
  const ZOpenSSLErrorQueueMark mark;
  return oneLineText(X509_get_subject_name(m_x509));
}

ZSmartPtr<ZString> ZOpenSSLCertificate::subjectCommonName() const {
  const ZOpenSSLErrorQueueMark mark;
  return commonName(X509_get_subject_name(m_x509));
}

ZSmartPtr<ZArray> ZOpenSSLCertificate::subjectAltDNSNames() const {
  const ZOpenSSLErrorQueueMark mark;
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(m_x509, NID_subject_alt_name, nullptr, nullptr));
  if (!names) return nullptr;
  ZSmartPtr<ZMutableArray> result = ZMutableArray::create();
  for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
    if (name->type != GEN_DNS) continue;
    result->addObject(stringFromASN1(name->d.dNSName));
  }
  GENERAL_NAMES_free(names);
  if (result->count() == 0) return nullptr;
  return result;
}

ZSmartPtr<ZString> ZOpenSSLCertificate::issuerText() const {
  const ZOpenSSLErrorQueueMark mark;
  return oneLineText(X509_get_issuer_name(m_x509));
}

ZSmartPtr<ZString> ZOpenSSLCertificate::issuerCommonName() const {
  const ZOpenSSLErrorQueueMark mark;
  return commonName(X509_get_issuer_name(m_x509));
}

ZSmartPtr<ZData> ZOpenSSLCertificate::fingerprint() const {
  const ZOpenSSLErrorQueueMark mark;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (X509_digest(m_x509, EVP_sha1(), digest, &length) != 1) return nullptr;
  return ZData::createWithBytes(digest, length);
}

ZSmartPtr<ZData> ZOpenSSLCertificate::derData() const {
  const ZOpenSSLErrorQueueMark mark;
  return encoded(i2d_X509, m_x509);
}
