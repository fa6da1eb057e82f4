// The cloud computer list end to end: the server list, the real account
// session and the list over HTTPS to the loopback cloud service. A login
// with the service's tokens brings the account's computers into the server
// list as cloud records, a pushed list replaces them, and a logout empties
// them while the stored computers stay.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/discovery/cloud/CYNetScannerInetImpl.h"
#include "app/serverlist/CYServerList.h"
#include "app/serverlist/MCYGSSession.h"
#include "app/settings/CYCloudSettings.h"
#include "app/settings/CYRecordDomains.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/foundation/LogTestSupport.h"
#include "tests/support/CloudSim.h"
#include "tests/support/CloudSimTrust.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/PrivateXDGFolders.h"
#include "tests/support/SecretScan.h"

using cloud_test::CloudSim;
using nlohmann::json;

namespace {

PrivateXDGFolders s_folders;

ZClassRegistration<cloud_test::CloudSimTrust> s_trust(ZSSLSystemTrust::kClassName, 0);

constexpr char kEmail[] = "owner@example.invalid";
constexpr double kWait = 30;

json machineJSON(const std::string& uid, const std::string& name) {
  return {{"machineuid", uid},
          {"name", name},
          {"is_online", true},
          {"services", json::array({{{"name", "vnc"}, {"port", 5900}}, {{"name", "cyp"}, {"port", 0}}})}};
}

class CloudListCloudSim : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_sim = new CloudSim();
    cloud_test::setCloudSimAnchor(s_sim->caPath());
  }
  static void TearDownTestSuite() {
    delete s_sim;
    s_sim = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(s_sim->ready());
    ASSERT_FALSE(s_sim->addAccount(kEmail, "secret-pw").empty());
    m_folder = std::string(testing::TempDir()) + "cloudlistsim-" + std::to_string(getpid());
    std::filesystem::create_directories(m_folder + "/servers");
    m_list = zCast<CYServerList>(ZClassFactory::shared()->createInstance(0, "CYServerList", 0));
    ASSERT_TRUE(m_list);
    m_list->useKeychain(m_keychain.get());
    m_list->init(zString(m_folder + "/servers").get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                 zString("com.calyra.Calyra").get(), zString("zo-diz").get(), zString("1").get(), nullptr);
    m_list->setCloudURL(zString(s_sim->baseURL()).get());
  }

  void TearDown() override {
    if (m_list && m_list->cloudSession()) m_list->cloudSession()->stop();
    m_list.reset();
    ZMainLoop::main()->runFor(0.05);
    std::filesystem::remove_all(m_folder);
  }

  MCYGSSession* session() { return m_list->cloudSession(); }

  // The names of the server list's cloud computers, in its order.
  std::vector<std::string> cloudNames() {
    std::vector<std::string> names;
    ZSmartPtr<ZMutableArray> servers = m_list->servers();
    for (uint64_t index = 0; index < servers->count(); ++index) {
      if (auto* cloud = zCastBorrowed<CYCloudSettings>(servers->objectAtIndexNoRetain(index))) {
        names.push_back(zUTF8(cloud->name().get()));
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  bool waitForCloudNames(const std::vector<std::string>& names) {
    return ZMainLoop::main()->runUntil([&] { return cloudNames() == names; }, kWait);
  }

  // Starts the server list and logs the session in with the service's tokens.
  void startLoggedIn() {
    m_list->start();
    ASSERT_TRUE(
        ZMainLoop::main()->runUntil([&] { return session()->state() == MCYGSSession::kStateConnected; }, kWait));
    std::optional<cloud_test::CloudTokens> tokens = s_sim->issueTokens(kEmail);
    ASSERT_TRUE(tokens);
    m_tokens = *tokens;
    session()->loginWithTokens(zString(tokens->accessToken).get(), zString(tokens->refreshToken).get());
    ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return m_list->cloudScanner()->isLoggedIn(); }, kWait));
  }

  // No token or session id of the account in any log line so far.
  void expectNoSecretsLogged() {
    std::vector<std::string> secrets{m_tokens.accessToken, m_tokens.refreshToken};
    for (const json& request : s_sim->requestLog()) {
      if (request["sessionid"].is_string()) secrets.push_back(request["sessionid"].get<std::string>());
    }
    const test_doubles::SecretScan scan(secrets);
    const auto findings = scan.scanBlob(m_log.text(), "log");
    EXPECT_TRUE(findings.empty()) << test_doubles::SecretScan::describe(findings);
  }

  static CloudSim* s_sim;
  log_test::LogCapture m_log;
  cloud_test::CloudTokens m_tokens;
  CYRecordDomains::ScopedOverride m_domains{".cloud.invalid", nullptr};
  ZSmartPtr<test_doubles::FakeKeychain> m_keychain = test_doubles::FakeKeychain::create();
  std::string m_folder;
  ZSmartPtr<CYServerList> m_list;
};

CloudSim* CloudListCloudSim::s_sim = nullptr;

