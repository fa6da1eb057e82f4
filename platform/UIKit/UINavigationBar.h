#pragma once
// The bar across the top of a navigation controller's view: the top
// controller's title, a way back to the one below (its back item's title,
// else its title, else "Back"), and its left and right bar button items as
// buttons that send the items' actions. Custom-view items show their views.
// It lies over the content, which keeps the whole of the controller's view.

#include <utility>
#include <vector>

#include "platform/UIKit/UIBarButtonItem.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIDrawsContent.h"

class UINavigationController;
class UINavigationItem;
class UIViewController;

class UINavigationBar final : public UIView, public MUIDrawsContent {
 public:
  static constexpr char kClassName[] = "UINavigationBar";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UINavigationBar, UIView>(this, name); }

  // The height of the bar below the top of the safe area.
  static constexpr double kHeight = 44;

  static ZSmartPtr<UINavigationBar> create(UINavigationController* owner);

  // Shows the navigation controller's top controller, and follows changes
  // to its navigation item until another is shown.
  void showTop();
  // The button standing for the item (null when it shows none), and the way back.
  UIButton* buttonForItem(const UIBarButtonItem* item) const;
  UIButton* backButton() const { return m_back.get(); }
  const ZString* shownTitle() const { return m_title.get(); }

  void layoutSubviews() override;
  void drawContent(UIDrawContext& context) const override;

 private:
  explicit UINavigationBar(UINavigationController* owner);
  void rebuild();
  void clearItems();
  ZSmartPtr<UIButton> makeButton(const ZString* title, bool bold);
  void itemTapped(UIButton* sender);
  void backTapped(UIButton* sender);
  // Lays the views out from the edge inwards; where the next one would go.
  double place(const std::vector<UIView*>& views, double from, bool rightward, double top);

  UIWeakPtr<UINavigationController> m_owner;
  UIWeakPtr<UINavigationItem> m_observed;
  ZSmartPtr<const ZString> m_title;
  ZSmartPtr<UIButton> m_back;
  // Each item with the view that stands for it, left side first.
  std::vector<std::pair<ZSmartPtr<UIBarButtonItem>, ZSmartPtr<UIView>>> m_left, m_right;
};
