#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/UIKit/UIObject.h"
#include "platform/UIKit/UIWeakCall.h"
#include "tests/foundation/MainThreadTestSupport.h"

namespace {

class MListening : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MListening";
  using InterfaceParent = MObject;
  virtual void heard(int32_t value) = 0;
};

class Listener final : public UIObject, public MListening {
 public:
  static constexpr char kClassName[] = "Listener";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Listener, UIObject, MListening>(this, name); }

  explicit Listener(std::atomic<int>* alive) : m_alive(alive) { ++*m_alive; }
  ~Listener() override { --*m_alive; }
  void heard(int32_t value) override { m_heard.push_back(value); }

  std::vector<int32_t> m_heard;

 private:
  std::atomic<int>* m_alive;
};

class Plain final : public ZObject {
 public:
  static constexpr char kClassName[] = "Plain";
  ZClassName className() const override { return kClassName; }
};

TEST(UIWeakPtr, LocksWhileTheObjectLivesAndReadsNullOnceItWent) {
  std::atomic<int> alive{0};
  ZSmartPtr<Listener> listener(new Listener(&alive));
  const UIWeakPtr<Listener> weak(listener.get());
  const UIWeakPtr<MListening> asDelegate(static_cast<MListening*>(listener.get()));
  EXPECT_EQ(weak.lock().get(), listener.get());
  ASSERT_TRUE(asDelegate.lock());
  asDelegate.lock()->heard(7);
  EXPECT_EQ(listener->m_heard, std::vector<int32_t>{7});
  EXPECT_EQ(listener->retainCount(), 1) << "a weak reference holds nothing";

  listener = nullptr;
  EXPECT_EQ(alive, 0);
  EXPECT_FALSE(weak.lock());
  EXPECT_FALSE(asDelegate.lock());
  EXPECT_FALSE(weak.isNull()) << "it still names what it named";
}

TEST(UIWeakPtr, IsNullForNothingAndForAnObjectThatIsNoUIObject) {
  ZSmartPtr<Plain> plain(new Plain);
  EXPECT_TRUE(UIWeakPtr<ZObject>(plain.get()).isNull());
  EXPECT_FALSE(UIWeakPtr<ZObject>(plain.get()).lock());
  EXPECT_TRUE(UIWeakPtr<Listener>(nullptr).isNull());
}

TEST(UIObjectTryRetain, NeverBringsBackAnObjectWhoseCountReachedZero) {
  ZSmartPtr<Plain> plain(new Plain);
  EXPECT_TRUE(ZObject::tryRetain(plain.get()));
  ZObject::release(plain.get());
  Plain unheld;
  EXPECT_FALSE(ZObject::tryRetain(&unheld));
  EXPECT_FALSE(ZObject::tryRetain(nullptr));
}

// One thread drops the last reference while others keep locking: every lock
// either gets the live object or null, and none touches it after it went
// (the sanitizers watch the frees).
TEST(UIWeakPtr, LocksRacingTheLastReleaseGetTheObjectOrNullNeverAFreedOne) {
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> alive{0};
    ZSmartPtr<Listener> listener(new Listener(&alive));
    const UIWeakPtr<Listener> weak(listener.get());
    std::atomic<bool> go{false};
    std::vector<std::thread> lockers;
    for (int i = 0; i < 3; ++i) {
      lockers.emplace_back([&] {
        while (!go) std::this_thread::yield();
        for (int n = 0; n < 50; ++n) {
          if (ZSmartPtr<Listener> strong = weak.lock()) {
            EXPECT_GT(alive.load(), 0);
          }
        }
      });
    }
    go = true;
    listener = nullptr;
    for (std::thread& locker : lockers) locker.join();
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(weak.lock());
  }
}

using UIWeakCallTest = MainThreadTest;

TEST_F(UIWeakCallTest, PostedCallsReachALiveTargetInOrderAndAreDroppedOnceItWent) {
  std::atomic<int> alive{0};
  ZSmartPtr<Listener> listener(new Listener(&alive));
  for (int32_t value = 0; value < 3; ++value) {
    uiPerformOnMainThread(listener.get(), [value](Listener* target) { target->heard(value); });
  }
  EXPECT_TRUE(listener->m_heard.empty()) << "never inside the poster";
  ASSERT_TRUE(runMainLoopUntil([&] { return listener->m_heard.size() == 3; }));
  EXPECT_EQ(listener->m_heard, (std::vector<int32_t>{0, 1, 2}));

  std::thread poster([target = listener.get()] {
    for (int32_t value = 0; value < 1000; ++value) {
      uiPerformOnMainThread(target, [value](Listener* t) { t->heard(value); });
    }
  });
  poster.join();
  listener = nullptr;
  EXPECT_EQ(alive, 0) << "queued calls do not hold their target";
  ZMainLoop::main()->runFor(0);
}

TEST_F(UIWeakCallTest, WeakListenersAreCalledWhileTheTargetLivesAndSkippedAfter) {
  std::atomic<int> alive{0};
  ZCallback<ZObject*, int32_t> list;
  ZSmartPtr<Listener> listener(new Listener(&alive));
  uiAddWeakListener(list, listener.get(), [](Listener* target, ZObject*, int32_t value) { target->heard(value); });
  list.fire(nullptr, 5);
  EXPECT_EQ(listener->m_heard, std::vector<int32_t>{5});
  EXPECT_EQ(listener->retainCount(), 1) << "the entry holds nothing";
  listener = nullptr;
  EXPECT_EQ(alive, 0);
  list.fire(nullptr, 6);
  EXPECT_EQ(list.count(), 1U);
}

}  // namespace
