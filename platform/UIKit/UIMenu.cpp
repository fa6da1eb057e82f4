#include "platform/UIKit/UIMenu.h"

ZSmartPtr<UIAction> UIAction::create(const ZString* title, Handler handler) {
  return ZSmartPtr<UIAction>(new UIAction(title, std::move(handler)));
}

ZSmartPtr<UIMenu> UIMenu::create(const ZString* title, UIMenuOptions options,
                                 std::vector<ZSmartPtr<UIMenuElement>> children) {
  std::erase_if(children, [](const ZSmartPtr<UIMenuElement>& child) { return !child; });
  return ZSmartPtr<UIMenu>(new UIMenu(title, options, std::move(children)));
}
