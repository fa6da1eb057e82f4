// The MVS pixel stage: the vector transform and converters against their
// scalar twins and against the reference decoder, the fixed points of the
// arithmetic (grey, DC levels, wrapping), the flat colours and the writers of
// every frame-buffer format.

#include <random>

#include "tests/mvs/MVSTestSupport.h"

namespace mvs_test {
namespace {

using Plane = CYDecoderMVS::Plane;

// Levels and factors from small to extreme, so that both the saturating and
// the wrapping steps are reached.
struct RandomBlock {
  uint16_t factors[64];
  int16_t levels[64];
  RandomBlock(std::mt19937& random, int range) {
    std::uniform_int_distribution<int> level(-range, range);
    std::uniform_int_distribution<int> factor(0, 255);
    for (int i = 0; i < 64; ++i) {
      factors[i] = static_cast<uint16_t>(factor(random) * 16);
      levels[i] = static_cast<int16_t>(i < 20 || random() % 3 == 0 ? level(random) : 0);
    }
  }
};

TEST(MVSPixelStage, VectorTransformEqualsScalarAndReference) {
  std::mt19937 random(7);
  for (int range : {4, 40, 127, 2048, 32767}) {
    for (int round = 0; round < 2000; ++round) {
      const RandomBlock block(random, range);
      alignas(16) int16_t scalar[64], vector[64], reference[64];
      CYDecoderMVS::inverseDCTScalar(block.factors, block.levels, scalar);
      CYDecoderMVS::inverseDCTVector(block.factors, block.levels, vector);
      MVSReference::idct(block.factors, block.levels, reference);
      ASSERT_EQ(0, std::memcmp(scalar, vector, sizeof scalar)) << "range " << range << " round " << round;
      ASSERT_EQ(0, std::memcmp(scalar, reference, sizeof scalar)) << "range " << range << " round " << round;
      // Two planes at once: the first as above, the second its reverse.
      int16_t reversed[64];
      for (int i = 0; i < 64; ++i) reversed[i] = block.levels[63 - i];
      alignas(16) int16_t pairFirst[64], pairSecond[64], second[64];
      CYDecoderMVS::inverseDCTPair(block.factors, block.levels, reversed, pairFirst, pairSecond);
      CYDecoderMVS::inverseDCTScalar(block.factors, reversed, second);
      ASSERT_EQ(0, std::memcmp(scalar, pairFirst, sizeof scalar)) << "range " << range << " round " << round;
      ASSERT_EQ(0, std::memcmp(second, pairSecond, sizeof second)) << "range " << range << " round " << round;
    }
  }
}

TEST(MVSPixelStage, VectorConvertersAndWritersEqualScalar) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  for (int round = 0; round < 2000; ++round) {
    Plane samples[3];
    for (auto& plane : samples)
      for (int16_t& v : plane.v) v = static_cast<int16_t>(round % 2 ? sample(random) : sample(random) / 64);
    for (bool redFirst : {true, false}) {
      alignas(16) uint32_t vector[64], scalar[64];
      (redFirst ? CYDecoderMVS::convertBlockRGBX : CYDecoderMVS::convertBlockBGRX)(samples, vector);
      (redFirst ? CYDecoderMVS::convertBlockRGBXScalar : CYDecoderMVS::convertBlockBGRXScalar)(samples, scalar);
      ASSERT_EQ(0, std::memcmp(vector, scalar, sizeof vector)) << round;
      // The direct writer puts the same words at its position and no others.
      std::vector<uint32_t> memory(20 * 12, 0xDEADBEEF);
      (redFirst ? CYDecoderMVS::writeBlockRGBX : CYDecoderMVS::writeBlockBGRX)(
          samples, reinterpret_cast<uint8_t*>(memory.data()), 20 * 4, 5, 3);
      for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 20; ++x) {
          const bool inside = x >= 5 && x < 13 && y >= 3 && y < 11;
          const uint32_t want = inside ? scalar[(y - 3) * 8 + x - 5] : 0xDEADBEEF;
          ASSERT_EQ(memory[static_cast<size_t>(y * 20 + x)], want) << x << "," << y;
        }
      }
    }
  }
}

TEST(MVSPixelStage, ZeroLevelsAreGreyInEveryFormat) {
  struct Case {
    ZBitmapFormat format;
    uint32_t pixel;
  };
  const uint32_t g5 = 129 >> 3;
  for (const Case& c : {Case{kZBitmapFormatBGRA32, kGrey}, Case{kZBitmapFormatRGBA32, kGrey},
                        Case{kZBitmapFormatRGB555, g5 | g5 << 5 | g5 << 10},
                        Case{kZBitmapFormatRGB565, g5 | (129 >> 2) << 5 | g5 << 11}}) {
    SCOPED_TRACE(c.format);
    // A whole block (direct writer) and a 5×8 one (block buffer).
    Target target(16, 8, c.format);
    FakeMVSBitWriter data;
    dctStart(data, 0, 0, 0, 0);
    dctEnd(data);
    dctStart(data, 0, 0, 0, 0);
    dctEnd(data);
    ASSERT_EQ(target.decode(0, 0, 13, 8, basePayload(6, 20, commandsOf({5, 5}), data)), 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        // Past column 12 the start picture stays. The buffered path's
        // fourth byte is the canvas's business: colours only.
        const uint32_t mask = zBitmapBytesPerPixel(c.format) == 4 ? 0xFFFFFF : 0xFFFF;
        const uint32_t want = x >= 13 ? target.at(15, 0) : c.pixel;
        ASSERT_EQ(target.at(x, y) & mask, want & mask) << x << "," << y;
        if (x < 8) {
          ASSERT_EQ(target.at(x, y), c.pixel) << "direct writer, fourth byte 0";
        }
      }
  }
}

