#pragma once
// A view that wraps its one subview with margins.

#include "platform/UIKit/UIDrawsContent.h"
#include "platform/UIKit/UIView.h"

class CYContainerView final : public UIView {
 public:
  static constexpr char kClassName[] = "CYContainerView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYContainerView, UIView>(this, name); }

  // A zero frame around the view.
  static ZSmartPtr<CYContainerView> createWithSubview(UIView* view);

  UIEdgeInsets edgeInsets() const { return m_insets; }
  // Takes effect at the next layout; asks for none itself.
  void setEdgeInsets(UIEdgeInsets insets) { m_insets = insets; }
  void layoutSubviews() override;
  // The subview's own answer plus the margins.
  ZSize sizeThatFits(const ZSize& size) const override;
  // Sizes the subview to fit within the margins, then the container around
  // it, at the origin: the owner places it afterwards.
  void sizeToFit() override;

 private:
  CYContainerView() : UIView({}) {}
  UIView* content() const { return subviews().empty() ? nullptr : subviews().front().get(); }

  UIEdgeInsets m_insets;
};
