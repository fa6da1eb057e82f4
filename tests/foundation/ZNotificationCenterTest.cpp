#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "MainThreadTestSupport.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNotificationCenter.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"

namespace {

struct Delivery {
  std::string observer;
  std::string name;
  const ZObject* object;
  const ZObject* userInfo;
  std::thread::id thread;
};

// Records what it receives into a shared log, then runs its action (which
// may change the registrations).
class Observer : public ZObject {
 public:
  static constexpr char kClassName[] = "NotificationTestObserver";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Observer, ZObject>(this, name); }

  Observer(std::vector<Delivery>* log, std::string name) : m_log(log), m_name(std::move(name)) {}

  void received(ZNotification* notification) {
    m_log->push_back({m_name, notification->name()->utf8String(), notification->object(), notification->userInfo(),
                      std::this_thread::get_id()});
    if (m_action) m_action(notification);
  }

  std::function<void(ZNotification*)> m_action;

 private:
  std::vector<Delivery>* m_log;
  std::string m_name;
};

// Each test uses the default center under names of its own and removes its
// observers when done.
class ZNotificationCenterTest : public MainThreadTest {
 protected:
  ZSmartPtr<Observer> observe(const char* observerName, const char* notificationName, const ZObject* sender = nullptr) {
    ZSmartPtr<Observer> observer = zNew<Observer>(&m_log, observerName);
    m_center->addObserver(observer.get(), &Observer::received, zString(notificationName).get(), sender);
    m_observers.push_back(observer);
    return observer;
  }
  void TearDown() override {
    for (const ZSmartPtr<Observer>& observer : m_observers) m_center->removeObserver(observer.get(), nullptr, nullptr);
    MainThreadTest::TearDown();
  }
  std::vector<std::string> observersCalled() const {
    std::vector<std::string> names;
    for (const Delivery& delivery : m_log) names.push_back(delivery.observer);
    return names;
  }

  ZSmartPtr<ZNotificationCenter> m_center = ZNotificationCenter::defaultCenter();
  std::vector<Delivery> m_log;
  std::vector<ZSmartPtr<Observer>> m_observers;
};

TEST_F(ZNotificationCenterTest, SenderLimitedObserversHearOnlyThatSender) {
  ZSmartPtr<ZNumber> a = ZNumber::numberWithInt(1000001);
  ZSmartPtr<ZNumber> b = ZNumber::numberWithInt(1000001);  // equal, but another object
  observe("fromA", "SenderTest", a.get());
  observe("fromAnyone", "SenderTest");
  struct Case {
    const ZObject* sender;
    std::vector<std::string> called;
  };
  const Case cases[] = {
      {a.get(), {"fromA", "fromAnyone"}},
      {b.get(), {"fromAnyone"}},
      {nullptr, {"fromAnyone"}},
  };
  for (const Case& c : cases) {
    m_log.clear();
    m_center->postNotification(zString("SenderTest").get(), const_cast<ZObject*>(c.sender), nullptr);
    EXPECT_EQ(observersCalled(), c.called);
    for (const Delivery& delivery : m_log) EXPECT_EQ(delivery.object, c.sender);
  }
}

TEST_F(ZNotificationCenterTest, DeliversOnThePostingThreadWithSenderAndUserInfo) {
  observe("o", "PostingThreadTest");
  ZSmartPtr<ZDictionary> info = ZDictionary::createWithObjectForKey(zString("v").get(), zString("k").get());
  std::thread::id poster;
  std::thread([&] {
    poster = std::this_thread::get_id();
    m_center->postNotification(zString("PostingThreadTest").get(), nullptr, info.get());
  }).join();
  ASSERT_EQ(m_log.size(), 1u);
  EXPECT_EQ(m_log[0].name, "PostingThreadTest");
  EXPECT_EQ(m_log[0].userInfo, info.get());
  EXPECT_EQ(m_log[0].thread, poster);
}

TEST_F(ZNotificationCenterTest, UnobservedNamesDoNothingAndDuplicatesAreCalledTwice) {
  ZSmartPtr<Observer> twice = observe("twice", "DuplicateTest");
  m_center->addObserver(twice.get(), &Observer::received, zString("DuplicateTest").get(), nullptr);
  m_center->postNotification(zString("NobodyListens").get(), nullptr, nullptr);
  EXPECT_TRUE(m_log.empty());
  m_center->postNotification(zString("DuplicateTest").get(), nullptr, nullptr);
  EXPECT_EQ(observersCalled(), (std::vector<std::string>{"twice", "twice"}));
}

