// The cloud connector against stand-ins of the cloud account session and
// the cloud link: the "clientconnect" request it sends, how it reads the
// reply, the link it runs on the thread "Hyper", and stop at each wait;
// then the same through the remote connector's connectViaCloud.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "app/connection/CYConnectorGSImpl.h"
#include "app/connection/CYRemoteConnector.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZNumber.h"
#include "foundation/ZResultCodes.h"
#include "tests/connectorgs/CloudStandIns.h"
#include "tests/foundation/MainThreadTestSupport.h"

namespace cloud_test {
namespace {

ZClassRegistration<FakeCloudSession> s_session(CYGSConnection::kClassName, 1);
ZClassRegistration<FakeCloudLink> s_link(CYHyperConnection::kClassName, 1);

ZSmartPtr<ZString> key(const char* text) { return zString(text); }
std::string text(const ZSmartPtr<ZString>& string) { return string ? string->utf8String() : "(null)"; }

// A reply of the service with the entries and token, and the cipher fields
// when given.
ZSmartPtr<ZMutableDictionary> replyWith(bool tunnels = true, bool token = true, bool crypt = false) {
  ZSmartPtr<ZMutableDictionary> reply = ZMutableDictionary::create();
  if (tunnels) {
    ZSmartPtr<ZMutableArray> entries = ZMutableArray::create();
    entries->addObject(ZDictionary::createWithObjectForKey(zString("tcp").get(), key("kind").get()).get());
    reply->setObjectForKey(entries.get(), key("tunnels").get());
  }
  if (token) reply->setObjectForKey(zString("rendezvous-token").get(), key("token").get());
  if (crypt) {
    reply->setObjectForKey(zString("aes128_cbc").get(), key("crypt").get());
    reply->setObjectForKey(ZData::createWithBytes("0123456789abcdef", 16).get(), key("cryptkey").get());
  }
  return reply;
}

// What a connector announced, and on which thread.
struct Heard final : public ZObject {
  static constexpr char kClassName[] = "Heard";
  ZClassName className() const override { return kClassName; }

  void ready(CYConnectorGS*, ZInputStream* in, ZOutputStream* out) {
    std::lock_guard lock(mutex);
    ++readies;
    input.reset(in);
    output.reset(out);
    thread = ZThread::currentName();
  }
  void failed(CYConnectorGS*, int32_t code) {
    std::lock_guard lock(mutex);
    ++failures;
    result = code;
    thread = ZThread::currentName();
  }
  int events() {
    std::lock_guard lock(mutex);
    return readies + failures;
  }

  std::mutex mutex;
  int readies = 0;
  int failures = 0;
  int32_t result = 1;
  std::string thread;
  ZSmartPtr<ZInputStream> input;
  ZSmartPtr<ZOutputStream> output;
};

class CloudConnectorGS : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeCloudLink::s_answer = FakeCloudLink::Answer::kNever;
    FakeCloudLink::forget();
    m_session = FakeCloudSession::shared();
    ASSERT_TRUE(m_session);
    m_connector = ZClassFactory::shared()->createInstanceOf<CYConnectorGS>();
    ASSERT_TRUE(m_connector);
    m_heard.reset(new Heard());
    m_connector->linkReady().addMethod(m_heard.get(), &Heard::ready);
    m_connector->linkFailed().addMethod(m_heard.get(), &Heard::failed);
  }
  void TearDown() override {
    if (m_connector) m_connector->stop();
    // A stop from another thread hands the request's cancel to the main loop.
    runMainLoopUntil([] { return false; }, 0.02);
    FakeCloudLink::forget();
    EXPECT_EQ(FakeCloudRequest::s_callsOffMainThread.exchange(0), 0) << "the session was used off the main thread";
  }

