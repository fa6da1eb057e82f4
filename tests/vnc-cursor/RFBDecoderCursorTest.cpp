// The cursor decoders on rectangles written by the scripted server's cursor
// encoder. Each decode must take exactly its payload: a sentinel byte after
// it must still be the next byte of the stream.

#include "app/vnc/RFBDecoderCursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/screen/RFBFramebuffer.h"
#include "app/vnc/RFBNetworkSource.h"
#include "graphics2d/ZBitmap.h"
#include "graphics2d/ZPixelConversion.h"
#include "tests/fakerfb/FakeRFBCursor.h"
#include "tests/foundation/LogTestSupport.h"
#include "tests/foundation/StreamTestSupport.h"

namespace {

using fakerfb::Bytes;
using fakerfb::CursorPicture;

constexpr uint8_t kSentinel = 0xA5;

// One decoder over a stream of one rectangle's payload and the sentinel; the
// rectangle comes from the head the encoder wrote.
class CursorStream {
 public:
  explicit CursorStream(RFBDecoder* decoder, int32_t frameBufferFormat = kZBitmapFormatBGRA32)
      : m_decoder(decoder), m_frameBuffer(new RFBFramebuffer(0)) {
    m_frameBuffer->setPixelFormat(frameBufferFormat);
    m_frameBuffer->resize(32, 32);
  }

  // The rectangle's payload cut short by `drop` bytes makes the stream end.
  int32_t decode(const Bytes& rect, uint8_t bitsPerPixel = 32, size_t drop = 0) {
    const auto field = [&](size_t at) { return int64_t{rect[at]} << 8 | rect[at + 1]; };
    const ZIntRect area{field(0), field(2), field(4), field(6)};
    std::string payload(rect.begin() + 12, rect.end() - static_cast<ptrdiff_t>(drop));
    if (!drop) payload += static_cast<char>(kSentinel);
    ZSmartPtr<ScriptedInputStream> stream = ScriptedInputStream::create({{0, payload}, {-103, ""}});
    stream->setTimeout(1);
    m_source = ZSmartPtr<RFBNetworkSource>(new RFBNetworkSource(stream.get()));
    m_decoder->attach(m_source.get(), m_frameBuffer.get());
    RFBPixelFormat format;
    format.bitsPerPixel = bitsPerPixel;
    return m_decoder->decode(area, format);
  }
  // The payload of several rectangles, each decoded in turn from one stream.
  std::vector<int32_t> decodeAll(const std::vector<Bytes>& rects) {
    std::string payload;
    std::vector<ZIntRect> areas;
    for (const Bytes& rect : rects) {
      const auto field = [&](size_t at) { return int64_t{rect[at]} << 8 | rect[at + 1]; };
      areas.push_back({field(0), field(2), field(4), field(6)});
      payload.append(rect.begin() + 12, rect.end());
    }
    payload += static_cast<char>(kSentinel);
    ZSmartPtr<ScriptedInputStream> stream = ScriptedInputStream::create({{0, payload}, {-103, ""}});
    stream->setTimeout(1);
    m_source = ZSmartPtr<RFBNetworkSource>(new RFBNetworkSource(stream.get()));
    m_decoder->attach(m_source.get(), m_frameBuffer.get());
    std::vector<int32_t> results;
    for (const ZIntRect& area : areas) results.push_back(m_decoder->decode(area, RFBPixelFormat{}));
    return results;
  }
  bool sentinelIsNext() {
    uint8_t next = 0;
    return m_source->readExactly(&next, 1) == 0 && next == kSentinel;
  }
  RFBFramebuffer* frameBuffer() { return m_frameBuffer.get(); }

