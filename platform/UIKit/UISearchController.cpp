#include "platform/UIKit/UISearchController.h"

ZSmartPtr<UISearchController> UISearchController::create() {
  ZSmartPtr<UISearchController> controller(new UISearchController);
  controller->m_bar->setDelegate(controller.get());
  return controller;
}

void UISearchController::searchBarTextDidBeginEditing(UISearchBar*) {
  m_active = true;
  update();
}

void UISearchController::searchBarTextDidEndEditing(UISearchBar*) {
  m_active = false;
  update();
}

void UISearchController::update() {
  if (ZSmartPtr<MUISearchResultsUpdating> updater = m_updater.lock())
    updater->updateSearchResultsForSearchController(this);
}
