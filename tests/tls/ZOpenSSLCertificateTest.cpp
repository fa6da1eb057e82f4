#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <regex>
#include <string>
#include <vector>

#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLCertificate.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "security/ZSHA.h"
#include "tests/foundation/TemporaryFolder.h"
#include "tests/tls/TLSTestSupport.h"
#include "tests/tls/TestCertificates.h"

namespace {

using file_test::readFile;
using file_test::textOf;
using tls_test::dataOf;
using tls_test::loadCertificate;
using tls_test::TestCertificates;

const TestCertificates& certificates() {
  const TestCertificates& set = TestCertificates::shared();
  EXPECT_TRUE(set.valid());
  return set;
}

std::vector<std::string> textsOf(const ZArray* array) {
  std::vector<std::string> texts;
  for (uint64_t i = 0; array && i < array->count(); ++i)
    texts.push_back(textOf(array->objectAtIndexAs<ZString>(i).get()));
  return texts;
}

std::string bytesOf(const ZData* data) {
  return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string();
}

// An X509 read straight from a PEM file, apart from the class under test.
X509* readX509(const std::string& path) {
  const std::string pem = readFile(path);
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* x509 = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return x509;
}

TEST(ZOpenSSLCertificate, NamesOfSubjectAndIssuer) {
  ZSmartPtr<ZOpenSSLCertificate> certificate = loadCertificate(certificates().localhost.certificate);
  ASSERT_TRUE(certificate);
  EXPECT_EQ(textOf(certificate->subjectText().get()), "C = DE, O = Calyra Tests, CN = localhost");
  EXPECT_EQ(textOf(certificate->issuerText().get()), "C = DE, O = Calyra Tests, CN = Calyra Test CA");
  EXPECT_EQ(textOf(certificate->subjectCommonName().get()), "localhost");
  EXPECT_EQ(textOf(certificate->issuerCommonName().get()), "Calyra Test CA");
  EXPECT_EQ(textsOf(certificate->subjectAltDNSNames().get()), std::vector<std::string>{"localhost"});
}

TEST(ZOpenSSLCertificate, CommonNameIsUTF8AndTheOneLineTextEscapesIt) {
  const tls_test::CertificateFiles files = certificates().issue("zurich", "Z\xC3\xBCrich", "DNS:zurich.example.test");
  ZSmartPtr<ZOpenSSLCertificate> certificate = loadCertificate(files.certificate);
  ASSERT_TRUE(certificate);
  EXPECT_EQ(textOf(certificate->subjectCommonName().get()), "Z\xC3\xBCrich");
  EXPECT_EQ(textOf(certificate->subjectText().get()), "C = DE, O = Calyra Tests, CN = Z\\C3\\BCrich");
}

TEST(ZOpenSSLCertificate, WithoutCommonNameTheCommonNameIsNull) {
  const tls_test::CertificateFiles files = certificates().issue("no-common-name", "", "DNS:host.example.test");
  ZSmartPtr<ZOpenSSLCertificate> certificate = loadCertificate(files.certificate);
  ASSERT_TRUE(certificate);
  EXPECT_FALSE(certificate->subjectCommonName());
  EXPECT_EQ(textOf(certificate->subjectText().get()), "C = DE, O = Calyra Tests");
}

TEST(ZOpenSSLCertificate, AltDNSNamesSkipAddressesAndKeepOrder) {
  const struct {
    const tls_test::CertificateFiles* files;
    std::vector<std::string> expected;
  } cases[] = {
      {&certificates().altNames, {"a", "b"}},
      {&certificates().addressesOnly, {}},
      {&certificates().commonNameOnly, {}},
      {&certificates().wildcard, {"*.example.test"}},
  };
  for (const auto& c : cases) {
    ZSmartPtr<ZOpenSSLCertificate> certificate = loadCertificate(c.files->certificate);
    ASSERT_TRUE(certificate) << c.files->certificate;
    ZSmartPtr<ZArray> names = certificate->subjectAltDNSNames();
    EXPECT_EQ(textsOf(names.get()), c.expected) << c.files->certificate;
    // No names is null, never an empty array.
    if (c.expected.empty()) {
      EXPECT_FALSE(names) << c.files->certificate;
    }
  }
}

TEST(ZOpenSSLCertificate, FingerprintIsTheSHA1OfTheEncoding) {
  ZSmartPtr<ZOpenSSLCertificate> certificate = loadCertificate(certificates().localhost.certificate);
  ASSERT_TRUE(certificate);
  ZSmartPtr<ZData> der = certificate->derData();
  ZSmartPtr<ZData> fingerprint = certificate->fingerprint();
  ASSERT_TRUE(der && fingerprint);
  EXPECT_EQ(fingerprint->length(), 20u);
  EXPECT_EQ(bytesOf(fingerprint.get()), bytesOf(sha1DigestOfData(der.get()).get()));
}

TEST(ZOpenSSLCertificate, FingerprintTextIsLowerCaseHexPairsJoinedByColons) {
  ZSmartPtr<ZOpenSSLCertificate> certificate = loadCertificate(certificates().localhost.certificate);
  ASSERT_TRUE(certificate);
  const std::string text = textOf(certificate->fingerprintText().get());
  EXPECT_EQ(text.size(), 59u);
  EXPECT_TRUE(std::regex_match(text, std::regex("([0-9a-f]{2}:){19}[0-9a-f]{2}"))) << text;
  std::string joined = textOf(ZData::hexString(certificate->fingerprint().get()).get());
  for (size_t i = 2; i < joined.size(); i += 3) joined.insert(i, ":");
  EXPECT_EQ(text, joined);
}

TEST(ZOpenSSLCertificate, EncodingRoundTrips) {
  ZSmartPtr<ZOpenSSLCertificate> certificate = loadCertificate(certificates().altNames.certificate);
  ASSERT_TRUE(certificate);
  ZSmartPtr<ZData> der = certificate->derData();
  ASSERT_TRUE(der);
  const unsigned char* cursor = der->bytes();
  ZSmartPtr<ZOpenSSLCertificate> again =
      ZOpenSSLCertificate::createAdoptingX509(d2i_X509(nullptr, &cursor, static_cast<long>(der->length())));
  ASSERT_TRUE(again);
  EXPECT_EQ(cursor, der->bytes() + der->length());
  EXPECT_EQ(bytesOf(again->derData().get()), bytesOf(der.get()));
  EXPECT_EQ(textOf(again->fingerprintText().get()), textOf(certificate->fingerprintText().get()));
  EXPECT_EQ(textsOf(again->subjectAltDNSNames().get()), (std::vector<std::string>{"a", "b"}));
}

TEST(ZOpenSSLCertificate, PublicKeyIsTheKeyFilesPublicHalf) {
  const tls_test::CertificateFiles& files = certificates().localhost;
  ZSmartPtr<ZOpenSSLCertificate> certificate = loadCertificate(files.certificate);
  ASSERT_TRUE(certificate);
  const std::string keyText = readFile(files.key);
  BIO* bio = BIO_new_mem_buf(keyText.data(), static_cast<int>(keyText.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ASSERT_TRUE(key);
  unsigned char* encoded = nullptr;
  const int length = i2d_PublicKey(key, &encoded);
  ASSERT_GT(length, 0);
  const std::string expected(reinterpret_cast<const char*>(encoded), static_cast<size_t>(length));
  OPENSSL_free(encoded);
  EVP_PKEY_free(key);
  EXPECT_EQ(bytesOf(certificate->publicKey().get()), expected);
}

TEST(ZOpenSSLCertificate, PEMWithTwoCertificatesGivesTheFirst) {
  const std::string both =
      readFile(certificates().wildcard.certificate) + readFile(certificates().localhost.certificate);
  ZSmartPtr<ZOpenSSLCertificate> certificate = ZOpenSSLCertificate::createWithPEM(dataOf(both).get());
  ASSERT_TRUE(certificate);
  EXPECT_EQ(textOf(certificate->subjectCommonName().get()), "*.example.test");
  EXPECT_TRUE(certificate->ownsX509());
}

TEST(ZOpenSSLCertificate, TextWithoutCertificateGivesNullAndLeavesNoQueuedError) {
  const std::string keyOnly = readFile(certificates().localhost.key);
  std::string truncated = readFile(certificates().localhost.certificate);
  truncated.resize(truncated.size() / 2);
  for (const std::string& text : {std::string(), std::string("no certificate here"), keyOnly, truncated}) {
    ERR_clear_error();
    EXPECT_FALSE(ZOpenSSLCertificate::createWithPEM(dataOf(text).get())) << text;
    EXPECT_EQ(ERR_peek_error(), 0u) << text;
  }
  EXPECT_FALSE(ZOpenSSLCertificate::createWithPEM(nullptr));
}

TEST(ZOpenSSLCertificate, BorrowingLeavesTheX509ToItsOwner) {
  X509* x509 = readX509(certificates().localhost.certificate);
  ASSERT_TRUE(x509);
  {
    ZSmartPtr<ZOpenSSLCertificate> borrowed = ZOpenSSLCertificate::createWithX509(x509);
    ASSERT_TRUE(borrowed);
    EXPECT_FALSE(borrowed->ownsX509());
    EXPECT_EQ(borrowed->x509(), x509);
  }
  // Still alive after the certificate went (the sanitizer would see a use
  // after free otherwise); the owner frees it.
  EXPECT_EQ(X509_cmp(x509, x509), 0);
  X509_free(x509);
}

TEST(ZOpenSSLCertificate, AdoptingTakesOverTheCallersReference) {
  X509* x509 = readX509(certificates().localhost.certificate);
  ASSERT_TRUE(x509);
  ASSERT_EQ(X509_up_ref(x509), 1);
  {
    ZSmartPtr<ZOpenSSLCertificate> adopted = ZOpenSSLCertificate::createAdoptingX509(x509);
    ASSERT_TRUE(adopted);
    EXPECT_TRUE(adopted->ownsX509());
  }
  // The certificate gave back the reference it took over; this one is the
  // last (a leak or a double free shows under the sanitizer).
  X509_free(x509);
}

TEST(ZOpenSSLCertificate, NullX509GivesNoCertificate) {
  EXPECT_FALSE(ZOpenSSLCertificate::createWithX509(nullptr));
  EXPECT_FALSE(ZOpenSSLCertificate::createAdoptingX509(nullptr));
}

}  // namespace