 private:
  ZSmartPtr<RFBDecoder> m_decoder;
  ZSmartPtr<RFBFramebuffer> m_frameBuffer;
  ZSmartPtr<RFBNetworkSource> m_source;
};

// The bitmap's pixel at (x, y) as bytes 0 to 3 in a little-endian word.
uint32_t pixelAt(ZBitmap* bitmap, int64_t x, int64_t y) {
  uint32_t word = 0;
  std::memcpy(&word, bitmap->rowPointer(y) + 4 * x, 4);
  return word;
}

ZSmartPtr<RFBDecoderCursor> richDecoder() {
  return ZSmartPtr<RFBDecoderCursor>(new RFBDecoderCursor(kZBitmapFormatBGRA32));
}
ZSmartPtr<RFBDecoderAppleCursor> appleDecoder() {
  return ZSmartPtr<RFBDecoderAppleCursor>(new RFBDecoderAppleCursor(kZBitmapFormatBGRA32));
}

// --- Rich cursor

// A 9-pixel row needs two mask bytes; pixel 8 is the top bit of the second.
// Every pixel has a colour, so a hidden one must be cleared, not kept.
TEST(RFBRichCursor, MaskRowsOfNinePixelsAndHiddenPixelsCleared) {
  constexpr uint16_t kW = 9, kH = 3;
  std::vector<uint32_t> pixels;
  std::vector<bool> visible;
  for (int i = 0; i < kW * kH; ++i) {
    pixels.push_back(0x00102030u + static_cast<uint32_t>(i) * 0x010101u);
    visible.push_back(i % kW == 8 || (i / kW == 1 && i % 2 == 0));
  }
  ZSmartPtr<RFBDecoderCursor> decoder = richDecoder();
  CursorStream stream(decoder.get());
  ASSERT_EQ(stream.decode(fakerfb::richCursorRect(2, 1, kW, kH, 4, pixels, visible)), 0);
  EXPECT_TRUE(stream.sentinelIsNext());
  ZSmartPtr<ZBitmap> bitmap = decoder->bitmap();
  ASSERT_EQ(bitmap->size(), (ZIntSize{kW, kH}));
  EXPECT_EQ(decoder->hotSpot(), (ZIntPoint{2, 1}));
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const size_t i = static_cast<size_t>(y * kW + x);
      const uint32_t want = visible[i] ? (pixels[i] | 0xFF000000u) : 0;
      EXPECT_EQ(pixelAt(bitmap.get(), x, y), want) << x << "," << y;
    }
  }
}

// At 16 bits the wire pixels are widened by the frame buffer's own layout;
// at 8 bits they are BGR233.
struct NarrowCase {
  const char* name;
  uint8_t bitsPerPixel;
  int32_t frameBufferFormat;
  uint32_t wire;
  uint32_t shown;  // BGRA bytes as a little-endian word
};

class RFBRichCursorNarrow : public testing::TestWithParam<NarrowCase> {};

