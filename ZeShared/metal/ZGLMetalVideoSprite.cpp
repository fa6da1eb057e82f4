#include "metal/ZGLMetalVideoSprite.h"

#include "foundation/ZClassFactory.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZResultCodes.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLMatrix.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLProgram.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLShaderRepo.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLUniformLocation.h"
#include "graphics/ZGLVertexBuffer.h"
#include "media/ZMediaSample.h"
#include "media/ZMediaSampleBufferCVPB.h"
#include "metal/ZGLMetalContext.h"
#include "metal/ZGLMetalEffectLayout.h"
#include "metal/ZGLMetalStateManager.h"
#include "metal/ZGLMetalTexture.h"
#include "platform/CoreVideo/CVMetalTextureCache.h"
#include "platform/CoreVideo/CVPixelBuffer.h"
#include "platform/IOSurface/IOSurface.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/Metal/MTLTexture.h"

namespace {

ZClassRegistration<ZGLMetalVideoSprite> s_registration(ZGLVideoSprite::kClassName, 1);

constexpr int32_t kQuadModelId = 2;
// Texture format codes of the planes: 4:2:2 pairs, one byte, two bytes.
constexpr int32_t kFormatPacked = 6;
constexpr int32_t kFormatOneByte = 7;
constexpr int32_t kFormatTwoBytes = 8;
constexpr uint32_t kReleaseAll = 0x3FF;

// Sizes and pitches come from the decoder's media type: beyond this side no
// texture can be made, and below these a pair's pitch or a row's bytes
// cannot overflow.
constexpr int64_t kMaxPictureSide = kMTLMaxTextureSide;
constexpr int64_t kMaxPitch = int64_t{1} << 32;

// The texture cache and the CoreVideo texture of the last packed picture,
// let go once the frames queued before the sprite went are done.
class ZGLMetalVideoTextureDestroyer final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLMetalVideoTextureDestroyer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLMetalVideoTextureDestroyer, ZObject>(this, name); }

  ZGLMetalVideoTextureDestroyer(ZSmartPtr<CVMetalTextureCache> cache, ZSmartPtr<CVMetalTexture> texture)
      : m_cache(std::move(cache)), m_texture(std::move(texture)) {}

 private:
  ~ZGLMetalVideoTextureDestroyer() override {
    m_texture = nullptr;
    if (m_cache) CVMetalTextureCacheFlush(m_cache.get(), 0);
  }

  ZSmartPtr<CVMetalTextureCache> m_cache;
  ZSmartPtr<CVMetalTexture> m_texture;
};

class ZGLMetalIOSurfaceDestroyer final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLMetalIOSurfaceDestroyer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLMetalIOSurfaceDestroyer, ZObject>(this, name); }

  explicit ZGLMetalIOSurfaceDestroyer(ZSmartPtr<IOSurface> surface) : m_surface(std::move(surface)) {}

 private:
  ZSmartPtr<IOSurface> m_surface;
};

// Keeps a drawn packed picture's CoreVideo texture until its frame is done.
class ZGLMetalVideoTextureHolder final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLMetalVideoTextureHolder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLMetalVideoTextureHolder, ZObject>(this, name); }

  explicit ZGLMetalVideoTextureHolder(CVMetalTexture* texture) : m_texture(texture) {}

 private:
  ZSmartPtr<CVMetalTexture> m_texture;
};

// Whether `rows` rows `pitch` bytes apart, each holding `rowBytes`, fit in
// the buffer from `offset` on. A negative offset turns into one beyond any
// buffer; dividing instead of multiplying keeps huge pitches from
// overflowing.
bool planeFits(int64_t offset, int64_t rows, int64_t pitch, int64_t rowBytes, uint64_t length) {
  if (rows < 1 || rowBytes < 1 || pitch < rowBytes) return false;
  if (uint64_t(offset) > length) return false;
  return (length - uint64_t(offset)) / uint64_t(pitch) >= uint64_t(rows);
}

bool pictureSideFits(int64_t side) { return side >= 1 && side <= kMaxPictureSide; }

