#include "tests/fakerfb/FakeRFBClipboard.h"

#include <zlib.h>

namespace fakerfb {

namespace {

// A cursor over bytes that notes running off their end.
struct Cursor {
  const Bytes& bytes;
  size_t at = 0;
  bool ok = true;
  uint32_t u32() {
    if (bytes.size() - at < 4) {
      ok = false;
      return 0;
    }
    const uint32_t value = be32(bytes, at);
    at += 4;
    return value;
  }
  Bytes take(uint32_t n) {
    if (!ok || bytes.size() - at < n) {
      ok = false;
      return {};
    }
    Bytes taken(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    return taken;
  }
  std::string string() {
    const Bytes b = take(u32());
    return std::string(b.begin(), b.end());
  }
};

// Inflates everything zlib gives for the input without asking for its end.
bool inflateSync(const uint8_t* bytes, size_t length, Bytes* out, std::string* why) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    *why = "inflateInit failed";
    return false;
  }
  stream.next_in = const_cast<uint8_t*>(bytes);
  stream.avail_in = static_cast<uInt>(length);
  int result = Z_OK;
  uint8_t chunk[4096];
  while (result == Z_OK) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    result = inflate(&stream, Z_SYNC_FLUSH);
    out->insert(out->end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    if (stream.avail_in == 0 && stream.avail_out != 0) break;
  }
  inflateEnd(&stream);
  if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
    *why = "zlib error " + std::to_string(result);
    return false;
  }
  return true;
}

}  // namespace

bool parseApplePasteboard(const Bytes& data, std::vector<PasteboardItem>* items, std::string* why) {
  Cursor cursor{data};
  while (cursor.ok && cursor.at < data.size()) {
    const uint32_t count = cursor.u32();
    for (uint32_t i = 0; i < count && cursor.ok; ++i) {
      PasteboardItem item;
      item.type = cursor.string();
      cursor.u32();  // reserved
      const uint32_t tags = cursor.u32();
      for (uint32_t t = 0; t < tags && cursor.ok; ++t) {
        std::string tagClass = cursor.string();
        item.tags.emplace_back(std::move(tagClass), cursor.string());
      }
      item.data = cursor.take(cursor.u32());
      if (cursor.ok) items->push_back(std::move(item));
    }
  }
  if (!cursor.ok) *why = "pasteboard data ends inside an item";
  return cursor.ok;
}

bool openAppleClipboard(const ClientMessage& message, uint8_t* flag, Bytes* data, std::string* why) {
  const Bytes& bytes = message.bytes;
  if (message.type != 31 || bytes.size() < 16 || bytes[1] != 0) {
    *why = "not an Apple clipboard message";
    return false;
  }
  *flag = bytes[2];
  const uint32_t length = be32(bytes, 8);
  data->clear();
  if (!inflateSync(bytes.data() + 16, bytes.size() - 16, data, why)) return false;
  if (data->size() != length) {
    *why = "inflated " + std::to_string(data->size()) + " bytes, the message says " + std::to_string(length);
    return false;
  }
  return true;
}

bool openExtendedCutText(const ClientMessage& message, uint32_t* flags, std::vector<Bytes>* formats,
                         std::string* why) {
  const Bytes& bytes = message.bytes;
  if (message.type != 6 || bytes.size() < 12 || static_cast<int32_t>(be32(bytes, 4)) >= 0) {
    *why = "not an extended cut text";
    return false;
  }
  *flags = be32(bytes, 8);
  formats->clear();
  if (*flags & 0x01000000) {
    // Capabilities: a plain largest size for each format.
    Cursor cursor{bytes, 12};
    for (int format = 0; format < 4 && cursor.ok; ++format) {
      if (*flags & (1u << format)) formats->push_back(cursor.take(4));
    }
    const bool whole = cursor.ok && cursor.at == bytes.size();
    if (!whole) *why = "capabilities without one size per format";
    return whole;
  }
  if (!(*flags & 0x10000000)) return true;
  Bytes inflated;
  if (!inflateSync(bytes.data() + 12, bytes.size() - 12, &inflated, why)) return false;
  Cursor cursor{inflated};
  for (int format = 0; format < 4; ++format) {
    if (*flags & (1u << format)) formats->push_back(cursor.take(cursor.u32()));
  }
  if (!cursor.ok) *why = "a format runs past the payload";
  return cursor.ok;
}

Bytes extendedCapabilities(uint32_t flags, const std::vector<uint32_t>& sizes) {
  Writer writer;
  writer.u8(3).zeros(3).u32(static_cast<uint32_t>(-static_cast<int32_t>(4 + 4 * sizes.size()))).u32(flags);
  for (uint32_t size : sizes) writer.u32(size);
  return writer.bytes;
}

}  // namespace fakerfb
