// What a fragment's colour does to the target: the conversion to bytes, the
// blend modes the engine uses and the whole factor table, in integers.

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "RasterTestSupport.h"

using namespace raster_test;

namespace {

constexpr int64_t kSide = 4;

// A quad over the whole target in one colour, through `blend`.
void drawColor(const ZSmartPtr<MTLTexture>& target, SMFloat4 color, const Blend& blend) {
  const auto p = pipeline("raster_test_uniform_color", blend);
  SMDrawCommand d = draw(p,
                         {at(0, 0, kSide, kSide), at(kSide, 0, kSide, kSide), at(kSide, kSide, kSide, kSide),
                          at(0, 0, kSide, kSide), at(kSide, kSide, kSide, kSide), at(0, kSide, kSide, kSide)},
                         kSide, kSide);
  setFragmentColor(d, color.x, color.y, color.z, color.w);
  run(pass(target, {d}));
}

// The blend rule written out: weights in 0…255, d' = min(255, (s·Fs + d·Fd +
// 127) / 255).
int weightOf(MTLBlendFactor factor, int sa, int da) {
  switch (factor) {
    case MTLBlendFactor::Zero: return 0;
    case MTLBlendFactor::One: return 255;
    case MTLBlendFactor::SourceAlpha: return sa;
    case MTLBlendFactor::OneMinusSourceAlpha: return 255 - sa;
    case MTLBlendFactor::DestinationAlpha: return da;
    case MTLBlendFactor::OneMinusDestinationAlpha: return 255 - da;
  }
  return -1;
}

int blendByHand(int s, int fs, int d, int fd) { return std::min(255, (s * fs + d * fd + 127) / 255); }

uint8_t unorm(float x) { return static_cast<uint8_t>(std::floor(std::clamp(x, 0.0f, 1.0f) * 255.0 + 0.5)); }

TEST(RasteriserBlendTest, OutputsBecomeBytesByRoundingHalfUp) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float value;
    uint8_t byte;
  };
  // floor(clamp(x)·255 + ½).
  const Case cases[] = {{0, 0},      {1, 255},   {0.5f, 128}, {0.498f, 127}, {1.0f / 255, 1},
                        {1.5f, 255}, {-0.5f, 0}, {nan, 0},    {0.002f, 1},   {0.0019f, 0}};
  for (const Case& c : cases) {
    const auto target = texture(MTLPixelFormat::BGRA8Unorm, kSide, kSide);
    drawColor(target, {c.value, 0, 0, 1}, {});
    EXPECT_EQ(pixel(target.get(), 1, 1).r, c.byte) << c.value;
  }
}

TEST(RasteriserBlendTest, EngineModesMatchTheirIntegerFormulas) {
  struct Mode {
    const char* name;
    Blend blend;
  };
  const Mode modes[] = {
      {"off", {}},
      {"source alpha", blendFactors(MTLBlendFactor::SourceAlpha, MTLBlendFactor::OneMinusSourceAlpha)},
      {"premultiplied", blendFactors(MTLBlendFactor::One, MTLBlendFactor::OneMinusSourceAlpha)},
      {"copy", blendFactors(MTLBlendFactor::One, MTLBlendFactor::Zero)},
  };
  std::mt19937 random(7);
  std::uniform_int_distribution<int> anyByte(0, 255);
  for (const Mode& mode : modes) {
    for (int round = 0; round < 40; ++round) {
      const BGRA destination{uint8_t(anyByte(random)), uint8_t(anyByte(random)), uint8_t(anyByte(random)),
                             uint8_t(anyByte(random))};
      // The premultiplied mode gets premultiplied colour (no channel above
      // alpha), as the engine's shaders give it.
      const bool premultiplied = std::string(mode.name) == "premultiplied";
      const int alpha = anyByte(random);
      auto channel = [&] { return (premultiplied ? anyByte(random) * alpha / 255 : anyByte(random)) / 255.0f; };
      const float r = channel(), g = channel(), b = channel();
      const SMFloat4 source{r, g, b, alpha / 255.0f};
      const auto target = texture(MTLPixelFormat::BGRA8Unorm, kSide, kSide);
      fill(target.get(), destination);
      drawColor(target, source, mode.blend);
      const int s[4] = {unorm(source.x), unorm(source.y), unorm(source.z), unorm(source.w)};
      const int d[4] = {destination.r, destination.g, destination.b, destination.a};
      int expected[4];
      for (int c = 0; c < 4; ++c) {
        const std::string name = mode.name;
        if (name == "off" || name == "copy")
          expected[c] = s[c];
        else if (name == "source alpha")
          expected[c] =
              c < 3 ? (s[c] * s[3] + d[c] * (255 - s[3]) + 127) / 255 : (s[3] * s[3] + d[3] * (255 - s[3]) + 127) / 255;
        else
          expected[c] = s[c] + (d[c] * (255 - s[3]) + 127) / 255;
      }
      const BGRA got = pixel(target.get(), 2, 3);
      EXPECT_EQ(got, (BGRA{uint8_t(expected[2]), uint8_t(expected[1]), uint8_t(expected[0]), uint8_t(expected[3])}))
          << mode.name << " round " << round;
    }
  }
}

