// The cloud list against the session's states: the display status, what a
// state change clears, the "machinelist" on login, the long poll and the
// pushes it brings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZDate.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "tests/cloudlist/CloudListTestSupport.h"

using namespace cloud_list_test;

namespace {

struct StatusCase {
  int32_t state;
  int32_t login;
  bool listed;
  int32_t code;
  const char* text;
  bool inUse;
};

class CloudListStatusTest : public CloudListTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(CloudListStatusTest, TheSessionsStatesGiveTheTablesCodeAndText) {
  const StatusCase& row = GetParam();
  m_list->start();
  // The listed row is the logged-in state once the list came.
  session()->moveTo(row.state, row.login);
  if (row.listed) {
    answerList(array({}).get());
    ASSERT_TRUE(m_list->isListLoaded());
  }
  EXPECT_EQ(m_list->statusCode(), row.code);
  ZSmartPtr<ZString> shown = CYNetScannerInet::statusText(row.code);
  EXPECT_EQ(shown ? zUTF8(shown.get()) : "(none)", row.text);
  EXPECT_EQ(m_list->isAccountInUse(), row.inUse);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CloudListStatusTest,
    testing::Values(StatusCase{2, 0, false, 0, "(none)", false}, StatusCase{2, 1, false, 1, "Wrong login", false},
                    StatusCase{2, 3, false, 2, "Connecting...", true}, StatusCase{2, 3, true, 3, "(none)", true},
                    StatusCase{2, 4, false, 4, "Logging out...", false}, StatusCase{2, 2, false, 11, "(none)", false},
                    StatusCase{1, 2, false, 5, "Connecting...", true},
                    StatusCase{1, 0, false, 6, "Connecting...", false},
                    StatusCase{3, 3, false, 7, "Update required", false},
                    StatusCase{4, 0, false, 8, "Server error", false}, StatusCase{5, 0, false, 9, "SSL error", false},
                    StatusCase{6, 0, false, 10, "Proxy error", false},
                    StatusCase{0, 3, false, 12, "Waiting for network...", true}));

TEST_F(CloudListTest, StartedAndNotLoggedInReportsAnEmptyListAndSendsNothing) {
  m_list->start();
  ASSERT_EQ(m_servers.size(), 1u);
  EXPECT_FALSE(m_servers[0].loaded);
  EXPECT_EQ(m_servers[0].records->count(), 0u);
  EXPECT_TRUE(onWire().empty());
  EXPECT_EQ(m_owner->m_saves, 0);
}

TEST_F(CloudListTest, NotStartedALoginFetchesNothing) {
  logIn();
  EXPECT_TRUE(onWire().empty());
  EXPECT_EQ(m_stateEvents, 1);
}

TEST_F(CloudListTest, ALoginSavesTheLoginReportsAnEmptyListAndAsksForTheWholeList) {
  m_list->start();
  m_servers.clear();
  logIn();
  EXPECT_EQ(m_owner->m_saves, 1);
  ASSERT_EQ(m_servers.size(), 1u);
  EXPECT_FALSE(m_servers[0].loaded);
  Wire list = only("machinelist");
  EXPECT_EQ(list.body, nullptr);
  EXPECT_EQ(list.exchange->request()->body(), nullptr);
  EXPECT_EQ(m_list->statusCode(), CYNetScannerInet::kStatusLoadingList);
}

TEST_F(CloudListTest, TheListReplyReportsGroupsComputersAndStartsTheLongPoll) {
  m_list->start();
  logIn();
  m_servers.clear();
  m_stateEvents = 0;
  const double before = ZDate::timeIntervalSinceReferenceDate();
  answerList(array({machine("M1", "One"), machine("M2", "Two")}).get(), array({dict({{"uid", text("G1")}})}).get(),
             number(17).get());
  ASSERT_EQ(m_groups.size(), 1u);
  EXPECT_EQ(m_groups[0].timeStamp, 17);
  ASSERT_EQ(m_servers.size(), 1u);
  EXPECT_TRUE(m_servers[0].loaded);
  EXPECT_EQ(m_servers[0].records->count(), 2u);
  EXPECT_EQ(m_stateEvents, 1);
  EXPECT_EQ(m_list->statusCode(), CYNetScannerInet::kStatusListed);
  Wire poll = only("machinelistupdate");
  EXPECT_GE(tsOf(poll), before);
  EXPECT_EQ(tsOf(poll), m_list->updateTimestamp());
  EXPECT_EQ(poll.exchange->timeout(), CYNetScannerInetImpl::kLongPollTimeout);
}

TEST_F(CloudListTest, GroupsWithoutATimeStampStillFireWithTheStoredOne) {
  m_list->start();
  logIn();
  answerList(array({}).get(), array({}).get());
  ASSERT_EQ(m_groups.size(), 1u);
  EXPECT_EQ(m_groups[0].timeStamp, 0);
  // A list without groups fires no group event; a missing "machines" is an
  // empty list.
  m_groups.clear();
  m_servers.clear();
  m_list->refresh();
  answerList(nullptr);
  EXPECT_TRUE(m_groups.empty());
  ASSERT_EQ(m_servers.size(), 2u);
  EXPECT_TRUE(m_servers[1].loaded);
  EXPECT_EQ(m_servers[1].records->count(), 0u);
}

TEST_F(CloudListTest, FromWaitingForTheNetworkToConnectingNothingChanges) {
  m_list->start();
  logIn();
  m_list->sendChat(dict({{"text", text("hi")}}).get());
  session()->moveTo(0, 0);
  m_servers.clear();
  m_stateEvents = 0;
  m_list->sendChat(dict({{"text", text("queued")}}).get());
  session()->moveTo(1, 0);
  EXPECT_TRUE(m_servers.empty());
  EXPECT_EQ(m_stateEvents, 0);
  EXPECT_EQ(m_list->queuedRequests(), 1u);
}

TEST_F(CloudListTest, AnyOtherStepToConnectingEmptiesTheListAndTheQueue) {
  m_list->start();
  logIn();
  answerList(array({machine("M1", "One")}).get());
  m_list->removeMachine(array({text("M1")}).get());
  m_list->removeMachine(array({text("M2")}).get());
  m_servers.clear();
  m_stateEvents = 0;
  session()->moveTo(1, 0);
  ASSERT_EQ(m_servers.size(), 1u);
  EXPECT_FALSE(m_servers[0].loaded);
  EXPECT_EQ(m_servers[0].records->count(), 0u);
  EXPECT_EQ(m_stateEvents, 1);
  EXPECT_EQ(m_list->queuedRequests(), 0u);
  EXPECT_FALSE(m_list->isLongPolling());
  EXPECT_TRUE(onWire().empty());
  EXPECT_FALSE(m_list->isListLoaded());
}

TEST_F(CloudListTest, ARefreshCancelsTheLongPollAndTheQueueBeforeAskingAgain) {
  startListed();
  m_list->removeMachine(array({text("M1")}).get());
  m_list->removeMachine(array({text("M2")}).get());
  EXPECT_EQ(namesOnWire(), (std::vector<std::string>{"machinelistupdate", "removemachine"}));
  std::vector<FakeExchange*> before;
  for (const Wire& wire : onWire()) before.push_back(wire.exchange);
  m_list->refresh();
  for (FakeExchange* exchange : before) EXPECT_TRUE(exchange->cancelled());
  EXPECT_EQ(namesOnWire(), (std::vector<std::string>{"machinelist"}));
  EXPECT_EQ(m_list->queuedRequests(), 1u);
}

// Logged in with the list loaded: the long poll it started, once the wall
// clock has passed its "ts" (so a fresh stamp would differ from it).
Wire pollAfterItsTimeStamp(CloudListTest* test) {
  test->startListed();
  Wire poll = test->onlyPoll();
  while (ZDate::timeIntervalSinceReferenceDate() <= tsOf(poll)) {
  }
  return poll;
}

TEST_F(CloudListTest, ATimedOutLongPollGoesAgainWithTheSameTimeStamp) {
  Wire poll = pollAfterItsTimeStamp(this);
  const double ts = tsOf(poll);
  m_answered.insert(poll.exchange);
  poll.exchange->failWith(kZResultTimeout);
  EXPECT_EQ(tsOf(only("machinelistupdate")), ts);
  EXPECT_TRUE(session()->m_failures.empty());
}

TEST_F(CloudListTest, ATimeoutAnswerGoesAgainWithANewTimeStamp) {
  Wire poll = pollAfterItsTimeStamp(this);
  const double ts = tsOf(poll);
  answer(poll, dict({{"msgtype", text("timeout")}}).get());
  EXPECT_GT(tsOf(only("machinelistupdate")), ts);
  EXPECT_TRUE(m_servers.back().records->count() == 0);
}

TEST_F(CloudListTest, APushedListReplacesTheComputersAndGroupsOnlyOnANewTimeStamp) {
  m_list->start();
  logIn();
  answerList(array({machine("M1", "One")}).get(), array({}).get(), number(5).get());
  m_groups.clear();
  m_servers.clear();
  m_stateEvents = 0;
  answer(only("machinelistupdate"), dict({{"msgtype", text("machinelistupdate")},
                                          {"groups", array({dict({{"uid", text("G9")}})})},
                                          {"lastGroupsUpdate", number(5)},
                                          {"machines", array({machine("M2", "Two"), machine("M3", "Three")})}})
                                        .get());
  EXPECT_TRUE(m_groups.empty());
  ASSERT_EQ(m_servers.size(), 1u);
  EXPECT_TRUE(m_servers[0].loaded);
  EXPECT_EQ(m_servers[0].records->count(), 2u);
  EXPECT_EQ(m_stateEvents, 0);

  answer(only("machinelistupdate"),
         dict({{"msgtype", text("machinelistupdate")}, {"groups", array({})}, {"lastGroupsUpdate", number(6)}}).get());
  ASSERT_EQ(m_groups.size(), 1u);
  EXPECT_EQ(m_groups[0].timeStamp, 6);
  EXPECT_EQ(m_list->lastGroupsUpdate(), 6);
  // No "machines": no computer event.
  EXPECT_EQ(m_servers.size(), 1u);
  only("machinelistupdate");
}

TEST_F(CloudListTest, ChatAndBadgePushesReachTheChatListeners) {
  startListed();
  ZSmartPtr<ZMutableDictionary> chat = dict({{"msgtype", text("chat")}, {"body", text("hello")}});
  answer(only("machinelistupdate"), chat.get());
  ASSERT_EQ(m_chats.size(), 1u);
  EXPECT_EQ(zUTF8(m_chats[0]->stringForKey(zString("body").get()).get()), "hello");

  ZSmartPtr<ZMutableDictionary> counters = dict({{"room", number(3)}});
  answer(only("machinelistupdate"), dict({{"msgtype", text("badges_update")}, {"counters", counters}}).get());
  ASSERT_EQ(m_chats.size(), 2u);
  ZSmartPtr<ZDictionary> expected = dict(
      {{"tag", text("iq")}, {"content", array({dict({{"query", text("set-unread-counts")}, {"counts", counters}})})}});
  EXPECT_TRUE(m_chats[1]->isEqual(expected.get())) << zUTF8(m_chats[1]->description().get());

  // Without counters, of an unknown kind or of none: nothing, and the poll goes on.
  answer(only("machinelistupdate"), dict({{"msgtype", text("badges_update")}}).get());
  answer(only("machinelistupdate"), dict({{"msgtype", text("surprise")}}).get());
  answer(only("machinelistupdate"), dict({{"msgtype", number(4)}}).get());
  EXPECT_EQ(m_chats.size(), 2u);
  only("machinelistupdate");
}

TEST_F(CloudListTest, AFailedLongPollEndsWithTheSessionsStateAndRestartsOnTheNextLogin) {
  startListed();
  Wire poll = only("machinelistupdate");
  m_answered.insert(poll.exchange);
  poll.exchange->respond(500, "");
  EXPECT_EQ(session()->m_failures, (std::vector<int32_t>{MCYGSSession::kFailureServer}));
  // The session's failure handling moves it; that ends everything.
  session()->moveTo(4, 0);
  EXPECT_TRUE(onWire().empty());
  logIn();
  answerList(array({machine("M1", "One")}).get());
  only("machinelistupdate");
  EXPECT_EQ(m_servers.back().records->count(), 1u);
}

TEST_F(CloudListTest, APositiveStatusIsAFailureThatDoesNotHoldTheQueueOnceTheSessionMoves) {
  startListed();
  m_list->removeMachine(array({text("M1")}).get());
  m_list->removeMachine(array({text("M2")}).get());
  answerStatus(only("removemachine"), 7);
  EXPECT_EQ(session()->m_failures, (std::vector<int32_t>{MCYGSSession::kFailureServer}));
  session()->moveTo(4, 0);
  EXPECT_EQ(m_list->queuedRequests(), 0u);
  EXPECT_TRUE(onWire().empty());
}

TEST_F(CloudListTest, StopCancelsEverythingAndALaterLoginFetchesNothing) {
  startListed();
  m_list->sendChat(dict({}).get());
  m_list->stop();
  EXPECT_TRUE(onWire().empty());
  EXPECT_FALSE(m_list->isListLoaded());
  session()->moveTo(1, 2);
  logIn();
  EXPECT_TRUE(onWire().empty());
}

TEST_F(CloudListTest, AListenerThatStopsTheListOnTheReplyLeavesNoLongPoll) {
  m_list->m_serversCallback.addSelector(&m_clock, [this](CYNetScannerInet*, bool loaded, ZArray*) {
    if (loaded) m_list->stop();
  });
  startListed();
  EXPECT_TRUE(onWire().empty());
  EXPECT_FALSE(m_list->isLongPolling());
  m_list->m_serversCallback.removeTarget(&m_clock);
}

TEST_F(CloudListTest, LogoutLogsTheSessionOutAndReportsAnEmptyList) {
  m_list->start();
  logIn();
  answerList(array({machine("M1", "One")}).get());
  m_servers.clear();
  m_list->logout();
  EXPECT_EQ(session()->m_logouts, 1);
  ASSERT_EQ(m_servers.size(), 1u);
  EXPECT_FALSE(m_servers[0].loaded);
  EXPECT_EQ(m_servers[0].records->count(), 0u);
}

}  // namespace
