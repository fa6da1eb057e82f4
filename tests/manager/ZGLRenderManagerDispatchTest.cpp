#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZNumber.h"
#include "graphics/ZGLNotifierRenderer.h"
#include "graphics/ZGLRenderersHolder.h"
#include "tests/manager/DispatchTestSupport.h"

namespace dispatch_test {
namespace {

// Two sprites side by side in one tree: A at (10, 10, 50, 50), B at
// (100, 10, 50, 50).
class PointerDispatchTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    m_tree = makeRootTree();
    m_a = probe(m_tree.get(), "A", {10, 10, 50, 50});
    m_b = probe(m_tree.get(), "B", {100, 10, 50, 50});
    publish();
  }

  ZSmartPtr<ZGLRenderTree> m_tree;
  ProbeNode* m_a = nullptr;
  ProbeNode* m_b = nullptr;
};

TEST_F(PointerDispatchTest, HoverMovesFromAToBWithBEnteredBeforeAExited) {
  moveMouse(20, 20);
  moveMouse(30, 30);
  moveMouse(120, 20);
  const Log expected = {"A mouse 0", "A hover 0", "A mouse 0", "A hover 1",
                        "B mouse 0", "B hover 0", "A hover 2"};
  EXPECT_EQ(takeLog(), expected);
  EXPECT_EQ(takeListenerLog(), (Log{"hover none -> A", "hover A -> B"}));
  EXPECT_EQ(m_manager->hoverTarget(), m_b);
}

// What an event that no node takes does to hovering, by kind of event.
struct UnhandledCase {
  const char* name;
  bool button;
  bool declinedByB;
};

TEST_F(PointerDispatchTest, AMouseEventNoNodeTakesEndsHovering) {
  const UnhandledCase cases[] = {
      {"a move over nothing", false, false},
      {"a button over nothing", true, false},
      {"a move that B declines", false, true},
  };
  for (const UnhandledCase& c : cases) {
    SCOPED_TRACE(c.name);
    moveMouse(20, 20);
    takeLog();
    takeListenerLog();
    m_b->declinesMouse = c.declinedByB;
    const double x = c.declinedByB ? 120 : 250;
    if (c.button) {
      dispatch(ZGLMouseEvent::createButton(ZGLMouseEvent::kButtonPrimary, true, x, 200).get());
    } else {
      moveMouse(x, c.declinedByB ? 20 : 200);
    }
    Log expected;
    if (c.declinedByB) expected.push_back("B mouse 0 declined");
    expected.push_back("A hover 2");
    EXPECT_EQ(takeLog(), expected);
    EXPECT_EQ(takeListenerLog(), (Log{"hover A -> none"}));
    EXPECT_EQ(m_manager->hoverTarget(), nullptr);
    m_b->declinesMouse = false;
  }
}

TEST_F(PointerDispatchTest, AButtonTakenByTheHoveredNodeKeepsHovering) {
  moveMouse(20, 20);
  takeLog();
  dispatch(ZGLMouseEvent::createButton(ZGLMouseEvent::kButtonPrimary, true, 20, 20).get());
  EXPECT_EQ(takeLog(), (Log{"A mouse 1"}));
  EXPECT_EQ(m_manager->hoverTarget(), m_a);
}

TEST_F(PointerDispatchTest, TheCaptureReceivesEveryMouseEvent) {
  m_manager->setMouseCapture(m_a);
  struct Step {
    const char* name;
    ZSmartPtr<ZGLMouseEvent> event;
    Log expected;
  };
  const Step steps[] = {
      {"a move inside the capture enters it", ZGLMouseEvent::createMove(20, 20), {"A hover 0", "A mouse 0"}},
      {"and moves over it", ZGLMouseEvent::createMove(25, 20), {"A hover 1", "A mouse 0"}},
      {"a move over B exits the capture, B hears nothing", ZGLMouseEvent::createMove(120, 20),
       {"A hover 2", "A mouse 0"}},
      {"a move outside once not hovered only reaches it", ZGLMouseEvent::createMove(130, 20), {"A mouse 0"}},
      {"a button over B goes to the capture",
       ZGLMouseEvent::createButton(ZGLMouseEvent::kButtonPrimary, true, 120, 20), {"A mouse 1"}},
      {"a button over nothing as well", ZGLMouseEvent::createButton(ZGLMouseEvent::kButtonPrimary, false, 300, 200),
       {"A mouse 1"}},
  };
  m_a->declinesMouse = true;  // the capture's answer is not looked at
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    dispatch(step.event.get());
    Log expected = step.expected;
    for (std::string& line : expected) {
      if (line.rfind("A mouse", 0) == 0) line += " declined";
    }
    EXPECT_EQ(takeLog(), expected);
  }
  EXPECT_EQ(takeListenerLog(), (Log{"hover none -> A", "hover A -> none"}));
}

