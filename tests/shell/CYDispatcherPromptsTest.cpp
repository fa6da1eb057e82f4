// The dispatcher's prompts against the scripted connection: the credential
// forms of every protocol and of the tunnel and gateway with the answers they
// give, the Apple and VELA session questions, the certificate and host-key
// questions, and the failed login with its Reconnect.

#include <gtest/gtest.h>

#include "app/settings/CYAuthModelCYP.h"
#include "app/settings/CYAuthModelRDGateway.h"
#include "app/settings/CYAuthModelRDP.h"
#include "app/settings/CYAuthModelRFB.h"
#include "app/settings/CYAuthModelSSHTunnel.h"
#include "app/settings/CYErrorMessages.h"
#include "app/settings/SSHServerSettings.h"
#include "foundation/ZDictionary.h"
#include "tests/shell/DispatcherTestSupport.h"

namespace shell_test {
namespace {

ZSmartPtr<ZObject> textValue(const char* value) { return zString(value); }
ZSmartPtr<ZObject> number(int32_t value) { return ZNumber::numberWithInt(value); }

class DispatcherPromptTest : public DispatcherTest {
 protected:
  ZSmartPtr<TestSSHConnector> sshConnector(ScriptedConnection* connection) {
    const ZSmartPtr<CYRemoteConnector> connector = connection->connector();
    return connector ? zCast<TestSSHConnector>(connector->sshConnector()) : nullptr;
  }
  // The answers the scripted session and its SSH connector got, in order.
  std::vector<Answer> answers(ScriptedConnection* connection) {
    std::vector<Answer> all = connection->log.answers();
    if (const ZSmartPtr<TestSSHConnector> ssh = sshConnector(connection)) {
      for (const Answer& answer : ssh->log.answers()) all.push_back(answer);
    }
    return all;
  }
};

struct FormCase {
  const char* name;
  std::function<ZSmartPtr<RFBServerSettings>()> record;
  int32_t state;
  int64_t index;
  const char* formClass;
  std::map<std::string, ZSmartPtr<ZObject>> values;
  const char* answer;
  const char* detail;
};

TEST_F(DispatcherPromptTest, EachCredentialFormGivesItsAnswerOnceAuthenticatingIsOnScreen) {
  const auto tunnelRecord = [](const char* authType) {
    return [authType] {
      ZSmartPtr<RFBServerSettings> record = scriptedVNCRecord();
      record->setObjectForKey(zString(authType).get(), zString("ssh.tunnelAuthType").get());
      return record;
    };
  };
  const FormCase cases[] = {
      {"VNC password",
       scriptedVNCRecord,
       CYServerConnection::kStateRequestSecurityType,
       1,
       CYAuthModelRFB::kClassName,
       {{"securityType", number(2)}, {"vncPassword", textValue(" pass word ")}, {"needStoreAuth", number(1)}},
       "continueWithSecurityType",
       "2 (null)  pass word  1"},
      {"RDP login",
       [] { return testRecord(RFBServerSettings::kConnectionTypeRDP); },
       CYServerConnection::kStateRequestRDPAuth,
       1,
       CYAuthModelRDP::kClassName,
       {{"rdp.username", textValue("ann")},
        {"rdp.password", textValue("pw")},
        {"rdp.domain", textValue("DOM")},
        {"rdp.needStoreAuth", number(0)}},
       "continueWithRDPAuth",
       "ann pw DOM 0"},
      {"RD gateway login",
       [] {
         ZSmartPtr<RFBServerSettings> record = testRecord(RFBServerSettings::kConnectionTypeRDP);
         record->setBoolForKey(true, zString("rdp.tsgEnabled").get());
         record->setObjectForKey(zString("gateway.example").get(), zString("rdp.tsgHost").get());
         return record;
       },
       CYServerConnection::kStateRequestRDPGatewayAuth,
       1,
       CYAuthModelRDGateway::kClassName,
       {{"rdp.tsgUsername", textValue("gw")}, {"rdp.tsgPassword", textValue("gp")}, {"rdp.tsgDomain", textValue("GD")}},
       "continueWithGatewayAuth",
       "gw gp GD"},
      {"VELA system logon",
       [] { return testRecord(RFBServerSettings::kConnectionTypeCYP); },
       CYServerConnection::kStateRequestCYPAuthType,
       6,
       CYAuthModelCYP::kClassName,
       {{"cyp.authType", number(6)},
        {"cyp.username", textValue("vu")},
        {"cyp.password", textValue("vp")},
        {"cyp.needStoreAuth", number(1)}},
       "continueWithCYPAuth",
       "6 vu vp 1"},
      {"SSH password",
       tunnelRecord(SSHServerSettings::kAuthTypePassword),
       CYServerConnection::kStateRequestSSHPassword,
       1,
       CYAuthModelSSHTunnel::kClassName,
       {{"ssh.tunnelPassword", textValue("tp")}},
       "continueWithPassword",
       "tp"},
      {"SSH passphrase",
       tunnelRecord(SSHServerSettings::kAuthTypePublicKey),
       CYServerConnection::kStateRequestSSHPassphrase,
       1,
       CYAuthModelSSHTunnel::kClassName,
       {{"ssh.tunnelPublicKeyPassphrase", textValue("kp")}},
       "continueWithPrivateKeyPassphrase",
       "kp"},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ZSmartPtr<ScriptedConnection> connection = connectScripted(c.record().get());
    ASSERT_TRUE(connection);
    fire(connection.get(), c.state, c.index);
    ASSERT_TRUE(runUntil([&] { return editor() != nullptr; })) << testing::PrintToString(m_driver.presentedClasses());
    EXPECT_EQ(m_driver.alertsPresented(), 0) << "the form replaces the connecting alert";
    EXPECT_TRUE(editor()->settings()->castTo(c.formClass)) << editor()->settings()->className();
    EXPECT_EQ(UIDriver::text(editor()->title()), "computer");
    EXPECT_EQ(m_driver.presentedStack().back()->modalPresentationStyle(), kUIModalPresentationFormSheet);
    EXPECT_TRUE(m_dispatcher->isAuthControllerActive());
    finishForm(c.values);
    m_driver.pump();
    EXPECT_TRUE(answers(connection.get()).empty()) << "no answer before the alert is on screen";
    ASSERT_TRUE(runUntil([&] { return alertIs("computer", "Authenticating..."); }));
    EXPECT_FALSE(m_dispatcher->isAuthControllerActive());
    ASSERT_TRUE(runUntil([&] { return !answers(connection.get()).empty(); }));
    const std::vector<Answer> given = answers(connection.get());
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].name, c.answer);
    EXPECT_EQ(given[0].detail.substr(0, std::string(c.detail).size()), c.detail);
    m_dispatcher->closeActiveConnection(nullptr);
    ASSERT_TRUE(runUntil([&] { return m_driver.alertsPresented() == 0; }));
  }
}

