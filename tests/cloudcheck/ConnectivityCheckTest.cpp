// The cloud connectivity check against the loopback cloud service and its
// variants: a service that answers, one whose path or server fails, one
// that drops the session cookie, an untrusted chain, a certificate for
// another host, a service that wants a newer client, a port where nothing
// listens and a slow answer. Each check reports once, nothing follows it,
// and the shared session, logged in to the same service, keeps its state,
// its tokens and its session cookie.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/connection/CYGSConnection.h"
#include "app/serverlist/CYGSConnectionImpl.h"
#include "app/serverlist/CYGSConnectivityCheck.h"
#include "app/serverlist/CYServerList.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZProxySettings.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/cloudsession/CloudSessionSupport.h"
#include "tests/foundation/LogTestSupport.h"
#include "tests/support/CloudSim.h"
#include "tests/support/CloudSimTrust.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/PrivateXDGFolders.h"
#include "tests/support/SecretScan.h"

using cloud_session_test::ScriptedReachability;
using cloud_session_test::VirtualClock;
using cloud_test::CloudSim;
using cloud_test::CloudSimOptions;
using nlohmann::json;

namespace {

PrivateXDGFolders s_folders;
ZClassRegistration<cloud_test::CloudSimTrust> s_trust(ZSSLSystemTrust::kClassName, 0);
ZClassRegistration<ScriptedReachability> s_reachability(ZNetworkReachability::kClassName, 0);

constexpr char kEmail[] = "checker@example.invalid";
constexpr char kClientID[] = "com.calyra.Calyra";
constexpr double kWait = 30;

std::string text(const ZString* string) { return string ? zUTF8(string) : std::string("(null)"); }

// A loopback port nothing listens on: bound, then closed.
int64_t closedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// What the shared session holds that a check must leave alone.
struct SessionFacts {
  int32_t state;
  int32_t login;
  std::string access;
  std::string refresh;
  std::string sessionID;
  std::string machineUID;
  bool operator==(const SessionFacts&) const = default;
};

class ConnectivityCheck : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    CloudSimOptions options;
    options.wrongHost = true;
    options.selfSigned = true;
    s_sim = new CloudSim(options);
    cloud_test::setCloudSimAnchor(s_sim->caPath());
  }
  static void TearDownTestSuite() {
    delete s_sim;
    s_sim = nullptr;
    cloud_test::setCloudSimAnchor("");
  }

  void SetUp() override {
    ASSERT_TRUE(s_sim->ready());
    ZProxySettings::setCurrent(nullptr);
    s_sim->clearFaults();
    s_sim->configure({{"min_version", nullptr}});
    ASSERT_FALSE(s_sim->addAccount(kEmail, "checker-pw").empty());
    // The shared session, logged in to the service.
    m_shared = zCast<CYGSConnectionImpl>(CYGSConnection::create());
    ASSERT_TRUE(m_shared);
    m_shared->stop();
    ASSERT_EQ(m_shared->setServer(url(s_sim->baseURL()).get(), zString(kClientID).get(), zString("zo-diz").get(),
                                  zString("1.0").get(), 0, nullptr),
              0);
    std::optional<cloud_test::CloudTokens> tokens = s_sim->issueTokens(kEmail);
    ASSERT_TRUE(tokens);
    m_tokens = *tokens;
    m_shared->loginWithTokens(zString(tokens->accessToken).get(), zString(tokens->refreshToken).get());
    m_shared->start();
    ASSERT_TRUE(ZMainLoop::main()->runUntil(
        [&] { return m_shared->state() == 2 && m_shared->loginState() == MCYGSSession::kLoginLoggedIn; }, kWait));
    m_before = facts();
    s_sim->clearLog();
  }

  void TearDown() override {
    m_check.reset();
    if (m_shared) m_shared->stop();
    ZMainLoop::main()->runFor(0.05);
    std::vector<std::string> secrets{m_tokens.accessToken, m_tokens.refreshToken, m_before.sessionID};
    for (const json& request : s_sim->requestLog()) {
      if (request["sessionid"].is_string()) secrets.push_back(request["sessionid"].get<std::string>());
    }
    const auto findings = test_doubles::SecretScan(secrets).scanBlob(m_log.text(), "log");
    EXPECT_TRUE(findings.empty()) << test_doubles::SecretScan::describe(findings);
  }

  static ZSmartPtr<ZURL> url(const std::string& text) { return ZURL::createWithString(zString(text).get()); }

  SessionFacts facts() const {
    return {m_shared->state(),
            m_shared->loginState(),
            text(m_shared->accessToken().get()),
            text(m_shared->refreshToken().get()),
            text(m_shared->sessionID().get()),
            text(m_shared->machineUID().get())};
  }

  // A check of the URL as the server list makes it, its reports recorded.
  CYGSConnectivityCheck* makeCheck(const std::string& address) {
    m_check = zNew<CYGSConnectivityCheck>();
    m_check->m_onResult.addSelector(this, [this](int32_t state) { m_results.push_back(state); });
    EXPECT_EQ(m_check->setup(url(address).get(), zString(kClientID).get(), zString("zo-diz").get(),
                             zString("1.0").get(), 0, nullptr),
              0);
    return m_check.get();
  }

  // The one report of a started check.
  std::optional<int32_t> resultOf(CYGSConnectivityCheck* check) {
    if (check->start() != 0) return std::nullopt;
    if (!ZMainLoop::main()->runUntil([&] { return !m_results.empty(); }, kWait)) return std::nullopt;
    return m_results.front();
  }

  std::vector<json> registers() const {
    std::vector<json> found;
    for (const json& entry : s_sim->requestLog()) {
      if (entry["route"] == "register") found.push_back(entry);
    }
    return found;
  }

  // The shared session's next request still goes out as the logged-in
  // session: with its own cookie, answered as the account.
  void expectSharedSessionServesTheAccount() {
    EXPECT_EQ(facts(), m_before);
    s_sim->clearLog();
    ZSmartPtr<CYGSMessage> message = m_shared->createMessage(zString("machinelist").get(), nullptr, 0);
    ASSERT_TRUE(message);
    std::optional<int32_t> status;
    message->replied().addSelector(this, [&](CYGSMessage*, ZDictionary*) { status = 0; });
    message->failed().addSelector(this, [&](CYGSMessage*, int32_t code) { status = code; });
    message->send();
    ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return status.has_value(); }, kWait));
    EXPECT_EQ(*status, 0);
    std::vector<json> log = s_sim->requestLog();
    ASSERT_EQ(log.size(), 1u) << json(log).dump();
    EXPECT_EQ(log[0]["route"], "machinelist");
    EXPECT_EQ(log[0]["sessionid"], m_before.sessionID);
    message->replied().removeTarget(this);
    message->failed().removeTarget(this);
  }

  static CloudSim* s_sim;
  log_test::LogCapture m_log;
  ZSmartPtr<CYGSConnectionImpl> m_shared;
  cloud_test::CloudTokens m_tokens;
  SessionFacts m_before{};
  ZSmartPtr<CYGSConnectivityCheck> m_check;
  std::vector<int32_t> m_results;
};