TEST_F(PointerDispatchTest, ACaptureOverAnotherHoveredNodeTakesTheHover) {
  moveMouse(120, 20);
  m_manager->setMouseCapture(m_a);
  takeLog();
  takeListenerLog();
  moveMouse(20, 20);
  EXPECT_EQ(takeLog(), (Log{"A hover 0", "B hover 2", "A mouse 0"}));
  EXPECT_EQ(takeListenerLog(), (Log{"hover B -> A"}));
}

TEST_F(PointerDispatchTest, ReleasingTheCaptureNotifiesEvenWithoutOne) {
  m_manager->setMouseCapture(nullptr);
  EXPECT_EQ(takeListenerLog(), (Log{"capture released"}));
  EXPECT_EQ(takeLog(), Log{});
  m_manager->setMouseCapture(m_a);
  EXPECT_EQ(takeListenerLog(), Log{});
  EXPECT_EQ(m_manager->mouseCapture(), m_a);
  // The node losing the capture hears who takes it, before it changes.
  m_manager->setMouseCapture(m_b);
  EXPECT_EQ(takeListenerLog(), Log{});
  EXPECT_EQ(takeLog(), (Log{"A loses the capture to B"}));
  m_manager->setMouseCapture(nullptr);
  EXPECT_EQ(takeListenerLog(), (Log{"capture released"}));
  EXPECT_EQ(takeLog(), (Log{"B loses the capture to none"}));
  EXPECT_EQ(m_manager->mouseCapture(), nullptr);
}

TEST_F(PointerDispatchTest, MouseAndPenEventsMoveTheMainTreesPointer) {
  moveMouse(33, 44);
  EXPECT_EQ(ZGLNotifierRenderer::pointerPosition(m_manager->mainTree()).x, 33);
  EXPECT_EQ(ZGLNotifierRenderer::pointerPosition(m_manager->mainTree()).y, 44);
  dispatch(ZGLTabletPointEvent::create(55, 66, false).get());
  EXPECT_EQ(ZGLNotifierRenderer::pointerPosition(m_manager->mainTree()).x, 55);
  EXPECT_EQ(ZGLNotifierRenderer::pointerPosition(m_manager->mainTree()).y, 66);
  // A gesture does not move it.
  dispatch(ZGLTapEvent::create(1, 1, 120, 20).get());
  EXPECT_EQ(ZGLNotifierRenderer::pointerPosition(m_manager->mainTree()).x, 55);
}

TEST_F(PointerDispatchTest, PenPointsHoverAndProximityEventsDoNot) {
  dispatch(ZGLTabletPointEvent::create(20, 20, false).get());
  dispatch(ZGLTabletProximityEvent::create(120, 20, false).get());
  dispatch(ZGLTabletPointEvent::create(120, 20, true).get());
  dispatch(ZGLTabletProximityEvent::create(300, 200, false).get());
  const Log expected = {"A tablet", "A hover 0", "B tablet", "B tablet", "B hover 0", "A hover 2", "B hover 2"};
  EXPECT_EQ(takeLog(), expected);
  m_manager->setMouseCapture(m_a);
  dispatch(ZGLTabletPointEvent::create(20, 20, false).get());
  dispatch(ZGLTabletPointEvent::create(120, 20, false).get());
  EXPECT_EQ(takeLog(), (Log{"A hover 0", "A tablet", "A hover 2", "A tablet"}));
}

