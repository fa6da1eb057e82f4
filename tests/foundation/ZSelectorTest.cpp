#include "foundation/ZSelector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ZString.h"

namespace {

// Two interfaces with state of their own: the second one lies at an offset
// inside Probe, so a call through an unadjusted receiver would touch the wrong
// memory.
class MFirst : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MFirst";
  using InterfaceParent = MObject;
  virtual void onFirst(int32_t value) = 0;
  int32_t m_firstMark = 0;
};

class MSecond : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MSecond";
  using InterfaceParent = MObject;
  virtual void onResult(ZObject* sender, int32_t result) = 0;
  void setSecondMark(int32_t mark) { m_secondMark = mark; }
  int32_t m_secondMark = 0;
};

class Probe : public ZObject, public MFirst, public MSecond {
 public:
  static constexpr char kClassName[] = "Probe";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Probe, ZObject, MFirst, MSecond>(this, name); }

  explicit Probe(std::string name = "probe", int64_t rank = 0) : m_name(std::move(name)), m_rank(rank) {}

  void onFirst(int32_t value) override { record("first " + std::to_string(value)); }
  void onResult(ZObject* sender, int32_t result) override {
    record("result from " + nameOf(sender) + " " + std::to_string(result));
  }
  virtual void onVirtual(int32_t value) { record("probe virtual " + std::to_string(value)); }
  void tick() { record("tick"); }
  void withContext(ZString* context, int32_t bound, int32_t value) {
    record(std::string(context->utf8String()) + " " + std::to_string(bound) + " " + std::to_string(value));
  }
  void onObject(ZObject* object) { record("object " + nameOf(object)); }
  int64_t compare(ZObject* a, ZObject* b) const { return rankOf(a) - rankOf(b); }
  bool isRanked(ZObject* object) const { return rankOf(object) > 0; }

  static std::string nameOf(ZObject* object) {
    Probe* probe = zCastBorrowed<Probe>(object);
    return probe ? probe->m_name : std::string("?");
  }
  static int64_t rankOf(ZObject* object) { return zCastBorrowed<Probe>(object)->m_rank; }

  void record(std::string entry) { m_log.push_back(std::move(entry)); }

  std::string m_name;
  int64_t m_rank;
  std::vector<std::string> m_log;
};

class ProbeChild : public Probe {
 public:
  static constexpr char kClassName[] = "ProbeChild";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ProbeChild, Probe>(this, name); }

  void onVirtual(int32_t value) override { record("child virtual " + std::to_string(value)); }
};

// A platform target: an object of no foundation class, known by its address.
struct Screen {
  std::vector<std::string> log;
};

using StepCall = ZSelectorMethod<void(ZObject*, int32_t)>;

