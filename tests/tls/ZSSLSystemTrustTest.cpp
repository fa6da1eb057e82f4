#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLCertificate.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Security/ZSSLSystemTrustOpenSSL.h"
#include "security/ZSSLSystemTrust.h"
#include "tests/foundation/TemporaryFolder.h"
#include "tests/tls/TLSTestSupport.h"
#include "tests/tls/TestCertificates.h"

namespace {

using tls_test::CertificateFiles;
using tls_test::loadCertificate;
using tls_test::TestCertificates;

constexpr int32_t kProceed = ZSSLSystemTrust::kVerdictProceed;
constexpr int32_t kRecoverable = ZSSLSystemTrust::kVerdictRecoverableTrustFailure;
constexpr int32_t kFatal = ZSSLSystemTrust::kVerdictFatalTrustFailure;
constexpr int32_t kUnset = -99;

const TestCertificates& certificates() {
  const TestCertificates& set = TestCertificates::shared();
  EXPECT_TRUE(set.valid());
  return set;
}

ZSmartPtr<ZArray> chainOf(const std::vector<std::string>& paths) {
  ZSmartPtr<ZMutableArray> chain = ZMutableArray::create();
  for (const std::string& path : paths) chain->addObject(loadCertificate(path));
  EXPECT_EQ(chain->count(), paths.size());
  return chain;
}

// A fresh evaluator; trusting the test CA when asked.
ZSmartPtr<ZSSLSystemTrust> newTrust(bool trustTestCA) {
  ZSmartPtr<ZSSLSystemTrust> trust = ZSSLSystemTrust::create();
  EXPECT_TRUE(trust);
  if (trust && trustTestCA) {
    EXPECT_EQ(trust->addAnchors(chainOf({certificates().ca.certificate}).get()), 0);
  }
  return trust;
}

// The verdict for the chain and host name (null for an empty text), or
// kUnset with a failure when the evaluation itself failed.
int32_t verdictFor(ZSSLSystemTrust* trust, const ZArray* chain, const std::string& hostName) {
  int32_t verdict = kUnset;
  const ZSmartPtr<ZString> host = hostName.empty() ? nullptr : zString(hostName);
  EXPECT_EQ(trust->evaluate(chain, host.get(), &verdict), 0);
  return verdict;
}

TEST(ZSSLSystemTrust, CreateGivesTheOpenSSLEvaluator) {
  ZSmartPtr<ZSSLSystemTrust> trust = ZSSLSystemTrust::create();
  ASSERT_TRUE(trust);
  EXPECT_TRUE(zCastBorrowed<ZSSLSystemTrustOpenSSL>(static_cast<MObject*>(trust.get())));
}

struct TrustCase {
  const char* what;
  const CertificateFiles TestCertificates::*leaf;
  const char* hostName;  // "" for none
  int32_t verdict;
  int32_t refusal;  // the reason given with a refusing verdict; 0 for none
};

const TrustCase kTrustCases[] = {
    {"name matches", &TestCertificates::localhost, "localhost", kProceed, 0},
    {"names compare without case", &TestCertificates::localhost, "LocalHost", kProceed, 0},
    {"no name checks the chain only", &TestCertificates::localhost, "", kProceed, 0},
    {"address literal matches an address entry", &TestCertificates::localhost, "127.0.0.1", kProceed, 0},
    {"another name", &TestCertificates::localhost, "other.example.test", kRecoverable, -12004},
    {"wrong name", &TestCertificates::wrongName, "localhost", kRecoverable, -12004},
    {"wildcard stands for one label", &TestCertificates::wildcard, "host.example.test", kProceed, 0},
    {"wildcard compares without case", &TestCertificates::wildcard, "HOST.Example.Test", kProceed, 0},
    {"wildcard never for two labels", &TestCertificates::wildcard, "a.host.example.test", kRecoverable, -12004},
    {"wildcard never for no label", &TestCertificates::wildcard, "example.test", kRecoverable, -12004},
    {"common name without alternative names", &TestCertificates::commonNameOnly, "localhost", kProceed, 0},
    {"alternative names over the common name", &TestCertificates::altNames, "localhost", kRecoverable, -12004},
    {"first alternative name", &TestCertificates::altNames, "a", kProceed, 0},
    {"second alternative name", &TestCertificates::altNames, "b", kProceed, 0},
    {"address entry beside names", &TestCertificates::altNames, "10.0.0.1", kProceed, 0},
    {"address only, IPv4", &TestCertificates::addressesOnly, "127.0.0.1", kProceed, 0},
    {"address only, IPv6", &TestCertificates::addressesOnly, "::1", kProceed, 0},
    {"another address", &TestCertificates::addressesOnly, "127.0.0.2", kRecoverable, -12002},
    {"a name that starts like an address is a name", &TestCertificates::addressesOnly, "127.0.0.1.example.test",
     kRecoverable, -12002},
    {"an address with more text is no address", &TestCertificates::addressesOnly, "127.0.0.1 example.test",
     kRecoverable, -12002},
    {"expired", &TestCertificates::expired, "localhost", kRecoverable, -12005},
    {"self-signed leaf", &TestCertificates::selfSigned, "localhost", kRecoverable, -12003},
    {"a name with more labels", &TestCertificates::www, "www.example.test.attacker.test", kRecoverable, -12004},
    {"wildcard for a longer name", &TestCertificates::wildcard, "host.example.test.attacker.test", kRecoverable,
     -12004},
    {"the CA is no server certificate", &TestCertificates::ca, "", kRecoverable, -12001},
};

TEST(ZSSLSystemTrust, VerdictsWithTheTestCATrusted) {
  ZSmartPtr<ZSSLSystemTrust> trust = newTrust(true);
  ASSERT_TRUE(trust);
  for (const TrustCase& c : kTrustCases) {
    const ZSmartPtr<ZArray> chain = chainOf({(certificates().*c.leaf).certificate});
    const ZSmartPtr<ZString> host = *c.hostName ? zString(c.hostName) : nullptr;
    int32_t verdict = kUnset, refusal = 0;
    EXPECT_EQ(trust->evaluateWithRefusal(chain.get(), host.get(), &verdict, &refusal), 0) << c.what;
    EXPECT_EQ(verdict, c.verdict) << c.what;
    EXPECT_EQ(refusal, c.refusal) << c.what;
    EXPECT_EQ(verdictFor(trust.get(), chain.get(), c.hostName), c.verdict) << c.what;
  }
}

TEST(ZSSLSystemTrust, WildcardAndAddressRulesOfFurtherCertificates) {
  const struct {
    const char* what;
    const char* altNames;
    const char* hostName;
    int32_t verdict;
  } cases[] = {
      {"wildcard over a top-level domain", "DNS:*.test", "example.test", kRecoverable},
      {"wildcard over a public suffix", "DNS:*.co.uk", "example.co.uk", kRecoverable},
      {"wildcard beyond the left-most label", "DNS:host.*.test", "host.example.test", kRecoverable},
      {"wildcard inside a label", "DNS:w*.example.test", "www.example.test", kRecoverable},
      {"an address written as a DNS name", "DNS:127.0.0.1", "127.0.0.1", kRecoverable},
      {"an IPv6 address entry", "IP:2001:db8::1", "2001:DB8:0:0::1", kProceed},
  };
  ZSmartPtr<ZSSLSystemTrust> trust = newTrust(true);
  ASSERT_TRUE(trust);
  int index = 0;
  for (const auto& c : cases) {
    const CertificateFiles files = certificates().issue("rule-" + std::to_string(index++), "", c.altNames);
    ASSERT_FALSE(files.certificate.empty()) << c.what;
    EXPECT_EQ(verdictFor(trust.get(), chainOf({files.certificate}).get(), c.hostName), c.verdict) << c.what;
  }
}

TEST(ZSSLSystemTrust, TestCAIsNotTrustedUnlessAdded) {
  ZSmartPtr<ZSSLSystemTrust> trust = newTrust(false);
  ASSERT_TRUE(trust);
  EXPECT_EQ(verdictFor(trust.get(), chainOf({certificates().localhost.certificate}).get(), "localhost"), kRecoverable);
  // A server that sends the root along does not make it trusted.
  const ZSmartPtr<ZArray> withRoot = chainOf({certificates().localhost.certificate, certificates().ca.certificate});
  EXPECT_EQ(verdictFor(trust.get(), withRoot.get(), "localhost"), kRecoverable);
  // Anchors belong to the evaluator that was given them.
  ZSmartPtr<ZSSLSystemTrust> trusting = newTrust(true);
  EXPECT_EQ(verdictFor(trusting.get(), withRoot.get(), "localhost"), kProceed);
  EXPECT_EQ(verdictFor(trust.get(), withRoot.get(), "localhost"), kRecoverable);
}

// A platform's evaluator that gives verdicts only: its refusals name no
// reason, which is the general failure.
class VerdictOnlyTrust : public ZSSLSystemTrust {
 public:
  explicit VerdictOnlyTrust(int32_t verdict) : m_verdict(verdict) {}
  int32_t evaluate(const ZArray*, const ZString*, int32_t* verdict) override {
    *verdict = m_verdict;
    return 0;
  }
  int32_t addAnchors(const ZArray*) override { return 0; }