// Which nodes events skip: hidden (also by a write not yet committed),
// disabled, or with user interaction off; the main tree's nodes.
struct SkipCase {
  const char* name;
  void (*change)(ZGLRenderManager* manager, ProbeNode* node);
};

TEST_F(PointerDispatchTest, HiddenDisabledAndNonInteractiveNodesAreSkipped) {
  ProbeNode* over = probe(m_tree.get(), "over", {10, 10, 50, 50});
  publish();
  const SkipCase cases[] = {
      {"hidden by a queued write", [](ZGLRenderManager*, ProbeNode* node) { node->setVisible(false); }},
      {"disabled by a queued write",
       [](ZGLRenderManager* manager, ProbeNode* node) {
         manager->setProperty(node, ZNumber::numberWithBool(false).get(), ZGLSceneObject::kKeyEnabled);
       }},
      {"user interaction off", [](ZGLRenderManager*, ProbeNode* node) { node->setUserInteractionEnabled(false); }},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.name);
    moveMouse(300, 200);
    moveMouse(20, 20);
    // The top node takes the pointer while it counts.
    EXPECT_EQ(m_manager->hoverTarget(), over);
    takeLog();
    c.change(m_manager.get(), over);
    moveMouse(21, 21);
    EXPECT_EQ(takeLog(), (Log{"A mouse 0", "A hover 0", "over hover 2"}));
    // Back as it was.
    over->setVisible(true);
    m_manager->setProperty(over, ZNumber::numberWithBool(true).get(), ZGLSceneObject::kKeyEnabled);
    over->setUserInteractionEnabled(true);
    publish();
    takeLog();
  }
}

TEST_F(PointerDispatchTest, TheMainTreeIsNeverOfferedEvents) {
  ZGLNotifierRenderer* mainTree = m_manager->mainTree();
  mainTree->setFrame({0, 0, 320, 240});
  probe(mainTree, "main", {200, 100, 50, 50});
  publish();
  moveMouse(210, 110);
  dispatch(ZGLTapEvent::create(1, 1, 210, 110).get());
  EXPECT_EQ(takeLog(), Log{});
}

TEST_F(PointerDispatchTest, KeyboardAndUnknownEventsAreDropped) {
  moveMouse(20, 20);
  takeLog();
  takeListenerLog();
  dispatch(ZGLKeyboardEvent::create().get());
  dispatch(nullptr);
  EXPECT_EQ(takeLog(), Log{});
  EXPECT_EQ(takeListenerLog(), Log{});
  EXPECT_EQ(m_manager->hoverTarget(), m_a);
}

// A high-level gesture step: where it happens, its state, who hears it and
// who receives the rest of the gesture afterwards.
struct GestureStep {
  const char* name;
  int32_t state;
  double x;
  Log heard;
  const char* receiver;
};

TEST_F(PointerDispatchTest, AGestureStaysWithTheNodeThatTookItsStart) {
  const GestureStep steps[] = {
      {"began over A", 0, 20, {"A pan 0"}, "A"},
      {"changed over B still goes to A", 1, 120, {"A pan 1"}, "A"},
      {"ended over B still goes to A", 2, 120, {"A pan 2"}, "none"},
      {"the next gesture is hit-tested again", 0, 120, {"B pan 0"}, "B"},
      {"ended over nothing goes to B", 2, 300, {"B pan 2"}, "none"},
      {"a gesture that ends at once leaves no receiver", 2, 20, {"A pan 2"}, "none"},
      {"nothing takes a start over nothing", 0, 300, {}, "none"},
  };
  for (const GestureStep& step : steps) {
    SCOPED_TRACE(step.name);
    dispatch(ZGLPanEvent::create(step.state, 1, step.x, 20, 0, 0, 0, 0).get());
    EXPECT_EQ(takeLog(), step.heard);
    EXPECT_EQ(nameOf(m_manager->hiLevelReceiver(ZGLPanEvent::kClassName).get()), step.receiver);
  }
  // Receivers are kept per event class: a zoom while a pan runs is
  // hit-tested on its own.
  dispatch(ZGLPanEvent::create(0, 1, 20, 20, 0, 0, 0, 0).get());
  dispatch(ZGLZoomEvent::create(0, 2, 120, 20, 1, 0).get());
  dispatch(ZGLZoomEvent::create(1, 2, 20, 20, 1, 0).get());
  EXPECT_EQ(takeLog(), (Log{"A pan 0", "B zoom 0", "B zoom 1"}));
}

