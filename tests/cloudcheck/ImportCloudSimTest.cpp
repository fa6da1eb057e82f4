// The old-settings import end to end: the server list with the real account
// session and cloud computer list over HTTPS to the loopback cloud service.
// The account's first computer list turns a stored computer that describes
// one of its connections into that connection's subsettings, once.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/discovery/cloud/CYNetScannerInetImpl.h"
#include "app/serverlist/CYCloudComputer.h"
#include "app/serverlist/CYServerList.h"
#include "app/serverlist/MCYGSSession.h"
#include "app/settings/CYRecordDomains.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZAppSettings.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/support/CloudSim.h"
#include "tests/support/CloudSimTrust.h"
#include "tests/support/FakeKeychain.h"

using cloud_test::CloudSim;
using nlohmann::json;

namespace {

constexpr char kEmail[] = "importer@example.invalid";
constexpr double kWait = 30;

ZSmartPtr<ZString> str(const std::string& text) { return zString(text); }

TEST(ImportCloudSim, TheAccountsFirstListImportsAStoredComputerOnceAndTheNextListsDoNot) {
  CloudSim sim;
  ASSERT_TRUE(sim.ready());
  cloud_test::setCloudSimAnchor(sim.caPath());
  ASSERT_FALSE(sim.addAccount(kEmail, "import-pw").empty());
  ASSERT_TRUE(sim.setMachines(kEmail, json::array({{{"machineuid", "M-1"},
                                                    {"name", "Office"},
                                                    {"is_online", true},
                                                    {"services", json::array({{{"name", "vnc"}, {"port", 5901}}})}}})));
  ZAppSettings::shared()->removeObjectForKey(str(CYServerList::kOldSettingsImportedKey).get());
  CYRecordDomains::ScopedOverride domains(".cloud.invalid", nullptr);
  const std::string folder = std::string(testing::TempDir()) + "importsim-" + std::to_string(getpid());
  std::filesystem::create_directories(folder + "/servers");
  std::filesystem::create_directories(folder + "/device");

  ZSmartPtr<CYServerList> list = zCast<CYServerList>(ZClassFactory::shared()->createInstance(0, "CYServerList", 0));
  ASSERT_TRUE(list);
  list->useKeychain(test_doubles::FakeKeychain::create().get());
  list->init(str(folder + "/servers").get(), nullptr, nullptr, nullptr, str(folder + "/device").get(), nullptr,
             str("com.calyra.Calyra").get(), str("zo-diz").get(), str("1").get(), nullptr);
  list->setCloudURL(str(sim.baseURL()).get());
  list->start();

  // An older version's computer for M-1's VNC service, with its password.
  ZSmartPtr<RFBServerSettings> stored =
      RFBServerSettings::createWithType(str(RFBServerSettings::kConnectionTypeVNC).get(), str("Old office").get(),
                                        str("office.example").get(), list->cloudKeychain().get());
  stored->setAgentMachineUID(str("M-1").get());
  stored->setPort(5901);
  stored->setObjectForKey(ZNumber::numberWithInt(2).get(), str("securityType").get());
  stored->setObjectForKey(str("imported-Pw-31").get(), str("vncPassword").get());
  list->saveServerSettings(stored.get());

  MCYGSSession* session = list->cloudSession();
  ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return session->state() == MCYGSSession::kStateConnected; }, kWait));
  std::optional<cloud_test::CloudTokens> tokens = sim.issueTokens(kEmail);
  ASSERT_TRUE(tokens);
  session->loginWithTokens(str(tokens->accessToken).get(), str(tokens->refreshToken).get());
  const std::string file = folder + "/servers/M-1 VNC 5901.cysubsettings";
  ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return std::filesystem::exists(file); }, kWait));
  EXPECT_TRUE(std::filesystem::exists(folder + "/device/M-1 VNC 5901.cysubsettings"));
  EXPECT_TRUE(ZAppSettings::boolForKey(ZAppSettings::shared().get(), str(CYServerList::kOldSettingsImportedKey).get()));
  ZSmartPtr<CYCloudComputer> office = zCast<CYCloudComputer>(list->serverWithMachineUID(str("M-1").get()));
  ASSERT_TRUE(office);
  ZSmartPtr<RFBServerSettings> settings = office->settingsForConnection(
      zNew<CYServerInfoConnection>(str(RFBServerSettings::kConnectionTypeVNC).get(), 5901, 0, 0).get());
  EXPECT_EQ(zUTF8(settings->stringForKey(str("vncPassword").get()).get()), "imported-Pw-31");

  // A later list, with the file gone, imports nothing again.
  std::filesystem::remove(file);
  ASSERT_TRUE(sim.setMachines(kEmail, json::array({{{"machineuid", "M-1"},
                                                    {"name", "Office 2"},
                                                    {"is_online", true},
                                                    {"services", json::array({{{"name", "vnc"}, {"port", 5901}}})}}})));
  ASSERT_TRUE(ZMainLoop::main()->runUntil(
      [&] {
        ZSmartPtr<CYCommonSettings> renamed = list->serverWithMachineUID(str("M-1").get());
        return renamed && zUTF8(renamed->name().get()) == "Office 2";
      },
      kWait));
  EXPECT_FALSE(std::filesystem::exists(file));

  session->stop();
  list.reset();
  ZMainLoop::main()->runFor(0.05);
  std::filesystem::remove_all(folder);
  cloud_test::setCloudSimAnchor("");
}

}  // namespace