TEST_P(RFBRichCursorNarrow, WidensThePixels) {
  const NarrowCase& c = GetParam();
  ZSmartPtr<RFBDecoderCursor> decoder = richDecoder();
  CursorStream stream(decoder.get(), c.frameBufferFormat);
  const uint32_t bytes = c.bitsPerPixel / 8;
  ASSERT_EQ(stream.decode(fakerfb::richCursorRect(0, 0, 2, 1, bytes, {c.wire, c.wire}, {true, false}), c.bitsPerPixel),
            0);
  EXPECT_TRUE(stream.sentinelIsNext());
  EXPECT_EQ(pixelAt(decoder->bitmap().get(), 0, 0), c.shown);
  EXPECT_EQ(pixelAt(decoder->bitmap().get(), 1, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, RFBRichCursorNarrow,
                         testing::Values(NarrowCase{"rgb565red", 16, kZBitmapFormatRGB565, 0xF800, 0xFFFF0000u},
                                         NarrowCase{"rgb565green", 16, kZBitmapFormatRGB565, 0x07E0, 0xFF00FF00u},
                                         NarrowCase{"rgb555red", 16, kZBitmapFormatRGB555, 0x7C00, 0xFFF80000u},
                                         NarrowCase{"bgr233blue", 8, kZBitmapFormatRGB565, 0xC0, 0xFF0000C0u},
                                         NarrowCase{"bgr233white", 8, kZBitmapFormatRGB565, 0xFF, 0xFFE0E0C0u}),
                         [](const testing::TestParamInfo<NarrowCase>& info) { return std::string(info.param.name); });

TEST(RFBRichCursor, EmptyCursorReadsNothing) {
  ZSmartPtr<RFBDecoderCursor> decoder = richDecoder();
  CursorStream stream(decoder.get());
  ASSERT_EQ(stream.decode(fakerfb::richCursorRect(5, 5, 0, 0, 4, {}, {})), 0);
  EXPECT_TRUE(stream.sentinelIsNext());
  EXPECT_EQ(decoder->bitmap()->size(), (ZIntSize{0, 0}));
}

TEST(RFBRichCursor, HotSpotOutsideTheCursorMovesToItsEdge) {
  ZSmartPtr<RFBDecoderCursor> decoder = richDecoder();
  CursorStream stream(decoder.get());
  ASSERT_EQ(
      stream.decode(fakerfb::richCursorRect(40, 3, 4, 2, 4, std::vector<uint32_t>(8, 1), std::vector<bool>(8, true))),
      0);
  EXPECT_EQ(decoder->hotSpot(), (ZIntPoint{3, 1}));
}

// The size is the server's; a larger cursor is refused before its pixels.
TEST(RFBRichCursor, OversizedCursorIsRefusedUnread) {
  for (const auto& [width, height] : {std::pair<uint16_t, uint16_t>{1025, 1}, {1, 1025}}) {
    ZSmartPtr<RFBDecoderCursor> decoder = richDecoder();
    CursorStream stream(decoder.get());
    Bytes rect = fakerfb::rectHead(0, 0, width, height, -239);
    EXPECT_EQ(stream.decode(rect), -1) << width << "x" << height;
    EXPECT_TRUE(stream.sentinelIsNext());
  }
  ZSmartPtr<RFBDecoderCursor> decoder = richDecoder();
  CursorStream stream(decoder.get());
  const size_t n = 1024 * 2;
  ASSERT_EQ(
      stream.decode(fakerfb::richCursorRect(0, 0, 1024, 2, 4, std::vector<uint32_t>(n, 7), std::vector<bool>(n, true))),
      0);
  EXPECT_EQ(decoder->bitmap()->size(), (ZIntSize{1024, 2}));
}

TEST(RFBRichCursor, ShortMaskIsAReadError) {
  ZSmartPtr<RFBDecoderCursor> decoder = richDecoder();
  CursorStream stream(decoder.get());
  EXPECT_EQ(
      stream.decode(fakerfb::richCursorRect(0, 0, 16, 4, 4, std::vector<uint32_t>(64, 9), std::vector<bool>(64, true)),
                    32, 1),
      -103);
}

// --- Apple cursor

struct PredefinedCase {
  uint32_t id;
  int64_t size;
  ZIntPoint hotSpot;
  bool logsUnknown;
};

class RFBAppleCursorPredefined : public testing::TestWithParam<PredefinedCase> {};

TEST_P(RFBAppleCursorPredefined, ShowsTheTableEntry) {
  const PredefinedCase& c = GetParam();
  log_test::LogCapture log;
  ZSmartPtr<RFBDecoderAppleCursor> decoder = appleDecoder();
  CursorStream stream(decoder.get());
  ASSERT_EQ(stream.decode(fakerfb::appleCursorId(c.id)), 0);
  EXPECT_TRUE(stream.sentinelIsNext());
  EXPECT_EQ(decoder->bitmap()->size(), (ZIntSize{c.size, c.size}));
  EXPECT_EQ(decoder->hotSpot(), c.hotSpot);
  EXPECT_EQ(log.has("unknown predefined cursor, using arrow cursor."), c.logsUnknown) << log.text();
}

INSTANTIATE_TEST_SUITE_P(Ids, RFBAppleCursorPredefined,
                         testing::Values(PredefinedCase{0, 24, {4, 4}, false}, PredefinedCase{1, 16, {4, 5}, false},
                                         PredefinedCase{2, 16, {4, 5}, false}, PredefinedCase{3, 16, {1, 1}, false},
                                         PredefinedCase{4, 16, {1, 1}, false}, PredefinedCase{5, 16, {1, 1}, false},
                                         PredefinedCase{7, 24, {4, 4}, true}, PredefinedCase{999, 24, {4, 4}, true}),
                         [](const testing::TestParamInfo<PredefinedCase>& info) {
                           return "id" + std::to_string(info.param.id);
                         });

// What the pictures must look like, without fixing their pixels: the arrow
// is opaque black at its tip with white beside it and clear far away; the
// I-beam is black at the hot spot; the hidden cursor has nothing; the arrows
// with badges differ from each other; the white arrow is white inside.
TEST(RFBAppleCursor, PredefinedPicturesLookAsDescribed) {
  ZSmartPtr<RFBDecoderAppleCursor> decoder = appleDecoder();
  ZIntPoint hot;
  ZSmartPtr<ZBitmap> arrow = decoder->predefinedCursorBitmap(0, &hot);
  ASSERT_TRUE(arrow);
  EXPECT_EQ(hot, (ZIntPoint{4, 4}));
  EXPECT_EQ(pixelAt(arrow.get(), 5, 9), 0xFF000000u);    // inside, below the tip
  EXPECT_EQ(pixelAt(arrow.get(), 3, 9), 0xFFFFFFFFu);    // the outline on the left
  EXPECT_EQ(pixelAt(arrow.get(), 23, 0), 0u);            // far corner
  const uint32_t shadow = pixelAt(arrow.get(), 16, 16);  // beyond the right wing's tip
  EXPECT_LT(shadow >> 24, 0xFFu);

  ZSmartPtr<ZBitmap> beam = decoder->predefinedCursorBitmap(1, &hot);
  EXPECT_EQ(pixelAt(beam.get(), hot.x, hot.y), 0xFF000000u);
  const uint32_t serif = pixelAt(beam.get(), 2, 0);
  EXPECT_GT(serif >> 24, 0u);
  EXPECT_LT(serif >> 24, 0xFFu);

  ZSmartPtr<ZBitmap> hidden = decoder->predefinedCursorBitmap(2, nullptr);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) EXPECT_EQ(pixelAt(hidden.get(), x, y), 0u);
  }

  ZSmartPtr<ZBitmap> first = decoder->predefinedCursorBitmap(3, nullptr);
  ZSmartPtr<ZBitmap> second = decoder->predefinedCursorBitmap(4, nullptr);
  EXPECT_NE(pixelAt(first.get(), 10, 13), pixelAt(second.get(), 10, 13));
  EXPECT_EQ(pixelAt(first.get(), 2, 4), 0xFF000000u);
  ZSmartPtr<ZBitmap> white = decoder->predefinedCursorBitmap(5, nullptr);
  EXPECT_EQ(pixelAt(white.get(), 2, 4), 0xFFFFFFFFu);
  EXPECT_FALSE(decoder->predefinedCursorBitmap(6, nullptr));
}

