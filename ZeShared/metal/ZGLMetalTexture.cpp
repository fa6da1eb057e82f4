#include "metal/ZGLMetalTexture.h"

#include <new>

#include "foundation/ZClassFactory.h"
#include "foundation/ZResultCodes.h"
#include "graphics2d/ZBitmap.h"
#include "graphics2d/ZPixelRows.h"
#include "metal/ZGLMetalStateManager.h"
#include "platform/IOSurface/IOSurface.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/Metal/MTLRenderCommandEncoder.h"
#include "platform/Metal/MTLSamplerState.h"

namespace {

// The engine makes its textures through the state manager; the registry hands
// out the same unbound object under the contract's name.
ZClassRegistration<ZGLMetalTexture> s_registration(ZGLTexture::kClassName, 1);

int32_t formatCodeOfRenderTarget(MTLPixelFormat format) {
  switch (format) {
    case MTLPixelFormat::R8Unorm: return 7;
    case MTLPixelFormat::RG8Unorm: return 8;
    case MTLPixelFormat::RGBA8Unorm: return kZGLTextureFormatRGBA32;
    case MTLPixelFormat::BGRG422: return 6;
    default: return kZGLTextureFormatBGRA32;
  }
}

// Whether `pixels` can give `height` rows of `width` pixels of the code, rows
// `bytesPerRow` apart, without a row reaching into the next.
bool sourceFits(const void* pixels, int64_t width, int32_t formatCode, int64_t bytesPerRow) {
  return pixels && bytesPerRow >= width * ZGLMetalTexture::sourceBytesPerPixel(formatCode);
}


}  // namespace

ZGLMetalTexture::ZGLMetalTexture() = default;

ZGLMetalTexture::~ZGLMetalTexture() = default;

ZSmartPtr<ZGLMetalTexture> ZGLMetalTexture::create() { return ZSmartPtr<ZGLMetalTexture>(new ZGLMetalTexture()); }

ZSmartPtr<ZGLMetalTexture> ZGLMetalTexture::createWithMTLTexture(MTLTexture* texture, const ZIntSize& size,
                                                                 ZGLStateManager* manager, int32_t filter) {
  ZSmartPtr<ZGLMetalTexture> wrapper = create();
  wrapper->setStateManager(manager);
  wrapper->setFilter(filter);
  if (!texture || size.width <= 0 || size.height <= 0) return nullptr;
  wrapper->m_texture.reset(texture);
  wrapper->m_size = size;
  wrapper->m_hasContent = 1;
  return wrapper;
}

int64_t ZGLMetalTexture::sourceBytesPerPixel(int32_t formatCode) {
  switch (formatCode) {
    case kZGLTextureFormatRGB555:
    case kZGLTextureFormatRGB565:
    case 6:
    case 8: return 2;
    case 4:
    case 7: return 1;
    default: return 4;
  }
}

MTLPixelFormat ZGLMetalTexture::metalFormatOfCode(int32_t formatCode) {
  switch (formatCode) {
    // 15-bit pixels are widened like 16-bit ones: uploading them as they are
    // would read two pixels for each texel and run past every row.
    case kZGLTextureFormatRGBA32:
    case kZGLTextureFormatRGB555:
    case kZGLTextureFormatRGB565: return MTLPixelFormat::RGBA8Unorm;
    case 4:
    case 7: return MTLPixelFormat::R8Unorm;
    case 6: return MTLPixelFormat::BGRG422;
    case 8: return MTLPixelFormat::RG8Unorm;
    default: return MTLPixelFormat::BGRA8Unorm;
  }
}

int32_t ZGLMetalTexture::releaseDeviceObjects() {
  m_texture = nullptr;
  m_widened = nullptr;
  m_sampler = nullptr;
  return kZResultOK;
}

int32_t ZGLMetalTexture::initRenderTarget(const ZIntSize& size) {
  ZGLMetalContext* context = ZGLMetalStateManager::metalContextOf(m_stateManager.get());
  ZSmartPtr<MTLDevice> device = context ? context->device() : nullptr;
  if (!device) return kZResultFail;
  MTLTextureDescriptor descriptor;
  descriptor.pixelFormat = context->colorPixelFormat();
  descriptor.width = size.width;
  descriptor.height = size.height;
  descriptor.usage = MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget;
  descriptor.storageMode = MTLStorageMode::Private;
  ZSmartPtr<MTLTexture> texture = device->newTextureWithDescriptor(descriptor);
  if (!texture) return kZResultFail;
  m_texture = texture;
  m_widened = nullptr;
  m_size = size;
  m_hasContent = 0;
  m_pixelFormat = formatCodeOfRenderTarget(descriptor.pixelFormat);
  return kZResultOK;
}

