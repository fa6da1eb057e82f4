// The account session against the loopback cloud service over HTTPS:
// registering, the browser login, token refresh, the push token, logout and
// every failure class with its back-off on a virtual clock. Every scenario
// captures the log and finds none of the account's secrets in it.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/serverlist/CYGSConnectionImpl.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPCookieManager.h"
#include "network/ZProxySettings.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/cloudsession/CloudSessionSupport.h"
#include "tests/cloudsession/LoginScreenStub.h"
#include "tests/foundation/LogTestSupport.h"
#include "tests/support/CloudSim.h"
#include "tests/support/CloudSimTrust.h"
#include "tests/support/SecretScan.h"

using namespace cloud_session_test;
using cloud_test::CloudSim;
using cloud_test::CloudSimOptions;
using nlohmann::json;

namespace {

ZClassRegistration<cloud_test::CloudSimTrust> s_trust(ZSSLSystemTrust::kClassName, 0);
ZClassRegistration<ScriptedReachability> s_reachability(ZNetworkReachability::kClassName, 0);

constexpr char kEmail[] = "alice@example.test";
constexpr char kPassword[] = "correct horse battery";
constexpr char kClientID[] = "com.calyra.Calyra";

std::string header(const json& entry, const std::string& name) {
  for (const json& pair : entry["headers"]) {
    if (pair[0].get<std::string>() == name) return pair[1].get<std::string>();
  }
  return "(none)";
}

class CloudSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    ZProxySettings::setCurrent(nullptr);
    m_log = std::make_unique<log_test::LogCapture>();
    forgetSessionCookie();
  }

  // The process's cookie jar outlives each test's service: an earlier
  // test's session id must not stand in for one a reply left out.
  static void forgetSessionCookie() {
    ZHTTPCookieManager::shared()->setCookiesFromFields(
        {"sessionid=; Path=/; Max-Age=0"}, ZURL::createWithString(zString("https://127.0.0.1/").get()).get());
  }

  void TearDown() override {
    // A pending retry holds the session: stopped, it goes with the test.
    if (m_session) m_session->stop();
    m_session.reset();
    // No secret of the account in any log line: tokens, the password hash,
    // the session ids, the token refresh's query.
    std::vector<std::string> secrets(m_secrets.begin(), m_secrets.end());
    if (m_sim && m_sim->ready()) {
      for (const json& entry : m_sim->requestLog()) {
        if (entry["sessionid"].is_string()) secrets.push_back(entry["sessionid"].get<std::string>());
        if (entry["route"] == "oauth/token" && entry["query"].is_object()) {
          for (const auto& [key, value] : entry["query"].items()) {
            if (key != "grant_type" && key != "client_id" && value.is_string()) secrets.push_back(value);
          }
        }
      }
      for (const json& grant : m_sim->accountState(kEmail).value("grants", json::array())) {
        secrets.push_back(grant["access_token"]);
        secrets.push_back(grant["refresh_token"]);
      }
    }
    std::erase_if(secrets, [](const std::string& secret) { return secret.size() < 8; });
    const auto findings = test_doubles::SecretScan(secrets).scanBlob(m_log->text(), "log");
    EXPECT_TRUE(findings.empty()) << test_doubles::SecretScan::describe(findings);
    cloud_test::setCloudSimAnchor("");
  }

  CloudSim* startService(const CloudSimOptions& options = {}) {
    m_sim = std::make_unique<CloudSim>(options);
    if (!m_sim->ready()) return nullptr;
    cloud_test::setCloudSimAnchor(m_sim->caPath());
    m_md5 = m_sim->addAccount(kEmail, kPassword);
    m_secrets.insert(m_md5);
    return m_sim.get();
  }

  CYGSConnectionImpl* session(const std::string& base, const char* version = "1.0") {
    m_session = CYGSConnectionImpl::createPrivate();
    m_session->setRandomSource([] { return 7; });
    ZSmartPtr<ZURL> url = ZURL::createWithString(zString(base).get());
    EXPECT_EQ(m_session->setServer(url.get(), zString(kClientID).get(), zString("zo-diz").get(), zString(version).get(),
                                   0, nullptr),
              0);
    return m_session.get();
  }

  // A session of the main listener logging in with the account's password.
  CYGSConnectionImpl* startWithPassword() {
    CYGSConnectionImpl* gs = session(m_sim->baseURL());
    gs->setLoginCredentials(zString(kEmail).get(), zString(m_md5).get());
    gs->start();
    return gs;
  }

  bool waitForState(int32_t state, int32_t login, double seconds = 30) {
    return ZMainLoop::main()->runUntil([&] { return m_session->state() == state && m_session->loginState() == login; },
                                       seconds);
  }

  // The logged requests of a route, in order.
  std::vector<json> requests(const std::string& route) const {
    std::vector<json> found;
    for (const json& entry : m_sim->requestLog()) {
      if (entry["route"] == route) found.push_back(entry);
    }
    return found;
  }

  // Logs in through the browser: the authorize page's redirect, handed to
  // the login screen as the scene hands it.
  void browserLogin(LoginScreenStub& screen) {
    const std::string query = screen.beginLogin(kClientID, zUTF8(m_session->machineUID().get()));
    const std::string redirect = m_sim->authorizeRedirect(query);
    ASSERT_FALSE(redirect.empty());
    postGotAuth(redirect);
  }

  std::unique_ptr<log_test::LogCapture> m_log;
  std::unique_ptr<CloudSim> m_sim;
  ZSmartPtr<CYGSConnectionImpl> m_session;
  std::string m_md5;
  std::set<std::string> m_secrets;
};

