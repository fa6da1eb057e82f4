// Requests through the real HTTP connection to the loopback cloud service:
// what arrives there, byte for byte, and what every kind of failure becomes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/serverlist/CYGSMessageImpl.h"
#include "foundation/ZArray.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPCookieManager.h"
#include "network/ZProxySettings.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/cloudrequests/CloudRequestFakes.h"
#include "tests/foundation/LogTestSupport.h"
#include "tests/support/CloudSim.h"
#include "tests/support/CloudSimTrust.h"
#include "tests/support/SecretScan.h"

using cloud_request_test::FakeSession;
using cloud_test::CloudSim;
using cloud_test::CloudSimOptions;
using nlohmann::json;

namespace {

ZClassRegistration<cloud_test::CloudSimTrust> s_trust(ZSSLSystemTrust::kClassName, 0);

constexpr char kAccessToken[] = "access-TOKEN-4f3e2d1c0b";

ZSmartPtr<ZMutableDictionary> registerBody(const char* version = "1.0") {
  ZSmartPtr<ZMutableDictionary> body = ZMutableDictionary::create();
  body->setObjectForKey(zString("iPad").get(), zString("machinename").get());
  body->setObjectForKey(zString("device-0001").get(), zString("deviceuid").get());
  body->setObjectForKey(ZMutableDictionary::create().get(), zString("deviceinfodict").get());
  body->setObjectForKey(zString("com.calyra.Calyra").get(), zString("product_id").get());
  body->setObjectForKey(zString(version).get(), zString("product_version").get());
  body->setObjectForKey(zString(kAccessToken).get(), zString("access_token").get());
  return body;
}

std::string header(const json& entry, const std::string& name) {
  for (const json& pair : entry["headers"]) {
    if (pair[0].get<std::string>() == name) return pair[1].get<std::string>();
  }
  return "(none)";
}

// What one message did by the end of its exchange.
struct Outcome {
  bool replied = false;
  std::vector<int32_t> failures;
};

class CYGSMessageCloudSimTest : public testing::Test {
 protected:
  void SetUp() override {
    ZProxySettings::setCurrent(nullptr);
    m_session = FakeSession::create("https://127.0.0.1:1/");
  }
  void TearDown() override { cloud_test::setCloudSimAnchor(""); }

  // A service of its own for the test.
  std::unique_ptr<CloudSim> startService(const CloudSimOptions& options = {}) {
    auto sim = std::make_unique<CloudSim>(options);
    if (sim->ready()) cloud_test::setCloudSimAnchor(sim->caPath());
    return sim;
  }

  // Sends and runs the main loop until the message replied or failed, or
  // the session was handed a failure.
  Outcome exchange(CYGSMessageImpl* message, bool failureListener = true) {
    auto outcome = std::make_shared<Outcome>();
    message->replied().addSelector(this, [outcome](CYGSMessage*, ZDictionary*) { outcome->replied = true; });
    if (failureListener) {
      message->failed().addSelector(this, [outcome](CYGSMessage*, int32_t code) { outcome->failures.push_back(code); });
    }
    const size_t handed = m_session->m_failures.size();
    message->send();
    ZMainLoop::main()->runUntil(
        [&] { return outcome->replied || !outcome->failures.empty() || m_session->m_failures.size() > handed; }, 30);
    return *outcome;
  }

  ZSmartPtr<CYGSMessageImpl> message(const std::string& base, const char* name, ZDictionary* body) {
    m_session->m_baseURL = ZURL::createWithString(zString(base).get());
    return CYGSMessageImpl::create(m_session.get(), zString(name).get(), body, 0);
  }

