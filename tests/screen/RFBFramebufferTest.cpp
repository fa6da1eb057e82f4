#include "app/screen/RFBFramebuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "graphics2d/ZBitmapGeneric.h"

static void PrintTo(const ZIntRect& rect, std::ostream* out) {
  *out << "(" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << ")";
}

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// A frame buffer of its own bitmaps in the format, every byte of its memory 0.
ZSmartPtr<RFBFramebuffer> makeFramebuffer(ZBitmapFormat format, int64_t width, int64_t height) {
  ZSmartPtr<RFBFramebuffer> framebuffer = zNew<RFBFramebuffer>(0);
  framebuffer->setPixelFormat(format);
  EXPECT_EQ(framebuffer->resize(width, height), 0);
  std::memset(framebuffer->bitmap()->data(), 0, static_cast<size_t>(framebuffer->bitmap()->dataSize()));
  return framebuffer;
}

// The rectangle's bytes, row after row.
Bytes readRect(ZBitmap* bitmap, const ZIntRect& rect) {
  Bytes bytes;
  const int64_t bytesPerPixel = bitmap->bytesPerPixel();
  for (int64_t y = rect.y; y < rect.y + rect.height; ++y) {
    const uint8_t* row = bitmap->rowPointer(y) + rect.x * bytesPerPixel;
    bytes.insert(bytes.end(), row, row + rect.width * bytesPerPixel);
  }
  return bytes;
}

// Every byte of the bitmap's memory.
Bytes memoryOf(ZBitmap* bitmap) { return Bytes(bitmap->data(), bitmap->data() + bitmap->dataSize()); }

// Each pixel (x, y) of the bitmap a word of its own, none of them 0.
void fillPattern(ZBitmap* bitmap) {
  const ZIntSize size = bitmap->size();
  for (int64_t y = 0; y < size.height; ++y) {
    for (int64_t x = 0; x < size.width; ++x) {
      const uint32_t word = 0xFF000000u | static_cast<uint32_t>(y) << 12 | static_cast<uint32_t>(x) << 1 | 1u;
      std::memcpy(bitmap->rowPointer(y) + x * bitmap->bytesPerPixel(), &word,
                  static_cast<size_t>(bitmap->bytesPerPixel()));
    }
  }
}

// A bitmap whose pixel memory never comes: what a failed allocation leaves.
class NullMemoryBitmap final : public ZBitmap {
 public:
  NullMemoryBitmap() : ZBitmap(kZBitmapFormatRGBA32) {}
  int32_t resize(int64_t width, int64_t height) override {
    m_size = {width, height};
    return 0;
  }
  int64_t bytesPerPixel() const override { return 4; }
  int64_t bytesPerRow() const override { return m_size.width * 4; }
  uint8_t* rowPointer(int64_t) const override {
    ++rowReads;
    return nullptr;
  }
  uint8_t* data() const override { return nullptr; }
  ZIntSize size() const override { return m_size; }
  int64_t dataSize() const override { return 0; }

  mutable int rowReads = 0;

 private:
  ZIntSize m_size;
};

TEST(RFBFramebuffer, NewFrameBufferHasNoPictureYet) {
  ZSmartPtr<RFBFramebuffer> framebuffer = zNew<RFBFramebuffer>(0);
  EXPECT_EQ(framebuffer->scale(), 1.0);
  EXPECT_FALSE(framebuffer->isFullFrameReceived());
  EXPECT_EQ(framebuffer->dirtyRect(), ZIntRect{});
  EXPECT_EQ(framebuffer->bitmapSize(), ZIntSize{});
  EXPECT_EQ(framebuffer->pixelFormat(), -1);
  EXPECT_EQ(framebuffer->resize(640, 480), 0);
  EXPECT_EQ(framebuffer->bitmap(), nullptr);
  EXPECT_STREQ(framebuffer->className(), "RFBFramebuffer");
  EXPECT_NE(zCastBorrowed<ZBitmapCanvas>(framebuffer.get()), nullptr);
  EXPECT_NE(zCastBorrowed<RFBFramebuffer>(framebuffer.get()), nullptr);
}

TEST(RFBFramebuffer, StoresScaleAndFullFrameFlag) {
  ZSmartPtr<RFBFramebuffer> framebuffer = zNew<RFBFramebuffer>(0);
  framebuffer->setScale(2.5);
  framebuffer->setFullFrameReceived(true);
  EXPECT_EQ(framebuffer->scale(), 2.5);
  EXPECT_TRUE(framebuffer->isFullFrameReceived());
  framebuffer->setFullFrameReceived(false);
  EXPECT_FALSE(framebuffer->isFullFrameReceived());
}

TEST(RFBFramebuffer, FirstFormatTakesTheSizeResizeRecorded) {
  ZSmartPtr<RFBFramebuffer> framebuffer = zNew<RFBFramebuffer>(0);
  framebuffer->resize(800, 600);
  framebuffer->setPixelFormat(kZBitmapFormatBGRA32);
  EXPECT_EQ(framebuffer->pixelFormat(), kZBitmapFormatBGRA32);
  EXPECT_EQ(framebuffer->bitmapSize(), (ZIntSize{800, 600}));
  EXPECT_NE(framebuffer->bitmap()->data(), nullptr);
  EXPECT_NE(zCastBorrowed<ZBitmapGeneric>(framebuffer->bitmap()), nullptr);
}

