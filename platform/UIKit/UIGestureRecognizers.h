#pragma once
// The platform's standard recognizers: taps, long presses, pinches and the
// pointer's hover.
//
// Distances are in points of the window. A tap or a press-to-be fails when
// one of its fingers moves further than the allowable movement from where it
// went down.

#include <cstdint>

#include "platform/UIKit/UIGestureRecognizer.h"

inline constexpr double kUIGestureAllowableMovement = 10;
// Longest pause between the taps of a multiple tap, in seconds.
inline constexpr double kUITapMaximumInterval = 0.35;
// How much two fingers' distance must change before a pinch begins.
inline constexpr double kUIPinchHysteresis = 8;

// Recognized when the required fingers have been down together and lifted,
// as many times as required; more fingers than required fail it.
class UITapGestureRecognizer : public UIGestureRecognizer {
 public:
  static constexpr char kClassName[] = "UITapGestureRecognizer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UITapGestureRecognizer, UIGestureRecognizer>(this, name); }

  static ZSmartPtr<UITapGestureRecognizer> create(UITargetAction action);

  int64_t numberOfTapsRequired() const { return m_tapsRequired; }
  void setNumberOfTapsRequired(int64_t taps) { m_tapsRequired = taps < 1 ? 1 : taps; }
  int64_t numberOfTouchesRequired() const { return m_touchesRequired; }
  void setNumberOfTouchesRequired(int64_t touches) { m_touchesRequired = touches < 1 ? 1 : touches; }

  void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
  void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
  void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
  void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
  void reset() override;

 protected:
  explicit UITapGestureRecognizer(UITargetAction action) : UIGestureRecognizer(std::move(action)) {}
  UITapGestureRecognizer() = default;

 private:
  void intervalExpired();

  int64_t m_tapsRequired = 1;
  int64_t m_touchesRequired = 1;
  int64_t m_taps = 0;
  int64_t m_down = 0;
  int64_t m_mostDown = 0;
  std::vector<ZPoint> m_starts;
};

// Begins once the required fingers have stayed down, within the allowable
// movement, for the minimum duration; changes as they move and ends when
// they lift. Lifting early, moving too far or more fingers fail it.
class UILongPressGestureRecognizer : public UIGestureRecognizer {
 public:
  static constexpr char kClassName[] = "UILongPressGestureRecognizer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<UILongPressGestureRecognizer, UIGestureRecognizer>(this, name);
  }

  static ZSmartPtr<UILongPressGestureRecognizer> create(UITargetAction action);

  double minimumPressDuration() const { return m_minimumPressDuration; }
  void setMinimumPressDuration(double seconds) { m_minimumPressDuration = seconds; }
  int64_t numberOfTouchesRequired() const { return m_touchesRequired; }
  void setNumberOfTouchesRequired(int64_t touches) { m_touchesRequired = touches < 1 ? 1 : touches; }
  double allowableMovement() const { return m_allowableMovement; }
  void setAllowableMovement(double points) { m_allowableMovement = points; }

  void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
  void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
  void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
  void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
  void reset() override;

 protected:
  explicit UILongPressGestureRecognizer(UITargetAction action) : UIGestureRecognizer(std::move(action)) {}
  UILongPressGestureRecognizer() = default;

 private:
  void pressDurationPassed();

  double m_minimumPressDuration = 0.5;
  double m_allowableMovement = kUIGestureAllowableMovement;
  int64_t m_touchesRequired = 1;
  std::vector<std::pair<UITouch*, ZPoint>> m_starts;
  bool m_waiting = false;
};

// Two fingers: begins when their distance has changed by the hysteresis;
// the scale is their distance against that when the second went down, the
// velocity the scale's change per second. Losing one finger keeps the pinch
// going (changed, one touch); lifting both ends it. A third finger is not
// looked at.
class UIPinchGestureRecognizer : public UIGestureRecognizer {
 public:
  static constexpr char kClassName[] = "UIPinchGestureRecognizer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<UIPinchGestureRecognizer, UIGestureRecognizer>(this, name);
  }

  static ZSmartPtr<UIPinchGestureRecognizer> create(UITargetAction action);

  double scale() const { return m_scale; }
  void setScale(double scale) { m_scale = scale; }
  double velocity() const { return m_velocity; }

  void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
  void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
  void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
  void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
  void reset() override;

 private:
  explicit UIPinchGestureRecognizer(UITargetAction action) : UIGestureRecognizer(std::move(action)) {}
  double fingerDistance() const;

  double m_startDistance = 0;
  double m_scale = 1;
  double m_velocity = 0;
  double m_lastTime = -1;
};

// The pointer over the view with no button held: began when it comes over
// the view, changed as it moves, ended when it leaves. Fed by the window's
// hover events, not by touches.
class UIHoverGestureRecognizer : public UIGestureRecognizer {
 public:
  static constexpr char kClassName[] = "UIHoverGestureRecognizer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<UIHoverGestureRecognizer, UIGestureRecognizer>(this, name);
  }

  static ZSmartPtr<UIHoverGestureRecognizer> create(UITargetAction action);

  // The window's side: the pointer at that window point.
  void hoverMoved(const ZPoint& windowPoint, UIEventButtonMask buttonMask);
  void hoverExited(const ZPoint& windowPoint);
  bool takesTouches() const override { return false; }

 private:
  explicit UIHoverGestureRecognizer(UITargetAction action) : UIGestureRecognizer(std::move(action)) {}
};