  ZSmartPtr<FakeSession> m_session;
};

TEST_F(CYGSMessageCloudSimTest, TheServiceReceivesThePostTheBodyAndTheUserAgent) {
  auto sim = startService();
  ASSERT_TRUE(sim->ready());
  m_session->m_userAgent = zString("zo-diz 1.0");
  ZSmartPtr<ZMutableDictionary> body = registerBody();
  ZSmartPtr<CYGSMessageImpl> request = message(sim->baseURL(), "register", body.get());
  EXPECT_TRUE(exchange(request.get()).replied);

  const json log = sim->requestLog();
  ASSERT_EQ(log.size(), 1u);
  const json& entry = log[0];
  EXPECT_EQ(entry["method"], "POST");
  EXPECT_EQ(entry["raw_path"], "/api/register");
  EXPECT_EQ(header(entry, "Content-Type"), "application/x-plist");
  EXPECT_EQ(header(entry, "User-Agent"), "zo-diz 1.0");
  EXPECT_EQ(entry["body_type"], "plist");
  EXPECT_EQ(entry["body"]["access_token"], kAccessToken);
  EXPECT_EQ(entry["body"]["product_version"], "1.0");
  EXPECT_EQ(entry["body"]["deviceinfodict"], json::object());
  EXPECT_TRUE(sim->violations().empty());
  EXPECT_EQ(request->result(), 0);

  // The session cookie the reply set goes with the next request, and a
  // request without a body carries no Content-Type.
  ZSmartPtr<CYGSMessageImpl> logout = message(sim->baseURL(), "logout", nullptr);
  exchange(logout.get());
  const json next = sim->requestLog();
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(next[1]["raw_path"], "/api/logout");
  EXPECT_EQ(next[1]["body_type"], "none");
  EXPECT_EQ(header(next[1], "Content-Type"), "(none)");
  EXPECT_FALSE(next[1]["sessionid"].is_null());
  EXPECT_TRUE(sim->violations().empty()) << sim->violations().front();
}

TEST_F(CYGSMessageCloudSimTest, PathsAreJoinedAsTheServiceReceivesThem) {
  CloudSimOptions options;
  options.basePath = "";
  auto sim = startService(options);
  ASSERT_TRUE(sim->ready());
  const std::string origin = "https://127.0.0.1:" + std::to_string(sim->httpsPort());
  struct Case {
    std::string base;
    const char* name;
    const char* path;
  };
  for (const Case& row :
       {Case{origin, "register", "/register"}, Case{origin + "/", "register", "/register"},
        Case{origin, "/updatemachine", "//updatemachine"}, Case{origin + "/api", "register", "/apiregister"}}) {
    sim->clearLog();
    ZSmartPtr<CYGSMessageImpl> request = message(row.base, row.name, registerBody().get());
    EXPECT_EQ(zUTF8(request->url()->rawPath().get()), row.path);
    exchange(request.get());
    const json log = sim->requestLog();
    ASSERT_EQ(log.size(), 1u) << row.base << " " << row.name;
    // Python's request handler folds a leading "//" into "/" before the
    // service sees the path, so the doubled slash is checked on our side.
    if (std::string(row.path).rfind("//", 0) != 0) {
      EXPECT_EQ(log[0]["raw_path"], row.path);
    }
  }
}

struct FaultCase {
  const char* label;
  json fault;
  int32_t failure;
  int32_t kind;
};

class CYGSMessageFaultTest : public CYGSMessageCloudSimTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(CYGSMessageFaultTest, FailsWithTheCodeAndReachesTheSessionByKind) {
  auto sim = startService();
  ASSERT_TRUE(sim->ready());
  json fault = GetParam().fault;
  fault["name"] = "register";
  fault["count"] = 2;
  ASSERT_TRUE(sim->addFault(fault));

  ZSmartPtr<CYGSMessageImpl> withListener = message(sim->baseURL(), "register", registerBody().get());
  EXPECT_EQ(exchange(withListener.get()).failures, std::vector<int32_t>{GetParam().failure});
  ZSmartPtr<CYGSMessageImpl> withoutListener = message(sim->baseURL(), "register", registerBody().get());
  exchange(withoutListener.get(), false);
  EXPECT_EQ(m_session->m_failures, std::vector<int32_t>{GetParam().kind});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CYGSMessageFaultTest,
    testing::Values(FaultCase{"HTTP500", json{{"http_status", 500}}, -601, MCYGSSession::kFailureServer},
                    FaultCase{"Garbage", json{{"body", "garbage"}}, -601, MCYGSSession::kFailureServer},
                    FaultCase{"XML", json{{"body", "xml"}}, -601, MCYGSSession::kFailureServer},
                    FaultCase{"Array", json{{"body", "array"}}, -601, MCYGSSession::kFailureServer},
                    FaultCase{"Empty", json{{"body", "empty"}}, -601, MCYGSSession::kFailureServer},
                    FaultCase{"Oversized", json{{"pad_bytes", CYGSMessageImpl::kMaximumReplyLength}}, -601,
                              MCYGSSession::kFailureServer},
                    FaultCase{"PositiveStatus", json{{"status", 7}}, -601, MCYGSSession::kFailureServer},
                    FaultCase{"NegativeStatus", json{{"status", -30000}}, -30000, MCYGSSession::kFailureNetwork}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.label); });