CloudSim* ConnectivityCheck::s_sim = nullptr;

TEST_F(ConnectivityCheck, EachVariantOfTheServiceReportsItsStateOnceAndLeavesTheSharedSessionAlone) {
  struct Variant {
    const char* what;
    std::string address;
    json fault;
    json configure;
    int32_t state;
    // Whether the service saw the check's register.
    bool reached;
  };
  const std::string base = s_sim->baseURL();
  const std::string origin = "https://127.0.0.1:" + std::to_string(s_sim->httpsPort());
  const Variant variants[] = {
      {"the service itself", base, nullptr, nullptr, MCYGSSession::kStateConnected, true},
      {"a path the service does not serve (404)", origin + "/elsewhere/", nullptr, nullptr,
       MCYGSSession::kStateServerError, true},
      {"a server failure (500)",
       base,
       {{"name", "register"}, {"http_status", 500}},
       nullptr,
       MCYGSSession::kStateServerError,
       true},
      {"a reply without the session cookie",
       base,
       {{"name", "register"}, {"omit_cookie", true}},
       nullptr,
       MCYGSSession::kStateServerError,
       true},
      {"a garbled reply",
       base,
       {{"name", "register"}, {"body", "garbage"}},
       nullptr,
       MCYGSSession::kStateServerError,
       true},
      {"a service for newer clients",
       base,
       nullptr,
       {{"min_version", "99.0"}},
       MCYGSSession::kStateUpdateRequired,
       true},
      {"a chain outside the trust", s_sim->selfSignedBaseURL(), nullptr, nullptr, MCYGSSession::kStateTLSError, false},
      {"a certificate for another host", s_sim->wrongHostBaseURL(), nullptr, nullptr, MCYGSSession::kStateTLSError,
       false},
      {"a port where nothing listens", "https://127.0.0.1:" + std::to_string(closedPort()) + "/api/", nullptr, nullptr,
       MCYGSSession::kStateIdle, false},
      {"a connection closed unanswered",
       base,
       {{"name", "register"}, {"close", true}},
       nullptr,
       MCYGSSession::kStateIdle,
       true},
  };
  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.what);
    s_sim->clearFaults();
    s_sim->configure({{"min_version", nullptr}});
    if (!variant.fault.is_null()) {
      ASSERT_TRUE(s_sim->addFault(variant.fault));
    }
    if (!variant.configure.is_null()) {
      ASSERT_TRUE(s_sim->configure(variant.configure));
    }
    s_sim->clearLog();
    m_results.clear();
    CYGSConnectivityCheck* check = makeCheck(variant.address);
    EXPECT_EQ(resultOf(check), variant.state);
    EXPECT_FALSE(check->isRunning());
    const std::vector<json> log = s_sim->requestLog();
    EXPECT_EQ(log.size(), variant.reached ? 1u : 0u);
    if (variant.reached && !log.empty()) {
      // The check's own register: anonymous, without the shared session's
      // cookie or tokens.
      EXPECT_EQ(log[0]["raw_path"], variant.address.substr(origin.size()) + "register");
      EXPECT_TRUE(log[0]["sessionid"].is_null());
      EXPECT_FALSE(log[0]["body"].contains("access_token"));
    }
    // Nothing more: the session was stopped inside its state change.
    ZMainLoop::main()->runFor(0.2);
    EXPECT_EQ(m_results.size(), 1u);
    s_sim->clearFaults();
    s_sim->configure({{"min_version", nullptr}});
    expectSharedSessionServesTheAccount();
    m_check.reset();
  }
  EXPECT_TRUE(s_sim->violations().empty()) << json(s_sim->violations()).dump();
}

