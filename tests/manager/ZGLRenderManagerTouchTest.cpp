#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/manager/DispatchTestSupport.h"

namespace dispatch_test {
namespace {

// One row of a touch script: at time t (seconds from the script's start)
// the finger is at (x, y) in the phase.
struct TouchRow {
  double t;
  int finger;
  int32_t phase;
  double x, y;
};

// What the viewer does with platform touches: one ZGLTouch per finger from
// its first row to its phase-2 row, and one event per instant holding every
// finger that is down, in the order the fingers came down. Fingers without
// a row at an instant stayed still (phase 1).
class TouchProducer {
 public:
  explicit TouchProducer(ZManualClock* clock) : m_clock(clock), m_start(clock->now()) {}

  // The event of the rows of one instant; the touches are moved first.
  ZSmartPtr<ZGLMultiTouchEvent> event(const std::vector<TouchRow>& rows) {
    if (!rows.empty()) m_clock->advance(m_start + rows.front().t - m_clock->now());
    for (Finger& finger : m_down) finger.touch->setPhase(ZGLTouch::kPhaseMoved);
    for (const TouchRow& row : rows) {
      if (ZGLTouch* touch = find(row.finger)) {
        touch->moveTo(row.x, row.y);
        touch->setPhase(row.phase);
      } else {
        m_down.push_back({row.finger, ZGLTouch::create(row.phase, row.x, row.y)});
      }
    }
    const ZSmartPtr<ZMutableArray> touches = ZMutableArray::create();
    for (const Finger& finger : m_down) touches->addObject(finger.touch.get());
    return ZGLMultiTouchEvent::createWithTouches(touches.get());
  }

  // Forgets the fingers that were lifted in the last event.
  void forgetLifted() {
    std::erase_if(m_down, [](const Finger& finger) { return finger.touch->phase() == ZGLTouch::kPhaseEnded; });
  }

  ZGLTouch* find(int finger) const {
    for (const Finger& entry : m_down) {
      if (entry.id == finger) return entry.touch.get();
    }
    return nullptr;
  }

 private:
  struct Finger {
    int id;
    ZSmartPtr<ZGLTouch> touch;
  };

  ZManualClock* m_clock;
  double m_start;
  std::vector<Finger> m_down;
};

// The rows grouped by instant, in order.
std::vector<std::vector<TouchRow>> instants(const std::vector<TouchRow>& script) {
  std::vector<std::vector<TouchRow>> grouped;
  for (const TouchRow& row : script) {
    if (grouped.empty() || grouped.back().front().t != row.t) grouped.emplace_back();
    grouped.back().push_back(row);
  }
  return grouped;
}

class TouchDispatchTest : public DispatchTest {
 protected:
  // The owner of each touch of the event, by name.
  static Log owners(const ZGLMultiTouchEvent* event) {
    Log names;
    const ZArray* touches = event->touches();
    for (uint64_t i = 0; i < touches->count(); ++i) {
      names.push_back(nameOf(zCastBorrowed<ZGLTouch>(touches->objectAtIndexNoRetain(i))->owner()));
    }
    return names;
  }

  ScriptedRecognizer* addRecognizer(ZGLSceneObject* node, const std::string& name, int32_t priority) {
    ZSmartPtr<ScriptedRecognizer> recognizer = zNew<ScriptedRecognizer>(name, priority, &m_log);
    node->addGestureRecognizer(recognizer.get());
    return recognizer.get();
  }