TEST_F(CloudSessionTest, RegistersAnonymouslyThenLogsInThroughTheBrowserRedirect) {
  ASSERT_TRUE(startService());
  CYGSConnectionImpl* gs = session(m_sim->baseURL());
  gs->start();
  ASSERT_TRUE(waitForState(2, 0));
  ASSERT_TRUE(gs->machineUID());
  EXPECT_TRUE(gs->sessionID());
  EXPECT_TRUE(gs->hubInfo());
  EXPECT_TRUE(gs->authURL());
  EXPECT_TRUE(gs->canEditGroups());

  std::vector<json> registers = requests("register");
  ASSERT_EQ(registers.size(), 1u);
  EXPECT_EQ(header(registers[0], "User-Agent"), "zo-diz 1.0");
  const json& body = registers[0]["body"];
  EXPECT_EQ(body["product_id"], kClientID);
  EXPECT_EQ(body["product_version"], "1.0");
  EXPECT_TRUE(body["deviceuid"].is_string());
  EXPECT_TRUE(body["machinename"].is_string());
  EXPECT_TRUE(body["deviceinfodict"].is_object());
  EXPECT_FALSE(body.contains("access_token"));
  EXPECT_FALSE(body.contains("login"));

  // A redirect that no login of ours asked for, or that carries another
  // nonce, is ignored.
  LoginScreenStub screen(gs);
  postGotAuth("calyra://gsauth/#access_token=forged-token-0001&refresh_token=forged-token-0002");
  EXPECT_EQ(screen.ignored(), 1);
  screen.beginLogin(kClientID, "x");
  postGotAuth("calyra://gsauth/#access_token=forged-token-0001&state=0123456789abcdef0123456789abcdef");
  EXPECT_EQ(screen.ignored(), 2);
  EXPECT_FALSE(gs->accessToken());

  browserLogin(screen);
  EXPECT_EQ(screen.accepted(), 1);
  ASSERT_TRUE(gs->accessToken());
  m_secrets.insert(zUTF8(gs->accessToken().get()));
  ASSERT_TRUE(waitForState(2, 3));
  EXPECT_EQ(zUTF8(gs->userEmail().get()), kEmail);

  registers = requests("register");
  ASSERT_EQ(registers.size(), 2u);
  EXPECT_EQ(header(registers[1], "User-Agent"), "zo-diz 1.0 " + zUTF8(gs->machineUID().get()));
  EXPECT_EQ(registers[1]["body"]["access_token"], zUTF8(gs->accessToken().get()));
  EXPECT_TRUE(m_sim->violations().empty());
}

