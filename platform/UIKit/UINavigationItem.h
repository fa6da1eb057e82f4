#pragma once
// What a controller shows in the navigation bar while it is on top of its
// navigation controller: a title and the bar button items on either side.

#include <functional>
#include <vector>

#include "foundation/ZString.h"
#include "platform/UIKit/UIBarButtonItem.h"
#include "platform/UIKit/UISearchController.h"

class UINavigationItem : public UIObject {
 public:
  static constexpr char kClassName[] = "UINavigationItem";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UINavigationItem, UIObject>(this, name); }

  static ZSmartPtr<UINavigationItem> create() { return ZSmartPtr<UINavigationItem>(new UINavigationItem); }

  const ZString* title() const { return m_title.get(); }
  void setTitle(const ZString* title) {
    m_title.reset(title);
    changed();
  }

  // The first item on that side, or null.
  UIBarButtonItem* leftBarButtonItem() const { return m_left.empty() ? nullptr : m_left.front().get(); }
  UIBarButtonItem* rightBarButtonItem() const { return m_right.empty() ? nullptr : m_right.front().get(); }
  // Null clears the side.
  void setLeftBarButtonItem(UIBarButtonItem* item) { setLeftBarButtonItems(one(item)); }
  void setRightBarButtonItem(UIBarButtonItem* item) { setRightBarButtonItems(one(item)); }
  const std::vector<ZSmartPtr<UIBarButtonItem>>& leftBarButtonItems() const { return m_left; }
  const std::vector<ZSmartPtr<UIBarButtonItem>>& rightBarButtonItems() const { return m_right; }
  void setLeftBarButtonItems(std::vector<ZSmartPtr<UIBarButtonItem>> items) {
    m_left = std::move(items);
    changed();
  }
  void setRightBarButtonItems(std::vector<ZSmartPtr<UIBarButtonItem>> items) {
    m_right = std::move(items);
    changed();
  }
  // What the next screen pushed over this one shows as its way back; null:
  // the bar's own.
  // The search field shown with the bar; null for none.
  UISearchController* searchController() const { return m_searchController.get(); }
  void setSearchController(UISearchController* controller) { m_searchController.reset(controller); }
  UIBarButtonItem* backBarButtonItem() const { return m_back.get(); }
  // Called after the title or the items change (the bar showing the item
  // follows it); one at a time, null for none.
  void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }
  void setBackBarButtonItem(UIBarButtonItem* item) { m_back.reset(item); }
  // Whether the left items stand beside the way back rather than in its place.
  bool leftItemsSupplementBackButton() const { return m_leftItemsSupplementBackButton; }
  void setLeftItemsSupplementBackButton(bool supplements) { m_leftItemsSupplementBackButton = supplements; }

 private:
  UINavigationItem() = default;
  static std::vector<ZSmartPtr<UIBarButtonItem>> one(UIBarButtonItem* item) {
    if (!item) return {};
    return {ZSmartPtr<UIBarButtonItem>(item)};
  }

  ZSmartPtr<const ZString> m_title;
  std::vector<ZSmartPtr<UIBarButtonItem>> m_left;
  std::vector<ZSmartPtr<UIBarButtonItem>> m_right;
  ZSmartPtr<UIBarButtonItem> m_back;
  ZSmartPtr<UISearchController> m_searchController;
  bool m_leftItemsSupplementBackButton = false;
  std::function<void()> m_changed;

  void changed() const {
    if (m_changed) m_changed();
  }
};
