// The dispatcher's session side against the scripted connection: the
// session screen made at the login and brought up after the first frame,
// the tutorial, file transfer only, stops asked while a screen is still
// coming, the error alerts over the list and over a screen, and the
// thumbnail setting of cloud connections.

#include <gtest/gtest.h>

#include <cstring>

#include "app/serverlist/CYCloudComputer.h"
#include "app/settings/CYErrorMessages.h"
#include "app/settings/CYRecordDomains.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/RFBSettings.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "tests/shell/DispatcherTestSupport.h"

namespace shell_test {
namespace {

class DispatcherSessionTest : public DispatcherTest {
 protected:
  void setTutorialShown(bool shown) {
    ZUserDefaults::shared()->setObjectForKey(shown ? ZNumber::trueNumber().get() : nullptr,
                                             zString(CYDispatcher::kTutorialShownKey).get());
  }
  int count(ScriptedConnection* connection, const std::string& answer) {
    const std::vector<std::string> names = connection->log.names();
    return static_cast<int>(std::count(names.begin(), names.end(), answer));
  }
  bool viewerOnScreen() {
    for (UIViewController* controller : m_driver.presentedStack()) {
      if (controller == m_dispatcher->viewer().get() && controller->appearance() == UIAppearance::appeared) return true;
    }
    return false;
  }
  bool backAtRoot() { return m_driver.presentedStack().size() == 1 && !m_dispatcher->viewer(); }
  // Connects, logs in and waits for "Receiving screen...".
  ZSmartPtr<ScriptedConnection> loggedIn(RFBServerSettings* record) {
    const ZSmartPtr<ScriptedConnection> connection = connectScripted(record);
    if (!connection) return nullptr;
    fire(connection.get(), CYServerConnection::kStateAuthenticated, 1);
    if (!runUntil([&] { return alertIs("computer", "Receiving screen..."); })) return nullptr;
    return connection;
  }
  // A file-transfer-only connection past its login with its file client
  // ready.
  ZSmartPtr<ScriptedConnection> fileClientReady() {
    const ZSmartPtr<ScriptedConnection> connection =
        connectScripted(testRecord(RFBServerSettings::kConnectionTypeCYP).get(), CYDispatcher::kOptionFileTransferOnly);
    if (!connection) return nullptr;
    fire(connection.get(), CYServerConnection::kStateAuthenticated, 1);
    fire(connection.get(), CYServerConnection::kStateFileClientReady, 1);
    return connection;
  }
  // Then the first frame, and the session running on screen.
  ZSmartPtr<ScriptedConnection> running(RFBServerSettings* record) {
    const ZSmartPtr<ScriptedConnection> connection = loggedIn(record);
    if (!connection) return nullptr;
    fire(connection.get(), CYServerConnection::kStateFramebufferValid, 1);
    if (!runUntil([&] {
          return viewerOnScreen() &&
                 m_dispatcher->activeConnection()->connectionState() == CYServerConnection::kStateRunning;
        }))
      return nullptr;
    return connection;
  }
};

TEST_F(DispatcherSessionTest, TheScreenIsMadeAtTheLoginAndUpAfterTheFirstFrame) {
  ZSmartPtr<RFBServerSettings> record = testRecord(RFBServerSettings::kConnectionTypeRDP);
  const ZSmartPtr<ScriptedConnection> connection = connectScripted(record.get());
  ASSERT_TRUE(connection);
  fire(connection.get(), CYServerConnection::kStateAuthenticated, 1);
  m_driver.pump();
  EXPECT_TRUE(m_dispatcher->viewer()) << "made at once";
  EXPECT_EQ(count(connection.get(), "continueSession"), 0) << "the session waits for the alert";
  ASSERT_TRUE(runUntil([&] { return alertIs("computer", "Receiving screen..."); }));
  EXPECT_EQ(m_driver.alert()->actions, std::vector<std::string>{"Cancel"});
  ASSERT_TRUE(runUntil([&] { return count(connection.get(), "continueSession") == 1; }));
  EXPECT_EQ(m_dispatcher->viewer()->connection(), zCast<CYRemoteConnection>(connection));

  fire(connection.get(), CYServerConnection::kStateFramebufferValid, 1);
  ASSERT_TRUE(runUntil([&] { return viewerOnScreen(); })) << testing::PrintToString(m_driver.presentedClasses());
  EXPECT_EQ(m_driver.alertsPresented(), 0);
  EXPECT_EQ(m_dispatcher->viewer()->modalPresentationStyle(), kUIModalPresentationFullScreen);
  ASSERT_TRUE(runUntil(
      [&] { return m_dispatcher->activeConnection()->connectionState() == CYServerConnection::kStateRunning; }));

  m_dispatcher->viewer()->close();
  ASSERT_TRUE(runUntil([&] { return backAtRoot() && !m_dispatcher->hasActiveConnection(); }));
  EXPECT_EQ(connection->stops, 1);
  EXPECT_EQ(m_driver.alertsPresented(), 0);
}

TEST_F(DispatcherSessionTest, ASecondConnectDuringASessionClosesItsScreenFirst) {
  ZSmartPtr<RFBServerSettings> other = testRecord(RFBServerSettings::kConnectionTypeRDP);
  other->setObjectForKey(zString("other").get(), zString("name").get());
  const ZSmartPtr<ScriptedConnection> first = running(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
  ASSERT_TRUE(first);
  m_dispatcher->connect(other.get(), 0);
  ASSERT_TRUE(runUntil([&] { return alertIs("other", "Connecting to 127.0.0.1:3389..."); }))
      << testing::PrintToString(m_driver.presentedClasses());
  EXPECT_EQ(first->stops, 1);
  EXPECT_FALSE(m_dispatcher->viewer());
  EXPECT_EQ(m_driver.presentedStack().size(), 2u) << "the list with the new alert only";
  ASSERT_TRUE(runUntil([&] { return scripted() && scripted() != first; }));
}

TEST_F(DispatcherSessionTest, AServerThatScalesItsScreenIsAskedForTheViewersSize) {
  struct Case {
    const char* name;
    std::function<ZSmartPtr<RFBServerSettings>()> record;
    bool asked;
  };
  const auto apple = [](bool scaling) {
    return [scaling] {
      ZSmartPtr<RFBServerSettings> record = scriptedVNCRecord();
      record->setBoolForKey(false, zString("ssh.useTunnel").get());
      zCastBorrowed<RFBSettings>(record.get())->setServerType(zString("apple").get());
      zCastBorrowed<RFBSettings>(record.get())->setAppleServerScalingEnabled(scaling);
      return record;
    };
  };
  const Case cases[] = {
      {"Apple with server scaling", apple(true), true},
      {"Apple without", apple(false), false},
      {"VELA", [] { return testRecord(RFBServerSettings::kConnectionTypeCYP); }, true},
      {"RDP", [] { return testRecord(RFBServerSettings::kConnectionTypeRDP); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZSmartPtr<ScriptedConnection> connection = connectScripted(c.record().get());
    ASSERT_TRUE(connection);
    // A desktop twice as wide as the screen.
    const ZIntSize screen = CYViewer::viewerSizeWithSettings(nullptr, nullptr);
    connection->renderer()->setDesktopRect({0, 0, screen.width * 2, screen.height * 2});
    fire(connection.get(), CYServerConnection::kStateAuthenticated, 1);
    ASSERT_TRUE(runUntil([&] { return alertIs("computer", "Receiving screen..."); }));
    const std::vector<std::string> names = connection->log.names();
    const auto asked = std::find(names.begin(), names.end(), "setRemoteScale");
    EXPECT_EQ(asked != names.end(), c.asked);
    if (asked != names.end()) {
      EXPECT_EQ(connection->log.answers()[asked - names.begin()].detail, std::to_string(0.5));
    }
    m_dispatcher->closeActiveConnection(nullptr);
    ASSERT_TRUE(runUntil([&] { return m_driver.presentedStack().size() == 1; }));
  }
}

TEST_F(DispatcherSessionTest, CancelWhileTheScreenIsReceivedDropsTheConnectionAndTheUnshownScreen) {
  const ZSmartPtr<ScriptedConnection> connection = loggedIn(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
  ASSERT_TRUE(connection);
  ASSERT_TRUE(m_driver.tapAlertAction("Cancel"));
  ASSERT_TRUE(runUntil([&] { return !m_dispatcher->hasActiveConnection() && m_driver.alertsPresented() == 0; }));
  EXPECT_FALSE(m_dispatcher->viewer());
  EXPECT_EQ(connection->stops, 1);
}

TEST_F(DispatcherSessionTest, TheTutorialComesOnAFirstSessionUntilItIsClosedForGood) {
  setTutorialShown(false);
  for (const bool dontShowAgain : {false, true}) {
    SCOPED_TRACE(dontShowAgain);
    const ZSmartPtr<ScriptedConnection> connection = loggedIn(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
    ASSERT_TRUE(connection);
    fire(connection.get(), CYServerConnection::kStateFramebufferValid, 1);
    ASSERT_TRUE(runUntil([&] { return m_dispatcher->activeConnection()->connectionState() == 16; }));
    ASSERT_TRUE(m_dispatcher->viewer()->presentedViewController());
    auto* tips = static_cast<CYViewerTutorialController*>(
        m_dispatcher->viewer()->presentedViewController()->castTo(CYViewerTutorialController::kClassName));
    ASSERT_TRUE(tips);
    EXPECT_EQ(tips->modalPresentationStyle(), kUIModalPresentationFormSheet);
    tips->close(dontShowAgain);
    ASSERT_TRUE(runUntil([&] { return !m_dispatcher->viewer()->presentedViewController(); }));
    EXPECT_EQ(m_dispatcher->needShowTips(), !dontShowAgain);
    m_dispatcher->viewerRequestStop();
    ASSERT_TRUE(runUntil([&] { return backAtRoot(); }));
  }
  const ZSmartPtr<ScriptedConnection> later = running(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
  ASSERT_TRUE(later);
  EXPECT_FALSE(m_dispatcher->viewer()->presentedViewController()) << "no tutorial once closed for good";
}

TEST_F(DispatcherSessionTest, AStopWhileTheTutorialComesWaitsForItThenStops) {
  setTutorialShown(false);
  const ZSmartPtr<ScriptedConnection> connection = loggedIn(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
  ASSERT_TRUE(connection);
  fire(connection.get(), CYServerConnection::kStateFramebufferValid, 1);
  ASSERT_TRUE(runUntil([&] {
    const ZSmartPtr<CYViewer> viewer = m_dispatcher->viewer();
    return viewer && viewer->presentedViewController() && viewer->presentedViewController()->isBeingPresented();
  }));
  m_dispatcher->viewerRequestStop();
  m_driver.pump();
  EXPECT_TRUE(m_dispatcher->hasActiveConnection()) << "nothing is torn down half presented";
  EXPECT_EQ(connection->stops, 0);
  ASSERT_TRUE(runUntil([&] { return backAtRoot() && !m_dispatcher->hasActiveConnection(); }));
  EXPECT_EQ(connection->stops, 1);
  EXPECT_EQ(count(connection.get(), "continueSession"), 1) << "the session never went on to draw";
}

TEST_F(DispatcherSessionTest, FileTransferOnlyHasNoViewerAndItsScreenAtTheFileClient) {
  const ZSmartPtr<ScriptedConnection> connection =
      connectScripted(testRecord(RFBServerSettings::kConnectionTypeCYP).get(), CYDispatcher::kOptionFileTransferOnly);
  ASSERT_TRUE(connection);
  fire(connection.get(), CYServerConnection::kStateAuthenticated, 1);
  ASSERT_TRUE(runUntil([&] { return count(connection.get(), "continueSession") == 1; }));
  m_driver.advance(1);
  EXPECT_FALSE(m_dispatcher->viewer());
  EXPECT_FALSE(alertIs("computer", "Receiving screen..."));

  fire(connection.get(), CYServerConnection::kStateFileClientReady, 1);
  ASSERT_TRUE(runUntil([&] {
    const ZSmartPtr<CYFTMainController> screen = m_dispatcher->fileTransferController();
    return screen && screen->appearance() == UIAppearance::appeared;
  }));
  const ZSmartPtr<CYFTMainController> screen = m_dispatcher->fileTransferController();
  EXPECT_EQ(m_driver.alertsPresented(), 0);
  EXPECT_EQ(screen->modalPresentationStyle(), kUIModalPresentationFormSheet);
  EXPECT_TRUE(screen->isModalInPresentation());
  EXPECT_FALSE(m_dispatcher->viewer());
  screen->close();
  ASSERT_TRUE(runUntil([&] { return m_driver.presentedStack().size() == 1 && !m_dispatcher->hasActiveConnection(); }));
  EXPECT_FALSE(m_dispatcher->fileTransferController());
}

TEST_F(DispatcherSessionTest, AStopWhileTheFileTransferScreenComesWaitsForIt) {
  const ZSmartPtr<ScriptedConnection> connection = fileClientReady();
  ASSERT_TRUE(connection);
  ASSERT_TRUE(runUntil([&] {
    const ZSmartPtr<CYFTMainController> screen = m_dispatcher->fileTransferController();
    return screen && screen->isBeingPresented();
  }));
  m_dispatcher->viewerRequestStop();
  m_driver.pump();
  EXPECT_EQ(connection->stops, 0);
  ASSERT_TRUE(runUntil([&] { return m_driver.presentedStack().size() == 1 && !m_dispatcher->hasActiveConnection(); }));
  EXPECT_EQ(connection->stops, 1);
}

TEST_F(DispatcherSessionTest, OnAPhoneTheFormsAndScreensTakeThePhonesPresentation) {
  UIHostSettings::setCurrent(UIHostSettings::phone());
  const ZSmartPtr<ScriptedConnection> rdp = connectScripted(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
  ASSERT_TRUE(rdp);
  fire(rdp.get(), CYServerConnection::kStateRequestRDPAuth, 1);
  ASSERT_TRUE(runUntil([&] { return editor() != nullptr; }));
  EXPECT_EQ(m_driver.presentedStack().back()->modalPresentationStyle(), kUIModalPresentationAutomatic);
  m_dispatcher->closeActiveConnection(nullptr);
  ASSERT_TRUE(runUntil([&] { return m_driver.presentedStack().size() == 1; }));

  const ZSmartPtr<ScriptedConnection> files = fileClientReady();
  ASSERT_TRUE(files);
  ASSERT_TRUE(runUntil([&] { return m_dispatcher->fileTransferController() != nullptr; }));
  EXPECT_EQ(m_dispatcher->fileTransferController()->modalPresentationStyle(), kUIModalPresentationFullScreen);
  EXPECT_FALSE(m_dispatcher->fileTransferController()->isModalInPresentation());
}

// --- Errors

TEST_F(DispatcherSessionTest, AnEndWithoutAnErrorClosesTheSessionSilently) {
  const ZSmartPtr<ScriptedConnection> connection = running(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
  ASSERT_TRUE(connection);
  fire(connection.get(), CYServerConnection::kStateError, 0);
  ASSERT_TRUE(runUntil([&] { return backAtRoot() && !m_dispatcher->hasActiveConnection(); }));
  m_driver.advance(1);
  EXPECT_EQ(m_driver.alertsPresented(), 0);
}

TEST_F(DispatcherSessionTest, AnErrorBeforeAnyScreenIsShownOverTheListWithReconnect) {
  const ZSmartPtr<ScriptedConnection> first = connectScripted(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
  ASSERT_TRUE(first);
  fire(first.get(), CYServerConnection::kStateError, 3001);
  const std::string message = text(localizedErrorMessageForCode(-3001, zString("scripted failure").get()).get());
  ASSERT_TRUE(runUntil([&] { return alertIs("Error", message.c_str()); }));
  EXPECT_EQ(m_driver.alert()->actions, (std::vector<std::string>{"OK", "Reconnect"}));
  EXPECT_EQ(m_dispatcher->presentedAlert(), CYDispatcher::kAlertError);
  EXPECT_TRUE(m_dispatcher->hasActiveConnection()) << "kept until a button is picked";
  ASSERT_TRUE(m_driver.tapAlertAction("Reconnect"));
  ASSERT_TRUE(runUntil([&] { return scripted() && scripted() != first; }));
  ASSERT_TRUE(runUntil([&] { return alertIs("computer", "Connecting to 127.0.0.1:3389..."); }));
  EXPECT_EQ(first->stops, 1);
}

TEST_F(DispatcherSessionTest, ARecordNoSessionTakesFailsWithoutReconnect) {
  m_dispatcher->connect(testRecord("connectionTypeNobodyTakes").get(), 0);
  ASSERT_TRUE(runUntil([&] { return alertIs("Error", "Unknown connection type"); }));
  EXPECT_EQ(m_driver.alert()->actions, std::vector<std::string>{"OK"});
  ASSERT_TRUE(m_driver.tapAlertAction("OK"));
  ASSERT_TRUE(runUntil([&] { return !m_dispatcher->hasActiveConnection() && m_driver.alertsPresented() == 0; }));
}

TEST_F(DispatcherSessionTest, AnErrorDuringTheSessionIsShownOverItsScreen) {
  for (const char* button : {"Close", "Reconnect"}) {
    SCOPED_TRACE(button);
    const ZSmartPtr<ScriptedConnection> connection = running(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
    ASSERT_TRUE(connection);
    fire(connection.get(), CYServerConnection::kStateError, 3001);
    ASSERT_TRUE(runUntil([&] { return m_driver.alert() && m_driver.alert()->title == "Error"; }));
    EXPECT_EQ(m_driver.alert()->actions, (std::vector<std::string>{"Close", "Reconnect"}));
    EXPECT_EQ(m_dispatcher->presentedAlert(), CYDispatcher::kAlertViewerError);
    ASSERT_GE(m_driver.presentedStack().size(), 3u);
    EXPECT_EQ(m_driver.presentedStack()[1], m_dispatcher->viewer().get()) << "over the session's screen";
    ASSERT_TRUE(m_driver.tapAlertAction(button));
    if (std::string(button) == "Close") {
      ASSERT_TRUE(runUntil([&] { return backAtRoot() && !m_dispatcher->hasActiveConnection(); }));
      EXPECT_EQ(m_driver.alertsPresented(), 0);
    } else {
      ASSERT_TRUE(runUntil([&] { return scripted() && scripted() != connection; }));
      ASSERT_TRUE(runUntil([&] { return alertIs("computer", "Connecting to 127.0.0.1:3389..."); }));
      EXPECT_FALSE(m_dispatcher->viewer());
      m_dispatcher->closeActiveConnection(nullptr);
      ASSERT_TRUE(runUntil([&] { return m_driver.alertsPresented() == 0; }));
    }
  }
}

TEST_F(DispatcherSessionTest, AnErrorWhileTheTutorialIsUpIsShownOverIt) {
  setTutorialShown(false);
  const ZSmartPtr<ScriptedConnection> connection = loggedIn(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
  ASSERT_TRUE(connection);
  fire(connection.get(), CYServerConnection::kStateFramebufferValid, 1);
  ASSERT_TRUE(runUntil([&] { return m_dispatcher->activeConnection()->connectionState() == 16; }));
  fire(connection.get(), CYServerConnection::kStateError, 3001);
  ASSERT_TRUE(runUntil([&] { return m_driver.alert() && m_driver.alert()->title == "Error"; }))
      << testing::PrintToString(m_driver.presentedClasses());
  ASSERT_TRUE(m_driver.tapAlertAction("Close"));
  ASSERT_TRUE(runUntil([&] { return backAtRoot() && !m_dispatcher->hasActiveConnection(); }))
      << testing::PrintToString(m_driver.presentedClasses());
}

TEST_F(DispatcherSessionTest, AnErrorDuringFileTransferIsShownOverItsScreen) {
  const ZSmartPtr<ScriptedConnection> connection = fileClientReady();
  ASSERT_TRUE(connection);
  ASSERT_TRUE(runUntil([&] {
    const ZSmartPtr<CYFTMainController> screen = m_dispatcher->fileTransferController();
    return screen && screen->appearance() == UIAppearance::appeared;
  }));
  // The screen's own alert goes first.
  const ZSmartPtr<CYFTMainController> screen = m_dispatcher->fileTransferController();
  screen->presentViewController(
      UIAlertController::create(zString("Copy").get(), nullptr, kUIAlertControllerStyleAlert).get(), false, nullptr);
  m_driver.advance(1);
  fire(connection.get(), CYServerConnection::kStateError, 3001);
  ASSERT_TRUE(runUntil([&] { return m_driver.alert() && m_driver.alert()->title == "Error"; }));
  EXPECT_EQ(m_driver.presentedStack()[1], screen.get());
  EXPECT_EQ(m_driver.alertsPresented(), 1);
  ASSERT_TRUE(m_driver.tapAlertAction("Close"));
  ASSERT_TRUE(runUntil([&] { return m_driver.presentedStack().size() == 1 && !m_dispatcher->hasActiveConnection(); }));
}

// --- Pause and desktop sizes

TEST_F(DispatcherSessionTest, PauseAndResumeReachTheConnectionAndTheScreen) {
  const ZSmartPtr<ScriptedConnection> connection = running(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
  ASSERT_TRUE(connection);
  m_dispatcher->pauseActiveConnection();
  EXPECT_TRUE(m_dispatcher->viewer()->isRenderPaused());
  EXPECT_EQ(m_dispatcher->activeConnection()->connectionState(), CYServerConnection::kStatePaused);
  m_dispatcher->resumeActiveConnection();
  EXPECT_FALSE(m_dispatcher->viewer()->isRenderPaused());
  EXPECT_EQ(m_dispatcher->activeConnection()->connectionState(), CYServerConnection::kStateRunning);
}

TEST_F(DispatcherSessionTest, DesktopSizesAreTheScreensInTheAskedOrientation) {
  const ZSmartPtr<ScriptedConnection> connection =
      connectScripted(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
  ASSERT_TRUE(connection);
  CYServerConnection* server = m_dispatcher->activeConnection().get();
  ZIntSize portrait{}, landscape{}, current{}, pos{};
  m_dispatcher->serverConnectionRequestRDPFullscreenDesktopSize(server, &portrait, false);
  m_dispatcher->serverConnectionRequestRDPFullscreenDesktopSize(server, &landscape, true);
  m_dispatcher->serverConnectionRequestRDPCurrentDesktopSize(server, &current);
  m_dispatcher->serverConnectionRequestPOSDesktopSize(server, &pos, true);
  // A tablet's screen in points, less the 40-point panel.
  EXPECT_EQ(portrait, (ZIntSize{768, 984}));
  EXPECT_EQ(landscape, (ZIntSize{1024, 728}));
  EXPECT_EQ(pos.width, landscape.width);
  EXPECT_EQ(pos.height, landscape.height);
  EXPECT_GT(current.width * current.height, 0);
}

// --- The thumbnail setting

TEST_F(DispatcherSessionTest, ACloudConnectionStoresAThumbnailByItsComputersSetting) {
  ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(
      zString("Office").get(), zString(std::string("M1") + CYRecordDomains::kDefaultCloudDomainSuffix).get());
  info->addConnection(zString(RFBServerSettings::kConnectionTypeVNC).get(), 5900);
  m_list.list()->cloudComputersReceived(true, ZArray::createWithObject(info.get()).get());
  const ZSmartPtr<CYCloudComputer> computer =
      zCast<CYCloudComputer>(m_list.list()->serverWithMachineUID(zString("M1").get()));
  ASSERT_TRUE(computer);
  const ZSmartPtr<RFBServerSettings> subsetting = computer->settingsForConnection(
      zNew<CYServerInfoConnection>(zString(RFBServerSettings::kConnectionTypeVNC).get(), 5900, 0, 0).get());
  ASSERT_TRUE(subsetting && subsetting->boolForKey(zString("settings.isSubsetting").get()));
  for (const bool on : {false, true}) {
    computer->setStoreThumbnail(on);
    subsetting->setStoreThumbnail(!on);
    EXPECT_EQ(m_dispatcher->getStoreThumbnailSetting(subsetting.get()), on) << "its computer decides";
  }
  // The computer left the account.
  m_list.list()->cloudComputersReceived(true, ZArray::create().get());
  EXPECT_FALSE(m_dispatcher->getStoreThumbnailSetting(subsetting.get()));

  ZSmartPtr<RFBServerSettings> stored = testRecord(RFBServerSettings::kConnectionTypeVNC);
  for (const bool on : {false, true}) {
    stored->setStoreThumbnail(on);
    EXPECT_EQ(m_dispatcher->getStoreThumbnailSetting(stored.get()), on) << "a stored computer's own";
  }
}

}  // namespace
}  // namespace shell_test