TEST_F(ConnectivityCheck, NoRetryFollowsAFailedCheckNorDoesTheNetworksReturnRestartIt) {
  VirtualClock clock;
  ASSERT_TRUE(s_sim->addFault({{"name", "register"}, {"http_status", 503}}));
  CYGSConnectivityCheck* check = makeCheck(s_sim->baseURL());
  EXPECT_EQ(resultOf(check), MCYGSSession::kStateServerError);
  EXPECT_EQ(check->session()->scheduledRetryDelay(), -1);
  s_sim->clearLog();
  // Ten minutes later, and the network reported back: no register reached
  // the service, and nothing more was reported.
  for (int minute = 0; minute < 10; ++minute) clock.advance(60);
  ScriptedReachability::report(true);
  ZMainLoop::main()->runFor(0.5);
  clock.advance(600);
  EXPECT_EQ(m_results.size(), 1u);
  for (const json& entry : s_sim->requestLog()) EXPECT_NE(entry["route"], "register") << entry.dump();
  EXPECT_EQ(check->session()->state(), MCYGSSession::kStateIdle);
  expectSharedSessionServesTheAccount();
}

TEST_F(ConnectivityCheck, ASlowServiceIsWaitedForAndReportedWhenItAnswers) {
  ASSERT_TRUE(s_sim->addFault({{"name", "register"}, {"delay", 2}}));
  CYGSConnectivityCheck* check = makeCheck(s_sim->baseURL());
  ASSERT_EQ(check->start(), 0);
  EXPECT_TRUE(check->isRunning());
  // A second start while the attempt runs changes nothing.
  EXPECT_EQ(check->start(), 0);
  ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return !m_results.empty(); }, kWait));
  ZMainLoop::main()->runFor(0.2);
  EXPECT_EQ(m_results, (std::vector<int32_t>{MCYGSSession::kStateConnected}));
  EXPECT_EQ(registers().size(), 1u);
  expectSharedSessionServesTheAccount();
}

TEST_F(ConnectivityCheck, AReleasedCheckCancelsItsAttemptAndReportsNothing) {
  ASSERT_TRUE(s_sim->addFault({{"name", "register"}, {"delay", 1}}));
  CYGSConnectivityCheck* check = makeCheck(s_sim->baseURL());
  ASSERT_EQ(check->start(), 0);
  ASSERT_TRUE(check->isRunning());
  m_check.reset();
  ZMainLoop::main()->runFor(2);
  EXPECT_TRUE(m_results.empty());
  expectSharedSessionServesTheAccount();
}

