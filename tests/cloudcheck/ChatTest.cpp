// The cloud chat model: the order of its sessions, its creation by name and
// its casts, and, against the loopback cloud service through the real cloud
// computer list, messages that go out and replies and pushes that come back
// in the order they were sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/connection/CYGSConnection.h"
#include "app/discovery/cloud/CYNetScannerInetImpl.h"
#include "app/serverlist/CYChat.h"
#include "app/serverlist/CYGSConnectionImpl.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZDate.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/support/CloudSim.h"
#include "tests/support/CloudSimTrust.h"

using cloud_test::CloudSim;
using nlohmann::json;

namespace {

constexpr char kEmail[] = "chatter@example.invalid";
constexpr double kWait = 30;

ZSmartPtr<ZString> str(const std::string& text) { return zString(text); }

// A session with one entry whose "lastseen" is the value (no entry for
// none, a first entry that is no dictionary for "not a dictionary").
enum class Seen { kNoEntries, kNotADictionary, kNoKey, kText, kDate };
ZSmartPtr<CYChatSession> session(const std::string& id, Seen seen, double seconds = 0) {
  ZSmartPtr<ZMutableArray> entries = ZMutableArray::create();
  ZSmartPtr<ZMutableDictionary> first = ZMutableDictionary::create();
  switch (seen) {
    case Seen::kNoEntries: break;
    case Seen::kNotADictionary: entries->addObject(str("an entry")); break;
    case Seen::kNoKey: entries->addObject(first.get()); break;
    case Seen::kText:
      first->setObjectForKey(str("yesterday").get(), str("lastseen").get());
      entries->addObject(first.get());
      break;
    case Seen::kDate:
      first->setObjectForKey(ZDate::createWithSecondsSince1970(seconds).get(), str("lastseen").get());
      entries->addObject(first.get());
      break;
  }
  // A later entry never counts.
  ZSmartPtr<ZMutableDictionary> later = ZMutableDictionary::create();
  later->setObjectForKey(ZDate::createWithSecondsSince1970(1).get(), str("lastseen").get());
  if (seen != Seen::kNoEntries) entries->addObject(later.get());
  return zNew<CYChatSession>(str(id).get(), entries.get());
}

std::vector<std::string> ids(const ZArray* sessions) {
  std::vector<std::string> found;
  for (uint64_t index = 0; index < sessions->count(); ++index) {
    found.push_back(zUTF8(sessions->objectAtIndexAs<CYChatSession>(index)->identifier().get()));
  }
  return found;
}

TEST(ChatOrder, SessionsCompareByTheirFirstEntrysLastSeenThenByIdentifier) {
  struct Case {
    ZSmartPtr<CYChatSession> a;
    ZSmartPtr<CYChatSession> b;
    int32_t order;
  };
  const Case cases[] = {
      // Without a value before one with any value.
      {session("z", Seen::kNoEntries), session("a", Seen::kDate, 100), -1},
      {session("z", Seen::kNotADictionary), session("a", Seen::kText), -1},
      {session("z", Seen::kNoKey), session("a", Seen::kDate, 100), -1},
      // A value that is no date before a date.
      {session("z", Seen::kText), session("a", Seen::kDate, 100), -1},
      // Dates oldest first, whatever the identifiers.
      {session("z", Seen::kDate, 100), session("a", Seen::kDate, 200), -1},
      // Equal so far: the identifiers, character by character, a shorter
      // one first on a common start.
      {session("a", Seen::kDate, 100), session("b", Seen::kDate, 100), -1},
      {session("ab", Seen::kDate, 100), session("abc", Seen::kDate, 100), -1},
      {session("B", Seen::kNoEntries), session("a", Seen::kNoKey), -1},
      {session("a", Seen::kText), session("b", Seen::kText), -1},
      {session("same", Seen::kDate, 100), session("same", Seen::kDate, 100), 0},
  };
  for (const Case& entry : cases) {
    const std::string what = zUTF8(entry.a->identifier().get()) + " / " + zUTF8(entry.b->identifier().get());
    EXPECT_EQ(CYChat::compareSessions(entry.a.get(), entry.b.get()), entry.order) << what;
    EXPECT_EQ(CYChat::compareSessions(entry.b.get(), entry.a.get()), -entry.order) << what;
  }
}

TEST(ChatOrder, SessionsStayInOrderWhateverOrderTheyArriveIn) {
  const std::vector<std::string> expected{"bare", "empty", "text-a", "text-b", "old", "mid-a", "mid-b", "new"};
  std::vector<ZSmartPtr<CYChatSession>> made{session("new", Seen::kDate, 300),   session("mid-b", Seen::kDate, 200),
                                             session("old", Seen::kDate, 100),   session("text-b", Seen::kText),
                                             session("mid-a", Seen::kDate, 200), session("empty", Seen::kNoKey),
                                             session("text-a", Seen::kText),     session("bare", Seen::kNoEntries)};
  std::mt19937 random(70);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(made.begin(), made.end(), random);
    ZSmartPtr<CYChat> chat = zNew<CYChat>();
    int changes = 0;
    chat->m_sessionsChanged.addSelector(&changes, [&](CYChat*) { ++changes; });
    for (const ZSmartPtr<CYChatSession>& each : made) chat->updateSession(each.get());
    EXPECT_EQ(ids(chat->sessions().get()), expected);
    EXPECT_EQ(changes, static_cast<int>(made.size()));
  }
}