  // Starts the connector and returns the request it sent.
  ZSmartPtr<FakeCloudRequest> start(const char* machineUID = "machine-1", const char* token = "connect-token",
                                    bool allowDirect = true, bool allowUDP = false) {
    const uint64_t before = m_session->requestCount();
    m_connector->start(zString(machineUID).get(), token ? zString(token).get() : nullptr, allowDirect, allowUDP);
    EXPECT_EQ(m_session->requestCount(), before + 1);
    ZSmartPtr<FakeCloudRequest> request = m_session->lastRequest();
    EXPECT_TRUE(request && request->sent());
    return request;
  }
  // Delivers the reply and waits for the link to be started.
  ZSmartPtr<FakeCloudLink> replyAndStartLink(FakeCloudRequest* request, ZDictionary* reply) {
    const uint64_t before = FakeCloudLink::made().size();
    request->reply(reply);
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
          const ZSmartPtr<FakeCloudLink> link = FakeCloudLink::last();
          return FakeCloudLink::made().size() > before && link->starts() > 0;
        },
        10));
    return FakeCloudLink::last();
  }

  ZSmartPtr<FakeCloudSession> m_session;
  ZSmartPtr<CYConnectorGS> m_connector;
  ZSmartPtr<Heard> m_heard;
};

TEST_F(CloudConnectorGS, IsTheRegisteredCloudConnector) {
  EXPECT_NE(m_connector->castTo(CYConnectorGSImpl::kClassName), nullptr);
  EXPECT_EQ(m_connector->castTo(ZThread::kClassName), nullptr);
}

TEST_F(CloudConnectorGS, SendsClientConnectWithExactlyTheseKeys) {
  const ZSmartPtr<FakeCloudRequest> request = start(" \t machine-1 \n", "connect-token");
  ASSERT_TRUE(request);
  EXPECT_EQ(text(request->name()), "clientconnect");
  EXPECT_EQ(m_session->lastFlags(), 0u);
  const ZSmartPtr<ZDictionary> body = request->body();
  EXPECT_EQ(body->count(), 4u);
  EXPECT_EQ(text(body->objectForKeyAs<ZString>(key("machineuid").get())), "machine-1")
      << "blanks are trimmed from both ends";
  EXPECT_EQ(text(body->objectForKeyAs<ZString>(key("crypt").get())), "aes128_cbc");
  EXPECT_EQ(text(body->objectForKeyAs<ZString>(key("token").get())), "connect-token");
  const ZSmartPtr<ZDictionary> info = body->objectForKeyAs<ZDictionary>(key("info").get());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->count(), 1u);
  EXPECT_EQ(text(info->objectForKeyAs<ZString>(key("transport").get())), "hyper");
}

TEST_F(CloudConnectorGS, LeavesTheTokenOutWhenThereIsNone) {
  for (const char* token : {static_cast<const char*>(nullptr), ""}) {
    SetUp();
    const ZSmartPtr<FakeCloudRequest> request = start("machine-1", token);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->body()->count(), 3u) << (token ? "empty token" : "no token");
    EXPECT_FALSE(request->body()->objectForKey(key("token").get()));
    m_connector->stop();
  }
}

// Replies the link cannot be made from, each a missing or mistyped value.
struct UnusableReply {
  const char* name;
  void (*spoil)(ZMutableDictionary*);
};

class CloudConnectorGSUnusableReply : public CloudConnectorGS, public ::testing::WithParamInterface<UnusableReply> {};

