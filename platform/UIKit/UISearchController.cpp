#include "platform/UIKit/UISearchController.h"

ZSmartPtr<UISearchController> UISearchController::create() {
  ZSmartPtr<UISearchController> controller(new UISearchController);
  controller->m_bar->setDelegate(controller.get());
  return controller;
}

bool UISearchController::searchBarShouldBeginEditing(UISearchBar* bar) {
  const ZSmartPtr<MUISearchBarDelegate> forward = m_barDelegate.lock();
  return !forward || forward->searchBarShouldBeginEditing(bar);
}

void UISearchController::searchBarTextDidBeginEditing(UISearchBar* bar) {
  m_active = true;
  update();
  if (const ZSmartPtr<MUISearchBarDelegate> forward = m_barDelegate.lock()) forward->searchBarTextDidBeginEditing(bar);
}

void UISearchController::searchBarTextDidEndEditing(UISearchBar* bar) {
  m_active = false;
  update();
  if (const ZSmartPtr<MUISearchBarDelegate> forward = m_barDelegate.lock()) forward->searchBarTextDidEndEditing(bar);
}

void UISearchController::searchBarTextDidChange(UISearchBar* bar, const ZString* text) {
  update();
  if (const ZSmartPtr<MUISearchBarDelegate> forward = m_barDelegate.lock()) forward->searchBarTextDidChange(bar, text);
}

void UISearchController::searchBarSearchButtonClicked(UISearchBar* bar) {
  if (const ZSmartPtr<MUISearchBarDelegate> forward = m_barDelegate.lock()) forward->searchBarSearchButtonClicked(bar);
}

void UISearchController::update() {
  if (ZSmartPtr<MUISearchResultsUpdating> updater = m_updater.lock())
    updater->updateSearchResultsForSearchController(this);
}
