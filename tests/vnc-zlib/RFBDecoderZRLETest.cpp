// ZRLE on tiles written by the scripted server's encoder: each subencoding,
// the tile order, run lengths that span several bytes, and tiles that lie
// about their size.

#include "app/vnc/RFBDecoderZRLE.h"

#include <gtest/gtest.h>

#include "tests/vnc-zlib/ZlibDecoderRig.h"

namespace {

using namespace zlib_decoder_test;
namespace zrle = fakerfb::zrle;
using fakerfb::DeflateStream;
using fakerfb::lengthPrefixed;

class ZRLE : public testing::Test {
 protected:
  int32_t decode(DecoderRig& rig, const Bytes& tiles, const ZIntRect& rect) {
    return rig.decode(lengthPrefixed(m_stream.push(tiles)), rect);
  }
  DeflateStream m_stream;
};

// 100 × 70: tiles of 64 × 64, 36 × 64, 64 × 6 and 36 × 6, in that order,
// each solid in its own colour.
TEST_F(ZRLE, TilesGoRowByRowLeftToRight) {
  DecoderRig rig(new RFBDecoderZRLE(), kZBitmapFormatBGRA32, 32);
  const uint32_t colours[] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
  const Bytes tiles = concat({zrle::solid(colours[0], 4), zrle::solid(colours[1], 4), zrle::solid(colours[2], 4),
                              zrle::solid(colours[3], 4)});
  ASSERT_EQ(decode(rig, tiles, ZIntRect{0, 0, 100, 70}), 0);
  EXPECT_TRUE(rig.sentinelIsNext());
  const ZIntRect boxes[] = {{0, 0, 64, 64}, {64, 0, 36, 64}, {0, 64, 64, 6}, {64, 64, 36, 6}};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(rig.mismatches(boxes[i], [&](int64_t, int64_t) { return colours[i]; }, 0xFFFFFF), 0) << "tile " << i;
  EXPECT_EQ(rig.decoder()->paintedPixels(RFBDecoderZRLE::kPathSolid), 7000u);
}

// CPIXELs at 32 bits per pixel, depth 24, are the pixel's three low bytes.
TEST_F(ZRLE, RawTileOfThreeByteCpixels) {
  DecoderRig rig(new RFBDecoderZRLE(), kZBitmapFormatBGRA32, 32);
  const ZIntRect rect{5, 6, 20, 9};
  std::vector<uint32_t> pixels;
  for (int64_t y = 0; y < rect.height; ++y)
    for (int64_t x = 0; x < rect.width; ++x) pixels.push_back(patternAt(x, y) & 0xFFFFFF);
  const Bytes tile = zrle::raw(pixels, 4);
  ASSERT_EQ(tile.size(), 1 + 3 * pixels.size());
  ASSERT_EQ(decode(rig, tile, rect), 0);
  EXPECT_TRUE(rig.sentinelIsNext());
  EXPECT_EQ(rig.mismatches(rect, [&](int64_t x, int64_t y) { return pixels[(y - 6) * 20 + (x - 5)] | 0xFF000000u; }),
            0);
  EXPECT_EQ(rig.decoder()->paintedPixels(RFBDecoderZRLE::kPathRaw), 180u);
}

// 255, 255, 3 is a run of 1 + 255 + 255 + 3 = 514 pixels.
TEST_F(ZRLE, RunLengthOfSeveralBytes) {
  EXPECT_EQ(zrle::runLength(514), (Bytes{255, 255, 3}));
  DecoderRig rig(new RFBDecoderZRLE(), kZBitmapFormatBGRA32, 32);
  const ZIntRect rect{0, 0, 64, 10};
  const Bytes tile = zrle::plainRuns({{0x0000FF, 514}, {0x00FF00, 640 - 514}}, 4);
  ASSERT_EQ(decode(rig, tile, rect), 0);
  EXPECT_EQ(rig.mismatches(rect, [](int64_t x, int64_t y) { return y * 64 + x < 514 ? 0x0000FFu : 0x00FF00u; },
                           0xFFFFFF),
            0);
  EXPECT_EQ(rig.decoder()->paintedPixels(RFBDecoderZRLE::kPathPlainRuns), 640u);
}

struct PackedCase {
  uint32_t paletteSize;
  const char* name;
};

class ZRLEPacked : public ZRLE, public testing::WithParamInterface<PackedCase> {};

// 2 colours take 1 bit an index, 3 and 4 take 2, up to 16 take 4, and from
// 17 a whole byte; rows start on a fresh byte (width 13 leaves bits over).
TEST_P(ZRLEPacked, IndicesAtTheWidthOfThePalette) {
  DecoderRig rig(new RFBDecoderZRLE(), kZBitmapFormatBGRA32, 32);
  const uint32_t size = GetParam().paletteSize;
  std::vector<uint32_t> palette;
  for (uint32_t i = 0; i < size; ++i) palette.push_back(patternAt(i, 99) & 0xFFFFFF);
  const ZIntRect rect{3, 4, 13, 7};
  std::vector<uint8_t> indices;
  for (int64_t i = 0; i < rect.width * rect.height; ++i) indices.push_back(static_cast<uint8_t>(patternAt(i, 5) % size));
  ASSERT_EQ(decode(rig, zrle::packed(palette, indices, 13, 4), rect), 0);
  EXPECT_TRUE(rig.sentinelIsNext());
  EXPECT_EQ(rig.mismatches(rect, [&](int64_t x, int64_t y) { return palette[indices[(y - 4) * 13 + (x - 3)]]; },
                           0xFFFFFF),
            0);
  EXPECT_EQ(rig.decoder()->paintedPixels(RFBDecoderZRLE::kPathPackedPalette), 91u);
}

INSTANTIATE_TEST_SUITE_P(Palettes, ZRLEPacked,
                         testing::Values(PackedCase{2, "OneBit"}, PackedCase{3, "TwoBitsOf3"}, PackedCase{4, "TwoBits"},
                                         PackedCase{5, "FourBitsOf5"}, PackedCase{16, "FourBits"},
                                         PackedCase{17, "ByteOf17"}, PackedCase{127, "ByteOf127"}),
                         [](const testing::TestParamInfo<PackedCase>& info) { return info.param.name; });

TEST_F(ZRLE, PaletteRunsMixSinglePixelsAndRuns) {
  DecoderRig rig(new RFBDecoderZRLE(), kZBitmapFormatBGRA32, 32);
  const ZIntRect rect{0, 0, 30, 2};
  const std::vector<uint32_t> palette = {0xFF0000, 0x00FF00, 0x0000FF};
  const Bytes tile = zrle::paletteRuns(palette, {{2, 1}, {0, 29}, {1, 300 - 270}}, 4);
  ASSERT_EQ(decode(rig, tile, ZIntRect{0, 0, 30, 2}), 0);
  EXPECT_EQ(rig.mismatches(rect, [&](int64_t x, int64_t y) {
    const int64_t i = y * 30 + x;
    return i == 0 ? palette[2] : i < 30 ? palette[0] : palette[1];
  }, 0xFFFFFF), 0);
  EXPECT_EQ(rig.decoder()->paintedPixels(RFBDecoderZRLE::kPathPaletteRuns), 60u);
}

// Runs of one pixel each take four bytes a pixel at 32 bits, so a whole tile
// inflates to more than four bytes for each of its pixels.
TEST_F(ZRLE, SinglePixelRunsFillAWholeTile) {
  DecoderRig rig(new RFBDecoderZRLE(), kZBitmapFormatBGRA32, 32);
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  for (uint32_t i = 0; i < 64 * 64; ++i) runs.push_back({patternAt(i, 7) & 0xFFFFFF, 1});
  const Bytes tile = zrle::plainRuns(runs, 4);
  ASSERT_GT(tile.size(), 64u * 64 * 4);
  ASSERT_EQ(decode(rig, tile, ZIntRect{0, 0, 64, 64}), 0);
  EXPECT_EQ(rig.mismatches(ZIntRect{0, 0, 64, 64}, [&](int64_t x, int64_t y) { return runs[y * 64 + x].first; },
                           0xFFFFFF),
            0);
}

// A palette of one colour (subencoding 129) is legal.
TEST_F(ZRLE, PaletteRunsOfOneColour) {
  DecoderRig rig(new RFBDecoderZRLE(), kZBitmapFormatBGRA32, 32);
  ASSERT_EQ(decode(rig, zrle::paletteRuns({0x345678}, {{0, 16}}, 4), ZIntRect{0, 0, 4, 4}), 0);
  EXPECT_EQ(rig.rgb(3, 3), 0x345678u);
}

// At 16 bits the CPIXEL is the pixel; palette tiles are widened and stored
// back into the 16-bit frame buffer exactly.
TEST_F(ZRLE, SixteenBitTilesOfEverySubencoding) {
  DecoderRig rig(new RFBDecoderZRLE(), kZBitmapFormatRGB565, 16, 64 * 5, 8);
  const ZIntRect rect{0, 0, 64 * 5, 8};
  std::vector<uint32_t> raw;
  for (int64_t i = 0; i < 64 * 8; ++i) raw.push_back(patternAt(i, 1) & 0xFFFF);
  std::vector<uint8_t> indices;
  for (int64_t i = 0; i < 64 * 8; ++i) indices.push_back(static_cast<uint8_t>(i % 3));
  const std::vector<uint32_t> palette = {0xF800, 0x07E0, 0x001F};
  const Bytes tiles = concat({zrle::raw(raw, 2), zrle::solid(0xABCD, 2), zrle::packed(palette, indices, 64, 2),
                              zrle::plainRuns({{0x1357, 512}}, 2), zrle::paletteRuns(palette, {{1, 512}}, 2)});
  ASSERT_EQ(decode(rig, tiles, rect), 0);
  EXPECT_TRUE(rig.sentinelIsNext());
  auto want = [&](int64_t x, int64_t y) -> uint32_t {
    const int64_t tile = x / 64, i = y * 64 + x % 64;
    switch (tile) {
      case 0: return raw[i];
      case 1: return 0xABCD;
      case 2: return palette[indices[i]];
      case 3: return 0x1357;
      default: return palette[1];
    }
  };
  EXPECT_EQ(rig.mismatches(rect, want, 0xFFFF), 0);
  for (int path = 0; path < 5; ++path) EXPECT_EQ(rig.decoder()->paintedPixels(path), 512u) << "path " << path;
}

TEST_F(ZRLE, EightBitPixelsAreWidenedByTheBGR233Rule) {
  DecoderRig rig(new RFBDecoderZRLE(), kZBitmapFormatRGB565, 8);
  const Bytes tiles = concat({zrle::solid(0xFF, 1), zrle::paletteRuns({0x07, 0xC0}, {{0, 8}, {1, 8}}, 1)});
  ASSERT_EQ(decode(rig, tiles, ZIntRect{0, 0, 68, 4}), 0);
  EXPECT_EQ(rig.stored(0, 0), rgb565Of8(0xFF));
  EXPECT_EQ(rig.stored(64, 0), rgb565Of8(0x07));
  EXPECT_EQ(rig.stored(64, 3), rgb565Of8(0xC0));
}

struct BadTileCase {
  const char* name;
  Bytes tiles;
};

class ZRLEBadTile : public ZRLE, public testing::WithParamInterface<BadTileCase> {};

// Each fails the rectangle with -1 and leaves the stream usable for the
// next rectangle.
TEST_P(ZRLEBadTile, FailsAndTheStreamGoesOn) {
  DecoderRig rig(new RFBDecoderZRLE(), kZBitmapFormatBGRA32, 32);
  EXPECT_EQ(decode(rig, GetParam().tiles, ZIntRect{0, 0, 8, 8}), RFBDecoder::kMalformed);
  EXPECT_TRUE(rig.sentinelIsNext());
  ASSERT_EQ(decode(rig, zrle::solid(0x102030, 4), ZIntRect{0, 0, 8, 8}), 0);
  EXPECT_EQ(rig.rgb(7, 7), 0x102030u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZRLEBadTile,
    testing::Values(BadTileCase{"RunPastTheTile", zrle::plainRuns({{0x1, 65}}, 4)},
                    BadTileCase{"LongRunPastTheTile", zrle::plainRuns({{0x1, 60000}}, 4)},
                    BadTileCase{"PaletteRunPastTheTile", zrle::paletteRuns({0x1, 0x2}, {{1, 70}}, 4)},
                    BadTileCase{"PaletteRunIndexPastThePalette", zrle::paletteRuns({0x1, 0x2}, {{2, 64}}, 4)},
                    BadTileCase{"PackedIndexPastThePalette",
                                zrle::packed({0x1, 0x2, 0x3}, std::vector<uint8_t>(64, 3), 8, 4)},
                    BadTileCase{"PackedByteIndexPastThePalette",
                                zrle::packed(std::vector<uint32_t>(17, 0x5), std::vector<uint8_t>(64, 100), 8, 4)},
                    BadTileCase{"RawTileCutShort", Bytes{0, 1, 2, 3}},
                    BadTileCase{"SolidWithoutItsPixel", Bytes{1, 9}},
                    BadTileCase{"PaletteCutShort", Bytes{5, 1, 2, 3}},
                    BadTileCase{"RunsEndBeforeTheTileIsFull", zrle::plainRuns({{0x1, 10}}, 4)},
                    BadTileCase{"NoTileAtAll", Bytes{}}),
    [](const testing::TestParamInfo<BadTileCase>& info) { return info.param.name; });

// Tiles that inflate to more than a rectangle can need are cut off: the
// stream is broken from then on.
TEST_F(ZRLE, InflatedDataFarPastTheRectangleFails) {
  DecoderRig rig(new RFBDecoderZRLE(), kZBitmapFormatBGRA32, 32);
  Bytes tiles = zrle::solid(0x1, 4);
  tiles.resize(64 * 1024, 0);
  EXPECT_EQ(decode(rig, tiles, ZIntRect{0, 0, 2, 2}), RFBDecoder::kMalformed);
}

}  // namespace

namespace {

struct PackedSizesCase {
  const char* name;
  ZBitmapFormat format;
  uint8_t bitsPerPixel;
  uint32_t bytesPerPixel;
  uint32_t mask;
};

class ZRLEPackedSizes : public ZRLE, public testing::WithParamInterface<PackedSizesCase> {};

// Every tile width and many heights, with the tiles at the rectangle's right
// and bottom edges cut, for palettes at and between each index width.
TEST_P(ZRLEPackedSizes, EveryWidthAndPaletteSize) {
  const PackedSizesCase& param = GetParam();
  DecoderRig rig(new RFBDecoderZRLE(), param.format, param.bitsPerPixel, 130, 130);
  for (const uint32_t size : {2u, 3u, 4u, 5u, 16u, 17u, 127u}) {
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < size; ++i) palette.push_back(patternAt(i, size) & param.mask);
    for (int64_t cut = 1; cut <= 64; ++cut) {
      const int64_t cutHeight = 1 + (cut * 37) % 64;
      const ZIntRect rect{1, 2, 64 + cut, 64 + cutHeight};
      std::vector<std::vector<uint8_t>> indices;
      Bytes tiles;
      for (int tile = 0; tile < 4; ++tile) {
        const int64_t width = tile % 2 == 0 ? 64 : cut;
        const int64_t height = tile < 2 ? 64 : cutHeight;
        std::vector<uint8_t> tileIndices;
        for (int64_t i = 0; i < width * height; ++i)
          tileIndices.push_back(static_cast<uint8_t>(patternAt(i, tile + cut, size) % size));
        const Bytes bytes = zrle::packed(palette, tileIndices, static_cast<uint32_t>(width), param.bytesPerPixel);
        tiles.insert(tiles.end(), bytes.begin(), bytes.end());
        indices.push_back(std::move(tileIndices));
      }
      ASSERT_EQ(decode(rig, tiles, rect), 0) << "palette " << size << " cut " << cut;
      ASSERT_TRUE(rig.sentinelIsNext());
      auto want = [&](int64_t x, int64_t y) {
        const int64_t tx = x - rect.x, ty = y - rect.y;
        const int tile = (tx >= 64 ? 1 : 0) + (ty >= 64 ? 2 : 0);
        const int64_t width = tile % 2 == 0 ? 64 : cut;
        return palette[indices[tile][(ty % 64) * width + tx % 64]];
      };
      ASSERT_EQ(rig.mismatches(rect, want, param.mask), 0) << "palette " << size << " cut " << cut;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PixelSizes, ZRLEPackedSizes,
                         testing::Values(PackedSizesCase{"ThreeByteCpixels", kZBitmapFormatBGRA32, 32, 4, 0xFFFFFF},
                                         PackedSizesCase{"SixteenBit", kZBitmapFormatRGB565, 16, 2, 0xFFFF}),
                         [](const testing::TestParamInfo<PackedSizesCase>& info) { return info.param.name; });

// An index past the palette anywhere in the tile, in a whole byte of indices
// or the last, partly used byte of a row, fails the rectangle and draws none
// of the tile.
TEST_F(ZRLE, PackedIndexPastThePaletteAnywhereFailsTheTile) {
  for (const uint32_t size : {3u, 5u, 9u, 17u, 127u}) {
    const std::vector<uint32_t> palette(size, 0x445566);
    for (const int64_t width : {1, 7, 13, 64}) {
      for (const int64_t at : {int64_t{0}, width - 1, width * 5 - 1}) {
        DecoderRig rig(new RFBDecoderZRLE(), kZBitmapFormatBGRA32, 32);
        DeflateStream stream;
        std::vector<uint8_t> indices(static_cast<size_t>(width * 5), 0);
        indices[static_cast<size_t>(at)] = static_cast<uint8_t>(size == 127 ? 127 : size);
        const ZIntRect rect{0, 0, width, 5};
        EXPECT_EQ(rig.decode(lengthPrefixed(stream.push(zrle::packed(palette, indices, static_cast<uint32_t>(width), 4))),
                             rect),
                  RFBDecoder::kMalformed)
            << "palette " << size << " width " << width << " at " << at;
        EXPECT_EQ(rig.mismatches(rect, [&](int64_t, int64_t) { return rig.untouched(); }), 0);
      }
    }
  }
}

}  // namespace