TEST_P(CloudConnectorGSUnusableReply, FailsWithNoTunnelsAndStartsNoThread) {
  const ZSmartPtr<FakeCloudRequest> request = start();
  ZSmartPtr<ZMutableDictionary> reply = replyWith(true, true, true);
  GetParam().spoil(reply.get());
  request->reply(reply.get());
  ASSERT_TRUE(runMainLoopUntil([&] { return m_heard->events() > 0; }, 10));
  EXPECT_EQ(m_heard->failures, 1);
  EXPECT_EQ(m_heard->result, -10003);
  EXPECT_TRUE(FakeCloudLink::made().empty()) << "no link, so no thread to run it";
  EXPECT_FALSE(m_connector->hyperConnection());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, CloudConnectorGSUnusableReply,
    ::testing::Values(
        UnusableReply{"NoTunnels", [](ZMutableDictionary* r) { r->removeObjectForKey(key("tunnels").get()); }},
        UnusableReply{"NoToken", [](ZMutableDictionary* r) { r->removeObjectForKey(key("token").get()); }},
        UnusableReply{"TunnelsNotAnArray",
                      [](ZMutableDictionary* r) { r->setObjectForKey(zString("tcp").get(), key("tunnels").get()); }},
        UnusableReply{
            "TokenNotAString",
            [](ZMutableDictionary* r) { r->setObjectForKey(ZNumber::numberWithInt(7).get(), key("token").get()); }},
        UnusableReply{"TokenData",
                      [](ZMutableDictionary* r) {
                        r->setObjectForKey(ZData::createWithBytes("t", 1).get(), key("token").get());
                      }}),
    [](const ::testing::TestParamInfo<UnusableReply>& info) { return std::string(info.param.name); });

TEST_F(CloudConnectorGS, MapsTheRequestsFailures) {
  const struct { int32_t request, heard; } cases[] = {{-1500, -10054}, {-10007, -10117}, {-601, -601}, {-12, -12}};
  for (const auto& c : cases) {
    SetUp();
    start()->fail(c.request);
    ASSERT_TRUE(runMainLoopUntil([&] { return m_heard->events() > 0; }, 10));
    EXPECT_EQ(m_heard->result, c.heard) << c.request;
    EXPECT_EQ(m_heard->thread, "Main") << "the request's events come on the main thread";
    m_connector->stop();
  }
}

TEST_F(CloudConnectorGS, MakesTheLinkFromTheReply) {
  const struct {
    bool allowDirect, allowUDP, crypt, cryptWrongType;
  } cases[] = {{true, false, false, false}, {false, true, true, false}, {true, true, true, true}};
  for (const auto& c : cases) {
    SetUp();
    const ZSmartPtr<FakeCloudRequest> request = start("  machine-1 ", "t", c.allowDirect, c.allowUDP);
    ZSmartPtr<ZMutableDictionary> reply = replyWith(true, true, c.crypt);
    if (c.cryptWrongType) {
      reply->setObjectForKey(ZNumber::numberWithInt(1).get(), key("crypt").get());
      reply->setObjectForKey(zString("not data").get(), key("cryptkey").get());
    }
    const ZSmartPtr<FakeCloudLink> link = replyAndStartLink(request.get(), reply.get());
    ASSERT_TRUE(link);
    const FakeCloudLink::Made made = link->madeWith();
    EXPECT_EQ(text(made.token), "rendezvous-token");
    EXPECT_EQ(made.entries.get(), reply->objectForKeyAs<ZArray>(key("tunnels").get()).get()) << "handed on as is";
    EXPECT_EQ(text(made.sessionID), FakeCloudSession::kSessionID);
    EXPECT_EQ(text(made.ownMachineUID), FakeCloudSession::kOwnMachineUID);
    EXPECT_EQ(text(made.targetMachineUID), "machine-1");
    ASSERT_TRUE(made.settings);
    EXPECT_EQ(made.settings->allowDirect(), c.allowDirect);
    EXPECT_EQ(made.settings->allowUDP(), c.allowUDP);
    EXPECT_TRUE(made.settings->useTCPEntries());
    EXPECT_TRUE(made.settings->useWebSocketEntries());
    EXPECT_TRUE(made.settings->proxySettings());
    const bool cipher = c.crypt && !c.cryptWrongType;
    EXPECT_EQ(static_cast<bool>(made.settings->cryptMethod()), cipher);
    EXPECT_EQ(static_cast<bool>(made.settings->cryptKey()), cipher);
    EXPECT_EQ(static_cast<bool>(made.cryptKey), cipher);
    if (cipher) {
      EXPECT_EQ(text(made.settings->cryptMethod()), "aes128_cbc");
      EXPECT_EQ(made.cryptKey->length(), 16u);
    }
    EXPECT_EQ(link->startThreadName(), "Hyper");
    EXPECT_EQ(m_connector->hyperConnection().get(), link.get());
    m_connector->stop();
  }
}

