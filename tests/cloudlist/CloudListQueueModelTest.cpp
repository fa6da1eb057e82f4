// The cloud list's request queue against a reference model of its promise:
// at most one queued request on the wire, sent in the order queued, and
// emptied whenever the session's state change or a refresh cancels
// everything. Random edits, chats, replies, failures, refreshes and state
// changes drive both; they must agree after every step.

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/ZStringUTF8.h"
#include "tests/cloudlist/CloudListTestSupport.h"

using namespace cloud_list_test;

namespace {

// The reference: requests waiting, oldest first; the head is the one that
// must be on the wire.
class QueueModel {
 public:
  void loggedInChanged(bool loggedIn, int32_t state, int32_t lastState) {
    if (loggedIn) {
      refresh(true);
    } else if (!(state == 1 && lastState == 0)) {
      m_waiting.clear();
    }
  }
  void refresh(bool loggedIn) {
    m_waiting.clear();
    if (loggedIn) m_waiting.push_back("machinelist");
  }
  void queued(const std::string& tag) { m_waiting.push_back(tag); }
  void answered() { m_waiting.pop_front(); }
  void failed() { m_waiting.clear(); }
  const std::deque<std::string>& waiting() const { return m_waiting; }

 private:
  std::deque<std::string> m_waiting;
};

std::string firstText(ZObject* value) {
  if (auto* text = zCastBorrowed<ZString>(value)) return zUTF8(text);
  if (auto* list = zCastBorrowed<ZArray>(value)) return list->count() ? firstText(list->objectAtIndexNoRetain(0)) : "";
  if (auto* entry = zCastBorrowed<ZDictionary>(value))
    return firstText(entry->objectForKey(zString("uid").get()).get());
  return "";
}

// Which queued request a wire carries: the tag its body was given.
std::string tagOf(const Wire& wire) {
  if (wire.name == "machinelist") return wire.name;
  for (const char* key : {"machineuids", "uid", "groups", "tag"}) {
    if (wire.body && wire.body->objectForKey(zString(key).get())) {
      return firstText(wire.body->objectForKey(zString(key).get()).get());
    }
  }
  return "?";
}

class CloudListQueueModelTest : public CloudListTest {
 protected:
  std::vector<Wire> queuedOnWire() {
    std::vector<Wire> queued;
    for (const Wire& wire : onWire()) {
      if (wire.name != "machinelistupdate") queued.push_back(wire);
    }
    return queued;
  }

  void check(const QueueModel& model, int step) {
    // Each queued request goes out once: a second exchange of one is a resend.
    for (const ZSmartPtr<FakeExchange>& exchange : FakeExchange::made()) {
      if (!exchange->started() || m_seen.count(exchange.get())) continue;
      m_seen.insert(exchange.get());
      ZSmartPtr<ZData> body = exchange->request()->body();
      Wire wire{exchange.get(), "", body ? zCast<ZDictionary>(ZPropertyList::readBinaryData(body.get())) : nullptr};
      const std::string tag = wire.body && !wire.body->objectForKey(zString("ts").get()) ? tagOf(wire) : "";
      if (!tag.empty()) {
        ASSERT_TRUE(m_sent.insert(tag).second) << tag << " sent twice, step " << step;
      }
    }
    std::vector<Wire> queued = queuedOnWire();
    ASSERT_LE(queued.size(), 1u) << "step " << step;
    ASSERT_EQ(m_list->queuedRequests(), model.waiting().size()) << "step " << step;
    if (model.waiting().empty()) {
      ASSERT_TRUE(queued.empty()) << "step " << step;
    } else {
      ASSERT_EQ(queued.size(), 1u) << "step " << step;
      ASSERT_EQ(tagOf(queued[0]), model.waiting().front()) << "step " << step;
    }
  }

  std::set<FakeExchange*> m_seen;
  std::set<std::string> m_sent;
};

TEST_F(CloudListQueueModelTest, AgreesWithTheModelOnRandomSequences) {
  constexpr int kSequences = 200;
  constexpr int kSteps = 60;
  for (int sequence = 0; sequence < kSequences; ++sequence) {
    std::mt19937 random(1000 + sequence);
    session()->moveTo(0, 0);
    m_list->stop();
    m_list->start();
    QueueModel model;
    int tags = 0;
    for (int step = 0; step < kSteps; ++step) {
      const bool loggedIn = m_list->isLoggedIn();
      const std::string tag = "T" + std::to_string(sequence) + "-" + std::to_string(++tags);
      std::vector<Wire> queued = queuedOnWire();
      switch (random() % 9) {
        case 0:
          if (m_list->removeMachine(array({text(tag.c_str())}).get()) == 0) model.queued(tag);
          break;
        case 1:
          if (m_list->updateMachine(text(tag.c_str()).get(), text("n").get(), nullptr, nullptr) == 0) {
            model.queued(tag);
          }
          break;
        case 2:
          if (m_list->updateUserGroups(array({dict({{"uid", text(tag.c_str())}})}).get()) == 0) model.queued(tag);
          break;
        case 3:
          ASSERT_EQ(m_list->sendChat(dict({{"tag", text(tag.c_str())}}).get()), 0);
          model.queued(tag);
          break;
        case 4:
        case 5:
          if (queued.empty()) break;
          answer(queued[0]);
          model.answered();
          // A list reply starts the long poll beside the queue.
          break;
        case 6:
          if (queued.empty()) break;
          m_answered.insert(queued[0].exchange);
          queued[0].exchange->respond(500, "");
          // What the session does with the failure it was handed.
          ASSERT_FALSE(session()->m_failures.empty());
          session()->m_failures.clear();
          session()->moveTo(4, 0);
          model.failed();
          break;
        case 7: {
          const int32_t lastState = session()->state();
          const int32_t state = static_cast<int32_t>(random() % 7);
          const int32_t login = static_cast<int32_t>(random() % 5);
          session()->moveTo(state, login);
          model.loggedInChanged(state == 2 && login == 3, state, lastState);
          break;
        }
        default:
          m_list->refresh();
          model.refresh(loggedIn);
          break;
      }
      check(model, step);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