TEST(MVSPixelStage, DCLevelGivesItsSample) {
  // samples 128 + q·L/8 with q = 16 at the luma DC.
  for (int level : {-64, -20, -1, 1, 7, 40, 63}) {
    int16_t luma[64] = {};
    luma[0] = static_cast<int16_t>(level);
    const int16_t zero[64] = {};
    alignas(16) int16_t samples[64];
    uint16_t factors[64];
    for (uint16_t& f : factors) f = 16 * 16;
    CYDecoderMVS::inverseDCTVector(factors, luma, samples);
    const double want = 64.0 * 16 * level / 8;
    for (int16_t s : samples) EXPECT_NEAR(s, want, 4) << level;
    (void)zero;
  }
}

TEST(MVSPixelStage, ProductsWrapBeforeTheTransform) {
  // 2048 × 256 is 2^19: a zero in 16 bits, so the block is grey.
  int16_t luma[64] = {};
  luma[0] = 2048;
  uint16_t factors[64];
  for (uint16_t& f : factors) f = 256;
  alignas(16) int16_t wrapped[64], zero[64];
  const int16_t none[64] = {};
  CYDecoderMVS::inverseDCTVector(factors, luma, wrapped);
  CYDecoderMVS::inverseDCTVector(factors, none, zero);
  EXPECT_EQ(0, std::memcmp(wrapped, zero, sizeof zero));
}

TEST(MVSPixelStage, FlatColours) {
  ZSmartPtr<CYDecoderMVS> codec(new CYDecoderMVS());
  struct Case {
    uint32_t y, cb, cr, r, g, b;
  };
  for (const Case& c : {Case{255, 128, 252, 255, 166, 255}, Case{0, 0, 0, 0, 135, 0}, Case{128, 128, 128, 128, 128, 128},
                        Case{255, 255, 255, 255, 121, 255}}) {
    const uint32_t rgbx = codec->colourRGBX(c.y, c.cb, c.cr);
    EXPECT_EQ(rgbx & 255, c.r) << c.y << " " << c.cb << " " << c.cr;
    EXPECT_EQ(rgbx >> 8 & 255, c.g);
    EXPECT_EQ(rgbx >> 16 & 255, c.b);
    EXPECT_EQ(rgbx >> 24, 0xFFu);
    EXPECT_EQ(codec->colourBGRX(c.y, c.cb, c.cr), zSwapRedBlue(rgbx));
  }
}

TEST(MVSPixelStage, UnservedFormatDrawsNothing) {
  Target target(16, 16);
  ZSmartPtr<ZBitmap> bitmap = target.frameBuffer->bitmap() ? ZSmartPtr<ZBitmap>(target.frameBuffer->bitmap()) : nullptr;
  ASSERT_TRUE(bitmap);
  const std::vector<uint32_t> before = target.pixels();
  bitmap->setPixelFormat(4);
  FakeMVSBitWriter data;
  EXPECT_EQ(target.decode(0, 0, 16, 16, basePayload(6, 20, commandsOf({0, 0, 0, 0}), data)), -1);
  bitmap->setPixelFormat(kZBitmapFormatBGRA32);
  EXPECT_EQ(target.pixels(), before);
}

// The same payloads in every format: the 16-bit and RGBA pictures are the
// BGRA one narrowed or swapped, on the direct and the buffered path alike.
TEST(MVSPixelStage, EveryFormatShowsTheSamePicture) {
  FakeMVSEncoder::Picture picture{40, 24, {}};
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x)
      picture.rgb.push_back(static_cast<uint32_t>((x * 6) << 16 | (y * 10) << 8 | ((x * y) & 255)));
  FakeMVSEncoder encoder;
  const Payload base = encoder.basePayload(picture, {0, 0, 37, 21});
  const Payload refinement = encoder.refinementPayload();
  Target bgra(40, 24);
  ASSERT_EQ(bgra.decode(0, 0, 37, 21, base), 0);
  ASSERT_EQ(bgra.decode(0, 0, 37, 21, refinement), 0);
  for (ZBitmapFormat format : {kZBitmapFormatRGBA32, kZBitmapFormatRGB555, kZBitmapFormatRGB565}) {
    SCOPED_TRACE(format);
    Target target(40, 24, format);
    ASSERT_EQ(target.decode(0, 0, 37, 21, base), 0);
    ASSERT_EQ(target.decode(0, 0, 37, 21, refinement), 0);
    for (int y = 0; y < 21; ++y) {
      for (int x = 0; x < 37; ++x) {
        const uint32_t word = bgra.at(x, y);
        const uint32_t r = word >> 16 & 255, g = word >> 8 & 255, b = word & 255;
        uint32_t want = 0;
        if (format == kZBitmapFormatRGBA32) want = r | g << 8 | b << 16;
        if (format == kZBitmapFormatRGB555) want = b >> 3 | (g >> 3) << 5 | (r >> 3) << 10;
        if (format == kZBitmapFormatRGB565) want = b >> 3 | (g >> 2) << 5 | (r >> 3) << 11;
        uint32_t got = target.at(x, y);
        if (format == kZBitmapFormatRGBA32) got &= 0xFFFFFF;
        ASSERT_EQ(got, want) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace mvs_test
