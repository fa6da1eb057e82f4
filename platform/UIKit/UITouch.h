#pragma once
// A finger, a pencil or a pointer on the screen, from contact to lift-off:
// the same object in every event of its life, so that whoever tracks it can
// key on its identity. The host creates it and moves it; the window gives it
// the view it first landed on and the gesture recognizers that may see it.
//
// Locations are kept in the window's coordinates and converted on request.
// Main thread.

#include <cstdint>
#include <numbers>
#include <vector>

#include "foundation/ZGeometry.h"
#include "platform/UIKit/UIObject.h"

class UIGestureRecognizer;
class UIView;
class UIWindow;

using UITouchPhase = int64_t;
inline constexpr UITouchPhase kUITouchPhaseBegan = 0;
inline constexpr UITouchPhase kUITouchPhaseMoved = 1;
// Down, but not moved since the last event.
inline constexpr UITouchPhase kUITouchPhaseStationary = 2;
inline constexpr UITouchPhase kUITouchPhaseEnded = 3;
inline constexpr UITouchPhase kUITouchPhaseCancelled = 4;

using UITouchType = int64_t;
inline constexpr UITouchType kUITouchTypeDirect = 0;
inline constexpr UITouchType kUITouchTypeIndirect = 1;
inline constexpr UITouchType kUITouchTypePencil = 2;
// A trackpad or a mouse: a touch while a button is held.
inline constexpr UITouchType kUITouchTypeIndirectPointer = 3;

class UITouch final : public UIObject {
 public:
  static constexpr char kClassName[] = "UITouch";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UITouch, UIObject>(this, name); }

  // What the host measured for one sample of the touch.
  struct Sample {
    UITouchPhase phase = kUITouchPhaseBegan;
    // In the window's coordinates.
    ZPoint location;
    // Seconds on the main loop's clock.
    double timestamp = 0;
    // 0 on a screen that measures none; 1 is an average touch.
    double force = 0;
    double maximumPossibleForce = 0;
    // Pencil only: radians from the screen's plane (π/2 upright) and round
    // it in the window's plane.
    double altitudeAngle = std::numbers::pi / 2;
    double azimuthAngle = 0;
  };

  static ZSmartPtr<UITouch> create(UITouchType type, const Sample& sample);

  UITouchType type() const { return m_type; }
  UITouchPhase phase() const { return m_sample.phase; }
  double timestamp() const { return m_sample.timestamp; }
  double force() const { return m_sample.force; }
  double maximumPossibleForce() const { return m_sample.maximumPossibleForce; }
  double altitudeAngle() const { return m_sample.altitudeAngle; }
  // Views are not rotated here, so the angle is the same in every view.
  double azimuthAngleInView(const UIView* view) const { return m_sample.azimuthAngle; }
  int64_t tapCount() const { return m_tapCount; }

  // In that view's coordinates; null: the window's.
  ZPoint locationInView(const UIView* view) const;
  ZPoint previousLocationInView(const UIView* view) const;

  // The view it first landed on, and its window; null until the window took
  // it, or once the view has gone. A touch holds its view and recognizers
  // weakly: they hold touches of their own.
  UIView* view() const;
  UIWindow* window() const;
  // The recognizers that see it and still live, nearest the view first.
  std::vector<ZSmartPtr<UIGestureRecognizer>> gestureRecognizers() const;
  bool isSeenBy(const UIGestureRecognizer* recognizer) const;

  // --- The host's and the window's side.
  // The next sample; the previous location becomes the old one.
  void update(const Sample& sample);
  void setPhase(UITouchPhase phase) { m_sample.phase = phase; }
  void setTapCount(int64_t count) { m_tapCount = count; }
  void setView(UIView* view);
  void setGestureRecognizers(std::vector<ZSmartPtr<UIGestureRecognizer>> recognizers);
  // Once a recognizer that cancels touches in its view has recognized, the
  // view has been told the touch was cancelled and sees it no more.
  bool isCancelledForView() const { return m_cancelledForView; }
  void setCancelledForView() { m_cancelledForView = true; }
  bool isEnded() const { return phase() == kUITouchPhaseEnded || phase() == kUITouchPhaseCancelled; }

 private:
  UITouch(UITouchType type, const Sample& sample);
  ~UITouch() override;

  UITouchType m_type;
  Sample m_sample;
  ZPoint m_previousLocation;
  int64_t m_tapCount = 1;
  UIWeakPtr<UIView> m_view;
  std::vector<UIWeakPtr<UIGestureRecognizer>> m_recognizers;
  bool m_cancelledForView = false;
};

// The touches one call names: borrowed, valid for the call.
using UITouchSet = std::vector<UITouch*>;