  // Replays the script; after each instant the owners of the event's
  // touches are logged.
  void replay(const std::vector<TouchRow>& script) {
    TouchProducer producer(m_clock.get());
    for (const std::vector<TouchRow>& rows : instants(script)) {
      const ZSmartPtr<ZGLMultiTouchEvent> event = producer.event(rows);
      dispatch(event.get());
      Log line = owners(event.get());
      std::string joined = "owners";
      for (const std::string& name : line) joined += " " + name;
      m_log.push_back(joined);
      producer.forgetLifted();
    }
  }
};

TEST_F(TouchDispatchTest, ATakenTouchStaysWithItsNodeUntilItEnds) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  probe(tree.get(), "N", {10, 10, 50, 50});
  probe(tree.get(), "O", {100, 10, 50, 50});
  publish();
  replay({
      {0, 1, 0, 20, 20},
      {0.1, 1, 1, 120, 20},
      {0.2, 1, 2, 120, 20},
      {0.3, 2, 0, 120, 20},
  });
  const Log expected = {
      "N touch 0@20,20 of 1", "owners N",
      // Over O now, but still N's.
      "N touch 1@120,20 of 1", "owners N",
      "N touch 2@120,20 of 1", "owners none",
      // A new finger there is O's.
      "O touch 0@120,20 of 1", "owners O",
  };
  EXPECT_EQ(takeLog(), expected);
}

TEST_F(TouchDispatchTest, RecognizersSeeTheWholeEventOnceForEachNodeThatTookPart) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  ProbeNode* a = probe(tree.get(), "A", {10, 10, 100, 100});
  ProbeNode* b = probe(tree.get(), "B", {150, 10, 100, 100});
  addRecognizer(a, "RA", 0);
  addRecognizer(b, "RB", 0);
  publish();
  replay({
      {0, 1, 0, 20, 20},
      {0, 2, 0, 30, 30},
      {0, 3, 0, 160, 20},
      {0.1, 1, 1, 25, 25},
  });
  const Log expected = {
      // The second finger lands on A, which took the first: no second
      // delivery.
      "A touch 0@20,20 of 3",
      "B touch 0@160,20 of 3",
      "RA sees 3 touches",
      "RB sees 3 touches",
      "owners A A B",
      // Each owner gets its touches one by one, whether they moved or not.
      "A touch 1@25,25 of 3",
      "A touch 1@30,30 of 3",
      "B touch 1@160,20 of 3",
      "RA sees 3 touches",
      "RB sees 3 touches",
      "owners A A B",
  };
  EXPECT_EQ(takeLog(), expected);
}

// Which of a parent P and its two overlapping children (S2 over S1) decline
// a touch, and who ends up with it.
struct DeclineCase {
  const char* name;
  bool s2, s1, p;
  Log heard;
  const char* owner;
};

TEST_F(TouchDispatchTest, ADeclinedTouchGoesToEarlierSiblingsAndThenTheParent) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  ProbeNode* p = probe(tree.get(), "P", {10, 10, 200, 200});
  ProbeNode* s1 = probe(p, "S1", {10, 10, 50, 50});
  ProbeNode* s2 = probe(p, "S2", {20, 20, 50, 50});
  publish();
  const DeclineCase cases[] = {
      {"the top child takes it", false, false, false, {"S2 touch 0@40,40 of 1"}, "S2"},
      {"the top child declines", true, false, false,
       {"S2 touch 0@40,40 of 1 declined", "S1 touch 0@40,40 of 1"}, "S1"},
      {"both children decline", true, true, false,
       {"S2 touch 0@40,40 of 1 declined", "S1 touch 0@40,40 of 1 declined", "P touch 0@40,40 of 1"}, "P"},
      {"everybody declines", true, true, true,
       {"S2 touch 0@40,40 of 1 declined", "S1 touch 0@40,40 of 1 declined", "P touch 0@40,40 of 1 declined"},
       "none"},
  };
  for (const DeclineCase& c : cases) {
    SCOPED_TRACE(c.name);
    s2->declinesTouches = c.s2;
    s1->declinesTouches = c.s1;
    p->declinesTouches = c.p;
    const ZSmartPtr<ZGLTouch> touch = ZGLTouch::create(ZGLTouch::kPhaseBegan, 40, 40);
    dispatch(ZGLMultiTouchEvent::createWithTouches(ZArray::createWithObject(touch.get()).get()).get());
    EXPECT_EQ(takeLog(), c.heard);
    EXPECT_EQ(nameOf(touch->owner()), c.owner);
  }
}

// Whether a touch enters a node that it misses itself: the first touch does
// when another touch of the event hits the node, a later one never does.
struct EnterCase {
  const char* name;
  std::vector<TouchRow> rows;
  const char* owners;
};

TEST_F(TouchDispatchTest, TheFirstTouchEntersANodeThatAnotherTouchHits) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  // C reaches out of P: (110..160, 10..60) in the view.
  ProbeNode* p = probe(tree.get(), "P", {10, 10, 100, 100});
  probe(p, "C", {100, 0, 50, 50});
  publish();
  const EnterCase cases[] = {
      {"the first touch over C, another over P", {{0, 1, 0, 130, 20}, {0, 2, 0, 50, 80}}, "owners C P"},
      {"a later touch over C is not taken there", {{0, 1, 0, 50, 80}, {0, 2, 0, 130, 20}}, "owners P none"},
  };
  for (const EnterCase& c : cases) {
    SCOPED_TRACE(c.name);
    replay(c.rows);
    const Log log = takeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), c.owners);
    // Lift every finger.
    std::vector<TouchRow> lift;
    for (const TouchRow& row : c.rows) lift.push_back({0, row.finger, ZGLTouch::kPhaseEnded, row.x, row.y});
    replay(lift);
    takeLog();
  }
}

