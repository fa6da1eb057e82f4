// The session's edge cases answered by hand through a fake exchange: what
// a login without a password does, the User-Agent's parts, the e-mail the
// account shows, one failure per attempt, and the storage's view of the
// shared session.

#include <gtest/gtest.h>

#include <string>

#include "app/serverlist/CYGSConnectionImpl.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZCloudAccountSession.h"
#include "http/ZHTTPCookieManager.h"
#include "tests/cloudrequests/CloudRequestFakes.h"
#include "tests/cloudsession/CloudSessionSupport.h"
#include "tests/foundation/LogTestSupport.h"
#include "tests/support/SecretScan.h"

using cloud_request_test::FakeExchange;

namespace {

constexpr char kBase[] = "https://edge.test/api/";

std::string plist(ZDictionary* dictionary) {
  ZSmartPtr<ZMutableData> data = ZPropertyListWriter::dataWithObject(dictionary);
  return std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
}

class SessionEdgeTest : public testing::Test {
 protected:
  void SetUp() override {
    m_session = CYGSConnectionImpl::createPrivate();
    configure("zo-diz", "1.0");
    ZHTTPCookieManager::shared()->setCookiesFromFields({"sessionid=edge-session-1; Path=/; Secure"},
                                                       ZURL::createWithString(zString(kBase).get()).get());
  }
  void TearDown() override {
    m_session->stop();
    const auto findings =
        test_doubles::SecretScan({"edge-session-1", "5f4dcc3b5aa765d61d8327deb882cf99"}).scanBlob(m_log.text(), "log");
    EXPECT_TRUE(findings.empty()) << test_doubles::SecretScan::describe(findings);
  }

  void configure(const char* product, const char* version) {
    m_session->setServer(ZURL::createWithString(zString(kBase).get()).get(), zString("com.calyra.Calyra").get(),
                         product ? zString(product).get() : nullptr, version ? zString(version).get() : nullptr, 0,
                         nullptr);
  }

  int registers() const {
    int count = 0;
    for (const ZSmartPtr<FakeExchange>& exchange : FakeExchange::made()) {
      if (zUTF8(exchange->request()->url()->path().get()) == "/api/register") ++count;
    }
    return count;
  }

  // Answers the newest register with status 0 and the entries given.
  void answerRegister(ZDictionary* extra) {
    ZSmartPtr<ZMutableDictionary> reply = ZMutableDictionary::create();
    reply->setObjectForKey(ZNumber::numberWithInt(0).get(), zString("status").get());
    if (extra) reply->addEntriesFromDictionary(extra);
    FakeExchange::last()->respond(200, plist(reply.get()));
  }

