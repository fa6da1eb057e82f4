// The Metal back end's textures: the Metal format of each format code, uploads
// from memory and bitmaps (16-bit pixels widened on the way), reuse on update,
// region updates, the checks that keep a source from being read past its
// rows, samplers per filter, and textures wrapping a Metal texture.

#include <cstring>
#include <vector>

#include "../metal/DeviceTestSupport.h"
#include "MetalBackendTestSupport.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZResultCodes.h"
#include "graphics/ZGLFrameBuffer.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLVertexBuffer.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "metal/ZGLMetalTexture.h"
#include "platform/Metal/MTLSamplerState.h"
#include "platform/Metal/SMSettings.h"

namespace {

using metal_test::bytesOf;
using metal_test::repeated;
using Bytes = std::vector<uint8_t>;

// Little-endian 16-bit pixels as bytes.
Bytes words(std::initializer_list<uint16_t> pixels) {
  Bytes bytes;
  for (uint16_t v : pixels) bytes.insert(bytes.end(), {uint8_t(v & 0xFF), uint8_t(v >> 8)});
  return bytes;
}

class ZGLMetalTextureTest : public metal_backend_test::MetalBackendTest {
 protected:
  void SetUp() override {
    MetalBackendTest::SetUp();
    m_texture = zCast<ZGLMetalTexture>(m_manager->newTexture());
    ASSERT_TRUE(m_texture);
  }
  void TearDown() override {
    m_texture = nullptr;
    MetalBackendTest::TearDown();
  }

  Bytes contents() const { return bytesOf(m_texture->metalTexture()); }

  ZSmartPtr<ZGLMetalTexture> m_texture;
};

TEST_F(ZGLMetalTextureTest, EachFormatCodeMakesItsMetalFormat) {
  struct Case {
    int32_t code;
    MTLPixelFormat format;
    int64_t bytesPerPixel;  // of the data handed in
  };
  // 15-bit pixels are widened into RGBA8 like 16-bit ones.
  for (const Case& c :
       {Case{0, MTLPixelFormat::RGBA8Unorm, 4}, Case{1, MTLPixelFormat::RGBA8Unorm, 2},
        Case{2, MTLPixelFormat::BGRA8Unorm, 4}, Case{3, MTLPixelFormat::RGBA8Unorm, 2},
        Case{4, MTLPixelFormat::R8Unorm, 1}, Case{5, MTLPixelFormat::BGRA8Unorm, 4},
        Case{6, MTLPixelFormat::BGRG422, 2}, Case{7, MTLPixelFormat::R8Unorm, 1}, Case{8, MTLPixelFormat::RG8Unorm, 2},
        Case{9, MTLPixelFormat::BGRA8Unorm, 4}, Case{-1, MTLPixelFormat::BGRA8Unorm, 4}}) {
    SCOPED_TRACE(c.code);
    const Bytes pixels(static_cast<size_t>(2 * 3 * c.bytesPerPixel), 0x5a);
    ASSERT_EQ(m_texture->createWithPixels(pixels.data(), {2, 3}, c.code, 2 * c.bytesPerPixel, false), 0);
    MTLTexture* texture = m_texture->metalTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixelFormat(), c.format);
    EXPECT_EQ(texture->width(), 2);
    EXPECT_EQ(texture->height(), 3);
    EXPECT_EQ(texture->usage(), uint32_t{MTLTextureUsageShaderRead});
    EXPECT_EQ(texture->storageMode(), MTLStorageMode::Shared);
    EXPECT_EQ(m_texture->size(), (ZIntSize{2, 3}));
    EXPECT_EQ(m_texture->pixelFormat(), c.code);
    EXPECT_TRUE(m_texture->hasContent());
    EXPECT_EQ(ZGLMetalTexture::metalFormatOfCode(c.code), c.format);
  }
}