TEST_F(CloudConnectorGS, AnnouncesTheLinksStreamsAndBytesFlowBothWays) {
  FakeCloudLink::s_answer = FakeCloudLink::Answer::kConnect;
  const ZSmartPtr<FakeCloudLink> link = replyAndStartLink(start().get(), replyWith().get());
  ASSERT_TRUE(runMainLoopUntil([&] { return m_heard->events() > 0; }, 10));
  ASSERT_EQ(m_heard->readies, 1);
  EXPECT_EQ(m_heard->thread, "Hyper");
  const ZSmartPtr<ZSocket> farEnd = link->farEnd();
  ASSERT_TRUE(farEnd);
  const ZSmartPtr<ZOutputStream> farOut = ZSocketOutputStream::create(farEnd.get());
  const ZSmartPtr<ZInputStream> farIn = ZSocketInputStream::create(farEnd.get());

  ASSERT_EQ(m_heard->output->write("ping", 4), 0);
  char buffer[4] = {};
  uint64_t total = 0;
  ASSERT_EQ(farIn->readFully(buffer, 4, &total), 0);
  EXPECT_EQ(std::string(buffer, 4), "ping");
  ASSERT_EQ(farOut->write("pong", 4), 0);
  ASSERT_EQ(m_heard->input->readFully(buffer, 4, &total), 0);
  EXPECT_EQ(std::string(buffer, 4), "pong");
}

TEST_F(CloudConnectorGS, PassesTheLinksFailureOn) {
  FakeCloudLink::s_answer = FakeCloudLink::Answer::kFail;
  FakeCloudLink::s_failure = -1234;
  replyAndStartLink(start().get(), replyWith().get());
  ASSERT_TRUE(runMainLoopUntil([&] { return m_heard->events() > 0; }, 10));
  EXPECT_EQ(m_heard->result, -1234);
  EXPECT_EQ(m_heard->thread, "Hyper");
}

TEST_F(CloudConnectorGS, StopDuringTheRequestCancelsItAndNothingFollows) {
  const ZSmartPtr<FakeCloudRequest> request = start();
  m_connector->stop();
  EXPECT_TRUE(request->cancelled());
  // A reply and a failure that crossed the cancel.
  request->reply(replyWith().get(), true);
  request->fail(-1500);
  runMainLoopUntil([] { return false; }, 0.1);
  EXPECT_EQ(m_heard->events(), 0);
  EXPECT_TRUE(FakeCloudLink::made().empty()) << "a late reply starts no link";
  m_connector->stop();
}

TEST_F(CloudConnectorGS, StopDuringTheLinkClosesItAndEndsHyperBeforeReturning) {
  const ZSmartPtr<FakeCloudLink> link = replyAndStartLink(start().get(), replyWith().get());
  ASSERT_TRUE(link);
  m_connector->stop();
  EXPECT_EQ(link->closes(), 1);
  EXPECT_EQ(link->closeThreadName(), "Hyper") << "the thread closes its link as it ends";
  EXPECT_EQ(m_heard->events(), 0);
  m_connector->stop();
  EXPECT_EQ(link->closes(), 1) << "a second stop does nothing";
}

TEST_F(CloudConnectorGS, StopAfterTheStreamsWereAnnouncedEndsTheLink) {
  FakeCloudLink::s_answer = FakeCloudLink::Answer::kConnect;
  const ZSmartPtr<FakeCloudLink> link = replyAndStartLink(start().get(), replyWith().get());
  ASSERT_TRUE(runMainLoopUntil([&] { return m_heard->readies > 0; }, 10));
  m_connector->stop();
  EXPECT_EQ(link->closes(), 1);
}

