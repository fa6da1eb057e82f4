#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ReadOnlyBitmap.h"
#include "graphics2d/ZBitmapCanvas.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZBitmapPlatform.h"

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// A generic bitmap whose whole memory, padding included, holds bytes that
// depend on `seed`, so any byte an operation touches shows.
ZSmartPtr<ZBitmapGeneric> makeBitmap(ZBitmapFormat format, int64_t width, int64_t height, uint32_t seed = 1) {
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(format);
  EXPECT_EQ(bitmap->resize(width, height), 0);
  std::mt19937 random(seed);
  for (int64_t i = 0; i < bitmap->dataSize(); ++i) bitmap->data()[i] = static_cast<uint8_t>(random());
  return bitmap;
}

std::vector<uint8_t> memoryOf(const ZBitmap* bitmap) { return {bitmap->data(), bitmap->data() + bitmap->dataSize()}; }

int64_t bytesPerPixelOf(ZBitmapFormat format) {
  return format == kZBitmapFormatRGB555 || format == kZBitmapFormatRGB565 ? 2 : 4;
}

uint32_t pixelAt(const ZBitmap* bitmap, int64_t x, int64_t y) {
  const uint8_t* p = bitmap->rowPointer(y) + x * bytesPerPixelOf(bitmap->pixelFormat());
  uint32_t value = 0;
  std::memcpy(&value, p, static_cast<size_t>(bytesPerPixelOf(bitmap->pixelFormat())));
  return value;
}

void setPixel(ZBitmap* bitmap, int64_t x, int64_t y, uint32_t value) {
  uint8_t* p = bitmap->rowPointer(y) + x * bytesPerPixelOf(bitmap->pixelFormat());
  std::memcpy(p, &value, static_cast<size_t>(bytesPerPixelOf(bitmap->pixelFormat())));
}

// ---------------------------------------------------------------------------
// The scaled blit, re-done pixel by pixel from the description of the filter:
// 16.16 columns, 24.8 rows, each blend (x × (65536 − w) + y × w) per channel.

struct Channels {
  uint32_t c[4];
};

// A source pixel as four 8-bit channels: 32-bit pixels byte by byte, RGB565
// by replicating the top bits, RGB555 by shifting.
Channels channelsOf(ZBitmapFormat format, uint32_t pixel) {
  switch (format) {
    case kZBitmapFormatRGB565: {
      const uint32_t r = pixel >> 11 & 31, g = pixel >> 5 & 63, b = pixel & 31;
      return {{r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2, 255}};
    }
    case kZBitmapFormatRGB555: return {{(pixel >> 10 & 31) << 3, (pixel >> 5 & 31) << 3, (pixel & 31) << 3, 255}};
    default: return {{pixel & 255, pixel >> 8 & 255, pixel >> 16 & 255, pixel >> 24}};
  }
}

// Sums of a blend, 65536 times the channel value: the 16-bit formats narrow
// from the sum itself.
uint32_t pixelFromSums(ZBitmapFormat format, const uint64_t sum[4]) {
  switch (format) {
    case kZBitmapFormatRGB565:
      return static_cast<uint32_t>(((sum[0] >> 16 & 0xF8) << 8) | ((sum[1] >> 18 & 0x3F) << 5) | (sum[2] >> 19 & 0x1F));
    case kZBitmapFormatRGB555:
      return static_cast<uint32_t>(((sum[0] >> 19 & 0x1F) << 10) | ((sum[1] >> 19 & 0x1F) << 5) |
                                   (sum[2] >> 19 & 0x1F));
    default:
      return static_cast<uint32_t>((sum[0] >> 16) | (sum[1] >> 16) << 8 | (sum[2] >> 16) << 16 | (sum[3] >> 16) << 24);
  }
}

