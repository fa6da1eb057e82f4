#pragma once
// A recognizer that counts the fingers its gesture is made of, within a
// minimum and a maximum. On its own it recognizes nothing: it fails every
// event; subclasses run the gesture.

#include <cstdint>

#include "graphics/ZGLGestureRecognizer.h"

class ZGLTouch;

class ZGLTouchCountedRecognizer : public ZGLMultiTouchRecognizer {
 public:
  static constexpr char kClassName[] = "ZGLTouchCountedRecognizer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZGLTouchCountedRecognizer, ZGLMultiTouchRecognizer>(this, name);
  }

  int32_t priority() override { return 0; }
  // Failed, without looking at the event.
  int32_t handleTouches(ZGLMultiTouchEvent* event) override;

  // A touch counts while it is down and nobody but the target has taken it,
  // so a finger on another control neither starts nor breaks the gesture.
  bool countsTouch(const ZGLTouch* touch) const;

  int32_t minimumTouches() const { return m_minimumTouches; }
  void setMinimumTouches(int32_t count) { m_minimumTouches = count; }
  int32_t maximumTouches() const { return m_maximumTouches; }
  void setMaximumTouches(int32_t count) { m_maximumTouches = count; }

 protected:
  ZGLTouchCountedRecognizer() = default;

  // The count is within the limits.
  bool countAllowed(int64_t count) const { return m_minimumTouches <= count && count <= m_maximumTouches; }

 private:
  int32_t m_minimumTouches = 1;
  // In effect no upper limit.
  int32_t m_maximumTouches = 100500;
};