// Stop from another thread at every moment of the way: while the request is
// out, while the thread "Hyper" starts, while the link runs and as it
// connects. Each run ends with the link (if any) closed and nothing left.
TEST_F(CloudConnectorGS, StopAtAnyMomentEndsCleanly) {
  FakeCloudLink::s_answer = FakeCloudLink::Answer::kConnect;
  for (int round = 0; round < 40; ++round) {
    SetUp();
    const ZSmartPtr<FakeCloudRequest> request = start();
    request->reply(replyWith().get());
    std::atomic<bool> stopped{false};
    const ZSmartPtr<CYConnectorGS> connector = m_connector;
    std::thread stopper([&, connector] {
      std::this_thread::sleep_for(std::chrono::microseconds(round * 50));
      connector->stop();
      stopped = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return stopped.load(); }, 10));
    stopper.join();
    for (const ZSmartPtr<FakeCloudLink>& link : FakeCloudLink::made()) {
      if (link->starts() > 0) {
        EXPECT_EQ(link->closes(), 1) << "round " << round;
      }
    }
    FakeCloudLink::forget();
  }
}

TEST_F(CloudConnectorGS, ASecondReplyClosesTheOldLinkBeforeTheNewStarts) {
  const ZSmartPtr<FakeCloudRequest> request = start();
  const ZSmartPtr<FakeCloudLink> first = replyAndStartLink(request.get(), replyWith().get());
  const ZSmartPtr<FakeCloudLink> second = replyAndStartLink(request.get(), replyWith().get());
  ASSERT_TRUE(first && second);
  ASSERT_NE(first.get(), second.get());
  EXPECT_TRUE(second->earlierClosedAtStart());
  EXPECT_EQ(first->closes(), 1);
  EXPECT_EQ(second->closes(), 0);
  EXPECT_EQ(m_connector->hyperConnection().get(), second.get());
}

TEST_F(CloudConnectorGS, RemovedListenersHearNothing) {
  FakeCloudLink::s_answer = FakeCloudLink::Answer::kConnect;
  m_connector->removeAllListeners();
  const ZSmartPtr<FakeCloudLink> link = replyAndStartLink(start().get(), replyWith().get());
  ASSERT_TRUE(runMainLoopUntil([&] { return static_cast<bool>(link->farEnd()); }, 10));
  runMainLoopUntil([] { return false; }, 0.05);
  EXPECT_EQ(m_heard->events(), 0);
}

// Through the remote connector: what the cloud connector announces is what
// connectViaCloud returns.
class RemoteConnectorViaCloud : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeCloudLink::s_answer = FakeCloudLink::Answer::kNever;
    FakeCloudLink::forget();
    m_session = FakeCloudSession::shared();
  }
  void TearDown() override {
    runMainLoopUntil([] { return false; }, 0.02);
    FakeCloudLink::forget();
    // connectViaCloud runs on a session thread; the requests must not.
    EXPECT_EQ(FakeCloudRequest::s_callsOffMainThread.exchange(0), 0) << "the session was used off the main thread";
  }

  static ZSmartPtr<CYRemoteConnector> connector(uint32_t flags = 0) {
    ZSmartPtr<RFBServerSettings> settings =
        RFBServerSettings::createForCloudComputer(zString(RFBServerSettings::kConnectionTypeVNC).get(),
                                                  zString("cloud computer").get(), zString("machine-9").get(), nullptr);
    settings->setCloudConnectToken(zString("connect-token").get());
    return CYRemoteConnector::create(settings.get(), nullptr, nullptr, flags);
  }

  // Runs connectViaCloud on a session thread; answer acts once the request
  // is out. Returns its result.
  template <class Answer>
  int32_t connectAnd(CYRemoteConnector* remote, Answer answer) {
    const uint64_t before = m_session->requestCount();
    std::atomic<int32_t> result{1};
    std::thread session([&] { result = remote->connectViaCloud(); });
    EXPECT_TRUE(runMainLoopUntil([&] { return m_session->requestCount() > before; }, 10));
    answer(m_session->lastRequest().get());
    EXPECT_TRUE(runMainLoopUntil([&] { return result.load() != 1; }, 10));
    if (result.load() == 1) remote->stop();
    session.join();
    return result;
  }

  ZSmartPtr<FakeCloudSession> m_session;
};