TEST_F(CloudSessionTest, APasswordLoginSendsTheHashAndAWrongOneIsRefused) {
  ASSERT_TRUE(startService());
  CYGSConnectionImpl* gs = startWithPassword();
  EXPECT_EQ(gs->loginState(), 2);
  ASSERT_TRUE(waitForState(2, 3));
  EXPECT_EQ(requests("register").back()["body"]["password"], m_md5);

  gs->setLoginCredentials(zString(kEmail).get(), zString("00000000000000000000000000000000").get());
  ASSERT_TRUE(waitForState(2, 0));
  EXPECT_TRUE(m_sim->violations().empty());
}

TEST_F(CloudSessionTest, ARefusedAccessTokenIsRefreshedAndTheRotatedTokensAreUsed) {
  ASSERT_TRUE(startService());
  const auto tokens = m_sim->issueTokens(kEmail);
  ASSERT_TRUE(tokens);
  ASSERT_TRUE(m_sim->expireAccessTokens(kEmail));
  CYGSConnectionImpl* gs = session(m_sim->baseURL());
  int changes = 0;
  gs->m_credentialsChangedListeners.addSelector(this, [&](MCYGSSession*) { ++changes; });
  gs->loginWithTokens(zString(tokens->accessToken).get(), zString(tokens->refreshToken).get());
  gs->start();
  ASSERT_TRUE(waitForState(2, 3));
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(gs->accessToken() && gs->refreshToken());
  EXPECT_NE(zUTF8(gs->accessToken().get()), tokens->accessToken);
  EXPECT_NE(zUTF8(gs->refreshToken().get()), tokens->refreshToken);

  const std::vector<json> refreshes = requests("oauth/token");
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(refreshes[0]["method"], "GET");
  EXPECT_EQ(refreshes[0]["query"]["client_id"], kClientID);
  EXPECT_EQ(refreshes[0]["query"]["access_token"], tokens->accessToken);
  EXPECT_EQ(refreshes[0]["query"]["refresh_token"], tokens->refreshToken);
  EXPECT_EQ(refreshes[0]["query"]["grant_type"], "refresh_token");
  const std::vector<json> registers = requests("register");
  ASSERT_EQ(registers.size(), 2u);
  EXPECT_EQ(registers[1]["body"]["access_token"], zUTF8(gs->accessToken().get()));
  gs->m_credentialsChangedListeners.removeTarget(this);
}

TEST_F(CloudSessionTest, ARefusedRefreshLeavesTheLoginWrong) {
  ASSERT_TRUE(startService());
  const auto tokens = m_sim->issueTokens(kEmail);
  ASSERT_TRUE(tokens);
  ASSERT_TRUE(m_sim->expireAccessTokens(kEmail));
  ASSERT_TRUE(m_sim->revokeRefreshTokens(kEmail));
  CYGSConnectionImpl* gs = session(m_sim->baseURL());
  gs->loginWithTokens(zString(tokens->accessToken).get(), zString(tokens->refreshToken).get());
  gs->start();
  ASSERT_TRUE(waitForState(2, 1));
  EXPECT_EQ(zUTF8(gs->expiredAccessToken().get()), tokens->accessToken);
  EXPECT_FALSE(gs->accessToken());
}

struct RefreshFailure {
  const char* label;
  json fault;
  int32_t state;
  int32_t login;
};

class CloudSessionRefreshFailure : public CloudSessionTest, public testing::WithParamInterface<RefreshFailure> {};

