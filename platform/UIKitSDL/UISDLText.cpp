#include "platform/UIKitSDL/UISDLText.h"

#include <algorithm>
#include <cstring>

#include "foundation/ZResultCodes.h"

namespace {

// The bytes up to the first NUL, at most maxBytes of them, as a string; null
// for bytes that are not UTF-8.
ZSmartPtr<ZString> stringOfBytes(const char* bytes, size_t maxBytes) {
  if (!bytes) return ZString::createWithBytes("", 0, kZStringEncodingUTF8);
  return ZString::createWithBytes(bytes, strnlen(bytes, maxBytes), kZStringEncodingUTF8);
}

// The UTF-16 index at which the character of that number starts, or the
// text's length past its end.
int64_t unitIndexOfCharacter(const ZString* text, int64_t character) {
  const char16_t* units = text->characters();
  const int64_t length = text->length();
  int64_t index = 0;
  for (int64_t counted = 0; counted < character && index < length; ++counted) {
    const bool pair = units[index] >= 0xD800 && units[index] <= 0xDBFF && index + 1 < length &&
                      units[index + 1] >= 0xDC00 && units[index + 1] <= 0xDFFF;
    index += pair ? 2 : 1;
  }
  return index;
}

int32_t readComposition(const char* bytes, size_t maxBytes, int32_t start, int32_t length, UISDLComposition& out) {
  ZSmartPtr<ZString> text = stringOfBytes(bytes, maxBytes);
  if (!text) return kZResultInvalidArguments;
  const int64_t from = unitIndexOfCharacter(text.get(), std::max(start, 0));
  const int64_t to = length > 0 ? unitIndexOfCharacter(text.get(), int64_t(std::max(start, 0)) + length) : from;
  out.text = std::move(text);
  out.selection = {from, to - from};
  return kZResultOK;
}

}  // namespace

ZSmartPtr<ZString> uiSDLCommittedText(const SDL_TextInputEvent& event) {
  ZSmartPtr<ZString> text = stringOfBytes(event.text, sizeof event.text);
  return text && text->length() > 0 ? text : nullptr;
}

int32_t uiSDLComposition(const SDL_TextEditingEvent& event, UISDLComposition& composition) {
  return readComposition(event.text, sizeof event.text, event.start, event.length, composition);
}

int32_t uiSDLComposition(const SDL_TextEditingExtEvent& event, UISDLComposition& composition) {
  return readComposition(event.text, SIZE_MAX, event.start, event.length, composition);
}