// RGB565 and RGB555 by the channel rules: narrowing keeps the top bits.
uint16_t narrow565(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

TEST(RFBFramebuffer, FormatChangeKeepsThePictureConverted) {
  ZSmartPtr<RFBFramebuffer> framebuffer = makeFramebuffer(kZBitmapFormatRGBA32, 800, 600);
  ZBitmap* old = framebuffer->bitmap();
  for (int64_t y = 0; y < 600; ++y) {
    for (int64_t x = 0; x < 800; ++x) {
      uint8_t* pixel = old->rowPointer(y) + x * 4;
      pixel[0] = static_cast<uint8_t>(x);
      pixel[1] = static_cast<uint8_t>(y);
      pixel[2] = static_cast<uint8_t>(x + y);
      pixel[3] = 0x80;
    }
  }
  const ZSmartPtr<ZBitmap> kept(old);
  framebuffer->setPixelFormat(kZBitmapFormatRGB565);
  ASSERT_NE(framebuffer->bitmap(), kept.get());
  EXPECT_EQ(framebuffer->pixelFormat(), kZBitmapFormatRGB565);
  EXPECT_EQ(framebuffer->bitmapSize(), (ZIntSize{800, 600}));
  int64_t wrong = 0;
  for (int64_t y = 0; y < 600; ++y) {
    for (int64_t x = 0; x < 800; ++x) {
      uint16_t value;
      std::memcpy(&value, framebuffer->bitmap()->rowPointer(y) + x * 2, 2);
      const auto expected = narrow565(static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x + y));
      if (value != expected) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

struct ConversionCase {
  const char* name;
  ZBitmapFormat from;
  ZBitmapFormat to;
  Bytes oldPixel;
  Bytes newPixel;
};

TEST(RFBFramebuffer, FormatChangeConvertsEachPixelByTheChannelRules) {
  const ConversionCase cases[] = {
      {"RGBA32 to RGB565 keeps the top bits", 0, 3, {0x12, 0x34, 0x56, 0xFF}, {0xAA, 0x11}},
      {"RGBA32 to RGB555 keeps the top bits", 0, 1, {0x12, 0x34, 0x56, 0xFF}, {0xCA, 0x08}},
      {"RGBA32 to BGRA32 swaps red and blue", 0, 2, {0x12, 0x34, 0x56, 0x78}, {0x56, 0x34, 0x12, 0x78}},
      {"RGB565 to RGBA32 replicates bits", 3, 0, {0xAA, 0x11}, {0x10, 0x34, 0x52, 0xFF}},
      {"RGB565 white widens to 255", 3, 2, {0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"RGB555 white widens to 248", 1, 2, {0xFF, 0x7F}, {0xF8, 0xF8, 0xF8, 0xFF}},
  };
  for (const ConversionCase& test : cases) {
    SCOPED_TRACE(test.name);
    ZSmartPtr<RFBFramebuffer> framebuffer = makeFramebuffer(test.from, 3, 2);
    std::memcpy(framebuffer->bitmap()->rowPointer(1) + 2 * test.oldPixel.size(), test.oldPixel.data(),
                test.oldPixel.size());
    framebuffer->setPixelFormat(test.to);
    EXPECT_EQ(readRect(framebuffer->bitmap(), {2, 1, 1, 1}), test.newPixel);
  }
}

TEST(RFBFramebuffer, SameFormatLeavesBitmapAndPixelsUntouched) {
  ZSmartPtr<RFBFramebuffer> framebuffer = makeFramebuffer(kZBitmapFormatBGRA32, 16, 8);
  ZBitmap* bitmap = framebuffer->bitmap();
  fillPattern(bitmap);
  uint8_t* data = bitmap->data();
  const Bytes before = memoryOf(bitmap);
  framebuffer->setPixelFormat(kZBitmapFormatBGRA32);
  EXPECT_EQ(framebuffer->bitmap(), bitmap);
  EXPECT_EQ(bitmap->data(), data);
  EXPECT_EQ(memoryOf(bitmap), before);
}

TEST(RFBFramebuffer, ExternalBitmapIsResizedNeverReplaced) {
  ZSmartPtr<RFBFramebuffer> framebuffer = zNew<RFBFramebuffer>(2);
  framebuffer->setPixelFormat(kZBitmapFormatRGB565);
  EXPECT_EQ(framebuffer->bitmap(), nullptr);

  ZSmartPtr<ZBitmapGeneric> own = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  own->resize(10, 10);
  framebuffer->setBitmap(own.get());
  framebuffer->setPixelFormat(kZBitmapFormatRGB565);
  EXPECT_EQ(framebuffer->bitmap(), own.get());
  EXPECT_EQ(framebuffer->pixelFormat(), kZBitmapFormatRGBA32);
  EXPECT_EQ(own->size(), (ZIntSize{10, 10}));

  EXPECT_EQ(framebuffer->resize(20, 12), 0);
  EXPECT_EQ(framebuffer->bitmap(), own.get());
  EXPECT_EQ(own->size(), (ZIntSize{20, 12}));
}

TEST(RFBFramebuffer, ResizeReportsMissingPixelMemory) {
  ZSmartPtr<RFBFramebuffer> framebuffer = zNew<RFBFramebuffer>(2);
  ZSmartPtr<NullMemoryBitmap> bitmap = zNew<NullMemoryBitmap>();
  framebuffer->setBitmap(bitmap.get());
  EXPECT_EQ(framebuffer->resize(800, 600), -1);
  // An empty screen needs no memory.
  EXPECT_EQ(framebuffer->resize(0, 0), 0);

  ZSmartPtr<RFBFramebuffer> own = zNew<RFBFramebuffer>(0);
  own->setPixelFormat(kZBitmapFormatRGBA32);
  EXPECT_EQ(own->resize(kZBitmapMaxSide + 1, 1), -1);
  EXPECT_EQ(own->resize(-1, 10), -1);
  EXPECT_EQ(own->resize(4, 4), 0);
}

// Every writer, with arguments that would be good ones given memory.
const std::vector<std::pair<const char*, std::function<void(RFBFramebuffer&, const uint8_t*, const ZIntRect&)>>>&
everyWriter() {
  static const std::vector<
      std::pair<const char*, std::function<void(RFBFramebuffer&, const uint8_t*, const ZIntRect&)>>>
      writers = {
          {"fillRect8", [](RFBFramebuffer& f, const uint8_t* s, const ZIntRect& r) { f.fillRect8(s, r); }},
          {"fillRect16", [](RFBFramebuffer& f, const uint8_t* s, const ZIntRect& r) { f.fillRect16(s, r); }},
          {"fillRect", [](RFBFramebuffer& f, const uint8_t* s, const ZIntRect& r) { f.fillRect(s, r); }},
          {"fillRectDirect", [](RFBFramebuffer& f, const uint8_t* s, const ZIntRect& r) { f.fillRectDirect(s, r); }},
          {"putMonoPixels", [](RFBFramebuffer& f, const uint8_t* s, const ZIntRect& r) { f.putMonoPixels(s, r); }},
          {"putPixels4", [](RFBFramebuffer& f, const uint8_t* s, const ZIntRect& r) { f.putPixels4(s, r); }},
          {"putPixels8", [](RFBFramebuffer& f, const uint8_t* s, const ZIntRect& r) { f.putPixels8(s, r); }},
          {"putPixels16", [](RFBFramebuffer& f, const uint8_t* s, const ZIntRect& r) { f.putPixels16(s, r); }},
          {"putPixels24", [](RFBFramebuffer& f, const uint8_t* s, const ZIntRect& r) { f.putPixels24(s, r); }},
          {"copyPixels32", [](RFBFramebuffer& f, const uint8_t* s, const ZIntRect& r) { f.copyPixels32(s, r); }},
          {"drawPixels32", [](RFBFramebuffer& f, const uint8_t* s, const ZIntRect& r) { f.drawPixels32(s, r); }},
          {"drawPixels32WithStride",
           [](RFBFramebuffer& f, const uint8_t* s, const ZIntRect& r) { f.drawPixels32WithStride(s, r, r.width); }},
          {"putPixels32WithStride",
           [](RFBFramebuffer& f, const uint8_t* s, const ZIntRect& r) { f.putPixels32WithStride(s, r, r.width); }},
          {"copyBlock8x8",
           [](RFBFramebuffer& f, const uint8_t*, const ZIntRect& r) {
             f.copyBlock8x8(0, 0, static_cast<int32_t>(r.x), static_cast<int32_t>(r.y));
           }},
          {"copyBlockFromAbove",
           [](RFBFramebuffer& f, const uint8_t*, const ZIntRect& r) {
             f.copyBlockFromAbove(static_cast<int32_t>(r.x), static_cast<int32_t>(r.y) + 8);
           }},
          {"copyRect",
           [](RFBFramebuffer& f, const uint8_t*, const ZIntRect& r) {
             f.copyRect({0, 0, 1, 1}, r.x, r.y);
           }},
          {"putMaskedColors32",
           [](RFBFramebuffer& f, const uint8_t* s, const ZIntRect& r) {
             f.putMaskedColors32(s, 1, 2, r.width, r.height, 64, r.x, r.y);
           }},
          {"putMaskedColors16",
           [](RFBFramebuffer& f, const uint8_t* s, const ZIntRect& r) {
             f.putMaskedColors16(s, 1, 2, r.width, r.height, 64, r.x, r.y);
           }},
          {"putMaskedPixels8",
           [](RFBFramebuffer& f, const uint8_t* s, const ZIntRect& r) {
             f.putMaskedPixels8(s, s, r.width, r.height, 64, r.x, r.y, nullptr);
           }},
          {"putMaskedPixels32",
           [](RFBFramebuffer& f, const uint8_t* s, const ZIntRect& r) {
             f.putMaskedPixels32(s, s, r.width, r.height, 64, r.x, r.y, nullptr);
           }},
      };
  return writers;
}

TEST(RFBFramebuffer, WritersWithoutPixelMemoryWriteNothing) {
  const uint8_t source[256] = {0xFF};
  ZSmartPtr<RFBFramebuffer> framebuffer = zNew<RFBFramebuffer>(2);
  for (const auto& [name, write] : everyWriter()) {
    SCOPED_TRACE(name);
    write(*framebuffer, source, {0, 0, 1, 1});
  }
  ZSmartPtr<NullMemoryBitmap> bitmap = zNew<NullMemoryBitmap>();
  framebuffer->setBitmap(bitmap.get());
  framebuffer->resize(8, 8);
  for (const auto& [name, write] : everyWriter()) {
    SCOPED_TRACE(name);
    write(*framebuffer, source, {0, 0, 1, 1});
  }
  ZSmartPtr<ZBitmapGeneric> source8 = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  source8->resize(8, 8);
  framebuffer->drawBitmap(source8.get(), 0, 0);
  framebuffer->drawBitmapScaled(source8.get(), {0, 0, 8, 8}, {0, 0, 4, 4});
  EXPECT_EQ(bitmap->rowReads, 0);
}

// --- The dirty rectangle.

struct DirtyCase {
  const char* name;
  ZIntSize bitmap;
  std::vector<ZIntRect> added;
  ZIntRect expected;
};

// A batch of fills writes what the single fills write, pixel for pixel, in
// every format and pixel size: clipped at each edge, at odd and even columns,
// one column wide, empty, and refused when an edge passes 64 bits.
TEST(RFBFramebuffer, BatchedFillsMatchTheSingleFills) {
  const std::vector<ZIntRect> rects = {{1, 1, 4, 3},   {0, 0, 1, 9},      {3, 2, 6, 1},   {6, 5, 10, 10},
                                       {-2, -3, 5, 5}, {4, 4, 0, 3},      {2, 2, -1, 2},  {20, 0, 3, 3},
                                       {0, 0, 9, 7},   {kMax, 0, 2, 2},   {1, kMin, 1, 1}};
  const uint8_t pixel[4] = {0xA5, 0x3C, 0x81, 0x7E};
  for (const ZBitmapFormat format :
       {kZBitmapFormatRGBA32, kZBitmapFormatRGB555, kZBitmapFormatBGRA32, kZBitmapFormatRGB565}) {
    for (const uint32_t bytesPerPixel : {1u, 2u, 4u}) {
      ZSmartPtr<RFBFramebuffer> single = makeFramebuffer(format, 9, 7);
      ZSmartPtr<RFBFramebuffer> batched = makeFramebuffer(format, 9, 7);
      fillPattern(single->bitmap());
      fillPattern(batched->bitmap());
      RFBFramebuffer::Fills fills(*batched);
      for (size_t i = 0; i < rects.size(); ++i) {
        // Each rectangle its own colour, so the order of the fills shows.
        uint8_t colour[4];
        for (int b = 0; b < 4; ++b) colour[b] = static_cast<uint8_t>(pixel[b] + 17 * i);
        fills.fill(bytesPerPixel, colour, rects[i]);
        switch (bytesPerPixel) {
          case 1:
            single->fillRect8(colour, rects[i]);
            break;
          case 2:
            single->fillRect16(colour, rects[i]);
            break;
          default:
            single->fillRect(colour, rects[i]);
            break;
        }
        ASSERT_EQ(memoryOf(batched->bitmap()), memoryOf(single->bitmap()))
            << "format " << format << ", " << bytesPerPixel << " bytes, rectangle " << i;
      }
    }
  }
}

// Runs `check` with each store kernel the fills may take: AVX-512 and AVX2
// masked stores (where the processor has them) and plain stores.
void forEachStoreKind(const std::function<void()>& check) {
  for (const int kernels : {2, 1, 0}) {
    SCOPED_TRACE(kernels == 2 ? "AVX-512 stores" : kernels == 1 ? "AVX2 stores" : "plain stores");
    RFBFramebuffer::Fills::setStoreKernels(kernels);
    check();
  }
  RFBFramebuffer::Fills::setStoreKernels(2);
}

// A packed tile writes what its background and subrectangles write as single
// fills, in every format and pixel size, with its pixels carried per
// subrectangle or not: inside, at the right and bottom edges (subrectangles
// reaching past the tile and past the bitmap), and with a corner outside.
TEST(RFBFramebuffer, PackedTileMatchesTheSingleFills) {
  forEachStoreKind([] {
    const std::vector<ZIntRect> tiles = {
        {0, 0, 16, 16}, {16, 8, 5, 3}, {18, 10, 16, 16}, {-3, -2, 16, 16}, {30, 0, 4, 4}};
    // xy, wh: at the corner, one pixel; a run of 13 (past one 16-byte store);
    // full width; reaching far past the tile; a column of 16; runs of 8 and 9
    // (one register of 32-bit pixels, and just past it).
    const std::vector<std::pair<uint8_t, uint8_t>> places = {{0x00, 0x00}, {0x21, 0xC1}, {0x03, 0xF2}, {0xEE, 0xFF},
                                                             {0x70, 0x0F}, {0x45, 0x32}, {0x10, 0x71}, {0x02, 0x80}};
    for (const ZBitmapFormat format :
         {kZBitmapFormatRGBA32, kZBitmapFormatRGB555, kZBitmapFormatBGRA32, kZBitmapFormatRGB565}) {
      for (const uint32_t bytesPerPixel : {1u, 2u, 4u}) {
        for (const bool coloured : {false, true}) {
          for (size_t t = 0; t < tiles.size(); ++t) {
            ZSmartPtr<RFBFramebuffer> single = makeFramebuffer(format, 24, 20);
            ZSmartPtr<RFBFramebuffer> packed = makeFramebuffer(format, 24, 20);
            fillPattern(single->bitmap());
            fillPattern(packed->bitmap());
            const uint8_t background[4] = {0x12, 0x9A, 0x5C, 0xE1};
            const uint8_t foreground[4] = {0xC3, 0x27, 0x88, 0x4B};
            std::vector<uint8_t> subrects;
            std::vector<std::vector<uint8_t>> colours;
            for (size_t i = 0; i < places.size(); ++i) {
              std::vector<uint8_t> colour(foreground, foreground + bytesPerPixel);
              for (uint8_t& b : colour) b = static_cast<uint8_t>(b + 29 * i);
              if (coloured) subrects.insert(subrects.end(), colour.begin(), colour.end());
              subrects.push_back(places[i].first);
              subrects.push_back(places[i].second);
              colours.push_back(coloured ? colour : std::vector<uint8_t>(foreground, foreground + bytesPerPixel));
            }
            {
              RFBFramebuffer::Fills fills(*packed);
              fills.fillPackedTile(bytesPerPixel, background, foreground, tiles[t], subrects.data(),
                                   static_cast<uint32_t>(places.size()), coloured);
            }
            RFBFramebuffer::Fills fills(*single);
            fills.fill(bytesPerPixel, background, tiles[t]);
            for (size_t i = 0; i < places.size(); ++i) {
              const auto [xy, wh] = places[i];
              fills.fill(bytesPerPixel, colours[i].data(),
                         ZIntRect{tiles[t].x + (xy >> 4), tiles[t].y + (xy & 15), (wh >> 4) + 1, (wh & 15) + 1});
            }
            ASSERT_EQ(memoryOf(packed->bitmap()), memoryOf(single->bitmap()))
                << "format " << format << ", " << bytesPerPixel << " bytes, coloured " << coloured << ", tile " << t;
          }
        }
      }
    }
  });
}

// One subrectangle of a packed tile as the wire gives it: xy, wh, and its
// own pixel when the tile's are coloured.
struct PackedSubrect {
  uint8_t xy;
  uint8_t wh;
  Bytes pixel;
};

// The rectangle set to the pixel's bytes in a copy of a bitmap's memory,
// cut at the bitmap's edges: the plain reference the packed fills must
// match, worked out one pixel at a time.
void paintReference(Bytes* memory, int64_t stride, const ZIntSize& size, const Bytes& pixel, const ZIntRect& rect) {
  const auto pixelBytes = static_cast<int64_t>(pixel.size());
  for (int64_t y = std::max<int64_t>(rect.y, 0); y < std::min(rect.y + rect.height, size.height); ++y) {
    for (int64_t x = std::max<int64_t>(rect.x, 0); x < std::min(rect.x + rect.width, size.width); ++x)
      std::memcpy(memory->data() + y * stride + x * pixelBytes, pixel.data(), pixel.size());
  }
}

// Paints the tile through fillPackedTile and through the reference, from the
// same patterned bitmap, and checks that every byte of memory agrees.
void expectTileMatchesReference(ZBitmapFormat format, const ZIntSize& size, const ZIntRect& tile,
                                const Bytes& background, const Bytes& foreground,
                                const std::vector<PackedSubrect>& subrects, bool coloured) {
  ZSmartPtr<RFBFramebuffer> packed = makeFramebuffer(format, size.width, size.height);
  fillPattern(packed->bitmap());
  Bytes expected = memoryOf(packed->bitmap());
  const int64_t stride = packed->bitmap()->bytesPerRow();
  Bytes wire;
  paintReference(&expected, stride, size, background, tile);
  for (const PackedSubrect& subrect : subrects) {
    if (coloured) wire.insert(wire.end(), subrect.pixel.begin(), subrect.pixel.end());
    wire.push_back(subrect.xy);
    wire.push_back(subrect.wh);
    paintReference(
        &expected, stride, size, coloured ? subrect.pixel : foreground,
        ZIntRect{tile.x + (subrect.xy >> 4), tile.y + (subrect.xy & 15), (subrect.wh >> 4) + 1, (subrect.wh & 15) + 1});
  }
  {
    RFBFramebuffer::Fills fills(*packed);
    fills.fillPackedTile(static_cast<uint32_t>(background.size()), background.data(), foreground.data(), tile,
                         wire.data(), static_cast<uint32_t>(subrects.size()), coloured);
  }
  ASSERT_EQ(memoryOf(packed->bitmap()), expected);
}

// The pixel sizes the packed fills store directly, each in a format of its
// size.
const std::vector<std::pair<ZBitmapFormat, uint32_t>> kPackedSizes = {{kZBitmapFormatBGRA32, 4},
                                                                      {kZBitmapFormatRGB565, 2}};

// Every run width of a tile, 1 to 16, starting at each of 16 columns (every
// place in a 32-byte register for both pixel sizes), one run from the tile's
// left edge and one ending at its right edge, a few rows high; with one
// foreground and with a pixel each, through every kernel.
TEST(RFBFramebuffer, PackedTileRunsMatchAPlainReference) {
  forEachStoreKind([] {
    for (const auto& [format, pixelBytes] : kPackedSizes) {
      const Bytes background(pixelBytes, 0x3C);
      const Bytes foreground(pixelBytes, 0xA7);
      for (const bool coloured : {false, true}) {
        for (int64_t column = 0; column < 16; ++column) {
          for (uint32_t width = 1; width <= 16; ++width) {
            SCOPED_TRACE(testing::Message() << pixelBytes << " bytes, coloured " << coloured << ", column " << column
                                            << ", width " << width);
            const uint32_t height = 1 + (width + column) % 6;
            const auto top = static_cast<uint8_t>(column % (17 - height));
            const auto below = static_cast<uint8_t>((top + height) % (17 - height));
            const auto wh = static_cast<uint8_t>((width - 1) << 4 | (height - 1));
            const std::vector<PackedSubrect> subrects = {
                {top, wh, Bytes(pixelBytes, 0x51)},
                {static_cast<uint8_t>((16 - width) << 4 | below), wh, Bytes(pixelBytes, 0xE2)}};
            expectTileMatchesReference(format, {40, 20}, {column, 2, 16, 16}, background, foreground, subrects,
                                       coloured);
          }
        }
      }
    }
  });
}

// Seeded random tiles against the reference, through every kernel: whole
// and partial tiles, taller ones, tiles the bitmap cuts at its right and
// bottom edges, up to 40 subrectangles, most inside the tile and some
// reaching past it.
TEST(RFBFramebuffer, RandomPackedTilesMatchAPlainReference) {
  forEachStoreKind([] {
    std::mt19937 random(79);
    const auto below = [&random](uint32_t bound) { return static_cast<uint32_t>(random() % bound); };
    const ZIntSize size{37, 35};
    for (const auto& [format, pixelBytes] : kPackedSizes) {
      for (int round = 0; round < 300; ++round) {
        const auto pixel = [&, bytes = pixelBytes] {
          Bytes value(bytes);
          for (uint8_t& b : value) b = static_cast<uint8_t>(random());
          return value;
        };
        const bool coloured = below(3) == 0;
        const int64_t width = below(4) != 0 ? 16 : 1 + below(16);
        const int64_t height = below(4) != 0 ? 16 : 1 + below(20);
        const ZIntRect tile{below(static_cast<uint32_t>(size.width)), below(static_cast<uint32_t>(size.height)), width,
                            height};
        std::vector<PackedSubrect> subrects(below(41));
        for (PackedSubrect& subrect : subrects) {
          if (below(8) != 0 && height <= 16) {
            const uint32_t x = below(static_cast<uint32_t>(width)), y = below(static_cast<uint32_t>(height));
            const uint32_t w = 1 + below(static_cast<uint32_t>(width) - x);
            const uint32_t h = 1 + below(static_cast<uint32_t>(height) - y);
            subrect = {static_cast<uint8_t>(x << 4 | y), static_cast<uint8_t>((w - 1) << 4 | (h - 1)), pixel()};
          } else {
            subrect = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), pixel()};
          }
        }
        SCOPED_TRACE(testing::Message() << pixelBytes << " bytes, round " << round);
        expectTileMatchesReference(format, size, tile, pixel(), pixel(), subrects, coloured);
      }
    }
  });
}

// Packed rows copied under one hold of the lock write what the frame
// buffer's own copies write, in every format and pixel size: a whole tile,
// narrower and shorter ones, at the right and bottom edges, cut by the bitmap
// and with a corner outside.
TEST(RFBFramebuffer, CopiedPixelsMatchThePutPixels) {
  const std::vector<ZIntRect> rects = {{0, 0, 16, 16}, {16, 8, 5, 3}, {8, 4, 16, 16}, {18, 10, 16, 16},
                                       {-3, -2, 16, 16}, {23, 19, 1, 1}, {0, 0, 24, 20}};
  for (const ZBitmapFormat format :
       {kZBitmapFormatRGBA32, kZBitmapFormatRGB555, kZBitmapFormatBGRA32, kZBitmapFormatRGB565}) {
    for (const uint32_t bytesPerPixel : {1u, 2u, 4u}) {
      for (size_t r = 0; r < rects.size(); ++r) {
        const ZIntRect& rect = rects[r];
        std::vector<uint8_t> pixels(static_cast<size_t>(rect.width * rect.height) * bytesPerPixel);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 11);
        ZSmartPtr<RFBFramebuffer> put = makeFramebuffer(format, 24, 20);
        ZSmartPtr<RFBFramebuffer> copied = makeFramebuffer(format, 24, 20);
        fillPattern(put->bitmap());
        fillPattern(copied->bitmap());
        switch (bytesPerPixel) {
          case 1: put->putPixels8(pixels.data(), rect); break;
          case 2: put->putPixels16(pixels.data(), rect); break;
          default: put->copyPixels32(pixels.data(), rect); break;
        }
        {
          RFBFramebuffer::Fills fills(*copied);
          fills.copyPixels(bytesPerPixel, pixels.data(), rect);
        }
        ASSERT_EQ(memoryOf(copied->bitmap()), memoryOf(put->bitmap()))
            << "format " << format << ", " << bytesPerPixel << " bytes, rect " << r;
      }
    }
  }
}

// A packed list of RRE or CoRRE subrectangles writes what a single fill per
// subrectangle writes, in every format and pixel size, and counts the pixels
// they name: runs of every width around one and two registers, past the
// rectangle and cut by the bitmap's right and bottom edges, empty, wholly
// outside, and with the rectangle's corner outside the bitmap.
TEST(RFBFramebuffer, PackedRectsMatchTheSingleFills) {
  const std::vector<ZIntRect> rects = {{0, 0, 40, 20}, {3, 2, 10, 10}, {30, 15, 10, 5}, {-3, -2, 8, 8}, {40, 0, 1, 1}};
  // x, y, w, h from the rectangle's corner.
  std::vector<std::array<uint16_t, 4>> places = {{0, 0, 0, 3},  {1, 1, 2, 0},       {50, 0, 2, 2}, {0, 30, 1, 1},
                                                 {2, 3, 40, 2}, {20, 10, 255, 255}, {5, 0, 1, 20}};
  for (uint16_t w = 1; w <= 33; ++w)
    places.push_back(
        {static_cast<uint16_t>(w % 7), static_cast<uint16_t>(w % 19), w, static_cast<uint16_t>(1 + w % 3)});
  forEachStoreKind([&] {
    for (const ZBitmapFormat format :
         {kZBitmapFormatRGBA32, kZBitmapFormatRGB555, kZBitmapFormatBGRA32, kZBitmapFormatRGB565}) {
      for (const uint32_t bytesPerPixel : {1u, 2u, 4u}) {
        for (const uint32_t fieldBytes : {1u, 2u}) {
          for (size_t r = 0; r < rects.size(); ++r) {
            ZSmartPtr<RFBFramebuffer> single = makeFramebuffer(format, 37, 19);
            ZSmartPtr<RFBFramebuffer> packed = makeFramebuffer(format, 37, 19);
            fillPattern(single->bitmap());
            fillPattern(packed->bitmap());
            std::vector<uint8_t> subrects;
            uint64_t named = 0;
            RFBFramebuffer::Fills fills(*single);
            for (size_t i = 0; i < places.size(); ++i) {
              const size_t start = subrects.size();
              for (uint32_t b = 0; b < bytesPerPixel; ++b)
                subrects.push_back(static_cast<uint8_t>(0x5A + 31 * i + 7 * b));
              for (const uint16_t field : places[i]) {
                if (fieldBytes == 2) subrects.push_back(static_cast<uint8_t>(field >> 8));
                subrects.push_back(static_cast<uint8_t>(field));
              }
              const auto [x, y, w, h] = places[i];
              fills.fill(bytesPerPixel, subrects.data() + start, ZIntRect{rects[r].x + x, rects[r].y + y, w, h});
              named += uint64_t{w} * h;
            }
            uint64_t painted = 0;
            {
              RFBFramebuffer::Fills packedFills(*packed);
              painted =
                  packedFills.fillPackedRects(bytesPerPixel, rects[r], subrects.data(), places.size(), fieldBytes);
            }
            EXPECT_EQ(painted, named);
            ASSERT_EQ(memoryOf(packed->bitmap()), memoryOf(single->bitmap()))
                << "format " << format << ", " << bytesPerPixel << " bytes, fields " << fieldBytes << ", rect " << r;
          }
        }
      }
    }
  });
}

TEST(RFBFramebuffer, AddDirtyRectGrowsAndCutsToTheBitmap) {
  const DirtyCase cases[] = {
      {"union of two", {800, 600}, {{10, 10, 5, 5}, {100, 0, 10, 10}}, {10, 0, 100, 15}},
      {"negative origin moves, size kept", {800, 600}, {{-4, -4, 10, 10}}, {0, 0, 10, 10}},
      {"cut at right and bottom", {100, 100}, {{95, 95, 10, 10}}, {95, 95, 5, 5}},
      {"one inside", {100, 100}, {{1, 2, 3, 4}}, {1, 2, 3, 4}},
      {"union reaching outside is cut", {100, 100}, {{10, 10, 5, 5}, {200, 200, 10, 10}}, {10, 10, 90, 90}},
      {"wholly right of the bitmap leaves it empty", {100, 100}, {{200, 0, 10, 10}}, {}},
      {"wholly below the bitmap leaves it empty", {100, 100}, {{0, 100, 10, 10}}, {}},
      {"negative width leaves it empty", {100, 100}, {{50, 50, -10, 10}}, {}},
      {"empty then a rectangle", {100, 100}, {{200, 0, 10, 10}, {1, 1, 2, 2}}, {1, 1, 2, 2}},
      {"extreme values do not overflow", {100, 100}, {{kMin, kMin, kMax, kMax}}, {0, 0, 100, 100}},
      {"extreme union does not overflow", {100, 100}, {{10, 10, 5, 5}, {kMax, kMax, kMax, kMax}}, {10, 10, 90, 90}},
  };
  for (const DirtyCase& test : cases) {
    SCOPED_TRACE(test.name);
    ZSmartPtr<RFBFramebuffer> framebuffer =
        makeFramebuffer(kZBitmapFormatBGRA32, test.bitmap.width, test.bitmap.height);
    for (const ZIntRect& rect : test.added) framebuffer->addDirtyRect(rect);
    EXPECT_EQ(framebuffer->dirtyRect(), test.expected);
  }
}

TEST(RFBFramebuffer, AddDirtyRectWithoutBitmapIsIgnored) {
  ZSmartPtr<RFBFramebuffer> framebuffer = zNew<RFBFramebuffer>(0);
  framebuffer->addDirtyRect({1, 1, 5, 5});
  EXPECT_EQ(framebuffer->dirtyRect(), ZIntRect{});
}

TEST(RFBFramebuffer, TakeDirtyRectClearsItInTheSameStep) {
  ZSmartPtr<RFBFramebuffer> framebuffer = makeFramebuffer(kZBitmapFormatBGRA32, 100, 100);
  framebuffer->addDirtyRect({10, 10, 5, 5});
  EXPECT_EQ(framebuffer->takeDirtyRect(), (ZIntRect{10, 10, 5, 5}));
  EXPECT_EQ(framebuffer->dirtyRect(), ZIntRect{});
  EXPECT_EQ(framebuffer->takeDirtyRect(), ZIntRect{});

  framebuffer->addDirtyRect({50, 50, 40, 40});
  framebuffer->resize(60, 70);
  EXPECT_EQ(framebuffer->takeDirtyRect(), (ZIntRect{50, 50, 10, 20}));

  framebuffer->addDirtyRect({1, 2, 3, 4});
  framebuffer->clearDirtyRect();
  EXPECT_EQ(framebuffer->dirtyRect(), ZIntRect{});
}

// --- Each entry point's bytes in each format.

enum class Writer {
  Fill8,
  Fill16,
  Fill,
  FillDirect,
  Mono,
  Pixels4,
  Pixels8,
  Pixels16,
  Pixels24,
  Copy32,
  Draw32,
  Draw32Stride3,
  Put32Stride3
};

struct WriteCase {
  const char* name;
  Writer writer;
  ZBitmapFormat format;
  ZIntRect rect;
  Bytes source;
  Bytes expected;
};

void write(RFBFramebuffer& framebuffer, Writer writer, const uint8_t* source, const ZIntRect& rect) {
  switch (writer) {
    case Writer::Fill8: return framebuffer.fillRect8(source, rect);
    case Writer::Fill16: return framebuffer.fillRect16(source, rect);
    case Writer::Fill: return framebuffer.fillRect(source, rect);
    case Writer::FillDirect: return framebuffer.fillRectDirect(source, rect);
    case Writer::Mono: return framebuffer.putMonoPixels(source, rect);
    case Writer::Pixels4: return framebuffer.putPixels4(source, rect);
    case Writer::Pixels8: return framebuffer.putPixels8(source, rect);
    case Writer::Pixels16: return framebuffer.putPixels16(source, rect);
    case Writer::Pixels24: return framebuffer.putPixels24(source, rect);
    case Writer::Copy32: return framebuffer.copyPixels32(source, rect);
    case Writer::Draw32: return framebuffer.drawPixels32(source, rect);
    case Writer::Draw32Stride3: return framebuffer.drawPixels32WithStride(source, rect, 3);
    case Writer::Put32Stride3: return framebuffer.putPixels32WithStride(source, rect, 3);
  }
}

// Repeats a pixel's bytes.
Bytes times(int count, const Bytes& pixel) {
  Bytes bytes;
  for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), pixel.begin(), pixel.end());
  return bytes;
}
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes kBlack32 = {0x00, 0x00, 0x00, 0xFF};
const Bytes kWhite32 = {0xFF, 0xFF, 0xFF, 0xFF};