TEST_F(ConnectivityCheck, StartingAgainRunsANewAttemptOnTheSameSession) {
  CYGSConnectivityCheck* check = makeCheck(s_sim->baseURL());
  EXPECT_EQ(resultOf(check), MCYGSSession::kStateConnected);
  ZSmartPtr<CYGSConnectionImpl> session = check->session();
  ASSERT_TRUE(s_sim->addFault({{"name", "register"}, {"http_status", 404}}));
  m_results.clear();
  EXPECT_EQ(resultOf(check), MCYGSSession::kStateServerError);
  EXPECT_EQ(check->session().get(), session.get());
  EXPECT_EQ(registers().size(), 2u);
  // The second register carried the check's own session cookie, never the
  // shared session's.
  EXPECT_NE(registers()[1]["sessionid"], m_before.sessionID);
  expectSharedSessionServesTheAccount();
}

TEST_F(ConnectivityCheck, TheReportMayReleaseTheCheck) {
  auto* check = makeCheck(s_sim->baseURL());
  check->m_onResult.addSelector(this, [this](int32_t) { m_check.reset(); });
  ASSERT_EQ(check->start(), 0);
  ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return !m_check; }, kWait));
  EXPECT_EQ(m_results, (std::vector<int32_t>{MCYGSSession::kStateConnected}));
}

TEST_F(ConnectivityCheck, AURLTheSessionRefusesIsRefusedBeforeAnythingIsSent) {
  for (const char* address : {"ftp://127.0.0.1/api/", "http://cloud.example.invalid/api/", "calyra://gsauth/"}) {
    SCOPED_TRACE(address);
    ZSmartPtr<CYGSConnectivityCheck> check = zNew<CYGSConnectivityCheck>();
    EXPECT_EQ(check->setup(url(address).get(), zString(kClientID).get(), nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(check->start(), -1);
  }
  ZSmartPtr<CYGSConnectivityCheck> none = zNew<CYGSConnectivityCheck>();
  EXPECT_EQ(none->setup(nullptr, nullptr, nullptr, nullptr, 0, nullptr), -1);
  EXPECT_EQ(zNew<CYGSConnectivityCheck>()->start(), -1);
  ZMainLoop::main()->runFor(0.1);
  EXPECT_TRUE(registers().empty());
}

// The server list's check carries the list's identity, not the shared
// session's configuration.
TEST_F(ConnectivityCheck, TheServerListsCheckRegistersWithTheListsIdentity) {
  ZSmartPtr<CYServerList> list = zCast<CYServerList>(ZClassFactory::shared()->createInstance(0, "CYServerList", 0));
  ASSERT_TRUE(list);
  list->useKeychain(test_doubles::FakeKeychain::create().get());
  list->useCloudSession(m_shared.get());
  const std::string folder = std::string(testing::TempDir()) + "cloudcheck-" + std::to_string(getpid());
  list->init(zString(folder).get(), nullptr, nullptr, nullptr, nullptr, nullptr, zString("com.calyra.Test").get(),
             zString("zo-diz").get(), zString("7.5").get(), zString("extra").get());
  EXPECT_FALSE(list->createConnectivityCheck(url("ftp://127.0.0.1/").get()));
  EXPECT_FALSE(list->createConnectivityCheck(nullptr));
  m_check = list->createConnectivityCheck(url(s_sim->baseURL()).get());
  ASSERT_TRUE(m_check);
  m_check->m_onResult.addSelector(this, [this](int32_t state) { m_results.push_back(state); });
  EXPECT_EQ(resultOf(m_check.get()), MCYGSSession::kStateConnected);
  ASSERT_EQ(registers().size(), 1u);
  const json entry = registers()[0];
  EXPECT_EQ(entry["body"]["product_id"], "com.calyra.Test");
  EXPECT_EQ(entry["body"]["product_version"], "7.5");
  EXPECT_FALSE(entry["body"].contains("kh"));
  bool agent = false;
  for (const json& pair : entry["headers"]) {
    if (pair[0] == "User-Agent") agent = pair[1] == "zo-diz 7.5";
  }
  EXPECT_TRUE(agent);
  expectSharedSessionServesTheAccount();
}

}  // namespace
