#pragma once
// The bar at the foot of a screen: its bar tint over a hairline at its top,
// the default light bar until a tint is set. A translucent bar lets the
// content under it show through, at the platform's 0.85.

#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIDrawsContent.h"
#include "platform/UIKit/UIView.h"

class UIToolbar final : public UIView, public MUIDrawsContent {
 public:
  static constexpr char kClassName[] = "UIToolbar";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIToolbar, UIView>(this, name); }

  static constexpr double kHeight = 44;

  static ZSmartPtr<UIToolbar> create(const ZRect& frame = {});

  bool isTranslucent() const { return m_translucent; }
  void setTranslucent(bool translucent) { m_translucent = translucent; }
  // Null: the default bar.
  UIColor* barTintColor() const { return m_barTintColor.get(); }
  void setBarTintColor(UIColor* color) { m_barTintColor.reset(color); }

  // The width asked for, the bar's height.
  ZSize sizeThatFits(const ZSize& size) const override { return {size.width, kHeight}; }
  void drawContent(UIDrawContext& context) const override;

 private:
  explicit UIToolbar(const ZRect& frame) : UIView(frame) {}

  bool m_translucent = true;
  ZSmartPtr<UIColor> m_barTintColor;
};