// The expected value of destination pixel (column j, row i) counted from the
// destination rectangle's origin.
uint32_t referenceScaledPixel(const ZBitmap* source, const ZIntRect& s, const ZIntRect& d, int64_t i, int64_t j) {
  const ZBitmapFormat format = source->pixelFormat();
  const int64_t sourceWidth = source->size().width, sourceHeight = source->size().height;
  const int64_t h = d.width == 1 ? 0 : (s.width * 65536 - 65536) / (d.width - 1);
  const int64_t t = d.height == 1 ? 0 : (i * 256 * (s.height - 1)) / (d.height - 1);
  const int64_t r = s.y + (t >> 8);
  const uint64_t wv = static_cast<uint64_t>(t & 0xFF) << 8;
  const bool bothRows = r + 1 < sourceHeight;
  const auto at = [&](int64_t column, int64_t row) {
    // The column after the last is read only with weight 0.
    return channelsOf(format, pixelAt(source, std::min(column, sourceWidth - 1), row));
  };
  uint64_t sum[4];
  if (j < d.width - 1) {
    const int64_t p = j * h;
    const int64_t c = s.x + (p >> 16);
    const uint64_t w = static_cast<uint64_t>(p & 0xFFFF);
    const Channels a = at(c, r), b = at(c + 1, r);
    for (int k = 0; k < 4; ++k) {
      const uint64_t top = a.c[k] * (65536 - w) + b.c[k] * w;
      sum[k] = top;
      if (bothRows) {
        const Channels a2 = at(c, r + 1), b2 = at(c + 1, r + 1);
        const uint64_t bottom = a2.c[k] * (65536 - w) + b2.c[k] * w;
        sum[k] = (top >> 16) * (65536 - wv) + (bottom >> 16) * wv;
      }
    }
    return pixelFromSums(format, sum);
  }
  const int64_t c = s.x + ((h * (d.width - 1)) >> 16);
  if (!bothRows) return pixelAt(source, c, r);
  const Channels a = at(c, r), b = at(c, r + 1);
  for (int k = 0; k < 4; ++k) sum[k] = a.c[k] * (65536 - wv) + b.c[k] * wv;
  return pixelFromSums(format, sum);
}

// ---------------------------------------------------------------------------

TEST(ZBitmapCanvasBlitTest, ScaledTwoPixelsIntoThreeBlendTheMiddleWithTruncation) {
  struct Case {
    ZBitmapFormat format;
    uint32_t black, white, grey;
  };
  // Opaque black and white, 2×1 into 3×1: the middle is (0 + 255) / 2 = 127.
  // The 16-bit grey narrows 127 (RGB565; 248 / 2 = 124 for RGB555).
  const Case cases[] = {{kZBitmapFormatRGBA32, 0xFF000000u, 0xFFFFFFFFu, 0xFF7F7F7Fu},
                        {kZBitmapFormatBGRA32, 0xFF000000u, 0xFFFFFFFFu, 0xFF7F7F7Fu},
                        {kZBitmapFormatRGB565, 0x0000, 0xFFFF, 0x7BEF},
                        {kZBitmapFormatRGB555, 0x0000, 0x7FFF, 0x3DEF}};
  for (const Case& c : cases) {
    auto source = makeBitmap(c.format, 2, 1);
    setPixel(source.get(), 0, 0, c.black);
    setPixel(source.get(), 1, 0, c.white);
    auto target = makeBitmap(c.format, 3, 1);
    ZBitmapCanvas::create(target.get())->drawBitmapScaled(source.get(), {0, 0, 2, 1}, {0, 0, 3, 1});
    EXPECT_EQ(pixelAt(target.get(), 0, 0), c.black) << c.format;
    EXPECT_EQ(pixelAt(target.get(), 1, 0), c.grey) << c.format;
    EXPECT_EQ(pixelAt(target.get(), 2, 0), c.white) << c.format;
  }
}

class ZBitmapCanvasScaledRandom : public testing::TestWithParam<ZBitmapFormat> {};

