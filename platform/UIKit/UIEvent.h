#pragma once
// One touch event: every touch down in the window at that moment (those that
// did not change are stationary), the buttons of a pointer held while it was
// made, and its time.

#include <cstdint>
#include <vector>

#include "platform/UIKit/UITouch.h"

class UIGestureRecognizer;

using UIEventButtonMask = int64_t;
inline constexpr UIEventButtonMask kUIEventButtonMaskPrimary = 1 << 0;
inline constexpr UIEventButtonMask kUIEventButtonMaskSecondary = 1 << 1;
// The mask bit of a button counted from 1.
constexpr UIEventButtonMask uiEventButtonMaskForButtonNumber(int64_t number) {
  return number >= 1 && number <= 62 ? UIEventButtonMask(1) << (number - 1) : 0;
}

class UIEvent final : public UIObject {
 public:
  static constexpr char kClassName[] = "UIEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIEvent, UIObject>(this, name); }

  static ZSmartPtr<UIEvent> create(std::vector<ZSmartPtr<UITouch>> touches, UIEventButtonMask buttonMask,
                                   double timestamp);

  UITouchSet allTouches() const;
  // Those whose view is that one.
  UITouchSet touchesForView(const UIView* view) const;
  // Those the recognizer sees.
  UITouchSet touchesForGestureRecognizer(const UIGestureRecognizer* recognizer) const;
  UIEventButtonMask buttonMask() const { return m_buttonMask; }
  double timestamp() const { return m_timestamp; }

 private:
  UIEvent(std::vector<ZSmartPtr<UITouch>> touches, UIEventButtonMask buttonMask, double timestamp)
      : m_touches(std::move(touches)), m_buttonMask(buttonMask), m_timestamp(timestamp) {}

  std::vector<ZSmartPtr<UITouch>> m_touches;
  UIEventButtonMask m_buttonMask;
  double m_timestamp;
};
