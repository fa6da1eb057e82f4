// Writing and reading one session-sized message (two dozen integers, a few
// strings and floating values, a list, four nested rectangles and 3 KB of
// pixel data) with the tag coder, against a hand-written protobuf-style
// varint coder of the same fields in the same run. Our reader produces the
// foundation's objects (ZString, ZData), the baseline std::string and
// std::vector, as each would be used.

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/ZBinaryCoder.h"
#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "foundation/ZWriteByteBuffer.h"

namespace {

constexpr int kIntegers = 24;
constexpr int kRects = 4;
constexpr int kListLength = 8;
constexpr size_t kPixelBytes = 3072;

struct Rect {
  int64_t x = 0, y = 0, width = 0, height = 0;
};

struct Frame {
  int64_t integers[kIntegers] = {};
  std::string codec, host, user, session;
  double scale = 0;
  float rate = 0;
  int64_t list[kListLength] = {};
  Rect rects[kRects];
  std::vector<uint8_t> pixels;
};

// Keys: 0..23 integers, 30..33 strings, 40 scale, 41 rate, 50 list, 60 rects, 70 pixels.
Frame makeFrame() {
  Frame frame;
  for (int i = 0; i < kIntegers; ++i) frame.integers[i] = (i % 3 == 0) ? -(int64_t{1} << (i * 2)) : i * 977;
  frame.codec = "h264-high";
  frame.host = "build-server-07.office.example";
  frame.user = "J\xC3\xBCrgen";
  frame.session = "5f0c6a2e-1b9d-4c11-9e3a-7d2b8f4e6a10";
  frame.scale = 1.25;
  frame.rate = 59.94f;
  for (int i = 0; i < kListLength; ++i) frame.list[i] = 1000 + i * 37;
  for (int i = 0; i < kRects; ++i) frame.rects[i] = {i * 64, i * 48, 640 + i, 480 - i};
  frame.pixels.resize(kPixelBytes);
  for (size_t i = 0; i < kPixelBytes; ++i) frame.pixels[i] = static_cast<uint8_t>(i * 131);
  return frame;
}

// --- The tag coder, as a message class would use it.

class RectMessage : public ZObject, public MDataCoding {
 public:
  static constexpr char kClassName[] = "RectMessage";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RectMessage, ZObject, MDataCoding>(this, name); }

  static ZSmartPtr<RectMessage> create(const Rect& rect) { return zNew<RectMessage>(rect); }
  explicit RectMessage(const Rect& rect) : m_rect(rect) {}

  int32_t encode(MDataEncoder* encoder) override {
    int32_t result = encoder->encodeInteger(m_rect.x, 1);
    if (result == 0) result = encoder->encodeInteger(m_rect.y, 2);
    if (result == 0) result = encoder->encodeInteger(m_rect.width, 3);
    if (result == 0) result = encoder->encodeInteger(m_rect.height, 4);
    return result;
  }
  int32_t decode(MDataDecoder* decoder) override {
    int32_t result = decoder->decodeInteger(&m_rect.x, 1, 0);
    if (result == 0) result = decoder->decodeInteger(&m_rect.y, 2, 0);
    if (result == 0) result = decoder->decodeInteger(&m_rect.width, 3, 0);
    if (result == 0) result = decoder->decodeInteger(&m_rect.height, 4, 0);
    return result;
  }

  Rect m_rect;
};

struct DecodedFrame {
  int64_t integers[kIntegers] = {};
  ZSmartPtr<ZString> strings[4];
  double scale = 0;
  float rate = 0;
  int64_t list[kListLength] = {};
  Rect rects[kRects];
  ZSmartPtr<ZData> pixels;
};

// The strings are made once, as a sender holds them in its objects.
struct FrameObjects {
  ZSmartPtr<ZString> strings[4];
  ZSmartPtr<RectMessage> rects[kRects];
};

