#include "graphics2d/ZBitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PlatformBitmapStandIn.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZBitmapImage.h"
#include "graphics2d/ZBitmapPlatform.h"

namespace {

std::string describe(const ZBitmap* bitmap) { return zUTF8(bitmap->description().get()); }

TEST(ZBitmapGenericTest, ANewBitmapIsEmptyWithDataSizeMinusOne) {
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(kZBitmapFormatRGB565);
  EXPECT_EQ(bitmap->size(), (ZIntSize{0, 0}));
  EXPECT_EQ(bitmap->data(), nullptr);
  EXPECT_EQ(bitmap->dataSize(), -1);
  EXPECT_EQ(bitmap->bytesPerRow(), 0);
  EXPECT_EQ(bitmap->pixelFormat(), kZBitmapFormatRGB565);
  EXPECT_FALSE(bitmap->isFlipped());
}

TEST(ZBitmapGenericTest, CastsAsItselfAndAsABitmapButNotAsAPlatformBitmap) {
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  EXPECT_NE(bitmap->castTo(ZBitmapGeneric::kClassName), nullptr);
  EXPECT_NE(bitmap->castTo(ZBitmap::kClassName), nullptr);
  EXPECT_NE(bitmap->castTo(ZObject::kClassName), nullptr);
  EXPECT_EQ(bitmap->castTo(ZBitmapPlatform::kClassName), nullptr);
  EXPECT_EQ(bitmap->castTo(MBitmapDrawing::kClassName), nullptr);
}

struct BytesPerPixelCase {
  ZBitmapFormat format;
  int64_t bytesPerPixel;
};

class ZBitmapBytesPerPixel : public testing::TestWithParam<BytesPerPixelCase> {};

TEST_P(ZBitmapBytesPerPixel, TwoExactlyForCodesOneAndThree) {
  EXPECT_EQ(ZBitmapGeneric::create(GetParam().format)->bytesPerPixel(), GetParam().bytesPerPixel);
}

INSTANTIATE_TEST_SUITE_P(Codes, ZBitmapBytesPerPixel,
                         testing::Values(BytesPerPixelCase{0, 4}, BytesPerPixelCase{1, 2}, BytesPerPixelCase{2, 4},
                                         BytesPerPixelCase{3, 2}, BytesPerPixelCase{4, 4}, BytesPerPixelCase{5, 4},
                                         BytesPerPixelCase{-1, 4}));

struct ResizeCase {
  ZBitmapFormat format;
  int64_t width, height;
  int64_t bytesPerRow, dataSize;
};

class ZBitmapResize : public testing::TestWithParam<ResizeCase> {};

TEST_P(ZBitmapResize, PadsRowsToEightPixelsAndAddsEightSpareRows) {
  const ResizeCase& c = GetParam();
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(c.format);
  EXPECT_EQ(bitmap->resize(c.width, c.height), 0);
  EXPECT_EQ(bitmap->size(), (ZIntSize{c.width, c.height}));
  EXPECT_EQ(bitmap->bytesPerRow(), c.bytesPerRow);
  EXPECT_EQ(bitmap->dataSize(), c.dataSize);
  ASSERT_NE(bitmap->data(), nullptr);
  // Every byte of the data size is addressable (ASan checks the last one).
  bitmap->data()[c.dataSize - 1] = 1;
  EXPECT_EQ(bitmap->rowPointer(2), bitmap->data() + 2 * c.bytesPerRow);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ZBitmapResize,
                         testing::Values(
                             // 10×3 RGBA32: 16 pixels of 4 bytes a row, 8 + 8 rows.
                             ResizeCase{kZBitmapFormatRGBA32, 10, 3, 64, 64 * 16},
                             ResizeCase{kZBitmapFormatRGB565, 10, 3, 32, 32 * 16},
                             ResizeCase{kZBitmapFormatRGB555, 8, 8, 16, 16 * 16},
                             ResizeCase{kZBitmapFormatBGRA32, 1, 9, 32, 32 * 24}));

TEST(ZBitmapGenericTest, ResizingToTheSameSizeKeepsTheMemoryAndItsContents) {
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  ASSERT_EQ(bitmap->resize(4, 4), 0);
  uint8_t* before = bitmap->data();
  std::memset(before, 0x5A, static_cast<size_t>(bitmap->dataSize()));
  EXPECT_EQ(bitmap->resize(4, 4), 0);
  EXPECT_EQ(bitmap->data(), before);
  EXPECT_EQ(bitmap->data()[17], 0x5A);
}

struct RefusedSize {
  int64_t width, height;
};

class ZBitmapRefusedSize : public testing::TestWithParam<RefusedSize> {};

// Sizes come from peers and files: a byte count that would overflow or that no
// screen needs fails cleanly and leaves the bitmap empty.
TEST_P(ZBitmapRefusedSize, ResizeFailsAndLeavesTheBitmapEmpty) {
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  ASSERT_EQ(bitmap->resize(16, 16), 0);
  EXPECT_EQ(bitmap->resize(GetParam().width, GetParam().height), -1);
  EXPECT_EQ(bitmap->data(), nullptr);
  EXPECT_EQ(bitmap->size(), (ZIntSize{0, 0}));
  EXPECT_EQ(bitmap->dataSize(), 0);
  // Refused the same way with an explicit stride.
  EXPECT_EQ(bitmap->resizeWithStride(GetParam().width, GetParam().height, 0), -1);
  EXPECT_EQ(bitmap->data(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ZBitmapRefusedSize,
                         testing::Values(RefusedSize{-1, 10}, RefusedSize{10, -8}, RefusedSize{kZBitmapMaxSide + 1, 1},
                                         RefusedSize{1, kZBitmapMaxSide + 1},
                                         // 32768 × 32768 × 4 bytes is 4 GiB.
                                         RefusedSize{kZBitmapMaxSide, kZBitmapMaxSide},
                                         RefusedSize{int64_t{1} << 62, int64_t{1} << 62}));

TEST(ZBitmapGenericTest, AnAbsurdStrideIsRefused) {
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  EXPECT_EQ(bitmap->resizeWithStride(4, 4, int64_t{1} << 40), -1);
  EXPECT_EQ(bitmap->data(), nullptr);
  EXPECT_EQ(bitmap->resizeWithStride(4, 4, int64_t{1} << 62), -1);
}

struct StrideCase {
  int64_t width, height, requested;
  int64_t bytesPerRow;
};

class ZBitmapResizeWithStride : public testing::TestWithParam<StrideCase> {};

TEST_P(ZBitmapResizeWithStride, TakesTheLargerOfTheStrideAndTheRowWithoutPadding) {
  const StrideCase& c = GetParam();
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(kZBitmapFormatRGB565);
  EXPECT_EQ(bitmap->resizeWithStride(c.width, c.height, c.requested), 0);
  EXPECT_EQ(bitmap->bytesPerRow(), c.bytesPerRow);
  EXPECT_EQ(bitmap->dataSize(), c.height * c.bytesPerRow);
  EXPECT_EQ(bitmap->size(), (ZIntSize{c.width, c.height}));
}

INSTANTIATE_TEST_SUITE_P(Strides, ZBitmapResizeWithStride,
                         testing::Values(StrideCase{10, 3, 40, 40}, StrideCase{10, 3, 8, 20}, StrideCase{10, 3, -4, 20},
                                         StrideCase{3, 5, 7, 7}));

TEST(ZBitmapGenericTest, CreateWithDataCopiesIntoPaddedMemoryItOwns) {
  std::vector<uint8_t> pixels(12 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i);
  ZSmartPtr<ZBitmapGeneric> bitmap =
      ZBitmapGeneric::createWithData(kZBitmapFormatRGBA32, 3, 3, 12, true, pixels.data(), true);
  ASSERT_TRUE(bitmap);
  EXPECT_NE(bitmap->data(), pixels.data());
  EXPECT_EQ(bitmap->dataSize(), 12 * (8 + 8));
  EXPECT_EQ(bitmap->bytesPerRow(), 12);
  EXPECT_TRUE(bitmap->isFlipped());
  EXPECT_EQ(std::memcmp(bitmap->data(), pixels.data(), pixels.size()), 0);
  bitmap->data()[bitmap->dataSize() - 1] = 0;
  pixels[0] = 99;
  EXPECT_EQ(bitmap->data()[0], 0);
}

TEST(ZBitmapGenericTest, CreateWithDataBorrowsWithoutCopying) {
  std::vector<uint8_t> pixels(8 * 2, 7);
  {
    ZSmartPtr<ZBitmapGeneric> bitmap =
        ZBitmapGeneric::createWithData(kZBitmapFormatRGB565, 3, 2, 8, false, pixels.data(), false);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->data(), pixels.data());
    EXPECT_EQ(bitmap->dataSize(), 16);
    EXPECT_EQ(bitmap->size(), (ZIntSize{3, 2}));
  }
  // The borrowed block is still the caller's (ASan reports a free of it).
  EXPECT_EQ(pixels[15], 7);
}

struct RefusedData {
  ZBitmapFormat format;
  int64_t width, height, bytesPerRow;
  bool nullPixels;
};

class ZBitmapRefusedData : public testing::TestWithParam<RefusedData> {};

TEST_P(ZBitmapRefusedData, CreateWithDataAnswersNull) {
  const RefusedData& c = GetParam();
  std::vector<uint8_t> pixels(64);
  const void* source = c.nullPixels ? nullptr : pixels.data();
  EXPECT_FALSE(ZBitmapGeneric::createWithData(c.format, c.width, c.height, c.bytesPerRow, false, source, true));
  EXPECT_FALSE(ZBitmapGeneric::createWithData(c.format, c.width, c.height, c.bytesPerRow, false, source, false));
}

INSTANTIATE_TEST_SUITE_P(Cases, ZBitmapRefusedData,
                         testing::Values(
                             // A stride shorter than one row would let rows overlap and the last one run past.
                             RefusedData{kZBitmapFormatRGBA32, 4, 2, 15, false},
                             RefusedData{kZBitmapFormatRGB565, 4, 2, 7, false},
                             RefusedData{kZBitmapFormatRGBA32, -1, 2, 16, false},
                             RefusedData{kZBitmapFormatRGBA32, 4, -2, 16, false},
                             RefusedData{kZBitmapFormatRGBA32, 4, 2, 16, true},
                             RefusedData{kZBitmapFormatRGBA32, 4, int64_t{1} << 40, 16, false}));

TEST(ZBitmapGenericTest, CopyHasTheSameFormatSizeStrideAndFlagOverItsOwnPixels) {
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(kZBitmapFormatRGB555);
  ASSERT_EQ(bitmap->resizeWithStride(5, 3, 12), 0);
  bitmap->setFlipped(true);
  for (int64_t i = 0; i < bitmap->dataSize(); ++i) bitmap->data()[i] = static_cast<uint8_t>(i * 7);
  ZSmartPtr<ZBitmap> copy = zCast<ZBitmap>(bitmap->copy());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->castTo(ZBitmapGeneric::kClassName), nullptr);
  EXPECT_EQ(copy->pixelFormat(), kZBitmapFormatRGB555);
  EXPECT_EQ(copy->size(), (ZIntSize{5, 3}));
  EXPECT_EQ(copy->bytesPerRow(), 12);
  EXPECT_TRUE(copy->isFlipped());
  EXPECT_NE(copy->data(), bitmap->data());
  EXPECT_EQ(std::memcmp(copy->data(), bitmap->data(), 36), 0);
}

struct DescriptionCase {
  ZBitmapFormat format;
  int64_t width, height;
  const char* text;
};

class ZBitmapDescription : public testing::TestWithParam<DescriptionCase> {};

TEST_P(ZBitmapDescription, NamesTheFormatSizeAndStride) {
  const DescriptionCase& c = GetParam();
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(c.format);
  ASSERT_EQ(bitmap->resize(c.width, c.height), 0);
  EXPECT_EQ(describe(bitmap.get()), c.text);
}

INSTANTIATE_TEST_SUITE_P(Formats, ZBitmapDescription,
                         testing::Values(DescriptionCase{0, 10, 3, "<ZBitmap RGBA32 10x3 64>"},
                                         DescriptionCase{1, 10, 3, "<ZBitmap RGB555 10x3 32>"},
                                         DescriptionCase{2, 1, 1, "<ZBitmap BGRA32 1x1 32>"},
                                         DescriptionCase{3, 8, 2, "<ZBitmap RGB565 8x2 16>"},
                                         // An unknown code has no name: the null name formats as nothing.
                                         DescriptionCase{9, 2, 2, "<ZBitmap  2x2 32>"}));

// A registered platform bitmap: records the context it is given.
class StandInPlatformBitmap final : public PlatformBitmapStandIn {
 public:
  static constexpr char kClassName[] = "StandInPlatformBitmap";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<StandInPlatformBitmap, PlatformBitmapStandIn>(this, name);
  }
  static ZObject* make() { return new StandInPlatformBitmap(); }