// Random sizes and positions, up and down in each direction, against the
// pixel-by-pixel version above; everything outside the destination stays.
TEST_P(ZBitmapCanvasScaledRandom, MatchesThePlainFilter) {
  const ZBitmapFormat format = GetParam();
  std::mt19937 random(20280106u + static_cast<uint32_t>(format));
  const auto between = [&](int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(random);
  };
  for (int round = 0; round < 300; ++round) {
    const int64_t sourceWidth = between(1, 20), sourceHeight = between(1, 20);
    auto source = makeBitmap(format, sourceWidth, sourceHeight, static_cast<uint32_t>(round));
    ZIntRect s{between(0, sourceWidth - 1), between(0, sourceHeight - 1), 0, 0};
    s.width = between(1, sourceWidth - s.x);
    s.height = between(1, sourceHeight - s.y);
    // Every few rounds: a one-row source, a one-column destination, the
    // bottom rows of the source (whose last row has no row below it).
    if (round % 5 == 1) s.height = 1;
    if (round % 7 == 2) s = {s.x, sourceHeight - s.height, s.width, s.height};
    const int64_t targetWidth = between(1, 40), targetHeight = between(1, 40);
    auto target = makeBitmap(format, targetWidth, targetHeight, static_cast<uint32_t>(round) + 1000);
    ZIntRect d{between(0, targetWidth - 1), between(0, targetHeight - 1), 0, 0};
    d.width = round % 6 == 3 ? 1 : between(1, targetWidth - d.x);
    d.height = between(1, targetHeight - d.y);
    if (d.width == s.width && d.height == s.height) continue;  // the one-to-one path

    std::vector<uint8_t> expected = memoryOf(target.get());
    const int64_t bytes = bytesPerPixelOf(format);
    for (int64_t i = 0; i < d.height; ++i) {
      for (int64_t j = 0; j < d.width; ++j) {
        const uint32_t value = referenceScaledPixel(source.get(), s, d, i, j);
        std::memcpy(&expected[static_cast<size_t>((d.y + i) * target->bytesPerRow() + (d.x + j) * bytes)], &value,
                    static_cast<size_t>(bytes));
      }
    }
    ZBitmapCanvas::create(target.get())->drawBitmapScaled(source.get(), s, d);
    ASSERT_EQ(memoryOf(target.get()), expected)
        << "round " << round << ": " << sourceWidth << "x" << sourceHeight << " (" << s.x << "," << s.y << " "
        << s.width << "x" << s.height << ") into (" << d.x << "," << d.y << " " << d.width << "x" << d.height << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ZBitmapCanvasScaledRandom,
                         testing::Values(kZBitmapFormatRGBA32, kZBitmapFormatBGRA32, kZBitmapFormatRGB565,
                                         kZBitmapFormatRGB555));

TEST(ZBitmapCanvasBlitTest, ScaledBetweenDifferentFormatsDrawsNothing) {
  const ZBitmapFormat pairs[][2] = {{kZBitmapFormatRGBA32, kZBitmapFormatBGRA32},
                                    {kZBitmapFormatRGB565, kZBitmapFormatRGB555},
                                    {kZBitmapFormatRGB565, kZBitmapFormatBGRA32}};
  for (const auto& pair : pairs) {
    auto source = makeBitmap(pair[0], 4, 4);
    auto target = makeBitmap(pair[1], 8, 8);
    const std::vector<uint8_t> before = memoryOf(target.get());
    ZBitmapCanvas::create(target.get())->drawBitmapScaled(source.get(), {0, 0, 4, 4}, {0, 0, 8, 8});
    EXPECT_EQ(memoryOf(target.get()), before) << pair[0] << " into " << pair[1];
  }
}

// Rectangles that do not lie inside their bitmaps are refused whole: nothing
// of the target's memory changes, padding included.
TEST(ZBitmapCanvasBlitTest, ScaledRefusesRectanglesOutsideEitherBitmap) {
  struct Case {
    const char* name;
    ZIntRect source, destination;
  };
  // Source 6×5, target 10×9, both RGBA32.
  const Case cases[] = {
      {"source past the right edge", {3, 0, 4, 5}, {0, 0, 8, 8}},
      {"source past the bottom", {0, 1, 6, 5}, {0, 0, 8, 8}},
      {"source left of the bitmap", {-1, 0, 4, 4}, {0, 0, 8, 8}},
      {"source at an overflowing origin", {kMax, 0, 2, 2}, {0, 0, 8, 8}},
      {"source of a huge width", {1, 0, kMax, 2}, {0, 0, 8, 8}},
      {"one to one, source past the right edge", {3, 0, 4, 5}, {0, 0, 4, 5}},
      {"one to one, source past the bottom", {0, 2, 2, 4}, {0, 0, 2, 4}},
      {"destination past the right edge", {0, 0, 6, 5}, {3, 0, 8, 8}},
      {"destination past the bottom", {0, 0, 6, 5}, {0, 2, 8, 8}},
      {"destination above the bitmap", {0, 0, 6, 5}, {0, -1, 8, 8}},
      {"destination at an overflowing origin", {0, 0, 6, 5}, {0, kMax, 8, 8}},
      {"empty destination", {0, 0, 6, 5}, {0, 0, 0, 8}},
  };
  auto source = makeBitmap(kZBitmapFormatRGBA32, 6, 5);
  for (const Case& c : cases) {
    auto target = makeBitmap(kZBitmapFormatRGBA32, 10, 9, 2);
    const std::vector<uint8_t> before = memoryOf(target.get());
    ZBitmapCanvas::create(target.get())->drawBitmapScaled(source.get(), c.source, c.destination);
    EXPECT_EQ(memoryOf(target.get()), before) << c.name;
  }
}

// ---------------------------------------------------------------------------
// copyRect

struct Move {
  ZIntRect source;
  int64_t x, y;
};

// The move done through a separate buffer: what an overlapping copy must give.
std::vector<uint8_t> movedThroughBuffer(const ZBitmap* bitmap, const Move& move) {
  std::vector<uint8_t> memory = memoryOf(bitmap);
  const int64_t bytes = bytesPerPixelOf(bitmap->pixelFormat()), stride = bitmap->bytesPerRow();
  std::vector<uint8_t> block;
  for (int64_t row = 0; row < move.source.height; ++row) {
    const auto* from = &memory[static_cast<size_t>((move.source.y + row) * stride + move.source.x * bytes)];
    block.insert(block.end(), from, from + move.source.width * bytes);
  }
  for (int64_t row = 0; row < move.source.height; ++row) {
    std::memcpy(&memory[static_cast<size_t>((move.y + row) * stride + move.x * bytes)],
                &block[static_cast<size_t>(row * move.source.width * bytes)],
                static_cast<size_t>(move.source.width * bytes));
  }
  return memory;
}

class ZBitmapCanvasCopyRect : public testing::TestWithParam<ZBitmapFormat> {};

TEST_P(ZBitmapCanvasCopyRect, OverlappingMovesDoNotSmear) {
  const Move moves[] = {
      {{2, 2, 6, 5}, 2, 3},                          // rows down by one within the same columns
      {{2, 2, 6, 5}, 2, 1},                          // up
      {{2, 2, 6, 5}, 3, 2},                          // right
      {{2, 2, 6, 5}, 1, 2},                          // left
      {{2, 2, 6, 5}, 4, 4},                          // down and right
      {{2, 2, 6, 5}, 0, 0},                          // up and left
      {{2, 2, 6, 5}, 0, 4},                          // down and left
      {{2, 2, 6, 5}, 4, 0},                          // up and right
      {{0, 0, 12, 10}, 0, 0}, {{0, 0, 4, 4}, 8, 6},  // apart, corner to corner
  };
  for (const Move& move : moves) {
    auto bitmap = makeBitmap(GetParam(), 12, 10);
    const std::vector<uint8_t> expected = movedThroughBuffer(bitmap.get(), move);
    ZBitmapCanvas::create(bitmap.get())->copyRect(move.source, move.x, move.y);
    EXPECT_EQ(memoryOf(bitmap.get()), expected)
        << move.source.x << "," << move.source.y << " -> " << move.x << "," << move.y;
  }
}

TEST_P(ZBitmapCanvasCopyRect, RefusesRectanglesOutsideTheBitmap) {
  const Move moves[] = {
      {{0, 0, 13, 2}, 0, 5},   {{0, 9, 2, 2}, 5, 0},    {{-1, 0, 2, 2}, 5, 5},      {{0, -1, 2, 2}, 5, 5},
      {{kMax, 0, 2, 2}, 5, 5}, {{1, 1, kMax, 2}, 0, 5}, {{1, 1, 2, kMin}, 0, 5},    {{0, 0, 0, 2}, 5, 5},
      {{0, 0, 4, 4}, 9, 0},    {{0, 0, 4, 4}, 0, 7},    {{0, 0, 4, 4}, -1, 0},      {{0, 0, 4, 4}, 0, -1},
      {{0, 0, 4, 4}, kMax, 0}, {{0, 0, 4, 4}, 0, kMax}, {{0, 0, 4, 4}, kMin, kMin},
  };
  for (const Move& move : moves) {
    auto bitmap = makeBitmap(GetParam(), 12, 10);
    const std::vector<uint8_t> before = memoryOf(bitmap.get());
    ZBitmapCanvas::create(bitmap.get())->copyRect(move.source, move.x, move.y);
    EXPECT_EQ(memoryOf(bitmap.get()), before) << move.source.x << "," << move.source.y << " " << move.source.width
                                              << "x" << move.source.height << " -> " << move.x << "," << move.y;
  }
}

INSTANTIATE_TEST_SUITE_P(PixelSizes, ZBitmapCanvasCopyRect,
                         testing::Values(kZBitmapFormatBGRA32, kZBitmapFormatRGB565));

// ---------------------------------------------------------------------------
// copyBlock8x8

class ZBitmapCanvasCopyBlock : public testing::TestWithParam<ZBitmapFormat> {};

TEST_P(ZBitmapCanvasCopyBlock, CopiesEightRowsOfEightPixels) {
  // 20×20 is padded to 24 pixels a row and 32 rows of memory.
  auto bitmap = makeBitmap(GetParam(), 20, 20);
  const Move move{{1, 2, 8, 8}, 11, 9};
  const std::vector<uint8_t> expected = movedThroughBuffer(bitmap.get(), move);
  ZBitmapCanvas::create(bitmap.get())->copyBlock8x8(1, 2, 11, 9);
  EXPECT_EQ(memoryOf(bitmap.get()), expected);
}

TEST_P(ZBitmapCanvasCopyBlock, MayUseThePaddingBeyondTheVisiblePixels) {
  // 10×3 is padded to 16 pixels a row and 16 rows: the last block starts at (8, 8).
  auto bitmap = makeBitmap(GetParam(), 10, 3);
  for (const Move& move : {Move{{8, 8, 8, 8}, 0, 0}, Move{{0, 0, 8, 8}, 8, 8}}) {
    const std::vector<uint8_t> expected = movedThroughBuffer(bitmap.get(), move);
    ZBitmapCanvas::create(bitmap.get())->copyBlock8x8(move.source.x, move.source.y, move.x, move.y);
    EXPECT_EQ(memoryOf(bitmap.get()), expected) << move.source.x << " -> " << move.x;
  }
}

TEST_P(ZBitmapCanvasCopyBlock, OverlappingBlocksCopyForwardPixelByPixel) {
  // One pixel to the right: each pixel copied reads the one just written, so
  // the first column of the block fills all nine.
  auto bitmap = makeBitmap(GetParam(), 16, 16);
  std::vector<uint32_t> firstColumn;
  for (int64_t row = 0; row < 8; ++row) firstColumn.push_back(pixelAt(bitmap.get(), 2, 3 + row));
  ZBitmapCanvas::create(bitmap.get())->copyBlock8x8(2, 3, 3, 3);
  for (int64_t row = 0; row < 8; ++row) {
    for (int64_t column = 2; column < 11; ++column)
      EXPECT_EQ(pixelAt(bitmap.get(), column, 3 + row), firstColumn[static_cast<size_t>(row)]) << column << "," << row;
  }
}

TEST_P(ZBitmapCanvasCopyBlock, RefusesBlocksOutsideThePaddedMemory) {
  // 10×3: 16 pixels a row, 16 rows of memory.
  const int64_t blocks[][4] = {
      {9, 0, 0, 0},    {0, 9, 0, 0},    {0, 0, 9, 0},       {0, 0, 0, 9},    {-1, 0, 0, 0},
      {0, -1, 0, 0},   {0, 0, -1, 0},   {0, 0, 0, -1},      {kMax, 0, 0, 0}, {0, kMax, 0, 0},
      {0, 0, kMax, 0}, {0, 0, 0, kMax}, {kMin, kMin, 0, 0}, {0, 0, kMin, 0},
  };
  for (const auto& block : blocks) {
    auto bitmap = makeBitmap(GetParam(), 10, 3);
    const std::vector<uint8_t> before = memoryOf(bitmap.get());
    ZBitmapCanvas::create(bitmap.get())->copyBlock8x8(block[0], block[1], block[2], block[3]);
    EXPECT_EQ(memoryOf(bitmap.get()), before) << block[0] << "," << block[1] << " -> " << block[2] << "," << block[3];
  }
}

INSTANTIATE_TEST_SUITE_P(PixelSizes, ZBitmapCanvasCopyBlock,
                         testing::Values(kZBitmapFormatRGBA32, kZBitmapFormatRGB555));

// ---------------------------------------------------------------------------
// drawBitmap and the one-to-one path of drawBitmapScaled

struct RunCase {
  ZBitmapFormat source;
  uint32_t pixel;
  uint32_t rgba;  // what an RGBA32 target holds afterwards
};

// Each source format goes through its own run: RGBA32 copied, BGRA32 swapped,
// RGB555 widened by shifting (31 → 248), RGB565 by replication (31 → 255).
// 0x7FFF read as RGB565 or 0xFFFF read as RGB555 would give other words.
const RunCase kRunCases[] = {
    {kZBitmapFormatRGBA32, 0x44332211u, 0x44332211u},
    {kZBitmapFormatBGRA32, 0x44332211u, 0x44112233u},
    {kZBitmapFormatRGB555, 0x7FFF, 0xFFF8F8F8u},
    {kZBitmapFormatRGB565, 0xFFFF, 0xFFFFFFFFu},
};

TEST(ZBitmapCanvasBlitTest, DrawBitmapPicksTheRunOfTheSourceFormat) {
  for (const RunCase& c : kRunCases) {
    auto source = makeBitmap(c.source, 2, 2);
    for (int64_t y = 0; y < 2; ++y) {
      for (int64_t x = 0; x < 2; ++x) setPixel(source.get(), x, y, c.pixel);
    }
    auto target = makeBitmap(kZBitmapFormatRGBA32, 5, 4);
    std::vector<uint8_t> expected = memoryOf(target.get());
    for (int64_t y = 2; y < 4; ++y) {
      for (int64_t x = 3; x < 5; ++x)
        std::memcpy(&expected[static_cast<size_t>(y * target->bytesPerRow() + x * 4)], &c.rgba, 4);
    }
    ZBitmapCanvas::create(target.get())->drawBitmap(source.get(), 3, 2);
    EXPECT_EQ(memoryOf(target.get()), expected) << c.source;
  }
}

TEST(ZBitmapCanvasBlitTest, ScaledAtTheSameSizeTakesTheSourceRectangleThroughTheSameRun) {
  for (const RunCase& c : kRunCases) {
    auto source = makeBitmap(c.source, 6, 5);
    setPixel(source.get(), 4, 3, c.pixel);
    auto target = makeBitmap(kZBitmapFormatRGBA32, 5, 4);
    std::vector<uint8_t> expected = memoryOf(target.get());
    std::memcpy(&expected[static_cast<size_t>(1 * target->bytesPerRow() + 2 * 4)], &c.rgba, 4);
    ZBitmapCanvas::create(target.get())->drawBitmapScaled(source.get(), {4, 3, 1, 1}, {2, 1, 1, 1});
    EXPECT_EQ(memoryOf(target.get()), expected) << c.source;
  }
}

TEST(ZBitmapCanvasBlitTest, DrawBitmapOutsideTheTargetOrOfAnUnknownFormatDrawsNothing) {
  auto target = makeBitmap(kZBitmapFormatRGBA32, 5, 4);
  const std::vector<uint8_t> before = memoryOf(target.get());
  auto canvas = ZBitmapCanvas::create(target.get());
  auto source = makeBitmap(kZBitmapFormatRGBA32, 2, 2);
  canvas->drawBitmap(source.get(), 4, 0);
  canvas->drawBitmap(source.get(), 0, -1);
  canvas->drawBitmap(source.get(), kMax, 0);
  canvas->drawBitmap(makeBitmap(7, 2, 2).get(), 0, 0);
  canvas->drawBitmap(nullptr, 0, 0);
  EXPECT_EQ(memoryOf(target.get()), before);
}

// ---------------------------------------------------------------------------
// drawBitmapStretched

// Source pixel (x, y) of a 32-bit test source holds a word naming it.
uint32_t nameOf(int64_t x, int64_t y) { return 0xFF000000u | static_cast<uint32_t>(y << 8 | x); }

ZSmartPtr<ZBitmapGeneric> namedSource(int64_t width, int64_t height) {
  auto source = makeBitmap(kZBitmapFormatBGRA32, width, height);
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) setPixel(source.get(), x, y, nameOf(x, y));
  }
  return source;
}