TEST(RFBFramebuffer, EntryPointsWriteTheirEncodingInEveryFormat) {
  const WriteCase cases[] = {
      // BGR233 0xFF: the RGBA word 0xFFC0E0E0, 0x7398 in RGB555, 0xE718 in RGB565.
      {"fillRect8 RGBA32", Writer::Fill8, 0, {3, 2, 2, 1}, {0xFF}, times(2, {0xE0, 0xE0, 0xC0, 0xFF})},
      {"fillRect8 BGRA32", Writer::Fill8, 2, {3, 2, 2, 1}, {0xFF}, times(2, {0xC0, 0xE0, 0xE0, 0xFF})},
      {"fillRect8 RGB555", Writer::Fill8, 1, {3, 2, 2, 1}, {0xFF}, times(2, {0x98, 0x73})},
      {"fillRect8 RGB565", Writer::Fill8, 3, {3, 2, 2, 1}, {0xFF}, times(2, {0x18, 0xE7})},
      // A 16-bit colour is stored as given into a 16-bit bitmap and widened by
      // the RGB565 rule into 32-bit ones.
      {"fillRect16 RGB565", Writer::Fill16, 3, {3, 2, 3, 2}, {0x00, 0xF8}, times(6, {0x00, 0xF8})},
      {"fillRect16 RGB555", Writer::Fill16, 1, {3, 2, 3, 2}, {0x00, 0x7C}, times(6, {0x00, 0x7C})},
      {"fillRect16 RGBA32", Writer::Fill16, 0, {3, 2, 1, 1}, {0x00, 0xF8}, {0xFF, 0x00, 0x00, 0xFF}},
      {"fillRect16 BGRA32", Writer::Fill16, 2, {3, 2, 1, 1}, {0x1F, 0x00}, {0xFF, 0x00, 0x00, 0xFF}},
      // The word 0xFF0000FF: as given into 32-bit bitmaps, opaque red otherwise.
      {"fillRect RGBA32", Writer::Fill, 0, {3, 2, 1, 1}, {0xFF, 0x00, 0x00, 0xFF}, {0xFF, 0x00, 0x00, 0xFF}},
      {"fillRect BGRA32", Writer::Fill, 2, {3, 2, 1, 1}, {0xFF, 0x00, 0x00, 0xFF}, {0xFF, 0x00, 0x00, 0xFF}},
      {"fillRect RGB565", Writer::Fill, 3, {3, 2, 1, 1}, {0xFF, 0x00, 0x00, 0xFF}, {0x00, 0xF8}},
      {"fillRect RGB555", Writer::Fill, 1, {3, 2, 1, 1}, {0xFF, 0x00, 0x00, 0xFF}, {0x00, 0x7C}},
      // fillRectDirect takes the word as RGBA.
      {"fillRectDirect RGBA32",
       Writer::FillDirect,
       0,
       {3, 2, 1, 1},
       {0xFF, 0x00, 0x00, 0xFF},
       {0xFF, 0x00, 0x00, 0xFF}},
      {"fillRectDirect BGRA32",
       Writer::FillDirect,
       2,
       {3, 2, 1, 1},
       {0xFF, 0x00, 0x00, 0xFF},
       {0x00, 0x00, 0xFF, 0xFF}},
      {"fillRectDirect RGB565", Writer::FillDirect, 3, {3, 2, 1, 1}, {0xFF, 0x00, 0x00, 0xFF}, {0x00, 0xF8}},
      {"fillRectDirect RGB555", Writer::FillDirect, 1, {3, 2, 1, 1}, {0xFF, 0x00, 0x00, 0xFF}, {0x00, 0x7C}},
      // 0x0F over eight pixels: four black, then four white, all opaque.
      {"putMonoPixels RGBA32", Writer::Mono, 0, {3, 2, 8, 1}, {0x0F}, times(4, kBlack32) + times(4, kWhite32)},
      {"putMonoPixels BGRA32", Writer::Mono, 2, {3, 2, 8, 1}, {0x0F}, times(4, kBlack32) + times(4, kWhite32)},
      {"putMonoPixels RGB565", Writer::Mono, 3, {3, 2, 8, 1}, {0x0F}, times(4, {0, 0}) + times(4, {0xFF, 0xFF})},
      {"putMonoPixels RGB555", Writer::Mono, 1, {3, 2, 8, 1}, {0x0F}, times(4, {0, 0}) + times(4, {0xFF, 0x7F})},
      // Nine pixels a row: rows of two bytes.
      {"putMonoPixels rows of ceil(width / 8) bytes",
       Writer::Mono,
       2,
       {3, 2, 9, 2},
       {0xFF, 0x00, 0x00, 0x80},
       times(8, kWhite32) + kBlack32 + times(8, kBlack32) + kWhite32},
      // 0xF0: grey 240, then black.
      {"putPixels4 RGBA32", Writer::Pixels4, 0, {3, 2, 2, 1}, {0xF0}, Bytes{0xF0, 0xF0, 0xF0, 0xFF} + kBlack32},
      {"putPixels4 BGRA32", Writer::Pixels4, 2, {3, 2, 2, 1}, {0xF0}, Bytes{0xF0, 0xF0, 0xF0, 0xFF} + kBlack32},
      {"putPixels4 RGB565", Writer::Pixels4, 3, {3, 2, 2, 1}, {0xF0}, {0x9E, 0xF7, 0x00, 0x00}},
      {"putPixels4 RGB555", Writer::Pixels4, 1, {3, 2, 2, 1}, {0xF0}, {0xDE, 0x7B, 0x00, 0x00}},
      // Three pixels a row: rows of two bytes, the last pixel a high nibble.
      {"putPixels4 rows of ceil(width / 2) bytes",
       Writer::Pixels4,
       0,
       {3, 2, 3, 2},
       {0x12, 0x30, 0x45, 0x60},
       Bytes{0x10, 0x10, 0x10, 0xFF, 0x20, 0x20, 0x20, 0xFF, 0x30, 0x30, 0x30, 0xFF,
             0x40, 0x40, 0x40, 0xFF, 0x50, 0x50, 0x50, 0xFF, 0x60, 0x60, 0x60, 0xFF}},
      {"putPixels8 RGBA32", Writer::Pixels8, 0, {3, 2, 1, 1}, {0xFF}, {0xE0, 0xE0, 0xC0, 0xFF}},
      {"putPixels8 RGB555", Writer::Pixels8, 1, {3, 2, 1, 1}, {0xFF}, {0x98, 0x73}},
      {"putPixels8 RGB565", Writer::Pixels8, 3, {3, 2, 1, 1}, {0xFF}, {0x18, 0xE7}},
      // Red, green, blue of BGR233 stored blue first in BGRA32; rows of width bytes.
      {"putPixels8 BGRA32 rows of width bytes",
       Writer::Pixels8,
       2,
       {3, 2, 2, 2},
       {0x07, 0x38, 0xC0, 0x00},
       Bytes{0, 0, 0xE0, 0xFF, 0, 0xE0, 0, 0xFF, 0xC0, 0, 0, 0xFF} + kBlack32},
      // RGB565 pixels: copied into RGB565, widened into 32-bit bitmaps; rows of
      // two bytes a pixel.
      {"putPixels16 RGB565", Writer::Pixels16, 3, {3, 2, 1, 2}, {0x34, 0x12, 0x78, 0x56}, {0x34, 0x12, 0x78, 0x56}},
      {"putPixels16 RGB555", Writer::Pixels16, 1, {3, 2, 1, 2}, {0x34, 0x12, 0x78, 0x56}, {0x34, 0x12, 0x78, 0x56}},
      {"putPixels16 RGBA32",
       Writer::Pixels16,
       0,
       {3, 2, 2, 1},
       {0x00, 0xF8, 0x1F, 0x00},
       {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF}},
      {"putPixels16 BGRA32",
       Writer::Pixels16,
       2,
       {3, 2, 2, 1},
       {0x00, 0xF8, 0x1F, 0x00},
       {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF}},
      // Three bytes copied in order and an opaque fourth; nothing into 16 bits.
      {"putPixels24 RGBA32",
       Writer::Pixels24,
       0,
       {3, 2, 1, 2},
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66},
       {0x11, 0x22, 0x33, 0xFF, 0x44, 0x55, 0x66, 0xFF}},
      {"putPixels24 BGRA32",
       Writer::Pixels24,
       2,
       {3, 2, 2, 1},
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66},
       {0x11, 0x22, 0x33, 0xFF, 0x44, 0x55, 0x66, 0xFF}},
      {"putPixels24 RGB565", Writer::Pixels24, 3, {3, 2, 2, 1}, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, {0, 0, 0, 0}},
      {"putPixels24 RGB555", Writer::Pixels24, 1, {3, 2, 2, 1}, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, {0, 0, 0, 0}},
      // 32-bit pixels in the bitmap's order; RGBA into 16-bit bitmaps.
      {"copyPixels32 RGBA32",
       Writer::Copy32,
       0,
       {3, 2, 1, 2},
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88},
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
      {"copyPixels32 BGRA32", Writer::Copy32, 2, {3, 2, 1, 1}, {0x11, 0x22, 0x33, 0x44}, {0x11, 0x22, 0x33, 0x44}},
      {"copyPixels32 RGB565", Writer::Copy32, 3, {3, 2, 1, 1}, {0x11, 0x22, 0x33, 0x44}, {0x06, 0x11}},
      {"copyPixels32 RGB555", Writer::Copy32, 1, {3, 2, 1, 1}, {0x11, 0x22, 0x33, 0x44}, {0x86, 0x08}},
      {"drawPixels32 RGBA32", Writer::Draw32, 0, {3, 2, 1, 1}, {0x11, 0x22, 0x33, 0x44}, {0x11, 0x22, 0x33, 0x44}},
      {"drawPixels32 BGRA32",
       Writer::Draw32,
       2,
       {3, 2, 2, 1},
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88},
       {0x33, 0x22, 0x11, 0x44, 0x77, 0x66, 0x55, 0x88}},
      {"drawPixels32 RGB565", Writer::Draw32, 3, {3, 2, 1, 1}, {0x11, 0x22, 0x33, 0x44}, {0x06, 0x11}},
      {"drawPixels32 RGB555", Writer::Draw32, 1, {3, 2, 1, 1}, {0x11, 0x22, 0x33, 0x44}, {0x86, 0x08}},
      // A stride of three pixels: the second row starts twelve bytes on.
      {"drawPixels32WithStride",
       Writer::Draw32Stride3,
       2,
       {3, 2, 1, 2},
       {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0x55, 0x66, 0x77, 0x88},
       {0x33, 0x22, 0x11, 0x44, 0x77, 0x66, 0x55, 0x88}},
      {"putPixels32WithStride BGRA32",
       Writer::Put32Stride3,
       2,
       {3, 2, 1, 2},
       {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0x55, 0x66, 0x77, 0x88},
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
      {"putPixels32WithStride RGBA32",
       Writer::Put32Stride3,
       0,
       {3, 2, 1, 1},
       {0x11, 0x22, 0x33, 0x44},
       {0x33, 0x22, 0x11, 0x44}},
      {"putPixels32WithStride RGB565", Writer::Put32Stride3, 3, {3, 2, 1, 1}, {0x11, 0x22, 0x33, 0x44}, {0x02, 0x31}},
      {"putPixels32WithStride RGB555", Writer::Put32Stride3, 1, {3, 2, 1, 1}, {0x11, 0x22, 0x33, 0x44}, {0x82, 0x18}},
  };
  for (const WriteCase& test : cases) {
    SCOPED_TRACE(test.name);
    ZSmartPtr<RFBFramebuffer> framebuffer = makeFramebuffer(test.format, 16, 8);
    ZBitmap* bitmap = framebuffer->bitmap();
    write(*framebuffer, test.writer, test.source.data(), test.rect);
    EXPECT_EQ(readRect(bitmap, test.rect), test.expected);
    // Nothing outside the rectangle.
    const int64_t bytesPerPixel = bitmap->bytesPerPixel();
    int64_t outside = 0;
    for (int64_t y = 0; y < 8; ++y) {
      for (int64_t x = 0; x < 16; ++x) {
        const bool inside = x >= test.rect.x && x < test.rect.x + test.rect.width && y >= test.rect.y &&
                            y < test.rect.y + test.rect.height;
        const uint8_t* pixel = bitmap->rowPointer(y) + x * bytesPerPixel;
        for (int64_t i = 0; i < bytesPerPixel && !inside; ++i) outside += pixel[i] != 0;
      }
    }
    EXPECT_EQ(outside, 0);
  }
}