TEST(RasteriserBlendTest, PremultipliedOverWorkedByHand) {
  // s = (128, 64, 0, 128) from (0.5, 0.25, 0, 0.5); d = (200, 100, 50, 255).
  // d' = s + (d·127 + 127) / 255: 128 + 100, 64 + 50, 0 + 25, 128 + 127.
  const auto target = texture(MTLPixelFormat::BGRA8Unorm, kSide, kSide);
  fill(target.get(), {50, 100, 200, 255});
  drawColor(target, {0.5f, 0.25f, 0, 0.5f}, blendFactors(MTLBlendFactor::One, MTLBlendFactor::OneMinusSourceAlpha));
  EXPECT_EQ(pixel(target.get(), 0, 0), (BGRA{25, 114, 228, 255}));
}

TEST(RasteriserBlendTest, EveryFactorPairMatchesTheFormula) {
  const MTLBlendFactor factors[] = {MTLBlendFactor::Zero,
                                    MTLBlendFactor::One,
                                    MTLBlendFactor::SourceAlpha,
                                    MTLBlendFactor::OneMinusSourceAlpha,
                                    MTLBlendFactor::DestinationAlpha,
                                    MTLBlendFactor::OneMinusDestinationAlpha};
  const BGRA destination{40, 180, 220, 96};
  const int s[4] = {200, 30, 160, 77};  // r, g, b, a
  const int d[4] = {destination.r, destination.g, destination.b, destination.a};
  for (MTLBlendFactor sourceRGB : factors) {
    for (MTLBlendFactor destinationRGB : factors) {
      // The alpha factors run through the table in the other order, so every
      // factor is tried on alpha too.
      const MTLBlendFactor sourceAlpha = factors[5 - static_cast<int>(destinationRGB)];
      const MTLBlendFactor destinationAlpha = factors[5 - static_cast<int>(sourceRGB)];
      const auto target = texture(MTLPixelFormat::BGRA8Unorm, kSide, kSide);
      fill(target.get(), destination);
      drawColor(target, {s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f, s[3] / 255.0f},
                {true, sourceRGB, destinationRGB, sourceAlpha, destinationAlpha});
      int expected[4];
      for (int c = 0; c < 3; ++c)
        expected[c] = blendByHand(s[c], weightOf(sourceRGB, s[3], d[3]), d[c], weightOf(destinationRGB, s[3], d[3]));
      expected[3] = blendByHand(s[3], weightOf(sourceAlpha, s[3], d[3]), d[3], weightOf(destinationAlpha, s[3], d[3]));
      EXPECT_EQ(pixel(target.get(), 3, 0),
                (BGRA{uint8_t(expected[2]), uint8_t(expected[1]), uint8_t(expected[0]), uint8_t(expected[3])}))
          << int(sourceRGB) << " " << int(destinationRGB);
    }
  }
}

TEST(RasteriserBlendTest, SumsAboveOneSaturate) {
  const auto target = texture(MTLPixelFormat::BGRA8Unorm, kSide, kSide);
  fill(target.get(), {200, 200, 200, 200});
  drawColor(target, {0.8f, 0.2f, 0, 1}, blendFactors(MTLBlendFactor::One, MTLBlendFactor::One));
  // r: 204 + 200 → 255; g: 51 + 200 = 251; b: 0 + 200; a: 255 + 200 → 255.
  EXPECT_EQ(pixel(target.get(), 1, 2), (BGRA{200, 251, 255, 255}));
}

TEST(RasteriserBlendTest, TargetsWithoutAlphaBlendWithAlphaOne) {
  // R8 and RG8 read their missing alpha as 255: with (OneMinusDestinationAlpha,
  // One) the source adds nothing.
  for (MTLPixelFormat format : {MTLPixelFormat::R8Unorm, MTLPixelFormat::RG8Unorm}) {
    const auto target = texture(format, kSide, kSide);
    std::vector<uint8_t> bytes(target->bytesPerRow() * kSide, 90);
    setBytes(target.get(), bytes);
    drawColor(target, {1, 1, 1, 1}, blendFactors(MTLBlendFactor::OneMinusDestinationAlpha, MTLBlendFactor::One));
    EXPECT_EQ(bytesOf(target.get()), bytes);
    drawColor(target, {1, 1, 1, 1}, blendFactors(MTLBlendFactor::DestinationAlpha, MTLBlendFactor::One));
    EXPECT_EQ(bytesOf(target.get()), std::vector<uint8_t>(bytes.size(), 255));
  }
}

}  // namespace
