#pragma once
// A test CA and server certificates signed by it, made in-process with
// OpenSSL and written as PEM files (certificate and private key) into a
// temporary folder that goes when the object does. Keys are RSA, so the
// certificates serve a TLS server context too. Subjects are
// "C = DE, O = Calyra Tests, CN = <common name>".

#include <openssl/types.h>

#include <memory>
#include <string>

#include "tests/foundation/TemporaryFolder.h"

namespace tls_test {

// Paths of a certificate and its private key, both PEM.
struct CertificateFiles {
  std::string certificate;
  std::string key;
};

inline constexpr long kOneDay = 24 * 60 * 60;

class TestCertificates {
 public:
  // One set per process, made on first use.
  static const TestCertificates& shared();

  TestCertificates();
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  // False when something could not be made; the paths are then unusable.
  bool valid() const { return m_valid; }
  const std::string& folder() const { return m_folder.path(); }

  // "Calyra Test CA", self-signed, trusted by nobody unless a test says so.
  CertificateFiles ca;
  // CN localhost; DNS:localhost, IP:127.0.0.1.
  CertificateFiles localhost;
  // CN and DNS wrong.example.test.
  CertificateFiles wrongName;
  // CN and DNS *.example.test.
  CertificateFiles wildcard;
  // CN and DNS *.test: a wildcard over a top-level label.
  CertificateFiles topLevelWildcard;
  // CN and DNS www.example.test.
  CertificateFiles www;
  // CN localhost, no subject alternative names.
  CertificateFiles commonNameOnly;
  // CN "Address Test"; IP:127.0.0.1, IP:::1 only.
  CertificateFiles addressesOnly;
  // Like localhost, valid from 30 days ago until yesterday.
  CertificateFiles expired;
  // Like localhost, signed with its own key instead of the CA's.
  CertificateFiles selfSigned;
  // CN localhost; DNS:a, DNS:b, IP:10.0.0.1.
  CertificateFiles altNames;

  // A further certificate signed by the CA, as <name>.pem and <name>.key:
  // the common name (UTF-8; none when empty), the subject alternative names
  // in OpenSSL's notation ("DNS:a,IP:127.0.0.1"; none when empty), valid
  // over that many seconds from now (negative: in the past). Empty paths
  // when it could not be made.
  CertificateFiles issue(const std::string& name, const std::string& commonName, const std::string& altNames,
                         long validFrom = -kOneDay, long validUntil = 365 * kOneDay) const;

 private:
  struct KeyDeleter {
    void operator()(EVP_PKEY* key) const;
  };
  struct CertificateDeleter {
    void operator()(X509* certificate) const;
  };
  using KeyPointer = std::unique_ptr<EVP_PKEY, KeyDeleter>;
  using CertificatePointer = std::unique_ptr<X509, CertificateDeleter>;

  enum class Kind { authority, leaf, selfSignedLeaf };

  // A new certificate of that kind: the CA's own, a leaf signed by the CA, or
  // a leaf signed with its own key. Null when OpenSSL refused a step.
  CertificatePointer build(Kind kind, const std::string& commonName, const std::string& altNames, long validFrom,
                           long validUntil) const;
  CertificateFiles write(const std::string& name, X509* certificate, EVP_PKEY* key) const;

  file_test::TemporaryFolder m_folder;
  KeyPointer m_caKey;
  CertificatePointer m_caCertificate;
  // Shared by every leaf: one RSA key is made, not one per certificate.
  KeyPointer m_leafKey;
  mutable long m_serial = 1;
  bool m_valid = false;
};

}  // namespace tls_test
