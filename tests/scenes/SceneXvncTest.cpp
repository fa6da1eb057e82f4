// Links and windows against a real Xvnc on loopback: a stored link connects
// the stored computer as it is stored, a one-off link leaves nothing
// behind, and the background pauses only its own window's connection.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell/CYServerConnection.h"
#include "foundation/ZStringUTF8.h"
#include "tests/scenes/SceneTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/XvncPeer.h"

namespace scenes_test {
namespace {

ZSmartPtr<ZArray> urls(const std::string& address) {
  return ZArray::createWithObject(ZURL::createWithString(zString(address).get()).get());
}

class SceneXvncTest : public SceneTest {
 protected:
  void SetUp() override {
    if (XvncPeer::program().empty()) GTEST_SKIP() << "Xvnc is not installed";
    ASSERT_TRUE(m_peer.start());
    SceneTest::SetUp();
  }
  std::string peerAddress() const { return "127.0.0.1:" + std::to_string(m_peer.port()); }
  // Opens the link in the scene, confirms it and waits for the login.
  ::testing::AssertionResult openAndLogIn(CYScene* scene, const std::string& link) {
    scene->sceneOpenURLs(urls(link).get());
    if (!m_driver.runUntil([&] { return m_driver.alert() && m_driver.alert()->title == "Open Link"; }, 2))
      return ::testing::AssertionFailure() << "no confirmation for " << link;
    if (!m_driver.tapAlertAction("Connect")) return ::testing::AssertionFailure() << "no Connect";
    return loggedIn(scene);
  }
  ::testing::AssertionResult loggedIn(CYScene* scene) {
    const bool running = m_driver.runUntil(
        [&] {
          const ZSmartPtr<CYServerConnection> connection = scene->dispatcher()->activeConnection();
          return connection && connection->connectionState() >= CYServerConnection::kStateAuthenticated &&
                 connection->connectionState() != CYServerConnection::kStateError;
        },
        30, 30);
    return running ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "no login";
  }
  int32_t stateOf(CYScene* scene) const {
    const ZSmartPtr<CYServerConnection> connection = scene->dispatcher()->activeConnection();
    return connection ? connection->connectionState() : -1;
  }
  bool waitForState(CYScene* scene, int32_t state) {
    return m_driver.runUntil([&] { return stateOf(scene) == state; }, 30, 30);
  }
  void stop(CYScene* scene) {
    bool stopped = false;
    scene->dispatcher()->stopViewerAnimated(false, [&] { stopped = true; });
    m_driver.runUntil([&] { return stopped; });
  }

