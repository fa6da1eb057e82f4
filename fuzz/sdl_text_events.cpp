// The input method's text events: the first eight bytes are the start and
// the length, the rest the text, in the short event's fixed buffer (without
// a NUL when it is full) and in the long event's own string. Committed text
// and compositions are null or refused exactly when the bytes are not UTF-8,
// a refusal leaves the composition as it was, and a composition's selection
// always lies inside its text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzBytes.h"
#include "foundation/ZResultCodes.h"
#include "platform/UIKitSDL/UISDLText.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void checkComposition(int32_t result, const UISDLComposition& composition, const ZString* before) {
  if (result != kZResultOK) {
    check(result == kZResultInvalidArguments && composition.text.get() == before);
    return;
  }
  check(composition.text != nullptr);
  const ZRange& selection = composition.selection;
  check(selection.location >= 0 && selection.length >= 0);
  check(selection.location + selection.length <= composition.text->length());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzBytes header(bytes, size);
  const int32_t start = int32_t(uint32_t(header.word()) << 16 | header.word());
  const int32_t length = int32_t(uint32_t(header.word()) << 16 | header.word());
  const size_t skip = std::min<size_t>(size, 8);
  const std::string text(reinterpret_cast<const char*>(bytes) + skip, size - skip);
  const std::string shortText = text.substr(0, std::min(text.find('\0'), sizeof(SDL_TextEditingEvent::text)));
  const bool shortIsUTF8 = bool(ZString::createWithBytes(shortText.data(), shortText.size(), kZStringEncodingUTF8));

  SDL_TextInputEvent input{};
  std::memcpy(input.text, text.data(), std::min(text.size(), sizeof input.text));
  check(bool(uiSDLCommittedText(input)) == (shortIsUTF8 && !shortText.empty()));

  UISDLComposition composition;
  composition.text = ZString::createWithUTF8String("before");
  const ZSmartPtr<ZString> before = composition.text;
  SDL_TextEditingEvent editing{};
  std::memcpy(editing.text, text.data(), std::min(text.size(), sizeof editing.text));
  editing.start = start;
  editing.length = length;
  const int32_t result = uiSDLComposition(editing, composition);
  check((result == kZResultOK) == shortIsUTF8);
  checkComposition(result, composition, before.get());

  SDL_TextEditingExtEvent longEditing{};
  std::string longText = text.substr(0, text.find('\0'));
  longEditing.text = longText.data();
  longEditing.start = start;
  longEditing.length = length;
  const ZSmartPtr<ZString> previous = composition.text;
  checkComposition(uiSDLComposition(longEditing, composition), composition, previous.get());
  return 0;
}