// A pitch from the media type is held to this before it is doubled or
// multiplied, so no arithmetic on it can overflow.
bool pitchFits(int64_t pitch) { return pitch >= 1 && pitch <= kMaxPitch; }

ZSmartPtr<ZGLTexture> wrapped(MTLTexture* texture, int64_t width, int64_t height, ZGLStateManager* manager) {
  return ZGLMetalTexture::createWithMTLTexture(texture, {width, height}, manager, kZGLTextureFilterSmooth);
}

}  // namespace

ZGLMetalVideoSprite::ZGLMetalVideoSprite() = default;

ZGLMetalVideoSprite::~ZGLMetalVideoSprite() {
  if (m_textureCache || m_cvTexture)
    releaseDeviceObject(zNew<ZGLMetalVideoTextureDestroyer>(std::move(m_textureCache), std::move(m_cvTexture)));
  if (m_surface) releaseDeviceObject(zNew<ZGLMetalIOSurfaceDestroyer>(std::move(m_surface)));
  releaseDeviceObject(std::move(m_packedTexture));
  releaseDeviceObject(std::move(m_lumaTexture));
  releaseDeviceObject(std::move(m_chromaTexture));
  m_currentBuffer = nullptr;
}

int32_t ZGLMetalVideoSprite::effectIdFor(int32_t mode, bool alphaEnabled) {
  const int32_t alpha = alphaEnabled ? 1 : 0;
  if (mode == kModeBiPlanar) return kEffectBiPlanar + alpha;
  if (mode == kModePacked) return kEffectPacked + alpha;
  return 0;
}

void ZGLMetalVideoSprite::addEffect(ZGLShaderRepo* repository, int32_t effectId) {
  constexpr int32_t kVertex = kZGLUniformStageVertex;
  constexpr int32_t kFragment = kZGLUniformStageFragment;
  const ZGLMetalUniformSlot matrix = {"u_mvpMatrix", kVertex, 0};
  const ZGLMetalUniformSlot crop = {"u_width", kVertex, 64};
  const ZGLMetalUniformSlot picture = {"u_map_0", kFragment, 0};
  const ZGLMetalUniformSlot chroma = {"u_map_1", kFragment, 1};
  const ZGLMetalUniformSlot alphaMap = {"u_map_2", kFragment, 2};
  const ZGLMetalUniformSlot alpha = {"u_alpha", kFragment, 0};
  const char* fragmentFunction = nullptr;
  ZSmartPtr<ZDictionary> layout;
  switch (effectId) {
    case kEffectPacked:
      fragmentFunction = "nonPlanarNormalFCode";
      layout = zglMetalUniformLayout({matrix, crop, picture, alpha});
      break;
    case kEffectPackedAlpha:
      fragmentFunction = "nonPlanarAlphaFCode";
      layout = zglMetalUniformLayout({matrix, crop, picture, alphaMap});
      break;
    case kEffectBiPlanar:
      fragmentFunction = "biPlanarNormalFCode";
      layout = zglMetalUniformLayout({matrix, crop, picture, chroma, alpha});
      break;
    case kEffectBiPlanarAlpha:
      fragmentFunction = "biPlanarAlphaFCode";
      layout = zglMetalUniformLayout({matrix, crop, picture, chroma, alphaMap});
      break;
    default: return;
  }
  zglMetalAddEffect(repository, effectId, "videoVCode", fragmentFunction, layout.get());
}

void ZGLMetalVideoSprite::attach(ZGLRenderManager* manager) {
  setRenderManager(manager);
  setModelId(kQuadModelId);
}

ZIntSize ZGLMetalVideoSprite::bitmapPixelSize() {
  const ZIntRect crop = cropRect();
  return {crop.width, crop.height};
}

bool ZGLMetalVideoSprite::supportsContext(ZGLContext* context) {
  return zCastBorrowed<ZGLMetalContext>(context) != nullptr;
}

ZIntSize ZGLMetalVideoSprite::alphaTextureSize() { return texture() ? texture()->size() : ZIntSize{}; }