// Colours that are not grey show the byte order: an RGBA decoder holds red
// where a BGRA one holds blue.
TEST(RFBAppleCursor, PredefinedPicturesFollowTheBitmapsByteOrder) {
  ZSmartPtr<RFBDecoderAppleCursor> bgra = appleDecoder();
  ZSmartPtr<RFBDecoderAppleCursor> rgba(new RFBDecoderAppleCursor(kZBitmapFormatRGBA32));
  const uint32_t inBgra = pixelAt(bgra->predefinedCursorBitmap(4, nullptr).get(), 10, 13);
  const uint32_t inRgba = pixelAt(rgba->predefinedCursorBitmap(4, nullptr).get(), 10, 13);
  EXPECT_NE(inBgra, inRgba);
  EXPECT_EQ(zSwapRedBlue(inBgra), inRgba);
}

CursorPicture picture(uint16_t width, uint16_t height, uint32_t seed) {
  CursorPicture p;
  p.width = width;
  p.height = height;
  for (uint32_t i = 0; i < uint32_t{width} * height; ++i) {
    p.pixels.push_back((i * 0x9E3779B1u ^ seed) & 0x00FFFFFFu);
    p.alpha.push_back(static_cast<uint8_t>(i * 37 + seed));
  }
  return p;
}

void expectPicture(ZBitmap* bitmap, const CursorPicture& p) {
  ASSERT_EQ(bitmap->size(), (ZIntSize{p.width, p.height}));
  int wrong = 0;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const size_t i = static_cast<size_t>(y * p.width + x);
      const uint32_t want = p.pixels[i] | uint32_t{p.alpha[i]} << 24;
      if (pixelAt(bitmap, x, y) != want && wrong++ < 4) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  }
}