// Recognizers ranked by priority: one that recognizes resets those of lower
// priority after it; one of equal priority still sees the event.
TEST_F(TouchDispatchTest, ARecognizedGestureResetsLowerPriorityRecognizers) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  ProbeNode* node = probe(tree.get(), "N", {10, 10, 100, 100});
  addRecognizer(node, "low", 1);
  ScriptedRecognizer* high = addRecognizer(node, "high", 3);
  addRecognizer(node, "equal", 3);
  publish();
  struct Step {
    int32_t highAnswer;
    Log expected;
  };
  const Step steps[] = {
      {ZGLGestureRecognizer::kStateTracking,
       {"N touch 0@20,20 of 1", "high sees 1 touches", "equal sees 1 touches", "low sees 1 touches"}},
      {ZGLGestureRecognizer::kStateRecognized,
       {"N touch 1@20,20 of 1", "high sees 1 touches", "equal sees 1 touches", "low reset"}},
  };
  const ZSmartPtr<ZGLTouch> touch = ZGLTouch::create(ZGLTouch::kPhaseBegan, 20, 20);
  for (const Step& step : steps) {
    high->answer = step.highAnswer;
    dispatch(ZGLMultiTouchEvent::createWithTouches(ZArray::createWithObject(touch.get()).get()).get());
    EXPECT_EQ(takeLog(), step.expected);
    touch->setPhase(ZGLTouch::kPhaseMoved);
  }
}

TEST_F(TouchDispatchTest, AnOwnerThatDeclinesStillHasItsRecognizersRun) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  ProbeNode* node = probe(tree.get(), "N", {10, 10, 100, 100});
  addRecognizer(node, "R", 0);
  publish();
  const ZSmartPtr<ZGLTouch> touch = ZGLTouch::create(ZGLTouch::kPhaseBegan, 20, 20);
  const ZSmartPtr<ZArray> touches = ZArray::createWithObject(touch.get());
  dispatch(ZGLMultiTouchEvent::createWithTouches(touches.get()).get());
  node->declinesTouches = true;
  touch->setPhase(ZGLTouch::kPhaseMoved);
  dispatch(ZGLMultiTouchEvent::createWithTouches(touches.get()).get());
  const Log expected = {"N touch 0@20,20 of 1", "R sees 1 touches", "N touch 1@20,20 of 1 declined",
                        "R sees 1 touches"};
  EXPECT_EQ(takeLog(), expected);
  EXPECT_EQ(touch->owner(), node);
}

// Recorded scripts and the logs they gave, kept as test data: a scene of A
// (which logs the age of its touches on the engine clock and has a
// recognizer) and B (which declines every touch) beside it.
struct RecordedScript {
  const char* name;
  std::vector<TouchRow> rows;
  Log log;
};

const RecordedScript kRecordedScripts[] = {
    {"one finger drags out of A and lifts",
     {{0, 1, 0, 20, 20}, {0.016, 1, 1, 60, 60}, {0.032, 1, 1, 200, 60}, {0.048, 1, 2, 200, 60}},
     {"A touch 0@20,20 age 0.000 of 1", "RA sees 1 touches", "owners A",
      "A touch 1@60,60 age 0.016 of 1", "RA sees 1 touches", "owners A",
      "A touch 1@200,60 age 0.032 of 1", "RA sees 1 touches", "owners A",
      "A touch 2@200,60 age 0.048 of 1", "RA sees 1 touches", "owners none"}},
    {"a finger declined by B slides onto A, which takes it",
     {{0, 1, 0, 200, 20}, {0.016, 1, 1, 90, 20}, {0.032, 1, 2, 90, 20}},
     {"B touch 0@200,20 of 1 declined", "owners none",
      "A touch 1@90,20 age 0.016 of 1", "RA sees 1 touches", "owners A",
      "A touch 2@90,20 age 0.032 of 1", "RA sees 1 touches", "owners none"}},
    {"two fingers on A, one lifts, a third lands on B",
     {{0, 1, 0, 20, 20},
      {0.01, 2, 0, 40, 40},
      {0.02, 1, 2, 20, 20},
      {0.03, 3, 0, 200, 20},
      {0.04, 2, 2, 40, 40},
      {0.04, 3, 2, 200, 20}},
     {"A touch 0@20,20 age 0.000 of 1", "RA sees 1 touches", "owners A",
      // The second finger lands on A, which took the first: no delivery.
      "A touch 1@20,20 age 0.010 of 2", "RA sees 2 touches", "owners A A",
      "A touch 2@20,20 age 0.020 of 2", "A touch 1@40,40 age 0.010 of 2", "RA sees 2 touches", "owners none A",
      "A touch 1@40,40 age 0.020 of 2", "B touch 0@200,20 of 2 declined", "RA sees 2 touches", "owners A none",
      "A touch 2@40,40 age 0.030 of 2", "B touch 2@200,20 of 2 declined", "RA sees 2 touches",
      "owners none none"}},
};

