#include "security/ZBase64.h"

#include <array>
#include <cstdint>

#include "foundation/ZData.h"
#include "foundation/ZString.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kInvalid = -1;

constexpr std::array<int8_t, 128> makeValues() {
  std::array<int8_t, 128> values{};
  for (auto& value : values) value = kInvalid;
  for (int8_t i = 0; i < 64; ++i) values[static_cast<uint8_t>(kAlphabet[i])] = i;
  return values;
}
constexpr std::array<int8_t, 128> kValues = makeValues();

int valueOf(char16_t unit) { return unit < kValues.size() ? kValues[unit] : kInvalid; }

}  // namespace

ZSmartPtr<ZMutableString> encodeBase64(const ZData* data) {
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  if (!data || data->length() == 0) return text;
  const uint8_t* bytes = data->bytes();
  const uint64_t length = data->length();
  // Written in chunks so a long data never needs one huge temporary.
  char16_t chunk[1024];
  size_t used = 0;
  auto put = [&](uint32_t group, int characters) {
    if (used + 4 > sizeof chunk / sizeof chunk[0]) {
      text->appendCharacters(chunk, static_cast<int64_t>(used));
      used = 0;
    }
    for (int i = 0; i < 4; ++i)
      chunk[used++] = i < characters ? static_cast<char16_t>(kAlphabet[(group >> (18 - 6 * i)) & 63]) : u'=';
  };
  uint64_t at = 0;
  for (; at + 3 <= length; at += 3) put(uint32_t{bytes[at]} << 16 | uint32_t{bytes[at + 1]} << 8 | bytes[at + 2], 4);
  if (length - at == 1) put(uint32_t{bytes[at]} << 16, 2);
  if (length - at == 2) put(uint32_t{bytes[at]} << 16 | uint32_t{bytes[at + 1]} << 8, 3);
  text->appendCharacters(chunk, static_cast<int64_t>(used));
  return text;
}

ZSmartPtr<ZMutableData> decodeBase64(const ZString* text) {
  if (!text) return nullptr;
  const char16_t* units = text->characters();
  int64_t length = text->length();
  while (length > 0 && units[length - 1] == u'=') --length;
  // Every character is checked before anything is written: no partial result.
  for (int64_t i = 0; i < length; ++i)
    if (valueOf(units[i]) == kInvalid) return nullptr;

  const uint64_t groups = static_cast<uint64_t>(length) / 4;
  const uint64_t tail = static_cast<uint64_t>(length) % 4;
  const uint64_t size = groups * 3 + (tail == 2 ? 1 : tail == 3 ? 2 : 0);
  ZSmartPtr<ZMutableData> data = ZMutableData::createWithLength(size);
  if (!data) return nullptr;
  uint8_t* out = data->mutableBytes();
  auto group = [&](int64_t at, int count) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 6 | (i < count ? static_cast<uint32_t>(valueOf(units[at + i])) : 0);
    return bits;
  };
  int64_t at = 0;
  for (uint64_t g = 0; g < groups; ++g, at += 4) {
    const uint32_t bits = group(at, 4);
    *out++ = static_cast<uint8_t>(bits >> 16);
    *out++ = static_cast<uint8_t>(bits >> 8);
    *out++ = static_cast<uint8_t>(bits);
  }
  if (tail >= 2) {
    const uint32_t bits = group(at, static_cast<int>(tail));
    *out++ = static_cast<uint8_t>(bits >> 16);
    if (tail == 3) *out++ = static_cast<uint8_t>(bits >> 8);
  }
  return data;
}
