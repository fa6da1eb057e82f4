#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/serverlist/CYGSMessageImpl.h"
#include "foundation/ZClock.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPHeader.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/cloudrequests/CloudRequestFakes.h"
#include "tests/foundation/LogTestSupport.h"
#include "tests/support/SecretScan.h"

using cloud_request_test::FakeExchange;
using cloud_request_test::FakeSession;

namespace {

ZClassRegistration<FakeExchange> s_exchange(ZHTTPConnection::kClassName, 0);

constexpr char kBase[] = "https://127.0.0.1:8443/api/";

std::string bytesOf(const ZData* data) {
  return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string();
}

std::string plist(const ZObject* object) { return bytesOf(ZPropertyListWriter::dataWithObject(object).get()); }

std::string reply(ZObject* status, const char* key = "status") {
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  if (status) dictionary->setObjectForKey(status, zString(key).get());
  return plist(dictionary.get());
}

std::string statusReply(int32_t status) { return reply(ZNumber::numberWithInt(status).get()); }

ZSmartPtr<ZMutableDictionary> registerBody() {
  ZSmartPtr<ZMutableDictionary> body = ZMutableDictionary::create();
  body->setObjectForKey(zString("token-AAAA-1111-secret").get(), zString("access_token").get());
  body->setObjectForKey(zString("iPad").get(), zString("machinename").get());
  return body;
}

// What a message fired.
struct Events {
  std::vector<int32_t> failures;
  int replies = 0;
  int timeouts = 0;
  ZSmartPtr<ZDictionary> lastReply;
};

class CYGSMessageTest : public testing::Test {
 protected:
  void SetUp() override {
    FakeExchange::forget();
    m_clock = ZManualClock::create();
    ZMainLoop::main()->setClock(m_clock.get());
    m_session = FakeSession::create(kBase);
  }
  void TearDown() override { ZMainLoop::main()->setClock(nullptr); }

  ZSmartPtr<CYGSMessageImpl> message(const char* name = "register", ZDictionary* body = nullptr, uint32_t flags = 0) {
    return CYGSMessageImpl::create(m_session.get(), zString(name).get(), body, flags);
  }
  // Listens to the reply, and to failures when asked.
  void watch(CYGSMessageImpl* message, Events* events, bool failures) {
    message->replied().addSelector(this, [events](CYGSMessage*, ZDictionary* reply) {
      ++events->replies;
      events->lastReply.reset(reply);
    });
    if (failures) {
      message->failed().addSelector(this, [events](CYGSMessage*, int32_t code) { events->failures.push_back(code); });
    }
    message->timedOut().addSelector(this, [events](CYGSMessage*) { ++events->timeouts; });
  }

