// The zlib-family decoders on a hostile server's bytes: every rectangle ends
// with a result code, nothing is read or written outside the buffers and the
// frame buffer (the sanitizers watch), and the same bytes cut into other read
// sizes give the same picture and codes.
//
// Input: byte 0 picks the decoder (low three bits, modulo 7: Zlib, ZlibHex,
// ZRLE, then the Mac kinds 1000, 1001, 1002 and the region lists), the pixel
// size (bits 3-4: 8, 16, 32, or 24, which is refused) and, with bit 5, that
// each rectangle's payload is deflated here first (so the fuzzer reaches
// what the decoders do with inflated bytes); bytes 1-8 seed the read sizes.
// Then rectangles: 8 bytes of x, y, width, height (BE16), a BE16 length and
// that many payload bytes, until a decode fails.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzWire.h"
#include "app/screen/RFBFramebuffer.h"
#include "app/vnc/RFBDecoderZRLE.h"
#include "app/vnc/RFBDecoderZlib.h"
#include "app/vnc/RFBDecoderZlibHex.h"

namespace {

constexpr int64_t kSide = 80;

struct Rectangle {
  ZIntRect rect;
  std::string payload;
};

struct Result {
  std::vector<int32_t> codes;
  std::vector<uint8_t> pixels;
  bool operator==(const Result&) const = default;
};

ZSmartPtr<RFBDecoder> makeDecoder(uint32_t pick) {
  switch (pick) {
    case 1: return ZSmartPtr<RFBDecoder>(new RFBDecoderZlibHex());
    case 2: return ZSmartPtr<RFBDecoder>(new RFBDecoderZRLE());
    default: break;
  }
  static constexpr int32_t kKinds[] = {4, 0, 0, 0, 1, 2, 3};
  ZSmartPtr<RFBDecoderZlib> zlib(new RFBDecoderZlib());
  zlib->setKind(kKinds[pick]);
  return zlib;
}

std::string bigEndian32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The rectangles of the input; with `deflate`, each payload becomes what a
// server sends for those plain bytes: a piece of one running stream, or a
// whole stream of its own for region lists.
std::vector<Rectangle> rectanglesOf(const uint8_t* data, size_t size, bool deflate, bool regions) {
  std::vector<Rectangle> rectangles;
  z_stream stream{};
  if (deflate) deflateInit(&stream, 6);
  for (size_t at = 0; at + 10 <= size;) {
    auto field = [&](size_t i) { return int64_t{data[at + 2 * i]} << 8 | data[at + 2 * i + 1]; };
    Rectangle rectangle{{field(0), field(1), field(2), field(3)}, {}};
    const size_t length = std::min<size_t>(static_cast<size_t>(field(4)), size - at - 10);
    std::string plain(reinterpret_cast<const char*>(data) + at + 10, length);
    at += 10 + length;
    if (deflate) {
      std::string packed(compressBound(plain.size()) + 64, '\0');
      if (regions) {
        uLongf packedSize = packed.size();
        compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(plain.data()),
                 plain.size());
        packed.resize(packedSize);
      } else {
        stream.next_in = reinterpret_cast<const Bytef*>(plain.data());
        stream.avail_in = static_cast<uInt>(plain.size());
        stream.next_out = reinterpret_cast<Bytef*>(packed.data());
        stream.avail_out = static_cast<uInt>(packed.size());
        ::deflate(&stream, Z_SYNC_FLUSH);
        packed.resize(packed.size() - stream.avail_out);
      }
      plain = bigEndian32(static_cast<uint32_t>(packed.size())) + packed;
    }
    rectangle.payload = plain;
    rectangles.push_back(rectangle);
  }
  if (deflate) deflateEnd(&stream);
  return rectangles;
}

Result decodeAll(uint32_t pick, uint8_t bitsPerPixel, const std::vector<Rectangle>& rectangles, uint64_t seed) {
  RFBPixelFormat format;
  format.bitsPerPixel = bitsPerPixel;
  ZSmartPtr<RFBFramebuffer> frameBuffer(new RFBFramebuffer(0));
  frameBuffer->setPixelFormat(bitsPerPixel == 32 ? kZBitmapFormatBGRA32 : kZBitmapFormatRGB565);
  frameBuffer->resize(kSide, kSide);
  const uint32_t black = 0;
  frameBuffer->fillRect(&black, {0, 0, kSide, kSide});
  std::string wire;
  for (const Rectangle& rectangle : rectangles) wire += rectangle.payload;
  ZSmartPtr<ScriptedInputStream> input = ScriptedInputStream::create(fuzzPiecesOf(wire, seed, 97));
  input->setTimeout(1);
  ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(input.get()));
  ZSmartPtr<RFBDecoder> decoder = makeDecoder(pick);
  decoder->attach(source.get(), frameBuffer.get());
  Result result;
  for (const Rectangle& rectangle : rectangles) {
    const int32_t code = decoder->decode(rectangle.rect, format);
    if (code > 0) std::abort();
    result.codes.push_back(code);
    if (code != 0) break;
  }
  const int64_t rowBytes = kSide * (bitsPerPixel == 32 ? 4 : 2);
  for (int64_t y = 0; y < kSide; ++y) {
    const uint8_t* row = frameBuffer->bitmap()->rowPointer(y);
    result.pixels.insert(result.pixels.end(), row, row + rowBytes);
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  static constexpr uint8_t kBits[] = {8, 16, 32, 24};
  const uint32_t pick = (data[0] & 7) % 7;
  const uint8_t bitsPerPixel = kBits[(data[0] >> 3) & 3];
  const std::vector<Rectangle> rectangles = rectanglesOf(data + 9, size - 9, data[0] & 32, pick == 6);
  const uint64_t seed = fuzzSeedOf(data + 1);
  if (!(decodeAll(pick, bitsPerPixel, rectangles, seed) == decodeAll(pick, bitsPerPixel, rectangles, ~seed)))
    std::abort();
  return 0;
}
