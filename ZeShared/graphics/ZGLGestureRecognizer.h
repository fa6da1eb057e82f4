#pragma once
// A recognizer watches the touch events that reach one node (its target) and
// turns them into gesture events, which it hands straight to the target's
// handleHiLevelEvent. A node keeps its recognizers in a list ordered by
// priority, highest first; the render manager walks that list for every
// touch event the node took part in, resetting the recognizers that rank
// below one that is running.
//
// Main thread. The node's list retains its recognizers; a recognizer does
// not retain its target.

#include <cstdint>

#include "graphics/ZGLObject.h"

class ZGLMultiTouchEvent;
class ZGLSceneObject;

class ZGLGestureRecognizer : public ZGLObject {
 public:
  static constexpr char kClassName[] = "ZGLGestureRecognizer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLGestureRecognizer, ZGLObject>(this, name); }

  enum State : int32_t {
    // Waiting for touches.
    kStatePossible = 0,
    // Enough touches are down, not yet moved far enough.
    kStateTracking = 1,
    // The gesture is running.
    kStateRecognized = 2,
    // Waits until every touch is up.
    kStateFailed = 3,
  };

  // A higher priority ranks first in the node's list.
  virtual int32_t priority() = 0;
  // Back to possible.
  virtual void reset();
  // Shows the recognizer one touch event; answers the new state.
  virtual int32_t handleTouches(ZGLMultiTouchEvent* event) = 0;

  int32_t state() const { return m_state; }
  // Borrowed; set and cleared by the node whose list holds this recognizer.
  ZGLSceneObject* target() const { return m_target; }
  void setTarget(ZGLSceneObject* target) { m_target = target; }

 protected:
  ZGLGestureRecognizer() = default;

  int32_t m_state = kStatePossible;

 private:
  ZGLSceneObject* m_target = nullptr;
};

// The recognizers fed with multi-touch events.
class ZGLMultiTouchRecognizer : public ZGLGestureRecognizer {
 public:
  static constexpr char kClassName[] = "ZGLMultiTouchRecognizer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZGLMultiTouchRecognizer, ZGLGestureRecognizer>(this, name);
  }

 protected:
  ZGLMultiTouchRecognizer() = default;
};
