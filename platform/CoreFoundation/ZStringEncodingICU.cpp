#include "platform/CoreFoundation/ZStringEncodingICU.h"

#include "foundation/ZUnicode.h"

bool zDecodeBytes(const void* bytes, size_t length, ZStringEncoding encoding, std::u16string* text) {
  text->clear();
  if (encoding != kZStringEncodingUTF8) return false;
  text->resize(length);
  size_t units = 0;
  const bool ok = zUTF8ToUTF16(text->data(), static_cast<const uint8_t*>(bytes), length, &units);
  text->resize(ok ? units : 0);
  return ok;
}

bool zEncodeText(const char16_t* units, size_t count, ZStringEncoding encoding, bool byteOrderMark,
                 std::string* bytes) {
  bytes->clear();
  if (encoding != kZStringEncodingUTF8) return false;
  bytes->resize(count * 3);
  size_t consumed = 0;
  size_t written = 0;
  const bool ok =
      zUTF16ToUTF8(reinterpret_cast<uint8_t*>(bytes->data()), units, count, &consumed, &written, true);
  bytes->resize(ok ? written : 0);
  return ok;
}