TEST_F(ZNotificationCenterTest, RemovalIsLimitedByNameAndSenderWhenGiven) {
  ZSmartPtr<ZNumber> sender = ZNumber::numberWithInt(1000002);
  ZSmartPtr<Observer> o = observe("o", "RemoveA");
  m_center->addObserver(o.get(), &Observer::received, zString("RemoveB").get(), nullptr);
  m_center->addObserver(o.get(), &Observer::received, zString("RemoveB").get(), sender.get());
  ZSmartPtr<Observer> other = observe("other", "RemoveA");

  auto post = [&](const char* name, ZObject* object) {
    m_log.clear();
    m_center->postNotification(zString(name).get(), object, nullptr);
    return observersCalled();
  };
  m_center->removeObserver(o.get(), zString("RemoveB").get(), sender.get());
  EXPECT_EQ(post("RemoveB", sender.get()), (std::vector<std::string>{"o"}));
  m_center->removeObserver(o.get(), zString("RemoveB").get(), nullptr);
  EXPECT_EQ(post("RemoveB", sender.get()), (std::vector<std::string>{}));
  EXPECT_EQ(post("RemoveA", nullptr), (std::vector<std::string>{"o", "other"}));
  // By target alone: every name.
  m_center->addObserver(o.get(), &Observer::received, zString("RemoveB").get(), nullptr);
  m_center->removeObserver(o.get(), nullptr, nullptr);
  EXPECT_EQ(post("RemoveA", nullptr), (std::vector<std::string>{"other"}));
  EXPECT_EQ(post("RemoveB", nullptr), (std::vector<std::string>{}));
}

TEST_F(ZNotificationCenterTest, ObserverRemovingItselfIsNotCalledAgainAndTheNextStillIs) {
  ZSmartPtr<Observer> once = observe("once", "SelfRemoval");
  observe("next", "SelfRemoval");
  observe("last", "SelfRemoval");
  once->m_action = [&](ZNotification*) { m_center->removeObserver(once.get(), nullptr, nullptr); };
  m_center->postNotification(zString("SelfRemoval").get(), nullptr, nullptr);
  m_center->postNotification(zString("SelfRemoval").get(), nullptr, nullptr);
  EXPECT_EQ(observersCalled(), (std::vector<std::string>{"once", "next", "last", "next", "last"}));
}

TEST_F(ZNotificationCenterTest, ObserverRemovedByAnEarlierOneIsSkippedAndOneAddedWaitsForTheNextPost) {
  ZSmartPtr<Observer> first = observe("first", "ChangeDuringDelivery");
  ZSmartPtr<Observer> removed = observe("removed", "ChangeDuringDelivery");
  ZSmartPtr<Observer> added = zNew<Observer>(&m_log, "added");
  m_observers.push_back(added);
  first->m_action = [&](ZNotification*) {
    m_center->removeObserver(removed.get(), nullptr, nullptr);
    m_center->addObserver(added.get(), &Observer::received, zString("ChangeDuringDelivery").get(), nullptr);
    first->m_action = nullptr;
  };
  m_center->postNotification(zString("ChangeDuringDelivery").get(), nullptr, nullptr);
  EXPECT_EQ(observersCalled(), (std::vector<std::string>{"first"}));
  m_log.clear();
  m_center->postNotification(zString("ChangeDuringDelivery").get(), nullptr, nullptr);
  EXPECT_EQ(observersCalled(), (std::vector<std::string>{"first", "added"}));
}