TEST_F(DispatcherPromptTest, TheFormOfAConnectionThatWentGivesNoAnswer) {
  const ZSmartPtr<ScriptedConnection> connection =
      connectScripted(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
  ASSERT_TRUE(connection);
  fire(connection.get(), CYServerConnection::kStateRequestRDPAuth, 1);
  ASSERT_TRUE(runUntil([&] { return editor() != nullptr; }));
  CYSettingsController* form = editor();
  m_dispatcher->dropActiveConnection();
  form->settings()->setObjectForKey(zString("pw").get(), zString("rdp.password").get());
  m_dispatcher->settingsControllerDidFinish(form);
  ASSERT_TRUE(runUntil([&] { return m_driver.presentedStack().size() == 1; }));
  m_driver.advance(1);
  EXPECT_EQ(m_driver.alertsPresented(), 0);
  EXPECT_TRUE(answers(connection.get()).empty());
  EXPECT_FALSE(m_dispatcher->settingsCopy()->stringForKey(zString("rdp.password").get()));
}

TEST_F(DispatcherPromptTest, AVELAServerWithoutAUsableTypeFailsWithoutReconnect) {
  for (int64_t type : {4, 9}) {
    const ZSmartPtr<ScriptedConnection> connection =
        connectScripted(testRecord(RFBServerSettings::kConnectionTypeCYP).get());
    ASSERT_TRUE(connection);
    fire(connection.get(), CYServerConnection::kStateRequestCYPAuthType, type);
    ASSERT_TRUE(runUntil([&] { return alertIs("Error", "No available authentication types"); })) << type;
    EXPECT_EQ(m_driver.alert()->actions, std::vector<std::string>{"OK"});
    ASSERT_TRUE(m_driver.tapAlertAction("OK"));
    ASSERT_TRUE(runUntil([&] { return !m_dispatcher->hasActiveConnection() && m_driver.alertsPresented() == 0; }));
  }
}

TEST_F(DispatcherPromptTest, ALoginNoFormCanAskForFailsInsteadOfWaiting) {
  const ZSmartPtr<ScriptedConnection> connection = connectScripted(testRecord().get());
  ASSERT_TRUE(connection);
  fire(connection.get(), CYServerConnection::kStateRequestRDPAuth, 1);
  ASSERT_TRUE(runUntil([&] { return alertIs("Error", "No available authentication types"); }));
  EXPECT_EQ(m_driver.alert()->actions, std::vector<std::string>{"OK"});
  EXPECT_FALSE(m_dispatcher->isAuthControllerActive());
}

TEST_F(DispatcherPromptTest, AnErrorWhileAFormAsksTakesTheFormDownAndShowsItself) {
  const ZSmartPtr<ScriptedConnection> connection =
      connectScripted(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
  ASSERT_TRUE(connection);
  fire(connection.get(), CYServerConnection::kStateRequestRDPAuth, 1);
  ASSERT_TRUE(runUntil([&] { return editor() != nullptr; }));
  fire(connection.get(), CYServerConnection::kStateError, 3001);
  ASSERT_TRUE(runUntil([&] { return m_driver.alert() && m_driver.alert()->title == "Error"; }))
      << testing::PrintToString(m_driver.presentedClasses());
  EXPECT_EQ(m_driver.presentedStack().size(), 2u) << "the list and the alert, no form";
  EXPECT_FALSE(m_dispatcher->isAuthControllerActive());
  ASSERT_TRUE(m_driver.tapAlertAction("OK"));
  ASSERT_TRUE(runUntil([&] { return !m_dispatcher->hasActiveConnection() && m_driver.presentedStack().size() == 1; }));
}

TEST_F(DispatcherPromptTest, TheAppleSessionQuestionOffersSharingOrASessionOfItsOwn) {
  struct Case {
    int64_t index;  // odd: the server would ask its user
    const char* first;
    const char* tap;
    const char* answer;
  };
  const Case cases[] = {{1, "Ask to share display", "Ask to share display", "0"},
                        {2, "Share display", "Log in without interrupting", "1"}};
  for (const Case& c : cases) {
    const ZSmartPtr<ScriptedConnection> connection = connectScripted(scriptedVNCRecord().get());
    ASSERT_TRUE(connection);
    fire(connection.get(), CYServerConnection::kStateRequestAppleSession, c.index);
    ASSERT_TRUE(runUntil([&] { return alertIs("Select Session", ""); }));
    EXPECT_EQ(m_driver.alert()->actions, (std::vector<std::string>{c.first, "Log in without interrupting", "Cancel"}));
    EXPECT_EQ(m_driver.alert()->styles,
              (std::vector<UIAlertActionStyle>{kUIAlertActionStyleDefault, kUIAlertActionStyleDefault,
                                               kUIAlertActionStyleCancel}));
    EXPECT_EQ(m_dispatcher->presentedAlert(), CYDispatcher::kAlertAppleSession);
    ASSERT_TRUE(m_driver.tapAlertAction(c.tap));
    ASSERT_TRUE(runUntil([&] { return !connection->log.names().empty(); }));
    EXPECT_TRUE(alertIs("computer", "Authenticating..."));
    EXPECT_EQ(connection->log.answers()[0].name, "continueWithSessionSelect");
    EXPECT_EQ(connection->log.answers()[0].detail, c.answer);
    m_dispatcher->closeActiveConnection(nullptr);
    ASSERT_TRUE(runUntil([&] { return m_driver.alertsPresented() == 0; }));
  }
}

TEST_F(DispatcherPromptTest, WaitingForTheRemoteUserThenDeclined) {
  const ZSmartPtr<ScriptedConnection> connection = connectScripted(scriptedVNCRecord().get());
  ASSERT_TRUE(connection);
  fire(connection.get(), CYServerConnection::kStateWaitAppleSession, 1);
  ASSERT_TRUE(runUntil([&] { return alertIs("Waiting", "Waiting for session confirmation"); }));
  EXPECT_EQ(m_driver.alert()->actions, std::vector<std::string>{"Cancel"});
  m_driver.advance(1);
  EXPECT_TRUE(alertIs("Waiting", "Waiting for session confirmation")) << "it stays until the next state";
  EXPECT_TRUE(connection->log.names().empty());
  fire(connection.get(), CYServerConnection::kStateAppleSessionDeclined, 1);
  ASSERT_TRUE(runUntil([&] { return alertIs("Error", "Your request was declined"); }));
  EXPECT_EQ(m_dispatcher->presentedAlert(), CYDispatcher::kAlertDeclined);
}

// --- Certificates

TEST_F(DispatcherPromptTest, CertificateTextsShowNullForWhatTheCertificateLacks) {
  const ZSmartPtr<TestCertificate> certificate(new TestCertificate("c1"));
  const std::string fingerprint = text(certificate->fingerprintText().get());
  EXPECT_EQ(text(CYDispatcher::certificateMessage(zString("h1").get(), certificate.get(), false).get()),
            "The certificate for host 'h1' cannot be verified back to root certificate.\nName: c1\nIssuer:(null)\n"
            "Fingerprint:\n" +
                fingerprint + "\n\n");
  EXPECT_EQ(text(CYDispatcher::certificateMessage(zString("h1").get(), certificate.get(), true).get()),
            "Certificate has changed for host 'h1'. New certificate:\nName: c1\nIssuer:(null)\nFingerprint:\n" +
                fingerprint + "\n\n");
}

TEST_F(DispatcherPromptTest, TheCertificateQuestionHasItsTitleAndButtons) {
  for (int64_t index : {1, 2}) {
    const ZSmartPtr<ScriptedConnection> connection =
        connectScripted(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
    ASSERT_TRUE(connection);
    fire(connection.get(), CYServerConnection::kStateRequestRDPCertificate, index);
    const char* title = index == 1 ? "Warning" : "Accept Certificate";
    ASSERT_TRUE(runUntil([&] { return m_driver.alert() && m_driver.alert()->title == title; })) << index;
    EXPECT_EQ(m_driver.alert()->actions, (std::vector<std::string>{"Cancel", "Accept"}));
    EXPECT_EQ(m_driver.alert()->styles,
              (std::vector<UIAlertActionStyle>{kUIAlertActionStyleCancel, kUIAlertActionStyleDefault}));
    EXPECT_EQ(m_dispatcher->presentedAlert(), CYDispatcher::kAlertCertificate);
    ASSERT_TRUE(m_driver.tapAlertAction("Cancel"));
    ASSERT_TRUE(runUntil([&] { return !m_dispatcher->hasActiveConnection() && m_driver.alertsPresented() == 0; }));
    EXPECT_TRUE(connection->log.names().empty()) << "Cancel accepts nothing";
  }
}

TEST_F(DispatcherPromptTest, AcceptAnswersOnceAndOnlyForTheCertificateTheUserWasShown) {
  const ZSmartPtr<ScriptedConnection> connection =
      connectScripted(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
  ASSERT_TRUE(connection);
  fire(connection.get(), CYServerConnection::kStateRequestRDPCertificate, 2);
  ASSERT_TRUE(runUntil([&] { return m_driver.alert() && m_driver.alert()->title == "Accept Certificate"; }));
  // Accept is tapped; while that alert goes, the session asks about another
  // certificate. The tap answered a question no longer asked.
  ASSERT_TRUE(m_driver.tapAlertAction("Accept"));
  fire(connection.get(), CYServerConnection::kStateRequestRDPCertificate, 4);
  ASSERT_TRUE(
      runUntil([&] { return m_driver.alert() && m_driver.alert()->message.find("host 'h4'") != std::string::npos; }));
  m_driver.advance(1);
  EXPECT_TRUE(connection->log.names().empty()) << "c2 was never accepted, c4 not yet";
  EXPECT_NE(m_driver.alert()->message.find("host 'h4'"), std::string::npos);

  ASSERT_TRUE(m_driver.tapAlertAction("Accept"));
  ASSERT_TRUE(runUntil([&] { return alertIs("computer", "Authenticating..."); }));
  ASSERT_TRUE(runUntil([&] { return !connection->log.names().empty(); }));
  m_driver.advance(1);
  const std::vector<Answer> given = connection->log.answers();
  ASSERT_EQ(given.size(), 1u);
  EXPECT_EQ(given[0].name, "acceptCertificate");
  EXPECT_EQ(given[0].detail, "c4");
}

// --- VELA sessions

ZSmartPtr<ZDictionary> session(std::map<std::string, ZSmartPtr<ZObject>> values) {
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  for (const auto& [key, value] : values) dictionary->setObjectForKey(value.get(), zString(key).get());
  return dictionary;
}

TEST(DispatcherSessionTitles, EachSessionIsNamedByItsUsers) {
  const ZSmartPtr<ZObject> yes = ZNumber::trueNumber();
  struct Case {
    std::map<std::string, ZSmartPtr<ZObject>> values;
    const char* title;
  };
  const Case cases[] = {
      {{{"sessionID", textValue("__newSession__")}, {"username", textValue("u")}, {"isConsole", yes}},
       "Create new session"},
      {{{"sessionID", textValue("1")},
        {"domain", textValue("D")},
        {"username", textValue("u")},
        {"longUsername", textValue("Ann User")}},
       "Ann User (D\\u)"},
      {{{"sessionID", textValue("2")}, {"username", textValue("u")}, {"longUsername", textValue("u")}}, "\"u\""},
      {{{"sessionID", textValue("3")}, {"username", textValue("u")}}, "\"u\""},
      {{{"sessionID", textValue("4")}, {"domain", textValue("D")}, {"username", textValue("u")}}, "\"D\\u\""},
      {{{"sessionID", textValue("5")}, {"longUsername", textValue("Ann User")}}, "Ann User ()"},
      {{{"sessionID", textValue("6")}, {"username", textValue("u")}, {"isConsole", yes}}, "\"u\" on console"},
      {{{"sessionID", textValue("7")}}, ""},
      {{{"sessionID", textValue("8")}, {"isConsole", yes}}, " on console"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(CYDispatcher::sessionButtonTitle(session(c.values).get()).get()), c.title);
  }
}

TEST_F(DispatcherPromptTest, APickedVELASessionIsSelectedOnceItsAlertIsUp) {
  const ZSmartPtr<ScriptedConnection> connection =
      connectScripted(testRecord(RFBServerSettings::kConnectionTypeCYP).get());
  ASSERT_TRUE(connection);
  ZSmartPtr<ZMutableArray> sessions = ZMutableArray::create();
  sessions->addObject(session({{"sessionID", textValue("__newSession__")}}).get());
  sessions->addObject(session({{"sessionID", textValue("s7")}, {"username", textValue("u")}}).get());
  std::thread([&] {
    connection->MCYRemoteConnectionCYP::requestSessionSelect().fire(connection.get(), sessions.get());
  }).join();
  ASSERT_TRUE(runUntil([&] { return alertIs("Select Session", ""); }));
  EXPECT_EQ(m_driver.alert()->actions, (std::vector<std::string>{"Cancel", "Create new session", "\"u\""}));
  EXPECT_EQ(m_dispatcher->presentedAlert(), CYDispatcher::kAlertCYPSessions);
  ASSERT_TRUE(m_driver.tapAlertAction("\"u\""));
  ASSERT_TRUE(runUntil([&] { return alertIs("computer", "Selecting session..."); }));
  ASSERT_TRUE(runUntil([&] { return !connection->log.names().empty(); }));
  EXPECT_EQ(connection->log.answers()[0].name, "continueWithSession");
  EXPECT_EQ(connection->log.answers()[0].detail, "s7");
}

// --- Host keys

TEST_F(DispatcherPromptTest, AFirstSeenHostKeyIsTrustedOnlyByTrust) {
  for (const char* tap : {"Cancel", "Trust"}) {
    SCOPED_TRACE(tap);
    const ZSmartPtr<ScriptedConnection> connection = connectScripted(scriptedVNCRecord().get());
    ASSERT_TRUE(connection);
    const ZSmartPtr<TestSSHConnector> ssh = sshConnector(connection.get());
    ASSERT_TRUE(ssh);
    fire(connection.get(), CYServerConnection::kStateTrustQuestion, 3);
    ASSERT_TRUE(runUntil([&] { return m_driver.alert() && m_driver.alert()->title == "Unknown Host Key"; }));
    EXPECT_NE(m_driver.alert()->message.find("'h3:22'"), std::string::npos) << m_driver.alert()->message;
    EXPECT_NE(m_driver.alert()->message.find("SHA256:f3"), std::string::npos) << m_driver.alert()->message;
    EXPECT_EQ(m_driver.alert()->actions, (std::vector<std::string>{"Cancel", "Trust"}));
    EXPECT_EQ(m_dispatcher->presentedAlert(), CYDispatcher::kAlertHostKeyTrust);
    ASSERT_TRUE(m_driver.tapAlertAction(tap));
    if (std::string(tap) == "Cancel") {
      ASSERT_TRUE(runUntil([&] { return !m_dispatcher->hasActiveConnection() && m_driver.alertsPresented() == 0; }));
      m_driver.advance(1);
      EXPECT_TRUE(ssh->log.names().empty()) << "the key is never trusted";
      EXPECT_EQ(connection->stops, 1);
    } else {
      ASSERT_TRUE(runUntil([&] { return alertIs("computer", "Establishing SSH tunnel..."); }));
      ASSERT_TRUE(runUntil([&] { return !ssh->log.names().empty(); }));
      EXPECT_EQ(ssh->log.answers()[0].name, "continueWithHostKeyTrust");
      EXPECT_EQ(ssh->log.answers()[0].detail, "1");
      m_dispatcher->closeActiveConnection(nullptr);
      ASSERT_TRUE(runUntil([&] { return m_driver.alertsPresented() == 0; }));
    }
  }
}

// --- Failed login

TEST_F(DispatcherPromptTest, ARefusedLoginForgetsTheStoredCredentialsAndReconnectAsksAgain) {
  // A refused password, and a refused request to share the screen.
  for (const int32_t code : {-2050, -2053}) {
    SCOPED_TRACE(code);
    ZSmartPtr<RFBServerSettings> record = testRecord(RFBServerSettings::kConnectionTypeRDP);
    record->setObjectForKey(zString("uid-rdp").get(), zString("serverUid").get());
    record->setObjectForKey(zString("ann").get(), zString("rdp.username").get());
    record->setObjectForKey(zString("stored-pw").get(), zString("rdp.password").get());
    record->setNeedStoreAuth(true);
    m_list.list()->addOrUpdateServer(record.get(), false, nullptr);
    m_list.list()->saveServerSettings(record.get());
    const auto storedPassword = [&] {
      const ZSmartPtr<CYCommonSettings> stored = m_list.list()->serverWithUID(zString("uid-rdp").get());
      return stored ? text(stored->stringForKey(zString("rdp.password").get()).get()) : std::string("no computer");
    };
    ASSERT_EQ(storedPassword(), "stored-pw");

    const ZSmartPtr<ScriptedConnection> first = connectScripted(record.get());
    ASSERT_TRUE(first);
    std::thread([&] { first->authResult().fire(first.get(), ZResultValue(code)); }).join();
    ASSERT_TRUE(runUntil([&] { return m_driver.alert() && m_driver.alert()->title == "Authentication"; }));
    EXPECT_EQ(m_driver.alert()->message,
              text(localizedErrorMessageForCode(code, zString("scripted failure").get()).get()));
    EXPECT_EQ(m_driver.alert()->actions, (std::vector<std::string>{"OK", "Reconnect"}));
    EXPECT_EQ(m_dispatcher->presentedAlert(), CYDispatcher::kAlertAuthenticationFailed);
    EXPECT_EQ(storedPassword(), "(null)") << "the stored computer forgot its password";
    EXPECT_FALSE(m_dispatcher->settingsCopy()->stringForKey(zString("rdp.password").get()));

    ASSERT_TRUE(m_driver.tapAlertAction("Reconnect"));
    ASSERT_TRUE(runUntil([&] { return scripted() && scripted() != first; }));
    EXPECT_TRUE(alertIs("computer", "Connecting to 127.0.0.1:3389..."));
    EXPECT_FALSE(scripted()->settings()->stringForKey(zString("rdp.password").get()));
    m_dispatcher->closeActiveConnection(nullptr);
    ASSERT_TRUE(runUntil([&] { return m_driver.alertsPresented() == 0; }));
  }
}

TEST_F(DispatcherPromptTest, AnotherLoginFailureKeepsTheTypedCredentialsForReconnect) {
  const ZSmartPtr<ScriptedConnection> first = connectScripted(testRecord(RFBServerSettings::kConnectionTypeRDP).get());
  ASSERT_TRUE(first);
  fire(first.get(), CYServerConnection::kStateRequestRDPAuth, 1);
  ASSERT_TRUE(runUntil([&] { return editor() != nullptr; }));
  finishForm({{"rdp.username", textValue("ann")}, {"rdp.password", textValue("typed")}});
  ASSERT_TRUE(runUntil([&] { return !first->log.names().empty(); }));
  std::thread([&] { first->authResult().fire(first.get(), ZResultValue(-2051)); }).join();
  ASSERT_TRUE(runUntil([&] { return m_driver.alert() && m_driver.alert()->title == "Authentication"; }));
  ASSERT_TRUE(m_driver.tapAlertAction("Reconnect"));
  ASSERT_TRUE(runUntil([&] { return scripted() && scripted() != first; }));
  EXPECT_EQ(text(scripted()->settings()->stringForKey(zString("rdp.password").get()).get()), "typed");
}

}  // namespace
}  // namespace shell_test
