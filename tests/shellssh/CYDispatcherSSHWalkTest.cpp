// The connection flow through a real SSH tunnel, headless: Debian's sshd in
// front of a real Xvnc with the real SSH connector. "Establishing SSH
// tunnel...", the question about the server's first-seen host key, the SSH
// password form, the VNC credential form and the running session; with the
// form's store switch on the SSH server is saved. A host key that differs
// from the one kept for the server is refused with its own text, before any
// question.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/app-settings/CYAppSettings.h"
#include "app/connection/CYConnectorSSHImpl.h"
#include "app/settings/CYAuthModelRFB.h"
#include "app/settings/CYAuthModelSSHTunnel.h"
#include "app/settings/CYErrorMessages.h"
#include "app/settings/SSHServerSettings.h"
#include "app/shell/CYDispatcher.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZSystemDirectories.h"
#include "foundation/ZUserDefaults.h"
#include "network/ZSocketEndpoint.h"
#include "ssh/ZSSHKnownHosts.h"
#include "tests/shell/FlowWalk.h"
#include "tests/shellssh/XvncBehindSSH.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/HeadlessRenderer.h"

namespace {

class DispatcherSSHWalkTest : public XvncBehindSSHTest {
 protected:
  void SetUp() override {
    XvncBehindSSHTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    CYAppSettings::appSettings()->setOfferSavingCredentialsByDefault(false);
    ZUserDefaults::shared()->setObjectForKey(ZNumber::trueNumber().get(),
                                             zString(CYDispatcher::kTutorialShownKey).get());
    const std::string root = m_stores.path("list");
    for (const char* folder : {"servers", "screenshots", "sshKeys", "deviceProperties"})
      std::filesystem::create_directories(root + "/" + folder);
    m_list = ZSmartPtr<CYServerList>(new CYServerList());
    m_list->useKeychain(m_keychain.get());
    m_list->init(zString(root + "/servers").get(), nullptr, zString(root + "/screenshots").get(),
                 zString(root + "/sshKeys").get(), zString(root + "/deviceProperties").get(), nullptr,
                 zString(kZBundleIdentifier).get(), zString("shellssh-test").get(), zString("1").get(), nullptr);
    m_list->setCloudStorageType(0);
    m_driver.show(m_scene->mainController().get());
    m_dispatcher = CYDispatcher::create(m_list.get(), m_scene.get());
  }
  void TearDown() override {
    if (m_dispatcher) m_dispatcher->closeActiveConnection(nullptr);
    m_dispatcher = nullptr;
    m_driver.advance(1);
  }

  ZSmartPtr<RFBServerSettings> record() const { return tunnelledRecord(m_keychain.get()); }
  // Types into the form's rows of the keys, turns its store switch on and
  // taps Done.
  void answer(const char* formClass, const std::vector<std::pair<const char*, std::string>>& typed,
              const char* storeKey) {
    ASSERT_TRUE(m_walk.waitForEditor()) << testing::PrintToString(m_walk.alerts());
    CYSettingsController* form = m_walk.editor();
    EXPECT_TRUE(form->settings()->castTo(formClass)) << form->settings()->className();
    for (const auto& [key, text] : typed) {
      const std::optional<UIFormRow> row = FlowWalk::rowOfKey(form, key);
      ASSERT_TRUE(row) << key;
      ASSERT_TRUE(UIFormDriver(form->tableView()).typeInto(row->indexPath, text.c_str()));
    }
    const std::optional<UIFormRow> store = FlowWalk::rowOfKey(form, storeKey);
    ASSERT_TRUE(store) << storeKey;
    if (!store->switchOn) {
      ASSERT_TRUE(UIFormDriver(form->tableView()).toggleSwitch(store->indexPath));
    }
    ASSERT_TRUE(m_driver.tapBarButton("Done"));
  }
  bool sessionRunning() const { return FlowWalk::sessionRunning(m_dispatcher.get()); }
  std::string hostKeyAlert() const {
    return "Unknown Host Key | The SSH server '127.0.0.1:" + std::to_string(m_server->port()) +
           "' is not known yet. Its host key fingerprint is:\n" + m_server->hostKeyFingerprint() +
           "\n\nTrust it only when it matches the fingerprint the server's administrator gave you.";
  }

