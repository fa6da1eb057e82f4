#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZNull.h"
#include "foundation/ZString.h"
#include "graphics/ZGLRenderersHolder.h"
#include "graphics/ZGLStateTransactionEntry.h"
#include "tests/graphics/TransactionTestSupport.h"

namespace transaction_test {
namespace {

constexpr int32_t kKey = 16;

float committedNumber(Recorder* object, int32_t key) {
  const ZNumber* value = zCastBorrowed<ZNumber>(object->values[key].get());
  return value ? value->floatValue() : -1.0f;
}

// Key kKey of a fresh sprite animates from 0 toward 10 over 1 s and has been
// stepped to halfway; the listener hears the ends of its animations.
class HalfwayTest : public TransactionTest {
 protected:
  void startHalfway() {
    m_sprite = attached<Recorder>();
    m_listener = zNew<Listener>();
    m_sprite->propertyListeners().addMethod(m_listener.get(), &Listener::heard);
    m_manager->setPropertyAnimated(m_sprite.get(), number(0).get(), number(10).get(), kKey, false, false, 1.0f, 0);
    turn();
    frame();
    frame(0.5);
  }

  ZSmartPtr<Recorder> m_sprite;
  ZSmartPtr<Listener> m_listener;
};

TEST_F(TransactionTest, ThreeWritesInOneTurnPostOneCommitAndTheLastWinsAtTheNextStep) {
  const auto sprite = attached<Recorder>();
  notePostedBaseline();
  for (int value = 1; value <= 3; ++value) {
    m_manager->setProperty(sprite.get(), number(value).get(), kKey);
    EXPECT_EQ(m_manager->getProperty<ZNumber>(sprite.get(), kKey)->floatValue(), value);
  }
  EXPECT_EQ(postedCommits(), 1);
  EXPECT_TRUE(sprite->applied.empty());

  turn();
  EXPECT_EQ(postedCommits(), 0);
  EXPECT_TRUE(sprite->applied.empty()) << "a commit hands the writes over; the frame step applies them";

  frame(0.016);
  EXPECT_EQ(sprite->numbers(kKey), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(m_manager->getProperty<ZNumber>(sprite.get(), kKey)->floatValue(), 3);
  EXPECT_FALSE(m_manager->animationsActive());
  EXPECT_TRUE(m_manager->needsRedraw());
}

TEST_F(TransactionTest, ACommitMadeDirectlyLeavesThePostedCallWithNothingToDo) {
  const auto sprite = attached<Recorder>();
  m_manager->setProperty(sprite.get(), number(1).get(), kKey);
  m_manager->commitTransactions();
  frame();
  m_manager->setProperty(sprite.get(), number(2).get(), kKey);
  turn();
  frame();
  EXPECT_EQ(sprite->numbers(kKey), (std::vector<float>{1, 2}));
}

TEST_F(HalfwayTest, AReadDuringAnAnimationSeesTheEndValue) {
  startHalfway();
  EXPECT_EQ(committedNumber(m_sprite.get(), kKey), 5);
  EXPECT_EQ(m_manager->getProperty<ZNumber>(m_sprite.get(), kKey)->floatValue(), 10);
  EXPECT_TRUE(m_sprite->hasAnimationForKey(kKey));
  EXPECT_TRUE(m_sprite->hasRunningAnimations());
}

TEST_F(TransactionTest, ADelayedAnimationWaitsThenInterpolatesThenSetsTheEndValueAndIsHeardOnce) {
  const auto sprite = attached<Recorder>();
  const auto listener = zNew<Listener>();
  sprite->propertyListeners().addMethod(listener.get(), &Listener::heard);
  m_manager->setPropertyAnimated(sprite.get(), number(0).get(), number(10).get(), kKey, false, false, 0.5f, 0.25f);
  turn();

  frame();  // the delay starts
  frame(0.125);
  frame(0.125);  // the delay has passed: the animation starts at the next step
  EXPECT_TRUE(sprite->applied.empty());
  frame(0.125);
  frame(0.25);
  EXPECT_EQ(sprite->numbers(kKey), (std::vector<float>{0, 5}));
  EXPECT_TRUE(listener->calls.empty());
  frame(0.25);
  EXPECT_EQ(sprite->numbers(kKey), (std::vector<float>{0, 5, 10}));
  ASSERT_EQ(listener->calls.size(), 1u);
  EXPECT_EQ(listener->calls[0].first, sprite.get());
  EXPECT_EQ(listener->calls[0].second, kKey);
  EXPECT_FALSE(sprite->hasAnimationForKey(kKey));
  EXPECT_FALSE(m_manager->animationsActive()) << "the finished entry is dropped";
  frame(0.25);
  EXPECT_EQ(listener->calls.size(), 1u);
}

TEST_F(HalfwayTest, AnImmediateWriteWaitsForARunningAnimationUnlessItTakesOver) {
  struct Case {
    bool replaceRunning;
    std::vector<float> applied;
    size_t heard;
  };
  // The write of 20 is committed halfway. A zero-length animated write ends as an animation of its own, so a
  // waiting one is heard after the animation it waited for.
  for (const Case& c : {Case{false, {0, 5, 7.5f, 10, 20}, 2}, Case{true, {0, 5, 7.5f, 20}, 1}}) {
    SCOPED_TRACE(c.replaceRunning);
    startHalfway();
    // An animated write of no length is the immediate write that may take over.
    m_manager->setPropertyAnimated(m_sprite.get(), number(0).get(), number(20).get(), kKey, false, c.replaceRunning, 0,
                                   0);
    turn();
    frame(0.25);
    frame(0.25);
    frame(0.25);
    EXPECT_EQ(m_sprite->numbers(kKey), c.applied);
    EXPECT_EQ(m_listener->calls.size(), c.heard);
    EXPECT_FALSE(m_manager->animationsActive());
  }
}

TEST_F(TransactionTest, APlainWriteToAnAnimatingKeyAppliesAfterTheAnimation) {
  const auto sprite = attached<Recorder>();
  m_manager->setPropertyAnimated(sprite.get(), number(0).get(), number(10).get(), kKey, false, false, 1.0f, 0);
  turn();
  frame();
  m_manager->setProperty(sprite.get(), number(20).get(), kKey);
  turn();
  frame(0.5);
  EXPECT_EQ(committedNumber(sprite.get(), kKey), 5);
  frame(0.5);
  EXPECT_EQ(sprite->numbers(kKey), (std::vector<float>{0, 5, 10, 20}));
}

TEST_F(HalfwayTest, AnAnimatedWriteThatTakesOverReArmsTheRunningEntry) {
  startHalfway();
  ZGLStateTransactionEntry* running = m_sprite->findAnimationForKey(kKey);
  ASSERT_NE(running, nullptr);

  m_manager->setPropertyAnimated(m_sprite.get(), number(100).get(), number(200).get(), kKey, false, true, 1.0f, 0);
  turn();
  frame(0.25);
  EXPECT_EQ(m_sprite->findAnimationForKey(kKey), running) << "the running entry carries on with the new values";
  EXPECT_EQ(zCastBorrowed<ZNumber>(running->fromValue())->floatValue(), 100);
  EXPECT_EQ(running->progress(), 0);
  EXPECT_EQ(running->startTime(), ZGLEngineClock::now());
  frame(0.5);
  frame(0.5);
  EXPECT_EQ(m_sprite->numbers(kKey), (std::vector<float>{0, 5, 7.5f, 100, 150, 200}));
  EXPECT_EQ(m_listener->calls.size(), 1u);
  EXPECT_FALSE(m_manager->animationsActive()) << "the new entry was dropped when it handed over";
}

TEST_F(HalfwayTest, ATakeOverOfNoLengthEndsTheRunningAnimationInsteadOfHangingIt) {
  // The running animation does not take over others itself; re-armed to no
  // length and no delay it must still end.
  startHalfway();
  m_manager->animateProperty(m_sprite.get(), number(0).get(), number(20).get(), kKey, false, ZGLEasingCurve(), 0, 0);
  frame(0.25);
  EXPECT_EQ(committedNumber(m_sprite.get(), kKey), 20);
  EXPECT_EQ(m_listener->calls.size(), 1u);
  EXPECT_FALSE(m_sprite->hasAnimationForKey(kKey));
  EXPECT_FALSE(m_manager->animationsActive());
  m_manager->setProperty(m_sprite.get(), number(30).get(), kKey);
  turn();
  frame();
  EXPECT_EQ(committedNumber(m_sprite.get(), kKey), 30) << "later writes of the key are not held up";
}

TEST_F(HalfwayTest, StopFinishAndRevertTakeEffectAtTheNextStep) {
  struct Case {
    int32_t state;
    float atNextStep;
  };
  for (const Case& c : {Case{ZGLStateTransactionEntry::kStop, 5}, Case{ZGLStateTransactionEntry::kFinish, 10},
                        Case{ZGLStateTransactionEntry::kRevert, 0}}) {
    SCOPED_TRACE(c.state);
    startHalfway();
    if (c.state == ZGLStateTransactionEntry::kStop) {
      m_sprite->stopAnimation(kKey);
    } else if (c.state == ZGLStateTransactionEntry::kFinish) {
      m_sprite->finishAnimation(kKey);
    } else {
      m_manager->setAnimationState(m_sprite.get(), kKey, c.state);
    }
    EXPECT_EQ(committedNumber(m_sprite.get(), kKey), 5);
    frame(0.25);
    EXPECT_EQ(committedNumber(m_sprite.get(), kKey), c.atNextStep);
    EXPECT_EQ(m_listener->calls.size(), 1u);
    EXPECT_FALSE(m_manager->animationsActive());
    frame(0.25);
    EXPECT_EQ(committedNumber(m_sprite.get(), kKey), c.atNextStep);
  }
}

TEST_F(TransactionTest, FinishAllAnimationsSetsEveryEndValueAtOnce) {
  const auto sprite = attached<Recorder>();
  m_manager->setPropertyAnimated(sprite.get(), number(0).get(), number(10).get(), kKey, false, false, 1.0f, 0);
  m_manager->setPropertyAnimated(sprite.get(), number(0).get(), number(4).get(), kKey + 1, false, false, 1.0f, 0);
  turn();
  frame();
  sprite->finishAllAnimations();
  EXPECT_EQ(committedNumber(sprite.get(), kKey), 10);
  EXPECT_EQ(committedNumber(sprite.get(), kKey + 1), 4);
  EXPECT_FALSE(sprite->hasRunningAnimations());
  frame(0.5);
  EXPECT_EQ(committedNumber(sprite.get(), kKey), 10);
  EXPECT_FALSE(m_manager->animationsActive());
}

TEST_F(TransactionTest, AReleaseIsAppliedOnlyAfterTheEarlierWrite) {
  std::vector<std::string> log;
  const auto sprite = attached<Recorder>(&log);
  auto texture = zNew<Resource>(&log);
  m_manager->setProperty(sprite.get(), number(1).get(), 14);
  m_manager->releaseObjectResource(texture.get());
  texture = nullptr;
  EXPECT_TRUE(log.empty());
  turn();
  EXPECT_TRUE(log.empty());
  frame();
  EXPECT_EQ(log, (std::vector<std::string>{"set 14", "released"}));
}

TEST_F(TransactionTest, AfterShutdownWritesAreDroppedAndReadsGoToTheObject) {
  std::vector<std::string> log;
  const auto sprite = attached<Recorder>();
  sprite->values[kKey] = number(1);
  const auto node = attached<TestNode>();
  notePostedBaseline();
  m_manager->setProperty(sprite.get(), number(2).get(), kKey);
  EXPECT_EQ(postedCommits(), 1);
  m_manager->shutdown();
  // The renderers holder, which held the manager, is gone.
  notePostedBaseline();

  EXPECT_EQ(m_manager->getProperty<ZNumber>(sprite.get(), kKey)->floatValue(), 1);
  EXPECT_EQ(m_manager->getPendingProperty<ZNumber>(sprite.get(), kKey), nullptr);
  m_manager->setProperty(sprite.get(), number(3).get(), kKey);
  m_manager->setPropertyAnimated(sprite.get(), number(0).get(), number(3).get(), kKey, false, false, 1.0f, 0);
  m_manager->setNeedsLayout(node.get());
  EXPECT_TRUE(node->needsLayout());
  EXPECT_EQ(postedCommits(), 0) << "no further commit is posted";
  auto texture = zNew<Resource>(&log);
  m_manager->releaseObjectResource(texture.get());
  texture = nullptr;
  EXPECT_EQ(log, (std::vector<std::string>{"released"})) << "the caller's reference was the last";

  turn();  // the commit posted before the shutdown
  EXPECT_EQ(postedCommits(), -1);
  m_manager->commitTransactions();
  frame(1);
  EXPECT_TRUE(sprite->applied.empty());
  EXPECT_EQ(node->layouts, 0);
}

TEST_F(TransactionTest, ANullWriteReadsAsNullAndReachesTheObjectAsZNull) {
  const auto sprite = attached<Recorder>();
  sprite->values[kKey] = number(1);
  m_manager->setProperty(sprite.get(), nullptr, kKey);
  EXPECT_EQ(m_manager->getProperty<ZNumber>(sprite.get(), kKey), nullptr);
  EXPECT_EQ(m_manager->getPropertyObject(sprite.get(), kKey).get(), ZNull::null().get());
  turn();
  EXPECT_EQ(m_manager->getProperty<ZNumber>(sprite.get(), kKey), nullptr);
  frame();
  EXPECT_EQ(sprite->values[kKey].get(), ZNull::null().get());
}

TEST_F(TransactionTest, AStringAnimatedShowsItsStartUntilTheEnd) {
  const auto label = attached<Recorder>();
  const auto a = ZString::createWithUTF8String("a");
  const auto b = ZString::createWithUTF8String("b");
  m_manager->setPropertyAnimated(label.get(), a.get(), b.get(), kKey, false, false, 1.0f, 0);
  turn();
  frame();
  frame(0.5);
  frame(0.25);
  frame(0.25);
  ASSERT_EQ(label->applied.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(label->applied[i].second.get(), a.get()) << i;
  EXPECT_EQ(label->applied[3].second.get(), b.get());
}

TEST_F(TransactionTest, AnAnimationFromTheCurrentValuePicksUpWhereAStraightRunWouldBe) {
  const auto sprite = attached<Recorder>();
  sprite->values[kKey] = number(5);
  m_manager->setPropertyAnimated(sprite.get(), number(0).get(), number(10).get(), kKey, true, false, 2.0f, 0);
  turn();
  frame();
  EXPECT_EQ(sprite->findAnimationForKey(kKey)->timeOffset(), 1.0f);
  frame(0.5);
  frame(0.5);
  EXPECT_EQ(sprite->numbers(kKey), (std::vector<float>{5, 7.5f, 10}));
}

TEST_F(TransactionTest, AnimatePropertyStartsAtTheNextStepWithoutACommitAndTakesOver) {
  const auto sprite = attached<Recorder>();
  notePostedBaseline();
  m_manager->animateProperty(sprite.get(), number(0).get(), number(10).get(), kKey, false, ZGLEasingCurve(), 1.0f, 0);
  EXPECT_EQ(postedCommits(), 0);
  EXPECT_TRUE(sprite->hasAnimationForKey(kKey));
  frame();
  frame(0.5);
  m_manager->animateProperty(sprite.get(), number(100).get(), number(200).get(), kKey, false, ZGLEasingCurve(), 1.0f,
                             0);
  frame();
  frame(1);
  EXPECT_EQ(sprite->numbers(kKey), (std::vector<float>{0, 5, 100, 200}));
  EXPECT_FALSE(m_manager->animationsActive());
}

TEST_F(TransactionTest, AddChildTwiceQueuesBothAndFindParentSeesThemBeforeTheCommit) {
  const auto parent = attached<TestNode>();
  const auto first = attached<TestNode>();
  const auto second = attached<TestNode>();
  m_manager->addChild(parent.get(), first.get());
  m_manager->addChild(parent.get(), second.get());

  const auto queued = m_manager->getProperty<ZArray>(parent.get(), ZGLSceneObject::kKeyChildren);
  ASSERT_EQ(queued->count(), 2u);
  EXPECT_EQ(queued->objectAtIndexNoRetain(0), first.get());
  EXPECT_EQ(queued->objectAtIndexNoRetain(1), second.get());
  EXPECT_EQ(parent->children()->count(), 0u);
  EXPECT_EQ(m_manager->findParent(first.get()).get(), parent.get());
  EXPECT_EQ(m_manager->findParent(second.get()).get(), parent.get());
  EXPECT_EQ(m_manager->findParent(parent.get()), nullptr);

  turn();
  frame();
  EXPECT_EQ(parent->children()->count(), 2u);
  EXPECT_EQ(first->parent(), parent.get());
  EXPECT_EQ(m_manager->findParent(second.get()).get(), parent.get()) << "the committed parent";

  // A queued list without the child makes the committed parent no parent.
  m_manager->setProperty(parent.get(), ZArray::createWithObject(second.get()).get(), ZGLSceneObject::kKeyChildren);
  EXPECT_EQ(m_manager->findParent(first.get()), nullptr);
  EXPECT_EQ(m_manager->findParent(second.get()).get(), parent.get());
  turn();
  frame();
}

TEST_F(TransactionTest, RenderTreesAreAddedThroughOneQueuedListAndLaidOutAtTheCommit) {
  const auto tree = attached<TestNode>();
  const auto overlay = attached<TestNode>();
  ZGLRenderersHolder* holder = m_manager->renderersHolder();
  m_manager->addRenderTree(tree.get());
  m_manager->addRenderTree(overlay.get());
  const auto queued = m_manager->getPendingProperty<ZArray>(holder, ZGLRenderersHolder::kKeyRenderTrees);
  ASSERT_NE(queued, nullptr);
  EXPECT_EQ(queued->count(), 2u) << "the second tree joins the queued list";
  turn();
  frame();
  ASSERT_EQ(holder->renderTrees()->count(), 2u);
  EXPECT_EQ(holder->renderTrees()->objectAtIndexNoRetain(1), overlay.get());

  m_manager->setNeedsLayout(overlay.get());
  EXPECT_TRUE(overlay->needsLayout());
  turn();
  EXPECT_EQ(overlay->layouts, 1);
  EXPECT_EQ(tree->layouts, 0);
  EXPECT_FALSE(overlay->needsLayout());
}

TEST_F(TransactionTest, KeysOutsideTheTablesAreDropped) {
  const auto sprite = attached<Recorder>();
  sprite->values[200] = number(7);
  notePostedBaseline();
  for (int32_t key : {200, 255, -1}) {
    SCOPED_TRACE(key);
    m_manager->setProperty(sprite.get(), number(1).get(), key);
    m_manager->setPropertyAnimated(sprite.get(), number(0).get(), number(1).get(), key, false, false, 1, 0);
    m_manager->setPropertyAnimatedWithCurve(sprite.get(), number(0).get(), number(1).get(), key, false, false,
                                            ZGLEasingCurve(), 1, 0);
    m_manager->animateProperty(sprite.get(), number(0).get(), number(1).get(), key, false, ZGLEasingCurve(), 1, 0);
    m_manager->setAnimationState(sprite.get(), key, ZGLStateTransactionEntry::kFinish);
    m_manager->applyAnimationState(sprite.get(), key, ZGLStateTransactionEntry::kFinish);
    EXPECT_EQ(m_manager->getPendingPropertyObject(sprite.get(), key), nullptr);
  }
  EXPECT_EQ(postedCommits(), 0);
  EXPECT_EQ(m_manager->getProperty<ZNumber>(sprite.get(), 200)->floatValue(), 7) << "the object still answers";
  m_manager->commitTransactions();
  frame(2);
  EXPECT_TRUE(sprite->applied.empty());
  EXPECT_FALSE(m_manager->animationsActive());
}

}  // namespace
}  // namespace transaction_test
