#pragma once
// What the dispatch tests share: sprites that write every event they get
// into one log and can decline, a recognizer that logs what it is shown and
// answers a scripted state, and a fixture over the scene fixture that builds
// scenes of such sprites and logs the hover-changed and capture-released
// listeners.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/ZArray.h"
#include "graphics/ZGLEngineClock.h"
#include "graphics/ZGLEvent.h"
#include "graphics/ZGLGestureRecognizer.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMultiTouchEvent.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLSprite.h"
#include "graphics/ZGLTouch.h"
#include "tests/scene/SceneTestSupport.h"

namespace dispatch_test {

using Log = std::vector<std::string>;

// The short name of a high-level event class for the log.
inline std::string hiLevelName(const ZGLHiLevelEvent* event) {
  const std::string name = event->className();
  const std::string prefix = "ZGL";
  const std::string suffix = "Event";
  std::string shortName = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  for (char& c : shortName) c = char(std::tolower(static_cast<unsigned char>(c)));
  return shortName;
}

class ProbeNode final : public ZGLSprite {
 public:
  ProbeNode(std::string name, Log* log) : m_name(std::move(name)), m_log(log) {}

  const std::string& name() const { return m_name; }
  // What the node's handlers decline.
  bool declinesTouches = false;
  bool declinesMouse = false;
  bool declinesHiLevel = false;
  bool declinesTablet = false;
  // Touch deliveries also log the age of the touch on the engine clock.
  bool logsTouchAge = false;

  void handleMultiTouchEvent(ZGLMultiTouchEvent* event) override {
    std::string line = m_name + " touch";
    const ZArray* touches = event->touches();
    for (uint64_t i = 0; i < touches->count(); ++i) {
      const auto* touch = zCastBorrowed<ZGLTouch>(touches->objectAtIndexNoRetain(i));
      char text[64];
      std::snprintf(text, sizeof text, " %d@%g,%g", touch->phase(), touch->location().x, touch->location().y);
      line += text;
      if (logsTouchAge) {
        std::snprintf(text, sizeof text, " age %.3f", ZGLEngineClock::now() - touch->startTime());
        line += text;
      }
    }
    line += " of " + std::to_string(event->touchCount());
    if (declinesTouches) line += " declined";
    m_log->push_back(line);
    if (declinesTouches) event->setIgnored(true);
  }

  void handleMouseEvent(ZGLMouseEvent* event) override {
    m_log->push_back(m_name + " mouse " + std::to_string(event->type()) + (declinesMouse ? " declined" : ""));
    if (declinesMouse) event->setIgnored(true);
  }

  void handleTabletEvent(ZGLTabletEvent* event) override {
    m_log->push_back(m_name + " tablet" + (declinesTablet ? " declined" : ""));
    if (declinesTablet) event->setIgnored(true);
  }

  void handleHiLevelEvent(ZGLHiLevelEvent* event) override {
    // Hover events are the dispatcher's own report; declining is for the
    // others.
    const bool hover = zCastBorrowed<ZGLHoverEvent>(event) != nullptr;
    const bool declines = declinesHiLevel && !hover;
    m_log->push_back(m_name + " " + hiLevelName(event) + " " + std::to_string(event->state()) +
                     (declines ? " declined" : ""));
    if (declines) event->setIgnored(true);
  }

  void captureWillChange(ZGLSceneObject* newCapture) override;

 private:
  std::string m_name;
  Log* m_log;
};

inline std::string nameOf(const ZGLSceneObject* node) {
  if (!node) return "none";
  const auto* probe = dynamic_cast<const ProbeNode*>(node);
  return probe ? probe->name() : node->className();
}

inline void ProbeNode::captureWillChange(ZGLSceneObject* newCapture) {
  m_log->push_back(m_name + " loses the capture to " + nameOf(newCapture));
}

// Logs every event it is shown and answers the scripted state.
class ScriptedRecognizer final : public ZGLMultiTouchRecognizer {
 public:
  ScriptedRecognizer(std::string name, int32_t priority, Log* log)
      : m_name(std::move(name)), m_priority(priority), m_log(log) {}

  int32_t answer = kStatePossible;

  int32_t priority() override { return m_priority; }
  void reset() override {
    m_log->push_back(m_name + " reset");
    ZGLMultiTouchRecognizer::reset();
  }
  int32_t handleTouches(ZGLMultiTouchEvent* event) override {
    m_log->push_back(m_name + " sees " + std::to_string(event->touches()->count()) + " touches");
    m_state = answer;
    return answer;
  }

 private:
  std::string m_name;
  int32_t m_priority;
  Log* m_log;
};

class DispatchTest : public scene_test::SceneTest {
 protected:
  void SetUp() override {
    scene_test::SceneTest::SetUp();
    m_manager->hoverChangedListeners().addSelector(this, [this](ZGLSceneObject* old, ZGLSceneObject* now) {
      m_listenerLog.push_back("hover " + nameOf(old) + " -> " + nameOf(now));
    });
    m_manager->mouseCaptureReleasedListeners().addSelector(
        this, [this]() { m_listenerLog.push_back("capture released"); });
  }

  void TearDown() override {
    m_manager->hoverChangedListeners().removeTarget(this);
    m_manager->mouseCaptureReleasedListeners().removeTarget(this);
    scene_test::SceneTest::TearDown();
  }

  // A probe sprite with the frame (relative to its parent sprite), added to
  // the parent; commit() and publish() make it hit-testable.
  ProbeNode* probe(ZGLSceneObject* parent, const std::string& name, const ZRect& frame) {
    ZSmartPtr<ProbeNode> node = zNew<ProbeNode>(name, &m_log);
    node->attach(m_manager.get());
    node->setFrame(frame);
    parent->addChild(node.get());
    m_nodes.push_back(node);
    return node.get();
  }

  // The writes reach the nodes and one prepare pass publishes where they
  // are, as the frame loop would before events arrive.
  void publish() {
    commit();
    m_manager->prepareFrame();
  }

  void dispatch(ZGLEvent* event) { m_manager->dispatchEvent(event); }

  void moveMouse(double x, double y) { dispatch(ZGLMouseEvent::createMove(x, y).get()); }

  // Every entry of both logs so far, then both emptied.
  Log takeLog() {
    Log log = m_log;
    m_log.clear();
    return log;
  }
  Log takeListenerLog() {
    Log log = m_listenerLog;
    m_listenerLog.clear();
    return log;
  }

  Log m_log;
  Log m_listenerLog;
  std::vector<ZSmartPtr<ProbeNode>> m_nodes;
};

}  // namespace dispatch_test
