#pragma once
// The few constraints cells use: an edge of a view equal to the same edge of
// another (plus a constant), and a view's height at least a constant. A
// constraint is kept by the table cell whose content holds its view, which
// applies it when it lays out and measures itself; elsewhere activating one
// fails.

#include <vector>

#include "platform/UIKit/UIObject.h"

class UIView;

enum class NSLayoutAttribute : int32_t { kLeft = 1, kRight = 2, kTop = 3, kBottom = 4, kHeight = 8 };
enum class NSLayoutRelation : int32_t { kEqual = 0, kGreaterThanOrEqual = 1 };

class NSLayoutConstraint final : public UIObject {
 public:
  static constexpr char kClassName[] = "NSLayoutConstraint";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<NSLayoutConstraint, UIObject>(this, name); }

  // item.edge = other.edge + constant.
  static ZSmartPtr<NSLayoutConstraint> edge(UIView* item, NSLayoutAttribute edge, UIView* other, double constant = 0);
  // item.height >= constant.
  static ZSmartPtr<NSLayoutConstraint> heightAtLeast(UIView* item, double constant);
  // Hands each to the cell its view lies in; false when one lies in none (it
  // is then not active).
  static bool activateConstraints(const std::vector<ZSmartPtr<NSLayoutConstraint>>& constraints);

  ZSmartPtr<UIView> item() const { return m_item.lock(); }
  ZSmartPtr<UIView> other() const { return m_other.lock(); }
  NSLayoutAttribute attribute() const { return m_attribute; }
  NSLayoutRelation relation() const { return m_relation; }
  double constant() const { return m_constant; }
  bool isActive() const { return m_active; }

 private:
  NSLayoutConstraint(UIView* item, NSLayoutAttribute attribute, NSLayoutRelation relation, UIView* other,
                     double constant);

  UIWeakPtr<UIView> m_item;
  UIWeakPtr<UIView> m_other;
  const NSLayoutAttribute m_attribute;
  const NSLayoutRelation m_relation;
  const double m_constant;
  bool m_active = false;
};