TEST_P(CloudSessionRefreshFailure, EndsInTheStateItsOutcomeGives) {
  ASSERT_TRUE(startService());
  const auto tokens = m_sim->issueTokens(kEmail);
  ASSERT_TRUE(tokens);
  ASSERT_TRUE(m_sim->expireAccessTokens(kEmail));
  json fault = GetParam().fault;
  fault["name"] = "oauth/token";
  ASSERT_TRUE(m_sim->addFault(fault));
  VirtualClock clock;
  CYGSConnectionImpl* gs = session(m_sim->baseURL());
  gs->loginWithTokens(zString(tokens->accessToken).get(), zString(tokens->refreshToken).get());
  gs->start();
  ASSERT_TRUE(waitForState(GetParam().state, GetParam().login)) << GetParam().label;
  EXPECT_EQ(requests("oauth/token").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CloudSessionRefreshFailure,
    testing::Values(RefreshFailure{"http500", {{"http_status", 500}}, 0, 0},
                    RefreshFailure{
                        "notJSON", {{"body", "not json at all"}, {"content_type", "application/json"}}, 0, 0},
                    RefreshFailure{"statusMissing", {{"omit_keys", {"status"}}}, 2, 1}),
    [](const testing::TestParamInfo<RefreshFailure>& info) { return std::string(info.param.label); });

TEST_F(CloudSessionTest, ARefreshWithoutANewRefreshTokenEndsWithoutASecondRefresh) {
  ASSERT_TRUE(startService());
  const auto tokens = m_sim->issueTokens(kEmail);
  ASSERT_TRUE(tokens);
  ASSERT_TRUE(m_sim->expireAccessTokens(kEmail));
  ASSERT_TRUE(m_sim->addFault({{"name", "oauth/token"}, {"omit_keys", {"refresh_token"}}}));
  CYGSConnectionImpl* gs = session(m_sim->baseURL());
  gs->loginWithTokens(zString(tokens->accessToken).get(), zString(tokens->refreshToken).get());
  gs->start();
  // The new access token logs in; the account has no refresh token left.
  ASSERT_TRUE(waitForState(2, 3));
  EXPECT_FALSE(gs->refreshToken());
  ASSERT_TRUE(m_sim->expireAccessTokens(kEmail));
  gs->stop();
  gs->start();
  ASSERT_TRUE(waitForState(2, 0));
  EXPECT_EQ(requests("oauth/token").size(), 1u);
}

class CloudSessionTokenAddress : public CloudSessionTest, public testing::WithParamInterface<const char*> {};

// Without a token address that keeps the refresh token off the network in
// the clear there is no refresh: the login counts as refused.
TEST_P(CloudSessionTokenAddress, ThatIsNotHttpsIsNeverAskedAndTheLoginCountsAsRefused) {
  CloudSimOptions options;
  options.plainHTTP = true;
  ASSERT_TRUE(startService(options));
  const std::string address = GetParam();
  // The service's own token page over its plain listener on this machine,
  // or no address at all.
  ASSERT_TRUE(m_sim->configure({{"token_url", address == "plain" ? m_sim->plainBaseURL() + "oauth/token" : address}}));
  const auto tokens = m_sim->issueTokens(kEmail);
  ASSERT_TRUE(tokens);
  ASSERT_TRUE(m_sim->expireAccessTokens(kEmail));
  CYGSConnectionImpl* gs = session(m_sim->baseURL());
  gs->loginWithTokens(zString(tokens->accessToken).get(), zString(tokens->refreshToken).get());
  gs->start();
  ASSERT_TRUE(waitForState(2, 1));
  EXPECT_TRUE(requests("oauth/token").empty());
}

INSTANTIATE_TEST_SUITE_P(Addresses, CloudSessionTokenAddress, testing::Values("plain", "no address"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "plain" ? std::string("plainHTTP")
                                                                     : std::string("unparsable");
                         });

TEST_F(CloudSessionTest, ABaseAddressInTheClearIsRefusedUnlessItIsThisMachine) {
  ASSERT_TRUE(startService());
  CYGSConnectionImpl* gs = session(m_sim->baseURL());
  for (const char* refused : {"http://cloud.example.test/api/", "ftp://127.0.0.1/api/"}) {
    EXPECT_EQ(
        gs->setServer(ZURL::createWithString(zString(refused).get()).get(), nullptr, nullptr, nullptr, 0, nullptr), -1)
        << refused;
  }
  EXPECT_EQ(gs->setServer(nullptr, nullptr, nullptr, nullptr, 0, nullptr), -1);
  EXPECT_EQ(zUTF8(gs->messageBaseURL()->absoluteString().get()), m_sim->baseURL());
  EXPECT_EQ(gs->setServer(ZURL::createWithString(zString("http://127.0.0.1:9/api/").get()).get(), nullptr, nullptr,
                          nullptr, 0, nullptr),
            0);
}

TEST_F(CloudSessionTest, ThePushTokenGoesOutOnceAfterTheRegisterWithAnEmptyBodyForNoToken) {
  ASSERT_TRUE(startService());
  CYGSConnectionImpl* gs = session(m_sim->baseURL());
  gs->start();
  // Handed over while connecting: sent right after the register reply.
  gs->setPushToken(nullptr, 0);
  ASSERT_TRUE(waitForState(2, 0));
  ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return requests("pushtokenupdate").size() == 1; }, 30));
  gs->setPushToken(zString("00aabbcc").get(), 7);
  gs->stop();
  gs->start();
  ASSERT_TRUE(waitForState(2, 0));
  ZMainLoop::main()->runFor(0.2);
  const std::vector<json> pushes = requests("pushtokenupdate");
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0]["body_type"], "plist");
  EXPECT_EQ(pushes[0]["body"], json::object());
}

