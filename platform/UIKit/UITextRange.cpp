#include "platform/UIKit/UITextRange.h"

#include <algorithm>

#include "foundation/ZString.h"

namespace ui_text {

namespace {

bool isLead(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isTrail(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Whether the index falls between a lead and its trail.
bool splitsPair(const ZString* text, int64_t index) {
  return index > 0 && index < text->length() && isLead(text->characterAtIndex(index - 1)) &&
         isTrail(text->characterAtIndex(index));
}

}  // namespace

ZRange clamp(ZRange range, int64_t textLength) noexcept {
  const int64_t length = std::max<int64_t>(textLength, 0);
  const int64_t location = std::clamp<int64_t>(range.location, 0, length);
  return {location, std::clamp<int64_t>(range.length, 0, length - location)};
}

ZRange wholeCharacters(const ZString* text, ZRange range) {
  if (!text) return {0, 0};
  const ZRange clamped = clamp(range, text->length());
  int64_t start = clamped.location;
  int64_t end = clamped.location + clamped.length;
  if (splitsPair(text, start)) --start;
  // A caret stays a caret, before the pair; a range takes in the whole pair.
  if (clamped.length == 0) end = start;
  if (splitsPair(text, end)) ++end;
  return {start, end - start};
}

ZRange characterBefore(const ZString* text, int64_t index) {
  if (!text) return {0, 0};
  const int64_t end = wholeCharacters(text, {index, 0}).location;
  if (end == 0) return {0, 0};
  const int64_t start = splitsPair(text, end - 1) ? end - 2 : end - 1;
  return {start, end - start};
}

int64_t characterCount(const ZString* text) {
  if (!text) return 0;
  int64_t count = 0;
  for (int64_t i = 0; i < text->length(); ++i)
    if (!splitsPair(text, i)) ++count;
  return count;
}

Edit insertion(const ZString* text, ZRange selection, const ZString* typed) {
  return {wholeCharacters(text, selection), typed ? typed->substringFromIndex(0) : ZString::createWithUTF8String("")};
}

Edit backspace(const ZString* text, ZRange selection) {
  const ZRange whole = wholeCharacters(text, selection);
  return {whole.length > 0 ? whole : characterBefore(text, whole.location), ZString::createWithUTF8String("")};
}

ZSmartPtr<ZString> apply(const ZString* text, const Edit& edit, ZRange* caret) {
  const ZSmartPtr<ZString> base =
      text ? ZSmartPtr<ZString>(const_cast<ZString*>(text)) : ZString::createWithUTF8String("");
  const ZRange range = wholeCharacters(base.get(), edit.range);
  ZSmartPtr<ZString> result =
      base->stringByReplacingCharactersInRange(range.location, range.length, edit.replacement.get());
  if (caret) *caret = {range.location + (edit.replacement ? edit.replacement->length() : 0), 0};
  return result;
}

}  // namespace ui_text