// --- Rectangles that do not lie in the bitmap.

TEST(RFBFramebuffer, PixelRunsOutsideTheBitmapWriteNothing) {
  const ZIntRect outside[] = {
      {15, 0, 2, 1},   {-1, 0, 2, 1},      {0, -1, 1, 2}, {0, 7, 1, 2},        {16, 0, 1, 1},
      {0, 8, 1, 1},    {0, 0, 17, 1},      {0, 0, 1, 9},  {0, 0, kMax, 1},     {0, 0, 1, kMax},
      {kMax, 0, 1, 1}, {kMin, kMin, 1, 1}, {0, 0, -1, 1}, {4, 4, kMax / 3, 1}, {0, 0, kMax / 2 + 1, 1},
  };
  const Writer runs[] = {Writer::Mono,   Writer::Pixels4, Writer::Pixels8,       Writer::Pixels16,    Writer::Pixels24,
                         Writer::Copy32, Writer::Draw32,  Writer::Draw32Stride3, Writer::Put32Stride3};
  const uint8_t source[64] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (ZBitmapFormat format : {0, 1, 2, 3}) {
    ZSmartPtr<RFBFramebuffer> framebuffer = makeFramebuffer(format, 16, 8);
    const Bytes before = memoryOf(framebuffer->bitmap());
    for (Writer run : runs) {
      for (const ZIntRect& rect : outside) {
        SCOPED_TRACE(testing::Message() << "format " << format << " writer " << static_cast<int>(run) << " rect "
                                        << testing::PrintToString(rect));
        write(*framebuffer, run, source, rect);
        EXPECT_EQ(memoryOf(framebuffer->bitmap()), before);
      }
    }
  }
}