TEST(ChatOrder, AnUpdatedSessionMovesAndARemovedOneGoes) {
  ZSmartPtr<CYChat> chat = zNew<CYChat>();
  chat->updateSession(session("a", Seen::kDate, 100).get());
  chat->updateSession(session("b", Seen::kDate, 200).get());
  chat->updateSession(session("c", Seen::kDate, 300).get());
  // "a" has news: it replaces its old record and moves after "c".
  ZSmartPtr<CYChatSession> fresh = session("a", Seen::kDate, 400);
  chat->updateSession(fresh.get());
  EXPECT_EQ(ids(chat->sessions().get()), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(chat->sessionWithID(str("a").get()).get(), fresh.get());
  chat->removeSession(str("b").get());
  chat->removeSession(str("unknown").get());
  chat->removeSession(nullptr);
  EXPECT_EQ(ids(chat->sessions().get()), (std::vector<std::string>{"c", "a"}));
  EXPECT_FALSE(chat->sessionWithID(str("b").get()));
  // A session without identifier, or none, is not kept.
  chat->updateSession(zNew<CYChatSession>(nullptr, nullptr).get());
  chat->updateSession(nullptr);
  EXPECT_EQ(chat->sessions()->count(), 2u);
}

TEST(ChatModel, IsMadeByNameAFreshOneEachTimeAndCastsToItsInterface) {
  ZSmartPtr<ZObject> first = ZClassFactory::shared()->createInstance(0, "CYChat", 0);
  ZSmartPtr<ZObject> second = ZClassFactory::shared()->createInstance(0, "CYChat", 0);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  ZSmartPtr<MCYChat> chat = zCast<MCYChat>(first);
  ASSERT_TRUE(chat);
  EXPECT_EQ(zCast<CYChat>(chat.get()).get(), first.get());
  EXPECT_TRUE(zCast<MObject>(first));
  EXPECT_FALSE(chat->delegate());
  EXPECT_FALSE(chat->current());
  // Without a delegate nothing can be sent.
  EXPECT_EQ(chat->sendMessage(ZMutableDictionary::create().get()), -1);
  EXPECT_TRUE(zCast<CYChat>(first)->sessions()->count() == 0);
}

// --- Against the service

class ChatCloudSim : public testing::Test {
 protected:
  static void SetUpTestSuite() { s_sim = new CloudSim(); }
  static void TearDownTestSuite() {
    delete s_sim;
    s_sim = nullptr;
  }

  void SetUp() override;
  void TearDown() override {
    m_chat.reset();
    if (m_list) m_list->stop();
    m_list.reset();
    if (m_session) m_session->stop();
    ZMainLoop::main()->runFor(0.05);
  }

  // Every chat event so far, by its "seq", in arrival order.
  std::vector<int64_t> received() const {
    std::vector<int64_t> found;
    for (const ZSmartPtr<ZDictionary>& event : m_events) {
      ZSmartPtr<ZNumber> seq = zCast<ZNumber>(event->objectForKey(str("seq").get()));
      found.push_back(seq ? seq->longLongValue() : -1);
    }
    return found;
  }

  static ZSmartPtr<ZMutableDictionary> message(int64_t seq) {
    ZSmartPtr<ZMutableDictionary> body = ZMutableDictionary::create();
    body->setObjectForKey(ZNumber::numberWithLongLong(seq).get(), str("seq").get());
    body->setObjectForKey(str("text " + std::to_string(seq)).get(), str("text").get());
    return body;
  }

  static CloudSim* s_sim;
  ZSmartPtr<CYGSConnectionImpl> m_session;
  ZSmartPtr<CYNetScannerInetImpl> m_list;
  ZSmartPtr<CYChat> m_chat;
  std::vector<ZSmartPtr<ZDictionary>> m_events;
  int m_connectionChanges = 0;
};

CloudSim* ChatCloudSim::s_sim = nullptr;

void ChatCloudSim::SetUp() {
  ASSERT_TRUE(s_sim->ready());
  cloud_test::setCloudSimAnchor(s_sim->caPath());
  ASSERT_FALSE(s_sim->addAccount(kEmail, "chat-pw").empty());
  m_session = zCast<CYGSConnectionImpl>(CYGSConnection::create());
  ASSERT_TRUE(m_session);
  m_session->stop();
  ASSERT_EQ(m_session->setServer(ZURL::createWithString(str(s_sim->baseURL()).get()).get(),
                                 str("com.calyra.Calyra").get(), str("zo-diz").get(), str("1.0").get(), 0, nullptr),
            0);
  m_list = zNew<CYNetScannerInetImpl>();
  m_chat = zCast<CYChat>(ZClassFactory::shared()->createInstance(0, "CYChat", 0));
  ASSERT_TRUE(m_chat);
  m_chat->setDelegate(m_list.get());
  m_chat->m_chatReceived.addSelector(this, [this](CYChat* chat, ZDictionary* event) {
    EXPECT_EQ(chat, m_chat.get());
    m_events.emplace_back(event);
  });
  m_chat->m_connectionChanged.addSelector(this, [this](CYChat*) { ++m_connectionChanges; });
  m_list->start();
  std::optional<cloud_test::CloudTokens> tokens = s_sim->issueTokens(kEmail);
  ASSERT_TRUE(tokens);
  m_session->loginWithTokens(str(tokens->accessToken).get(), str(tokens->refreshToken).get());
  m_session->start();
  ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return m_list->isLoggedIn() && m_list->isListLoaded(); }, kWait));
  EXPECT_GT(m_connectionChanges, 0);
  EXPECT_EQ(zCast<CYNetScannerInet>(m_chat->delegate().get()).get(), m_list.get());
}