FrameObjects makeObjects(const Frame& frame) {
  FrameObjects objects;
  const std::string* texts[4] = {&frame.codec, &frame.host, &frame.user, &frame.session};
  for (int i = 0; i < 4; ++i) objects.strings[i] = ZString::createWithUTF8String(texts[i]->c_str());
  for (int i = 0; i < kRects; ++i) objects.rects[i] = RectMessage::create(frame.rects[i]);
  return objects;
}

int32_t tagEncode(const Frame& frame, const FrameObjects& objects, MDataEncoder* encoder) {
  int32_t result = 0;
  for (int i = 0; result == 0 && i < kIntegers; ++i) result = encoder->encodeInteger(frame.integers[i], i);
  for (int i = 0; result == 0 && i < 4; ++i) result = encoder->encodeString(objects.strings[i].get(), 30 + i);
  if (result == 0) result = encoder->encodeDouble(frame.scale, 40);
  if (result == 0) result = encoder->encodeFloat(frame.rate, 41);
  for (int i = 0; result == 0 && i < kListLength; ++i) result = encoder->encodeInteger(frame.list[i], 50);
  for (int i = 0; result == 0 && i < kRects; ++i) result = encoder->encodeObject(objects.rects[i].get(), 60);
  if (result == 0) result = encoder->encodeBytes(frame.pixels.data(), frame.pixels.size(), 70);
  return result;
}

int32_t tagDecode(const uint8_t* bytes, uint64_t length, DecodedFrame* frame) {
  ZSmartPtr<ZBinaryDecoder> decoder = ZBinaryDecoder::create();
  int32_t result = decoder->indexFields(bytes, length);
  for (int i = 0; result == 0 && i < kIntegers; ++i) result = decoder->decodeInteger(&frame->integers[i], i, 0);
  for (int i = 0; result == 0 && i < 4; ++i) result = decoder->decodeString(&frame->strings[i], 30 + i, 0);
  if (result == 0) result = decoder->decodeDouble(&frame->scale, 40, 0);
  if (result == 0) result = decoder->decodeFloat(&frame->rate, 41, 0);
  for (int i = 0; result == 0 && i < kListLength; ++i) result = decoder->decodeInteger(&frame->list[i], 50, i);
  for (int i = 0; result == 0 && i < kRects; ++i) {
    ZSmartPtr<MDataDecoder> nested;
    result = decoder->decodeNested(&nested, 60, i);
    ZSmartPtr<RectMessage> rect = RectMessage::create({});
    if (result == 0) result = rect->decode(nested.get());
    frame->rects[i] = rect->m_rect;
  }
  if (result == 0) result = decoder->decodeData(&frame->pixels, 70, 0);
  return result;
}

// --- The baseline: protobuf's wire format written by hand (unsigned tag
// varints, zigzag integers, length-delimited strings, bytes and nested
// messages, fixed-width floating values), decoded in one pass by key.

