#pragma once
// The main screen: its bounds in points and its scale, from the host
// settings (UIHostSettings).

#include "foundation/ZGeometry.h"
#include "platform/UIKit/UIObject.h"

class UIScreen : public UIObject {
 public:
  static constexpr char kClassName[] = "UIScreen";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIScreen, UIObject>(this, name); }

  static UIScreen* mainScreen();

  ZRect bounds() const;
  double scale() const;

 private:
  UIScreen() = default;
};
