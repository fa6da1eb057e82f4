#pragma once
// Texts as UTF-16 units, as text fields count them.

#include <string>

#include "app/settings-ui/CYTextMasking.h"
#include "foundation/ZString.h"

namespace settings_ui_test {

inline std::u16string unitsOf(const ZString* text) {
  return text ? std::u16string(text->characters(), static_cast<size_t>(text->length())) : std::u16string();
}

inline ZSmartPtr<ZString> stringOf(const std::u16string& units) {
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  text->appendCharacters(units.data(), static_cast<int64_t>(units.size()));
  return text;
}

inline std::u16string bullets(size_t count) { return std::u16string(count, CYTextMasking::kBullet); }

}  // namespace settings_ui_test