TEST_F(RemoteConnectorViaCloud, Connects) {
  FakeCloudLink::s_answer = FakeCloudLink::Answer::kConnect;
  const ZSmartPtr<CYRemoteConnector> remote = connector(CYRemoteConnector::kFlagNoCloudUDP);
  EXPECT_EQ(connectAnd(remote.get(), [](FakeCloudRequest* request) { request->reply(replyWith().get()); }), 0);
  const ZSmartPtr<FakeCloudLink> link = FakeCloudLink::last();
  ASSERT_TRUE(link);
  EXPECT_EQ(text(m_session->lastRequest()->body()->objectForKeyAs<ZString>(key("machineuid").get())), "machine-9");
  EXPECT_TRUE(link->madeWith().settings->allowDirect());
  EXPECT_FALSE(link->madeWith().settings->allowUDP());
  EXPECT_EQ(remote->cloudLink().get(), link.get());
  ASSERT_TRUE(remote->outputStream() && remote->inputStream());
  ASSERT_EQ(remote->outputStream()->write("hi", 2), 0);
  char buffer[2] = {};
  uint64_t total = 0;
  ASSERT_EQ(ZSocketInputStream::create(link->farEnd().get())->readFully(buffer, 2, &total), 0);
  EXPECT_EQ(std::string(buffer, 2), "hi");
  ASSERT_TRUE(remote->cloudTransportInfo());

  remote->stop();
  EXPECT_EQ(link->closes(), 1) << "the link and its thread end with the connector";
}

TEST_F(RemoteConnectorViaCloud, EachFailureReachesTheCaller) {
  FakeCloudLink::s_answer = FakeCloudLink::Answer::kFail;
  FakeCloudLink::s_failure = -1234;
  const struct {
    const char* name;
    void (*answer)(FakeCloudRequest*);
    int32_t result;
  } cases[] = {
      {"unreachable", [](FakeCloudRequest* r) { r->fail(-1500); }, -10054},
      {"outdated agent", [](FakeCloudRequest* r) { r->fail(-10007); }, -10117},
      {"HTTP status", [](FakeCloudRequest* r) { r->fail(-601); }, -601},
      {"no tunnels", [](FakeCloudRequest* r) { r->reply(replyWith(false).get()); }, -10003},
      {"link failed", [](FakeCloudRequest* r) { r->reply(replyWith().get()); }, -1234},
  };
  for (const auto& c : cases) {
    const ZSmartPtr<CYRemoteConnector> remote = connector();
    EXPECT_EQ(connectAnd(remote.get(), c.answer), c.result) << c.name;
    remote->stop();
  }
}

TEST_F(RemoteConnectorViaCloud, StopEndsTheWaitAndTheLink) {
  const ZSmartPtr<CYRemoteConnector> remote = connector();
  const int32_t result = connectAnd(remote.get(), [&](FakeCloudRequest* request) {
    request->reply(replyWith().get());
    EXPECT_TRUE(runMainLoopUntil([] { return FakeCloudLink::last() && FakeCloudLink::last()->starts() > 0; }, 10));
    remote->stop();
  });
  EXPECT_EQ(result, kZResultCancelled);
  EXPECT_EQ(FakeCloudLink::last()->closes(), 1);
}

}  // namespace
}  // namespace cloud_test