int32_t ZGLMetalVideoSprite::createAlphaTexture(const void* pixels, const ZIntSize* size, int32_t pixelFormat,
                                                int64_t bytesPerRow, bool flipped) {
  ZGLStateManager* stateManager = currentStateManager();
  if (!stateManager) return kZResultFail;
  if (!size) return kZResultInvalidArguments;
  ZSmartPtr<ZGLTexture> alphaTexture = stateManager->newTexture();
  if (!alphaTexture) return kZResultFail;
  replaceTexture(alphaTexture);
  return alphaTexture->createWithPixels(pixels, *size, pixelFormat, bytesPerRow, flipped);
}

int32_t ZGLMetalVideoSprite::updateAlphaTexture(const void* pixels, const ZIntRect* region, int32_t pixelFormat,
                                                int64_t bytesPerRow, bool flipped) {
  if (!texture()) return kZResultFail;
  if (!region) return kZResultInvalidArguments;
  return texture()->updateRegion(pixels, *region, pixelFormat, bytesPerRow, flipped);
}

ZGLStateManager* ZGLMetalVideoSprite::currentStateManager() const {
  ZGLRenderManager* manager = renderManager();
  return manager ? manager->stateManager() : nullptr;
}

void ZGLMetalVideoSprite::release(uint32_t mask) {
  if (mask & kReleaseCVTexture) m_cvTexture = nullptr;
  if ((mask & kReleaseTextureCache) && m_textureCache) {
    CVMetalTextureCacheFlush(m_textureCache.get(), 0);
    m_textureCache = nullptr;
  }
  if (mask & kReleasePackedTexture) m_packedTexture = nullptr;
  if (mask & kReleaseSurface) m_surface = nullptr;
  if (mask & kReleasePlaneTextures) {
    m_lumaTexture = nullptr;
    m_chromaTexture = nullptr;
  }
}

void ZGLMetalVideoSprite::applySample(ZMediaSample* sample) {
  if (!sample) return;
  m_currentBuffer = nullptr;
  const ZMediaType* type = sample->mediaType();
  const int32_t format = type->format();
  if (ZMediaSampleBufferCVPB* buffer = zCastBorrowed<ZMediaSampleBufferCVPB>(sample->buffer())) {
    m_currentBuffer.reset(buffer);
    if (format == kZMediaType2VUY) {
      showPackedPixelBuffer(buffer->pixelBuffer());
    } else if (format == kZMediaType420VideoRange || format == kZMediaType420FullRange) {
      showBiPlanarPixelBuffer(buffer->pixelBuffer());
    }
    return;
  }
  const auto* memory = zCastBorrowed<ZMediaSampleBufferMemory>(sample->buffer());
  if (!memory || !memory->data()) return;
  if (format == kZMediaType2VUY) {
    showPackedMemory(type, memory->data(), memory->length());
  } else if (format == kZMediaTypeNV12) {
    showBiPlanarMemory(type, memory->data(), memory->length());
  }
}

void ZGLMetalVideoSprite::showPackedPixelBuffer(CVPixelBuffer* pixelBuffer) {
  ZGLStateManager* stateManager = currentStateManager();
  ZSmartPtr<MTLDevice> device = ZGLMetalStateManager::contextDeviceOf(stateManager);
  release(kReleaseAll & ~kReleaseTextureCache);
  m_mode = kModePacked;
  if (!device) return;
  if (m_textureCache) {
    CVMetalTextureCacheFlush(m_textureCache.get(), 0);
  } else if (CVMetalTextureCacheCreate(device.get(), &m_textureCache) != kCVReturnSuccess) {
    return;
  }
  const int64_t width = CVPixelBufferGetWidth(pixelBuffer);
  const int64_t height = CVPixelBufferGetHeight(pixelBuffer);
  if (CVMetalTextureCacheCreateTextureFromImage(m_textureCache.get(), pixelBuffer, MTLPixelFormat::BGRG422, width,
                                                height, 0, &m_cvTexture) != kCVReturnSuccess)
    return;
  m_packedTexture = wrapped(CVMetalTextureGetTexture(m_cvTexture.get()), width, height, stateManager);
  pictureChanged(width, height);
}