// Which source pixel lands in each target pixel: -1 where the target keeps
// its own.
struct StretchCase {
  const char* name;
  int64_t sourceWidth, sourceHeight;
  double a, b, c, d;
  std::vector<int64_t> columns, rows;
};

void PrintTo(const StretchCase& c, std::ostream* out) { *out << c.name; }

class ZBitmapCanvasStretched : public testing::TestWithParam<StretchCase> {};

TEST_P(ZBitmapCanvasStretched, MapsEveryTargetPixel) {
  const StretchCase& c = GetParam();
  auto source = namedSource(c.sourceWidth, c.sourceHeight);
  const auto width = static_cast<int64_t>(c.columns.size()), height = static_cast<int64_t>(c.rows.size());
  auto target = makeBitmap(kZBitmapFormatBGRA32, width, height, 3);
  std::vector<uint8_t> expected = memoryOf(target.get());
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      const int64_t column = c.columns[static_cast<size_t>(x)], row = c.rows[static_cast<size_t>(y)];
      if (column < 0 || row < 0) continue;
      const uint32_t name = nameOf(column, row);
      std::memcpy(&expected[static_cast<size_t>(y * target->bytesPerRow() + x * 4)], &name, 4);
    }
  }
  ZBitmapCanvas::create(target.get())->drawBitmapStretched(source.get(), c.a, c.b, c.c, c.d);
  EXPECT_EQ(memoryOf(target.get()), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZBitmapCanvasStretched,
                         testing::Values(
                             // The centre pixel of 3×3 repeated over the inner 3×3 of 5×5.
                             StretchCase{"centre", 3, 3, 0.5, 0.5, 0, 0, {0, 1, 1, 1, 2}, {0, 1, 1, 1, 2}},
                             // 4×4 into 7×6: the top-left quarter, then the middle column and row
                             // repeated, then the right and bottom edges.
                             StretchCase{"halves", 4, 4, 0.5, 0.5, 0, 0, {0, 1, 2, 2, 2, 2, 3}, {0, 1, 2, 2, 2, 3}},
                             // A band two pixels wide and high: its columns repeat in turn, its rows
                             // start and end on the band's last row; the right and bottom spans
                             // run out of source one pixel early.
                             StretchCase{
                                 "band", 4, 4, 0.25, 0.25, 0.5, 0.5, {0, 1, 2, 1, 2, 3, -1}, {0, 2, 1, 2, 3, -1}},
                             // Into a smaller target the right edge overwrites what the left part
                             // wrote, while rows run on from the top.
                             StretchCase{"smaller", 4, 4, 0.5, 0.5, 0, 0, {0, 3}, {0, 1}},
                             // Columns and rows whose source lies beyond the source are not written.
                             StretchCase{"past the right edge", 2, 2, 1, 0, 1, 0, {0, 1, -1, -1}, {0, 0}},
                             StretchCase{"past the bottom", 2, 2, 0, 1, 0, 1, {0, 0}, {0, 1, -1, -1}}),
                         [](const testing::TestParamInfo<StretchCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// Nothing to compare: the sanitizers report any read or write outside the two
// bitmaps, and any overflow on the way.
TEST(ZBitmapCanvasBlitTest, StretchedWithNonsenseFractionsStaysInsideBothBitmaps) {
  const double values[] = {NAN, INFINITY, -INFINITY, 1e300, -1e300, -0.5, 3};
  auto source = namedSource(3, 3);
  for (double value : values) {
    auto target = makeBitmap(kZBitmapFormatBGRA32, 5, 4);
    auto canvas = ZBitmapCanvas::create(target.get());
    canvas->drawBitmapStretched(source.get(), value, 0.5, 0, 0);
    canvas->drawBitmapStretched(source.get(), 0.5, value, 0, 0);
    canvas->drawBitmapStretched(source.get(), 0.5, 0.5, value, 0);
    canvas->drawBitmapStretched(source.get(), 0.5, 0.5, 0, value);
    canvas->drawBitmapStretched(source.get(), value, value, value, value);
  }
}

// A narrower source copies its two bytes into the start of each wider pixel,
// at that pixel's own column, and makes it opaque; a wider source gives its
// first two bytes.
TEST(ZBitmapCanvasBlitTest, StretchedBetweenPixelSizesKeepsEachPixelInItsColumn) {
  auto narrow = makeBitmap(kZBitmapFormatRGB565, 2, 1);
  setPixel(narrow.get(), 0, 0, 0x1234);
  setPixel(narrow.get(), 1, 0, 0xABCD);
  auto wide = makeBitmap(kZBitmapFormatRGBA32, 2, 1);
  setPixel(wide.get(), 0, 0, 0x55667788u);
  setPixel(wide.get(), 1, 0, 0x11223344u);
  ZBitmapCanvas::create(wide.get())->drawBitmapStretched(narrow.get(), 1, 1, 0, 0);
  EXPECT_EQ(pixelAt(wide.get(), 0, 0), 0xFF661234u);
  EXPECT_EQ(pixelAt(wide.get(), 1, 0), 0xFF22ABCDu);

  ZBitmapCanvas::create(narrow.get())->drawBitmapStretched(wide.get(), 1, 1, 0, 0);
  EXPECT_EQ(pixelAt(narrow.get(), 0, 0), 0x1234u);
  EXPECT_EQ(pixelAt(narrow.get(), 1, 0), 0xABCDu);
  setPixel(wide.get(), 1, 0, 0x11223344u);
  ZBitmapCanvas::create(narrow.get())->drawBitmapStretched(wide.get(), 1, 1, 0, 0);
  EXPECT_EQ(pixelAt(narrow.get(), 1, 0), 0x3344u);
}

TEST(ZBitmapCanvasBlitTest, StretchedIntoAReadOnlyBitmapHandsOverANewPicture) {
  auto source = namedSource(3, 3);
  auto target = ReadOnlyBitmap::create(kZBitmapFormatBGRA32);
  ASSERT_EQ(target->resize(5, 5), 0);
  for (int64_t i = 0; i < target->dataSize(); ++i) target->data()[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> before = memoryOf(target.get());

  ZBitmapCanvas::create(target.get())->drawBitmapStretched(source.get(), 0.5, 0.5, 0, 0);

  EXPECT_EQ(memoryOf(target.get()), before);
  ASSERT_EQ(target->m_replacements, 1);
  EXPECT_EQ(target->m_replacedSize, (ZIntSize{5, 5}));
  EXPECT_EQ(target->m_replacedStride, target->bytesPerRow());
  const int64_t map[] = {0, 1, 1, 1, 2};
  std::vector<uint8_t> expected(before.begin(), before.begin() + 5 * target->bytesPerRow());
  for (int64_t y = 0; y < 5; ++y) {
    for (int64_t x = 0; x < 5; ++x) {
      const uint32_t name = nameOf(map[x], map[y]);
      std::memcpy(&expected[static_cast<size_t>(y * target->bytesPerRow() + x * 4)], &name, 4);
    }
  }
  EXPECT_EQ(target->m_replaced, expected);
}

}  // namespace