TEST_F(ZGLMetalTextureTest, FourByteRowsAreCopiedFromTheirStride) {
  // Two rows of two pixels, each row followed by four bytes of padding.
  const Bytes pixels = {1, 2,  3,  4,  5,  6,  7,  8,  0xee, 0xee, 0xee, 0xee,
                        9, 10, 11, 12, 13, 14, 15, 16, 0xee, 0xee, 0xee, 0xee};
  for (int32_t code : {0, 2}) {
    SCOPED_TRACE(code);
    ASSERT_EQ(m_texture->createWithPixels(pixels.data(), {2, 2}, code, 12, false), 0);
    EXPECT_EQ(contents(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  }
}

TEST_F(ZGLMetalTextureTest, SixteenBitPixelsWidenIntoRGBA) {
  struct Case {
    int32_t code;
    uint16_t pixel;
    Bytes rgba;
  };
  // 5-6-5 widens by replicating the top bits, 5-5-5 by shifting alone.
  for (const Case& c :
       {Case{3, 0xF800, {255, 0, 0, 255}}, Case{3, 0x07E0, {0, 255, 0, 255}}, Case{3, 0x001F, {0, 0, 255, 255}},
        Case{3, 0x0000, {0, 0, 0, 255}}, Case{3, 0xFFFF, {255, 255, 255, 255}}, Case{3, 0x8410, {132, 130, 132, 255}},
        Case{1, 0x7C00, {248, 0, 0, 255}}, Case{1, 0x03E0, {0, 248, 0, 255}}, Case{1, 0x001F, {0, 0, 248, 255}},
        Case{1, 0x7FFF, {248, 248, 248, 255}}, Case{1, 0x0000, {0, 0, 0, 255}}}) {
    SCOPED_TRACE(testing::Message() << c.code << " " << std::hex << c.pixel);
    // Rows of two pixels six bytes apart: the padding pixel must not show.
    Bytes pixels = words({c.pixel, c.pixel, 0x1234, c.pixel, c.pixel, 0x1234});
    ASSERT_EQ(m_texture->createWithPixels(pixels.data(), {2, 2}, c.code, 6, false), 0);
    EXPECT_EQ(contents(), repeated(c.rgba, 4));
  }
}

TEST_F(ZGLMetalTextureTest, RowsAreWrittenTopFirstWhateverTheFlippedFlag) {
  const Bytes pixels = {7, 8};
  ASSERT_EQ(m_texture->createWithPixels(pixels.data(), {1, 2}, 7, 1, true), 0);
  EXPECT_EQ(contents(), (Bytes{7, 8}));
  EXPECT_EQ(m_texture->isFlipped(), 0);
}

TEST_F(ZGLMetalTextureTest, AnEmptyOrOversizedTextureIsRefusedAndNothingStored) {
  const Bytes pixels(64, 1);
  ASSERT_EQ(m_texture->createWithPixels(pixels.data(), {1, 1}, 4, 1, false), 0);
  MTLTexture* kept = m_texture->metalTexture();
  struct Case {
    ZIntSize size;
    int32_t code;
  };
  for (const Case& c : {Case{{0, 4}, 0}, Case{{4, 0}, 0}, Case{{-1, 4}, 0}, Case{{16385, 1}, 4}, Case{{1, 16385}, 4},
                        Case{{3, 2}, 6}}) {
    SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height << " code " << c.code);
    EXPECT_EQ(m_texture->createWithPixels(pixels.data(), c.size, c.code, 1 << 20, false), -1);
    EXPECT_EQ(m_texture->metalTexture(), kept);
    EXPECT_EQ(m_texture->size(), (ZIntSize{1, 1}));
    EXPECT_EQ(m_texture->pixelFormat(), 4);
  }
}

TEST_F(ZGLMetalTextureTest, ASourceWhoseRowsOverlapIsRefused) {
  struct Case {
    int32_t code;
    int64_t rowBytes;  // of a 3-pixel row
  };
  // Rows one byte shorter than the upload's row are refused; exactly a row
  // is accepted.
  for (const Case& c : {Case{0, 12}, Case{1, 6}, Case{2, 12}, Case{3, 6}, Case{4, 3}, Case{8, 6}, Case{9, 12}}) {
    SCOPED_TRACE(c.code);
    const Bytes pixels(static_cast<size_t>(c.rowBytes * 2), 0x33);
    ZSmartPtr<ZGLMetalTexture> texture = zCast<ZGLMetalTexture>(m_manager->newTexture());
    EXPECT_EQ(texture->createWithPixels(pixels.data(), {3, 2}, c.code, c.rowBytes - 1, false), -5);
    EXPECT_FALSE(texture->metalTexture());
    EXPECT_FALSE(texture->hasContent());
    EXPECT_EQ(texture->createWithPixels(pixels.data(), {3, 2}, c.code, -c.rowBytes, false), -5);
    EXPECT_EQ(texture->createWithPixels(nullptr, {3, 2}, c.code, c.rowBytes, false), -5);
    EXPECT_FALSE(texture->metalTexture());
    EXPECT_EQ(texture->createWithPixels(pixels.data(), {3, 2}, c.code, c.rowBytes, false), 0);
    // The same checks hold when the existing texture is reused.
    EXPECT_EQ(texture->updatePixels(pixels.data(), {3, 2}, c.code, c.rowBytes - 1, false), -5);
    EXPECT_EQ(texture->updatePixels(nullptr, {3, 2}, c.code, c.rowBytes, false), -5);
  }
}

TEST_F(ZGLMetalTextureTest, UpdatePixelsReusesATextureOfTheSameSizeAndCode) {
  const Bytes first(4 * 4, 1), second(4 * 4, 2);
  ASSERT_EQ(m_texture->createWithPixels(first.data(), {2, 2}, 2, 8, false), 0);
  const ZSmartPtr<MTLTexture> original(m_texture->metalTexture());
  smResetCounters();
  ASSERT_EQ(m_texture->updatePixels(second.data(), {2, 2}, 2, 8, false), 0);
  EXPECT_EQ(m_texture->metalTexture(), original.get());
  EXPECT_EQ(smCounters().texturesCreated.load(), 0);
  EXPECT_EQ(contents(), second);
}

TEST_F(ZGLMetalTextureTest, UpdatePixelsMakesANewTextureForAnotherSizeOrCode) {
  struct Case {
    ZIntSize size;
    int32_t code;
    MTLPixelFormat format;
  };
  const Bytes pixels(4 * 4 * 4, 9);
  for (const Case& c : {Case{{4, 4}, 2, MTLPixelFormat::BGRA8Unorm}, Case{{2, 2}, 0, MTLPixelFormat::RGBA8Unorm},
                        Case{{2, 2}, 5, MTLPixelFormat::BGRA8Unorm}, Case{{2, 1}, 2, MTLPixelFormat::BGRA8Unorm}}) {
    SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height << " code " << c.code);
    ASSERT_EQ(m_texture->createWithPixels(pixels.data(), {2, 2}, 2, 8, false), 0);
    const ZSmartPtr<MTLTexture> original(m_texture->metalTexture());
    ASSERT_EQ(m_texture->updatePixels(pixels.data(), c.size, c.code, c.size.width * 4, false), 0);
    ASSERT_NE(m_texture->metalTexture(), original.get());
    EXPECT_EQ(m_texture->metalTexture()->width(), c.size.width);
    EXPECT_EQ(m_texture->metalTexture()->height(), c.size.height);
    EXPECT_EQ(m_texture->metalTexture()->pixelFormat(), c.format);
    EXPECT_EQ(m_texture->size(), c.size);
    EXPECT_EQ(m_texture->pixelFormat(), c.code);
  }
}

