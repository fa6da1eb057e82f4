// The server list with the real account session against the loopback
// cloud service: the login it keeps survives a restart in a new process,
// rotated tokens are stored as they come, logout forgets the account while
// stored computers stay, and the cloud keychain stays off over the local
// storage. Neither the keychain's file nor any log line holds a secret.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/discovery/CYNetScannerInet.h"
#include "app/serverlist/CYGSConnectionImpl.h"
#include "app/serverlist/CYServerList.h"
#include "cloudkeychain/ZKeychainCloud.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZAppSettings.h"
#include "http/ZCloudFileStorage.h"
#include "network/ZProxySettings.h"
#include "platform/Foundation/ZMainLoop.h"
#include "security/ZKeychain.h"
#include "tests/cloudsession/LoginScreenStub.h"
#include "tests/serverlist/AppHarness.h"
#include "tests/serverlist/ServerListTestSupport.h"
#include "tests/support/CloudSim.h"
#include "tests/support/CloudSimTrust.h"
#include "tests/support/FakeScanners.h"

using namespace cloud_session_test;
using namespace serverlist_test;
using cloud_test::CloudSim;
using nlohmann::json;

namespace {

constexpr char kEmail[] = "carol@example.test";
constexpr char kSyncPassword[] = "sync-Password-1234";
// What the first process hands the restarted one.
constexpr char kURLVariable[] = "CALYRA_TEST_CLOUD_URL";
constexpr char kCAVariable[] = "CALYRA_TEST_CLOUD_CA";

// The cloud computer list as far as logout goes: it logs the session out,
// then reports an empty list.
class SessionCloudScanner final : public test_doubles::FakeCloudScanner {
 public:
  static constexpr char kClassName[] = "SessionCloudScanner";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<SessionCloudScanner, FakeCloudScanner>(this, name); }

  void logout() override {
    if (ZSmartPtr<MCYGSSession> session = zCast<MCYGSSession>(CYGSConnection::create())) session->logout();
    FakeCloudScanner::logout();
  }
};

ZClassRegistration<SessionCloudScanner> s_scanner(CYNetScannerInet::kClassName, 0);

CYGSConnectionImpl* sharedSession() { return zCastBorrowed<CYGSConnectionImpl>(CYGSConnection::create().get()); }

bool waitForState(int32_t state, int32_t login) {
  return ZMainLoop::main()->runUntil(
      [&] { return sharedSession()->state() == state && sharedSession()->loginState() == login; }, 30);
}

class ServerListSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    ZProxySettings::setCurrent(nullptr);
    sharedSession()->setRandomSource([] { return 7; });
    if (!AppHarness::phase().empty()) {
      // The restarted process reaches the first one's service.
      cloud_test::setCloudSimAnchor(std::getenv(kCAVariable));
      m_url = std::getenv(kURLVariable);
      return;
    }
    m_sim = std::make_unique<CloudSim>();
    ASSERT_TRUE(m_sim->ready());
    cloud_test::setCloudSimAnchor(m_sim->caPath());
    m_url = m_sim->baseURL();
    m_md5 = m_sim->addAccount(kEmail, "a password of carol");
    ZKeychain::shared()->removePasswordForAccount(str(CYServerList::kCloudLoginItem).get());
    ZKeychain::shared()->removeItemsForService(str(CYServerList::kCloudKeychainPasswordService).get());
  }

  void TearDown() override {
    m_app.stop();
    sharedSession()->stop();
    if (m_sim && m_sim->ready()) {
      std::vector<std::string> secrets = m_planted;
      for (const json& grant : m_sim->accountState(kEmail).value("grants", json::array())) {
        secrets.push_back(grant["access_token"]);
        secrets.push_back(grant["refresh_token"]);
      }
      for (const json& entry : m_sim->requestLog()) {
        if (entry["sessionid"].is_string()) secrets.push_back(entry["sessionid"]);
      }
      EXPECT_EQ(m_app.secretsFound(secrets), "");
    }
    cloud_test::setCloudSimAnchor("");
  }

  void storeTokens(const cloud_test::CloudTokens& tokens) {
    ZSmartPtr<ZMutableDictionary> login = ZMutableDictionary::create();
    login->setObjectForKey(str(tokens.accessToken).get(), str("gsAccessToken").get());
    login->setObjectForKey(str(tokens.refreshToken).get(), str("gsRefreshToken").get());
    ZKeychain::shared()->setPasswordForAccount(data(plistBytes(login.get())).get(),
                                               str(CYServerList::kCloudLoginItem).get());
  }

  std::pair<std::string, std::string> storedTokens(CYServerList* list) {
    ZSmartPtr<ZString> access;
    ZSmartPtr<ZString> refresh;
    list->readCloudTokens(&access, &refresh);
    return {text(access.get()), text(refresh.get())};
  }

  std::vector<json> registers() const {
    std::vector<json> found;
    for (const json& entry : m_sim->requestLog()) {
      if (entry["route"] == "register") found.push_back(entry);
    }
    return found;
  }

  AppHarness m_app;
  std::unique_ptr<CloudSim> m_sim;
  std::string m_url;
  std::string m_md5;
  std::vector<std::string> m_planted;
};