TEST_F(PointerDispatchTest, AGestureThatIgnoresItsLocationReachesTheTopNodeAMouseEventDoesNot) {
  ZSmartPtr<ZGLTapEvent> tap = ZGLTapEvent::create(1, 1, 300, 200);
  tap->setIgnoresLocation(true);
  dispatch(tap.get());
  ZSmartPtr<ZGLMouseEvent> move = ZGLMouseEvent::createMove(300, 200);
  move->setIgnoresLocation(true);
  dispatch(move.get());
  EXPECT_EQ(takeLog(), (Log{"B tap 2"}));
}

TEST_F(PointerDispatchTest, ADeclinedGestureStartFindsTheNodeBelow) {
  ProbeNode* over = probe(m_tree.get(), "over", {10, 10, 50, 50});
  publish();
  over->declinesHiLevel = true;
  dispatch(ZGLPanEvent::create(0, 1, 20, 20, 0, 0, 0, 0).get());
  dispatch(ZGLPanEvent::create(1, 1, 20, 20, 0, 0, 0, 0).get());
  EXPECT_EQ(takeLog(), (Log{"over pan 0 declined", "A pan 0", "A pan 1"}));
}

TEST_F(PointerDispatchTest, APointerEnteringTheViewIsAMoveAndLeavingItEndsHovering) {
  ZSmartPtr<ZGLHiLevelEvent> entered = ZGLMouseOverWindowEvent::create(0, 20, 20);
  dispatch(entered.get());
  EXPECT_EQ(takeLog(), (Log{"A mouse 0", "A hover 0"}));
  EXPECT_EQ(ZGLNotifierRenderer::pointerPosition(m_manager->mainTree()).x, 20);
  EXPECT_EQ(entered->retainCount(), 1);
  for (const int32_t state : {1, 2}) {
    SCOPED_TRACE(state);
    moveMouse(20, 20);
    m_manager->setMouseCapture(m_b);
    takeLog();
    dispatch(ZGLMouseOverWindowEvent::create(state, 300, 200).get());
    EXPECT_EQ(takeLog(), (Log{"B mouseoverwindow " + std::to_string(state), "A hover 2"}));
    EXPECT_EQ(m_manager->hoverTarget(), nullptr);
    m_manager->setMouseCapture(nullptr);
  }
  takeLog();
  // Another state is an ordinary gesture event.
  dispatch(ZGLMouseOverWindowEvent::create(5, 20, 20).get());
  EXPECT_EQ(takeLog(), (Log{"A mouseoverwindow 5"}));
}

TEST_F(PointerDispatchTest, AQueuedGestureWaitsForTheCommit) {
  ZSmartPtr<ZGLTapEvent> tap = ZGLTapEvent::create(1, 1, 20, 20);
  tap->setQueued(true);
  dispatch(tap.get());
  EXPECT_EQ(takeLog(), Log{});
  const ZSmartPtr<ZObject> queued = m_manager->getPendingPropertyObject(m_manager->renderersHolder(), 2);
  EXPECT_EQ(queued.get(), tap.get());
}

TEST_F(PointerDispatchTest, ShutdownLetsGoOfTheRoutingState) {
  moveMouse(20, 20);
  m_manager->setMouseCapture(m_b);
  dispatch(ZGLPanEvent::create(0, 1, 20, 20, 0, 0, 0, 0).get());
  const int32_t held = m_a->retainCount();
  m_manager->shutdown();
  EXPECT_EQ(m_manager->hoverTarget(), nullptr);
  EXPECT_EQ(m_manager->mouseCapture(), nullptr);
  EXPECT_FALSE(m_manager->hiLevelReceiver(ZGLPanEvent::kClassName));
  // The hover target and the pan's receiver were both A.
  EXPECT_EQ(m_a->retainCount(), held - 2);
  takeLog();
  // Events after shutdown go nowhere.
  moveMouse(20, 20);
  EXPECT_EQ(takeLog(), Log{});
}

}  // namespace
}  // namespace dispatch_test