TEST_F(CloudSessionTest, APushTokenHandedOverWhileConnectedIsSentAtOnceWithItsTypesAndLocale) {
  ASSERT_TRUE(startService());
  CYGSConnectionImpl* gs = session(m_sim->baseURL());
  gs->start();
  ASSERT_TRUE(waitForState(2, 0));
  gs->setPushToken(zString("0a1b2c3d").get(), 5);
  ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return requests("pushtokenupdate").size() == 1; }, 30));
  const json body = requests("pushtokenupdate")[0]["body"];
  EXPECT_EQ(body["push_token"], "0a1b2c3d");
  EXPECT_EQ(body["notification_types"], 5);
  EXPECT_TRUE(body["locale"].is_string());
  EXPECT_TRUE(m_sim->violations().empty());
}

struct RightsCase {
  const char* label;
  std::optional<std::vector<std::string>> rights;
  bool groups;
  bool machines;
};

class CloudSessionRights : public CloudSessionTest, public testing::WithParamInterface<RightsCase> {};

TEST_P(CloudSessionRights, FollowTheUserPermissions) {
  ASSERT_TRUE(startService());
  const std::string email = "bob@example.test";
  const std::string md5 = m_sim->addAccount(email, "another password", GetParam().rights);
  CYGSConnectionImpl* gs = session(m_sim->baseURL());
  gs->setLoginCredentials(zString(email).get(), zString(md5).get());
  gs->start();
  ASSERT_TRUE(waitForState(2, 3));
  EXPECT_EQ(gs->canEditGroups(), GetParam().groups);
  EXPECT_EQ(gs->canEditMachines(), GetParam().machines);
}

INSTANTIATE_TEST_SUITE_P(Rights, CloudSessionRights,
                         testing::Values(RightsCase{"absent", std::nullopt, true, true},
                                         RightsCase{"empty", std::vector<std::string>{}, false, false},
                                         RightsCase{"groupsOnly", std::vector<std::string>{"edit_groups"}, true,
                                                    false}),
                         [](const testing::TestParamInfo<RightsCase>& info) { return std::string(info.param.label); });

TEST_F(CloudSessionTest, LogoutTellsTheServiceThenRegistersAnonymously) {
  ASSERT_TRUE(startService());
  CYGSConnectionImpl* gs = startWithPassword();
  ASSERT_TRUE(waitForState(2, 3));
  gs->logout();
  EXPECT_EQ(gs->loginState(), 4);
  EXPECT_FALSE(gs->passwordMD5());
  ASSERT_TRUE(waitForState(2, 0));
  const std::vector<std::string> routes = m_sim->requestRoutes();
  ASSERT_GE(routes.size(), 3u);
  EXPECT_EQ(routes[routes.size() - 2], "logout");
  EXPECT_EQ(routes.back(), "register");
  const json last = requests("register").back()["body"];
  EXPECT_FALSE(last.contains("login"));
  EXPECT_FALSE(last.contains("access_token"));
  EXPECT_TRUE(m_sim->violations().empty());
}