TEST(RFBFramebuffer, FillsWriteOnlyWhatLiesInTheBitmap) {
  ZSmartPtr<RFBFramebuffer> framebuffer = makeFramebuffer(kZBitmapFormatBGRA32, 16, 8);
  const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  framebuffer->fillRect(white, {14, 6, 4, 4});
  framebuffer->fillRect(white, {20, 0, 4, 4});
  framebuffer->fillRect(white, {-8, -8, 4, 4});
  framebuffer->fillRect(white, {kMin, kMin, kMax, kMax});
  // Edges past the 64-bit range: malformed, refused rather than clipped.
  for (Writer fill : {Writer::Fill8, Writer::Fill16, Writer::Fill, Writer::FillDirect}) {
    for (const ZIntRect& rect : {ZIntRect{kMax, 0, 1, 1}, ZIntRect{0, kMax, 1, 1}, ZIntRect{1, 1, kMax, 1},
                                 ZIntRect{1, 1, 1, kMax}, ZIntRect{kMin, 0, -1, 1}}) {
      write(*framebuffer, fill, white, rect);
    }
  }
  ZSmartPtr<RFBFramebuffer> expected = makeFramebuffer(kZBitmapFormatBGRA32, 16, 8);
  for (int64_t y = 6; y < 8; ++y) std::memset(expected->bitmap()->rowPointer(y) + 14 * 4, 0xFF, 8);
  EXPECT_EQ(memoryOf(framebuffer->bitmap()), memoryOf(expected->bitmap()));
}

