#include "graphics2d/ZBitmapCanvas.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "PlatformBitmapStandIn.h"
#include "ReadOnlyBitmap.h"
#include "foundation/ZString.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZBitmapPlatform.h"
#include "graphics2d/ZColor.h"

namespace {

constexpr int64_t kWidth = 12;
constexpr int64_t kHeight = 6;
constexpr uint8_t kSentinelByte = 0xAB;
// A pixel the operation leaves as it was.
constexpr int64_t kKeep = -1;

const ZBitmapFormat kAllFormats[] = {kZBitmapFormatRGBA32, kZBitmapFormatBGRA32, kZBitmapFormatRGB555,
                                     kZBitmapFormatRGB565};

// Every byte, padding included, starts as the sentinel so untouched pixels show.
ZSmartPtr<ZBitmapGeneric> makeBitmap(ZBitmapFormat format, int64_t width = kWidth, int64_t height = kHeight) {
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(format);
  EXPECT_EQ(bitmap->resize(width, height), 0);
  if (bitmap->data()) std::memset(bitmap->data(), kSentinelByte, static_cast<size_t>(bitmap->dataSize()));
  return bitmap;
}

uint32_t pixelAt(const ZBitmap* bitmap, int64_t x, int64_t y) {
  const uint8_t* p = bitmap->rowPointer(y) + x * bitmap->bytesPerPixel();
  return bitmap->bytesPerPixel() == 2 ? zLoad16(p) : zLoad32(p);
}

uint32_t sentinel(const ZBitmap* bitmap) { return bitmap->bytesPerPixel() == 2 ? 0xABABu : 0xABABABABu; }

// The pixels of `rect` hold `values` in row order (kKeep: unchanged); every
// pixel outside it is unchanged.
void expectPicture(const ZBitmap* bitmap, const ZIntRect& rect, const std::vector<int64_t>& values) {
  const ZIntSize size = bitmap->size();
  for (int64_t y = 0; y < size.height; ++y) {
    for (int64_t x = 0; x < size.width; ++x) {
      int64_t expected = kKeep;
      if (x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height)
        expected = values[static_cast<size_t>((y - rect.y) * rect.width + (x - rect.x))];
      const uint32_t want = expected == kKeep ? sentinel(bitmap) : static_cast<uint32_t>(expected);
      ASSERT_EQ(pixelAt(bitmap, x, y), want) << "at " << x << "," << y;
    }
  }
}

void expectUntouched(const ZBitmap* bitmap) { expectPicture(bitmap, {}, {}); }

std::vector<int64_t> filled(const ZIntRect& rect, uint32_t value) {
  return std::vector<int64_t>(static_cast<size_t>(rect.width * rect.height), value);
}

// --- Clipping.

struct ClipCase {
  ZIntRect in;
  ZIntRect out;
};

class ZCanvasClipRect : public testing::TestWithParam<ClipCase> {};

// The intersection with the bitmap: a rectangle that hangs off the left keeps
// only its overlapping part, one wholly outside becomes empty.
TEST_P(ZCanvasClipRect, IsTheIntersectionWithTheBitmap) {
  ZSmartPtr<ZBitmapGeneric> bitmap = makeBitmap(kZBitmapFormatRGBA32, 8, 8);
  ZSmartPtr<ZBitmapCanvas> canvas = ZBitmapCanvas::create(bitmap.get());
  ZIntRect rect = GetParam().in;
  canvas->clipRect(rect);
  EXPECT_EQ(rect, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Rects, ZCanvasClipRect,
                         testing::Values(ClipCase{{-5, 2, 10, 10}, {0, 2, 5, 6}}, ClipCase{{9, 0, 4, 4}, {}},
                                         ClipCase{{2, 2, 3, 3}, {2, 2, 3, 3}}, ClipCase{{6, 6, 5, 5}, {6, 6, 2, 2}},
                                         ClipCase{{0, 0, 8, 8}, {0, 0, 8, 8}}, ClipCase{{-10, -10, 5, 5}, {}},
                                         ClipCase{{8, 0, 1, 1}, {}}, ClipCase{{0, 7, 8, 1}, {0, 7, 8, 1}},
                                         ClipCase{{2, 2, -1, 3}, {}}, ClipCase{{2, 2, 3, 0}, {}}));

TEST(ZBitmapCanvasTest, FillsClipToTheIntersection) {
  for (ZBitmapFormat format : kAllFormats) {
    ZSmartPtr<ZBitmapGeneric> bitmap = makeBitmap(format, 8, 8);
    ZSmartPtr<ZBitmapCanvas> canvas = ZBitmapCanvas::create(bitmap.get());
    canvas->fillRect32(0xFFFFFFFF, {9, 0, 4, 4});
    expectUntouched(bitmap.get());
    canvas->fillRect32(0xFFFFFFFF, {-5, 2, 10, 10});
    const ZIntRect written{0, 2, 5, 6};
    const uint32_t white = format == kZBitmapFormatRGB565   ? 0xFFFF
                           : format == kZBitmapFormatRGB555 ? 0x7FFF
                                                            : 0xFFFFFFFF;
    expectPicture(bitmap.get(), written, filled(written, white));
  }
}

// --- Fills.

using Operation = std::function<void(ZBitmapCanvas*)>;

struct FillCase {
  const char* name;
  ZBitmapFormat format;
  Operation fill;  // over kFillRect
  uint32_t stored;
};

constexpr ZIntRect kFillRect{1, 1, 3, 2};

class ZCanvasFill : public testing::TestWithParam<FillCase> {};

TEST_P(ZCanvasFill, StoresThePixelOfTheTargetFormat) {
  const FillCase& c = GetParam();
  ZSmartPtr<ZBitmapGeneric> bitmap = makeBitmap(c.format);
  GetParam().fill(ZBitmapCanvas::create(bitmap.get()).get());
  expectPicture(bitmap.get(), kFillRect, filled(kFillRect, c.stored));
}

Operation fillRect(uint32_t word) {
  return [=](ZBitmapCanvas* canvas) { canvas->fillRect(word, kFillRect); };
}
Operation fillRect32(uint32_t word) {
  return [=](ZBitmapCanvas* canvas) { canvas->fillRect32(word, kFillRect); };
}
Operation fillRectBGRA(uint32_t word) {
  return [=](ZBitmapCanvas* canvas) { canvas->fillRectBGRA(word, kFillRect); };
}
Operation fillRectColor8(uint8_t color) {
  return [=](ZBitmapCanvas* canvas) { canvas->fillRectColor8(color, kFillRect); };
}
Operation fillRect565(uint16_t value) {
  return [=](ZBitmapCanvas* canvas) { canvas->fillRect16RGB565(value, kFillRect); };
}
Operation fillRect555(uint16_t value) {
  return [=](ZBitmapCanvas* canvas) { canvas->fillRect16RGB555(value, kFillRect); };
}

INSTANTIATE_TEST_SUITE_P(Cases, ZCanvasFill,
                         testing::Values(
                             // Opaque red as an RGBA word: bytes 00 00 FF FF in BGRA32, 0xF800 in 565, 0x7C00 in 555.
                             FillCase{"fillRect32_RGBA", 0, fillRect32(0xFF0000FF), 0xFF0000FF},
                             FillCase{"fillRect32_BGRA", 2, fillRect32(0xFF0000FF), 0xFFFF0000},
                             FillCase{"fillRect32_565", 3, fillRect32(0xFF0000FF), 0xF800},
                             FillCase{"fillRect32_555", 1, fillRect32(0xFF0000FF), 0x7C00},
                             // fillRect stores the word as given into both 32-bit formats.
                             FillCase{"fillRect_RGBA", 0, fillRect(0xFF0000FF), 0xFF0000FF},
                             FillCase{"fillRect_BGRA", 2, fillRect(0xFF0000FF), 0xFF0000FF},
                             FillCase{"fillRect_565", 3, fillRect(0xFF0000FF), 0xF800},
                             FillCase{"fillRect_555", 1, fillRect(0xFF0000FF), 0x7C00},
                             // Opaque red as a BGRA word.
                             FillCase{"fillRectBGRA_RGBA", 0, fillRectBGRA(0xFFFF0000), 0xFF0000FF},
                             FillCase{"fillRectBGRA_BGRA", 2, fillRectBGRA(0xFFFF0000), 0xFFFF0000},
                             FillCase{"fillRectBGRA_565", 3, fillRectBGRA(0xFFFF0000), 0xF800},
                             FillCase{"fillRectBGRA_555", 1, fillRectBGRA(0xFFFF0000), 0x7C00},
                             // 0xFF by the 8-bit rule: RGBA word 0xFFC0E0E0 (through the 32-bit fill, so
                             // swapped in BGRA32), 0x7398 and 0xE718.
                             FillCase{"fillRectColor8_RGBA", 0, fillRectColor8(0xFF), 0xFFC0E0E0},
                             FillCase{"fillRectColor8_BGRA", 2, fillRectColor8(0xFF), 0xFFE0E0C0},
                             FillCase{"fillRectColor8_555", 1, fillRectColor8(0xFF), 0x7398},
                             FillCase{"fillRectColor8_565", 3, fillRectColor8(0xFF), 0xE718},
                             // 16-bit colours widen by their own rule, and go into either 16-bit bitmap as given.
                             FillCase{"fillRect565_RGBA", 0, fillRect565(0xF800), 0xFF0000FF},
                             FillCase{"fillRect565_BGRA", 2, fillRect565(0xF800), 0xFFFF0000},
                             FillCase{"fillRect565_green", 0, fillRect565(0x07E0), 0xFF00FF00},
                             FillCase{"fillRect565_565", 3, fillRect565(0xF800), 0xF800},
                             FillCase{"fillRect565_555", 1, fillRect565(0xF800), 0xF800},
                             FillCase{"fillRect555_RGBA", 0, fillRect555(0x7C00), 0xFF0000F8},
                             FillCase{"fillRect555_BGRA", 2, fillRect555(0x7C00), 0xFFF80000},
                             FillCase{"fillRect555_white", 0, fillRect555(0x7FFF), 0xFFF8F8F8},
                             FillCase{"fillRect555_555", 1, fillRect555(0x7C00), 0x7C00},
                             FillCase{"fillRect555_565", 3, fillRect555(0x7C00), 0x7C00}),
                         [](const testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

class ZCanvasFill16Pairs : public testing::TestWithParam<ZIntRect> {};

// Two pixels a store: a leading odd pixel, pairs and a trailing pixel all land
// exactly inside the rectangle.
TEST_P(ZCanvasFill16Pairs, WritesExactlyTheRectangle) {
  for (ZBitmapFormat format : {kZBitmapFormatRGB565, kZBitmapFormatRGB555}) {
    ZSmartPtr<ZBitmapGeneric> bitmap = makeBitmap(format);
    ZBitmapCanvas::create(bitmap.get())->fillRect16RGB565(0x1234, GetParam());
    expectPicture(bitmap.get(), GetParam(), filled(GetParam(), 0x1234));
  }
}

INSTANTIATE_TEST_SUITE_P(Rects, ZCanvasFill16Pairs,
                         testing::Values(ZIntRect{1, 0, 4, 1}, ZIntRect{0, 0, 3, 1}, ZIntRect{1, 0, 1, 1},
                                         ZIntRect{0, 0, 1, 1}, ZIntRect{1, 2, 2, 2}, ZIntRect{3, 1, 9, 5},
                                         ZIntRect{0, 0, kWidth, kHeight}));

TEST(ZBitmapCanvasTest, ClearFillsTheWholeBitmapWithTheColoursWord) {
  ZSmartPtr<ZColor> color = ZColor::create(1, 2, 3, 4);
  const ZIntRect all{0, 0, kWidth, kHeight};
  const std::pair<ZBitmapFormat, uint32_t> cases[] = {
      {kZBitmapFormatRGBA32, 0x04030201}, {kZBitmapFormatBGRA32, 0x04010203}, {kZBitmapFormatRGB565, 0x0000}};
  for (const auto& [format, stored] : cases) {
    ZSmartPtr<ZBitmapGeneric> bitmap = makeBitmap(format);
    ZBitmapCanvas::create(bitmap.get())->clear(color.get());
    expectPicture(bitmap.get(), all, filled(all, stored));
  }
}

TEST(ZBitmapCanvasTest, BitmapsWithoutPixelsOrWithoutACanvasTargetAreNeverWritten) {
  ZSmartPtr<ZBitmapGeneric> empty = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  ZSmartPtr<ZBitmapCanvas> canvas = ZBitmapCanvas::create(empty.get());
  canvas->fillRect32(0xFFFFFFFF, {0, 0, 4, 4});
  const uint32_t word = 0;
  canvas->drawPixels32(&word, 1, 1, 4, 0, 0);
  ZSmartPtr<ZBitmapGeneric> zeroWide = makeBitmap(kZBitmapFormatRGB565, 0, 4);
  ZBitmapCanvas::create(zeroWide.get())->fillRect16RGB565(0xFFFF, {0, 0, 4, 4});
  ZSmartPtr<ZBitmapCanvas> none = ZBitmapCanvas::create(nullptr);
  none->fillRect(0, {0, 0, 1, 1});
  none->clear(ZColor::white().get());
  ZIntRect rect{0, 0, 4, 4};
  none->clipRect(rect);
  EXPECT_EQ(rect, ZIntRect{});
}

// A format changed without a resize leaves rows too short for the new pixel
// size; writing would run into the next row and past the memory.
TEST(ZBitmapCanvasTest, NothingIsWrittenWhenTheRowsDoNotHoldThePixelSize) {
  ZSmartPtr<ZBitmapGeneric> bitmap = makeBitmap(kZBitmapFormatRGB565, 8, 8);
  bitmap->setPixelFormat(kZBitmapFormatRGBA32);
  ZSmartPtr<ZBitmapCanvas> canvas = ZBitmapCanvas::create(bitmap.get());
  canvas->fillRect32(0, {0, 0, 8, 8});
  std::vector<uint32_t> pixels(64);
  canvas->drawPixels32(pixels.data(), 8, 8, 32, 0, 0);
  for (int64_t i = 0; i < bitmap->dataSize(); ++i) ASSERT_EQ(bitmap->data()[i], kSentinelByte) << i;
}

// --- Pixel runs.

struct RunCase {
  const char* name;
  ZBitmapFormat format;
  Operation write;
  ZIntRect rect;
  std::vector<int64_t> pixels;  // empty: nothing written
};

class ZCanvasRun : public testing::TestWithParam<RunCase> {};

TEST_P(ZCanvasRun, WritesThePixelsOfTheTargetFormat) {
  const RunCase& c = GetParam();
  ZSmartPtr<ZBitmapGeneric> bitmap = makeBitmap(c.format);
  c.write(ZBitmapCanvas::create(bitmap.get()).get());
  if (c.pixels.empty()) {
    expectUntouched(bitmap.get());
  } else {
    expectPicture(bitmap.get(), c.rect, c.pixels);
  }
}

constexpr ZIntRect kRun{2, 3, 2, 1};

template <class T>
Operation run(void (ZBitmapCanvas::*op)(const void*, int64_t, int64_t, int64_t, int64_t, int64_t),
              std::vector<T> source, ZIntRect rect = kRun, int64_t stride = -1) {
  return [=](ZBitmapCanvas* canvas) {
    const int64_t bytesPerRow = stride >= 0 ? stride : static_cast<int64_t>(source.size() * sizeof(T)) / rect.height;
    (canvas->*op)(source.data(), rect.width, rect.height, bytesPerRow, rect.x, rect.y);
  };
}

const auto kDraw32 = &ZBitmapCanvas::drawPixels32;
const auto kPut32 = &ZBitmapCanvas::putPixels32;
const auto kCopy32 = &ZBitmapCanvas::copyPixels32;
const auto kPut24 = &ZBitmapCanvas::putPixels24;
const auto kPut565 = &ZBitmapCanvas::putPixels16RGB565;
const auto kPut555 = &ZBitmapCanvas::putPixels16RGB555;
const auto kPut8 = &ZBitmapCanvas::putPixels8;
const auto kPut4 = &ZBitmapCanvas::putPixels4;

Operation mono(std::vector<uint8_t> bits, int64_t width, bool opaque) {
  return [=](ZBitmapCanvas* canvas) {
    canvas->putMonoPixels(bits.data(), width, 1, static_cast<int64_t>(bits.size()), 0, 3, 0xFF0000FF, 0xFF00FF00,
                          opaque);
  };
}

const std::vector<uint32_t> kRGBAWords{0x80402010, 0xFF0000FF};  // bytes 10 20 40 80, then opaque red
const std::vector<uint32_t> kBGRAWords{0x80402010, 0xFFFF0000};  // B 10, G 20, R 40; then opaque red
const std::vector<uint8_t> k24{0x10, 0x20, 0x40, 0xFF, 0x00, 0x80};
constexpr int64_t K = kKeep;

INSTANTIATE_TEST_SUITE_P(
    Cases, ZCanvasRun,
    testing::Values(
        // RGBA32 pixels: copied, swapped, narrowed (top bits kept).
        RunCase{"draw32_RGBA", 0, run(kDraw32, kRGBAWords), kRun, {0x80402010, 0xFF0000FF}},
        RunCase{"draw32_BGRA", 2, run(kDraw32, kRGBAWords), kRun, {0x80102040, 0xFFFF0000}},
        RunCase{"draw32_555", 1, run(kDraw32, kRGBAWords), kRun, {0x0888, 0x7C00}},
        RunCase{"draw32_565", 3, run(kDraw32, kRGBAWords), kRun, {0x1108, 0xF800}},
        // BGRA32 pixels.
        RunCase{"put32_RGBA", 0, run(kPut32, kBGRAWords), kRun, {0x80102040, 0xFF0000FF}},
        RunCase{"put32_BGRA", 2, run(kPut32, kBGRAWords), kRun, {0x80402010, 0xFFFF0000}},
        RunCase{"put32_555", 1, run(kPut32, kBGRAWords), kRun, {0x2082, 0x7C00}},
        RunCase{"put32_565", 3, run(kPut32, kBGRAWords), kRun, {0x4102, 0xF800}},
        // Already in the target's order: copied into both 32-bit formats.
        RunCase{"copy32_RGBA", 0, run(kCopy32, kRGBAWords), kRun, {0x80402010, 0xFF0000FF}},
        RunCase{"copy32_BGRA", 2, run(kCopy32, kRGBAWords), kRun, {0x80402010, 0xFF0000FF}},
        RunCase{"copy32_555", 1, run(kCopy32, kRGBAWords), kRun, {0x0888, 0x7C00}},
        RunCase{"copy32_565", 3, run(kCopy32, kRGBAWords), kRun, {0x1108, 0xF800}},
        // Three bytes copied in order, byte 3 = 0xFF; nothing into 16-bit bitmaps.
        RunCase{"put24_RGBA", 0, run(kPut24, k24), kRun, {0xFF402010, 0xFF8000FF}},
        RunCase{"put24_BGRA", 2, run(kPut24, k24), kRun, {0xFF402010, 0xFF8000FF}},
        RunCase{"put24_555", 1, run(kPut24, k24), kRun, {}}, RunCase{"put24_565", 3, run(kPut24, k24), kRun, {}},
        // 16-bit pixels widen by their own rule or are copied unchanged.
        RunCase{"put565_RGBA", 0, run(kPut565, std::vector<uint16_t>{0xF800, 0x001F}), kRun, {0xFF0000FF, 0xFFFF0000}},
        RunCase{"put565_BGRA", 2, run(kPut565, std::vector<uint16_t>{0xF800, 0x001F}), kRun, {0xFFFF0000, 0xFF0000FF}},
        RunCase{"put565_565", 3, run(kPut565, std::vector<uint16_t>{0xF800, 0x001F}), kRun, {0xF800, 0x001F}},
        RunCase{"put565_555", 1, run(kPut565, std::vector<uint16_t>{0xF800, 0x001F}), kRun, {0xF800, 0x001F}},
        RunCase{"put555_RGBA", 0, run(kPut555, std::vector<uint16_t>{0x7C00, 0x001F}), kRun, {0xFF0000F8, 0xFFF80000}},
        RunCase{"put555_BGRA", 2, run(kPut555, std::vector<uint16_t>{0x7C00, 0x001F}), kRun, {0xFFF80000, 0xFF0000F8}},
        RunCase{"put555_555", 1, run(kPut555, std::vector<uint16_t>{0x7C00, 0x001F}), kRun, {0x7C00, 0x001F}},
        RunCase{"put555_565", 3, run(kPut555, std::vector<uint16_t>{0x7C00, 0x001F}), kRun, {0x7C00, 0x001F}},
        // The 8-bit rule; the RGBA word goes unswapped into BGRA32 too.
        RunCase{"put8_RGBA", 0, run(kPut8, std::vector<uint8_t>{0xFF, 0x07}), kRun, {0xFFC0E0E0, 0xFF0000E0}},
        RunCase{"put8_BGRA", 2, run(kPut8, std::vector<uint8_t>{0xFF, 0x07}), kRun, {0xFFE0E0C0, 0xFFE00000}},
        RunCase{"put8_555", 1, run(kPut8, std::vector<uint8_t>{0xFF, 0x07}), kRun, {0x7398, 0x7000}},
        RunCase{"put8_565", 3, run(kPut8, std::vector<uint8_t>{0xFF, 0x07}), kRun, {0xE718, 0xE000}},
        // The byte 0xF0: grey 240, then black, both opaque.
        RunCase{"put4_RGBA", 0, run(kPut4, std::vector<uint8_t>{0xF0}), kRun, {0xFFF0F0F0, 0xFF000000}},
        RunCase{"put4_BGRA", 2, run(kPut4, std::vector<uint8_t>{0xF0}), kRun, {0xFFF0F0F0, 0xFF000000}},
        RunCase{"put4_555", 1, run(kPut4, std::vector<uint8_t>{0xF0}), kRun, {0x7BDE, 0x0000}},
        RunCase{"put4_565", 3, run(kPut4, std::vector<uint8_t>{0xF0}), kRun, {0xF79E, 0x0000}},
        // An odd width ends on the high nibble of the row's last byte.
        RunCase{"put4_oddWidth",
                0,
                run(kPut4, std::vector<uint8_t>{0x12, 0x3F, 0x45, 0x6F}, {0, 0, 3, 2}),
                {0, 0, 3, 2},
                {0xFF101010, 0xFF202020, 0xFF303030, 0xFF404040, 0xFF505050, 0xFF606060}},
        // 0x80 over eight pixels: only the first is written when not opaque.
        RunCase{"mono_transparent", 0, mono({0x80}, 8, false), {0, 3, 8, 1}, {0xFF0000FF, K, K, K, K, K, K, K}},
        RunCase{"mono_opaque",
                0,
                mono({0x80}, 8, true),
                {0, 3, 8, 1},
                {0xFF0000FF, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00}},
        // Most significant bit leftmost; nine pixels take two bytes.
        RunCase{"mono_bits",
                0,
                mono({0xA5, 0x80}, 9, false),
                {0, 3, 9, 1},
                {0xFF0000FF, K, 0xFF0000FF, K, K, 0xFF0000FF, K, 0xFF0000FF, 0xFF0000FF}},
        RunCase{"mono_BGRA", 2, mono({0x40}, 2, true), {0, 3, 2, 1}, {0xFF00FF00, 0xFFFF0000}},
        RunCase{"mono_565", 3, mono({0x40}, 2, true), {0, 3, 2, 1}, {0x07E0, 0xF800}},
        RunCase{"mono_555", 1, mono({0x40}, 2, true), {0, 3, 2, 1}, {0x03E0, 0x7C00}},
        // Source strides round down: 9 to 8 for 32-bit pixels, 5 to 4 for 16-bit.
        RunCase{"stride32", 0, run(kDraw32, std::vector<uint32_t>{1, 2, 3, 4}, {0, 0, 1, 2}, 9), {0, 0, 1, 2}, {1, 3}},
        RunCase{"stride16", 3, run(kPut565, std::vector<uint16_t>{1, 2, 3, 4}, {0, 0, 1, 2}, 5), {0, 0, 1, 2}, {1, 3}},
        // Runs do not clip: one that leaves the bitmap, or is empty, writes nothing.
        RunCase{"outsideRight", 0, run(kDraw32, kRGBAWords, {kWidth - 1, 0, 2, 1}), {}, {}},
        RunCase{"outsideLeft", 0, run(kPut565, std::vector<uint16_t>{1, 2}, {-1, 0, 2, 1}), {}, {}},
        RunCase{"outsideBottom", 3, run(kPut8, std::vector<uint8_t>{1, 2}, {0, kHeight, 1, 2}), {}, {}},
        RunCase{"empty", 0, run(kDraw32, kRGBAWords, {0, 0, 0, 1}), {}, {}}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// --- Masked runs: a packed bit string, least significant bit first, one bit
// per pixel in row order.

struct MaskedCase {
  const char* name;
  ZBitmapFormat format;
  std::vector<uint8_t> mask;
  int64_t width, height;
  std::vector<int64_t> pixels;  // empty: nothing written
};

constexpr uint32_t kSet32 = 0x11111111, kClear32 = 0x22222222;
constexpr uint16_t kSet16 = 0x1111, kClear16 = 0x2222;

class ZCanvasMaskedColors : public testing::TestWithParam<MaskedCase> {};

TEST_P(ZCanvasMaskedColors, EveryPixelTakesTheSetOrTheClearColour) {
  const MaskedCase& c = GetParam();
  ZSmartPtr<ZBitmapGeneric> bitmap = makeBitmap(c.format);
  ZSmartPtr<ZBitmapCanvas> canvas = ZBitmapCanvas::create(bitmap.get());
  // A heap block of exactly the mask's length, so a read past it is reported.
  std::vector<uint8_t> mask(c.mask);
  const auto length = static_cast<int64_t>(mask.size());
  if (bitmap->bytesPerPixel() == 4) {
    canvas->putMaskedColors32(mask.data(), kSet32, kClear32, c.width, c.height, length, 1, 1);
  } else {
    canvas->putMaskedColors16(mask.data(), kSet16, kClear16, c.width, c.height, length, 1, 1);
  }
  if (c.pixels.empty()) return expectUntouched(bitmap.get());
  expectPicture(bitmap.get(), {1, 1, c.width, c.height}, c.pixels);
}

constexpr int64_t S = kSet32, C = kClear32, s = kSet16, c = kClear16;

INSTANTIATE_TEST_SUITE_P(Cases, ZCanvasMaskedColors,
                         testing::Values(
                             // Bits 0-8 of 05 01: 1 0 1 / 0 0 0 / 0 0 1; the third row continues the bit string.
                             MaskedCase{"packed_RGBA", 0, {0x05, 0x01}, 3, 3, {S, C, S, C, C, C, C, C, S}},
                             MaskedCase{"packed_BGRA", 2, {0x05, 0x01}, 3, 3, {S, C, S, C, C, C, C, C, S}},
                             MaskedCase{"packed_565", 3, {0x05, 0x01}, 3, 3, {s, c, s, c, c, c, c, c, s}},
                             MaskedCase{"packed_555", 1, {0x05, 0x01}, 3, 3, {s, c, s, c, c, c, c, c, s}},
                             // One byte for nine pixels: the ninth bit would lie past the mask, so its
                             // pixel is left alone and the byte after the mask is never read.
                             MaskedCase{"short_RGBA", 0, {0x05}, 3, 3, {S, C, S, C, C, C, C, C, K}},
                             MaskedCase{"short_565", 3, {0x05}, 3, 3, {s, c, s, c, c, c, c, c, K}},
                             MaskedCase{"noMask", 0, {}, 3, 3, {}}),
                         [](const testing::TestParamInfo<MaskedCase>& info) { return std::string(info.param.name); });

TEST(ZBitmapCanvasTest, MaskedColoursOfTheWrongPixelSizeWriteNothing) {
  const uint8_t mask[1] = {0xFF};
  ZSmartPtr<ZBitmapGeneric> wide = makeBitmap(kZBitmapFormatRGBA32);
  ZBitmapCanvas::create(wide.get())->putMaskedColors16(mask, kSet16, kClear16, 2, 2, 1, 0, 0);
  expectUntouched(wide.get());
  ZSmartPtr<ZBitmapGeneric> narrow = makeBitmap(kZBitmapFormatRGB565);
  ZBitmapCanvas::create(narrow.get())->putMaskedColors32(mask, kSet32, kClear32, 2, 2, 1, 0, 0);
  expectUntouched(narrow.get());
}

struct MaskedPixelsCase {
  const char* name;
  ZBitmapFormat format;
  bool eightBit;
  std::vector<int64_t> pixels;
};

class ZCanvasMaskedPixels : public testing::TestWithParam<MaskedPixelsCase> {};

// Mask 0b101 over three pixels: the first and third take the next pixel of the
// list, the second is left alone.
TEST_P(ZCanvasMaskedPixels, SetBitsConsumeTheNextPixel) {
  const MaskedPixelsCase& param = GetParam();
  ZSmartPtr<ZBitmapGeneric> bitmap = makeBitmap(param.format);
  ZSmartPtr<ZBitmapCanvas> canvas = ZBitmapCanvas::create(bitmap.get());
  std::vector<uint8_t> mask{0x05};
  int64_t count = -1;
  if (param.eightBit) {
    std::vector<uint8_t> list{0xFF, 0x07};
    canvas->putMaskedPixels8(mask.data(), list.data(), 3, 1, 1, 4, 2, &count);
  } else {
    std::vector<uint32_t> list{0xFF0000FF, 0x80402010};
    canvas->putMaskedPixels32(mask.data(), list.data(), 3, 1, 1, 4, 2, &count);
  }
  EXPECT_EQ(count, 2);
  expectPicture(bitmap.get(), {4, 2, 3, 1}, param.pixels);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZCanvasMaskedPixels,
                         testing::Values(MaskedPixelsCase{"p8_RGBA", 0, true, {0xFFC0E0E0, K, 0xFF0000E0}},
                                         MaskedPixelsCase{"p8_BGRA", 2, true, {0xFFC0E0E0, K, 0xFF0000E0}},
                                         MaskedPixelsCase{"p8_555", 1, true, {0x7398, K, 0x7000}},
                                         MaskedPixelsCase{"p8_565", 3, true, {0xE718, K, 0xE000}},
                                         MaskedPixelsCase{"p32_RGBA", 0, false, {0xFF0000FF, K, 0x80402010}},
                                         MaskedPixelsCase{"p32_BGRA", 2, false, {0xFF0000FF, K, 0x80402010}},
                                         MaskedPixelsCase{"p32_555", 1, false, {0x7C00, K, 0x0888}},
                                         MaskedPixelsCase{"p32_565", 3, false, {0xF800, K, 0x1108}}),
                         [](const testing::TestParamInfo<MaskedPixelsCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ZBitmapCanvasTest, MaskedPixelsStopAtTheEndOfTheMaskAndCountWhatTheyConsumed) {
  ZSmartPtr<ZBitmapGeneric> bitmap = makeBitmap(kZBitmapFormatRGBA32);
  ZSmartPtr<ZBitmapCanvas> canvas = ZBitmapCanvas::create(bitmap.get());
  std::vector<uint8_t> mask{0xFF};
  std::vector<uint8_t> list(8, 0xFF);
  int64_t count = -1;
  // Ten pixels, eight bits.
  canvas->putMaskedPixels8(mask.data(), list.data(), 5, 2, 1, 0, 0, &count);
  EXPECT_EQ(count, 8);
  expectPicture(bitmap.get(), {0, 0, 5, 2},
                {0xFFC0E0E0, 0xFFC0E0E0, 0xFFC0E0E0, 0xFFC0E0E0, 0xFFC0E0E0, 0xFFC0E0E0, 0xFFC0E0E0, 0xFFC0E0E0, K, K});
  canvas->putMaskedPixels32(mask.data(), list.data(), 1, 1, 0, 0, 0, &count);
  EXPECT_EQ(count, 0);
  // The count is optional.
  canvas->putMaskedPixels8(mask.data(), list.data(), 1, 1, 1, 0, 5, nullptr);
  EXPECT_EQ(pixelAt(bitmap.get(), 0, 5), 0xFFC0E0E0u);
}

// --- The read-only protocol.

TEST(ZBitmapCanvasTest, ReadOnlyRGBABitmapsGetTheWholeNewPictureHandedBack) {
  const Operation writes[] = {
      [](ZBitmapCanvas* canvas) {
        canvas->fillRect32(0x01020304, {0, 0, 2, 2});
      },
      [](ZBitmapCanvas* canvas) {
        const uint32_t pixels[4] = {0x01020304, 0x01020304, 0x01020304, 0x01020304};
        canvas->drawPixels32(pixels, 2, 2, 8, 0, 0);
      },
  };
  for (const Operation& write : writes) {
    ZSmartPtr<ReadOnlyBitmap> bitmap = ReadOnlyBitmap::create(kZBitmapFormatRGBA32);
    ASSERT_EQ(bitmap->resize(4, 3), 0);
    std::memset(bitmap->data(), kSentinelByte, static_cast<size_t>(bitmap->dataSize()));
    write(ZBitmapCanvas::create(bitmap.get()).get());
    EXPECT_EQ(bitmap->m_replacements, 1);
    for (int64_t i = 0; i < bitmap->dataSize(); ++i) ASSERT_EQ(bitmap->data()[i], kSentinelByte) << "written in place";
    EXPECT_EQ(bitmap->m_replacedSize, (ZIntSize{4, 3}));
    EXPECT_EQ(bitmap->m_replacedStride, bitmap->bytesPerRow());
    ASSERT_EQ(bitmap->m_replaced.size(), static_cast<size_t>(3 * bitmap->bytesPerRow()));
    // The picture handed back: the written square, the rest as the bitmap held it.
    for (int64_t y = 0; y < 3; ++y) {
      for (int64_t x = 0; x < 4; ++x) {
        const uint32_t expected = x < 2 && y < 2 ? 0x01020304u : 0xABABABABu;
        EXPECT_EQ(zLoad32(&bitmap->m_replaced[static_cast<size_t>(y * bitmap->bytesPerRow() + x * 4)]), expected)
            << x << "," << y;
      }
    }
  }
}

// --- Vector forwards.

// A platform bitmap that logs every drawing call it receives.
class DrawingBitmap final : public PlatformBitmapStandIn {
 public:
  static constexpr char kClassName[] = "DrawingBitmap";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<DrawingBitmap, PlatformBitmapStandIn>(this, name); }

  void setColor(ZColor* color) override { log("setColor %08x", color->rgba()); }
  void setTextOption(int32_t option) override { log("setTextOption %d", option); }
  void moveTo(float x, float y) override { log("moveTo %g %g", x, y); }
  void lineTo(float x, float y) override { log("lineTo %g %g", x, y); }
  void addCircle(float x, float y, float r) override { log("addCircle %g %g %g", x, y, r); }
  void addRect(const ZRect& r) override { log("addRect %g %g %g %g", r.x, r.y, r.width, r.height); }
  void addRoundedRect(const ZRect& r, float radius) override {
    log("addRoundedRect %g %g %g %g %g", r.x, r.y, r.width, r.height, radius);
  }
  void addArc(bool cw, float x, float y, float r, float a, float b) override {
    log("addArc %d %g %g %g %g %g", cw, x, y, r, a, b);
  }
  void closePath() override { log("closePath"); }
  void fillPath() override { log("fillPath"); }
  void fillPathWithGradient(const ZPoint& a, const ZPoint& b, ZArray* colors, const float* locations) override {
    log("fillPathWithGradient %g %g %g %g %d %g", a.x, a.y, b.x, b.y, colors == nullptr, locations[1]);
  }
  void strokePath() override { log("strokePath"); }
  void resetPath() override { log("resetPath"); }
  void drawTextInRect(ZString* text, ZFont*, int32_t alignment, int32_t mode, const ZRect& r) override {
    log("drawTextInRect %d %d %d %g", text != nullptr, alignment, mode, r.width);
  }
  void characterMetrics(uint32_t character, ZFont*, int32_t* first, float* width, int32_t* third) override {
    log("characterMetrics %u", character);
    *first = 0;
    *width = 7.5f;
    *third = 0;
  }

  std::string m_log;

 private:
  __attribute__((format(printf, 2, 3))) void log(const char* format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    m_log = line;
  }
};

struct ForwardCase {
  const char* name;
  Operation call;
  const char* logged;
};

class ZCanvasForward : public testing::TestWithParam<ForwardCase> {};

TEST_P(ZCanvasForward, ReachesTheDrawingInterfaceWithItsArguments) {
  ZSmartPtr<DrawingBitmap> bitmap = zNew<DrawingBitmap>();
  GetParam().call(ZBitmapCanvas::create(bitmap.get()).get());
  EXPECT_EQ(bitmap->m_log, GetParam().logged);
}

// On a plain bitmap the same calls do nothing (and must not crash).
TEST_P(ZCanvasForward, DoesNothingOnABitmapWithoutDrawing) {
  ZSmartPtr<ZBitmapGeneric> bitmap = makeBitmap(kZBitmapFormatBGRA32, 2, 2);
  GetParam().call(ZBitmapCanvas::create(bitmap.get()).get());
  expectUntouched(bitmap.get());
}

const float kLocations[2] = {0, 1};

INSTANTIATE_TEST_SUITE_P(
    Calls, ZCanvasForward,
    testing::Values(
        ForwardCase{"moveTo", [](ZBitmapCanvas* c) { c->moveTo(1, 2); }, "moveTo 1 2"},
        ForwardCase{"lineTo", [](ZBitmapCanvas* c) { c->lineTo(3, 4); }, "lineTo 3 4"},
        ForwardCase{"addCircle", [](ZBitmapCanvas* c) { c->addCircle(5, 6, 7); }, "addCircle 5 6 7"},
        ForwardCase{"addRect",
                    [](ZBitmapCanvas* c) {
                      c->addRect({1, 2, 3, 4});
                    },
                    "addRect 1 2 3 4"},
        ForwardCase{"addRoundedRect",
                    [](ZBitmapCanvas* c) {
                      c->addRoundedRect({1, 2, 3, 4}, 0.5f);
                    },
                    "addRoundedRect 1 2 3 4 0.5"},
        ForwardCase{"addArc", [](ZBitmapCanvas* c) { c->addArc(true, 1, 2, 3, 0, 1.5f); }, "addArc 1 1 2 3 0 1.5"},
        ForwardCase{"closePath", [](ZBitmapCanvas* c) { c->closePath(); }, "closePath"},
        ForwardCase{"fillPath", [](ZBitmapCanvas* c) { c->fillPath(); }, "fillPath"},
        ForwardCase{"gradient",
                    [](ZBitmapCanvas* c) {
                      c->fillPathWithGradient({0, 0}, {1, 0.5}, nullptr, kLocations);
                    },
                    "fillPathWithGradient 0 0 1 0.5 1 1"},
        ForwardCase{"strokePath", [](ZBitmapCanvas* c) { c->strokePath(); }, "strokePath"},
        ForwardCase{"resetPath", [](ZBitmapCanvas* c) { c->resetPath(); }, "resetPath"},
        ForwardCase{"setColor", [](ZBitmapCanvas* c) { c->setColor(ZColor::create(1, 2, 3, 4).get()); },
                    "setColor 04030201"},
        ForwardCase{"setTextOption", [](ZBitmapCanvas* c) { c->setTextOption(3); }, "setTextOption 3"},
        ForwardCase{"drawTextInRect",
                    [](ZBitmapCanvas* c) {
                      c->drawTextInRect(ZString::createWithUTF8String("a").get(), nullptr, 2, 1, {0, 0, 40, 10});
                    },
                    "drawTextInRect 1 2 1 40"}),
    [](const testing::TestParamInfo<ForwardCase>& info) { return std::string(info.param.name); });

TEST(ZBitmapCanvasTest, CharacterMetricsAnswersTheInterfacesWidthOrZero) {
  int32_t first = 9, third = 9;
  float width = 9;
  ZSmartPtr<DrawingBitmap> drawing = zNew<DrawingBitmap>();
  ZBitmapCanvas::create(drawing.get())->characterMetrics('w', nullptr, &first, &width, &third);
  EXPECT_EQ(drawing->m_log, "characterMetrics 119");
  EXPECT_EQ(width, 7.5f);
  ZSmartPtr<ZBitmapGeneric> plain = makeBitmap(kZBitmapFormatRGBA32, 1, 1);
  first = third = 9;
  width = 9;
  ZBitmapCanvas::create(plain.get())->characterMetrics('w', nullptr, &first, &width, &third);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(width, 0.0f);
  EXPECT_EQ(third, 0);
}

TEST(ZBitmapCanvasTest, HoldsItsBitmapUntilReplacedOrDestroyed) {
  ZSmartPtr<ZBitmapGeneric> first = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  ZSmartPtr<DrawingBitmap> second = zNew<DrawingBitmap>();
  ZSmartPtr<ZBitmapCanvas> canvas = ZBitmapCanvas::create(first.get());
  EXPECT_EQ(first->retainCount(), 2);
  EXPECT_EQ(canvas->bitmap(), first.get());
  canvas->setBitmap(second.get());
  EXPECT_EQ(first->retainCount(), 1);
  // The bitmap itself and its drawing interface each hold a reference.
  EXPECT_EQ(second->retainCount(), 3);
  canvas->moveTo(1, 1);
  EXPECT_EQ(second->m_log, "moveTo 1 1");
  canvas = nullptr;
  EXPECT_EQ(second->retainCount(), 1);
}

}  // namespace

namespace {

// Rows long enough for the block loops, at an odd offset with padded source
// rows: every pixel still follows the rule.
struct WideCase {
  const char* name;
  ZBitmapFormat format;
  int64_t sourceBytesPerPixel;
  void (ZBitmapCanvas::*run)(const void*, int64_t, int64_t, int64_t, int64_t, int64_t);
  uint32_t (*rule)(const uint8_t* source);
};

class ZCanvasWideRun : public testing::TestWithParam<WideCase> {};

TEST_P(ZCanvasWideRun, EveryPixelFollowsTheRule) {
  const WideCase& c = GetParam();
  constexpr int64_t kRunWidth = 37, kRunHeight = 3, kX = 3, kY = 1;
  // Padding past each row; 32- and 16-bit strides stay whole words, as the
  // operations round them down.
  const int64_t stride =
      kRunWidth * c.sourceBytesPerPixel + (c.sourceBytesPerPixel == 3 ? 5 : 2 * c.sourceBytesPerPixel);
  std::vector<uint8_t> source(static_cast<size_t>(stride * kRunHeight));
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 151 + 17);
  ZSmartPtr<ZBitmapGeneric> bitmap = makeBitmap(c.format, 48, 5);
  (ZBitmapCanvas::create(bitmap.get()).get()->*c.run)(source.data(), kRunWidth, kRunHeight, stride, kX, kY);
  std::vector<int64_t> expected;
  for (int64_t y = 0; y < kRunHeight; ++y)
    for (int64_t x = 0; x < kRunWidth; ++x) expected.push_back(c.rule(&source[y * stride + x * c.sourceBytesPerPixel]));
  expectPicture(bitmap.get(), {kX, kY, kRunWidth, kRunHeight}, expected);
}

uint32_t word(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint32_t swapped(const uint8_t* p) { return p[2] | p[1] << 8 | p[0] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint32_t threeBytes(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | 0xFF000000u; }
uint32_t rgb565(const uint8_t* p, bool bgra) {
  const uint32_t v = p[0] | p[1] << 8;
  const uint32_t r5 = v >> 11, g6 = v >> 5 & 63, b5 = v & 31;
  const uint32_t r = r5 << 3 | r5 >> 2, g = g6 << 2 | g6 >> 4, b = b5 << 3 | b5 >> 2;
  return (bgra ? b | r << 16 : r | b << 16) | g << 8 | 0xFF000000u;
}
uint32_t rgb555(const uint8_t* p, bool bgra) {
  const uint32_t v = p[0] | p[1] << 8;
  const uint32_t r = (v >> 10 & 31) << 3, g = (v >> 5 & 31) << 3, b = (v & 31) << 3;
  return (bgra ? b | r << 16 : r | b << 16) | g << 8 | 0xFF000000u;
}

INSTANTIATE_TEST_SUITE_P(Runs, ZCanvasWideRun,
                         testing::Values(WideCase{"copy_RGBA", 0, 4, &ZBitmapCanvas::drawPixels32, word},
                                         WideCase{"swap_BGRA", 2, 4, &ZBitmapCanvas::drawPixels32, swapped},
                                         WideCase{"swap_RGBA", 0, 4, &ZBitmapCanvas::putPixels32, swapped},
                                         WideCase{"bytes24_BGRA", 2, 3, &ZBitmapCanvas::putPixels24, threeBytes},
                                         WideCase{"bytes24_RGBA", 0, 3, &ZBitmapCanvas::putPixels24, threeBytes},
                                         WideCase{"rgb565_RGBA", 0, 2, &ZBitmapCanvas::putPixels16RGB565,
                                                  [](const uint8_t* p) { return rgb565(p, false); }},
                                         WideCase{"rgb565_BGRA", 2, 2, &ZBitmapCanvas::putPixels16RGB565,
                                                  [](const uint8_t* p) { return rgb565(p, true); }},
                                         WideCase{"rgb555_RGBA", 0, 2, &ZBitmapCanvas::putPixels16RGB555,
                                                  [](const uint8_t* p) { return rgb555(p, false); }},
                                         WideCase{"rgb555_BGRA", 2, 2, &ZBitmapCanvas::putPixels16RGB555,
                                                  [](const uint8_t* p) { return rgb555(p, true); }}),
                         [](const testing::TestParamInfo<WideCase>& info) { return std::string(info.param.name); });

// Rows 8 pixels wide have no padding, so a run as wide as the bitmap from
// tightly packed rows lies in one unbroken span on both sides: every row still
// follows the rule, and nothing past the last row changes.
constexpr int64_t kTightWidth = 8, kTightHeight = 3;

void expectUntouchedBelow(const ZBitmap* bitmap, int64_t rows) {
  for (int64_t i = rows * bitmap->bytesPerRow(); i < bitmap->dataSize(); ++i)
    ASSERT_EQ(bitmap->data()[i], kSentinelByte) << "byte " << i;
}

class ZCanvasTightRun : public testing::TestWithParam<WideCase> {};

TEST_P(ZCanvasTightRun, EveryRowFollowsTheRule) {
  const WideCase& c = GetParam();
  const int64_t stride = kTightWidth * c.sourceBytesPerPixel;
  std::vector<uint8_t> source(static_cast<size_t>(stride * kTightHeight));
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 151 + 17);
  ZSmartPtr<ZBitmapGeneric> bitmap = makeBitmap(c.format, kTightWidth, kTightHeight);
  ASSERT_EQ(bitmap->bytesPerRow(), kTightWidth * bitmap->bytesPerPixel());
  (ZBitmapCanvas::create(bitmap.get()).get()->*c.run)(source.data(), kTightWidth, kTightHeight, stride, 0, 0);
  std::vector<int64_t> expected;
  for (int64_t i = 0; i < kTightWidth * kTightHeight; ++i)
    expected.push_back(c.rule(&source[i * c.sourceBytesPerPixel]));
  expectPicture(bitmap.get(), {0, 0, kTightWidth, kTightHeight}, expected);
  expectUntouchedBelow(bitmap.get(), kTightHeight);
}

INSTANTIATE_TEST_SUITE_P(Runs, ZCanvasTightRun,
                         testing::Values(WideCase{"copy_RGBA", 0, 4, &ZBitmapCanvas::drawPixels32, word},
                                         WideCase{"copy_BGRA", 2, 4, &ZBitmapCanvas::putPixels32, word},
                                         WideCase{"swap_BGRA", 2, 4, &ZBitmapCanvas::drawPixels32, swapped},
                                         WideCase{"bytes24_BGRA", 2, 3, &ZBitmapCanvas::putPixels24, threeBytes},
                                         WideCase{"rgb565_RGBA", 0, 2, &ZBitmapCanvas::putPixels16RGB565,
                                                  [](const uint8_t* p) { return rgb565(p, false); }},
                                         WideCase{"rgb565_565", 3, 2, &ZBitmapCanvas::putPixels16RGB565,
                                                  [](const uint8_t* p) { return uint32_t{p[0]} | p[1] << 8; }},
                                         WideCase{"put8_565", 3, 1, &ZBitmapCanvas::putPixels8,
                                                  [](const uint8_t* p) -> uint32_t {
                                                    return (*p & 7u) << 13 | (*p >> 3 & 7u) << 8 | (*p >> 6 & 3u) << 3;
                                                  }}),
                         [](const testing::TestParamInfo<WideCase>& info) { return std::string(info.param.name); });

// Fills of the whole bitmap are one unbroken span too.
TEST(ZBitmapCanvasTest, WholeWidthFillsStopAtTheLastRow) {
  // Opaque red as an RGBA word: bytes 00 00 FF FF in BGRA32, 0xF800 in 565, 0x7C00 in 555.
  const std::pair<ZBitmapFormat, uint32_t> cases[] = {{kZBitmapFormatRGBA32, 0xFF0000FF},
                                                      {kZBitmapFormatBGRA32, 0xFFFF0000},
                                                      {kZBitmapFormatRGB565, 0xF800},
                                                      {kZBitmapFormatRGB555, 0x7C00}};
  const ZIntRect all{0, 0, kTightWidth, kTightHeight};
  for (const auto& [format, stored] : cases) {
    ZSmartPtr<ZBitmapGeneric> bitmap = makeBitmap(format, kTightWidth, kTightHeight);
    ZBitmapCanvas::create(bitmap.get())->fillRect32(0xFF0000FF, all);
    expectPicture(bitmap.get(), all, filled(all, stored));
    expectUntouchedBelow(bitmap.get(), kTightHeight);
  }
}

}  // namespace