TEST_F(CloudListCloudSim, ALoginListsTheAccountsComputersAndAPushReplacesThem) {
  ASSERT_TRUE(s_sim->setMachines(kEmail, json::array({machineJSON("M-1", "Alpha"), machineJSON("M-2", "Beta")}),
                                 json::array({{{"uid", "G1"}, {"name", "Office"}}})));
  startLoggedIn();
  ASSERT_TRUE(waitForCloudNames({"Alpha", "Beta"}));
  EXPECT_TRUE(m_list->isCloudListLoaded());
  EXPECT_EQ(m_list->cloudScanner()->statusCode(), CYNetScannerInet::kStatusListed);

  ASSERT_TRUE(s_sim->setMachines(kEmail, json::array({machineJSON("M-3", "Gamma")})));
  EXPECT_TRUE(waitForCloudNames({"Gamma"}));

  // What the service received: one list, then long polls with a real "ts".
  std::vector<std::string> routes = s_sim->requestRoutes();
  EXPECT_EQ(std::count(routes.begin(), routes.end(), "machinelist"), 1);
  EXPECT_GE(std::count(routes.begin(), routes.end(), "machinelistupdate"), 1);
  EXPECT_TRUE(s_sim->violations().empty()) << json(s_sim->violations()).dump();
  expectNoSecretsLogged();
}

TEST_F(CloudListCloudSim, AComputerWhoseIDCannotNameAFileIsLeftOut) {
  ASSERT_TRUE(s_sim->setMachines(kEmail, json::array({machineJSON("../../x", "Hostile"), machineJSON("M-4", "Fine")})));
  startLoggedIn();
  ASSERT_TRUE(waitForCloudNames({"Fine"}));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder)) {
    EXPECT_EQ(entry.path().string().find(".."), std::string::npos) << entry.path();
  }
}

TEST_F(CloudListCloudSim, EditsReachTheServiceOneAtATimeAndComeBackAsAPush) {
  ASSERT_TRUE(s_sim->setMachines(kEmail, json::array({machineJSON("M-5", "Old name")})));
  startLoggedIn();
  ASSERT_TRUE(waitForCloudNames({"Old name"}));
  CYNetScannerInet* list = m_list->cloudScanner().get();
  EXPECT_EQ(list->updateMachine(zString("M-5").get(), zString("New name").get(), nullptr, nullptr), 0);
  EXPECT_TRUE(waitForCloudNames({"New name"}));
  bool doubled = false;
  for (const json& request : s_sim->requestLog()) {
    if (request["route"] == "updatemachine") doubled = request["raw_path"] == s_sim->basePath() + "/updatemachine";
  }
  EXPECT_TRUE(doubled);
}

TEST_F(CloudListCloudSim, ALogoutEmptiesTheCloudComputersAndKeepsTheStoredOnes) {
  ASSERT_TRUE(s_sim->setMachines(kEmail, json::array({machineJSON("M-6", "Remote")})));
  startLoggedIn();
  ASSERT_TRUE(waitForCloudNames({"Remote"}));
  ZSmartPtr<RFBServerSettings> stored = RFBServerSettings::createWithType(
      zString(RFBServerSettings::kConnectionTypeVNC).get(), zString("Desk").get(), zString("10.0.0.5").get(), nullptr);
  m_list->saveServerSettings(stored.get());
  const uint64_t before = m_list->serverCount();

  m_list->forgetCloudLogin();
  EXPECT_TRUE(waitForCloudNames({}));
  EXPECT_FALSE(m_list->cloudScanner()->isLoggedIn());
  EXPECT_GE(m_list->serverCount(), 1u);
  EXPECT_LT(m_list->serverCount(), before);
  EXPECT_TRUE(m_list->serverWithUID(stored->serverUid().get()));
  EXPECT_TRUE(ZMainLoop::main()->runUntil(
      [&] {
        std::vector<std::string> routes = s_sim->requestRoutes();
        return std::find(routes.begin(), routes.end(), "logout") != routes.end();
      },
      kWait));
  expectNoSecretsLogged();
}

TEST_F(CloudListCloudSim, ChatPushesAndChatRepliesReachTheChatListeners) {
  ASSERT_TRUE(s_sim->setMachines(kEmail, json::array()));
  startLoggedIn();
  CYNetScannerInet* list = m_list->cloudScanner().get();
  ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return m_list->isCloudListLoaded(); }, kWait));
  std::vector<std::string> bodies;
  list->m_chatCallback.addSelector(this, [&](ZDictionary* chat) {
    ZSmartPtr<ZString> body = chat->stringForKey(zString("body").get());
    bodies.push_back(body ? zUTF8(body.get()) : "(none)");
  });
  ASSERT_TRUE(s_sim->push(kEmail, {{"msgtype", "chat"}, {"body", "pushed"}}));
  ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return bodies.size() == 1; }, kWait));
  ZSmartPtr<ZMutableDictionary> message = ZMutableDictionary::create();
  message->setObjectForKey(zString("sent").get(), zString("body").get());
  EXPECT_EQ(zCastBorrowed<MCYChatDelegate>(list)->sendChat(message.get()), 0);
  EXPECT_TRUE(ZMainLoop::main()->runUntil([&] { return bodies.size() == 2; }, kWait));
  list->m_chatCallback.removeTarget(this);
  EXPECT_EQ(bodies, (std::vector<std::string>{"pushed", "sent"}));
  const json chats = s_sim->accountState(kEmail)["chats"];
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(chats[0]["action"], "send");
  EXPECT_EQ(chats[0]["body"], "sent");
}

}  // namespace
