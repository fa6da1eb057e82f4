#pragma once
// The share sheet: a screen offering the items it was made with (pictures,
// texts) to the activities of the device. This host has no activities, so
// the sheet keeps its items for whoever presented it to read, and its popover
// anchor for a tablet, where it comes up as a popover.

#include <vector>

#include "foundation/ZGeometry.h"
#include "platform/UIKit/UIViewController.h"

class UIActivityViewController final : public UIViewController {
 public:
  static constexpr char kClassName[] = "UIActivityViewController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIActivityViewController, UIViewController>(this, name); }

  static ZSmartPtr<UIActivityViewController> create(std::vector<ZSmartPtr<ZObject>> items) {
    return ZSmartPtr<UIActivityViewController>(new UIActivityViewController(std::move(items)));
  }

  const std::vector<ZSmartPtr<ZObject>>& activityItems() const { return m_items; }

  // Where a popover points: a view and a rectangle in it.
  void setPopoverSource(UIView* view, const ZRect& rect) {
    m_sourceView = UIWeakPtr<UIView>(view);
    m_sourceRect = rect;
  }
  ZSmartPtr<UIView> popoverSourceView() const { return m_sourceView.lock(); }
  const ZRect& popoverSourceRect() const { return m_sourceRect; }

 private:
  explicit UIActivityViewController(std::vector<ZSmartPtr<ZObject>> items) : m_items(std::move(items)) {}

  std::vector<ZSmartPtr<ZObject>> m_items;
  UIWeakPtr<UIView> m_sourceView;
  ZRect m_sourceRect;
};