TEST_F(ServerListSessionTest, ABrowserLoginSurvivesARestartInANewProcess) {
  if (AppHarness::phase() == "restarted") {
    CYServerList* list = m_app.start(m_url);
    ASSERT_TRUE(list);
    // Logged in with what "gsauth" kept, without a browser.
    EXPECT_TRUE(waitForState(2, 3));
    return;
  }
  CYServerList* list = m_app.start(m_url);
  ASSERT_TRUE(list);
  ASSERT_TRUE(waitForState(2, 0));
  EXPECT_FALSE(list->hasCloudLogin());
  LoginScreenStub screen(list->cloudSession());
  const std::string redirect =
      m_sim->authorizeRedirect(screen.beginLogin("com.calyra.Calyra", zUTF8(sharedSession()->machineUID().get())));
  postGotAuth(redirect);
  ASSERT_TRUE(waitForState(2, 3));
  // The cloud computer list stores a fresh login before its first request.
  list->saveCloudLogin();
  const auto stored = storedTokens(list);
  EXPECT_EQ(stored.first, zUTF8(sharedSession()->accessToken().get()));
  EXPECT_EQ(stored.second, zUTF8(sharedSession()->refreshToken().get()));

  m_app.stop();
  sharedSession()->stop();
  setenv(kURLVariable, m_url.c_str(), 1);
  setenv(kCAVariable, m_sim->caPath().c_str(), 1);
  const size_t before = registers().size();
  EXPECT_TRUE(m_app.restart("restarted"));
  const std::vector<json> after = registers();
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_EQ(after.back()["body"]["access_token"], stored.first);
  EXPECT_NE(after.back()["body"]["deviceuid"], nullptr);
  EXPECT_EQ(after.back()["body"]["deviceuid"], after.front()["body"]["deviceuid"]);
}

TEST_F(ServerListSessionTest, RotatedTokensAreStoredInTheTokenFormAtOnce) {
  const auto tokens = m_sim->issueTokens(kEmail);
  ASSERT_TRUE(tokens);
  ASSERT_TRUE(m_sim->expireAccessTokens(kEmail));
  storeTokens(*tokens);
  CYServerList* list = m_app.start(m_url);
  ASSERT_TRUE(list);
  ASSERT_TRUE(waitForState(2, 3));
  const auto stored = storedTokens(list);
  EXPECT_NE(stored.first, tokens->accessToken);
  EXPECT_NE(stored.second, tokens->refreshToken);
  EXPECT_EQ(stored.first, zUTF8(sharedSession()->accessToken().get()));
  EXPECT_EQ(stored.second, zUTF8(sharedSession()->refreshToken().get()));
  EXPECT_EQ(registers().back()["body"]["access_token"], stored.first);
}

TEST_F(ServerListSessionTest, LogoutForgetsTheAccountWhileStoredComputersStay) {
  const auto tokens = m_sim->issueTokens(kEmail);
  ASSERT_TRUE(tokens);
  storeTokens(*tokens);
  CYServerList* list = m_app.start(m_url);
  ASSERT_TRUE(list);
  ASSERT_TRUE(waitForState(2, 3));
  list->saveServerSettings(vnc(list, "S1").get());
  ZSmartPtr<ZAppSettings> settings = ZAppSettings::shared();
  settings->setObjectForKey(ZNumber::numberWithInt(42).get(), str(CYServerList::kLastCloudGroupsTSKey).get());
  settings->synchronize();

  list->forgetCloudLogin();
  EXPECT_EQ(sharedSession()->loginState(), 4);
  EXPECT_FALSE(list->hasCloudLogin());
  EXPECT_FALSE(settings->objectForKey(str(CYServerList::kLastCloudGroupsTSKey).get()));
  EXPECT_FALSE(list->storage()->isSyncEnabled());
  EXPECT_TRUE(list->serverWithUID(str("S1").get()));

  // The service hears of it, and the device registers again without an
  // account.
  ASSERT_TRUE(waitForState(2, 0));
  const std::vector<std::string> routes = m_sim->requestRoutes();
  ASSERT_GE(routes.size(), 2u);
  EXPECT_EQ(routes[routes.size() - 2], "logout");
  EXPECT_FALSE(registers().back()["body"].contains("access_token"));
  EXPECT_FALSE(registers().back()["body"].contains("login"));
  EXPECT_TRUE(m_sim->violations().empty());
}

TEST_F(ServerListSessionTest, OverTheLocalStorageTheCloudKeychainStaysOffAndStoresNothing) {
  // The device-only store never synchronises, so the cloud keychain sets up
  // no key file there: switching it on fails and keeps no password.
  CYServerList* list = m_app.start(m_url);
  ASSERT_TRUE(list);
  list->setCloudStorageType(ZCloudFileStorage::kKindLocal);
  ASSERT_EQ(list->storage()->kind(), ZCloudFileStorage::kKindLocal);
  m_planted = {kSyncPassword};
  EXPECT_LT(list->setCloudKeychainPassword(str(kSyncPassword).get(), false), 0);
  EXPECT_FALSE(fileExists(m_app.servers() + "/info.keychain"));
  EXPECT_FALSE(list->cloudKeychainPassword());
  EXPECT_FALSE(list->cloudKeychain()->hasPassword());
  EXPECT_EQ(list->cloudKeychainState(), 0);
}

}  // namespace