void ZGLMetalVideoSprite::showBiPlanarPixelBuffer(CVPixelBuffer* pixelBuffer) {
  ZSmartPtr<IOSurface> surface(CVPixelBufferGetIOSurface(pixelBuffer));
  release(kReleaseAll);
  m_mode = kModeBiPlanar;
  m_surface = surface;
  ZGLStateManager* stateManager = currentStateManager();
  ZSmartPtr<MTLDevice> device = ZGLMetalStateManager::contextDeviceOf(stateManager);
  if (!surface || !device) return;
  const int64_t width = IOSurfaceGetWidth(surface.get());
  const int64_t height = IOSurfaceGetHeight(surface.get());
  MTLTextureDescriptor luma;
  luma.pixelFormat = MTLPixelFormat::R8Unorm;
  luma.width = width;
  luma.height = height;
  MTLTextureDescriptor chroma;
  chroma.pixelFormat = MTLPixelFormat::RG8Unorm;
  chroma.width = width >> 1;
  chroma.height = height >> 1;
  m_lumaTexture =
      wrapped(device->newTextureWithDescriptor(luma, surface.get(), 0).get(), luma.width, luma.height, stateManager);
  m_chromaTexture = wrapped(device->newTextureWithDescriptor(chroma, surface.get(), 1).get(), chroma.width,
                            chroma.height, stateManager);
  pictureChanged(width, height);
}

void ZGLMetalVideoSprite::showPackedMemory(const ZMediaType* type, const uint8_t* pixels, uint64_t length) {
  ZGLStateManager* stateManager = currentStateManager();
  const int64_t width = type->intValueForKey(kZMediaTypeWidth);
  const int64_t height = type->intValueForKey(kZMediaTypeHeight);
  const int64_t pitch = type->intValueForKey(kZMediaTypePitch);
  // Pixels come in pairs, so the width is even; a picture that does not fit
  // its buffer is dropped and the last one stays.
  if (!stateManager || !pictureSideFits(width) || !pictureSideFits(height) || width % 2 != 0 || !pitchFits(pitch) ||
      !planeFits(0, height, pitch, width * 2, length))
    return;
  release(kReleaseAll & ~kReleasePackedTexture);
  m_mode = kModePacked;
  if (!m_packedTexture) m_packedTexture = stateManager->newTextureWithFilter(kZGLTextureFilterSmooth);
  if (!m_packedTexture ||
      m_packedTexture->updatePixels(pixels, {width, height}, kFormatPacked, pitch, false) != kZResultOK) {
    // No stale picture: without its texture the sprite draws nothing.
    m_packedTexture = nullptr;
    return;
  }
  pictureChanged(width, height);
}

void ZGLMetalVideoSprite::showBiPlanarMemory(const ZMediaType* type, const uint8_t* pixels, uint64_t length) {
  ZGLStateManager* stateManager = currentStateManager();
  const int64_t width = type->intValueForKey(kZMediaTypeWidth);
  const int64_t height = type->intValueForKey(kZMediaTypeHeight);
  const int64_t lumaOffset = type->intValueForKey(kZMediaTypeYOffset);
  const int64_t lumaPitch = type->intValueForKey(kZMediaTypeYPitch);
  const int64_t chromaOffset = type->intValueForKey(kZMediaTypeUVOffset);
  const int64_t chromaPitch = type->intValueForKey(kZMediaTypeUVPitch);
  // The chroma plane is half as wide and high, each side truncated (a
  // picture one pixel wide or high has none and is refused); its pitch
  // counts one component of the interleaved pairs.
  const int64_t chromaWidth = width / 2;
  const int64_t chromaHeight = height / 2;
  if (!stateManager || !pictureSideFits(width) || !pictureSideFits(height) || !pitchFits(lumaPitch) ||
      !pitchFits(chromaPitch) || !planeFits(lumaOffset, height, lumaPitch, width, length) ||
      !planeFits(chromaOffset, chromaHeight, 2 * chromaPitch, 2 * chromaWidth, length))
    return;
  release(kReleaseAll & ~kReleasePlaneTextures);
  m_mode = kModeBiPlanar;
  if (!m_lumaTexture) m_lumaTexture = stateManager->newTextureWithFilter(kZGLTextureFilterSmooth);
  if (!m_chromaTexture) m_chromaTexture = stateManager->newTextureWithFilter(kZGLTextureFilterSmooth);
  if (!m_lumaTexture || !m_chromaTexture ||
      m_lumaTexture->updatePixels(pixels + lumaOffset, {width, height}, kFormatOneByte, lumaPitch, false) !=
          kZResultOK ||
      m_chromaTexture->updatePixels(pixels + chromaOffset, {chromaWidth, chromaHeight}, kFormatTwoBytes,
                                    2 * chromaPitch, false) != kZResultOK) {
    release(kReleasePlaneTextures);
    return;
  }
  pictureChanged(width, height);
}