 private:
  const int32_t m_verdict;
};

TEST(ZSSLSystemTrust, RefusalsWithoutAReasonAreTheGeneralFailure) {
  const struct {
    int32_t verdict;
    int32_t refusal;
  } cases[] = {
      {ZSSLSystemTrust::kVerdictProceed, kUnset},
      {ZSSLSystemTrust::kVerdictDeny, -1},
      {ZSSLSystemTrust::kVerdictUnspecified, kUnset},
      {kRecoverable, -1},
      {kFatal, -1},
      {ZSSLSystemTrust::kVerdictOther, -1},
  };
  for (const auto& c : cases) {
    const ZSmartPtr<ZSSLSystemTrust> trust = zNew<VerdictOnlyTrust>(c.verdict);
    int32_t verdict = kUnset, refusal = kUnset;
    EXPECT_EQ(
        trust->evaluateWithRefusal(chainOf({certificates().localhost.certificate}).get(), nullptr, &verdict, &refusal),
        0);
    EXPECT_EQ(verdict, c.verdict);
    EXPECT_EQ(refusal, c.refusal) << c.verdict;
  }
}

TEST(ZSSLSystemTrust, SelfSignedLeafIsNeitherProceedNorUnspecified) {
  ZSmartPtr<ZSSLSystemTrust> trust = ZSSLSystemTrust::create();
  ASSERT_TRUE(trust);
  const int32_t verdict = verdictFor(trust.get(), chainOf({certificates().selfSigned.certificate}).get(), "localhost");
  EXPECT_NE(verdict, ZSSLSystemTrust::kVerdictProceed);
  EXPECT_NE(verdict, ZSSLSystemTrust::kVerdictUnspecified);
  EXPECT_NE(verdict, kUnset);
}

TEST(ZSSLSystemTrust, BrokenSignatureIsFatal) {
  ZSmartPtr<ZOpenSSLCertificate> leaf = loadCertificate(certificates().localhost.certificate);
  ASSERT_TRUE(leaf);
  ZSmartPtr<ZMutableData> der = zMutableCopyAs<ZMutableData>(leaf->derData().get());
  ASSERT_TRUE(der);
  // The signature is the last field: its last byte changed, the certificate
  // still parses but was not signed by the CA.
  der->mutableBytes()[der->length() - 1] ^= 0x01;
  const unsigned char* cursor = der->bytes();
  ZSmartPtr<ZOpenSSLCertificate> tampered =
      ZOpenSSLCertificate::createAdoptingX509(d2i_X509(nullptr, &cursor, static_cast<long>(der->length())));
  ASSERT_TRUE(tampered);
  ZSmartPtr<ZSSLSystemTrust> trust = newTrust(true);
  ASSERT_TRUE(trust);
  EXPECT_EQ(verdictFor(trust.get(), ZArray::createWithObject(tampered.get()).get(), "localhost"), kFatal);
}

TEST(ZSSLSystemTrust, RootOfTheSystemStoreIsTrusted) {
  // A Debian root whose key usage also allows server authentication, so it
  // passes as a server certificate of its own.
  const std::string root = std::string(ZSSLSystemTrustOpenSSL::kCertificateFolder) + "/DigiCert_Global_Root_CA.pem";
  if (!file_test::exists(root)) GTEST_SKIP() << "no " << root;
  ZSmartPtr<ZSSLSystemTrust> trust = ZSSLSystemTrust::create();
  ASSERT_TRUE(trust);
  EXPECT_EQ(verdictFor(trust.get(), chainOf({root}).get(), ""), kProceed);
  // Its certificate is valid, yet for no such host.
  EXPECT_EQ(verdictFor(trust.get(), chainOf({root}).get(), "localhost"), kRecoverable);
}

TEST(ZSSLSystemTrust, EvaluationFailsWithoutUsableCertificates) {
  ZSmartPtr<ZSSLSystemTrust> trust = newTrust(true);
  ASSERT_TRUE(trust);
  ZSmartPtr<ZMutableArray> mixed =
      ZMutableArray::createWithArray(chainOf({certificates().localhost.certificate}).get());
  mixed->addObject(zString("not a certificate"));
  const struct {
    const char* what;
    ZSmartPtr<ZArray> chain;
  } cases[] = {
      {"empty array", ZArray::create()},
      {"null array", nullptr},
      {"an element that is not a certificate", mixed},
      {"only an element that is not a certificate", ZArray::createWithObject(ZMutableData::create().get())},
  };
  for (const auto& c : cases) {
    int32_t verdict = kUnset;
    EXPECT_EQ(trust->evaluate(c.chain.get(), zString("localhost").get(), &verdict), -1) << c.what;
    EXPECT_EQ(verdict, kUnset) << c.what;
  }
}

TEST(ZSSLSystemTrust, AnchorsThatAreNotCertificatesAddNothing) {
  ZSmartPtr<ZSSLSystemTrust> trust = ZSSLSystemTrust::create();
  ASSERT_TRUE(trust);
  ZSmartPtr<ZMutableArray> anchors = ZMutableArray::createWithArray(chainOf({certificates().ca.certificate}).get());
  anchors->addObject(zString("not a certificate"));
  EXPECT_EQ(trust->addAnchors(anchors.get()), -1);
  EXPECT_EQ(trust->addAnchors(nullptr), -1);
  EXPECT_EQ(verdictFor(trust.get(), chainOf({certificates().localhost.certificate}).get(), "localhost"), kRecoverable);
}

TEST(ZSSLSystemTrust, EvaluationLeavesNoQueuedError) {
  ZSmartPtr<ZSSLSystemTrust> trust = newTrust(true);
  ASSERT_TRUE(trust);
  ERR_clear_error();
  verdictFor(trust.get(), chainOf({certificates().selfSigned.certificate}).get(), "localhost");
  verdictFor(trust.get(), chainOf({certificates().wrongName.certificate}).get(), "localhost");
  int32_t verdict = kUnset;
  EXPECT_EQ(trust->evaluate(ZArray::createWithObject(zString("x").get()).get(), nullptr, &verdict), -1);
  EXPECT_EQ(ERR_peek_error(), 0u);
}

}  // namespace
