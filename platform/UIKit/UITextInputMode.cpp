#include "platform/UIKit/UITextInputMode.h"

#include "foundation/ZString.h"
#include "platform/UIKit/UINotificationCenter.h"

namespace {
constexpr char kDefaultLanguage[] = "en-US";
}  // namespace

UITextInputMode::UITextInputMode() : m_language(ZString::createWithUTF8String(kDefaultLanguage)) {}

UITextInputMode* UITextInputMode::currentInputMode() {
  // Kept for the life of the process.
  static UITextInputMode* const mode = ZSmartPtr<UITextInputMode>(new UITextInputMode).detach();
  return mode;
}

ZSmartPtr<ZString> UITextInputMode::primaryLanguage() const { return m_language; }

void UITextInputMode::setPrimaryLanguage(const ZString* language) {
  ZSmartPtr<ZString> next = language && language->length() > 0 ? ZSmartPtr<ZString>(const_cast<ZString*>(language))
                                                               : ZString::createWithUTF8String(kDefaultLanguage);
  if (ZObject::isEqualObjects(next.get(), m_language.get())) return;
  m_language = std::move(next);
  UINotificationCenter::defaultCenter()->postNotification(
      ZString::createWithUTF8String(kCurrentInputModeDidChangeNotification).get(), this, nullptr);
}
