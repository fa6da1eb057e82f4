#pragma once
// The viewer's root view: the hidden typing field, the view the remote
// desktop is drawn in over the whole bounds, and the bottom panel (and an
// optional top panel) laid over it at their own heights. The renderer's
// active area keeps the desktop clear of the panels.

#include "platform/UIKit/UIView.h"

class CYViewerContainerView final : public UIView {
 public:
  static constexpr char kClassName[] = "CYViewerContainerView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYViewerContainerView, UIView>(this, name); }

  // The top panel may be null.
  static ZSmartPtr<CYViewerContainerView> create(const ZRect& frame, UIView* view, UIView* textField, UIView* panel,
                                                 UIView* topPanel);

  void layoutSubviews() override;

 private:
  CYViewerContainerView(const ZRect& frame, UIView* view, UIView* textField, UIView* panel, UIView* topPanel);

  UIWeakPtr<UIView> m_renderer;
  UIWeakPtr<UIView> m_panel;
  UIWeakPtr<UIView> m_topPanel;
};