  FakeExchange::Use m_fakeExchanges;
  ZSmartPtr<ZManualClock> m_clock;
  ZSmartPtr<FakeSession> m_session;
};

TEST_F(CYGSMessageTest, PostsTheBodyAsABinaryPlistWithTheSessionsUserAgent) {
  m_session->m_userAgent = zString("zo-diz 1.0 123-456-789");
  ZSmartPtr<ZMutableDictionary> body = registerBody();
  ZSmartPtr<CYGSMessageImpl> request = message("register", body.get());
  // The session's next User-Agent is a new object; this message keeps its own.
  m_session->m_userAgent = zString("zo-diz 2.0");
  request->send();

  ASSERT_EQ(FakeExchange::made().size(), 1u);
  FakeExchange* exchange = FakeExchange::last();
  EXPECT_TRUE(exchange->started());
  ZSmartPtr<ZHTTPRequest> sent = exchange->request();
  EXPECT_EQ(zUTF8(sent->method().get()), "POST");
  EXPECT_EQ(zUTF8(sent->url()->absoluteString().get()), "https://127.0.0.1:8443/api/register");
  EXPECT_EQ(zUTF8(sent->header()->valueForField("Content-Type").get()), "application/x-plist");
  EXPECT_EQ(zUTF8(sent->header()->valueForField("User-Agent").get()), "zo-diz 1.0 123-456-789");
  const std::string bytes = bytesOf(sent->body().get());
  EXPECT_EQ(bytes.substr(0, 8), "bplist00");
  EXPECT_TRUE(ZPropertyList::readBinaryData(sent->body().get())->isEqual(body.get()));
}

TEST_F(CYGSMessageTest, ANullBodySendsNeitherBodyNorContentTypeAndAnEmptyOneSendsAnEmptyPlist) {
  message("logout")->send();
  ZSmartPtr<ZHTTPRequest> bare = FakeExchange::last()->request();
  EXPECT_FALSE(bare->body());
  EXPECT_FALSE(bare->header()->valueForField("Content-Type"));
  EXPECT_FALSE(bare->header()->valueForField("User-Agent"));

  ZSmartPtr<ZMutableDictionary> empty = ZMutableDictionary::create();
  message("pushtokenupdate", empty.get())->send();
  ZSmartPtr<ZHTTPRequest> sent = FakeExchange::last()->request();
  EXPECT_EQ(bytesOf(sent->body().get()), plist(empty.get()));
  EXPECT_EQ(zUTF8(sent->header()->valueForField("Content-Type").get()), "application/x-plist");
}

TEST_F(CYGSMessageTest, ABodyThatCannotBeEncodedFailsAfterSendInsteadOfGoingOutEmpty) {
  Events events;
  ZSmartPtr<ZMutableDictionary> body = ZMutableDictionary::create();
  body->setObjectForKey(ZURL::createWithString(zString("https://a.example/").get()).get(), zString("url").get());
  ZSmartPtr<CYGSMessageImpl> request = message("register", body.get());
  watch(request.get(), &events, true);
  request->send();
  EXPECT_TRUE(FakeExchange::made().empty());
  EXPECT_TRUE(events.failures.empty());
  ZMainLoop::main()->runUntil([&] { return !events.failures.empty(); }, 10);
  EXPECT_EQ(events.failures, std::vector<int32_t>{-5});
}

TEST_F(CYGSMessageTest, IsMadeOnlyWithASessionNameAndBaseURL) {
  EXPECT_FALSE(CYGSMessageImpl::create(nullptr, zString("register").get(), nullptr, 0));
  EXPECT_FALSE(message("register")->wasSent());
  m_session->m_baseURL.reset();
  EXPECT_FALSE(message("register"));
}

TEST_F(CYGSMessageTest, IsNotMadeForACleartextBaseURLBeyondLoopback) {
  m_session->m_baseURL = ZURL::createWithString(zString("http://cloud.example/api/").get());
  EXPECT_FALSE(message("register"));
  m_session->m_baseURL = ZURL::createWithString(zString("ftp://cloud.example/api/").get());
  EXPECT_FALSE(message("register"));
  m_session->m_baseURL = ZURL::createWithString(zString("http://127.0.0.1:8080/api/").get());
  ASSERT_TRUE(message("register"));
  message("register")->send();
  EXPECT_EQ(zUTF8(FakeExchange::last()->request()->url()->absoluteString().get()),
            "http://127.0.0.1:8080/api/register");
}

TEST_F(CYGSMessageTest, TheTimeOutIsAppliedOnlyWhenSet) {
  ZSmartPtr<CYGSMessageImpl> request = message("machinelistupdate");
  request->send();
  EXPECT_EQ(FakeExchange::last()->timeout(), -1);
  request->setTimeout(300);
  request->send();
  EXPECT_EQ(FakeExchange::last()->timeout(), 300);
  // The resend replaced the first exchange, which no longer reports.
  EXPECT_TRUE(FakeExchange::made()[0]->cancelled());
}

TEST_F(CYGSMessageTest, ASuccessConfirmsTheSessionAtTheSendTimeAndFiresTheReply) {
  Events events;
  ZSmartPtr<CYGSMessageImpl> request = message();
  watch(request.get(), &events, true);
  const double sent = m_clock->now();
  request->send();
  m_clock->advance(4);
  FakeExchange::last()->respond(200, statusReply(0));
  EXPECT_EQ(events.replies, 1);
  EXPECT_EQ(m_session->m_confirmedTime, sent);
  EXPECT_TRUE(events.failures.empty());
  EXPECT_TRUE(m_session->m_failures.empty());
  EXPECT_EQ(request->result(), 0);
}

// One row of the reply table: what the exchange answered, and what follows
// with a failure listener and without one.
struct ReplyCase {
  const char* label;
  int32_t httpStatus;
  std::string body;
  // The code failed() gets; nothing when no failure.
  std::optional<int32_t> failure;
  // The session's failure kind without a failure listener.
  std::optional<int32_t> kind;
  bool updateRequired;
};

std::string xmlPlist() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>status</key>"
         "<integer>0</integer></dict></plist>";
}

