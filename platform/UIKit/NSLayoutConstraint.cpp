#include "platform/UIKit/NSLayoutConstraint.h"

#include "foundation/ZLogger.h"
#include "platform/UIKit/UITableViewCell.h"

NSLayoutConstraint::NSLayoutConstraint(UIView* item, NSLayoutAttribute attribute, NSLayoutRelation relation,
                                       UIView* other, double constant)
    : m_item(item), m_other(other), m_attribute(attribute), m_relation(relation), m_constant(constant) {}

ZSmartPtr<NSLayoutConstraint> NSLayoutConstraint::edge(UIView* item, NSLayoutAttribute edge, UIView* other,
                                                       double constant) {
  if (!item || !other || edge == NSLayoutAttribute::kHeight) return nullptr;
  return ZSmartPtr<NSLayoutConstraint>(new NSLayoutConstraint(item, edge, NSLayoutRelation::kEqual, other, constant));
}

ZSmartPtr<NSLayoutConstraint> NSLayoutConstraint::heightAtLeast(UIView* item, double constant) {
  if (!item) return nullptr;
  return ZSmartPtr<NSLayoutConstraint>(new NSLayoutConstraint(
      item, NSLayoutAttribute::kHeight, NSLayoutRelation::kGreaterThanOrEqual, nullptr, constant));
}

bool NSLayoutConstraint::activateConstraints(const std::vector<ZSmartPtr<NSLayoutConstraint>>& constraints) {
  bool all = true;
  for (const ZSmartPtr<NSLayoutConstraint>& constraint : constraints) {
    if (!constraint || constraint->m_active) continue;
    UITableViewCell* cell = nullptr;
    const ZSmartPtr<UIView> item = constraint->item();
    for (UIView* view = item.get(); view && !cell; view = view->superview())
      cell = static_cast<UITableViewCell*>(view->castTo(UITableViewCell::kClassName));
    if (!cell) {
      zLog("NSLayoutConstraint", constraint.get(), kZLogLevelError,
           "a constraint whose view lies in no table cell is not activated");
      all = false;
      continue;
    }
    constraint->m_active = true;
    cell->addConstraint(constraint.get());
  }
  return all;
}
