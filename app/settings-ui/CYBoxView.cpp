#include "app/settings-ui/CYBoxView.h"

#include "foundation/ZNull.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"

ZSmartPtr<CYBoxView> CYBoxView::create(bool vertical) { return ZSmartPtr<CYBoxView>(new CYBoxView(vertical)); }

void CYBoxView::addSubview(UIView* view, const ZDictionary* attrs) {
  if (!view) return;
  UIView::addSubview(view);
  m_attrs->addObject(attrs ? static_cast<ZObject*>(const_cast<ZDictionary*>(attrs)) : ZNull::null().get());
}

void CYBoxView::addFixedSpacer(double length, bool hideable) {
  ZSmartPtr<UIView> spacer = UIView::create(m_isVertical ? ZRect{0, 0, 1, length} : ZRect{0, 0, length, 1});
  if (!hideable) {
    addSubview(spacer.get());
    return;
  }
  ZSmartPtr<ZMutableDictionary> attrs = ZMutableDictionary::create();
  attrs->setObjectForKey(ZNumber::trueNumber(), zString(kHideable));
  addSubview(spacer.get(), attrs.get());
}

bool CYBoxView::isHideable(const UIView* view) const {
  const std::vector<ZSmartPtr<UIView>>& views = subviews();
  for (size_t i = 0; i < views.size(); ++i) {
    if (views[i].get() != view) continue;
    ZSmartPtr<ZDictionary> attrs = m_attrs->objectAtIndexAs<ZDictionary>(i);
    return attrs && attrs->objectForKey(zString(kHideable).get());
  }
  return false;
}

double CYBoxView::calculateWidth(bool skipHideable) {
  double total = 0;
  for (const ZSmartPtr<UIView>& view : subviews()) {
    if (skipHideable && isHideable(view.get())) continue;
    view->sizeToFit();
    total += view->frame().width;
  }
  return total;
}

double CYBoxView::calculateHeight() const {
  double total = 0;
  for (const ZSmartPtr<UIView>& view : subviews()) total += view->frame().height;
  return total;
}

std::vector<CYBoxItem> CYBoxView::items() const {
  std::vector<CYBoxItem> items;
  items.reserve(subviews().size());
  for (const ZSmartPtr<UIView>& view : subviews()) {
    items.push_back({{view->frame().width, view->frame().height}, isHideable(view.get())});
  }
  return items;
}

void CYBoxView::layoutSubviews() {
  const ZRect bounds = this->bounds();
  std::vector<CYBoxPlacement> placements;
  if (m_isVertical) {
    placements = cyBoxLayoutColumn(items(), {bounds.width, bounds.height});
  } else {
    calculateWidth(false);
    placements = cyBoxLayoutRow(items(), bounds.width);
  }
  // Copied: a frame change may run code that adds to the box.
  const std::vector<ZSmartPtr<UIView>> views = subviews();
  for (size_t i = 0; i < views.size() && i < placements.size(); ++i) {
    const CYBoxPlacement& placed = placements[i];
    if (!m_isVertical) views[i]->setHidden(placed.hidden);
    if (!placed.hidden) views[i]->setFrame({placed.x, placed.y, placed.width, placed.height});
  }
}

void CYBoxView::sizeToFit() {
  for (const ZSmartPtr<UIView>& view : subviews()) view->sizeToFit();
  const CYBoxSize size = cyBoxFittingSize(items(), m_isVertical);
  setFrame({0, 0, size.width, size.height});
}