TEST_F(ZGLMetalTextureTest, UpdatePixelsOfAnEmptyTextureCreatesIt) {
  const Bytes pixels = words({0xF800});
  ASSERT_EQ(m_texture->updatePixels(pixels.data(), {1, 1}, 3, 2, false), 0);
  EXPECT_EQ(contents(), (Bytes{255, 0, 0, 255}));
  EXPECT_TRUE(m_texture->hasContent());
  EXPECT_EQ(m_texture->updatePixels(pixels.data(), {0, 1}, 3, 2, false), -1);
}

TEST_F(ZGLMetalTextureTest, AWrappedTextureOfAnotherFormatIsNotWrittenWithTheCodesPixels) {
  // A one-byte plane keeps code 0; four-byte pixels of code 0 make a texture
  // of their own instead of being squeezed into it.
  const ZSmartPtr<MTLTexture> plane = metal_test::makeTexture(MTLPixelFormat::R8Unorm, 2, 2);
  ZSmartPtr<ZGLMetalTexture> wrapped = ZGLMetalTexture::createWithMTLTexture(plane.get(), {2, 2}, m_manager.get(), 1);
  ASSERT_TRUE(wrapped);
  const Bytes pixels(16, 7);
  ASSERT_EQ(wrapped->updatePixels(pixels.data(), {2, 2}, 0, 8, false), 0);
  EXPECT_NE(wrapped->metalTexture(), plane.get());
  EXPECT_EQ(wrapped->metalTexture()->pixelFormat(), MTLPixelFormat::RGBA8Unorm);
  EXPECT_EQ(bytesOf(plane.get()), Bytes(4, 0));
}