  void setGraphicsContext(ZObject* context) override { m_context = context; }

  ZObject* m_context = nullptr;
};

// In a child process, so the registration stays out of the other tests. The
// stand-in comes before the platform's own bitmap, which this program links.
TEST(ZBitmapTest, CreatePlatformUsesTheRegisteredPlatformBitmapWithContextAndFormat) {
  EXPECT_EXIT(
      {
        ZClassFactory::shared()->registerImplementation(StandInPlatformBitmap::kClassName, ZBitmapPlatform::kClassName,
                                                        &StandInPlatformBitmap::make, 0);
        ZSmartPtr<ZBitmapGeneric> context = ZBitmapGeneric::create(0);
        ZSmartPtr<ZBitmap> bitmap = ZBitmap::createPlatform(kZBitmapFormatBGRA32, context.get());
        auto* platform =
            bitmap ? static_cast<StandInPlatformBitmap*>(bitmap->castTo(StandInPlatformBitmap::kClassName)) : nullptr;
        if (!platform) _exit(10);
        if (platform->m_context != context.get()) _exit(11);
        if (bitmap->pixelFormat() != kZBitmapFormatBGRA32) _exit(12);
        if (!bitmap->castTo(MBitmapDrawing::kClassName)) _exit(13);
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// --- Image export.

ZSmartPtr<ZBitmapGeneric> twoRowBitmap(ZBitmapFormat format, bool flipped) {
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(format);
  EXPECT_EQ(bitmap->resize(2, 2), 0);
  bitmap->setFlipped(flipped);
  for (int64_t y = 0; y < 2; ++y)
    for (int64_t i = 0; i < 2 * bitmap->bytesPerPixel(); ++i)
      bitmap->rowPointer(y)[i] = static_cast<uint8_t>(0x10 * (y + 1) + i);
  return bitmap;
}

TEST(ZBitmapImageTest, A32BitBitmapIsSharedWithItsOwnStrideAndOrder) {
  struct Case {
    ZBitmapFormat format;
    ZImageByteOrder order;
    ZImageAlphaInfo alpha;
    bool bgra;
  };
  for (const Case& c : {Case{kZBitmapFormatRGBA32, ZImageByteOrder::k32Big, ZImageAlphaInfo::kLast, false},
                        Case{kZBitmapFormatBGRA32, ZImageByteOrder::k32Little, ZImageAlphaInfo::kFirst, true}}) {
    ZSmartPtr<ZBitmapGeneric> bitmap = twoRowBitmap(c.format, false);
    ZSmartPtr<ZBitmapImage> image = bitmap->createImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bytes(), bitmap->data());
    EXPECT_EQ(image->width(), 2);
    EXPECT_EQ(image->height(), 2);
    EXPECT_EQ(image->bytesPerRow(), bitmap->bytesPerRow());
    EXPECT_EQ(image->byteOrder(), c.order);
    EXPECT_EQ(image->alphaInfo(), c.alpha);
    EXPECT_EQ(image->isBGRA(), c.bgra);
  }
}

TEST(ZBitmapImageTest, ASharedImageKeepsItsBitmapAlive) {
  ZSmartPtr<ZBitmapImage> image = twoRowBitmap(kZBitmapFormatRGBA32, false)->createImage();
  ASSERT_TRUE(image);
  // The bitmap's last outside reference is gone; ASan reports a read of freed memory.
  EXPECT_EQ(image->row(1)[0], 0x20);
}

TEST(ZBitmapImageTest, AFlippedBitmapExportsItsLastMemoryRowFirst) {
  for (ZBitmapFormat format : {kZBitmapFormatRGBA32, kZBitmapFormatBGRA32}) {
    ZSmartPtr<ZBitmapGeneric> bitmap = twoRowBitmap(format, true);
    ZSmartPtr<ZBitmapImage> image = bitmap->createImage();
    ASSERT_TRUE(image);
    EXPECT_NE(image->bytes(), bitmap->data());
    EXPECT_EQ(image->bytesPerRow(), bitmap->bytesPerRow());
    EXPECT_EQ(std::memcmp(image->row(0), bitmap->rowPointer(1), 8), 0);
    EXPECT_EQ(std::memcmp(image->row(1), bitmap->rowPointer(0), 8), 0);
  }
}

struct WidenCase {
  ZBitmapFormat format;
  uint16_t pixel;
  uint8_t r, g, b;
};

class ZBitmapImageWiden : public testing::TestWithParam<WidenCase> {};

TEST_P(ZBitmapImageWiden, SixteenBitPixelsExportAsOpaqueRGBABytes) {
  const WidenCase& c = GetParam();
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(c.format);
  ASSERT_EQ(bitmap->resize(3, 1), 0);
  for (int i = 0; i < 3; ++i) zStore16(bitmap->data() + i * 2, c.pixel);
  ZSmartPtr<ZBitmapImage> image = bitmap->createImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->bytesPerRow(), 12);
  EXPECT_EQ(image->byteOrder(), ZImageByteOrder::kDefault);
  EXPECT_EQ(image->alphaInfo(), ZImageAlphaInfo::kLast);
  EXPECT_FALSE(image->isBGRA());
  const uint8_t expected[4] = {c.r, c.g, c.b, 255};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(image->row(0) + i * 4, expected, 4), 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Pixels, ZBitmapImageWiden,
                         testing::Values(WidenCase{kZBitmapFormatRGB555, 0x7FFF, 248, 248, 248},
                                         WidenCase{kZBitmapFormatRGB565, 0xFFFF, 255, 255, 255},
                                         WidenCase{kZBitmapFormatRGB565, 0xF800, 255, 0, 0},
                                         WidenCase{kZBitmapFormatRGB555, 0x001F, 0, 0, 248}));

// The flag means the rows are stored bottom-up whatever the pixel size, so a
// 16-bit picture comes out the right way up like a 32-bit one.
TEST(ZBitmapImageTest, AFlipped16BitBitmapExportsItsLastMemoryRowFirst) {
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(kZBitmapFormatRGB565);
  ASSERT_EQ(bitmap->resize(1, 2), 0);
  bitmap->setFlipped(true);
  zStore16(bitmap->rowPointer(0), 0xF800);  // red, the bottom line
  zStore16(bitmap->rowPointer(1), 0x001F);  // blue, the top line
  ZSmartPtr<ZBitmapImage> image = bitmap->createImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(zLoad32(image->row(0)), 0xFFFF0000u);
  EXPECT_EQ(zLoad32(image->row(1)), 0xFF0000FFu);
}

TEST(ZBitmapImageTest, UnknownFormatsAndBitmapsWithoutPixelsGiveNoImage) {
  ZSmartPtr<ZBitmapGeneric> unknown = ZBitmapGeneric::create(4);
  ASSERT_EQ(unknown->resize(2, 2), 0);
  EXPECT_FALSE(unknown->createImage());
  EXPECT_FALSE(ZBitmapGeneric::create(kZBitmapFormatRGBA32)->createImage());
  EXPECT_FALSE(ZBitmapGeneric::create(kZBitmapFormatRGB565)->createImage());
}

}  // namespace
