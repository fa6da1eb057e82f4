// The JSON reader on arbitrary bytes, taken as UTF-8 the way a reply body is.
// Besides running clean under the sanitizers: whatever it reads, the writer
// writes as ASCII, and what was written reads back to a value that the writer
// reproduces. The first read may lose digits (doubles are written with six
// decimals), so the comparison starts from the second.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/ZString.h"
#include "http/ZJSON.h"

namespace {

ZSmartPtr<ZString> writeOrDie(const ZObject* value) {
  ZSmartPtr<ZString> text = ZJSON::serialize(value);
  if (!text) std::abort();
  for (int64_t i = 0; i < text->length(); ++i)
    if (text->characterAtIndex(i) > 127) std::abort();
  return text;
}

ZSmartPtr<ZObject> readOrDie(const ZString* text) {
  ZSmartPtr<ZObject> value = ZJSON::parse(text);
  if (!value) std::abort();
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  ZSmartPtr<ZString> text = ZString::createWithBytes(input, size, kZStringEncodingUTF8);
  if (!text) return 0;
  ZSmartPtr<ZObject> value = ZJSON::parse(text.get());
  ZSmartPtr<ZObject> status;
  if ((ZJSON::parseWithStatus(text.get(), &status) == 0) != (value != nullptr)) std::abort();
  if (!value) return 0;
  ZSmartPtr<ZObject> again = readOrDie(writeOrDie(value.get()).get());
  ZSmartPtr<ZObject> third = readOrDie(writeOrDie(again.get()).get());
  if (!ZObject::isEqualObjects(again.get(), third.get())) std::abort();
  return 0;
}
