#pragma once
// The on-screen keyboard's notifications: will show, did show, will hide and
// did hide, posted in the platform's notification centre with the frame the
// keyboard ends at (in screen coordinates, points) and the length of its
// animation. The host (or a test) posts them when the keyboard moves; screens
// observe them by name and read the frame from the notification.

#include "foundation/ZGeometry.h"
#include "foundation/ZNotificationCenter.h"
#include "platform/UIKit/UIObject.h"

inline constexpr char kUIKeyboardWillShowNotification[] = "UIKeyboardWillShowNotification";
inline constexpr char kUIKeyboardDidShowNotification[] = "UIKeyboardDidShowNotification";
inline constexpr char kUIKeyboardWillHideNotification[] = "UIKeyboardWillHideNotification";
inline constexpr char kUIKeyboardDidHideNotification[] = "UIKeyboardDidHideNotification";

// A keyboard notification's user info.
class UIKeyboardInfo final : public UIObject {
 public:
  static constexpr char kClassName[] = "UIKeyboardInfo";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIKeyboardInfo, UIObject>(this, name); }

  static ZSmartPtr<UIKeyboardInfo> create(const ZRect& endFrame, double duration) {
    return ZSmartPtr<UIKeyboardInfo>(new UIKeyboardInfo(endFrame, duration));
  }
  // The info a notification carries, or null when it is not a keyboard's.
  static UIKeyboardInfo* of(const ZNotification* notification);

  const ZRect& endFrame() const { return m_endFrame; }
  double animationDuration() const { return m_duration; }

 private:
  UIKeyboardInfo(const ZRect& endFrame, double duration) : m_endFrame(endFrame), m_duration(duration) {}

  ZRect m_endFrame;
  double m_duration;
};

// Posts the will and did notifications of a keyboard coming up to the frame,
// or going down from where it was to the frame, in the default centre.
namespace uikeyboard {
inline constexpr double kAnimationDuration = 0.25;
void show(const ZRect& endFrame);
void hide(const ZRect& endFrame);
}  // namespace uikeyboard
