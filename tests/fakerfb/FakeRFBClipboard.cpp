#include "tests/fakerfb/FakeRFBClipboard.h"

#include <zlib.h>

#include "tests/fakerfb/FakeRFBMessages.h"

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

Bytes extendedProvide(uint32_t flags, const std::vector<Bytes>& formats, uint32_t declaredExtra) {
  Writer plain;
  for (const Bytes& format : formats) plain.u32(format.size()).raw(format.data(), format.size());
  const Bytes payload = zlibStream(plain.bytes, false);
  const uint32_t length = static_cast<uint32_t>(4 + payload.size() + declaredExtra);
  Writer writer;
  writer.u8(3).zeros(3).u32(static_cast<uint32_t>(-static_cast<int32_t>(length))).u32(flags);
  writer.raw(payload.data(), payload.size());
  return writer.bytes;
}

Bytes serverCutText(const Bytes& text) {
  return Writer().u8(3).zeros(3).u32(text.size()).raw(text.data(), text.size()).bytes;
}

namespace {

Writer& string(Writer& writer, const std::string& text) { return writer.u32(text.size()).text(text); }

}  // namespace

Bytes applePasteboard(const std::vector<PasteboardItem>& items) {
  Writer writer;
  writer.u32(items.size());
  for (const PasteboardItem& item : items) {
    string(writer, item.type).u32(0).u32(item.tags.size());
    for (const auto& [tagClass, tag] : item.tags) string(string(writer, tagClass), tag);
    writer.u32(item.data.size()).raw(item.data.data(), item.data.size());
  }
  return writer.bytes;
}

Bytes appleClipboardMessage(uint32_t requestNumber, const Bytes& pasteboard) {
  const Bytes compressed = zlibStream(pasteboard, false);
  Writer writer;
  writer.u8(31).zeros(3).u32(requestNumber).u32(pasteboard.size()).u32(compressed.size());
  return writer.raw(compressed.data(), compressed.size()).bytes;
}

bool openAppleClipboardRequest(const ClientMessage& message, uint8_t* kind, uint32_t* number, std::string* why) {
  if (message.type != 11 || message.bytes.size() != 8 || message.bytes[2] != 0 || message.bytes[3] != 0) {
    *why = "not an 8-byte Apple clipboard request";
    return false;
  }
  *kind = message.bytes[1];
  *number = be32(message.bytes, 4);
  return true;
}

bool openClipboardSyncMode(const ClientMessage& message, uint16_t* mode, std::string* why) {
  if (message.type != 21 || message.bytes.size() != 8 || message.bytes[1] != 0 || be32(message.bytes, 4) != 0) {
    *why = "not an 8-byte clipboard-sync mode";
    return false;
  }
  *mode = be16(message.bytes, 2);
  return true;
}

Bytes pasteboardPromiseMode() { return Writer().u8(131).zeros(3).u32(0).bytes; }

Bytes pasteboardTypes(uint32_t number, const std::string& pasteboard, const std::vector<std::string>& types) {
  std::string joined;
  for (const std::string& type : types) joined += (joined.empty() ? "" : "\t") + type;
  Writer writer;
  writer.u8(131).zeros(3).u32(number);
  string(string(writer, pasteboard), joined);
  return writer.bytes;
}

Bytes pasteboardRequest(uint32_t number, const std::string& pasteboard, const std::string& type) {
  Writer writer;
  writer.u8(132).zeros(3).u32(number);
  string(string(writer, pasteboard), type);
  return writer.bytes;
}

Bytes pasteboardData(uint32_t number, const std::string& pasteboard, const std::string& type, const Bytes& data) {
  Writer writer;
  writer.u8(133).zeros(3).u32(number);
  string(string(writer, pasteboard), type).u32(data.size()).raw(data.data(), data.size());
  return writer.bytes;
}

bool openPasteboardMessage(const ClientMessage& message, PasteboardMessage* opened, std::string* why) {
  const Bytes& bytes = message.bytes;
  if (message.type < 131 || message.type > 133 || bytes.size() < 8 || bytes[1] || bytes[2] || bytes[3]) {
    *why = "not a pasteboard message";
    return false;
  }
  *opened = {};
  opened->type = message.type;
  opened->number = be32(bytes, 4);
  Cursor cursor{bytes, 8};
  const int fields = message.type == 133 ? 3 : 2;
  for (int i = 0; i < fields && cursor.ok; ++i) opened->fields.push_back(cursor.take(cursor.u32()));
  if (!cursor.ok || cursor.at != bytes.size()) {
    *why = "pasteboard message fields do not fill the message";
    return false;
  }
  if (message.type == 131) {
    std::string joined(opened->fields[1].begin(), opened->fields[1].end());
    for (size_t start = 0;;) {
      const size_t tab = joined.find('\t', start);
      opened->types.push_back(joined.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
  }
  return true;
}

}  // namespace fakerfb