TEST_F(TouchDispatchTest, RecordedScriptsGiveTheirRecordedLogs) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  ProbeNode* a = probe(tree.get(), "A", {10, 10, 100, 100});
  ProbeNode* b = probe(tree.get(), "B", {150, 10, 100, 100});
  a->logsTouchAge = true;
  b->declinesTouches = true;
  addRecognizer(a, "RA", 0);
  publish();
  for (const RecordedScript& script : kRecordedScripts) {
    SCOPED_TRACE(script.name);
    replay(script.rows);
    EXPECT_EQ(takeLog(), script.log);
  }
}

// Random scripts over a scene of overlapping, nested nodes that decline at
// random: no touch keeps an owner after its phase-2 event, and a touch that
// has an owner keeps that same owner until then.
TEST_F(TouchDispatchTest, RandomScriptsNeverLeaveAnEndedTouchOwned) {
  ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
  std::mt19937 random(20261219);
  std::vector<ProbeNode*> nodes;
  for (int i = 0; i < 6; ++i) {
    ZGLSceneObject* parent = (i >= 3) ? static_cast<ZGLSceneObject*>(nodes[size_t(i - 3)]) : tree.get();
    std::uniform_real_distribution<double> where(0, 150);
    ProbeNode* node = probe(parent, "N" + std::to_string(i), {where(random), where(random), 120, 100});
    node->declinesTouches = (random() % 3) == 0;
    nodes.push_back(node);
  }
  publish();
  std::uniform_real_distribution<double> x(0, double(scene_test::kViewWidth));
  std::uniform_real_distribution<double> y(0, double(scene_test::kViewHeight));
  for (int script = 0; script < 200; ++script) {
    SCOPED_TRACE("script " + std::to_string(script));
    TouchProducer producer(m_clock.get());
    std::map<int, ZSmartPtr<ZGLTouch>> alive;
    std::map<const ZGLTouch*, const ZGLSceneObject*> firstOwner;
    int nextFinger = 0;
    double t = 0;
    for (int step = 0; step < 30 || !alive.empty(); ++step) {
      t += 0.016;
      std::vector<TouchRow> rows;
      if (alive.size() < 4 && step < 30 && random() % 3 == 0) rows.push_back({t, nextFinger++, 0, x(random), y(random)});
      for (const auto& [finger, touch] : alive) {
        const int32_t phase = (step >= 30 || random() % 5 == 0) ? ZGLTouch::kPhaseEnded : ZGLTouch::kPhaseMoved;
        if (phase == ZGLTouch::kPhaseEnded || random() % 2 == 0) rows.push_back({t, finger, phase, x(random), y(random)});
      }
      if (rows.empty()) continue;
      const ZSmartPtr<ZGLMultiTouchEvent> event = producer.event(rows);
      dispatch(event.get());
      const ZArray* touches = event->touches();
      for (uint64_t i = 0; i < touches->count(); ++i) {
        const auto* touch = zCastBorrowed<ZGLTouch>(touches->objectAtIndexNoRetain(i));
        if (touch->phase() == ZGLTouch::kPhaseEnded) {
          ASSERT_EQ(touch->owner(), nullptr) << "an ended touch kept " << nameOf(touch->owner());
          firstOwner.erase(touch);
        } else if (touch->owner()) {
          const auto [entry, added] = firstOwner.emplace(touch, touch->owner());
          ASSERT_EQ(entry->second, touch->owner()) << "a touch changed owners";
        }
      }
      for (const TouchRow& row : rows) {
        if (row.phase == ZGLTouch::kPhaseEnded) {
          alive.erase(row.finger);
        } else if (row.phase == ZGLTouch::kPhaseBegan) {
          alive[row.finger] = ZSmartPtr<ZGLTouch>(producer.find(row.finger));
        }
      }
      producer.forgetLifted();
    }
    m_log.clear();
  }
}

}  // namespace
}  // namespace dispatch_test