// A texture of 4×3 BGRA pixels, all zero, for region updates.
class ZGLMetalTextureRegionTest : public ZGLMetalTextureTest {
 protected:
  void SetUp() override {
    ZGLMetalTextureTest::SetUp();
    const Bytes zero(4 * 4 * 3, 0);
    ASSERT_EQ(m_texture->createWithPixels(zero.data(), {4, 3}, 2, 16, false), 0);
  }
};

TEST_F(ZGLMetalTextureRegionTest, OnlyTheRegionIsWrittenFromItsFirstPixel) {
  // A 2×2 region at (1, 1); the source rows are 12 bytes apart.
  const Bytes pixels = {1, 1, 1, 1, 2, 2, 2, 2, 0xee, 0xee, 0xee, 0xee, 3, 3, 3, 3, 4, 4, 4, 4, 0xee, 0xee, 0xee, 0xee};
  ASSERT_EQ(m_texture->updateRegion(pixels.data(), {1, 1, 2, 2}, 2, 12, false), 0);
  const Bytes z(4, 0);
  Bytes expected;
  for (const Bytes& pixel : {z, z, z, z, z, Bytes(4, 1), Bytes(4, 2), z, z, Bytes(4, 3), Bytes(4, 4), z})
    expected.insert(expected.end(), pixel.begin(), pixel.end());
  EXPECT_EQ(contents(), expected);
}

TEST_F(ZGLMetalTextureRegionTest, SixteenBitRegionsAreWidened) {
  const Bytes first = words({0x07E0, 0x001F}), zero(4 * 4 * 3, 0);
  ASSERT_EQ(m_texture->createWithPixels(zero.data(), {4, 3}, 3, 8, false), 0);
  ASSERT_EQ(m_texture->updateRegion(first.data(), {2, 2, 2, 1}, 3, 4, false), 0);
  // Black 5-6-5 pixels are opaque.
  Bytes expected = repeated({0, 0, 0, 255}, 10);
  expected.insert(expected.end(), {0, 255, 0, 255, 0, 0, 255, 255});
  EXPECT_EQ(contents(), expected);
}

