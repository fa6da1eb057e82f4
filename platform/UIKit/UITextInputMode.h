#pragma once
// The keyboard's current input mode, as far as text fields ask about it: its
// primary language ("en-US", "ja-JP" ...). The host sets it (a test, or the
// window host while an input method composes); every change that names a
// different language posts the change notification through the platform's
// notification centre on the calling thread, which is the main thread.

#include "platform/UIKit/UIObject.h"

class ZString;

class UITextInputMode final : public UIObject {
 public:
  static constexpr char kClassName[] = "UITextInputMode";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UITextInputMode, UIObject>(this, name); }

  // Posted with the mode as its object.
  static constexpr char kCurrentInputModeDidChangeNotification[] = "UITextInputCurrentInputModeDidChangeNotification";

  // The one mode of the process; "en-US" at start.
  static UITextInputMode* currentInputMode();

  ZSmartPtr<ZString> primaryLanguage() const;
  // Null or empty reads as "en-US".
  void setPrimaryLanguage(const ZString* language);

 private:
  UITextInputMode();

  ZSmartPtr<ZString> m_language;
};