  UIDriver m_driver;
  FlowWalk m_walk{m_driver};
  ZSmartPtr<test_doubles::FakeKeychain> m_keychain = test_doubles::FakeKeychain::create();
  ZSmartPtr<CYServerList> m_list;
  ZSmartPtr<RootScene> m_scene = ZSmartPtr<RootScene>(new RootScene());
  ZSmartPtr<CYDispatcher> m_dispatcher;
};

TEST_F(DispatcherSSHWalkTest, ThroughTheTunnelTrustTheKeyLogInTwiceAndRun) {
  m_dispatcher->connect(record().get(), 0);
  ASSERT_TRUE(m_walk.until([&] { return m_driver.alert() && m_driver.alert()->title == "Unknown Host Key"; }))
      << testing::PrintToString(m_walk.alerts());
  EXPECT_EQ(m_driver.alert()->actions, (std::vector<std::string>{"Cancel", "Trust"}));
  ASSERT_TRUE(m_driver.tapAlertAction("Trust"));
  answer(CYAuthModelSSHTunnel::kClassName, {{"ssh.tunnelPassword", m_server->user().password}},
         "ssh.tunnelNeedStoreAuth");
  answer(CYAuthModelRFB::kClassName, {{"vncPassword", "secret12"}}, "needStoreAuth");
  ASSERT_TRUE(m_walk.until([&] { return sessionRunning(); })) << testing::PrintToString(m_walk.alerts());
  const std::string name = "computer | ";
  // The tunnel's first alert may be replaced by the key question before it
  // is fully up; the alerts that carry an answer are all seen.
  std::vector<std::string> seen = m_walk.alerts();
  if (seen.size() > 1 && seen[1] == name + "Establishing SSH tunnel...") seen.erase(seen.begin() + 1);
  EXPECT_EQ(seen,
            (std::vector<std::string>{name + "Connecting to 127.0.0.1:" + std::to_string(m_peer.port()) + "...",
                                      hostKeyAlert(), name + "Establishing SSH tunnel...", name + "Authenticating...",
                                      name + "Authenticating...", name + "Receiving screen..."}));
  EXPECT_EQ(m_list->sshServers()->count(), 1u) << "the store switch saved the SSH server";

  m_dispatcher->viewer()->close();
  ASSERT_TRUE(
      m_walk.until([&] { return !m_dispatcher->hasActiveConnection() && m_driver.presentedStack().size() == 1; }));
}

TEST_F(DispatcherSSHWalkTest, AChangedHostKeyIsRefusedWithItsOwnText) {
  // The store keeps another key for this server.
  const ZSmartPtr<ZSystemDirectories> directories = ZSystemDirectories::create();
  ASSERT_TRUE(directories);
  const ZSmartPtr<ZString> support = directories->applicationSupportDirectory(zString(kZBundleIdentifier).get());
  ASSERT_TRUE(support);
  const ZSmartPtr<ZSSHKnownHosts> store = ZSSHKnownHosts::create(
      support->stringByAppendingPathComponent(zString(CYConnectorSSHImpl::kKnownHostsFolderName).get()).get());
  const ZSmartPtr<ZHostEndpoint> server = ZHostEndpoint::create(zString("127.0.0.1").get(), m_server->port());
  ASSERT_EQ(store->setFingerprint(server.get(), zString("SHA256:" + std::string(43, 'A')).get()), 0);

  m_dispatcher->connect(record().get(), 0);
  const std::string text = zUTF8(localizedErrorMessageForCode(-2117, nullptr).get());
  ASSERT_TRUE(m_walk.until([&] { return m_driver.alert() && m_driver.alert()->title == "Error"; }))
      << testing::PrintToString(m_walk.alerts());
  EXPECT_EQ(m_driver.alert()->message, text);
  EXPECT_EQ(m_driver.alert()->actions, (std::vector<std::string>{"OK", "Reconnect"}));
  EXPECT_FALSE(m_walk.saw(hostKeyAlert())) << "no question about a changed key";
  EXPECT_EQ(m_walk.editor(), nullptr) << "and no password asked";
  ASSERT_TRUE(m_driver.tapAlertAction("OK"));
  ASSERT_TRUE(m_walk.until([&] { return !m_dispatcher->hasActiveConnection() && m_driver.alertsPresented() == 0; }));
}

}  // namespace
