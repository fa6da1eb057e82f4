#include "tests/tls/TestCertificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "tests/tls/CertificateExtension.h"

namespace tls_test {

namespace {

constexpr char kLocalhostNames[] = "DNS:localhost,IP:127.0.0.1";

bool setName(X509_NAME* name, const std::string& commonName) {
  auto add = [name](const char* field, const std::string& value) {
    return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.c_str()),
                                      -1, -1, 0) == 1;
  };
  return add("C", "DE") && add("O", "Calyra Tests") && (commonName.empty() || add("CN", commonName));
}

template <class Write>
bool writePEM(const std::string& path, Write write) {
  BIO* file = BIO_new_file(path.c_str(), "w");
  if (!file) return false;
  const bool written = write(file) == 1;
  return BIO_free(file) == 1 && written;
}

}  // namespace

void TestCertificates::KeyDeleter::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
void TestCertificates::CertificateDeleter::operator()(X509* certificate) const { X509_free(certificate); }

const TestCertificates& TestCertificates::shared() {
  static const TestCertificates certificates;
  return certificates;
}

TestCertificates::TestCertificates() {
  if (!m_folder.valid()) return;
  m_caKey.reset(EVP_RSA_gen(2048));
  m_leafKey.reset(EVP_RSA_gen(2048));
  if (!m_caKey || !m_leafKey) return;
  m_caCertificate = build(Kind::authority, "Calyra Test CA", "", -kOneDay, 3650 * kOneDay);
  if (!m_caCertificate) return;
  ca = write("ca", m_caCertificate.get(), m_caKey.get());
  localhost = issue("localhost", "localhost", kLocalhostNames);
  wrongName = issue("wrong-name", "wrong.example.test", "DNS:wrong.example.test");
  wildcard = issue("wildcard", "*.example.test", "DNS:*.example.test");
  topLevelWildcard = issue("top-level-wildcard", "*.test", "DNS:*.test");
  www = issue("www", "www.example.test", "DNS:www.example.test");
  commonNameOnly = issue("common-name-only", "localhost", "");
  addressesOnly = issue("addresses-only", "Address Test", "IP:127.0.0.1,IP:::1");
  expired = issue("expired", "localhost", kLocalhostNames, -30 * kOneDay, -kOneDay);
  altNames = issue("alt-names", "localhost", "DNS:a,DNS:b,IP:10.0.0.1");
  const CertificatePointer self = build(Kind::selfSignedLeaf, "localhost", kLocalhostNames, -kOneDay, 365 * kOneDay);
  if (self) selfSigned = write("self-signed", self.get(), m_leafKey.get());
  m_valid = true;
  for (const CertificateFiles* files : {&ca, &localhost, &wrongName, &wildcard, &topLevelWildcard, &www,
                                        &commonNameOnly, &addressesOnly, &expired, &altNames, &selfSigned}) {
    m_valid = m_valid && !files->certificate.empty();
  }
}

TestCertificates::~TestCertificates() = default;

CertificateFiles TestCertificates::issue(const std::string& name, const std::string& commonName,
                                         const std::string& altNames, long validFrom, long validUntil) const {
  const CertificatePointer certificate = build(Kind::leaf, commonName, altNames, validFrom, validUntil);
  if (!certificate) return {};
  return write(name, certificate.get(), m_leafKey.get());
}

TestCertificates::CertificatePointer TestCertificates::build(Kind kind, const std::string& commonName,
                                                             const std::string& altNames, long validFrom,
                                                             long validUntil) const {
  EVP_PKEY* key = kind == Kind::authority ? m_caKey.get() : m_leafKey.get();
  if (!key || (kind == Kind::leaf && !m_caCertificate)) return nullptr;
  CertificatePointer certificate(X509_new());
  X509* made = certificate.get();
  if (!made) return nullptr;
  X509* issuer = kind == Kind::leaf ? m_caCertificate.get() : made;
  EVP_PKEY* signingKey = kind == Kind::leaf ? m_caKey.get() : key;
  const bool ready =
      X509_set_version(made, X509_VERSION_3) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(made), m_serial++) == 1 &&
      X509_gmtime_adj(X509_getm_notBefore(made), validFrom) && X509_gmtime_adj(X509_getm_notAfter(made), validUntil) &&
      X509_set_pubkey(made, key) == 1 && setName(X509_get_subject_name(made), commonName) &&
      X509_set_issuer_name(made, X509_get_subject_name(issuer)) == 1 &&
      addExtension(made, issuer, NID_subject_key_identifier, "hash") &&
      (kind == Kind::authority
           ? addExtension(made, issuer, NID_basic_constraints, "critical,CA:TRUE") &&
                 addExtension(made, issuer, NID_key_usage, "critical,keyCertSign,cRLSign")
           : addExtension(made, issuer, NID_authority_key_identifier, "keyid:always") &&
                 addExtension(made, issuer, NID_basic_constraints, "critical,CA:FALSE") &&
                 addExtension(made, issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
                 addExtension(made, issuer, NID_ext_key_usage, "serverAuth")) &&
      (altNames.empty() || addExtension(made, issuer, NID_subject_alt_name, altNames)) &&
      X509_sign(made, signingKey, EVP_sha256()) > 0;
  if (!ready) return nullptr;
  return certificate;
}

CertificateFiles TestCertificates::write(const std::string& name, X509* certificate, EVP_PKEY* key) const {
  CertificateFiles files{m_folder.path(name + ".pem"), m_folder.path(name + ".key")};
  const bool written =
      writePEM(files.certificate, [certificate](BIO* file) { return PEM_write_bio_X509(file, certificate); }) &&
      writePEM(files.key,
               [key](BIO* file) { return PEM_write_bio_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr); });
  if (!written) return {};
  return files;
}

}  // namespace tls_test
