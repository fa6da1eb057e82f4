#include "platform/UIKit/UIContextMenuInteraction.h"

#include "platform/UIKit/UIGestureRecognizers.h"
#include "platform/UIKit/UIView.h"

namespace {

ZSmartPtr<UIMenu>& shownMenu() {
  static ZSmartPtr<UIMenu> menu;
  return menu;
}

UIAction* actionTitled(const UIMenu* menu, const ZString* title) {
  for (const ZSmartPtr<UIMenuElement>& child : menu->children()) {
    if (auto* action = zCastBorrowed<UIAction>(child.get())) {
      if (action->title() && title && action->title()->isEqual(title)) return action;
    } else if (auto* nested = zCastBorrowed<UIMenu>(child.get())) {
      if (UIAction* found = actionTitled(nested, title)) return found;
    }
  }
  return nullptr;
}

}  // namespace

ZSmartPtr<UIContextMenuConfiguration> UIContextMenuConfiguration::create(ActionProvider provider) {
  return ZSmartPtr<UIContextMenuConfiguration>(new UIContextMenuConfiguration(std::move(provider)));
}

UIMenu* UIContextMenuPresentation::presentedMenu() { return shownMenu().get(); }

void UIContextMenuPresentation::present(UIMenu* menu) { shownMenu().reset(menu); }

bool UIContextMenuPresentation::chooseAction(const ZString* title) {
  const ZSmartPtr<UIMenu> menu = shownMenu();
  UIAction* action = menu ? actionTitled(menu.get(), title) : nullptr;
  if (!action) return false;
  // The menu goes before the action runs, as the platform closes it first.
  const ZSmartPtr<UIAction> held(action);
  dismiss();
  held->perform();
  return true;
}

ZSmartPtr<UIContextMenuInteraction> UIContextMenuInteraction::create(MUIContextMenuInteractionDelegate* delegate) {
  return ZSmartPtr<UIContextMenuInteraction>(new UIContextMenuInteraction(delegate));
}

UIContextMenuInteraction::~UIContextMenuInteraction() { attachToView(nullptr); }

void UIContextMenuInteraction::attachToView(UIView* view) {
  if (const ZSmartPtr<UIView> old = m_view.lock(); old && m_longPress) old->removeGestureRecognizer(m_longPress.get());
  m_view = UIWeakPtr<UIView>(view);
  if (!view) return;
  if (!m_longPress)
    m_longPress = UILongPressGestureRecognizer::create(
        UITargetAction::make(this, &UIContextMenuInteraction::longPressed, "longPressed:"));
  view->addGestureRecognizer(m_longPress.get());
}

void UIContextMenuInteraction::longPressed(UILongPressGestureRecognizer* recognizer) {
  if (recognizer->state() == kUIGestureRecognizerStateBegan)
    presentMenuAtLocation(recognizer->locationInView(m_view.lock().get()));
}

ZSmartPtr<UIMenu> UIContextMenuInteraction::presentMenuAtLocation(ZPoint location) {
  const ZSmartPtr<MUIContextMenuInteractionDelegate> delegate = m_delegate.lock();
  const ZSmartPtr<UIContextMenuConfiguration> configuration =
      delegate ? delegate->contextMenuInteractionConfigurationForMenuAtLocation(this, location) : nullptr;
  ZSmartPtr<UIMenu> menu = configuration ? configuration->menu() : nullptr;
  if (menu) UIContextMenuPresentation::present(menu.get());
  return menu;
}

ZSmartPtr<UIMenu> UITableViewContextMenus::longPressRow(UITableView* table, UIIndexPath indexPath) {
  if (!table || !indexPath.found() || indexPath.section >= table->numberOfSections() ||
      indexPath.row >= table->numberOfRowsInSection(indexPath.section))
    return nullptr;
  ZSmartPtr<MUITableViewDelegate> delegate = table->delegate();
  auto* menus = delegate ? zCastBorrowed<MUITableViewContextMenuDelegate>(delegate.get()) : nullptr;
  const ZRect row = table->rectForRowAtIndexPath(indexPath);
  const ZSmartPtr<UIContextMenuConfiguration> configuration =
      menus ? menus->contextMenuConfigurationForRowAtIndexPath(table, indexPath,
                                                               {row.x + row.width / 2, row.y + row.height / 2})
            : nullptr;
  ZSmartPtr<UIMenu> menu = configuration ? configuration->menu() : nullptr;
  if (menu) UIContextMenuPresentation::present(menu.get());
  return menu;
}
