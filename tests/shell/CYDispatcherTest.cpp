// The dispatcher in the headless host: the "Connecting to" alert before the
// connection is made, Cancel, the alerts of states 1 and 2, replaced and
// late connections, and the target the first alert names.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app-settings/CYAppSettings.h"
#include "app/settings/CYAuthModelRDP.h"
#include "app/settings/RFBSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "app/shell/CYDispatcher.h"
#include "tests/shell/DispatcherTestSupport.h"

namespace shell_test {
namespace {

TEST_F(DispatcherTest, ConnectingAlertIsOnScreenBeforeTheConnectionIsMade) {
  ZSmartPtr<RFBServerSettings> record = testRecord(RFBServerSettings::kConnectionTypeRDP);
  record->setPort(3390);
  bool alertOnScreenAtStart = false;
  ScriptedConnection::s_onStart = [&] {
    alertOnScreenAtStart = alertIs("computer", "Connecting to 127.0.0.1:3390...");
  };
  m_dispatcher->connect(record.get(), 0);
  EXPECT_FALSE(m_dispatcher->hasActiveConnection()) << "nothing before the alert is up";
  ASSERT_TRUE(runUntil([&] { return m_dispatcher->hasActiveConnection(); }));
  EXPECT_TRUE(alertOnScreenAtStart);
  ASSERT_TRUE(m_driver.alert());
  EXPECT_EQ(m_driver.alert()->actions, std::vector<std::string>{"Cancel"});
  EXPECT_EQ(m_driver.alert()->styles, std::vector<UIAlertActionStyle>{kUIAlertActionStyleCancel});
  EXPECT_EQ(scripted()->starts, 1);
}

TEST_F(DispatcherTest, TheConnectionWorksOnAPrivateCopyOfTheRecord) {
  ZSmartPtr<RFBServerSettings> record = testRecord(RFBServerSettings::kConnectionTypeRDP);
  record->setObjectForKey(zString("uid-1").get(), zString("serverUid").get());
  m_list.list()->addOrUpdateServer(record.get(), false, nullptr);
  m_dispatcher->connect(record.get(), 0);
  ASSERT_TRUE(runUntil([&] { return m_dispatcher->hasActiveConnection(); }));
  EXPECT_NE(m_dispatcher->activeConnection()->settings().get(), record.get());
  EXPECT_EQ(m_dispatcher->activeConnection()->settings().get(), m_dispatcher->settingsCopy().get());
  const ZSmartPtr<ZMutableArray> history = m_list.list()->connectHistory();
  ASSERT_TRUE(history && history->count() > 0);
  EXPECT_EQ(text(history->objectAtIndexAs<ZString>(0).get()), "uid-1");
}

TEST_F(DispatcherTest, ClipboardSyncOffByDefaultTurnsItOffOnlyInTheCopy) {
  CYAppSettings::appSettings()->setSyncClipboardByDefault(false);
  ZSmartPtr<RFBServerSettings> record = testRecord(RFBServerSettings::kConnectionTypeRDP);
  record->setClipboardAutoSyncEnabled(true);
  const ZSmartPtr<ZDictionary> before = record->fullDictionary();
  m_dispatcher->connect(record.get(), 0);
  ASSERT_TRUE(runUntil([&] { return m_dispatcher->hasActiveConnection(); }));
  EXPECT_FALSE(m_dispatcher->settingsCopy()->isClipboardAutoSyncEnabled());
  EXPECT_FALSE(scripted()->settings()->isClipboardAutoSyncEnabled()) << "the connection runs with it off";
  EXPECT_TRUE(record->isClipboardAutoSyncEnabled());
  EXPECT_TRUE(record->fullDictionary()->isEqual(before.get())) << "the caller's record is unchanged";
}

TEST_F(DispatcherTest, CancelOnTheConnectingAlertDropsTheConnectionAndLeavesNoAlert) {
  m_dispatcher->connect(testRecord(RFBServerSettings::kConnectionTypeRDP).get(), 0);
  ASSERT_TRUE(runUntil([&] { return m_dispatcher->hasActiveConnection() && m_driver.alert(); }));
  const ZSmartPtr<ScriptedConnection> connection = scripted();
  ASSERT_TRUE(m_driver.tapAlertAction("Cancel"));
  ASSERT_TRUE(runUntil([&] { return !m_dispatcher->hasActiveConnection() && m_driver.alertsPresented() == 0; }));
  EXPECT_EQ(connection->stops, 1);
  EXPECT_EQ(connection->listenerCount(), 0u);
  m_driver.advance(1);
  EXPECT_EQ(m_driver.alertsPresented(), 0) << "no further alert";
}

TEST_F(DispatcherTest, SSHTunnelStateShowsItsAlert) {
  m_dispatcher->connect(scriptedVNCRecord().get(), 0);
  ASSERT_TRUE(runUntil([&] { return m_dispatcher->hasActiveConnection() && m_driver.alert(); }));
  std::thread([&] { scripted()->fireFor(CYServerConnection::kStateEstablishingSSHTunnel, 1); }).join();
  ASSERT_TRUE(runUntil([&] { return alertIs("computer", "Establishing SSH tunnel..."); }));
  EXPECT_EQ(m_driver.alert()->actions, std::vector<std::string>{"Cancel"});
  EXPECT_TRUE(m_dispatcher->hasActiveConnection());
}

TEST_F(DispatcherTest, VNCSecurityPromptWithoutTypesIsAnErrorWithoutReconnect) {
  m_dispatcher->connect(scriptedVNCRecord().get(), 0);
  ASSERT_TRUE(runUntil([&] { return m_dispatcher->hasActiveConnection() && m_driver.alert(); }));
  const ZSmartPtr<ScriptedConnection> connection = scripted();
  std::thread([&] { connection->requestSecurityType().fire(connection.get(), ZMutableArray::create().get()); }).join();
  ASSERT_TRUE(runUntil([&] { return alertIs("Error", "No available authentication types"); }));
  EXPECT_EQ(m_driver.alert()->actions, std::vector<std::string>{"OK"});
  EXPECT_EQ(m_dispatcher->presentedAlert(), CYDispatcher::kAlertError);
  ASSERT_TRUE(m_driver.tapAlertAction("OK"));
  ASSERT_TRUE(runUntil([&] { return !m_dispatcher->hasActiveConnection() && m_driver.alertsPresented() == 0; }));
  EXPECT_EQ(connection->stops, 1);
}

TEST_F(DispatcherTest, SecurityPromptOfOtherProtocolsIsNeverTheMissingTypesError) {
  m_dispatcher->connect(testRecord(RFBServerSettings::kConnectionTypeRDP).get(), 0);
  ASSERT_TRUE(runUntil([&] { return m_dispatcher->hasActiveConnection() && m_driver.alert(); }));
  const ZSmartPtr<ScriptedConnection> connection = scripted();
  std::thread([&] { connection->requestSecurityType().fire(connection.get(), ZMutableArray::create().get()); }).join();
  ASSERT_TRUE(runUntil([&] { return editor() != nullptr; })) << testing::PrintToString(m_driver.presentedClasses());
  EXPECT_TRUE(zCast<CYAuthModelRDP>(editor()->settings())) << "the record's own form, not the missing-types error";
  EXPECT_EQ(m_driver.alertsPresented(), 0);
}

TEST_F(DispatcherTest, RunningAndPausedStatesLeaveTheAlertUp) {
  m_dispatcher->connect(testRecord(RFBServerSettings::kConnectionTypeRDP).get(), 0);
  ASSERT_TRUE(runUntil([&] { return m_dispatcher->hasActiveConnection() && m_driver.alert(); }));
  m_dispatcher->serverConnectionDidChangeState(m_dispatcher->activeConnection().get(), 16);
  m_dispatcher->serverConnectionDidChangeState(m_dispatcher->activeConnection().get(), 17);
  m_driver.advance(1);
  EXPECT_TRUE(alertIs("computer", "Connecting to 127.0.0.1:3389..."));
}

TEST_F(DispatcherTest, DeclinedSessionRequestOffersReconnect) {
  m_dispatcher->connect(scriptedVNCRecord().get(), 0);
  ASSERT_TRUE(runUntil([&] { return m_dispatcher->hasActiveConnection() && m_driver.alert(); }));
  const ZSmartPtr<ScriptedConnection> first = scripted();
  std::thread([&] { first->fireFor(CYServerConnection::kStateAppleSessionDeclined, 1); }).join();
  ASSERT_TRUE(runUntil([&] { return alertIs("Error", "Your request was declined"); }));
  EXPECT_EQ(m_driver.alert()->actions, (std::vector<std::string>{"OK", "Reconnect"}));
  ASSERT_TRUE(m_driver.tapAlertAction("Reconnect"));
  ASSERT_TRUE(runUntil([&] { return m_dispatcher->hasActiveConnection() && scripted() != first; }));
  EXPECT_EQ(first->stops, 1);
  EXPECT_TRUE(alertIs("computer", "Connecting to 127.0.0.1:5900..."));
}

TEST_F(DispatcherTest, ASecondConnectDuringTheConnectingAlertReplacesCopyAndConnection) {
  ZSmartPtr<RFBServerSettings> first = testRecord(RFBServerSettings::kConnectionTypeRDP);
  first->setObjectForKey(zString("first").get(), zString("name").get());
  ZSmartPtr<RFBServerSettings> second = testRecord(RFBServerSettings::kConnectionTypeRDP);
  second->setObjectForKey(zString("second").get(), zString("name").get());
  int starts = 0;
  ScriptedConnection::s_onStart = [&] { ++starts; };
  m_dispatcher->connect(first.get(), 0);
  m_dispatcher->connect(second.get(), 0);
  ASSERT_TRUE(runUntil([&] { return m_dispatcher->hasActiveConnection() && m_driver.alert(); }));
  m_driver.advance(1);
  EXPECT_EQ(starts, 1) << "only the second is made";
  EXPECT_EQ(m_driver.alert()->title, "second");
  EXPECT_EQ(text(m_dispatcher->activeConnection()->settings()->stringForKey(zString("name").get()).get()), "second");

  // With the connection made, a third connect closes it first.
  const ZSmartPtr<CYServerConnection> replaced = m_dispatcher->activeConnection();
  const ZSmartPtr<ScriptedConnection> replacedConnection = scripted();
  m_dispatcher->connect(first.get(), 0);
  ASSERT_TRUE(
      runUntil([&] { return m_dispatcher->activeConnection() && m_dispatcher->activeConnection() != replaced; }));
  EXPECT_EQ(replacedConnection->stops, 1);
  EXPECT_EQ(starts, 2);
  ASSERT_TRUE(runUntil([&] { return alertIs("first", "Connecting to 127.0.0.1:3389..."); }));

  // A late state of the replaced one changes nothing.
  m_dispatcher->serverConnectionDidChangeState(replaced.get(), CYServerConnection::kStateEstablishingSSHTunnel);
  m_driver.advance(1);
  EXPECT_TRUE(alertIs("first", "Connecting to 127.0.0.1:3389..."));
}

TEST_F(DispatcherTest, ConnectingMessageNamesWhatIsReachedFirst) {
  ZSmartPtr<SSHServerSettings> withHost = SSHServerSettings::create(m_list.keychain());
  withHost->setObjectForKey(zString("ssh.example").get(), zString("ssh.tunnelHost").get());
  withHost->setIntForKey(2222, zString("ssh.tunnelPort").get());
  withHost->setObjectForKey(zString("admin").get(), zString("ssh.tunnelUsername").get());
  m_list.list()->storeSSHServer(withHost.get(), false);
  ZSmartPtr<SSHServerSettings> withoutHost = SSHServerSettings::create(m_list.keychain());
  withoutHost->setObjectForKey(zString("admin").get(), zString("ssh.tunnelUsername").get());
  m_list.list()->storeSSHServer(withoutHost.get(), false);
  const auto uidOf = [](SSHServerSettings* server) { return server->stringForKey(zString("ssh.tunnelUID").get()); };

  struct Case {
    const char* name;
    std::function<void(RFBServerSettings*)> change;
    const char* message;
  };
  const Case cases[] = {
      {"plain", [](RFBServerSettings*) {}, "Connecting to 127.0.0.1:5900..."},
      {"own port", [](RFBServerSettings* r) { r->setPort(5901); }, "Connecting to 127.0.0.1:5901..."},
      {"stored SSH server",
       [&](RFBServerSettings* r) { r->setObjectForKey(uidOf(withHost.get()).get(), zString("ssh.tunnelUID").get()); },
       "Connecting to ssh.example:2222..."},
      {"stored SSH server without host",
       [&](RFBServerSettings* r) {
         r->setObjectForKey(uidOf(withoutHost.get()).get(), zString("ssh.tunnelUID").get());
       },
       "Connecting to 127.0.0.1:22..."},
      {"own tunnel keys",
       [](RFBServerSettings* r) {
         r->setBoolForKey(true, zString("ssh.useTunnel").get());
         r->setObjectForKey(zString("ssh.example").get(), zString("ssh.tunnelHost").get());
       },
       "Connecting to 127.0.0.1:5900..."},
      {"local agent", [](RFBServerSettings* r) { r->setAgentKind(zString(RFBServerSettings::kAgentLocal).get()); },
       "Connecting to 127.0.0.1:5900..."},
      {"unknown agent kind",
       [](RFBServerSettings* r) {
         r->setObjectForKey(zString("agent.other").get(), zString("agent.useAgentKind").get());
       },
       nullptr},
  };
  for (const Case& c : cases) {
    ZSmartPtr<RFBServerSettings> record = testRecord(RFBServerSettings::kConnectionTypeVNC);
    c.change(record.get());
    const ZSmartPtr<ZString> message = CYDispatcher::connectingMessage(record.get(), m_list.list());
    if (c.message) {
      EXPECT_EQ(text(message.get()), c.message) << c.name;
    } else {
      EXPECT_FALSE(message) << c.name << ": " << text(message.get());
    }
  }
  ZSmartPtr<RFBServerSettings> cloud = RFBServerSettings::createForCloudComputer(
      zString(RFBServerSettings::kConnectionTypeVNC).get(), zString("M1 computer").get(), zString("M1").get(), nullptr);
  EXPECT_EQ(text(CYDispatcher::connectingMessage(cloud.get(), m_list.list()).get()), "Connecting to M1...");
}

TEST_F(DispatcherTest, NoMessageForARecordWithoutAgentKind) {
  ZSmartPtr<RFBServerSettings> record = testRecord(RFBServerSettings::kConnectionTypeRDP);
  record->setObjectForKey(zString("agent.other").get(), zString("agent.useAgentKind").get());
  m_dispatcher->connect(record.get(), 0);
  ASSERT_TRUE(runUntil([&] { return m_dispatcher->hasActiveConnection() && m_driver.alert(); }));
  EXPECT_EQ(m_driver.alert()->title, "computer");
  EXPECT_EQ(m_driver.alert()->message, "");
}

TEST_F(DispatcherTest, DestroyingTheDispatcherDismissesItsAlert) {
  m_dispatcher->connect(testRecord(RFBServerSettings::kConnectionTypeRDP).get(), 0);
  ASSERT_TRUE(runUntil([&] { return m_dispatcher->hasActiveConnection() && m_driver.alert(); }));
  m_dispatcher->stopViewerAnimated(false);
  m_dispatcher = CYDispatcher::create(m_list.list(), m_scene.get());
  ASSERT_TRUE(runUntil([&] { return m_driver.alertsPresented() == 0; }));
}

TEST_F(DispatcherXvncTest, CancelClosesTheConnectionXvncSees) {
  const ZSmartPtr<RFBServerSettings> record = startPeer(XvncOptions::Security::kVncAuth);
  ASSERT_TRUE(record);
  m_dispatcher->connect(record.get(), 0);
  const std::string expected = "Connecting to 127.0.0.1:" + std::to_string(m_peer.port()) + "...";
  ASSERT_TRUE(runUntil([&] { return alertIs("computer", expected.c_str()) && m_dispatcher->hasActiveConnection(); }));
  // Xvnc has the client; the loop does not run meanwhile, so the alert is
  // still the connecting one when Cancel is tapped, whatever the session
  // asks next.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (m_peer.output().find("accepted") == std::string::npos && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_NE(m_peer.output().find("accepted"), std::string::npos) << m_peer.output();
  ASSERT_TRUE(m_driver.tapAlertAction("Cancel"));
  ASSERT_TRUE(runUntil([&] {
    return !m_dispatcher->hasActiveConnection() && m_driver.alertsPresented() == 0 &&
           m_driver.presentedStack().size() == 1;
  }));
  ASSERT_TRUE(m_driver.runUntil([&] { return m_peer.output().find("closed") != std::string::npos; }))
      << m_peer.output();
  m_driver.advance(1);
  EXPECT_EQ(m_driver.presentedStack().size(), 1u) << "no alert, no form";
}

TEST_F(DispatcherXvncTest, CancellingTheCredentialFormClosesTheConnectionWithoutAnAlert) {
  const ZSmartPtr<RFBServerSettings> record = startPeer(XvncOptions::Security::kVncAuth);
  ASSERT_TRUE(record);
  m_dispatcher->connect(record.get(), 0);
  ASSERT_TRUE(runUntil([&] { return editor() != nullptr; })) << testing::PrintToString(m_driver.presentedClasses());
  EXPECT_TRUE(m_dispatcher->isAuthControllerActive());
  ASSERT_TRUE(m_driver.tapBarButton("Cancel"));
  ASSERT_TRUE(runUntil([&] { return !m_dispatcher->hasActiveConnection() && m_driver.presentedStack().size() == 1; }));
  EXPECT_FALSE(m_dispatcher->isAuthControllerActive());
  ASSERT_TRUE(m_driver.runUntil([&] { return m_peer.output().find("closed") != std::string::npos; }))
      << m_peer.output();
  m_driver.advance(1);
  EXPECT_EQ(m_driver.alertsPresented(), 0);
}

TEST_F(DispatcherXvncTest, NoneSecurityReachesAuthenticationWithoutAPrompt) {
  const ZSmartPtr<RFBServerSettings> record = startPeer(XvncOptions::Security::kNone);
  ASSERT_TRUE(record);
  LogCapture log;
  m_dispatcher->connect(record.get(), 0);
  ASSERT_TRUE(runUntil([&] { return log.text().find("connection state 14.") != std::string::npos; }));
  EXPECT_EQ(log.text().find("connection state 2."), std::string::npos);
}

}  // namespace
}  // namespace shell_test
