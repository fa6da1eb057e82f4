// Texture reads of shader functions: nearest at texel edges, linear with 8-bit
// fractions, and what each texture format reads as.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "RasterTestSupport.h"

using namespace raster_test;

namespace {

ZSmartPtr<MTLTexture> textureWith(MTLPixelFormat format, int64_t width, int64_t height,
                                  const std::vector<uint8_t>& bytes) {
  ZSmartPtr<MTLTexture> t = texture(format, width, height);
  t->replaceRegion(MTLRegionMake2D(0, 0, width, height), 0, bytes.data(), t->bytesPerRow());
  return t;
}

void expectFloat4(const SMFloat4& actual, const SMFloat4& expected, const char* what) {
  EXPECT_EQ(actual.x, expected.x) << what;
  EXPECT_EQ(actual.y, expected.y) << what;
  EXPECT_EQ(actual.z, expected.z) << what;
  EXPECT_EQ(actual.w, expected.w) << what;
}

float byte(int value) { return static_cast<float>(value / 255.0); }

TEST(SamplerTest, NearestTakesTheTexelUnderTheCoordinateClampedToTheEdge) {
  // 2 × 2 RGBA: the red byte tells the texel (10 + 10·column + 100·row).
  const auto t =
      textureWith(MTLPixelFormat::RGBA8Unorm, 2, 2, {10, 0, 0, 255, 20, 0, 0, 255, 110, 0, 0, 255, 120, 0, 0, 255});
  const auto s = sampler(MTLSamplerMinMagFilter::Nearest);
  struct Case {
    float u, v;
    int red;
  };
  const float below = std::nextafter(0.5f, 0.0f);
  const Case cases[] = {{0, 0, 10},        {below, below, 10}, {0.5f, 0, 20},   {0, 0.5f, 110},
                        {0.5f, 0.5f, 120}, {1, 1, 120},        {-0.25f, 0, 10}, {1.5f, 0, 20},
                        {0.25f, 7, 110},   {0.75f, -3, 20},    {below, 1, 110}};
  for (const Case& c : cases) {
    const SMFloat4 out = smSample({t.get(), s.get()}, c.u, c.v);
    EXPECT_EQ(out.x, byte(c.red)) << "u " << c.u << " v " << c.v;
    EXPECT_EQ(out.w, 1.0f);
  }
}

// The linear rule written out: t = u·W − ½ rounded to 1/256, weights 256 − f
// and f per axis, the sum over 255 · 65536.
float linearByHand(const uint8_t* texels, int64_t width, int64_t height, float u, float v) {
  auto fixedOf = [](double t) { return static_cast<int64_t>(std::floor(t * 256 + 0.5)); };
  const int64_t tu = fixedOf(static_cast<double>(u) * width - 0.5), tv = fixedOf(static_cast<double>(v) * height - 0.5);
  const int64_t i = static_cast<int64_t>(std::floor(tu / 256.0)), j = static_cast<int64_t>(std::floor(tv / 256.0));
  const int64_t fu = tu - 256 * i, fv = tv - 256 * j;
  auto texel = [&](int64_t x, int64_t y) {
    x = std::clamp<int64_t>(x, 0, width - 1), y = std::clamp<int64_t>(y, 0, height - 1);
    return static_cast<int64_t>(texels[y * width + x]);
  };
  const int64_t sum = (256 - fu) * (256 - fv) * texel(i, j) + fu * (256 - fv) * texel(i + 1, j) +
                      (256 - fu) * fv * texel(i, j + 1) + fu * fv * texel(i + 1, j + 1);
  return static_cast<float>(sum / (255.0 * 65536.0));
}

TEST(SamplerTest, LinearWeighsTheFourTexelsWithEightBitFractions) {
  const uint8_t texels[] = {0, 200, 100, 255};
  const auto t = textureWith(MTLPixelFormat::R8Unorm, 2, 2, {texels, texels + 4});
  const auto s = sampler(MTLSamplerMinMagFilter::Linear);
  // Worked by hand: at texel centres (¼, ¾) a texel alone; at ½ an even mix.
  struct HandCase {
    float u, v, value;
  };
  const HandCase hand[] = {
      {0.25f, 0.25f, byte(0)},
      {0.75f, 0.25f, byte(200)},
      {0.25f, 0.75f, byte(100)},
      {0.75f, 0.75f, byte(255)},
      {0.5f, 0.25f, byte(100)},                                                           // (0 + 200) / 2
      {0.5f, 0.5f, static_cast<float>((0 + 200 + 100 + 255) * 16384 / (255.0 * 65536))},  // a quarter each
      {0, 0, byte(0)},                                                                    // clamped to the edge
      {1, 1, byte(255)},
  };
  for (const HandCase& c : hand)
    EXPECT_EQ(smSample({t.get(), s.get()}, c.u, c.v).x, c.value) << "u " << c.u << " v " << c.v;
  // Quarter and eighth positions and ones between 1/256 steps, against the
  // rule written out.
  const float positions[] = {0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1, 0.3f, 0.5f + 1.0f / 1024};
  for (float u : positions)
    for (float v : positions)
      EXPECT_EQ(smSample({t.get(), s.get()}, u, v).x, linearByHand(texels, 2, 2, u, v)) << "u " << u << " v " << v;
}

TEST(SamplerTest, LinearOnATwoByOneTextureMixesAlongItsRow) {
  const uint8_t texels[] = {10, 20};
  const auto t = textureWith(MTLPixelFormat::R8Unorm, 2, 1, {texels, texels + 2});
  const auto s = sampler(MTLSamplerMinMagFilter::Linear);
  struct Case {
    float u, v, value;
  };
  const Case cases[] = {
      {0.25f, 0.5f, byte(10)},
      {0.5f, 0.5f, byte(15)},
      // u = ⅜: t = ¼, so weights 192 and 64 of 256: (10·192 + 20·64) / 256 = 12.5.
      {0.375f, 0.5f, static_cast<float>(12.5 / 255)},
      {0.5f, 0.0f, byte(15)},
      {0.5f, 1.0f, byte(15)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(smSample({t.get(), s.get()}, c.u, c.v).x, c.value) << "u " << c.u << " v " << c.v;
    EXPECT_EQ(smSample({t.get(), s.get()}, c.u, c.v).x, linearByHand(texels, 2, 1, c.u, c.v));
  }
}

TEST(SamplerTest, FormatsReadAsTheirChannels) {
  const auto nearest = sampler(MTLSamplerMinMagFilter::Nearest);
  auto sampleOne = [&](MTLPixelFormat format, int64_t width, const std::vector<uint8_t>& bytes, float u) {
    const auto t = textureWith(format, width, 1, bytes);
    return smSample({t.get(), nearest.get()}, u, 0.5f);
  };
  expectFloat4(sampleOne(MTLPixelFormat::R8Unorm, 1, {51}, 0.5f), {byte(51), 0, 0, 1}, "R8");
  expectFloat4(sampleOne(MTLPixelFormat::RG8Unorm, 1, {51, 102}, 0.5f), {byte(51), byte(102), 0, 1}, "RG8");
  expectFloat4(sampleOne(MTLPixelFormat::RGBA8Unorm, 1, {1, 2, 3, 4}, 0.5f), {byte(1), byte(2), byte(3), byte(4)},
               "RGBA8");
  expectFloat4(sampleOne(MTLPixelFormat::BGRA8Unorm, 1, {1, 2, 3, 4}, 0.5f), {byte(3), byte(2), byte(1), byte(4)},
               "BGRA8");
  // A pair Cb Y0 Cr Y1 = 10 20 30 40: (Cr, Y, Cb).
  expectFloat4(sampleOne(MTLPixelFormat::BGRG422, 2, {10, 20, 30, 40}, 0.25f), {byte(30), byte(20), byte(10), 1},
               "422 left");
  expectFloat4(sampleOne(MTLPixelFormat::BGRG422, 2, {10, 20, 30, 40}, 0.75f), {byte(30), byte(40), byte(10), 1},
               "422 right");
  const float depth = 0.625f;
  std::vector<uint8_t> depthBytes(4);
  std::memcpy(depthBytes.data(), &depth, 4);
  expectFloat4(sampleOne(MTLPixelFormat::Depth32Float, 1, depthBytes, 0.5f), {depth, 0, 0, 1}, "depth");
}

TEST(SamplerTest, LinearOverPackedPixelsWeighsTheDecodedPixels) {
  // Pixels (Cr, Y, Cb) = (30, 20, 10) and (30, 40, 10): halfway Y is 30.
  const auto t = textureWith(MTLPixelFormat::BGRG422, 2, 1, {10, 20, 30, 40});
  const auto s = sampler(MTLSamplerMinMagFilter::Linear);
  expectFloat4(smSample({t.get(), s.get()}, 0.5f, 0.5f), {byte(30), byte(30), byte(10), 1}, "422 linear");
}

TEST(SamplerTest, MissingTextureOrSamplerReadsZero) {
  const auto t = textureWith(MTLPixelFormat::R8Unorm, 1, 1, {255});
  const auto s = sampler(MTLSamplerMinMagFilter::Nearest);
  expectFloat4(smSample({nullptr, s.get()}, 0.5f, 0.5f), {0, 0, 0, 0}, "no texture");
  expectFloat4(smSample({t.get(), nullptr}, 0.5f, 0.5f), {0, 0, 0, 0}, "no sampler");
}

TEST(SamplerTest, NonFiniteCoordinatesReadEdgeTexels) {
  const auto t = textureWith(MTLPixelFormat::R8Unorm, 2, 1, {10, 20});
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (auto filter : {MTLSamplerMinMagFilter::Nearest, MTLSamplerMinMagFilter::Linear}) {
    const auto s = sampler(filter);
    EXPECT_EQ(smSample({t.get(), s.get()}, nan, nan).x, byte(10));
    EXPECT_EQ(smSample({t.get(), s.get()}, inf, 0.5f).x, byte(20));
    EXPECT_EQ(smSample({t.get(), s.get()}, -inf, 0.5f).x, byte(10));
    EXPECT_EQ(smSample({t.get(), s.get()}, 1e30f, -1e30f).x, byte(20));
  }
}

}  // namespace
