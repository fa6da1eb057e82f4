#pragma once
// The spinner: spokes around a centre while it animates. Stopped, it hides
// itself when it hides when stopped (so by default, and from the start).

#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIDrawsContent.h"
#include "platform/UIKit/UIView.h"

enum class UIActivityIndicatorViewStyle : int32_t { kWhiteLarge = 0, kWhite = 1, kGray = 2 };

class UIActivityIndicatorView final : public UIView, public MUIDrawsContent {
 public:
  static constexpr char kClassName[] = "UIActivityIndicatorView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIActivityIndicatorView, UIView>(this, name); }

  // The style's size at the origin: 37 points a side large, else 20.
  static ZSmartPtr<UIActivityIndicatorView> create(UIActivityIndicatorViewStyle style);

  UIActivityIndicatorViewStyle style() const { return m_style; }
  // The spokes' colour: white, or grey for the grey style, until one is set.
  UIColor* color() const { return m_color.get(); }
  void setColor(UIColor* color);
  bool hidesWhenStopped() const { return m_hidesWhenStopped; }
  void setHidesWhenStopped(bool hides);

  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return m_animating; }

  void drawContent(UIDrawContext& context) const override;

 private:
  UIActivityIndicatorView(UIActivityIndicatorViewStyle style, const ZRect& frame);

  UIActivityIndicatorViewStyle m_style;
  ZSmartPtr<UIColor> m_color;
  bool m_hidesWhenStopped = true;
  bool m_animating = false;
};