TEST_F(CloudSessionTest, AnExpiredCloudSessionIsRenewedAndTheRequestSentAgain) {
  ASSERT_TRUE(startService());
  CYGSConnectionImpl* gs = startWithPassword();
  ASSERT_TRUE(waitForState(2, 3));
  VirtualClock clock;
  clock.advance(60);
  ASSERT_TRUE(m_sim->expireSessions());
  ZSmartPtr<CYGSMessage> list = gs->createMessage(zString("machinelist").get(), nullptr, 0);
  bool replied = false;
  list->replied().addSelector(this, [&](CYGSMessage*, ZDictionary*) { replied = true; });
  list->send();
  ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return replied; }, 30));
  const std::vector<std::string> routes = m_sim->requestRoutes();
  ASSERT_GE(routes.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(routes.end() - 3, routes.end()),
            (std::vector<std::string>{"machinelist", "register", "machinelist"}));
  list->replied().removeTarget(this);
}

TEST_F(CloudSessionTest, AServiceThatKeepsAnsweringExpiredGetsOneResendThenBackOff) {
  ASSERT_TRUE(startService());
  VirtualClock clock;
  CYGSConnectionImpl* gs = session(m_sim->baseURL());
  gs->start();
  ASSERT_TRUE(waitForState(2, 0));
  ASSERT_TRUE(m_sim->addFault({{"name", "machinelist"}, {"status", -10005}, {"count", 1000}}));
  ZSmartPtr<CYGSMessage> list = gs->createMessage(zString("machinelist").get(), nullptr, 0);
  list->send();
  ASSERT_TRUE(waitForState(4, 0));
  EXPECT_EQ(requests("machinelist").size(), 2u);
  EXPECT_GE(gs->scheduledRetryDelay(), 30);
  ZMainLoop::main()->runFor(0.2);
  EXPECT_EQ(requests("machinelist").size(), 2u);
}

TEST_F(CloudSessionTest, ARegisterRedirectedToAnotherOriginDeliversNothingThere) {
  ASSERT_TRUE(startService());
  CloudSim other;
  ASSERT_TRUE(other.ready());
  ASSERT_TRUE(
      m_sim->addFault({{"name", "register"}, {"redirect", other.baseURL() + "register"}, {"redirect_status", 307}}));
  startWithPassword();
  ASSERT_TRUE(waitForState(4, 0));
  EXPECT_TRUE(other.requestLog().empty());
}

// --- Failure classes and back-off

TEST_F(CloudSessionTest, AnUntrustedCertificateRetriesAfter5_10_20_40_80And120Seconds) {
  CloudSimOptions options;
  options.selfSigned = true;
  ASSERT_TRUE(startService(options));
  VirtualClock clock;
  CYGSConnectionImpl* gs = session(m_sim->selfSignedBaseURL());
  gs->start();
  ASSERT_TRUE(waitForState(5, 0));
  for (double delay : {5.0, 10.0, 20.0, 40.0, 80.0, 120.0, 120.0}) {
    ASSERT_EQ(gs->scheduledRetryDelay(), delay);
    clock.advance(delay - 0.5);
    EXPECT_EQ(gs->state(), 5) << "no retry before " << delay << " s";
    clock.advance(0.5);
    EXPECT_EQ(gs->state(), 1) << "a retry after " << delay << " s";
    ASSERT_TRUE(waitForState(5, 0));
  }
}

TEST_F(CloudSessionTest, HostNameMismatchCountsAsATLSFailure) {
  CloudSimOptions options;
  options.wrongHost = true;
  ASSERT_TRUE(startService(options));
  CYGSConnectionImpl* gs = session(m_sim->wrongHostBaseURL());
  gs->start();
  ASSERT_TRUE(waitForState(5, 0));
}

