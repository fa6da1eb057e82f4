#pragma once
// Two fingers moving together: a scroll, told apart from a pinch by their
// distance. It begins once the fingers' centroid has travelled more than
// 10 points with their distance changed by less than 15, and fails as soon
// as the distance changes by 15 or more (leaving the gesture to the pinch).
// It reports the centroid, its travel since the scroll began and its
// velocity. With any other number of fingers down, moves are not looked at.
//
// Main thread.

#include "foundation/ZGeometry.h"
#include "platform/UIKit/UIGestureRecognizer.h"

class CYScrollGestureRecognizer final : public UIGestureRecognizer {
 public:
  static constexpr char kClassName[] = "CYScrollGestureRecognizer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYScrollGestureRecognizer, UIGestureRecognizer>(this, name);
  }

  static ZSmartPtr<CYScrollGestureRecognizer> create(UITargetAction action);

  void reset() override;
  // The centroid in that view.
  ZPoint locationInView(const UIView* view) const override;
  // Points per second, in the recognizer's view.
  ZPoint velocityInView(const UIView* view) const { return m_velocity; }
  // The centroid's travel since the scroll began, in that view.
  ZPoint distanceInView(const UIView* view) const;

  // The distance and the centroid of the first two tracked touches, in the
  // recognizer's view.
  double distance() const;
  ZPoint centroid() const;
  static double distancePoints(const ZPoint& a, const ZPoint& b);
  // Takes began touches in, lets ended and cancelled ones go, and keeps the
  // newest time stamp.
  void updateTouches(const UITouchSet& touches);
  // The velocity from the centroid's move over that many seconds.
  void updateVelocity(const ZPoint& oldCentroid, const ZPoint& newCentroid, double seconds);

  void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
  void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
  void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
  void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

  int64_t trackedTouchCount() const { return int64_t(m_touches.size()); }

 private:
  explicit CYScrollGestureRecognizer(UITargetAction action) : UIGestureRecognizer(std::move(action)) {}
  // A point of the recognizer's view in that view.
  ZPoint toView(const ZPoint& point, const UIView* view) const;

  std::vector<ZSmartPtr<UITouch>> m_touches;
  double m_distance = 0;
  ZPoint m_initialCentroid{0, 0};
  ZPoint m_centroid{0, 0};
  const double m_distanceDelta = 15;
  const double m_centroidDelta = 10;
  double m_lastTouchUpdate = -1;
  ZPoint m_velocity{0, 0};
};