std::vector<ReplyCase> replyCases() {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  array->addObject(ZNumber::numberWithInt(0));
  return {
      {"HTTP500", 500, statusReply(0), -601, MCYGSSession::kFailureServer, false},
      {"HTTP302WithoutRedirect", 302, statusReply(0), -601, MCYGSSession::kFailureServer, false},
      {"EmptyBody", 200, "", -601, MCYGSSession::kFailureServer, false},
      {"XMLPlist", 200, xmlPlist(), -601, MCYGSSession::kFailureServer, false},
      {"Garbage", 200, "bplist00garbage", -601, MCYGSSession::kFailureServer, false},
      {"RootArray", 200, plist(array.get()), -601, MCYGSSession::kFailureServer, false},
      {"NoStatus", 200, reply(nullptr), -601, MCYGSSession::kFailureServer, false},
      {"TextStatus", 200, reply(zString("0").get()), -601, MCYGSSession::kFailureServer, false},
      {"RealStatus", 200, reply(ZNumber::numberWithDouble(0.5).get()), -601, MCYGSSession::kFailureServer, false},
      // A positive status would leave the request hanging: it is a server
      // failure.
      {"PositiveStatus", 200, statusReply(7), -601, MCYGSSession::kFailureServer, false},
      {"OtherNegativeStatus", 200, statusReply(-30000), -30000, MCYGSSession::kFailureNetwork, false},
      {"UpdateRequired", 200, statusReply(-10009), std::nullopt, std::nullopt, true},
  };
}

class CYGSMessageReplyTest : public CYGSMessageTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(CYGSMessageReplyTest, GoesToTheFailureListener) {
  const ReplyCase& row = GetParam();
  Events events;
  ZSmartPtr<CYGSMessageImpl> request = message();
  watch(request.get(), &events, true);
  request->send();
  FakeExchange::last()->respond(row.httpStatus, row.body);
  EXPECT_EQ(events.replies, 0);
  if (row.failure) {
    EXPECT_EQ(events.failures, std::vector<int32_t>{*row.failure});
  } else {
    EXPECT_TRUE(events.failures.empty());
  }
  EXPECT_TRUE(m_session->m_failures.empty());
  EXPECT_EQ(m_session->m_updateRequired, row.updateRequired ? 1 : 0);
}

TEST_P(CYGSMessageReplyTest, GoesToTheSessionWithoutAListener) {
  const ReplyCase& row = GetParam();
  Events events;
  ZSmartPtr<CYGSMessageImpl> request = message("register", nullptr, CYGSMessageImpl::kReportTimeout);
  watch(request.get(), &events, false);
  request->send();
  FakeExchange::last()->respond(row.httpStatus, row.body);
  EXPECT_EQ(events.replies, 0);
  EXPECT_EQ(events.timeouts, 0);
  if (row.kind) {
    EXPECT_EQ(m_session->m_failures, std::vector<int32_t>{*row.kind});
  } else {
    EXPECT_TRUE(m_session->m_failures.empty());
  }
  EXPECT_EQ(m_session->m_updateRequired, row.updateRequired ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Replies, CYGSMessageReplyTest, testing::ValuesIn(replyCases()),
                         [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.label); });

struct LayerCase {
  int32_t code;
  uint32_t flags;
  bool timesOut;
  std::optional<int32_t> kind;
};

class CYGSMessageLayerErrorTest : public CYGSMessageTest, public testing::WithParamInterface<LayerCase> {};

