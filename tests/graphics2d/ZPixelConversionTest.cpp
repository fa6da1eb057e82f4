#include "graphics2d/ZPixelConversion.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics2d/ZBitmapCanvas.h"
#include "graphics2d/ZBitmapGeneric.h"

namespace {

// The rules as stated: 565 widens by replicating the top bits, 555 by shifting
// with the low bits zero; both opaque.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16 | 0xFF000000u; }

uint32_t widen565ByTheRule(uint32_t v) {
  const uint32_t r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
  return rgba(r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2);
}

uint32_t widen555ByTheRule(uint32_t v) {
  const uint32_t r = v >> 10 & 31, g = v >> 5 & 31, b = v & 31;
  return rgba(r << 3, g << 3, b << 3);
}

TEST(ZPixelConversionTest, EveryRGB565ValueWidensByReplicationAndNarrowsBack) {
  for (uint32_t v = 0; v <= 0xFFFF; ++v) {
    const auto value = static_cast<uint16_t>(v);
    ASSERT_EQ(zWidenRGB565(value), widen565ByTheRule(v)) << v;
    ASSERT_EQ(zNarrowRGBAToRGB565(zWidenRGB565(value)), value) << v;
    ASSERT_EQ(zNarrowBGRAToRGB565(zSwapRedBlue(zWidenRGB565(value))), value) << v;
  }
  EXPECT_EQ(zWidenRGB565(0xFFFF), 0xFFFFFFFFu);
}

TEST(ZPixelConversionTest, EveryRGB555ValueWidensByShiftingAndNarrowsBackWithoutBit15) {
  for (uint32_t v = 0; v <= 0xFFFF; ++v) {
    const auto value = static_cast<uint16_t>(v);
    ASSERT_EQ(zWidenRGB555(value), widen555ByTheRule(v)) << v;
    ASSERT_EQ(zNarrowRGBAToRGB555(zWidenRGB555(value)), v & 0x7FFF) << v;
    ASSERT_EQ(zNarrowBGRAToRGB555(zSwapRedBlue(zWidenRGB555(value))), v & 0x7FFF) << v;
  }
  EXPECT_EQ(zWidenRGB555(0x7FFF), rgba(248, 248, 248));
}

TEST(ZPixelConversionTest, NarrowingKeepsTheTopBitsWithoutRounding) {
  // 0x07 red, 0xFF green, 0x80 blue: 0, 63, 16 (565) and 0, 31, 16 (555).
  const uint32_t word = rgba(0x07, 0xFF, 0x80);
  EXPECT_EQ(zNarrowRGBAToRGB565(word), 0 << 11 | 63 << 5 | 16);
  EXPECT_EQ(zNarrowRGBAToRGB555(word), 0 << 10 | 31 << 5 | 16);
  // Alpha is dropped.
  EXPECT_EQ(zNarrowRGBAToRGB565(word & 0x00FFFFFFu), zNarrowRGBAToRGB565(word));
}

TEST(ZPixelConversionTest, SwappingTheOrderExchangesBytesZeroAndTwo) {
  EXPECT_EQ(zSwapRedBlue(0x80402010u), 0x80102040u);
  EXPECT_EQ(zSwapRedBlue(zSwapRedBlue(0x12345678u)), 0x12345678u);
}

// The same exhaustive round trip through the canvas: every 16-bit value as a
// 256×256 picture widened into a 32-bit bitmap, then narrowed back.
struct RoundTrip {
  ZBitmapFormat sixteen;
  ZBitmapFormat wide;
};

class ZCanvasRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(ZCanvasRoundTrip, EverySixteenBitValueSurvives) {
  const RoundTrip& c = GetParam();
  const bool is565 = c.sixteen == kZBitmapFormatRGB565;
  std::vector<uint16_t> all(65536);
  for (uint32_t v = 0; v <= 0xFFFF; ++v) all[v] = static_cast<uint16_t>(is565 ? v : v & 0x7FFF);

