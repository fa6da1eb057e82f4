#include "platform/UIKit/UIKeyboard.h"

#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UINotificationCenter.h"

UIKeyboardInfo* UIKeyboardInfo::of(const ZNotification* notification) {
  return notification ? zCastBorrowed<UIKeyboardInfo>(notification->userInfo()) : nullptr;
}

namespace {

void post(const char* name, const ZRect& endFrame) {
  const ZSmartPtr<UIKeyboardInfo> info = UIKeyboardInfo::create(endFrame, uikeyboard::kAnimationDuration);
  UINotificationCenter::defaultCenter()->postNotification(zString(name).get(), nullptr, info.get());
}

}  // namespace

namespace uikeyboard {

void show(const ZRect& endFrame) {
  post(kUIKeyboardWillShowNotification, endFrame);
  post(kUIKeyboardDidShowNotification, endFrame);
}

void hide(const ZRect& endFrame) {
  post(kUIKeyboardWillHideNotification, endFrame);
  post(kUIKeyboardDidHideNotification, endFrame);
}

}  // namespace uikeyboard
