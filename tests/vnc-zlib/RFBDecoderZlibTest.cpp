// Zlib and the Mac zlib kinds on payloads compressed by zlib itself: the
// stream runs on across rectangles, short, broken and oversized streams end
// with a clear code, and each kind's pixels land where the wire says.

#include "app/vnc/RFBDecoderZlib.h"

#include <gtest/gtest.h>

#include "app/vnc/RFBClient.h"
#include "network/ZNetworkResults.h"
#include "tests/vnc-zlib/ZlibDecoderRig.h"

namespace {

using namespace zlib_decoder_test;
using fakerfb::DeflateStream;
using fakerfb::lengthPrefixed;

RFBDecoderZlib* zlibOfKind(int32_t kind) {
  auto* decoder = new RFBDecoderZlib();
  decoder->setKind(kind);
  return decoder;
}

struct SizeCase {
  uint8_t bitsPerPixel;
  ZBitmapFormat format;
  const char* name;
};

// What the frame buffer holds for a wire pixel of the case's size.
uint32_t storedFor(const SizeCase& size, uint32_t wire) {
  switch (size.bitsPerPixel) {
    case 8: return rgb565Of8(static_cast<uint8_t>(wire));
    case 16:
      if (size.format == kZBitmapFormatBGRA32) return zSwapRedBlue(zWidenRGB565(static_cast<uint16_t>(wire)));
      return wire & 0xFFFF;
    default:
      if (size.format == kZBitmapFormatRGB565) return zNarrowBGRAToRGB565(wire);
      return wire;
  }
}

// A Zlib decoder of the case's pixel size over its frame buffer, and the
// stream that compresses for it.
class ZlibPixels : public testing::TestWithParam<SizeCase> {
 protected:
  ZlibPixels() : size(GetParam()), bytes(size.bitsPerPixel / 8), rig(zlibOfKind(4), size.format, size.bitsPerPixel) {}
  // Mismatches in the area against the pattern of the seed.
  int64_t patternMismatches(const ZIntRect& area, uint32_t seed) {
    const uint32_t mask = size.format == kZBitmapFormatBGRA32 ? 0xFFFFFF : 0xFFFF;
    return rig.mismatches(area, [&](int64_t x, int64_t y) { return storedFor(size, patternAt(x, y, seed) & wireMask(bytes)); },
                          mask);
  }
  const SizeCase size;
  const uint32_t bytes;
  DecoderRig rig;
  DeflateStream stream;
};

TEST_P(ZlibPixels, ConsecutiveRectanglesContinueOneStream) {
  const ZIntRect first{3, 5, 61, 20};
  const ZIntRect second{40, 30, 33, 17};
  ASSERT_EQ(rig.decode(lengthPrefixed(stream.push(wirePixels(first, bytes, 1))), first), 0);
  EXPECT_TRUE(rig.sentinelIsNext());
  ASSERT_EQ(rig.decode(lengthPrefixed(stream.push(wirePixels(second, bytes, 2))), second), 0);
  EXPECT_TRUE(rig.sentinelIsNext());
  EXPECT_EQ(patternMismatches(second, 2), 0);
  // The first rectangle's part that the second did not cover.
  EXPECT_EQ(patternMismatches(ZIntRect{3, 5, 37, 20}, 1), 0);
  EXPECT_EQ(rig.stored(0, 0), rig.untouched());
  EXPECT_EQ(rig.decoder()->paintedPixels(0), uint64_t{61 * 20 + 33 * 17});
}

// A stream whose data ends before the last row: the rows that arrived are
// drawn and the others left; 16- and 32-bit rectangles then succeed, 8-bit
// ones fail.
TEST_P(ZlibPixels, DataEndingBeforeTheLastRow) {
  const ZIntRect rect{0, 0, 20, 10};
  Bytes pixels = wirePixels(rect, bytes, 3);
  pixels.resize(pixels.size() / 2);
  const int32_t result = rig.decode(lengthPrefixed(stream.push(pixels)), rect);
  EXPECT_TRUE(rig.sentinelIsNext());
  EXPECT_EQ(result, size.bitsPerPixel == 8 ? kZResultZLibNoProgress : 0);
  EXPECT_EQ(patternMismatches(ZIntRect{0, 0, 20, 5}, 3), 0);
  // Never a row of unconverted wire bytes.
  EXPECT_EQ(rig.mismatches(ZIntRect{0, 5, 20, 5}, [&](int64_t, int64_t) { return rig.untouched(); }), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ZlibPixels,
                         testing::Values(SizeCase{8, kZBitmapFormatRGB565, "Bits8"},
                                         SizeCase{16, kZBitmapFormatRGB565, "Bits16"},
                                         SizeCase{16, kZBitmapFormatBGRA32, "Bits16Into32"},
                                         SizeCase{32, kZBitmapFormatBGRA32, "Bits32"},
                                         SizeCase{32, kZBitmapFormatRGB565, "Bits32Into16"}),
                         [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

// An empty rectangle may still carry a flush of the stream.
TEST_P(ZlibPixels, EmptyRectangleKeepsTheStreamGoing) {
  ASSERT_EQ(rig.decode(lengthPrefixed(stream.push({})), ZIntRect{5, 5, 0, 3}), 0);
  EXPECT_TRUE(rig.sentinelIsNext());
  const ZIntRect rect{1, 1, 9, 4};
  ASSERT_EQ(rig.decode(lengthPrefixed(stream.push(wirePixels(rect, bytes, 4))), rect), 0);
  EXPECT_EQ(patternMismatches(rect, 4), 0);
}

TEST(ZlibStream, BrokenDataFailsThisAndEveryLaterRectangle) {
  DecoderRig rig(zlibOfKind(RFBDecoderZlib::kKindPixels), kZBitmapFormatBGRA32, 32);
  const ZIntRect rect{0, 0, 8, 8};
  EXPECT_EQ(rig.decode(lengthPrefixed(Bytes{0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF}), rect), kZResultZLibError);
  DeflateStream fresh;
  EXPECT_EQ(rig.decode(lengthPrefixed(fresh.push(wirePixels(rect, 4, 1))), rect), kZResultZLibError);
  EXPECT_EQ(rig.stored(0, 0), rig.untouched());
}

TEST(ZlibStream, LengthAboveTheCapIsRefusedBeforeReading) {
  DecoderRig rig(zlibOfKind(RFBDecoderZlib::kKindPixels), kZBitmapFormatBGRA32, 32);
  EXPECT_EQ(rig.decode(Bytes{0x20, 0x00, 0x00, 0x00}, ZIntRect{0, 0, 4, 4}), RFBDecoder::kMalformed);
  EXPECT_TRUE(rig.sentinelIsNext());
}

// A few bytes that inflate to far more than the rectangle: the stream is
// cut off instead of being drained for ever.
TEST(ZlibStream, RectangleInflatingFarPastItsPixelsFails) {
  DecoderRig rig(zlibOfKind(RFBDecoderZlib::kKindPixels), kZBitmapFormatBGRA32, 32);
  DeflateStream stream(9);
  EXPECT_EQ(rig.decode(lengthPrefixed(stream.push(Bytes(4 * 1024 * 1024, 0))), ZIntRect{0, 0, 1, 1}),
            RFBDecoder::kMalformed);
}

// Pixels past the rectangle that stay within the slack are drained, so the
// next rectangle continues the stream where the server left it.
TEST(ZlibStream, ExtraBytesOfARectangleAreDrained) {
  DecoderRig rig(zlibOfKind(RFBDecoderZlib::kKindPixels), kZBitmapFormatBGRA32, 32);
  DeflateStream stream;
  const ZIntRect rect{0, 0, 4, 4};
  Bytes first = wirePixels(rect, 4, 1);
  first.resize(first.size() + 100, 0x77);
  ASSERT_EQ(rig.decode(lengthPrefixed(stream.push(first)), rect), 0);
  const ZIntRect second{10, 10, 4, 4};
  ASSERT_EQ(rig.decode(lengthPrefixed(stream.push(wirePixels(second, 4, 2))), second), 0);
  EXPECT_EQ(rig.mismatches(second, [](int64_t x, int64_t y) { return patternAt(x, y, 2); }, 0xFFFFFF), 0);
}

TEST(ZlibStream, RectangleOutsideTheFrameBufferReadsNothing) {
  for (int32_t kind : {0, 1, 2, 4}) {
    DecoderRig rig(zlibOfKind(kind), kZBitmapFormatRGB565, 16);
    EXPECT_EQ(rig.decode({}, ZIntRect{90, 0, 20, 1}), RFBDecoder::kMalformed) << "kind " << kind;
    EXPECT_TRUE(rig.sentinelIsNext());
  }
}

TEST(ZlibKinds, UnknownKindFails) {
  DecoderRig rig(zlibOfKind(7), kZBitmapFormatBGRA32, 32);
  EXPECT_EQ(rig.decode({}, ZIntRect{0, 0, 1, 1}), -1);
}

TEST(ZlibKinds, EngineMakesADecoderForEveryEncodingOfTheFamily) {
  for (int32_t encoding : {6, 8, 16, 1000, 1001, 1002, static_cast<int32_t>(0xFFFF0008)})
    EXPECT_TRUE(RFBClient::canReceiveEncoding(encoding)) << encoding;
  EXPECT_EQ(RFBDecoderZlib::kindForEncoding(6), 4);
  EXPECT_EQ(RFBDecoderZlib::kindForEncoding(1000), 0);
  EXPECT_EQ(RFBDecoderZlib::kindForEncoding(1001), 1);
  EXPECT_EQ(RFBDecoderZlib::kindForEncoding(1002), 2);
  EXPECT_EQ(RFBDecoderZlib::kindForEncoding(static_cast<int32_t>(0xFFFF0008)), 3);
}

// Width 9: two bytes a row, pixel 8 the top bit of the second.
TEST(ZlibKinds, BlackAndWhiteRowsArePaddedToBytes) {
  DecoderRig rig(zlibOfKind(RFBDecoderZlib::kKindBlackAndWhite), kZBitmapFormatBGRA32, 32);
  const uint32_t width = 9, height = 3;
  std::vector<uint8_t> bits(width * height);
  for (uint32_t i = 0; i < bits.size(); ++i) bits[i] = (i * 7 + i / width) % 3 == 0;
  bits[8] = 1;
  bits[width + 8] = 0;
  const Bytes rows = fakerfb::monoRows(bits, width, height);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[1], 0x80);
  DeflateStream stream;
  const ZIntRect rect{10, 20, width, height};
  ASSERT_EQ(rig.decode(lengthPrefixed(stream.push(rows)), rect), 0);
  EXPECT_TRUE(rig.sentinelIsNext());
  EXPECT_EQ(rig.mismatches(rect, [&](int64_t x, int64_t y) {
    return bits[(y - 20) * width + (x - 10)] ? 0xFFFFFFu : 0u;
  }, 0xFFFFFF), 0);
}

TEST(ZlibKinds, ShortBlackAndWhiteDataDrawsNothing) {
  DecoderRig rig(zlibOfKind(RFBDecoderZlib::kKindBlackAndWhite), kZBitmapFormatBGRA32, 32);
  DeflateStream stream;
  EXPECT_EQ(rig.decode(lengthPrefixed(stream.push(Bytes(5, 0xFF))), ZIntRect{0, 0, 16, 3}), RFBDecoder::kMalformed);
  EXPECT_TRUE(rig.sentinelIsNext());
  EXPECT_EQ(rig.stored(0, 0), rig.untouched());
}

TEST(ZlibKinds, GreyLevelsRiseWithTheNibble) {
  DecoderRig rig(zlibOfKind(RFBDecoderZlib::kKindGray4), kZBitmapFormatBGRA32, 32);
  const uint32_t width = 5, height = 4;
  std::vector<uint8_t> levels(width * height);
  for (uint32_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<uint8_t>(i % 16);
  DeflateStream stream;
  const ZIntRect rect{1, 2, width, height};
  ASSERT_EQ(rig.decode(lengthPrefixed(stream.push(fakerfb::grey4Rows(levels, width, height))), rect), 0);
  EXPECT_TRUE(rig.sentinelIsNext());
  EXPECT_EQ(rig.mismatches(rect, [&](int64_t x, int64_t y) {
    return levels[(y - 2) * width + (x - 1)] * 0x101010u;
  }, 0xFFFFFF), 0);
  EXPECT_EQ(rig.rgb(1, 2), 0u);
}

struct Colour555Case {
  ZBitmapFormat format;
  const char* name;
};

class ZlibBigEndian555 : public testing::TestWithParam<Colour555Case> {};

TEST_P(ZlibBigEndian555, ColoursLandInTheFrameBuffersLayout) {
  DecoderRig rig(zlibOfKind(RFBDecoderZlib::kKindBigEndian555), GetParam().format, 16);
  const uint32_t width = 7, height = 3;
  std::vector<uint16_t> colours(width * height);
  for (uint32_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<uint16_t>(patternAt(i, 1) & 0x7FFF);
  colours[0] = 0x7C00;  // red
  colours[1] = 0x03E0;  // green
  colours[2] = 0x001F;  // blue
  DeflateStream stream;
  const ZIntRect rect{2, 3, width, height};
  ASSERT_EQ(rig.decode(lengthPrefixed(stream.push(fakerfb::bigEndian555(colours))), rect), 0);
  EXPECT_TRUE(rig.sentinelIsNext());
  // Channels of 5 bits each; green keeps its 5 bits in RGB565's 6.
  auto want = [&](int64_t x, int64_t y) -> uint32_t {
    const uint32_t c = colours[(y - 3) * width + (x - 2)];
    const uint32_t r = c >> 10 & 31, g = c >> 5 & 31, b = c & 31;
    if (GetParam().format == kZBitmapFormatRGB565) return r << 11 | g << 6 | b;
    const uint32_t g6 = g << 1;
    return (r << 3 | r >> 2) << 16 | (g6 << 2 | g6 >> 4) << 8 | (b << 3 | b >> 2);
  };
  EXPECT_EQ(rig.mismatches(rect, want, GetParam().format == kZBitmapFormatRGB565 ? 0xFFFF : 0xFFFFFF), 0);
}

INSTANTIATE_TEST_SUITE_P(FrameBuffers, ZlibBigEndian555,
                         testing::Values(Colour555Case{kZBitmapFormatRGB565, "RGB565"},
                                         Colour555Case{kZBitmapFormatBGRA32, "BGRA32"}),
                         [](const testing::TestParamInfo<Colour555Case>& info) { return info.param.name; });

}  // namespace
