#pragma once
// A small stacking container for hand-built screens: its subviews one after
// another in a row (CYHBoxView) or a column (CYVBoxView), centred along it,
// with fixed spacers; a row that is too narrow hides the subviews and
// spacers marked hideable so the rest fits. Subviews are added only through
// the box, which keeps one attribute entry per subview in the same order.

#include "app/settings-ui/CYBoxLayout.h"
#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "platform/UIKit/UIView.h"

class CYBoxView : public UIView {
 public:
  static constexpr char kClassName[] = "CYBoxView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYBoxView, UIView>(this, name); }

  // A subview whose attributes hold this key (whatever its value) is hidden
  // when a row is too narrow.
  static constexpr char kHideable[] = "kCYBoxViewHideable";

  static ZSmartPtr<CYBoxView> create(bool vertical);

  bool isVertical() const { return m_isVertical; }
  void addSubview(UIView* view, const ZDictionary* attrs);
  void addSubview(UIView* view) override { addSubview(view, nullptr); }
  // An empty view 1 point across and the length along the box.
  void addFixedSpacer(double length, bool hideable = false);
  bool isHideable(const UIView* view) const;
  // Sizes every subview to fit (skipping the hideable ones when asked) and
  // sums their widths.
  double calculateWidth(bool skipHideable);
  double calculateHeight() const;
  void layoutSubviews() override;
  // Sizes the subviews to fit and the box to hold them, at the origin: the
  // owner places it afterwards.
  void sizeToFit() override;

 protected:
  explicit CYBoxView(bool vertical) : UIView({}), m_isVertical(vertical) {}

 private:
  // Each subview's size as it stands, with its hideable mark.
  std::vector<CYBoxItem> items() const;

  const bool m_isVertical;
  // One per subview: its attributes, or the shared ZNull.
  const ZSmartPtr<ZMutableArray> m_attrs = ZMutableArray::create();
};

class CYHBoxView final : public CYBoxView {
 public:
  static constexpr char kClassName[] = "CYHBoxView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYHBoxView, CYBoxView>(this, name); }

  static ZSmartPtr<CYHBoxView> create() { return ZSmartPtr<CYHBoxView>(new CYHBoxView()); }

 private:
  CYHBoxView() : CYBoxView(false) {}
};

class CYVBoxView final : public CYBoxView {
 public:
  static constexpr char kClassName[] = "CYVBoxView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYVBoxView, CYBoxView>(this, name); }

  static ZSmartPtr<CYVBoxView> create() { return ZSmartPtr<CYVBoxView>(new CYVBoxView()); }

 private:
  CYVBoxView() : CYBoxView(true) {}
};
