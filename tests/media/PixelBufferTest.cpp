#include <gtest/gtest.h>

#include "platform/CoreVideo/CVMetalTextureCache.h"
#include "platform/CoreVideo/CVPixelBuffer.h"
#include "platform/IOSurface/IOSurface.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/Metal/MTLTexture.h"
#include "platform/Metal/SMSettings.h"

namespace {

ZSmartPtr<CVPixelBuffer> makeBuffer(int64_t width, int64_t height, uint32_t format) {
  ZSmartPtr<CVPixelBuffer> buffer;
  EXPECT_EQ(CVPixelBufferCreate(width, height, format, &buffer), kCVReturnSuccess);
  return buffer;
}

struct LayoutCase {
  uint32_t format;
  int64_t width, height;
  int64_t planes;
  int64_t planeWidth[2], planeHeight[2], minimumRow[2];
};

class CVPixelBufferLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CVPixelBufferLayout, PlanesHoldThePictureAndShareOneSurface) {
  const LayoutCase& c = GetParam();
  ZSmartPtr<CVPixelBuffer> buffer = makeBuffer(c.width, c.height, c.format);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(CVPixelBufferGetWidth(buffer.get()), c.width);
  EXPECT_EQ(CVPixelBufferGetHeight(buffer.get()), c.height);
  EXPECT_EQ(CVPixelBufferGetPixelFormatType(buffer.get()), c.format);
  ASSERT_EQ(CVPixelBufferGetPlaneCount(buffer.get()), c.planes);
  IOSurface* surface = CVPixelBufferGetIOSurface(buffer.get());
  ASSERT_TRUE(surface);
  EXPECT_EQ(IOSurfaceGetWidth(surface), c.width);
  EXPECT_EQ(IOSurfaceGetHeight(surface), c.height);
  for (int64_t p = 0; p < c.planes; ++p) {
    EXPECT_EQ(CVPixelBufferGetWidthOfPlane(buffer.get(), p), c.planeWidth[p]);
    EXPECT_EQ(CVPixelBufferGetHeightOfPlane(buffer.get(), p), c.planeHeight[p]);
    EXPECT_GE(CVPixelBufferGetBytesPerRowOfPlane(buffer.get(), p), c.minimumRow[p]);
    EXPECT_EQ(CVPixelBufferGetBaseAddressOfPlane(buffer.get(), p), surface->baseAddressOfPlane(int(p)));
  }
  // The planes do not overlap.
  if (c.planes == 2) {
    EXPECT_GE(CVPixelBufferGetBaseAddressOfPlane(buffer.get(), 1),
              CVPixelBufferGetBaseAddressOfPlane(buffer.get(), 0) +
                  CVPixelBufferGetBytesPerRowOfPlane(buffer.get(), 0) * c.height);
  }
  EXPECT_EQ(CVPixelBufferGetBaseAddressOfPlane(buffer.get(), c.planes), nullptr);
  EXPECT_EQ(CVPixelBufferGetBytesPerRowOfPlane(buffer.get(), -1), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CVPixelBufferLayout,
    ::testing::Values(
        LayoutCase{kCVPixelFormatType_422YpCbCr8, 64, 48, 1, {64, 0}, {48, 0}, {128, 0}},
        LayoutCase{
            kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 1920, 1080, 2, {1920, 960}, {1080, 540}, {1920, 1920}},
        LayoutCase{
            kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 1279, 719, 2, {1279, 640}, {719, 360}, {1279, 1280}}));

TEST(CVPixelBuffer, RefusesUnknownFormatsAndBadSizes) {
  ZSmartPtr<CVPixelBuffer> buffer;
  EXPECT_EQ(CVPixelBufferCreate(16, 16, cvFourCharCode("BGRA"), &buffer), kCVReturnInvalidPixelFormat);
  EXPECT_EQ(CVPixelBufferCreate(0, 16, kCVPixelFormatType_422YpCbCr8, &buffer), kCVReturnInvalidSize);
  EXPECT_EQ(CVPixelBufferCreate(16, 16385, kCVPixelFormatType_422YpCbCr8, &buffer), kCVReturnInvalidSize);
  EXPECT_EQ(CVPixelBufferCreate(16, 16, kCVPixelFormatType_422YpCbCr8, nullptr), kCVReturnInvalidArgument);
  EXPECT_FALSE(buffer);
}

TEST(CVPixelBuffer, PlanesOutliveTheBufferWhileATextureViewsThem) {
  ZSmartPtr<MTLDevice> device = MTLCreateSystemDefaultDevice();
  ZSmartPtr<CVPixelBuffer> buffer = makeBuffer(4, 2, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
  MTLTextureDescriptor descriptor;
  descriptor.pixelFormat = MTLPixelFormat::R8Unorm;
  descriptor.width = 4;
  descriptor.height = 2;
  ZSmartPtr<MTLTexture> luma = device->newTextureWithDescriptor(descriptor, CVPixelBufferGetIOSurface(buffer.get()), 0);
  ASSERT_TRUE(luma);
  CVPixelBufferGetBaseAddressOfPlane(buffer.get(), 0)[CVPixelBufferGetBytesPerRowOfPlane(buffer.get(), 0) + 1] = 0x5A;
  buffer = nullptr;
  EXPECT_EQ(luma->texels()[luma->bytesPerRow() + 1], 0x5A);
}

// A texture on a plane reads and writes the plane's own bytes.
TEST(MTLDevice, TextureOnAPlaneAliasesItsBytes) {
  ZSmartPtr<MTLDevice> device = MTLCreateSystemDefaultDevice();
  ZSmartPtr<CVPixelBuffer> buffer = makeBuffer(8, 4, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
  IOSurface* surface = CVPixelBufferGetIOSurface(buffer.get());
  MTLTextureDescriptor descriptor;
  descriptor.pixelFormat = MTLPixelFormat::RG8Unorm;
  descriptor.width = 4;
  descriptor.height = 2;
  smResetCounters();
  ZSmartPtr<MTLTexture> chroma = device->newTextureWithDescriptor(descriptor, surface, 1);
  ASSERT_TRUE(chroma);
  EXPECT_EQ(chroma->texels(), surface->baseAddressOfPlane(1));
  EXPECT_EQ(chroma->bytesPerRow(), surface->bytesPerRowOfPlane(1));
  const uint8_t pair[2] = {0x11, 0x22};
  chroma->replaceRegion(MTLRegionMake2D(3, 1, 1, 1), 0, pair, 2);
  uint8_t* row1 = surface->baseAddressOfPlane(1) + surface->bytesPerRowOfPlane(1);
  EXPECT_EQ(row1[6], 0x11);
  EXPECT_EQ(row1[7], 0x22);
  EXPECT_EQ(smCounters().texturesCreated.load(), 1);
}

struct RefusedCase {
  const char* name;
  MTLPixelFormat format;
  int64_t width, height, plane;
};

class MTLDevicePlaneRefusal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(MTLDevicePlaneRefusal, MakesNoTexture) {
  const RefusedCase& c = GetParam();
  ZSmartPtr<MTLDevice> device = MTLCreateSystemDefaultDevice();
  ZSmartPtr<CVPixelBuffer> buffer = makeBuffer(8, 4, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
  MTLTextureDescriptor descriptor;
  descriptor.pixelFormat = c.format;
  descriptor.width = c.width;
  descriptor.height = c.height;
  EXPECT_FALSE(device->newTextureWithDescriptor(descriptor, CVPixelBufferGetIOSurface(buffer.get()), c.plane));
}

INSTANTIATE_TEST_SUITE_P(Cases, MTLDevicePlaneRefusal,
                         ::testing::Values(RefusedCase{"WiderThanPlane", MTLPixelFormat::R8Unorm, 9, 4, 0},
                                           RefusedCase{"TallerThanPlane", MTLPixelFormat::RG8Unorm, 4, 3, 1},
                                           RefusedCase{"ElementSizeDiffers", MTLPixelFormat::RG8Unorm, 4, 4, 0},
                                           RefusedCase{"NoSuchPlane", MTLPixelFormat::R8Unorm, 4, 2, 2},
                                           RefusedCase{"NegativePlane", MTLPixelFormat::R8Unorm, 4, 2, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MTLDevice, TextureOnANullSurfaceIsRefused) {
  ZSmartPtr<MTLDevice> device = MTLCreateSystemDefaultDevice();
  EXPECT_FALSE(device->newTextureWithDescriptor(MTLTextureDescriptor{}, nullptr, 0));
}

TEST(CVMetalTextureCache, PackedPlaneBecomesA422TextureOverTheSameBytes) {
  ZSmartPtr<MTLDevice> device = MTLCreateSystemDefaultDevice();
  ZSmartPtr<CVMetalTextureCache> cache;
  ASSERT_EQ(CVMetalTextureCacheCreate(device.get(), &cache), kCVReturnSuccess);
  ZSmartPtr<CVPixelBuffer> buffer = makeBuffer(6, 2, kCVPixelFormatType_422YpCbCr8);
  ZSmartPtr<CVMetalTexture> texture;
  ASSERT_EQ(
      CVMetalTextureCacheCreateTextureFromImage(cache.get(), buffer.get(), MTLPixelFormat::BGRG422, 6, 2, 0, &texture),
      kCVReturnSuccess);
  MTLTexture* metal = CVMetalTextureGetTexture(texture.get());
  ASSERT_TRUE(metal);
  EXPECT_EQ(metal->pixelFormat(), MTLPixelFormat::BGRG422);
  EXPECT_EQ(metal->width(), 6);
  EXPECT_EQ(metal->texels(), CVPixelBufferGetBaseAddressOfPlane(buffer.get(), 0));
  // An odd width cannot be a 4:2:2 texture; a plane the buffer lacks neither.
  ZSmartPtr<CVMetalTexture> refused;
  EXPECT_EQ(
      CVMetalTextureCacheCreateTextureFromImage(cache.get(), buffer.get(), MTLPixelFormat::BGRG422, 5, 2, 0, &refused),
      kCVReturnError);
  EXPECT_EQ(
      CVMetalTextureCacheCreateTextureFromImage(cache.get(), buffer.get(), MTLPixelFormat::BGRG422, 6, 2, 1, &refused),
      kCVReturnError);
  EXPECT_EQ(CVMetalTextureCacheCreateTextureFromImage(cache.get(), nullptr, MTLPixelFormat::BGRG422, 6, 2, 0, &refused),
            kCVReturnInvalidArgument);
  EXPECT_FALSE(refused);
  EXPECT_EQ(CVMetalTextureCacheCreate(nullptr, &cache), kCVReturnInvalidArgument);
}

TEST(CVMetalTextureCache, FlushLetsGoOfTexturesNobodyElseHolds) {
  ZSmartPtr<MTLDevice> device = MTLCreateSystemDefaultDevice();
  ZSmartPtr<CVMetalTextureCache> cache;
  ASSERT_EQ(CVMetalTextureCacheCreate(device.get(), &cache), kCVReturnSuccess);
  ZSmartPtr<CVPixelBuffer> buffer = makeBuffer(4, 2, kCVPixelFormatType_422YpCbCr8);
  ZSmartPtr<CVMetalTexture> kept, dropped;
  ASSERT_EQ(
      CVMetalTextureCacheCreateTextureFromImage(cache.get(), buffer.get(), MTLPixelFormat::BGRG422, 4, 2, 0, &kept),
      kCVReturnSuccess);
  ASSERT_EQ(
      CVMetalTextureCacheCreateTextureFromImage(cache.get(), buffer.get(), MTLPixelFormat::BGRG422, 4, 2, 0, &dropped),
      kCVReturnSuccess);
  dropped = nullptr;
  EXPECT_EQ(cache->textureCount(), 2);
  CVMetalTextureCacheFlush(cache.get(), 0);
  EXPECT_EQ(cache->textureCount(), 1);
  EXPECT_TRUE(CVMetalTextureGetTexture(kept.get()));
}

}  // namespace
