// The passcode lock over a scripted probe and the Linux one, the proxy
// password kept in the keychain only, and the proxy modes becoming the
// process-wide proxy settings.

#include <gtest/gtest.h>

#include "foundation/ZData.h"
#include "network/ZProxySettings.h"
#include "network/ZProxySettingsCustom.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/appsettings/AppSettingsModelSupport.h"

namespace {

using namespace appsettings_test;

class CYAppSettingsLockTest : public AppSettingsModelTest {
 protected:
  void TearDown() override { ZProxySettings::setCurrent(nullptr); }

  std::string fileBytes() const { return file_test::readFile(file()); }
};

TEST_F(CYAppSettingsLockTest, TheLockNeedsTheSwitchAndADevicePasscode) {
  using K = std::deque<int32_t>;
  const struct {
    const char* name;
    bool lockSwitch;
    K statuses;
    bool addSucceeds;
    bool expected;
    int reads;
    int adds;
  } cases[] = {
      {"switch off: the keychain is not touched", false, {}, true, false, 0, 0},
      {"passcode set", true, {kCYKeychainStatusInteractionNotAllowed}, true, true, 1, 0},
      {"readable without a prompt: no passcode", true, {kCYKeychainStatusSuccess}, true, false, 1, 0},
      {"another failure: no passcode", true, {-25291}, true, false, 1, 0},
      {"first check with a passcode",
       true,
       {kCYKeychainStatusItemNotFound, kCYKeychainStatusInteractionNotAllowed},
       true,
       true,
       2,
       1},
      {"first check without a passcode",
       true,
       {kCYKeychainStatusItemNotFound, kCYKeychainStatusSuccess},
       true,
       false,
       2,
       1},
      {"the probe cannot be stored", true, {kCYKeychainStatusItemNotFound}, false, false, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_probe->m_reads.clear();
    m_probe->m_adds = 0;
    m_probe->m_statuses = c.statuses;
    m_probe->m_addSucceeds = c.addSucceeds;
    m_settings->setPasscodeLock(c.lockSwitch);
    EXPECT_EQ(m_settings->hasPasscodeLock(), c.expected);
    m_probe->m_statuses = c.statuses;
    EXPECT_EQ(m_settings->hasMasterPasswordOrPasscodeLock(), c.expected);
    EXPECT_EQ(static_cast<int>(m_probe->m_reads.size()), c.lockSwitch ? 2 * c.reads : 0);
    EXPECT_EQ(m_probe->m_adds, c.lockSwitch ? 2 * c.adds : 0);
    for (bool allowed : m_probe->m_reads) EXPECT_FALSE(allowed) << "the device check never prompts";
  }
  EXPECT_EQ(m_probe->m_account, "fingerprintKeychainEntry");
  EXPECT_EQ(m_probe->m_marker.size(), 12u);
}

TEST_F(CYAppSettingsLockTest, TheSwitchIsADeviceValue) {
  m_settings->setPasscodeLock(true);
  ZSmartPtr<ZNumber> stored = zCast<ZNumber>(inFile(kCYAppSettingPasscodeLock));
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->boolValue());
  m_settings->resetMasterPasswordOrPasscodeLock();
  EXPECT_FALSE(zCast<ZNumber>(inFile(kCYAppSettingPasscodeLock))->boolValue());
  m_settings->removePasscodeKeychain();
  EXPECT_EQ(m_probe->m_removes, 1);
}

TEST_F(CYAppSettingsLockTest, OnLinuxThereIsNoDevicePasscode) {
  ZSmartPtr<CYPasscodeProbe> linux = CYPasscodeProbe::shared();
  ASSERT_TRUE(linux);
  EXPECT_STREQ(linux->className(), "CYPasscodeProbeLinux");
  ZSmartPtr<CYAppSettings> settings =
      CYAppSettings::create(m_store.get(), m_defaults.get(), m_keychain.get(), linux.get());
  settings->setPasscodeLock(true);
  EXPECT_FALSE(settings->hasPasscodeOnDevice());
  EXPECT_FALSE(settings->hasPasscodeLock());
}

TEST_F(CYAppSettingsLockTest, TheApplicationsObjectIsOneOverThePlatformProbe) {
  ZSmartPtr<CYAppSettings> shared = CYAppSettings::appSettings();
  ASSERT_TRUE(shared);
  EXPECT_EQ(CYAppSettings::appSettings().get(), shared.get());
}

TEST_F(CYAppSettingsLockTest, AuthenticationReportsOnTheMainThreadLater) {
  ZMainLoop* loop = ZMainLoop::main();
  const struct {
    const char* name;
    int32_t status;
    bool expected;
  } cases[] = {{"accepted", kCYKeychainStatusSuccess, true},
               {"cancelled", -128, false},
               {"no probe", kCYKeychainStatusItemNotFound, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_probe->m_reads.clear();
    m_probe->m_statuses = {c.status};
    int calls = 0;
    bool result = !c.expected;
    std::thread::id thread;
    m_settings->passcodeAuthenticate([&](bool authenticated) {
      ++calls;
      result = authenticated;
      thread = std::this_thread::get_id();
    });
    ASSERT_EQ(m_probe->m_reads, std::vector<bool>{true}) << "asked with the prompt allowed";
    EXPECT_EQ(m_probe->m_prompt, "Authenticate to access Calyra connections");
    EXPECT_EQ(calls, 0) << "never inside the call";
    for (int turn = 0; turn < 100 && calls == 0; ++turn) loop->runFor(0.05);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(thread, std::this_thread::get_id());
  }
}

TEST_F(CYAppSettingsLockTest, TheProxyPasswordStaysInTheKeychain) {
  EXPECT_FALSE(m_settings->proxyPassword()) << "none on a fresh installation";
  m_settings->setProxyPassword(str("s3cret-proxy-pw").get());
  EXPECT_EQ(textOf(m_settings->proxyPassword().get()), "s3cret-proxy-pw");
  EXPECT_EQ(textOf(restart()->proxyPassword().get()), "s3cret-proxy-pw");
  m_settings->setProxyUsername(str("ann").get());
  EXPECT_EQ(fileBytes().find("s3cret-proxy-pw"), std::string::npos) << "never in the settings file";

  m_settings->setProxyPassword(str("changed").get());
  EXPECT_EQ(textOf(m_settings->proxyPassword().get()), "changed");
  m_settings->setProxyPassword(nullptr);
  EXPECT_FALSE(m_settings->proxyPassword());
}

TEST_F(CYAppSettingsLockTest, AnOlderClearTextPasswordMovesToTheKeychain) {
  m_store->setObjectForKey(str("old-clear-pw").get(), str(kCYAppSettingProxyPassword).get());
  m_store->synchronize();
  ASSERT_NE(fileBytes().find("old-clear-pw"), std::string::npos);

  EXPECT_EQ(textOf(m_settings->proxyPassword().get()), "old-clear-pw");
  EXPECT_FALSE(inFile(kCYAppSettingProxyPassword));
  EXPECT_EQ(fileBytes().find("old-clear-pw"), std::string::npos);
  EXPECT_EQ(textOf(restart()->proxyPassword().get()), "old-clear-pw") << "read from the keychain now";

  m_store->setObjectForKey(str("stale").get(), str(kCYAppSettingProxyPassword).get());
  m_settings->setProxyPassword(str("new").get());
  EXPECT_FALSE(inFile(kCYAppSettingProxyPassword)) << "setting removes the clear copy";
}

TEST_F(CYAppSettingsLockTest, TheProxyModesBecomeTheCurrentSettings) {
  ZSmartPtr<RecordingServerList> list = RecordingServerList::create();
  m_settings->setProxyHost(str("socks.example").get());
  m_settings->setProxyPort(1080);
  m_settings->setProxyUsername(str("ann").get());
  m_settings->setProxyPassword(str("pw").get());

  m_settings->setProxyMode(2);
  m_settings->applyProxySettings();
  EXPECT_EQ(list->m_reconnects, 0) << "no server list yet";
  m_settings->setServerList(list.get());

  const struct {
    int32_t mode;
    bool exists;
    bool system;
    bool proxied;
  } cases[] = {{0, true, true, false}, {1, true, false, false}, {2, true, false, true}, {7, false, false, false}};
  int reconnects = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ZProxySettings::setCurrent(ZProxySettingsCustom::create().get());
    m_settings->setProxyMode(c.mode);
    m_settings->applyProxySettings();
    EXPECT_EQ(list->m_reconnects, ++reconnects);
    ZSmartPtr<ZProxySettings> current = ZProxySettings::current();
    ASSERT_EQ(current != nullptr, c.exists);
    if (!current) continue;
    EXPECT_EQ(current->isSystem(), c.system);
    if (c.system) continue;
    ZSmartPtr<ZProxyInfo> proxy = current->proxyForScheme(str("tcp").get());
    ASSERT_EQ(proxy != nullptr, c.proxied);
    if (!proxy) continue;
    EXPECT_EQ(textOf(proxy->type()), "socks");
    EXPECT_EQ(textOf(proxy->host()), "socks.example");
    EXPECT_EQ(proxy->port(), 1080);
    EXPECT_EQ(textOf(proxy->user()), "ann");
    EXPECT_EQ(textOf(proxy->password()), "pw");
    EXPECT_EQ(current->proxyForScheme(str("https").get()).get(), proxy.get()) << "one proxy for every scheme";
  }
}

}  // namespace
