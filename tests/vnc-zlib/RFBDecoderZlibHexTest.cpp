// ZlibHex tiles from the scripted server's encoder, and the Mac region
// lists (one complete zlib stream per rectangle).

#include "app/vnc/RFBDecoderZlibHex.h"

#include <gtest/gtest.h>

#include "app/vnc/RFBDecoderZlib.h"
#include "tests/vnc-zlib/ZlibDecoderRig.h"

namespace {

using namespace zlib_decoder_test;
using fakerfb::RegionRecord;
using fakerfb::ZlibHexWriter;

std::vector<uint32_t> tilePixels(const ZIntRect& tile, uint32_t seed, uint32_t bytesPerPixel) {
  std::vector<uint32_t> pixels;
  for (int64_t y = tile.y; y < tile.y + tile.height; ++y)
    for (int64_t x = tile.x; x < tile.x + tile.width; ++x) pixels.push_back(patternAt(x, y, seed) & wireMask(bytesPerPixel));
  return pixels;
}

class ZlibHexSizes : public testing::TestWithParam<uint32_t> {};

// A 20 × 20 rectangle is four tiles: compressed raw, a compressed body with
// coloured subrectangles, then a plain tile whose uncoloured subrectangle
// takes the foreground the compressed body left, then a compressed raw tile
// again on the same stream.
TEST_P(ZlibHexSizes, TilesOfEveryKind) {
  const uint32_t bytes = GetParam();
  const ZBitmapFormat format = bytes == 4 ? kZBitmapFormatBGRA32 : kZBitmapFormatRGB565;
  DecoderRig rig(new RFBDecoderZlibHex(), format, static_cast<uint8_t>(bytes * 8));
  ZlibHexWriter writer;
  const uint32_t mask = wireMask(bytes);
  const uint32_t background = 0x11223344 & mask, coloured = 0x55667788 & mask, other = 0x01020304 & mask;
  const ZIntRect tiles[] = {{0, 0, 16, 16}, {16, 0, 4, 16}, {0, 16, 16, 4}, {16, 16, 4, 4}};
  const Bytes payload = concat({
      writer.compressedRawTile(tilePixels(tiles[0], 1, bytes), bytes),
      writer.hextileTile(true, &background, nullptr, {{0, 0, 2, 3, true, coloured}, {1, 4, 1, 1, true, other}}, bytes),
      writer.hextileTile(false, &background, nullptr, {{3, 1, 2, 2}}, bytes),
      writer.compressedRawTile(tilePixels(tiles[3], 2, bytes), bytes),
  });
  ASSERT_EQ(rig.decode(payload, ZIntRect{0, 0, 20, 20}), 0);
  EXPECT_TRUE(rig.sentinelIsNext());
  auto stored = [&](uint32_t wire) { return bytes == 1 ? rgb565Of8(static_cast<uint8_t>(wire)) : wire; };
  const uint32_t compare = bytes == 4 ? 0xFFFFFFFF : 0xFFFF;
  EXPECT_EQ(rig.mismatches(tiles[0], [&](int64_t x, int64_t y) { return stored(patternAt(x, y, 1) & mask); }, compare), 0);
  EXPECT_EQ(rig.mismatches(tiles[3], [&](int64_t x, int64_t y) { return stored(patternAt(x, y, 2) & mask); }, compare), 0);
  EXPECT_EQ(rig.stored(16, 0), stored(coloured));
  EXPECT_EQ(rig.stored(17, 2), stored(coloured));
  EXPECT_EQ(rig.stored(17, 4), stored(other));
  EXPECT_EQ(rig.stored(18, 0), stored(background));
  // The plain tile's subrectangle at (3, 1) in the last foreground.
  EXPECT_EQ(rig.stored(3, 17), stored(other));
  EXPECT_EQ(rig.stored(4, 18), stored(other));
  EXPECT_EQ(rig.stored(0, 16), stored(background));
  EXPECT_EQ(rig.decoder()->paintedPixels(0), uint64_t{16 * 16 + 4 * 4});
  EXPECT_EQ(rig.decoder()->paintedPixels(1), uint64_t{4 * 16 + 16 * 4});
}

INSTANTIATE_TEST_SUITE_P(PixelBytes, ZlibHexSizes, testing::Values(1u, 2u, 4u));

// Raw and ZlibRaw together: the pixels come plain from the stream.
TEST(ZlibHex, RawWinsOverZlibRaw) {
  DecoderRig rig(new RFBDecoderZlibHex(), kZBitmapFormatBGRA32, 32);
  ZlibHexWriter writer;
  Bytes tile = writer.rawTile(std::vector<uint32_t>(4, 0x00ABCDEF), 4);
  tile[0] |= RFBDecoderZlibHex::kZlibRaw;
  ASSERT_EQ(rig.decode(tile, ZIntRect{0, 0, 2, 2}), 0);
  EXPECT_TRUE(rig.sentinelIsNext());
  EXPECT_EQ(rig.rgb(1, 1), 0xABCDEFu);
}

struct BadHexCase {
  const char* name;
  Bytes (*tile)(ZlibHexWriter&);
};

class ZlibHexBad : public testing::TestWithParam<BadHexCase> {};

// Compressed tiles that inflate to too little never draw what the work
// buffer held before; a body that ends early, or holds a subrectangle past
// its tile, is refused before the tile is drawn.
TEST_P(ZlibHexBad, FailsWithoutDrawing) {
  DecoderRig rig(new RFBDecoderZlibHex(), kZBitmapFormatBGRA32, 32);
  ZlibHexWriter writer;
  EXPECT_EQ(rig.decode(GetParam().tile(writer), ZIntRect{0, 0, 16, 16}), RFBDecoder::kMalformed);
  EXPECT_EQ(rig.stored(0, 0), rig.untouched());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZlibHexBad,
    testing::Values(
        BadHexCase{"CompressedRawTooShort",
                   [](ZlibHexWriter& w) { return w.compressedRawTile(std::vector<uint32_t>(16 * 15, 7), 4); }},
        BadHexCase{"CompressedRawPastTheTileBuffer",
                   [](ZlibHexWriter& w) { return w.compressedRawTile(std::vector<uint32_t>(1024, 7), 4); }},
        BadHexCase{"PlainSubrectPastTheRight",
                   [](ZlibHexWriter& w) {
                     const uint32_t background = 1;
                     return w.hextileTile(false, &background, nullptr, {{15, 0, 2, 1, true, 2}}, 4);
                   }},
        BadHexCase{"CompressedSubrectPastTheBottom",
                   [](ZlibHexWriter& w) {
                     const uint32_t background = 1;
                     return w.hextileTile(true, &background, nullptr, {{0, 15, 1, 2, true, 2}}, 4);
                   }},
        BadHexCase{"CompressedBodyCutShort",
                   [](ZlibHexWriter& w) {
                     const uint32_t background = 1;
                     Bytes whole = w.hextileTile(false, &background, nullptr, {{0, 0, 1, 1, true, 2}}, 4);
                     whole.resize(whole.size() - 2);
                     fakerfb::DeflateStream stream;
                     const Bytes body(whole.begin() + 1, whole.end());
                     const Bytes deflated = stream.push(body);
                     Bytes tile{static_cast<uint8_t>(whole[0] | 64), 0, static_cast<uint8_t>(deflated.size())};
                     tile.insert(tile.end(), deflated.begin(), deflated.end());
                     return tile;
                   }}),
    [](const testing::TestParamInfo<BadHexCase>& info) { return info.param.name; });

// --- Region lists

RFBDecoderZlib* regionsDecoder() {
  auto* decoder = new RFBDecoderZlib();
  decoder->setKind(RFBDecoderZlib::kKindRegions);
  return decoder;
}

int32_t decodeList(DecoderRig& rig, const fakerfb::RegionList& list) {
  return rig.decode(list.payload, ZIntRect{list.x, list.y, list.width, 0});
}

TEST(ZlibRegions, EveryRecordTypeAt32Bits) {
  DecoderRig rig(regionsDecoder(), kZBitmapFormatBGRA32, 32);
  RegionRecord pixels{2, 3, 4, 2, RFBDecoderZlib::kRegionPixels};
  for (int i = 0; i < 8; ++i) pixels.pixels.push_back(0x00100000u * i + 0x0F);
  RegionRecord fill{10, 10, 5, 5, RFBDecoderZlib::kRegionFill, {0x00445566}};
  RegionRecord masked{20, 0, 3, 3, RFBDecoderZlib::kRegionMasked};
  masked.mask = {true, false, true, false, true, false, false, false, true};
  masked.pixels = {0x00AA0001, 0x00AA0002, 0x00AA0003, 0x00AA0004};
  RegionRecord two{30, 0, 4, 1, RFBDecoderZlib::kRegionTwoColours};
  two.mask = {true, false, false, true};
  two.colour0 = 0x00000011;
  two.colour1 = 0x00220000;
  RegionRecord unknown{0, 0, 50, 50, 0x12345678};
  RegionRecord last{40, 40, 1, 1, RFBDecoderZlib::kRegionFill, {0x00778899}};
  const fakerfb::RegionList list = fakerfb::regionList({pixels, fill, masked, unknown, two, last}, 4);
  ASSERT_EQ(decodeList(rig, list), 0);
  EXPECT_TRUE(rig.sentinelIsNext());
  EXPECT_EQ(rig.mismatches(ZIntRect{2, 3, 4, 2}, [&](int64_t x, int64_t y) { return pixels.pixels[(y - 3) * 4 + x - 2]; },
                           0xFFFFFF),
            0);
  EXPECT_EQ(rig.mismatches(ZIntRect{10, 10, 5, 5}, [](int64_t, int64_t) { return 0x445566u; }, 0xFFFFFF), 0);
  EXPECT_EQ(rig.rgb(20, 0), 0xAA0001u);
  EXPECT_EQ(rig.rgb(21, 0), kStart32);
  EXPECT_EQ(rig.rgb(22, 0), 0xAA0002u);
  EXPECT_EQ(rig.rgb(21, 1), 0xAA0003u);
  EXPECT_EQ(rig.rgb(22, 2), 0xAA0004u);
  EXPECT_EQ(rig.rgb(30, 0), 0x220000u);
  EXPECT_EQ(rig.rgb(31, 0), 0x000011u);
  EXPECT_EQ(rig.rgb(33, 0), 0x220000u);
  EXPECT_EQ(rig.rgb(40, 40), 0x778899u);
  EXPECT_EQ(rig.rgb(0, 0), kStart32);
  const ZIntRect dirty = rig.frameBuffer()->dirtyRect();
  EXPECT_EQ(dirty.x, 2);
  EXPECT_EQ(dirty.x + dirty.width, 41);
}

TEST(ZlibRegions, SixteenBitMaskedRecordsStoreTheirPixels) {
  DecoderRig rig(regionsDecoder(), kZBitmapFormatRGB565, 16);
  RegionRecord masked{5, 5, 2, 2, RFBDecoderZlib::kRegionMasked};
  masked.mask = {false, true, true, false};
  masked.pixels = {0xF81F, 0x07E0};
  RegionRecord two{0, 0, 2, 1, RFBDecoderZlib::kRegionTwoColours};
  two.mask = {true};
  two.colour0 = 0x1111;
  two.colour1 = 0x2222;
  ASSERT_EQ(decodeList(rig, fakerfb::regionList({masked, two}, 2)), 0);
  EXPECT_EQ(rig.stored(5, 5), kStart16);
  EXPECT_EQ(rig.stored(6, 5), 0xF81Fu);
  EXPECT_EQ(rig.stored(5, 6), 0x07E0u);
  EXPECT_EQ(rig.stored(0, 0), 0x2222u);
  EXPECT_EQ(rig.stored(1, 0), 0x1111u);
}

TEST(ZlibRegions, NoRecordsInflatesAndDrawsNothing) {
  DecoderRig rig(regionsDecoder(), kZBitmapFormatBGRA32, 32);
  fakerfb::RegionList list = fakerfb::regionList({RegionRecord{0, 0, 8, 8, RFBDecoderZlib::kRegionFill, {1}}}, 4);
  list.x = 0;
  ASSERT_EQ(decodeList(rig, list), 0);
  EXPECT_TRUE(rig.sentinelIsNext());
  EXPECT_EQ(rig.stored(0, 0), kStart32);
}

struct BadListCase {
  const char* name;
  uint16_t extraRecords;
  RegionRecord record;
};

class ZlibRegionsBad : public testing::TestWithParam<BadListCase> {};

// Records past the inflated data, or outside the frame buffer, are refused.
TEST_P(ZlibRegionsBad, Refused) {
  DecoderRig rig(regionsDecoder(), kZBitmapFormatBGRA32, 32);
  fakerfb::RegionList list = fakerfb::regionList({GetParam().record}, 4);
  list.x = static_cast<uint16_t>(list.x + GetParam().extraRecords);
  EXPECT_EQ(decodeList(rig, list), RFBDecoder::kMalformed);
  EXPECT_TRUE(rig.sentinelIsNext());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZlibRegionsBad,
    testing::Values(BadListCase{"MoreRecordsThanData", 1, RegionRecord{0, 0, 2, 2, 0xFFFF0005, {1}}},
                    BadListCase{"PixelsPastTheData", 0, RegionRecord{0, 0, 2, 2, 0, {1, 2, 3}}},
                    BadListCase{"MaskedPixelsPastTheData", 0,
                                RegionRecord{0, 0, 2, 2, 0xFFFF0002, {1}, {true, true, true, true}}},
                    BadListCase{"RecordOutsideTheFrameBuffer", 0, RegionRecord{95, 0, 10, 1, 0xFFFF0005, {1}}}),
    [](const testing::TestParamInfo<BadListCase>& info) { return info.param.name; });

// A stated size far past what the compressed bytes can hold reserves only
// what they can.
TEST(ZlibRegions, StatedSizeIsBoundByTheCompressedLength) {
  DecoderRig rig(regionsDecoder(), kZBitmapFormatBGRA32, 32);
  fakerfb::RegionList list = fakerfb::regionList({RegionRecord{0, 0, 8, 8, RFBDecoderZlib::kRegionFill, {0x00112233}}}, 4);
  list.width = 3000;
  ASSERT_EQ(decodeList(rig, list), 0);
  EXPECT_EQ(rig.rgb(7, 7), 0x112233u);
  EXPECT_LT(rig.source()->workBufferSize(), uint64_t{1} << 20);
}

TEST(ZlibRegions, StatedSizeTooSmallDrawsNothing) {
  DecoderRig rig(regionsDecoder(), kZBitmapFormatBGRA32, 32);
  fakerfb::RegionList list = fakerfb::regionList({RegionRecord{0, 0, 8, 8, RFBDecoderZlib::kRegionFill, {1}}}, 4);
  list.y = 3;
  list.width = 0;
  EXPECT_EQ(decodeList(rig, list), 0);
  EXPECT_EQ(rig.stored(0, 0), kStart32);
}

}  // namespace
