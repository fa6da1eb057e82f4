#pragma once
// The viewer's tap and long-press recognizers: the platform's, reporting
// also how hard the finger pressed (the strongest force of the gesture's
// one-finger moves against the greatest force possible, 0 to 1) and, for
// the tap, the kind of touch that made it.
//
// Main thread.

#include "platform/UIKit/UIGestureRecognizers.h"

class CYTapGestureRecognizer final : public UITapGestureRecognizer {
 public:
  static constexpr char kClassName[] = "CYTapGestureRecognizer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYTapGestureRecognizer, UITapGestureRecognizer>(this, name);
  }

  static ZSmartPtr<CYTapGestureRecognizer> create(UITargetAction action);

  double force() const { return m_force; }
  UITouchType touchType() const { return m_touchType; }

  void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
  void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
  void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
  void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

 private:
  explicit CYTapGestureRecognizer(UITargetAction action) : UITapGestureRecognizer(std::move(action)) {}
  void noteType(const UITouchSet& touches);

  double m_force = 0;
  UITouchType m_touchType = kUITouchTypeDirect;
};

class CYLongPressGestureRecognizer final : public UILongPressGestureRecognizer {
 public:
  static constexpr char kClassName[] = "CYLongPressGestureRecognizer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYLongPressGestureRecognizer, UILongPressGestureRecognizer>(this, name);
  }

  static ZSmartPtr<CYLongPressGestureRecognizer> create(UITargetAction action);

  double force() const { return m_force; }

  void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
  void touchesMoved(const UITouchSet& touches, UIEvent* event) override;

 private:
  explicit CYLongPressGestureRecognizer(UITargetAction action) : UILongPressGestureRecognizer(std::move(action)) {}

  double m_force = 0;
};

// The touch's force against its greatest possible force; 0 on a screen that
// measures none.
double cyNormalisedForce(const UITouch* touch);