  log_test::LogCapture m_log;
  FakeExchange::Use m_fake;
  ZSmartPtr<CYGSConnectionImpl> m_session;
};

ZClassRegistration<FakeExchange> s_exchange(ZHTTPConnection::kClassName, 0);

TEST_F(SessionEdgeTest, ALoginWithoutAPasswordIsKeptAndDoesNotReconnect) {
  m_session->start();
  ASSERT_EQ(registers(), 1);
  m_session->setLoginCredentials(zString("alice@example.test").get(), zString("").get());
  m_session->setLoginCredentials(zString("alice@example.test").get(), nullptr);
  EXPECT_EQ(registers(), 1);
  EXPECT_EQ(zUTF8(m_session->login().get()), "alice@example.test");
  EXPECT_FALSE(m_session->passwordMD5());
  m_session->setLoginCredentials(zString("alice@example.test").get(),
                                 zString("5f4dcc3b5aa765d61d8327deb882cf99").get());
  EXPECT_EQ(registers(), 2);
  EXPECT_EQ(m_session->loginState(), 2);
}

TEST_F(SessionEdgeTest, TheUserAgentLeavesOutWhatIsMissing) {
  struct Case {
    const char* product;
    const char* version;
    const char* before;
  };
  for (const Case& row :
       {Case{"zo-diz", "1.0", "zo-diz 1.0"}, Case{"zo-diz", nullptr, "zo-diz"}, Case{nullptr, "1.0", nullptr}}) {
    configure(row.product, row.version);
    ZSmartPtr<ZString> agent = m_session->userAgent();
    EXPECT_EQ(agent ? zUTF8(agent.get()) : "(none)", row.before ? row.before : "(none)");
  }
  // The computer ID follows, with a blank only after other text.
  m_session->start();
  ZSmartPtr<ZDictionary> machine =
      ZDictionary::createWithObjectForKey(zString("machine-42").get(), zString("machineuid").get());
  ZSmartPtr<ZString> before = m_session->userAgent();
  answerRegister(machine.get());
  EXPECT_EQ(zUTF8(m_session->userAgent().get()), "machine-42");
  EXPECT_EQ(before, nullptr);
  configure("zo-diz", "1.0");
  EXPECT_EQ(zUTF8(m_session->userAgent().get()), "zo-diz 1.0 machine-42");
}

TEST_F(SessionEdgeTest, TheEmailIsTheUserInformationsElseTheLoginName) {
  m_session->setLoginCredentials(zString("alice").get(), zString("5f4dcc3b5aa765d61d8327deb882cf99").get());
  EXPECT_EQ(zUTF8(m_session->userEmail().get()), "alice");
  m_session->start();
  ZSmartPtr<ZMutableDictionary> reply = ZMutableDictionary::create();
  reply->setObjectForKey(ZMutableDictionary::create().get(), zString("user_info").get());
  answerRegister(reply.get());
  ASSERT_EQ(m_session->state(), 2);
  EXPECT_FALSE(m_session->userEmail());

  m_session->start();
  m_session->stop();
  m_session->start();
  ZSmartPtr<ZMutableDictionary> info = ZMutableDictionary::create();
  info->setObjectForKey(zString("alice@example.test").get(), zString("email").get());
  reply->setObjectForKey(info.get(), zString("user_info").get());
  answerRegister(reply.get());
  EXPECT_EQ(zUTF8(m_session->userEmail().get()), "alice@example.test");
}

TEST_F(SessionEdgeTest, OneFailureOfAnAttemptIsHandled) {
  int changes = 0;
  m_session->m_stateChangedListeners.addSelector(this, [&](MCYGSSession*) { ++changes; });
  m_session->start();
  changes = 0;
  // A time-out, then a TLS failure of the same attempt.
  m_session->handleNetworkError(MCYGSSession::kFailureNetwork);
  m_session->handleNetworkError(MCYGSSession::kFailureTLS);
  EXPECT_EQ(m_session->state(), 0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(m_session->scheduledRetryDelay(), 5);
  m_session->m_stateChangedListeners.removeTarget(this);
}

TEST_F(SessionEdgeTest, ARegisterReplyKeepsTheAccountsData) {
  m_session->start();
  ZSmartPtr<ZMutableDictionary> reply = ZMutableDictionary::create();
  reply->setObjectForKey(zString("iPad of Alice").get(), zString("machine_name").get());
  reply->setObjectForKey(ZNumber::numberWithInt(45).get(), zString("conninfo_timeout").get());
  reply->setObjectForKey(ZMutableDictionary::create().get(), zString("permissions").get());
  reply->setObjectForKey(ZMutableArray::create().get(), zString("validated_acl").get());
  answerRegister(reply.get());
  EXPECT_EQ(zUTF8(m_session->machineName().get()), "iPad of Alice");
  EXPECT_TRUE(m_session->hasConnInfoTimeout());
  EXPECT_EQ(m_session->connInfoTimeout(), 45);
  EXPECT_TRUE(m_session->permissions());
  EXPECT_TRUE(m_session->validatedACL());
  EXPECT_EQ(zUTF8(m_session->sessionID().get()), "edge-session-1");
  m_session->stop();
  EXPECT_FALSE(m_session->hasConnInfoTimeout());
}

TEST_F(SessionEdgeTest, InModes1And2PlainNetworkFailuresDoubleTheDelayToo) {
  for (int32_t mode : {0, 1, 2}) {
    m_session->stop();
    m_session->setServer(ZURL::createWithString(zString(kBase).get()).get(), nullptr, nullptr, nullptr, mode, nullptr);
    m_session->start();
    answerRegister(
        ZDictionary::createWithObjectForKey(ZMutableDictionary::create().get(), zString("hub_info").get()).get());
    ASSERT_TRUE(m_session->hubInfo());
    m_session->start();
    m_session->stop();
    m_session->start();
    m_session->handleNetworkError(MCYGSSession::kFailureNetwork);
    EXPECT_EQ(m_session->scheduledRetryDelay(), 5) << mode;
    EXPECT_EQ(m_session->retryDelay(), mode == 0 ? 5 : 10) << mode;
    // A failure drops what the last reply said about the hub.
    EXPECT_FALSE(m_session->hubInfo());
  }
}

TEST_F(SessionEdgeTest, TheRegisterCarriesTheExtraEntriesAndTheDevice) {
  m_session->setServer(ZURL::createWithString(zString(kBase).get()).get(), zString("com.calyra.Calyra").get(),
                       zString("zo-diz").get(), zString("1.0").get(), 0,
                       ZDictionary::createWithObjectForKey(zString("extra-value").get(), zString("kh").get()).get());
  m_session->start();
  ZSmartPtr<ZDictionary> body =
      zCast<ZDictionary>(ZPropertyList::readBinaryData(FakeExchange::last()->request()->body().get()));
  ASSERT_TRUE(body);
  auto text = [&](const char* key) {
    ZSmartPtr<ZString> value = zCast<ZString>(body->objectForKey(zString(key).get()));
    return value ? zUTF8(value.get()) : std::string("(none)");
  };
  EXPECT_EQ(text("kh"), "extra-value");
  EXPECT_EQ(text("product_id"), "com.calyra.Calyra");
  EXPECT_EQ(text("product_version"), "1.0");
  EXPECT_NE(text("machinename"), "(none)");
  EXPECT_NE(text("deviceuid"), "(none)");
  EXPECT_NE(text("deviceuidsw"), text("deviceuid"));
  EXPECT_TRUE(zCast<ZDictionary>(body->objectForKey(zString("deviceinfodict").get())));
  EXPECT_EQ(text("access_token"), "(none)");
}

TEST_F(SessionEdgeTest, AStopDropsARenewalNotYetRun) {
  cloud_session_test::VirtualClock clock;
  m_session->start();
  answerRegister(nullptr);
  ASSERT_EQ(m_session->state(), 2);
  EXPECT_TRUE(m_session->renewSessionIfStale());
  clock.advance(31);
  EXPECT_FALSE(m_session->renewSessionIfStale());
  m_session->stop();
  ZMainLoop::main()->runFor(0);
  EXPECT_EQ(registers(), 1);
  EXPECT_FALSE(m_session->isEnabled());
  EXPECT_FALSE(m_session->renewSessionIfStale());
}

TEST(SharedSession, TheStoragesSessionIsAViewOfTheSharedOne) {
  ZSmartPtr<CYGSConnectionImpl> shared = zCast<CYGSConnectionImpl>(CYGSConnection::create());
  ASSERT_TRUE(shared);
  ZSmartPtr<ZCloudAccountSession> storageView = ZCloudAccountSession::create();
  ASSERT_TRUE(storageView);
  int changes = 0;
  storageView->m_stateListeners.addSelector(&changes, [&](ZCloudAccountSession*) { ++changes; });
  FakeExchange::Use fake;
  shared->setServer(ZURL::createWithString(zString(kBase).get()).get(), nullptr, nullptr, nullptr, 0, nullptr);
  shared->setLoginCredentials(zString("a").get(), zString("5f4dcc3b5aa765d61d8327deb882cf99").get());
  shared->start();
  EXPECT_EQ(storageView->state(), ZCloudAccountSession::kStateConnecting);
  EXPECT_EQ(storageView->loginState(), ZCloudAccountSession::kLoginStateLoggingIn);
  EXPECT_EQ(zUTF8(storageView->baseURL()->absoluteString().get()), kBase);
  EXPECT_EQ(changes, 1);
  shared->stop();
  storageView->m_stateListeners.removeTarget(&changes);
}

}  // namespace