int32_t ZGLMetalTexture::setBitmap(ZBitmap* bitmap) {
  m_bitmap.reset(bitmap);
  if (!bitmap) {
    m_hasContent = 0;
    return kZResultOK;
  }
  bitmap->lockPixels();
  const ZIntSize size = bitmap->size();
  const int32_t code = bitmap->pixelFormat();
  const int64_t bytesPerRow = bitmap->bytesPerRow();
  int32_t result = kZResultInvalidArguments;
  // The last row must end inside the bitmap's memory (the stride check of
  // createWithPixels covers the rows above it). Sizes no texture can have are
  // left to createWithPixels, which refuses them.
  int64_t lastRowStart = 0;
  const bool textureSized =
      size.width > 0 && size.height > 0 && size.width <= kMTLMaxTextureSide && size.height <= kMTLMaxTextureSide;
  if (!textureSized || (bytesPerRow >= 0 && !__builtin_mul_overflow(bytesPerRow, size.height - 1, &lastRowStart) &&
                        size.width * sourceBytesPerPixel(code) <= bitmap->dataSize() - lastRowStart))
    result = createWithPixels(bitmap->data(), size, code, bytesPerRow, bitmap->isFlipped());
  bitmap->unlockPixels();
  return result;
}

int32_t ZGLMetalTexture::createWithPixels(const void* pixels, const ZIntSize& size, int32_t formatCode,
                                          int64_t bytesPerRow, bool) {
  if (size.width <= 0 || size.height <= 0) return kZResultFail;
  // A side Metal refuses would make no texture anyway; checking it first keeps
  // the stride arithmetic below far from overflow.
  if (size.width > kMTLMaxTextureSide || size.height > kMTLMaxTextureSide) return kZResultFail;
  if (!sourceFits(pixels, size.width, formatCode, bytesPerRow)) return kZResultInvalidArguments;
  ZSmartPtr<MTLDevice> device = ZGLMetalStateManager::contextDeviceOf(m_stateManager.get());
  if (!device) return kZResultFail;
  MTLTextureDescriptor descriptor;
  descriptor.pixelFormat = metalFormatOfCode(formatCode);
  descriptor.width = size.width;
  descriptor.height = size.height;
  // A 16-bit code's texture lies on a surface of its own, which uploads
  // widen into directly.
  ZSmartPtr<IOSurface> widened;
  ZSmartPtr<MTLTexture> texture;
  if (formatCode == kZGLTextureFormatRGB565 || formatCode == kZGLTextureFormatRGB555) {
    const IOSurfacePlaneLayout plane{size.width, size.height, 4, 1};
    widened = IOSurface::create(size.width, size.height, &plane, 1);
    if (widened) texture = device->newTextureWithDescriptor(descriptor, widened.get(), 0);
  } else {
    texture = device->newTextureWithDescriptor(descriptor);
  }
  if (!texture) return kZResultFail;
  const int32_t result =
      upload(texture.get(), widened.get(), pixels, {0, 0, size.width, size.height}, formatCode, bytesPerRow);
  if (result != kZResultOK) return result;
  m_texture = texture;
  m_widened = widened;
  m_size = size;
  m_hasContent = 1;
  m_pixelFormat = formatCode;
  return kZResultOK;
}

int32_t ZGLMetalTexture::updatePixels(const void* pixels, const ZIntSize& size, int32_t formatCode, int64_t bytesPerRow,
                                      bool flipped) {
  // A wrapped texture keeps code 0 whatever its Metal format, so the format
  // is compared too before pixels of the code are written into it.
  const bool reusable = m_texture && size == m_size && formatCode == m_pixelFormat &&
                        m_texture->pixelFormat() == metalFormatOfCode(formatCode) && m_texture->width() == size.width &&
                        m_texture->height() == size.height;
  if (!reusable) return createWithPixels(pixels, size, formatCode, bytesPerRow, flipped);
  if (!sourceFits(pixels, size.width, formatCode, bytesPerRow)) return kZResultInvalidArguments;
  const int32_t result = upload(m_texture.get(), m_widened.get(), pixels, {0, 0, size.width, size.height}, formatCode,
                                bytesPerRow);
  if (result == kZResultOK) m_hasContent = 1;
  return result;
}