TEST_F(ZGLMetalTextureRegionTest, ARegionThatDoesNotFitIsRefused) {
  const Bytes pixels(4 * 4 * 4, 0x77);
  struct Case {
    const char* name;
    ZIntRect region;
    int32_t code;
    int64_t bytesPerRow;
    const void* source;
  };
  for (const Case& c :
       {Case{"left of the texture", {-1, 0, 2, 1}, 2, 16, pixels.data()},
        Case{"above the texture", {0, -1, 1, 2}, 2, 16, pixels.data()},
        Case{"past the right edge", {3, 0, 2, 1}, 2, 16, pixels.data()},
        Case{"past the bottom", {0, 2, 1, 2}, 2, 16, pixels.data()},
        Case{"origin past the right", {5, 0, 0, 1}, 2, 16, pixels.data()},
        Case{"negative width", {2, 0, -1, 1}, 2, 16, pixels.data()},
        Case{"negative height", {0, 2, 1, -1}, 2, 16, pixels.data()},
        Case{"huge width", {1, 0, INT64_MAX, 1}, 2, 16, pixels.data()},
        Case{"rows overlap", {0, 0, 3, 2}, 2, 11, pixels.data()}, Case{"no source", {0, 0, 1, 1}, 2, 16, nullptr},
        Case{"another Metal format", {0, 0, 1, 1}, 0, 16, pixels.data()},
        Case{"one-byte pixels", {0, 0, 1, 1}, 4, 16, pixels.data()}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(m_texture->updateRegion(c.source, c.region, c.code, c.bytesPerRow, false), -5);
    EXPECT_EQ(contents(), Bytes(4 * 4 * 3, 0));
  }
  // Code 5 shares the texture's Metal format, and an empty region is nothing
  // to do.
  EXPECT_EQ(m_texture->updateRegion(pixels.data(), {3, 2, 1, 1}, 5, 4, false), 0);
  EXPECT_EQ(m_texture->updateRegion(nullptr, {4, 3, 0, 0}, 2, 0, false), 0);
}

TEST_F(ZGLMetalTextureTest, FourTwoTwoRegionsLieOnPixelPairs) {
  const Bytes pixels(4 * 2 * 2, 0x40);
  ASSERT_EQ(m_texture->createWithPixels(pixels.data(), {4, 2}, 6, 8, false), 0);
  EXPECT_EQ(m_texture->updateRegion(pixels.data(), {1, 0, 2, 1}, 6, 8, false), -5);
  EXPECT_EQ(m_texture->updateRegion(pixels.data(), {0, 0, 3, 1}, 6, 8, false), -5);
  EXPECT_EQ(m_texture->updateRegion(pixels.data(), {2, 1, 2, 1}, 6, 4, false), 0);
}

TEST_F(ZGLMetalTextureTest, ARegionNeedsATexture) {
  const Bytes pixels(4, 0);
  EXPECT_EQ(m_texture->updateRegion(pixels.data(), {0, 0, 1, 1}, 2, 4, false), -1);
}

// A bitmap whose memory, stride and size are whatever the test says, as a
// platform bitmap or a peer's could report them.
class StatedBitmap : public ZBitmap {
 public:
  StatedBitmap(ZBitmapFormat format, ZIntSize size, int64_t bytesPerRow, int64_t dataSize)
      : ZBitmap(format), m_size(size), m_bytesPerRow(bytesPerRow), m_memory(static_cast<size_t>(dataSize), 0x11) {}
  int32_t resize(int64_t, int64_t) override { return -1; }
  int64_t bytesPerPixel() const override { return zBitmapBytesPerPixel(pixelFormat()); }
  int64_t bytesPerRow() const override { return m_bytesPerRow; }
  uint8_t* rowPointer(int64_t y) const override { return data() + y * m_bytesPerRow; }
  uint8_t* data() const override { return const_cast<uint8_t*>(m_memory.data()); }
  ZIntSize size() const override { return m_size; }
  int64_t dataSize() const override { return static_cast<int64_t>(m_memory.size()); }
  void lockPixels() override { ++locks; }
  void unlockPixels() override { ++unlocks; }

  int locks = 0, unlocks = 0;

 private:
  ZIntSize m_size;
  int64_t m_bytesPerRow;
  std::vector<uint8_t> m_memory;
};

TEST_F(ZGLMetalTextureTest, ABitmapIsKeptAndUploadedUnderItsLock) {
  // A 15-bit frame buffer: two bytes a pixel, padded rows.
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(kZBitmapFormatRGB555);
  ASSERT_EQ(bitmap->resize(3, 2), 0);
  for (int64_t y = 0; y < 2; ++y)
    for (int64_t x = 0; x < 3; ++x) zStore16(bitmap->rowPointer(y) + x * 2, y == 0 ? 0x7C00 : 0x001F);
  ASSERT_EQ(m_texture->setBitmap(bitmap.get()), 0);
  EXPECT_EQ(m_texture->bitmap(), bitmap.get());
  EXPECT_EQ(m_texture->pixelFormat(), kZGLTextureFormatRGB555);
  EXPECT_EQ(m_texture->size(), (ZIntSize{3, 2}));
  Bytes expected = repeated({248, 0, 0, 255}, 3);
  const Bytes blue = repeated({0, 0, 248, 255}, 3);
  expected.insert(expected.end(), blue.begin(), blue.end());
  EXPECT_EQ(contents(), expected);

  ZSmartPtr<StatedBitmap> stated = zNew<StatedBitmap>(kZBitmapFormatBGRA32, ZIntSize{2, 2}, 8, 16);
  ASSERT_EQ(m_texture->setBitmap(stated.get()), 0);
  EXPECT_EQ(stated->locks, 1);
  EXPECT_EQ(stated->unlocks, 1);
  EXPECT_EQ(m_texture->bitmap(), stated.get());
  EXPECT_EQ(contents(), Bytes(16, 0x11));
}

TEST_F(ZGLMetalTextureTest, ABitmapShorterThanItsRowsIsRefused) {
  struct Case {
    ZBitmapFormat format;
    ZIntSize size;
    int64_t bytesPerRow;
    int64_t dataSize;
    int32_t result;
  };
  // The last row must end inside the memory: stride × (height − 1) + row.
  for (const Case& c : {Case{kZBitmapFormatBGRA32, {2, 2}, 12, 20, 0}, Case{kZBitmapFormatBGRA32, {2, 2}, 12, 19, -5},
                        Case{kZBitmapFormatRGB565, {3, 3}, 8, 22, 0}, Case{kZBitmapFormatRGB565, {3, 3}, 8, 21, -5},
                        Case{kZBitmapFormatRGBA32, {1, 1}, 4, 0, -5}, Case{kZBitmapFormatRGBA32, {2, 1}, -8, 64, -5},
                        Case{kZBitmapFormatRGBA32, {1, 2}, INT64_MAX, 64, -5}}) {
    SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height << " stride " << c.bytesPerRow << " memory "
                                    << c.dataSize);
    ZSmartPtr<ZGLMetalTexture> texture = zCast<ZGLMetalTexture>(m_manager->newTexture());
    ZSmartPtr<StatedBitmap> bitmap = zNew<StatedBitmap>(c.format, c.size, c.bytesPerRow, c.dataSize);
    EXPECT_EQ(texture->setBitmap(bitmap.get()), c.result);
    EXPECT_EQ(texture->hasContent(), c.result == 0);
    EXPECT_EQ(bitmap->locks, 1);
    EXPECT_EQ(bitmap->unlocks, 1);
  }
}