TEST_F(ChatCloudSim, MessagesGoOutAndTheirRepliesComeBackInTheOrderTheyWereSent) {
  constexpr int kMessages = 12;
  for (int seq = 0; seq < kMessages; ++seq) ASSERT_EQ(m_chat->sendMessage(message(seq).get()), 0);
  EXPECT_EQ(m_chat->sendMessage(nullptr), -1);
  ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return m_events.size() >= kMessages; }, kWait));
  std::vector<int64_t> expected(kMessages);
  for (int seq = 0; seq < kMessages; ++seq) expected[seq] = seq;
  EXPECT_EQ(received(), expected);
  // The service got them in that order, each behind "action" = "send".
  const json chats = s_sim->accountState(kEmail)["chats"];
  ASSERT_EQ(chats.size(), static_cast<size_t>(kMessages));
  for (int seq = 0; seq < kMessages; ++seq) {
    EXPECT_EQ(chats[seq]["seq"], seq);
    EXPECT_EQ(chats[seq]["action"], "send");
  }
}

TEST_F(ChatCloudSim, PushesRepliesAndCountersArriveInTheOrderTheyHappened) {
  // Each push is answered to the long poll of its moment (the next poll
  // asks for what came after the answer), so they go one at a time, with a
  // message of ours between them.
  std::vector<int64_t> expected;
  for (int seq = 100; seq < 104; ++seq) {
    ASSERT_TRUE(s_sim->push(kEmail, {{"msgtype", "chat"}, {"seq", seq}, {"body", "pushed"}}));
    expected.push_back(seq);
    ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return m_events.size() == expected.size(); }, kWait));
    ASSERT_EQ(m_chat->sendMessage(message(seq + 50).get()), 0);
    expected.push_back(seq + 50);
    ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return m_events.size() == expected.size(); }, kWait));
  }
  ASSERT_TRUE(s_sim->push(kEmail, {{"msgtype", "badges_update"}, {"counters", {{"room", 3}}}}));
  expected.push_back(-1);
  ASSERT_TRUE(ZMainLoop::main()->runUntil([&] { return m_events.size() == expected.size(); }, kWait));
  EXPECT_EQ(received(), expected);
  EXPECT_TRUE(m_events.back()->objectForKey(str("tag").get()));
}

TEST_F(ChatCloudSim, AReleasedModelLeavesTheListsListsAndHearsNothingMore) {
  const uint64_t chatListeners = m_list->m_chatCallback.count();
  const uint64_t stateListeners = m_list->m_connectionStateCallback.count();
  m_chat.reset();
  EXPECT_EQ(m_list->m_chatCallback.count(), chatListeners - 1);
  EXPECT_EQ(m_list->m_connectionStateCallback.count(), stateListeners - 1);
  // A push afterwards reaches no freed model (the sanitizer watches).
  ASSERT_TRUE(s_sim->push(kEmail, {{"msgtype", "chat"}, {"seq", 7}}));
  ZMainLoop::main()->runFor(1);
  EXPECT_TRUE(m_events.empty());
}

TEST_F(ChatCloudSim, AnotherDelegateMovesTheModelsListening) {
  ZSmartPtr<CYNetScannerInetImpl> other = zNew<CYNetScannerInetImpl>();
  const uint64_t before = m_list->m_chatCallback.count();
  m_chat->setDelegate(other.get());
  EXPECT_EQ(m_list->m_chatCallback.count(), before - 1);
  EXPECT_EQ(other->m_chatCallback.count(), 1u);
  m_chat->setDelegate(nullptr);
  EXPECT_EQ(other->m_chatCallback.count(), 0u);
  EXPECT_EQ(m_chat->sendMessage(message(1).get()), -1);
}

}  // namespace