TEST(ZSelectorTest, ClassNamesAndCasts) {
  auto probe = zNew<Probe>();
  Screen screen;
  auto member = StepCall::create(probe.get(), &Probe::onResult);
  auto platform = StepCall::createPlatform(&screen, [](ZObject*, int32_t) {});

  struct Case {
    const char* kind;
    ZSmartPtr<ZSelectorBase> call;
    ZClassName className;
    bool isSelector;
    bool isWithTarget;
  };
  const Case cases[] = {
      {"member call with arguments", member, ZSelectorBase::kClassName, false, false},
      {"member call without arguments", ZSelectorMethod<void()>::create(probe.get(), &Probe::tick),
       ZSelectorWithTarget::kClassName, true, true},
      {"bound member call", member->bind(probe.get(), 1), ZSelectorWithTarget::kClassName, true, true},
      {"platform call with arguments", platform, ZSelectorBase::kClassName, false, false},
      {"platform call without arguments", ZSelectorMethod<void()>::createPlatform(&screen, [] {}),
       ZSelector::kClassName, true, false},
      {"bound platform call", platform->bind(probe.get(), 1), ZSelector::kClassName, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(c.call);
    EXPECT_EQ(c.call->className(), c.className);
    EXPECT_NE(zCastBorrowed<ZSelectorBase>(c.call.get()), nullptr);
    EXPECT_NE(zCastBorrowed<ZObject>(c.call.get()), nullptr);
    EXPECT_EQ(zCastBorrowed<ZSelector>(c.call.get()) != nullptr, c.isSelector);
    EXPECT_EQ(zCastBorrowed<ZSelectorWithTarget>(c.call.get()) != nullptr, c.isWithTarget);
  }
}

TEST(ZSelectorTest, CallsReachTheRightReceiver) {
  struct Case {
    const char* kind;
    std::function<void(Probe*)> call;
    const char* expectedLog;
  };
  const Case cases[] = {
      {"virtual member of the first interface",
       [](Probe* p) { ZSelectorMethod<void(int32_t)>::create(p, &MFirst::onFirst)->invoke(7); }, "first 7"},
      {"virtual member of the second interface",
       [](Probe* p) { StepCall::create(p, &MSecond::onResult)->invoke(p, -3); }, "result from probe -3"},
      {"member of the class", [](Probe* p) { ZSelectorMethod<void(int32_t)>::create(p, &Probe::onVirtual)->invoke(2); },
       "probe virtual 2"},
      {"target named by its interface",
       [](Probe* p) { StepCall::create(static_cast<MSecond*>(p), &MSecond::onResult)->invoke(p, 4); },
       "result from probe 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto probe = zNew<Probe>();
    c.call(probe.get());
    EXPECT_EQ(probe->m_log, std::vector<std::string>{c.expectedLog});
  }
}

TEST(ZSelectorTest, NonVirtualMemberOfASecondBaseGetsTheAdjustedReceiver) {
  auto probe = zNew<Probe>();
  ZSelectorMethod<void(int32_t)>::create(probe.get(), &MSecond::setSecondMark)->invoke(42);
  EXPECT_EQ(probe->m_secondMark, 42);
  EXPECT_EQ(probe->m_firstMark, 0);
}

TEST(ZSelectorTest, VirtualMemberDispatchesToTheOverride) {
  ZSmartPtr<Probe> child(new ProbeChild);
  ZSelectorMethod<void(int32_t)>::create(child.get(), &Probe::onVirtual)->invoke(5);
  ZSelectorMethod<void(int32_t)>::create(child.get(), &Probe::onVirtual)->bind(6)->invoke();
  EXPECT_EQ(child->m_log, (std::vector<std::string>{"child virtual 5", "child virtual 6"}));
}

TEST(ZSelectorTest, BoundLeadingArgumentsComeFirstAndLiveWithTheCall) {
  auto probe = zNew<Probe>();
  auto context = ZString::createWithUTF8String("ctx");
  const int32_t contextCount = context->retainCount();

  auto call = ZSelectorMethod<void(int32_t)>::create(probe.get(), &Probe::withContext, context.get(), 7);
  EXPECT_EQ(context->retainCount(), contextCount + 1);
  call->invoke(5);
  call->invoke(6);
  EXPECT_EQ(probe->m_log, (std::vector<std::string>{"ctx 7 5", "ctx 7 6"}));

  call = nullptr;
  EXPECT_EQ(context->retainCount(), contextCount);
}

TEST(ZSelectorTest, ReturningFormsGiveTheMemberFunctionsResult) {
  auto judge = zNew<Probe>();
  auto low = zNew<Probe>("low", 1);
  auto middle = zNew<Probe>("middle", 2);
  auto high = zNew<Probe>("high", 3);
  auto unranked = zNew<Probe>("unranked", 0);

  auto comparator = ZSelectorMethod<int64_t(ZObject*, ZObject*)>::create(judge.get(), &Probe::compare);
  EXPECT_LT(comparator->invoke(low.get(), high.get()), 0);
  EXPECT_EQ(comparator->invoke(middle.get(), middle.get()), 0);
  EXPECT_GT(comparator->invoke(high.get(), low.get()), 0);

  std::vector<ZObject*> objects{high.get(), low.get(), middle.get()};
  std::sort(objects.begin(), objects.end(), [&](ZObject* a, ZObject* b) { return comparator->invoke(a, b) < 0; });
  EXPECT_EQ(objects, (std::vector<ZObject*>{low.get(), middle.get(), high.get()}));

  auto predicate = ZSelectorMethod<bool(ZObject*)>::create(judge.get(), &Probe::isRanked);
  EXPECT_TRUE(predicate->invoke(low.get()));
  EXPECT_FALSE(predicate->invoke(unranked.get()));
}

TEST(ZSelectorTest, ObjectArgumentFormForTimersAndObservers) {
  auto probe = zNew<Probe>();
  auto timer = zNew<Probe>("timer");
  ZSelectorMethod<void(ZObject*)>::create(probe.get(), &Probe::onObject)->invoke(timer.get());
  EXPECT_EQ(probe->m_log, std::vector<std::string>{"object timer"});
}

TEST(ZSelectorTest, CallWithoutArgumentsRunsAsAQueuedCall) {
  auto probe = zNew<Probe>();
  ZSmartPtr<ZSelector> queued = ZSelectorMethod<void()>::create(probe.get(), &Probe::tick);
  queued->invoke();
  queued->invoke();
  EXPECT_EQ(probe->m_log, (std::vector<std::string>{"tick", "tick"}));
}

TEST(ZSelectorTest, BindHoldsTheArgumentsButNotTheTarget) {
  auto probe = zNew<Probe>();
  auto sender = zNew<Probe>("sender");
  const int32_t probeCount = probe->retainCount();
  const int32_t senderCount = sender->retainCount();

  auto call = StepCall::create(probe.get(), &Probe::onResult);
  ZSmartPtr<ZSelector> bound = call->bind(sender.get(), 9);
  call = nullptr;
  EXPECT_EQ(sender->retainCount(), senderCount + 1);
  EXPECT_EQ(probe->retainCount(), probeCount);

  // The caller's last reference may go: the bound call keeps its argument.
  ZObject* senderObject = sender.get();
  sender = nullptr;
  EXPECT_EQ(senderObject->retainCount(), senderCount);

  bound->invoke();
  EXPECT_EQ(probe->m_log, std::vector<std::string>{"result from sender 9"});
  EXPECT_TRUE(bound->isTarget(probe.get()));
}

TEST(ZSelectorTest, BoundCallBindsTheLeadingArgumentsToo) {
  auto probe = zNew<Probe>();
  auto context = ZString::createWithUTF8String("ctx");
  auto call = ZSelectorMethod<void(int32_t)>::create(probe.get(), &Probe::withContext, context.get(), 1);
  ZSmartPtr<ZSelector> bound = call->bind(2);
  call = nullptr;
  bound->invoke();
  EXPECT_EQ(probe->m_log, std::vector<std::string>{"ctx 1 2"});
}

TEST(ZSelectorTest, TargetTestAndHoldForEveryMemberCallKind) {
  auto probe = zNew<Probe>();
  auto other = zNew<Probe>();
  auto step = StepCall::create(static_cast<MSecond*>(probe.get()), &MSecond::onResult);

  struct Case {
    const char* kind;
    ZSmartPtr<ZSelectorBase> call;
  };
  const Case cases[] = {
      {"member call with arguments", step},
      {"member call without arguments", ZSelectorMethod<void()>::create(probe.get(), &Probe::tick)},
      {"bound member call", step->bind(other.get(), 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const int32_t count = probe->retainCount();
    EXPECT_TRUE(c.call->isTarget(probe.get()));
    EXPECT_TRUE(c.call->isTarget(static_cast<MFirst*>(probe.get())));
    EXPECT_TRUE(c.call->isTarget(static_cast<MSecond*>(probe.get())));
    EXPECT_FALSE(c.call->isTarget(other.get()));
    EXPECT_FALSE(c.call->isTarget(nullptr));

    c.call->retainTarget();
    c.call->retainTarget();
    EXPECT_EQ(probe->retainCount(), count + 2);
    c.call->releaseTarget();
    c.call->releaseTarget();
    EXPECT_EQ(probe->retainCount(), count);
  }
}

TEST(ZSelectorTest, RetainedTargetOutlivesItsOwner) {
  ZSmartPtr<Probe> probe = zNew<Probe>();
  ZSmartPtr<ZSelector> queued = ZSelectorMethod<void()>::create(probe.get(), &Probe::tick);
  Probe* target = probe.get();
  queued->retainTarget();
  probe = nullptr;
  queued->invoke();
  EXPECT_EQ(target->m_log, std::vector<std::string>{"tick"});
  queued->releaseTarget();
}

TEST(ZSelectorTest, DestroyingACallLeavesTheTarget) {
  auto probe = zNew<Probe>();
  const int32_t count = probe->retainCount();
  {
    auto call = StepCall::create(probe.get(), &Probe::onResult);
    ZSmartPtr<ZSelector> bound = call->bind(probe.get(), 1);
    EXPECT_EQ(probe->retainCount(), count + 1);  // the bound argument, not the target
  }
  EXPECT_EQ(probe->retainCount(), count);
}

TEST(ZSelectorTest, PlatformCallIsFoundByItsTargetAndHoldsNothing) {
  Screen screen;
  Screen otherScreen;
  auto sender = zNew<Probe>("sender");
  auto call = StepCall::createPlatform(&screen, [&screen](ZObject* from, int32_t result) {
    screen.log.push_back("screen " + Probe::nameOf(from) + " " + std::to_string(result));
  });
  EXPECT_TRUE(call->isTarget(&screen));
  EXPECT_FALSE(call->isTarget(&otherScreen));
  EXPECT_FALSE(call->isTarget(sender.get()));

  call->retainTarget();
  call->releaseTarget();
  call->invoke(sender.get(), 3);

  const int32_t senderCount = sender->retainCount();
  ZSmartPtr<ZSelector> bound = call->bind(sender.get(), 4);
  EXPECT_EQ(sender->retainCount(), senderCount + 1);
  call = nullptr;
  EXPECT_TRUE(bound->isTarget(&screen));
  bound->invoke();
  bound = nullptr;
  EXPECT_EQ(sender->retainCount(), senderCount);

  EXPECT_EQ(screen.log, (std::vector<std::string>{"screen sender 3", "screen sender 4"}));
  EXPECT_TRUE(otherScreen.log.empty());
}

TEST(ZSelectorTest, SmartPointerArgumentsAreHeldByTheBoundCall) {
  auto probe = zNew<Probe>();
  auto timer = zNew<Probe>("timer");
  auto call = ZSelectorMethod<void(const ZSmartPtr<Probe>&)>::createPlatform(
      probe.get(), [&probe](const ZSmartPtr<Probe>& from) { probe->record("from " + from->m_name); });
  const int32_t timerCount = timer->retainCount();
  ZSmartPtr<ZSelector> bound = call->bind(timer);
  EXPECT_EQ(timer->retainCount(), timerCount + 1);
  bound->invoke();
  EXPECT_EQ(probe->m_log, std::vector<std::string>{"from timer"});
}

}  // namespace
