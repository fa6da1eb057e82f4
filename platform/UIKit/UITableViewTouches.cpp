// A table's answer to the window's touches on its rows.
#include <cmath>

#include "foundation/ZString.h"
#include "platform/UIKit/UITableView.h"

namespace {
// How far a finger may wander and still tap the row it came down on.
constexpr double kTapSlop = 10;
}  // namespace

UITableViewCell* UITableView::cellUnder(UITouch* touch, UIIndexPath* path) const {
  for (UIView* view = touch->view(); view && view != this; view = view->superview()) {
    auto* cell = static_cast<UITableViewCell*>(view->castTo(UITableViewCell::kClassName));
    if (!cell || cell->superview() != this) continue;
    *path = indexPathForCell(cell);
    return path->found() ? cell : nullptr;
  }
  return nullptr;
}

void UITableView::touchesBegan(const UITouchSet& touches, UIEvent*) {
  if (!m_rowTouch.touch.isNull() || touches.empty()) return;
  UITouch* touch = touches.front();
  UIIndexPath path;
  UITableViewCell* cell = cellUnder(touch, &path);
  if (!cell) return;
  const bool detail = cell->accessoryType() == UITableViewCellAccessoryType::kDetailButton ||
                      cell->accessoryType() == UITableViewCellAccessoryType::kDetailDisclosureButton;
  const bool onDetail =
      detail && !cell->accessoryView() && ZRect::containsPoint(cell->accessoryRect(), touch->locationInView(cell));
  const bool selectable = m_editing ? m_allowsSelectionDuringEditing : m_allowsSelection;
  if (!onDetail && !selectable) return;
  m_rowTouch = {UIWeakPtr<UITouch>(touch), touch->locationInView(nullptr), path, onDetail};
  if (!onDetail) cell->setHighlighted(true);
}

void UITableView::touchesMoved(const UITouchSet& touches, UIEvent*) {
  for (UITouch* touch : touches) {
    if (!m_rowTouch.touch.refersTo(touch)) continue;
    const ZPoint now = touch->locationInView(nullptr);
    if (std::hypot(now.x - m_rowTouch.start.x, now.y - m_rowTouch.start.y) > kTapSlop) endRowTouch();
  }
}

void UITableView::touchesEnded(const UITouchSet& touches, UIEvent*) {
  for (UITouch* touch : touches) {
    if (!m_rowTouch.touch.refersTo(touch)) continue;
    const RowTouch ended = m_rowTouch;
    const ZSmartPtr<UITableView> held(this);
    endRowTouch();
    if (ended.onDetailButton)
      tapAccessory(ended.path);
    else
      tapRow(ended.path);
    return;
  }
}

void UITableView::touchesCancelled(const UITouchSet& touches, UIEvent*) {
  for (UITouch* touch : touches)
    if (m_rowTouch.touch.refersTo(touch)) endRowTouch();
}

void UITableView::endRowTouch() {
  if (UITableViewCell* cell = cellForRowAtIndexPath(m_rowTouch.path)) cell->setHighlighted(false);
  m_rowTouch = {};
}