struct ServerFailure {
  const char* label;
  json fault;
};

class CloudSessionServerFailure : public CloudSessionTest, public testing::WithParamInterface<ServerFailure> {};

TEST_P(CloudSessionServerFailure, WaitsAtLeast30SecondsInState4) {
  ASSERT_TRUE(startService());
  json fault = GetParam().fault;
  fault["name"] = "register";
  ASSERT_TRUE(m_sim->addFault(fault));
  VirtualClock clock;
  CYGSConnectionImpl* gs = session(m_sim->baseURL());
  gs->start();
  ASSERT_TRUE(waitForState(4, 0));
  // 30 + 7 % 60 from the test's random source, then doubled for the next.
  EXPECT_EQ(gs->scheduledRetryDelay(), 37);
  EXPECT_EQ(gs->retryDelay(), 74);
  clock.advance(36.5);
  EXPECT_EQ(requests("register").size(), 1u);
  clock.advance(0.5);
  ASSERT_TRUE(waitForState(2, 0));
  EXPECT_EQ(gs->retryDelay(), 5);
}

INSTANTIATE_TEST_SUITE_P(Faults, CloudSessionServerFailure,
                         testing::Values(ServerFailure{"http500", {{"http_status", 500}}},
                                         ServerFailure{"positiveStatus", {{"status", 7}}},
                                         ServerFailure{"noCookie", {{"omit_cookie", true}}}),
                         [](const testing::TestParamInfo<ServerFailure>& info) {
                           return std::string(info.param.label);
                         });

TEST_F(CloudSessionTest, AnOutdatedClientEndsInState3WithoutRetries) {
  ASSERT_TRUE(startService());
  ASSERT_TRUE(m_sim->configure({{"min_version", "2.0"}}));
  VirtualClock clock;
  CYGSConnectionImpl* gs = session(m_sim->baseURL(), "1.0");
  gs->start();
  ASSERT_TRUE(waitForState(3, 0));
  EXPECT_EQ(gs->scheduledRetryDelay(), -1);
  clock.advance(600);
  EXPECT_EQ(requests("register").size(), 1u);
  // Only a direct connect leaves it: a stop and a start.
  ASSERT_TRUE(m_sim->configure({{"min_version", "1.0"}}));
  gs->start();
  EXPECT_EQ(gs->state(), 3);
  gs->stop();
  gs->start();
  ASSERT_TRUE(waitForState(2, 0));
}

TEST_F(CloudSessionTest, TheNetworkComingBackConnectsAtOnce) {
  ASSERT_TRUE(startService());
  ASSERT_TRUE(m_sim->addFault({{"name", "register"}, {"close", true}}));
  VirtualClock clock;
  CYGSConnectionImpl* gs = session(m_sim->baseURL());
  gs->start();
  ASSERT_TRUE(waitForState(0, 0));
  EXPECT_EQ(gs->scheduledRetryDelay(), 5);
  ScriptedReachability::report(true);
  EXPECT_EQ(gs->state(), 1);
  EXPECT_EQ(gs->scheduledRetryDelay(), -1);
  ASSERT_TRUE(waitForState(2, 0));
  // A stopped session stays quiet, whatever the network does.
  gs->stop();
  ScriptedReachability::report(true);
  clock.advance(600);
  EXPECT_EQ(requests("register").size(), 2u);
}

TEST_F(CloudSessionTest, PlainNetworkFailuresKeepTheDelay) {
  // A port nothing listens on: every attempt is refused at once.
  CYGSConnectionImpl* gs = session("https://127.0.0.1:1/api/");
  VirtualClock clock;
  gs->start();
  for (int attempt = 0; attempt < 3; ++attempt) {
    ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return gs->scheduledRetryDelay() > 0; }, 30));
    EXPECT_EQ(gs->state(), 0);
    EXPECT_EQ(gs->scheduledRetryDelay(), 5);
    clock.advance(5);
  }
}

}  // namespace
