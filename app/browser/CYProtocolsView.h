#pragma once
// The protocol badges of a computer's row: each a short white word on a
// stretched badge picture, in a row led by the online marker when the
// computer answered. Badges that do not fit the row's width are narrowed,
// then hidden.

#include <vector>

#include "foundation/ZArray.h"
#include "platform/UIKit/UIImageView.h"
#include "platform/UIKit/UILabel.h"
#include "platform/UIKit/UIView.h"

class CYStretchedImageView;

class CYProtocolLabelView final : public UIImageView {
 public:
  static constexpr char kClassName[] = "CYProtocolLabelView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYProtocolLabelView, UIImageView>(this, name); }

  // At the origin, as wide as the word plus 8 and as high as the taller of
  // the picture and the word.
  static ZSmartPtr<CYProtocolLabelView> create(const ZString* title);

  // The word's fitted size, 8 wider.
  ZSize size();
  UILabel* label() const { return m_text.get(); }
  CYStretchedImageView* back() const { return m_back.get(); }
  void layoutSubviews() override;

 private:
  explicit CYProtocolLabelView(const ZString* title);

  ZSmartPtr<CYStretchedImageView> m_back;
  ZSmartPtr<UILabel> m_text;
};

class CYProtocolsView final : public UIView {
 public:
  static constexpr char kClassName[] = "CYProtocolsView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYProtocolsView, UIView>(this, name); }

  // 100 wide and as high as the online marker.
  static ZSmartPtr<CYProtocolsView> create();

  // The badge words in display order (null: none); the row is built anew.
  void update(ZArray* protocols);
  void setShowOnline(bool show);
  // The marker (when shown) and the badges, in display order.
  const std::vector<ZSmartPtr<UIView>>& rowViews() const { return m_views; }
  void layoutSubviews() override;

 private:
  CYProtocolsView();
  void rebuild();

  ZSmartPtr<ZArray> m_protocols;
  bool m_showOnline = false;
  std::vector<ZSmartPtr<UIView>> m_views;
};
