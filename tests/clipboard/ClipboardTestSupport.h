#pragma once
// What the clipboard tests share: expected bytes written out by hand, and
// images in the formats the clipboard converts.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZImageEncoder.h"

namespace clipboard_test {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const ZData* data) {
  if (!data || data->length() == 0) return {};
  return Bytes(data->bytes(), data->bytes() + data->length());
}

inline ZSmartPtr<ZData> dataOf(const Bytes& bytes) { return ZData::createWithBytes(bytes.data(), bytes.size()); }
inline ZSmartPtr<ZData> dataOf(std::string_view text) { return ZData::createWithBytes(text.data(), text.size()); }

inline std::string textOf(const ZString* string) { return string ? zUTF8(string) : std::string("<null>"); }

// Pasteboard bytes as a peer writes them: big-endian 32-bit numbers, and
// strings as a length and their bytes.
class Wire {
 public:
  Wire& u32(uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) m_bytes.push_back(uint8_t(value >> shift));
    return *this;
  }
  Wire& raw(const Bytes& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Wire& raw(std::string_view text) {
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
  }
  Wire& str(std::string_view text) { return u32(uint32_t(text.size())).raw(text); }
  Wire& block(const Bytes& bytes) { return u32(uint32_t(bytes.size())).raw(bytes); }

  // A whole item: name, the reserved word, the tags (class, tag) and the data.
  Wire& item(std::string_view name, std::initializer_list<std::pair<std::string_view, std::string_view>> tags,
             const Bytes& data) {
    str(name).u32(0).u32(uint32_t(tags.size()));
    for (const auto& [tagClass, tag] : tags) str(tagClass).str(tag);
    return block(data);
  }

  const Bytes& bytes() const { return m_bytes; }
  size_t size() const { return m_bytes.size(); }
  ZSmartPtr<ZData> data() const { return dataOf(m_bytes); }

 private:
  Bytes m_bytes;
};

inline Bytes utf8Bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// An opaque image of straight RGBA pixels (top row first) encoded as PNG or
// JPEG by the platform encoder.
inline ZSmartPtr<ZData> encodedImage(int32_t type, int64_t width, int64_t height, const Bytes& rgba) {
  ZSmartPtr<ZBitmapGeneric> bitmap =
      ZBitmapGeneric::createWithData(kZBitmapFormatRGBA32, width, height, width * 4, false, rgba.data(), true);
  ZSmartPtr<ZImageEncoder> encoder = ZImageEncoder::createForType(type);
  ZSmartPtr<ZMutableData> out = ZMutableData::create();
  EXPECT_TRUE(bitmap && encoder);
  if (!bitmap || !encoder) return nullptr;
  EXPECT_EQ(encoder->encodeBitmap(bitmap.get(), out.get()), 0);
  return out;
}

// A baseline TIFF of 8-bit RGB pixels (top row first), written out by hand:
// a little-endian header, the pixels as one strip, the bits per sample, then
// one image file directory.
inline ZSmartPtr<ZData> handWrittenTIFF(uint16_t width, uint16_t height, const Bytes& rgb) {
  Bytes out = {'I', 'I', 42, 0};
  const auto u16 = [&](uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
  };
  const auto u32 = [&](uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
  };
  const uint32_t pixelsAt = 8, bitsAt = pixelsAt + uint32_t(rgb.size()), directoryAt = bitsAt + 6;
  u32(directoryAt);
  out.insert(out.end(), rgb.begin(), rgb.end());
  for (int sample = 0; sample < 3; ++sample) u16(8);
  // Tag, field type (3 short, 4 long), count, value or offset.
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
  };
  const Entry entries[] = {
      {256, 3, 1, width}, {257, 3, 1, height}, {258, 3, 3, bitsAt},
      {259, 3, 1, 1},     {262, 3, 1, 2},      {273, 4, 1, pixelsAt},
      {277, 3, 1, 3},     {278, 3, 1, height}, {279, 4, 1, uint32_t(rgb.size())},
      {284, 3, 1, 1},
  };
  u16(uint16_t(std::size(entries)));
  for (const Entry& entry : entries) {
    u16(entry.tag);
    u16(entry.type);
    u32(entry.count);
    u32(entry.value);
  }
  u32(0);
  return dataOf(out);
}

}  // namespace clipboard_test