TEST_P(CYGSMessageLayerErrorTest, ReachesTheSessionByKindUnlessReportedAsATimeOut) {
  const LayerCase& row = GetParam();
  Events events;
  ZSmartPtr<CYGSMessageImpl> request = message("machinelistupdate", nullptr, row.flags);
  watch(request.get(), &events, false);
  request->send();
  FakeExchange::last()->failWith(row.code);
  EXPECT_EQ(events.timeouts, row.timesOut ? 1 : 0);
  if (row.kind) {
    EXPECT_EQ(m_session->m_failures, std::vector<int32_t>{*row.kind});
  } else {
    EXPECT_TRUE(m_session->m_failures.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, CYGSMessageLayerErrorTest,
                         testing::Values(LayerCase{-2, CYGSMessageImpl::kReportTimeout, true, std::nullopt},
                                         LayerCase{-2, 0, false, MCYGSSession::kFailureNetwork},
                                         LayerCase{-104, CYGSMessageImpl::kReportTimeout, false,
                                                   MCYGSSession::kFailureNetwork},
                                         LayerCase{-12002, 0, false, MCYGSSession::kFailureTLS},
                                         LayerCase{-12003, 0, false, MCYGSSession::kFailureTLS},
                                         LayerCase{-701, 0, false, MCYGSSession::kFailureProxy}));

TEST_F(CYGSMessageTest, AFailureListenerTakesATimeOutBeforeTheTimeOutList) {
  Events events;
  ZSmartPtr<CYGSMessageImpl> request = message("machinelistupdate", nullptr, CYGSMessageImpl::kReportTimeout);
  watch(request.get(), &events, true);
  request->send();
  FakeExchange::last()->failWith(-2);
  EXPECT_EQ(events.failures, std::vector<int32_t>{-2});
  EXPECT_EQ(events.timeouts, 0);
}

TEST_F(CYGSMessageTest, AnExpiredFreshSessionIsResentOnceThenFails) {
  Events events;
  ZSmartPtr<CYGSMessageImpl> request = message("machinelist");
  watch(request.get(), &events, true);
  m_session->m_fresh = true;
  m_session->m_confirmedTime = 100;
  request->send();
  FakeExchange::last()->respond(200, statusReply(-10005));
  ASSERT_EQ(FakeExchange::made().size(), 2u);
  EXPECT_TRUE(events.failures.empty());

  // The same confirmed session refuses it again: no second immediate resend.
  FakeExchange::last()->respond(200, statusReply(-10005));
  EXPECT_EQ(FakeExchange::made().size(), 2u);
  EXPECT_EQ(events.failures, std::vector<int32_t>{-601});
  EXPECT_FALSE(request->isWaitingForSession());

  // A newly confirmed session earns one resend again.
  m_session->m_confirmedTime = 200;
  request->send();
  FakeExchange::last()->respond(200, statusReply(-10005));
  EXPECT_EQ(FakeExchange::made().size(), 4u);
  FakeExchange::last()->respond(200, statusReply(0));
  EXPECT_EQ(events.replies, 1);
}

TEST_F(CYGSMessageTest, AServiceThatAlwaysAnswersExpiredCannotMakeTheSessionsRequestsLoop) {
  ZSmartPtr<CYGSMessageImpl> request = message("register");
  m_session->m_fresh = true;
  request->send();
  for (int answer = 0; answer < 10 && FakeExchange::last(); ++answer) {
    const size_t before = FakeExchange::made().size();
    FakeExchange::last()->respond(200, statusReply(-10005));
    if (FakeExchange::made().size() == before) break;
  }
  EXPECT_EQ(FakeExchange::made().size(), 2u);
  EXPECT_EQ(m_session->m_failures, std::vector<int32_t>{MCYGSSession::kFailureServer});
}

struct WaitCase {
  const char* label;
  int32_t state;
  bool resent;
  std::optional<int32_t> failure;
};

class CYGSMessageWaitTest : public CYGSMessageTest, public testing::WithParamInterface<WaitCase> {};

TEST_P(CYGSMessageWaitTest, AStaleSessionMakesTheMessageWaitForTheNextState) {
  const WaitCase& row = GetParam();
  Events events;
  ZSmartPtr<CYGSMessageImpl> request = message("machinelist");
  watch(request.get(), &events, true);
  m_session->m_fresh = false;
  request->send();
  FakeExchange::last()->respond(200, statusReply(-10005));
  EXPECT_EQ(m_session->m_renewals, 1);
  EXPECT_TRUE(request->isWaitingForSession());
  EXPECT_EQ(FakeExchange::made().size(), 1u);

  m_session->moveTo(1);
  EXPECT_TRUE(request->isWaitingForSession());
  m_session->moveTo(row.state);
  EXPECT_EQ(FakeExchange::made().size(), row.resent ? 2u : 1u);
  EXPECT_EQ(request->isWaitingForSession(), !row.resent && !row.failure);
  if (row.failure) {
    EXPECT_EQ(events.failures, std::vector<int32_t>{*row.failure});
  } else {
    EXPECT_TRUE(events.failures.empty());
  }
  // Whatever ended the wait, later state changes reach nothing.
  const size_t made = FakeExchange::made().size();
  const size_t failures = events.failures.size();
  if (!request->isWaitingForSession()) {
    m_session->moveTo(2);
    EXPECT_EQ(FakeExchange::made().size(), made);
    EXPECT_EQ(events.failures.size(), failures);
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, CYGSMessageWaitTest,
    testing::Values(WaitCase{"Connected", 2, true, std::nullopt}, WaitCase{"UpdateRequired", 3, false, -10009},
                    WaitCase{"ServerError", 4, false, -10051}, WaitCase{"WaitingForNetwork", 0, false, std::nullopt},
                    WaitCase{"TLSError", 5, false, std::nullopt}, WaitCase{"ProxyError", 6, false, std::nullopt}),
    [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.label); });

TEST_F(CYGSMessageTest, AWaitTheSessionCannotServeHandsTheSessionNoFailure) {
  // The session's own requests listen to replies only: a failure handed
  // back would move an outdated client from state 3 into retries.
  for (int32_t state : {3, 4}) {
    ZSmartPtr<CYGSMessageImpl> request = message("register");
    m_session->m_fresh = false;
    request->send();
    FakeExchange::last()->respond(200, statusReply(-10005));
    m_session->moveTo(state);
    EXPECT_FALSE(request->isWaitingForSession());
    EXPECT_TRUE(m_session->m_failures.empty()) << state;
    EXPECT_EQ(request->result(), state == 3 ? -10009 : -10051);
  }
}

TEST_F(CYGSMessageTest, ASecondExpiryWhileWaitingSubscribesOnce) {
  ZSmartPtr<CYGSMessageImpl> request = message("machinelist");
  request->send();
  FakeExchange::last()->respond(200, statusReply(-10005));
  request->send();
  FakeExchange::last()->respond(200, statusReply(-10005));
  EXPECT_EQ(m_session->m_stateChangedListeners.count(), 1u);
  m_session->moveTo(2);
  EXPECT_EQ(FakeExchange::made().size(), 3u);
  EXPECT_EQ(m_session->m_stateChangedListeners.count(), 0u);
}

TEST_F(CYGSMessageTest, CancelStopsTheExchangeAndTheWaitSilently) {
  Events events;
  ZSmartPtr<CYGSMessageImpl> request = message("machinelist");
  watch(request.get(), &events, true);
  request->send();
  FakeExchange::last()->respond(200, statusReply(-10005));
  request->cancel();
  EXPECT_EQ(m_session->m_stateChangedListeners.count(), 0u);
  m_session->moveTo(2);
  EXPECT_EQ(FakeExchange::made().size(), 1u);

  request->send();
  FakeExchange* exchange = FakeExchange::last();
  request->cancel();
  EXPECT_TRUE(exchange->cancelled());
  exchange->respond(200, statusReply(0));
  EXPECT_EQ(events.replies, 0);
  EXPECT_TRUE(events.failures.empty());
}

TEST_F(CYGSMessageTest, AMessageDroppedByItsReplyListenerEndsCleanly) {
  ZSmartPtr<CYGSMessageImpl> request = message("register");
  int replies = 0;
  request->replied().addSelector(this, [&](CYGSMessage*, ZDictionary*) {
    ++replies;
    request.reset();
  });
  request->send();
  ZSmartPtr<FakeExchange> exchange(FakeExchange::last());
  FakeExchange::forget();
  exchange->respond(200, statusReply(0));
  EXPECT_EQ(replies, 1);
  EXPECT_FALSE(request);
}

TEST_F(CYGSMessageTest, ARedirectToAnotherOriginIsRefusedAndCarriesNothingThere) {
  Events events;
  ZSmartPtr<CYGSMessageImpl> request = message("register", registerBody().get());
  watch(request.get(), &events, true);
  request->send();
  // https to http is refused by the HTTP layer before the message is asked.
  for (const char* target : {"https://elsewhere.example/api/register", "https://127.0.0.1:9443/api/register",
                             "https://[::1]:8443/api/register", "http://127.0.0.1:8443/api/register"}) {
    EXPECT_FALSE(FakeExchange::last()->redirect(307, target)) << target;
    request->send();
  }
  EXPECT_EQ(events.failures, (std::vector<int32_t>{-601, -601, -601, -1}));
  EXPECT_EQ(zUTF8(request->url()->absoluteString().get()), "https://127.0.0.1:8443/api/register");
  for (const ZSmartPtr<FakeExchange>& exchange : FakeExchange::made()) {
    EXPECT_EQ(zUTF8(exchange->request()->url()->host().get()), "127.0.0.1");
    EXPECT_EQ(exchange->request()->url()->port()->intValue(), 8443);
  }
}

TEST_F(CYGSMessageTest, ARefusedRedirectIsAServerFailureForTheSession) {
  ZSmartPtr<CYGSMessageImpl> request = message("register", registerBody().get());
  request->send();
  EXPECT_FALSE(FakeExchange::last()->redirect(302, "https://elsewhere.example/"));
  EXPECT_EQ(m_session->m_failures, std::vector<int32_t>{MCYGSSession::kFailureServer});
}

TEST_F(CYGSMessageTest, ASameOriginRedirectKeepsTheBodyAndMovesLaterSends) {
  ZSmartPtr<ZMutableDictionary> body = registerBody();
  ZSmartPtr<CYGSMessageImpl> request = message("register", body.get());
  request->send();
  ASSERT_TRUE(FakeExchange::last()->redirect(307, "/v2/register"));
  ZSmartPtr<ZHTTPRequest> followed = FakeExchange::last()->request();
  EXPECT_EQ(zUTF8(followed->url()->absoluteString().get()), "https://127.0.0.1:8443/v2/register");
  EXPECT_EQ(bytesOf(followed->body().get()), plist(body.get()));
  request->send();
  EXPECT_EQ(zUTF8(FakeExchange::last()->request()->url()->absoluteString().get()),
            "https://127.0.0.1:8443/v2/register");
}

TEST_F(CYGSMessageTest, AnUnreadableReplyIsLoggedWithoutItsHeader) {
  log_test::LogCapture capture;
  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  header->setField(zString("Set-Cookie").get(), zString("sessionid=SESSION-9f8e7d6c5b4a; Path=/; Secure").get());
  header->setField(zString("Content-Type").get(), zString("text/html").get());
  header->setField(zString("X-Debug-Token").get(), zString("debug-TOKEN-0a1b2c3d").get());
  ZSmartPtr<CYGSMessageImpl> request = message("register", registerBody().get());
  request->send();
  FakeExchange::last()->respond(200, "<html>maintenance</html>", header.get());

  const std::string text = capture.text();
  EXPECT_NE(text.find("HTTP 200"), std::string::npos) << text;
  EXPECT_NE(text.find("text/html"), std::string::npos) << text;
  const test_doubles::SecretScan scan({"SESSION-9f8e7d6c5b4a", "debug-TOKEN-0a1b2c3d", "token-AAAA-1111-secret"});
  const auto findings = scan.scanBlob(text, "log");
  EXPECT_TRUE(findings.empty()) << test_doubles::SecretScan::describe(findings);
}

TEST_F(CYGSMessageTest, AnAuthenticationChallengeIsHandedOnUnanswered) {
  ZSmartPtr<CYGSMessageImpl> request = message();
  int challenges = 0;
  request->authChallenged().addSelector(this, [&](CYGSMessage*) { ++challenges; });
  request->send();
  FakeExchange::last()->m_challengeListeners.fire(FakeExchange::last(), nullptr);
  EXPECT_EQ(challenges, 1);
}

}  // namespace