void ZGLMetalVideoSprite::pictureChanged(int64_t width, int64_t height) {
  m_pictureWidth = float(width);
  m_pictureHeight = float(height);
  selectEffect();
  if (ZGLRenderManager* manager = renderManager()) manager->setNeedsRedraw();
}

void ZGLMetalVideoSprite::selectEffect() {
  const int32_t effectId = effectIdFor(m_mode, isAlphaEnabled());
  ZGLEffect* current = effect();
  if (effectId == 0 || (current && current->effectId() == effectId)) return;
  ZGLRenderManager* manager = renderManager();
  ZGLShaderRepo* repository = manager ? manager->shaderRepo() : nullptr;
  if (!repository) return;
  ZSmartPtr<ZGLEffect> chosen = repository->effectWithId(effectId);
  if (!chosen) {
    addEffect(repository, effectId);
    chosen = repository->effectWithId(effectId);
  }
  applyEffect(chosen.get());
}

void ZGLMetalVideoSprite::render(ZGLRenderInfo* info) {
  const bool hasPicture =
      (m_mode == kModeBiPlanar && m_lumaTexture && m_chromaTexture) || (m_mode == kModePacked && m_packedTexture);
  ZGLModel* spriteModel = model();
  ZGLEffect* spriteEffect = effect();
  if (!hasPicture || !spriteModel || !spriteModel->vertexBuffer() || !spriteEffect || !spriteEffect->program() ||
      !(m_pictureWidth > 0 && m_pictureHeight > 0))
    return;
  ZGLProgram* program = spriteEffect->program();
  ZGLVertexBuffer* vertexBuffer = spriteModel->vertexBuffer();
  const ZRect rect = currentFrame();
  // The quad over the frame; the tree's projection is already in the view
  // matrix.
  const ZGLMatrix modelMatrix =
      makeScaleTranslateMatrix4(float(rect.width), float(rect.height), 1.0f, float(rect.x + m_originOffset.x),
                                float(rect.y + m_originOffset.y), 0.0f);
  program->use();
  spriteEffect->setMvpMatrix(multiplyMatrix4(multiplyMatrix4(m_viewMatrix, m_worldTransform), modelMatrix));
  spriteEffect->setAlpha(m_alpha);
  if (m_mode == kModeBiPlanar) {
    spriteEffect->bindTexture(m_lumaTexture.get(), 0);
    spriteEffect->bindTexture(m_chromaTexture.get(), 1);
  } else {
    spriteEffect->bindTexture(m_packedTexture.get(), 0);
    // The pixel buffer and its CoreVideo texture outlive this frame's GPU
    // work even when the next picture replaces them before it completes.
    ZGLStateManager* stateManager = currentStateManager();
    if (stateManager && m_currentBuffer) stateManager->queueRelease(m_currentBuffer.get());
    if (stateManager && m_cvTexture)
      stateManager->queueRelease(zNew<ZGLMetalVideoTextureHolder>(m_cvTexture.get()).get());
  }
  if (alphaEnabled() && texture()) spriteEffect->bindTexture(texture(), 2);
  const ZIntRect& crop = committedCropRect();
  spriteEffect->setWidth(float(crop.x) / m_pictureWidth, float(crop.y) / m_pictureHeight,
                         float(crop.width) / m_pictureWidth, float(crop.height) / m_pictureHeight);
  drawVertexBuffer(program, spriteEffect, vertexBuffer);
}