  ZSmartPtr<ZBitmapGeneric> wide = ZBitmapGeneric::create(c.wide);
  ASSERT_EQ(wide->resize(256, 256), 0);
  ZSmartPtr<ZBitmapCanvas> wideCanvas = ZBitmapCanvas::create(wide.get());
  if (is565) {
    wideCanvas->putPixels16RGB565(all.data(), 256, 256, 512, 0, 0);
  } else {
    wideCanvas->putPixels16RGB555(all.data(), 256, 256, 512, 0, 0);
  }
  for (uint32_t v = 0; v <= 0xFFFF; ++v) {
    const uint32_t expected = is565 ? widen565ByTheRule(v) : widen555ByTheRule(v);
    const uint32_t stored = zLoad32(wide->rowPointer(v >> 8) + (v & 255) * 4);
    ASSERT_EQ(stored, c.wide == kZBitmapFormatRGBA32 ? expected : zSwapRedBlue(expected)) << v;
  }

  ZSmartPtr<ZBitmapGeneric> narrow = ZBitmapGeneric::create(c.sixteen);
  ASSERT_EQ(narrow->resize(256, 256), 0);
  ZSmartPtr<ZBitmapCanvas> narrowCanvas = ZBitmapCanvas::create(narrow.get());
  if (c.wide == kZBitmapFormatRGBA32) {
    narrowCanvas->drawPixels32(wide->data(), 256, 256, wide->bytesPerRow(), 0, 0);
  } else {
    narrowCanvas->putPixels32(wide->data(), 256, 256, wide->bytesPerRow(), 0, 0);
  }
  for (uint32_t v = 0; v <= 0xFFFF; ++v) ASSERT_EQ(zLoad16(narrow->rowPointer(v >> 8) + (v & 255) * 2), all[v]) << v;
}

INSTANTIATE_TEST_SUITE_P(Formats, ZCanvasRoundTrip,
                         testing::Values(RoundTrip{kZBitmapFormatRGB565, kZBitmapFormatRGBA32},
                                         RoundTrip{kZBitmapFormatRGB565, kZBitmapFormatBGRA32},
                                         RoundTrip{kZBitmapFormatRGB555, kZBitmapFormatRGBA32},
                                         RoundTrip{kZBitmapFormatRGB555, kZBitmapFormatBGRA32}));

// putPixels8 of every byte against the BGR233 formulas: red bits 0-2, green
// 3-5, blue 6-7; the RGBA word red << 5 | green << 13 | blue << 22 | 0xFF000000,
// 555 red << 12 | green << 7 | blue << 3, 565 red << 13 | green << 8 | blue << 3.
class ZCanvasEightBit : public testing::TestWithParam<ZBitmapFormat> {};

TEST_P(ZCanvasEightBit, EveryByteFollowsTheFormula) {
  const ZBitmapFormat format = GetParam();
  std::vector<uint8_t> bytes(256);
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(format);
  ASSERT_EQ(bitmap->resize(16, 16), 0);
  ZBitmapCanvas::create(bitmap.get())->putPixels8(bytes.data(), 16, 16, 16, 0, 0);
  for (uint32_t c = 0; c < 256; ++c) {
    const uint32_t red = c & 7, green = c >> 3 & 7, blue = c >> 6;
    const uint8_t* pixel = bitmap->rowPointer(c / 16) + (c % 16) * bitmap->bytesPerPixel();
    switch (format) {
      case kZBitmapFormatRGB555: ASSERT_EQ(zLoad16(pixel), red << 12 | green << 7 | blue << 3) << c; break;
      case kZBitmapFormatRGB565: ASSERT_EQ(zLoad16(pixel), red << 13 | green << 8 | blue << 3) << c; break;
      // Each 32-bit format in its own byte order, as the 8-bit fill stores it.
      case kZBitmapFormatBGRA32: ASSERT_EQ(zLoad32(pixel), blue << 6 | green << 13 | red << 21 | 0xFF000000u) << c; break;
      default: ASSERT_EQ(zLoad32(pixel), red << 5 | green << 13 | blue << 22 | 0xFF000000u) << c;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ZCanvasEightBit,
                         testing::Values(kZBitmapFormatRGBA32, kZBitmapFormatBGRA32, kZBitmapFormatRGB555,
                                         kZBitmapFormatRGB565));

}  // namespace
