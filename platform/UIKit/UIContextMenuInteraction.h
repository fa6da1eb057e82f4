#pragma once
// Context menus on a long press: a view's interaction asks its delegate for
// a configuration at the point pressed, and the configuration's action
// provider gives the menu shown; no configuration, or no menu, shows
// nothing. A table's rows get theirs from the table's delegate when it
// adopts MUITableViewContextMenuDelegate; the host delivers a row's long
// press through UITableViewContextMenus.
//
// What is shown stays until dismissed or until another menu replaces it;
// choosing one of its actions dismisses it. Main thread only.

#include <functional>

#include "foundation/ZGeometry.h"
#include "platform/UIKit/UIGestureRecognizers.h"
#include "platform/UIKit/UIMenu.h"
#include "platform/UIKit/UITableView.h"

class UIContextMenuInteraction;
class UIView;

class UIContextMenuConfiguration final : public UIObject {
 public:
  static constexpr char kClassName[] = "UIContextMenuConfiguration";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIContextMenuConfiguration, UIObject>(this, name); }

  using ActionProvider = std::function<ZSmartPtr<UIMenu>()>;

  // Without identifier or preview; an empty provider gives no menu.
  static ZSmartPtr<UIContextMenuConfiguration> create(ActionProvider provider);

  ZSmartPtr<UIMenu> menu() const { return m_provider ? m_provider() : nullptr; }

 private:
  explicit UIContextMenuConfiguration(ActionProvider provider) : m_provider(std::move(provider)) {}

  const ActionProvider m_provider;
};

class MUIContextMenuInteractionDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MUIContextMenuInteractionDelegate";
  using InterfaceParent = MObject;

  // The point is in the view's coordinates; null: no menu there.
  virtual ZSmartPtr<UIContextMenuConfiguration> contextMenuInteractionConfigurationForMenuAtLocation(
      UIContextMenuInteraction* interaction, ZPoint location) = 0;
};

// Shown menus, one at a time across the application.
class UIContextMenuPresentation {
 public:
  static UIMenu* presentedMenu();
  // Replaces what is shown; null dismisses it.
  static void present(UIMenu* menu);
  static void dismiss() { present(nullptr); }
  // Performs the action of that title in the menu shown (searching inline
  // and nested menus) and dismisses the menu; false when there is none.
  static bool chooseAction(const ZString* title);
};

class UIContextMenuInteraction final : public UIObject {
 public:
  static constexpr char kClassName[] = "UIContextMenuInteraction";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIContextMenuInteraction, UIObject>(this, name); }

  // The delegate is held weakly; whoever keeps the view keeps this too.
  static ZSmartPtr<UIContextMenuInteraction> create(MUIContextMenuInteractionDelegate* delegate);
  ~UIContextMenuInteraction() override;

  ZSmartPtr<MUIContextMenuInteractionDelegate> delegate() const { return m_delegate.lock(); }
  ZSmartPtr<UIView> view() const { return m_view.lock(); }
  // Watches the view for long presses (and stops watching the one before);
  // null detaches.
  void attachToView(UIView* view);

  // What a long press at the point gives: the menu, now shown, or null.
  ZSmartPtr<UIMenu> presentMenuAtLocation(ZPoint location);

 private:
  explicit UIContextMenuInteraction(MUIContextMenuInteractionDelegate* delegate) : m_delegate(delegate) {}
  void longPressed(UILongPressGestureRecognizer* recognizer);

  UIWeakPtr<MUIContextMenuInteractionDelegate> m_delegate;
  UIWeakPtr<UIView> m_view;
  ZSmartPtr<UILongPressGestureRecognizer> m_longPress;
};

class MUITableViewContextMenuDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MUITableViewContextMenuDelegate";
  using InterfaceParent = MObject;

  // The point is in the table's coordinates; null: no menu for the row.
  virtual ZSmartPtr<UIContextMenuConfiguration> contextMenuConfigurationForRowAtIndexPath(UITableView* table,
                                                                                          UIIndexPath indexPath,
                                                                                          ZPoint point) = 0;
};

class UITableViewContextMenus {
 public:
  // A long press on the row at the point, as the host delivers it: the
  // menu its configuration gives, now shown, or null (no such row, or a
  // delegate that gives none).
  static ZSmartPtr<UIMenu> longPressRow(UITableView* table, UIIndexPath indexPath);
};