TEST_F(ZNotificationCenterTest, ObserverMayPostFromInsideItsCall) {
  ZSmartPtr<Observer> outer = observe("outer", "Outer");
  observe("inner", "Inner");
  outer->m_action = [&](ZNotification*) { m_center->postNotification(zString("Inner").get(), nullptr, nullptr); };
  m_center->postNotification(zString("Outer").get(), nullptr, nullptr);
  EXPECT_EQ(observersCalled(), (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(ZNotificationCenterTest, ObserverDroppingItsLastReferenceDuringItsCallLivesUntilTheCallEnds) {
  ZSmartPtr<Observer> observer = zNew<Observer>(&m_log, "dropped");
  m_center->addObserver(observer.get(), &Observer::received, zString("LastReference").get(), nullptr);
  bool stillUsable = false;
  observer->m_action = [&](ZNotification*) {
    Observer* self = observer.get();
    m_center->removeObserver(self, nullptr, nullptr);
    observer = nullptr;
    // Still held by the delivery.
    stillUsable = self->retainCount() == 1 && std::string(self->className()) == Observer::kClassName;
  };
  m_center->postNotification(zString("LastReference").get(), nullptr, nullptr);
  EXPECT_TRUE(stillUsable);
  EXPECT_FALSE(observer);
}

TEST_F(ZNotificationCenterTest, MainThreadPostsArriveOnTheMainLoopInPostingOrder) {
  observe("o", "MainA");
  observe("o", "MainB");
  ZSmartPtr<ZNumber> sender = ZNumber::numberWithInt(1000003);
  std::thread([&] {
    m_center->postNotificationOnMainThread(zString("MainA").get(), sender.get(), nullptr);
    m_center->postNotificationOnMainThread(zString("MainB").get(), nullptr, nullptr);
    m_center->postNotificationOnMainThread(zString("MainA").get(), nullptr, nullptr);
  }).join();
  // Even a post from the main thread waits for the loop.
  m_center->postNotificationOnMainThread(zString("MainB").get(), nullptr, nullptr);
  EXPECT_TRUE(m_log.empty());
  ASSERT_TRUE(m_loop->runUntil([&] { return m_log.size() == 4; }, 5));
  std::vector<std::string> names;
  for (const Delivery& delivery : m_log) {
    names.push_back(delivery.name);
    EXPECT_EQ(delivery.thread, m_mainThread);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"MainA", "MainB", "MainA", "MainB"}));
  EXPECT_EQ(m_log[0].object, sender.get());
}

TEST_F(ZNotificationCenterTest, PlatformTargetsObserveThroughACallableAndLeaveByTarget) {
  int platformTarget = 0;  // stands for a screen object: only its address matters
  std::vector<std::string> received;
  m_center->addObserverWithTargetSelector(
      &platformTarget, [&](ZNotification* n) { received.push_back(n->name()->utf8String()); },
      zString("PlatformA").get(), nullptr);
  m_center->addObserverWithTargetSelector(
      &platformTarget, [&](ZNotification* n) { received.push_back(n->name()->utf8String()); },
      zString("PlatformB").get(), nullptr);
  m_center->postNotification(zString("PlatformA").get(), nullptr, nullptr);
  m_center->removeObserverWithTargetSelector(&platformTarget, zString("PlatformA").get(), nullptr);
  m_center->postNotification(zString("PlatformA").get(), nullptr, nullptr);
  m_center->postNotification(zString("PlatformB").get(), nullptr, nullptr);
  m_center->removeObserverWithTargetSelector(&platformTarget, nullptr, nullptr);
  m_center->postNotification(zString("PlatformB").get(), nullptr, nullptr);
  EXPECT_EQ(received, (std::vector<std::string>{"PlatformA", "PlatformB"}));
}

TEST_F(ZNotificationCenterTest, ObserversMayComeAndGoOnOtherThreadsDuringDeliveries) {
  observe("steady", "Concurrent");
  std::atomic<bool> done{false};
  std::thread churn([&] {
    std::vector<Delivery> ignored;
    while (!done) {
      ZSmartPtr<Observer> passing = zNew<Observer>(&ignored, "passing");
      m_center->addObserver(passing.get(), &Observer::received, zString("ConcurrentOther").get(), nullptr);
      m_center->removeObserver(passing.get(), nullptr, nullptr);
    }
  });
  for (int i = 0; i < 200; ++i) m_center->postNotification(zString("Concurrent").get(), nullptr, nullptr);
  done = true;
  churn.join();
  EXPECT_EQ(m_log.size(), 200u);
}

TEST(ZNotificationDefaultCenterTest, IsOneObjectWhicheverThreadAsksFirst) {
  std::vector<ZNotificationCenter*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = ZNotificationCenter::defaultCenter().get(); });
  }
  for (std::thread& thread : threads) thread.join();
  for (ZNotificationCenter* center : seen) EXPECT_EQ(center, ZNotificationCenter::defaultCenter().get());
}

TEST(ZNotificationTest, NeedsANameAndHoldsWhatItCarries) {
  EXPECT_FALSE(ZNotification::create(nullptr, nullptr, nullptr));
  ZSmartPtr<ZNumber> sender = ZNumber::numberWithInt(1000004);
  ZSmartPtr<ZNotification> notification = ZNotification::create(zString("N").get(), sender.get(), nullptr);
  ASSERT_TRUE(notification);
  EXPECT_EQ(notification->object(), sender.get());
  EXPECT_EQ(sender->retainCount(), 2);
  EXPECT_FALSE(notification->userInfo());
}

}  // namespace