void putVarint(std::string* out, uint64_t value) {
  while (value >= 0x80) {
    out->push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<char>(value));
}
void putTag(std::string* out, uint32_t key, uint32_t type) { putVarint(out, (uint64_t{key} << 3) | type); }
void putSint(std::string* out, uint32_t key, int64_t value) {
  putTag(out, key, 0);
  putVarint(out, (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
}
void putBytes(std::string* out, uint32_t key, const void* bytes, size_t length) {
  putTag(out, key, 2);
  putVarint(out, length);
  out->append(static_cast<const char*>(bytes), length);
}

void protoEncode(const Frame& frame, std::string* out) {
  out->clear();
  for (int i = 0; i < kIntegers; ++i) putSint(out, static_cast<uint32_t>(i + 1), frame.integers[i]);
  const std::string* texts[4] = {&frame.codec, &frame.host, &frame.user, &frame.session};
  for (int i = 0; i < 4; ++i) putBytes(out, static_cast<uint32_t>(30 + i), texts[i]->data(), texts[i]->size());
  putTag(out, 40, 1);
  const uint64_t scale = std::bit_cast<uint64_t>(frame.scale);
  out->append(reinterpret_cast<const char*>(&scale), 8);
  putTag(out, 41, 5);
  const uint32_t rate = std::bit_cast<uint32_t>(frame.rate);
  out->append(reinterpret_cast<const char*>(&rate), 4);
  for (int i = 0; i < kListLength; ++i) putSint(out, 50, frame.list[i]);
  std::string nested;
  for (const Rect& rect : frame.rects) {
    nested.clear();
    putSint(&nested, 1, rect.x);
    putSint(&nested, 2, rect.y);
    putSint(&nested, 3, rect.width);
    putSint(&nested, 4, rect.height);
    putBytes(out, 60, nested.data(), nested.size());
  }
  putBytes(out, 70, frame.pixels.data(), frame.pixels.size());
}

struct Cursor {
  const uint8_t* at;
  const uint8_t* end;

  bool varint(uint64_t* value) {
    uint64_t result = 0;
    for (int shift = 0; shift < 64 && at < end; shift += 7) {
      const uint8_t byte = *at++;
      result |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if (!(byte & 0x80)) {
        *value = result;
        return true;
      }
    }
    return false;
  }
  bool sint(int64_t* value) {
    uint64_t code = 0;
    if (!varint(&code)) return false;
    *value = static_cast<int64_t>((code >> 1) ^ (0 - (code & 1)));
    return true;
  }
  bool span(const uint8_t** bytes, uint64_t* length) {
    if (!varint(length) || *length > static_cast<uint64_t>(end - at)) return false;
    *bytes = at;
    at += *length;
    return true;
  }
  bool fixed(void* value, size_t length) {
    if (static_cast<size_t>(end - at) < length) return false;
    std::memcpy(value, at, length);
    at += length;
    return true;
  }
};

bool protoDecodeRect(const uint8_t* bytes, uint64_t length, Rect* rect) {
  Cursor cursor{bytes, bytes + length};
  while (cursor.at < cursor.end) {
    uint64_t tag = 0;
    int64_t value = 0;
    if (!cursor.varint(&tag) || (tag & 7) != 0 || !cursor.sint(&value)) return false;
    switch (tag >> 3) {
      case 1: rect->x = value; break;
      case 2: rect->y = value; break;
      case 3: rect->width = value; break;
      case 4: rect->height = value; break;
    }
  }
  return true;
}

bool protoDecode(const std::string& message, Frame* frame) {
  Cursor cursor{reinterpret_cast<const uint8_t*>(message.data()),
                reinterpret_cast<const uint8_t*>(message.data()) + message.size()};
  std::string* texts[4] = {&frame->codec, &frame->host, &frame->user, &frame->session};
  int listCount = 0;
  int rectCount = 0;
  while (cursor.at < cursor.end) {
    uint64_t tag = 0;
    if (!cursor.varint(&tag)) return false;
    const uint64_t key = tag >> 3;
    const uint8_t* bytes = nullptr;
    uint64_t length = 0;
    if (key >= 1 && key <= kIntegers) {
      if (!cursor.sint(&frame->integers[key - 1])) return false;
    } else if (key >= 30 && key < 34) {
      if (!cursor.span(&bytes, &length)) return false;
      texts[key - 30]->assign(reinterpret_cast<const char*>(bytes), length);
    } else if (key == 40) {
      if (!cursor.fixed(&frame->scale, 8)) return false;
    } else if (key == 41) {
      if (!cursor.fixed(&frame->rate, 4)) return false;
    } else if (key == 50) {
      int64_t value = 0;
      if (!cursor.sint(&value)) return false;
      if (listCount < kListLength) frame->list[listCount++] = value;
    } else if (key == 60) {
      if (!cursor.span(&bytes, &length)) return false;
      if (rectCount < kRects && !protoDecodeRect(bytes, length, &frame->rects[rectCount++])) return false;
    } else if (key == 70) {
      if (!cursor.span(&bytes, &length)) return false;
      frame->pixels.assign(bytes, bytes + length);
    } else {
      return false;
    }
  }
  return true;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "tag coder benchmark: %s\n", what);
  std::abort();
}

// Both coders must carry the frame unchanged before they are timed.
void checkRoundTrips(const Frame& frame) {
  const FrameObjects objects = makeObjects(frame);
  ZSmartPtr<ZWriteByteBuffer> buffer = ZWriteByteBuffer::create();
  if (tagEncode(frame, objects, ZBinaryEncoder::createWithStream(buffer.get()).get()) != 0) fail("encode");
  DecodedFrame decoded;
  if (tagDecode(buffer->bytes(), buffer->length(), &decoded) != 0) fail("decode");
  if (std::memcmp(decoded.integers, frame.integers, sizeof(frame.integers)) != 0 ||
      std::string(decoded.strings[2]->utf8String()) != frame.user || decoded.rate != frame.rate ||
      decoded.list[7] != frame.list[7] || decoded.rects[3].height != frame.rects[3].height ||
      decoded.pixels->length() != kPixelBytes || std::memcmp(decoded.pixels->bytes(), frame.pixels.data(), kPixelBytes))
    fail("tag coder round trip");
  std::string message;
  protoEncode(frame, &message);
  Frame copy;
  if (!protoDecode(message, &copy) || copy.user != frame.user || copy.rects[3].height != frame.rects[3].height ||
      copy.pixels != frame.pixels || copy.list[7] != frame.list[7])
    fail("baseline round trip");
}

void BM_TagCoderEncode(benchmark::State& state) {
  const Frame frame = makeFrame();
  checkRoundTrips(frame);
  const FrameObjects objects = makeObjects(frame);
  uint64_t bytes = 0;
  for (auto _ : state) {
    ZSmartPtr<ZWriteByteBuffer> buffer = ZWriteByteBuffer::create();
    ZSmartPtr<ZBinaryEncoder> encoder = ZBinaryEncoder::createWithStream(buffer.get());
    if (tagEncode(frame, objects, encoder.get()) != 0) fail("encode");
    bytes = buffer->length();
    benchmark::DoNotOptimize(buffer->bytes());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
  state.counters["message_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TagCoderEncode);

void BM_TagCoderDecode(benchmark::State& state) {
  const Frame frame = makeFrame();
  const FrameObjects objects = makeObjects(frame);
  ZSmartPtr<ZWriteByteBuffer> buffer = ZWriteByteBuffer::create();
  if (tagEncode(frame, objects, ZBinaryEncoder::createWithStream(buffer.get()).get()) != 0) fail("encode");
  const std::vector<uint8_t> message(buffer->bytes(), buffer->bytes() + buffer->length());
  for (auto _ : state) {
    DecodedFrame decoded;
    if (tagDecode(message.data(), message.size(), &decoded) != 0) fail("decode");
    benchmark::DoNotOptimize(decoded.pixels.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(message.size() * state.iterations()));
}
BENCHMARK(BM_TagCoderDecode);

void BM_ProtobufStyleEncode(benchmark::State& state) {
  const Frame frame = makeFrame();
  std::string message;
  for (auto _ : state) {
    protoEncode(frame, &message);
    benchmark::DoNotOptimize(message.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(message.size() * state.iterations()));
  state.counters["message_bytes"] = static_cast<double>(message.size());
}
BENCHMARK(BM_ProtobufStyleEncode);

void BM_ProtobufStyleDecode(benchmark::State& state) {
  const Frame frame = makeFrame();
  std::string message;
  protoEncode(frame, &message);
  for (auto _ : state) {
    Frame decoded;
    if (!protoDecode(message, &decoded)) fail("baseline decode");
    benchmark::DoNotOptimize(decoded.pixels.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(message.size() * state.iterations()));
}
BENCHMARK(BM_ProtobufStyleDecode);

}  // namespace