TEST_F(ZGLMetalTextureTest, ANullBitmapClearsTheContentFlagAndKeepsTheTexture) {
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  ASSERT_EQ(bitmap->resize(2, 2), 0);
  ASSERT_EQ(m_texture->setBitmap(bitmap.get()), 0);
  MTLTexture* kept = m_texture->metalTexture();
  EXPECT_EQ(m_texture->setBitmap(nullptr), 0);
  EXPECT_FALSE(m_texture->hasContent());
  EXPECT_FALSE(m_texture->bitmap());
  EXPECT_EQ(m_texture->metalTexture(), kept);
  // An empty bitmap has no pixels to make a texture of.
  EXPECT_EQ(m_texture->setBitmap(ZBitmapGeneric::create(kZBitmapFormatRGBA32).get()), -1);
}

TEST_F(ZGLMetalTextureTest, SamplersFollowTheFilter) {
  struct Case {
    int32_t filter;
    MTLSamplerMinMagFilter expected;
  };
  // Another value keeps the descriptor's defaults.
  for (const Case& c : {Case{0, MTLSamplerMinMagFilter::Nearest}, Case{1, MTLSamplerMinMagFilter::Linear},
                        Case{7, MTLSamplerMinMagFilter::Nearest}}) {
    SCOPED_TRACE(c.filter);
    ZSmartPtr<ZGLMetalTexture> texture = zCast<ZGLMetalTexture>(m_manager->newTextureWithFilter(c.filter));
    const Bytes pixels(4, 0);
    ASSERT_EQ(texture->createWithPixels(pixels.data(), {1, 1}, 2, 4, false), 0);
    ASSERT_EQ(texture->bindToUnit(0, nullptr), 0);
    const MTLSamplerDescriptor& descriptor = texture->samplerState()->descriptor();
    EXPECT_EQ(descriptor.minFilter, c.expected);
    EXPECT_EQ(descriptor.magFilter, c.expected);
    EXPECT_EQ(descriptor.sAddressMode, MTLSamplerAddressMode::ClampToEdge);
    EXPECT_EQ(descriptor.tAddressMode, MTLSamplerAddressMode::ClampToEdge);
  }
}

