#pragma once
// A search field that a screen puts in its navigation item: the controller
// owns the bar, is its delegate, and tells its results updater (held weakly)
// each time the text changes and when the search starts or ends. It is
// active from the field's first edit until the field stops editing. The
// bar's events go on to a delegate of the screen's own (held weakly), as a
// bar's delegate would hear them.

#include "foundation/ZString.h"
#include "platform/UIKit/UISearchBar.h"

class UISearchController;

class MUISearchResultsUpdating : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MUISearchResultsUpdating";
  using InterfaceParent = MObject;

  virtual void updateSearchResultsForSearchController(UISearchController* controller) = 0;
};

class UISearchController final : public UIObject, public MUISearchBarDelegate {
 public:
  static constexpr char kClassName[] = "UISearchController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<UISearchController, UIObject, MUISearchBarDelegate>(this, name);
  }

  // Without a separate results screen: the searching screen shows its own.
  static ZSmartPtr<UISearchController> create();

  UISearchBar* searchBar() const { return m_bar.get(); }
  ZSmartPtr<MUISearchResultsUpdating> searchResultsUpdater() const { return m_updater.lock(); }
  void setSearchResultsUpdater(MUISearchResultsUpdating* updater) {
    m_updater = UIWeakPtr<MUISearchResultsUpdating>(updater);
  }
  ZSmartPtr<MUISearchBarDelegate> searchBarDelegate() const { return m_barDelegate.lock(); }
  void setSearchBarDelegate(MUISearchBarDelegate* delegate) {
    m_barDelegate = UIWeakPtr<MUISearchBarDelegate>(delegate);
  }
  bool isActive() const { return m_active; }
  bool hidesNavigationBarDuringPresentation() const { return m_hidesNavigationBar; }
  void setHidesNavigationBarDuringPresentation(bool hides) { m_hidesNavigationBar = hides; }
  bool obscuresBackgroundDuringPresentation() const { return m_obscuresBackground; }
  void setObscuresBackgroundDuringPresentation(bool obscures) { m_obscuresBackground = obscures; }

  // --- MUISearchBarDelegate, the bar's
  bool searchBarShouldBeginEditing(UISearchBar* bar) override;
  void searchBarTextDidBeginEditing(UISearchBar* bar) override;
  void searchBarTextDidEndEditing(UISearchBar* bar) override;
  void searchBarTextDidChange(UISearchBar* bar, const ZString* text) override;
  void searchBarSearchButtonClicked(UISearchBar* bar) override;

 private:
  UISearchController() : m_bar(UISearchBar::create()) {}
  void update();

  const ZSmartPtr<UISearchBar> m_bar;
  UIWeakPtr<MUISearchResultsUpdating> m_updater;
  UIWeakPtr<MUISearchBarDelegate> m_barDelegate;
  bool m_active = false;
  bool m_hidesNavigationBar = true;
  bool m_obscuresBackground = true;
};