int32_t ZGLMetalTexture::updateRegion(const void* pixels, const ZIntRect& region, int32_t formatCode,
                                      int64_t bytesPerRow, bool) {
  if (!m_texture) return kZResultFail;
  if (m_texture->pixelFormat() != metalFormatOfCode(formatCode)) return kZResultInvalidArguments;
  const int64_t width = m_texture->width(), height = m_texture->height();
  if (region.x < 0 || region.y < 0 || region.width < 0 || region.height < 0 || region.x > width || region.y > height ||
      region.width > width - region.x || region.height > height - region.y)
    return kZResultInvalidArguments;
  // 4:2:2 texels come in pairs that share their chroma.
  if (formatCode == 6 && (region.x % 2 != 0 || region.width % 2 != 0)) return kZResultInvalidArguments;
  if (region.width == 0 || region.height == 0) return kZResultOK;
  if (!sourceFits(pixels, region.width, formatCode, bytesPerRow)) return kZResultInvalidArguments;
  return upload(m_texture.get(), m_widened.get(), pixels, region, formatCode, bytesPerRow);
}

int32_t ZGLMetalTexture::upload(MTLTexture* target, IOSurface* widened, const void* pixels, const ZIntRect& region,
                                int32_t formatCode, int64_t bytesPerRow) {
  if (formatCode != kZGLTextureFormatRGB565 && formatCode != kZGLTextureFormatRGB555) {
    target->replaceRegion(MTLRegionMake2D(region.x, region.y, region.width, region.height), 0, pixels, bytesPerRow);
    return kZResultOK;
  }
  if (!widened) return kZResultFail;
  const auto* source = static_cast<const uint8_t*>(pixels);
  const int64_t targetStride = widened->bytesPerRowOfPlane(0);
  uint8_t* corner = widened->baseAddressOfPlane(0) + region.y * targetStride + region.x * 4;
  if (formatCode == kZGLTextureFormatRGB565)
    zWidenRGB565Rows(source, bytesPerRow, corner, targetStride, region.width, region.height);
  else
    zWidenRGB555Rows(source, bytesPerRow, corner, targetStride, region.width, region.height);
  return kZResultOK;
}

void ZGLMetalTexture::setFilter(int32_t mode) {
  if (mode == m_filter) return;
  m_filter = mode;
  if (m_hasContent && m_texture) {
    makeSampler();
  } else {
    // A sampler made for an earlier binding would keep the old filter; the
    // next binding makes one with this filter.
    m_sampler = nullptr;
  }
}

int32_t ZGLMetalTexture::makeSampler() {
  ZSmartPtr<MTLDevice> device = ZGLMetalStateManager::contextDeviceOf(m_stateManager.get());
  MTLSamplerDescriptor descriptor;
  descriptor.sAddressMode = descriptor.tAddressMode = MTLSamplerAddressMode::ClampToEdge;
  if (m_filter == kZGLTextureFilterPixelated) {
    descriptor.minFilter = descriptor.magFilter = MTLSamplerMinMagFilter::Nearest;
  } else if (m_filter == kZGLTextureFilterSmooth) {
    descriptor.minFilter = descriptor.magFilter = MTLSamplerMinMagFilter::Linear;
  }
  m_sampler = device ? device->newSamplerStateWithDescriptor(descriptor) : nullptr;
  return m_sampler ? kZResultOK : kZResultFail;
}

int32_t ZGLMetalTexture::bindToUnit(int32_t unit, MTLRenderCommandEncoder* encoder) {
  if (!m_sampler && makeSampler() != 0) return kZResultFail;
  if (!encoder) return kZResultOK;
  encoder->setFragmentSamplerState(m_sampler.get(), unit);
  encoder->setFragmentTexture(m_texture.get(), unit);
  return kZResultOK;
}