TEST_F(ZGLMetalTextureTest, AFilterChangeRebuildsTheSamplerOnlyWithContent) {
  m_texture->setFilter(kZGLTextureFilterPixelated);
  EXPECT_EQ(m_texture->filter(), kZGLTextureFilterPixelated);
  EXPECT_FALSE(m_texture->samplerState());

  const Bytes pixels(4, 0);
  ASSERT_EQ(m_texture->createWithPixels(pixels.data(), {1, 1}, 2, 4, false), 0);
  m_texture->setFilter(kZGLTextureFilterSmooth);
  ASSERT_TRUE(m_texture->samplerState());
  EXPECT_EQ(m_texture->samplerState()->descriptor().minFilter, MTLSamplerMinMagFilter::Linear);
  // The same mode again keeps the sampler.
  MTLSamplerState* sampler = m_texture->samplerState();
  m_texture->setFilter(kZGLTextureFilterSmooth);
  EXPECT_EQ(m_texture->samplerState(), sampler);
}

TEST_F(ZGLMetalTextureTest, ReleasingDeviceObjectsKeepsTheContentFlag) {
  const Bytes pixels(4, 0);
  ASSERT_EQ(m_texture->createWithPixels(pixels.data(), {1, 1}, 2, 4, false), 0);
  ASSERT_EQ(m_texture->bindToUnit(0, nullptr), 0);
  EXPECT_EQ(m_texture->releaseDeviceObjects(), 0);
  EXPECT_FALSE(m_texture->metalTexture());
  EXPECT_FALSE(m_texture->samplerState());
  EXPECT_TRUE(m_texture->hasContent());
  // What the back end leaves to a rebuild of the texture's owner.
  EXPECT_EQ(m_texture->releaseDeviceResources(), -7);
  EXPECT_EQ(m_texture->restoreDeviceResources(), -7);
  EXPECT_EQ(m_texture->reloadDeviceResources(), -7);
}