TEST_F(CYGSMessageCloudSimTest, UpdateRequiredMovesTheSessionAndFiresNothing) {
  auto sim = startService();
  ASSERT_TRUE(sim->ready());
  ASSERT_TRUE(sim->configure({{"min_version", "2.0"}}));
  ZSmartPtr<CYGSMessageImpl> request = message(sim->baseURL(), "register", registerBody("1.0").get());
  bool replied = false;
  request->replied().addSelector(this, [&](CYGSMessage*, ZDictionary*) { replied = true; });
  request->send();
  ZMainLoop::main()->runUntil([&] { return m_session->m_updateRequired > 0; }, 30);
  EXPECT_EQ(m_session->m_updateRequired, 1);
  EXPECT_EQ(request->result(), -10009);
  EXPECT_FALSE(replied);
  EXPECT_TRUE(m_session->m_failures.empty());
}

TEST_F(CYGSMessageCloudSimTest, CertificateFailuresAreTLSFailures) {
  CloudSimOptions options;
  options.wrongHost = true;
  options.selfSigned = true;
  auto sim = startService(options);
  ASSERT_TRUE(sim->ready());
  ZSmartPtr<CYGSMessageImpl> wrongHost = message(sim->wrongHostBaseURL(), "register", registerBody().get());
  const Outcome mismatch = exchange(wrongHost.get());
  // The service's certificate names other hosts in its alternative names.
  EXPECT_EQ(mismatch.failures, std::vector<int32_t>{-12004});
  exchange(message(sim->wrongHostBaseURL(), "register", registerBody().get()).get(), false);
  ZSmartPtr<CYGSMessageImpl> selfSigned = message(sim->selfSignedBaseURL(), "register", registerBody().get());
  exchange(selfSigned.get(), false);
  EXPECT_EQ(m_session->m_failures, (std::vector<int32_t>{MCYGSSession::kFailureTLS, MCYGSSession::kFailureTLS}));
  // Nothing reached the service's handlers over a refused handshake.
  EXPECT_TRUE(sim->requestLog().empty());
}

TEST_F(CYGSMessageCloudSimTest, ARedirectToAnotherOriginDeliversNothingThereAndOneOnTheSameOriginKeepsTheBody) {
  auto sim = startService();
  auto other = std::make_unique<CloudSim>();
  ASSERT_TRUE(sim->ready());
  ASSERT_TRUE(other->ready());
  log_test::LogCapture capture;
  ASSERT_TRUE(sim->addFault(
      {{"name", "register"}, {"count", 1}, {"redirect", other->baseURL() + "register"}, {"redirect_status", 307}}));
  ZSmartPtr<CYGSMessageImpl> request = message(sim->baseURL(), "register", registerBody().get());
  EXPECT_EQ(exchange(request.get()).failures, std::vector<int32_t>{-601});
  EXPECT_TRUE(other->requestLog().empty());
  EXPECT_EQ(sim->requestLog().size(), 1u);

  ASSERT_TRUE(sim->addFault(
      {{"name", "register"}, {"count", 1}, {"redirect", sim->baseURL() + "register"}, {"redirect_status", 307}}));
  ZSmartPtr<CYGSMessageImpl> same = message(sim->baseURL(), "register", registerBody().get());
  EXPECT_TRUE(exchange(same.get()).replied);
  const json log = sim->requestLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2]["body"]["access_token"], kAccessToken);

  const test_doubles::SecretScan scan({kAccessToken, log[2]["sessionid"].is_null()
                                                         ? std::string("no-session-id")
                                                         : log[2]["sessionid"].get<std::string>()});
  const auto findings = scan.scanBlob(capture.text(), "log");
  EXPECT_TRUE(findings.empty()) << test_doubles::SecretScan::describe(findings);
}

TEST_F(CYGSMessageCloudSimTest, AServiceThatKeepsAnsweringExpiredGetsOneImmediateResend) {
  auto sim = startService();
  ASSERT_TRUE(sim->ready());
  ASSERT_TRUE(sim->addFault({{"name", "machinelist"}, {"count", 100}, {"status", -10005}}));
  m_session->m_fresh = true;
  ZSmartPtr<CYGSMessageImpl> request = message(sim->baseURL(), "machinelist", nullptr);
  exchange(request.get(), false);
  EXPECT_EQ(sim->requestRoutes(), (std::vector<std::string>{"machinelist", "machinelist"}));
  EXPECT_EQ(m_session->m_failures, std::vector<int32_t>{MCYGSSession::kFailureServer});
  // Nothing more goes out afterwards.
  ZMainLoop::main()->runFor(0.2);
  EXPECT_EQ(sim->requestLog().size(), 2u);
}

}  // namespace
