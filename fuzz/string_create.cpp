#include <cstddef>
#include <cstdint>

#include "foundation/ZString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZSmartPtr<ZString> s = ZString::createWithBytes(data, size, kZStringEncodingUTF8);
  if (s) (void)s->utf8String();
  return 0;
}