TEST_F(ZGLMetalTextureTest, WrappingAMetalTexture) {
  const uint64_t registered = m_manager->registeredTextureCount();
  const ZSmartPtr<MTLTexture> plane = metal_test::makeTexture(MTLPixelFormat::RG8Unorm, 4, 2);
  ZSmartPtr<ZGLMetalTexture> wrapped =
      ZGLMetalTexture::createWithMTLTexture(plane.get(), {4, 2}, m_manager.get(), kZGLTextureFilterPixelated);
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->metalTexture(), plane.get());
  EXPECT_EQ(wrapped->size(), (ZIntSize{4, 2}));
  EXPECT_TRUE(wrapped->hasContent());
  EXPECT_EQ(wrapped->pixelFormat(), 0);
  EXPECT_EQ(wrapped->filter(), kZGLTextureFilterPixelated);
  EXPECT_EQ(wrapped->stateManager(), m_manager.get());
  EXPECT_EQ(m_manager->registeredTextureCount(), registered + 1);
  wrapped = nullptr;
  EXPECT_EQ(m_manager->registeredTextureCount(), registered);
}

TEST_F(ZGLMetalTextureTest, WrappingNothingOrAnEmptySizeGivesNull) {
  const uint64_t registered = m_manager->registeredTextureCount();
  const ZSmartPtr<MTLTexture> plane = metal_test::makeTexture(MTLPixelFormat::R8Unorm, 4, 2);
  struct Case {
    MTLTexture* texture;
    ZIntSize size;
  };
  for (const Case& c : {Case{plane.get(), {0, 0}}, Case{plane.get(), {4, 0}}, Case{plane.get(), {0, 2}},
                        Case{plane.get(), {-4, 2}}, Case{nullptr, {4, 2}}}) {
    SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height);
    EXPECT_FALSE(ZGLMetalTexture::createWithMTLTexture(c.texture, c.size, m_manager.get(), 1));
    EXPECT_EQ(m_manager->registeredTextureCount(), registered);
  }
}

TEST_F(ZGLMetalTextureTest, RenderTargetsTakeTheViewsFormat) {
  ASSERT_EQ(m_texture->initRenderTarget({6, 4}), 0);
  MTLTexture* texture = m_texture->metalTexture();
  EXPECT_EQ(texture->pixelFormat(), MTLPixelFormat::BGRA8Unorm);
  EXPECT_EQ(texture->usage(), uint32_t{MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget});
  EXPECT_EQ(texture->storageMode(), MTLStorageMode::Private);
  EXPECT_EQ(m_texture->pixelFormat(), kZGLTextureFormatBGRA32);
  EXPECT_EQ(m_texture->size(), (ZIntSize{6, 4}));
  EXPECT_FALSE(m_texture->hasContent());
  EXPECT_EQ(m_texture->initRenderTarget({0, 4}), -1);
}

TEST_F(ZGLMetalTextureTest, ARenderTargetWithoutViewIsRefused) {
  m_view = nullptr;
  ZSmartPtr<ZGLTexture> texture = m_manager->newTexture();
  EXPECT_EQ(texture->initRenderTarget({4, 4}), -1);
}

// What the registry hands out under the contracts' names: the same objects the
// state manager makes, not yet bound to one.
TEST(ZGLMetalDeviceObjectsTest, EachRegistersUnderItsContractsName) {
  struct Case {
    const char* contract;
    const char* className;
  };
  for (const Case& c :
       {Case{ZGLTexture::kClassName, "ZGLMetalTexture"}, Case{ZGLFrameBuffer::kClassName, "ZGLMetalFrameBuffer"},
        Case{ZGLVertexBuffer::kClassName, "ZGLMetalVertexBuffer"}}) {
    SCOPED_TRACE(c.contract);
    ZSmartPtr<ZGLPlatformObject> object =
        zCast<ZGLPlatformObject>(ZClassFactory::shared()->createInstance(kZClassFactoryByPointer, c.contract, 0));
    ASSERT_TRUE(object);
    EXPECT_STREQ(object->className(), c.className);
    EXPECT_TRUE(object->castTo(c.contract));
    EXPECT_FALSE(object->stateManager());
  }
}

}  // namespace