TEST(RFBFramebuffer, SourceStrideBeyondSixtyFourBitsIsRefused) {
  // Times four bytes a pixel the stride wraps to 4: without the check, row 1
  // would be read from just past row 0.
  const int64_t wrapping = (int64_t{1} << 62) + 1;
  const uint8_t source[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  ZSmartPtr<RFBFramebuffer> framebuffer = makeFramebuffer(kZBitmapFormatBGRA32, 16, 8);
  const Bytes before = memoryOf(framebuffer->bitmap());
  framebuffer->drawPixels32WithStride(source, {0, 0, 1, 2}, wrapping);
  framebuffer->putPixels32WithStride(source, {0, 0, 1, 2}, wrapping);
  framebuffer->drawPixels32WithStride(source, {0, 0, 1, 2}, -wrapping);
  EXPECT_EQ(memoryOf(framebuffer->bitmap()), before);
}

// --- Block copies.

struct BlockCase {
  const char* name;
  std::function<void(RFBFramebuffer&)> copy;
  // The block copied, as source and destination corners, or none.
  bool copies;
  int64_t sourceX, sourceY, x, y;
};

TEST(RFBFramebuffer, BlockCopiesFollowTheirCoordinateRules) {
  const BlockCase cases[] = {
      {"copyBlock8x8", [](RFBFramebuffer& f) { f.copyBlock8x8(0, 0, 8, 8); }, true, 0, 0, 8, 8},
      {"copyBlock8x8 to the last block", [](RFBFramebuffer& f) { f.copyBlock8x8(3, 5, 24, 24); }, true, 3, 5, 24, 24},
      {"copyBlock8x8 negative source x", [](RFBFramebuffer& f) { f.copyBlock8x8(-1, 0, 8, 8); }, false, 0, 0, 0, 0},
      {"copyBlock8x8 negative source y", [](RFBFramebuffer& f) { f.copyBlock8x8(0, -1, 8, 8); }, false, 0, 0, 0, 0},
      {"copyBlock8x8 negative x", [](RFBFramebuffer& f) { f.copyBlock8x8(0, 0, -8, 8); }, false, 0, 0, 0, 0},
      {"copyBlock8x8 negative y", [](RFBFramebuffer& f) { f.copyBlock8x8(0, 0, 8, -8); }, false, 0, 0, 0, 0},
      // Its low 16 bits would name block (0, 0): negative is refused before them.
      {"copyBlock8x8 negative with low bits in the bitmap", [](RFBFramebuffer& f) { f.copyBlock8x8(-65536, 0, 8, 8); },
       false, 0, 0, 0, 0},
      {"copyBlock8x8 takes the low 16 bits",
       [](RFBFramebuffer& f) { f.copyBlock8x8(0x10000, 0x10002, 0x20008, 0x7FFF0010); }, true, 0, 2, 8, 16},
      {"copyBlock8x8 source past the right edge", [](RFBFramebuffer& f) { f.copyBlock8x8(28, 0, 0, 0); }, false, 0, 0,
       0, 0},
      // A 32-row bitmap has 8 spare rows of memory below it, which blocks may use.
      {"copyBlock8x8 into the spare rows", [](RFBFramebuffer& f) { f.copyBlock8x8(0, 0, 0, 25); }, true, 0, 0, 0, 25},
      {"copyBlock8x8 destination past the spare rows", [](RFBFramebuffer& f) { f.copyBlock8x8(0, 0, 0, 33); }, false, 0,
       0, 0, 0},
      {"copyBlock8x8 source past the spare rows", [](RFBFramebuffer& f) { f.copyBlock8x8(0, 33, 0, 0); }, false, 0, 0,
       0, 0},
      {"copyBlock8x8 far outside", [](RFBFramebuffer& f) { f.copyBlock8x8(0, 0, 0xFFFF, 0xFFFF); }, false, 0, 0, 0, 0},
      {"copyBlockFromAbove", [](RFBFramebuffer& f) { f.copyBlockFromAbove(8, 8); }, true, 8, 0, 8, 8},
      {"copyBlockFromAbove lower", [](RFBFramebuffer& f) { f.copyBlockFromAbove(3, 21); }, true, 3, 13, 3, 21},
      {"copyBlockFromAbove nothing above", [](RFBFramebuffer& f) { f.copyBlockFromAbove(8, 7); }, false, 0, 0, 0, 0},
      {"copyBlockFromAbove negative 16-bit x", [](RFBFramebuffer& f) { f.copyBlockFromAbove(0x8000, 8); }, false, 0, 0,
       0, 0},
      {"copyBlockFromAbove negative 16-bit y", [](RFBFramebuffer& f) { f.copyBlockFromAbove(8, 0x8008); }, false, 0, 0,
       0, 0},
      {"copyBlockFromAbove negative x", [](RFBFramebuffer& f) { f.copyBlockFromAbove(-8, 8); }, false, 0, 0, 0, 0},
      {"copyBlockFromAbove takes the low 16 bits", [](RFBFramebuffer& f) { f.copyBlockFromAbove(0x10008, 0x10010); },
       true, 8, 8, 8, 16},
      {"copyBlockFromAbove past the right edge", [](RFBFramebuffer& f) { f.copyBlockFromAbove(30, 8); }, false, 0, 0, 0,
       0},
  };
  for (ZBitmapFormat format : {kZBitmapFormatBGRA32, kZBitmapFormatRGB565}) {
    for (const BlockCase& test : cases) {
      SCOPED_TRACE(testing::Message() << test.name << " in format " << format);
      ZSmartPtr<RFBFramebuffer> framebuffer = makeFramebuffer(format, 32, 32);
      ZBitmap* bitmap = framebuffer->bitmap();
      fillPattern(bitmap);
      Bytes expected = memoryOf(bitmap);
      const int64_t bytesPerPixel = bitmap->bytesPerPixel();
      if (test.copies) {
        for (int64_t row = 0; row < 8; ++row) {
          std::memcpy(expected.data() + (test.y + row) * bitmap->bytesPerRow() + test.x * bytesPerPixel,
                      bitmap->rowPointer(test.sourceY + row) + test.sourceX * bytesPerPixel,
                      static_cast<size_t>(8 * bytesPerPixel));
        }
      }
      test.copy(*framebuffer);
      EXPECT_EQ(memoryOf(bitmap), expected);
    }
  }
}

// --- The canvas operations connections call directly.

TEST(RFBFramebuffer, CopyRectThroughTheFrameBufferDoesNotSmear) {
  ZSmartPtr<RFBFramebuffer> framebuffer = makeFramebuffer(kZBitmapFormatBGRA32, 16, 8);
  ZBitmap* bitmap = framebuffer->bitmap();
  fillPattern(bitmap);
  Bytes expected = memoryOf(bitmap);
  // Rows 0-2 of columns 1-4 move one row down and one column right.
  for (int64_t row = 2; row >= 0; --row) {
    std::memmove(expected.data() + (row + 1) * bitmap->bytesPerRow() + 2 * 4,
                 expected.data() + row * bitmap->bytesPerRow() + 1 * 4, 16);
  }
  framebuffer->copyRect({1, 0, 4, 3}, 2, 1);
  EXPECT_EQ(memoryOf(bitmap), expected);

  const Bytes before = memoryOf(bitmap);
  framebuffer->copyRect({14, 0, 4, 3}, 0, 0);
  framebuffer->copyRect({0, 0, 4, 3}, 13, 0);
  framebuffer->copyRect({0, 0, kMax, 3}, 0, 0);
  EXPECT_EQ(memoryOf(bitmap), before);
}

TEST(RFBFramebuffer, MaskedRunsReadNoBitPastTheMask) {
  ZSmartPtr<RFBFramebuffer> framebuffer = makeFramebuffer(kZBitmapFormatBGRA32, 16, 8);
  // Sixteen pixels of one row, a mask of one byte: only the first eight change.
  const uint8_t mask[1] = {0x05};
  framebuffer->putMaskedColors32(mask, 0xFFFFFFFFu, 0xFF000000u, 16, 1, 1, 0, 0);
  const Bytes expected = kWhite32 + kBlack32 + kWhite32 + times(5, kBlack32) + times(8, {0, 0, 0, 0});
  EXPECT_EQ(readRect(framebuffer->bitmap(), {0, 0, 16, 1}), expected);
}

TEST(RFBFramebuffer, ScaledBlitThroughTheFrameBuffer) {
  ZSmartPtr<RFBFramebuffer> framebuffer = makeFramebuffer(kZBitmapFormatBGRA32, 4, 2);
  const uint8_t pixels[8] = {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  ZSmartPtr<ZBitmapGeneric> source = ZBitmapGeneric::createWithData(kZBitmapFormatBGRA32, 2, 1, 8, false, pixels, true);
  framebuffer->drawBitmapScaled(source.get(), {0, 0, 2, 1}, {0, 1, 3, 1});
  const Bytes grey = {0x7F, 0x7F, 0x7F, 0xFF};
  EXPECT_EQ(readRect(framebuffer->bitmap(), {0, 1, 3, 1}), kBlack32 + grey + kWhite32);

  // Rectangles outside either bitmap draw nothing.
  const Bytes before = memoryOf(framebuffer->bitmap());
  framebuffer->drawBitmapScaled(source.get(), {1, 0, 4, 1}, {0, 0, 3, 1});
  framebuffer->drawBitmapScaled(source.get(), {0, 0, 2, 1}, {2, 0, 3, 1});
  framebuffer->drawBitmapScaled(source.get(), {0, 0, 2, 1}, {0, 0, kMax, 1});
  framebuffer->drawBitmap(source.get(), 3, 0);
  EXPECT_EQ(memoryOf(framebuffer->bitmap()), before);
}

// --- Locking.

TEST(RFBFramebuffer, LockHoldsOtherThreadsOff) {
  ZSmartPtr<RFBFramebuffer> framebuffer = makeFramebuffer(kZBitmapFormatBGRA32, 16, 8);
  std::atomic<bool> added{false};
  std::thread writer;
  {
    RFBFramebuffer::Lock lock(*framebuffer);
    writer = std::thread([&] {
      framebuffer->addDirtyRect({1, 1, 2, 2});
      added = true;
    });
    // The holder's own calls go through: the mutex is recursive.
    framebuffer->addDirtyRect({0, 0, 1, 1});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(added);
    EXPECT_EQ(framebuffer->takeDirtyRect(), (ZIntRect{0, 0, 1, 1}));
  }
  writer.join();
  EXPECT_TRUE(added);
  EXPECT_EQ(framebuffer->takeDirtyRect(), (ZIntRect{1, 1, 2, 2}));
}

// Writers put rectangles and mark them on three threads while a reader takes
// and clears the dirty rectangle and copies what it names, as the frame-buffer
// layer does. Afterwards the reader's copy is the picture: nothing was lost.
TEST(RFBFramebuffer, ReaderTakingDirtyRectanglesLosesNoWrite) {
  constexpr int64_t kSide = 64;
  constexpr int kWriters = 3;
  constexpr int kWrites = 3000;
  ZSmartPtr<RFBFramebuffer> framebuffer = makeFramebuffer(kZBitmapFormatBGRA32, kSide, kSide);
  std::vector<uint32_t> copy(kSide * kSide, 0);
  std::vector<bool> taken(kSide * kSide, false);
  std::vector<std::vector<ZIntRect>> written(kWriters);
  std::atomic<int> running{kWriters};

  auto takeAndCopy = [&] {
    RFBFramebuffer::Lock lock(*framebuffer);
    const ZIntRect rect = framebuffer->takeDirtyRect();
    for (int64_t y = rect.y; y < rect.y + rect.height; ++y) {
      const uint8_t* row = framebuffer->bitmap()->rowPointer(y);
      for (int64_t x = rect.x; x < rect.x + rect.width; ++x) {
        std::memcpy(&copy[y * kSide + x], row + x * 4, 4);
        taken[y * kSide + x] = true;
      }
    }
  };

  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      std::mt19937 random(static_cast<uint32_t>(w + 1));
      std::vector<uint32_t> pixels(16 * 16);
      for (int i = 0; i < kWrites; ++i) {
        const int64_t width = 1 + random() % 16, height = 1 + random() % 16;
        const ZIntRect rect{static_cast<int64_t>(random() % (kSide - width + 1)),
                            static_cast<int64_t>(random() % (kSide - height + 1)), width, height};
        std::fill(pixels.begin(), pixels.end(), static_cast<uint32_t>(w + 1) << 24 | static_cast<uint32_t>(i));
        if (i % 2) {
          RFBFramebuffer::Lock lock(*framebuffer);
          framebuffer->copyPixels32(pixels.data(), rect);
          framebuffer->addDirtyRect(rect);
        } else {
          framebuffer->copyPixels32(pixels.data(), rect);
          framebuffer->addDirtyRect(rect);
        }
        written[w].push_back(rect);
      }
      --running;
    });
  }
  while (running > 0) takeAndCopy();
  for (std::thread& writer : writers) writer.join();
  takeAndCopy();

  int64_t uncovered = 0;
  for (const auto& rects : written) {
    for (const ZIntRect& rect : rects) {
      for (int64_t y = rect.y; y < rect.y + rect.height; ++y) {
        for (int64_t x = rect.x; x < rect.x + rect.width; ++x) uncovered += !taken[y * kSide + x];
      }
    }
  }
  EXPECT_EQ(uncovered, 0);
  std::vector<uint32_t> picture(kSide * kSide);
  for (int64_t y = 0; y < kSide; ++y) std::memcpy(&picture[y * kSide], framebuffer->bitmap()->rowPointer(y), kSide * 4);
  EXPECT_EQ(copy, picture);
}

}  // namespace