  XvncPeer m_peer;
};

TEST_F(SceneXvncTest, AStoredLinkConnectsTheStoredComputerAsStoredWhateverItsKeysSay) {
  const ZSmartPtr<RFBServerSettings> office = store("OFFICE", "office", "127.0.0.1", m_peer.port());
  CYScene* scene = connect();
  activate(scene);
  const std::string link =
      "calyra://stored?byName=OFFICE&address=10.255.255.1&port=1&ssh.tunnelHost=evil.example"
      "&ssh.tunnelUID=EVIL&rdp.tsgHost=gw.evil.example&vncPassword=stolen&scale=50";
  scene->sceneOpenURLs(urls(link).get());
  ASSERT_TRUE(m_driver.runUntil([&] { return m_driver.alert() && m_driver.alert()->title == "Open Link"; }, 2));
  EXPECT_EQ(m_driver.alert()->message, "Connect to " + peerAddress() + "?");
  ASSERT_TRUE(m_driver.tapAlertAction("Connect"));
  ASSERT_TRUE(loggedIn(scene));

  const ZSmartPtr<RFBServerSettings> used = scene->dispatcher()->settingsCopy();
  EXPECT_EQ(text(used->address().get()), "127.0.0.1");
  EXPECT_EQ(used->port(), m_peer.port());
  EXPECT_EQ(text(used->serverUid().get()), "OFFICE");
  for (const char* key : {"ssh.tunnelHost", "ssh.tunnelUID", "rdp.tsgHost", "vncPassword"})
    EXPECT_FALSE(used->stringForKey(zString(key).get())) << key << " came from the link";
  stop(scene);
  const ZSmartPtr<RFBServerSettings> stored =
      zCast<RFBServerSettings>(serverList()->serverWithUID(zString("OFFICE").get()));
  ASSERT_TRUE(stored);
  EXPECT_EQ(text(stored->address().get()), "127.0.0.1");
  EXPECT_EQ(stored->port(), m_peer.port());
  for (const char* key : {"ssh.tunnelHost", "ssh.tunnelUID", "rdp.tsgHost", "vncPassword", "scale"})
    EXPECT_FALSE(stored->objectForKey(zString(key).get())) << key << " was stored";
}

TEST_F(SceneXvncTest, AOneOffLinkLeavesNoStoredComputerAndNoThumbnail) {
  CYScene* scene = connect();
  activate(scene);
  const uint64_t before = serverList()->servers() ? serverList()->servers()->count() : 0;
  ASSERT_TRUE(openAndLogIn(scene, "vnc://" + peerAddress()));
  stop(scene);
  EXPECT_EQ(serverList()->servers() ? serverList()->servers()->count() : 0, before);
  std::error_code error;
  const bool any =
      std::filesystem::exists(screenshotsFolder(), error) && !std::filesystem::is_empty(screenshotsFolder(), error);
  EXPECT_FALSE(any) << "a thumbnail was written";
}

TEST_F(SceneXvncTest, TheBackgroundPausesOnlyItsOwnWindowsConnectionAndTheForegroundResumesIt) {
  CYScene* first = connect();
  CYScene* second = connect();
  activate(first);
  ASSERT_TRUE(openAndLogIn(first, "vnc://" + peerAddress()));
  ASSERT_TRUE(waitForState(first, CYServerConnection::kStateRunning));
  activate(second);
  ASSERT_TRUE(openAndLogIn(second, "vnc://" + peerAddress()));
  ASSERT_TRUE(waitForState(second, CYServerConnection::kStateRunning));

  background(first);
  EXPECT_EQ(stateOf(first), CYServerConnection::kStatePaused);
  ASSERT_TRUE(first->dispatcher()->viewer());
  EXPECT_TRUE(first->dispatcher()->viewer()->isRenderPaused());
  EXPECT_EQ(stateOf(second), CYServerConnection::kStateRunning);
  EXPECT_FALSE(second->dispatcher()->viewer()->isRenderPaused());

  activate(first);
  EXPECT_EQ(stateOf(first), CYServerConnection::kStateRunning);
  EXPECT_FALSE(first->dispatcher()->viewer()->isRenderPaused());
  stop(first);
  stop(second);
}

TEST_F(SceneXvncTest, WhatsNewNeverCoversARunningConnectionThatComesBackFromTheBackground) {
  CYScene* scene = connect();
  activate(scene);
  ASSERT_TRUE(openAndLogIn(scene, "vnc://" + peerAddress()));
  ASSERT_TRUE(waitForState(scene, CYServerConnection::kStateRunning));
  background(scene);
  ASSERT_EQ(stateOf(scene), CYServerConnection::kStatePaused);
  setWhatsNewShown(false);
  activate(scene);
  m_driver.advance(1);
  EXPECT_EQ(stateOf(scene), CYServerConnection::kStateRunning);
  for (UIViewController* shown : m_driver.presentedStack())
    EXPECT_STRNE(shown->className(), "UINavigationController") << "What's New is up";
  stop(scene);
}

TEST_F(SceneXvncTest, AProtectedWindowResumesItsConnectionOnlyAfterThePassword) {
  CYScene* scene = connect();
  activate(scene);
  ASSERT_TRUE(openAndLogIn(scene, "vnc://" + peerAddress()));
  ASSERT_TRUE(waitForState(scene, CYServerConnection::kStateRunning));
  protect();
  background(scene);
  EXPECT_TRUE(scene->isScreenLocked());
  m_probe->authenticates = false;
  activate(scene);
  m_driver.advance(1);
  EXPECT_EQ(m_probe->prompts, 1);
  EXPECT_EQ(stateOf(scene), CYServerConnection::kStatePaused) << "a refused passcode resumes nothing";
  m_probe->authenticates = true;
  scene->lockScreenView()->touchEnded();
  m_driver.advance(1);
  EXPECT_EQ(m_probe->prompts, 2);
  EXPECT_FALSE(scene->isScreenLocked());
  EXPECT_EQ(stateOf(scene), CYServerConnection::kStateRunning);
  stop(scene);
}

TEST_F(SceneXvncTest, AStoredLinkToAProtectedApplicationConnectsOnlyAfterThePasscode) {
  store("OFFICE", "office", "127.0.0.1", m_peer.port());
  protect();
  CYScene* scene = connect();
  EXPECT_TRUE(scene->isScreenLocked()) << "a protected application starts locked";
  scene->sceneOpenURLs(urls("calyra://stored?byName=OFFICE").get());
  m_probe->authenticates = false;
  activate(scene);
  m_driver.advance(1);
  EXPECT_EQ(m_probe->prompts, 1);
  EXPECT_FALSE(m_driver.alert()) << "nothing is acted on while locked";
  EXPECT_TRUE(scene->pendingOpenURL());
  m_probe->authenticates = true;
  scene->lockScreenView()->touchEnded();
  m_driver.advance(1);
  ASSERT_TRUE(m_driver.runUntil([&] { return m_driver.alert() && m_driver.alert()->title == "Open Link"; }, 2));
  ASSERT_TRUE(m_driver.tapAlertAction("Connect"));
  ASSERT_TRUE(loggedIn(scene));
  EXPECT_EQ(text(scene->dispatcher()->settingsCopy()->serverUid().get()), "OFFICE");
  stop(scene);
}

}  // namespace
}  // namespace scenes_test