// A new cursor is drawn and kept; an all-zero rectangle with its id later
// draws it again with its hot spot, and no length is read for it.
TEST(RFBAppleCursor, NewCursorIsCachedAndRedrawnWithoutALength) {
  const CursorPicture cursor = picture(16, 16, 3);
  ZSmartPtr<RFBDecoderAppleCursor> decoder = appleDecoder();
  CursorStream stream(decoder.get());
  const std::vector<int32_t> results = stream.decodeAll(
      {fakerfb::appleCursorRect(1001, 3, 2, cursor), fakerfb::appleCursorId(2), fakerfb::appleCursorId(1001)});
  EXPECT_EQ(results, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_TRUE(stream.sentinelIsNext());
  EXPECT_EQ(decoder->hotSpot(), (ZIntPoint{3, 2}));
  expectPicture(decoder->bitmap().get(), cursor);
  EXPECT_EQ(decoder->cachedCursors(), 1u);
}

// Whether the server flushes its stream or ends it, the cursor is the same.
TEST(RFBAppleCursor, FinishedStreamGivesTheSameCursor) {
  const CursorPicture cursor = picture(5, 7, 11);
  ZSmartPtr<RFBDecoderAppleCursor> decoder = appleDecoder();
  CursorStream stream(decoder.get());
  ASSERT_EQ(stream.decode(fakerfb::appleCursorRect(1200, 1, 1, cursor, true)), 0);
  EXPECT_TRUE(stream.sentinelIsNext());
  expectPicture(decoder->bitmap().get(), cursor);
}

// An id the cache lacks still brings its compressed bytes; they are passed
// over whole and the arrow is shown.
TEST(RFBAppleCursor, UncachedIdDrainsItsBytesAndShowsTheArrow) {
  log_test::LogCapture log;
  const Bytes block = fakerfb::zlibStream(Bytes(16 * 16 * 5, 0x42), false);
  ZSmartPtr<RFBDecoderAppleCursor> decoder = appleDecoder();
  CursorStream stream(decoder.get());
  ASSERT_EQ(stream.decode(fakerfb::appleCursorRaw(0, 0, 0, 0, 1077, block)), 0);
  EXPECT_TRUE(stream.sentinelIsNext());
  EXPECT_EQ(decoder->bitmap()->size(), (ZIntSize{24, 24}));
  EXPECT_EQ(decoder->hotSpot(), (ZIntPoint{4, 4}));
  EXPECT_EQ(decoder->cachedCursors(), 0u);
  EXPECT_TRUE(
      log.has("uncached cursor with id 1077, received compressed cursor data is empty, so flushing "
              "compressed cursor data and using arrow cursor."))
      << log.text();
}

TEST(RFBAppleCursor, EmptyBlockShowsTheArrow) {
  ZSmartPtr<RFBDecoderAppleCursor> decoder = appleDecoder();
  CursorStream stream(decoder.get());
  ASSERT_EQ(stream.decode(fakerfb::appleCursorRaw(2, 2, 8, 8, 1500, {})), 0);
  EXPECT_TRUE(stream.sentinelIsNext());
  EXPECT_EQ(decoder->bitmap()->size(), (ZIntSize{24, 24}));
  EXPECT_EQ(decoder->cachedCursors(), 0u);
}

// Compressed data that does not make a whole cursor is refused, and the
// shown cursor is not replaced by leftovers of it.
struct BadAppleCase {
  const char* name;
  Bytes rect;
};

class RFBAppleCursorBad : public testing::TestWithParam<BadAppleCase> {};

TEST_P(RFBAppleCursorBad, IsRefused) {
  ZSmartPtr<RFBDecoderAppleCursor> decoder = appleDecoder();
  CursorStream stream(decoder.get());
  EXPECT_EQ(stream.decode(GetParam().rect), -1);
  EXPECT_EQ(decoder->cachedCursors(), 0u);
}

Bytes shortCursor() {
  // Four pixels short of the 4 × 4 cursor the rectangle names.
  return fakerfb::appleCursorRaw(0, 0, 4, 4, 1300, fakerfb::zlibStream(Bytes(16 * 5 - 4, 1), false));
}
Bytes notZlib() { return fakerfb::appleCursorRaw(0, 0, 4, 4, 1300, Bytes(40, 0xEE)); }
Bytes hugeLength() {
  fakerfb::Writer out;
  out.bytes = fakerfb::rectHead(0, 0, 4, 4, 1104);
  out.u32(1300).u32(RFBDecoderAppleCursor::kLargestCompressed + 1);
  return out.bytes;
}
Bytes hugeCursor() { return fakerfb::appleCursorRect(1300, 0, 0, picture(1025, 1, 0)); }

INSTANTIATE_TEST_SUITE_P(Blocks, RFBAppleCursorBad,
                         testing::Values(BadAppleCase{"short", shortCursor()}, BadAppleCase{"notZlib", notZlib()},
                                         BadAppleCase{"hugeLength", hugeLength()},
                                         BadAppleCase{"hugeCursor", hugeCursor()}),
                         [](const testing::TestParamInfo<BadAppleCase>& info) { return std::string(info.param.name); });

// A server can name ever new ids: the cache keeps the ones used last.
TEST(RFBAppleCursor, CacheKeepsTheCursorsUsedLast) {
  ZSmartPtr<RFBDecoderAppleCursor> decoder = appleDecoder();
  CursorStream stream(decoder.get());
  const CursorPicture dot = picture(1, 1, 5);
  std::vector<Bytes> rects;
  const uint32_t n = RFBDecoderAppleCursor::kCacheEntries;
  for (uint32_t i = 0; i < n; ++i) rects.push_back(fakerfb::appleCursorRect(2000 + i, 0, 0, dot));
  // The first is used again, so the second is the oldest when one more comes.
  rects.push_back(fakerfb::appleCursorId(2000));
  rects.push_back(fakerfb::appleCursorRect(2000 + n, 0, 0, dot));
  for (int32_t result : stream.decodeAll(rects)) ASSERT_EQ(result, 0);
  EXPECT_EQ(decoder->cachedCursors(), n);

  const Bytes block = fakerfb::zlibStream(Bytes(5, 0), false);
  const std::vector<int32_t> results =
      stream.decodeAll({fakerfb::appleCursorId(2000), fakerfb::appleCursorRaw(0, 0, 0, 0, 2001, block),
                        fakerfb::appleCursorId(2000 + n)});
  EXPECT_EQ(results, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_TRUE(stream.sentinelIsNext());
  EXPECT_EQ(decoder->bitmap()->size(), (ZIntSize{1, 1}));
}

// Large cursors fill the cache by their bytes before their number.
TEST(RFBAppleCursor, CacheHoldsABoundedNumberOfBytes) {
  ZSmartPtr<RFBDecoderAppleCursor> decoder = appleDecoder();
  CursorStream stream(decoder.get());
  CursorPicture big;
  big.width = big.height = 1024;
  big.pixels.assign(1024 * 1024, 0x00336699u);
  big.alpha.assign(1024 * 1024, 0x80);
  const uint64_t fit = RFBDecoderAppleCursor::kCacheBytes / (1024 * 1024 * 4);
  std::vector<Bytes> rects;
  for (uint32_t i = 0; i < fit + 2; ++i) rects.push_back(fakerfb::appleCursorRect(3000 + i, 0, 0, big));
  for (int32_t result : stream.decodeAll(rects)) ASSERT_EQ(result, 0);
  EXPECT_EQ(decoder->cachedCursors(), fit);
}

}  // namespace
