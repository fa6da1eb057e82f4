#include "platform/UIKit/UIBarButtonItem.h"

ZSmartPtr<UIBarButtonItem> UIBarButtonItem::createWithSystemItem(UIBarButtonSystemItem item, UITargetAction action) {
  const char* title = nullptr;
  UIBarButtonItemStyle style = kUIBarButtonItemStylePlain;
  switch (item) {
    case kUIBarButtonSystemItemDone:
      title = "Done";
      style = kUIBarButtonItemStyleDone;
      break;
    case kUIBarButtonSystemItemCancel: title = "Cancel"; break;
    case kUIBarButtonSystemItemEdit: title = "Edit"; break;
    case kUIBarButtonSystemItemAdd: title = "Add"; break;
    case kUIBarButtonSystemItemRefresh: title = "Refresh"; break;
    default: return nullptr;
  }
  return ZSmartPtr<UIBarButtonItem>(
      new UIBarButtonItem(ZString::createWithUTF8String(title).get(), style, item, std::move(action)));
}

ZSmartPtr<UIBarButtonItem> UIBarButtonItem::createWithTitle(const ZString* title, UIBarButtonItemStyle style,
                                                            UITargetAction action) {
  return ZSmartPtr<UIBarButtonItem>(new UIBarButtonItem(title, style, -1, std::move(action)));
}

ZSmartPtr<UIBarButtonItem> UIBarButtonItem::createWithCustomView(UIView* view) {
  ZSmartPtr<UIBarButtonItem> item(new UIBarButtonItem(nullptr, kUIBarButtonItemStylePlain, -1, UITargetAction::none()));
  item->m_customView.reset(view);
  return item;
}

bool UIBarButtonItem::sendAction() { return m_enabled && m_action.send(this); }
