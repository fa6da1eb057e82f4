#pragma once
// The video sprite of the Metal back end. Pixel buffers become Metal textures
// without copying: a packed 4:2:2 buffer through a CoreVideo texture cache, a
// bi-planar 4:2:0 buffer as two textures on the planes of its surface. Memory
// pictures are uploaded into textures kept from picture to picture, after
// their sizes, offsets and pitches are checked against the buffer's length.
// One of four video effects (0xFFDD to 0xFFE0) draws the picture by layout and
// alpha switch; the sprite's own texture is the alpha texture.
//
// Every CoreVideo object a frame draws stays alive until the GPU is done with
// that frame (the state manager's deferred releases).

#include <cstdint>

#include "graphics/ZGLVideoSprite.h"

class CVMetalTexture;
class CVMetalTextureCache;
class CVPixelBuffer;
class IOSurface;
class ZGLEffect;
class ZGLShaderRepo;
class ZGLStateManager;
class ZGLTexture;
class ZMediaSampleBufferCVPB;
class ZMediaType;

template <class T>
class ZClassRegistration;

class ZGLMetalVideoSprite final : public ZGLVideoSprite {
 public:
  static constexpr char kClassName[] = "ZGLMetalVideoSprite";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLMetalVideoSprite, ZGLVideoSprite>(this, name); }

  // The video effects.
  static constexpr int32_t kEffectPacked = 0xFFDD;
  static constexpr int32_t kEffectPackedAlpha = 0xFFDE;
  static constexpr int32_t kEffectBiPlanar = 0xFFDF;
  static constexpr int32_t kEffectBiPlanarAlpha = 0xFFE0;

  enum Mode : int32_t { kModeNone = 0, kModePacked = 1, kModeBiPlanar = 2 };

  // The unit quad (model 2); the effect comes with the first picture.
  void attach(ZGLRenderManager* manager) override;
  void render(ZGLRenderInfo* info) override;
  // The crop rectangle's size.
  ZIntSize bitmapPixelSize() override;
  bool supportsContext(ZGLContext* context) override;
  void applyOption(int32_t option) override {}
  void applySample(ZMediaSample* sample) override;
  // −1 without a state manager, else the new texture's createWithPixels.
  int32_t createAlphaTexture(const void* pixels, const ZIntSize* size, int32_t pixelFormat, int64_t bytesPerRow,
                             bool flipped) override;
  // −1 without an alpha texture, else the texture's region update.
  int32_t updateAlphaTexture(const void* pixels, const ZIntRect* region, int32_t pixelFormat, int64_t bytesPerRow,
                             bool flipped) override;
  ZIntSize alphaTextureSize() override;

  // The effect for the mode and alpha switch (0 in mode 0).
  static int32_t effectIdFor(int32_t mode, bool alphaEnabled);
  // Adds the video effect of that id, without program, to the repository;
  // nothing for another id.
  static void addEffect(ZGLShaderRepo* repository, int32_t effectId);

  // Main thread, borrowed.
  int32_t mode() const { return m_mode; }
  ZGLTexture* packedTexture() const { return m_packedTexture.get(); }
  ZGLTexture* lumaTexture() const { return m_lumaTexture.get(); }
  ZGLTexture* chromaTexture() const { return m_chromaTexture.get(); }
  CVMetalTextureCache* textureCache() const { return m_textureCache.get(); }

 private:
  friend class ZClassRegistration<ZGLMetalVideoSprite>;
  ZGLMetalVideoSprite();
  ~ZGLMetalVideoSprite() override;

  // Bits of release().
  static constexpr uint32_t kReleaseCVTexture = 0x1;
  static constexpr uint32_t kReleaseTextureCache = 0x4;
  static constexpr uint32_t kReleasePackedTexture = 0x8;
  static constexpr uint32_t kReleaseSurface = 0x10;
  static constexpr uint32_t kReleasePlaneTextures = 0x20;

  // The render manager's, null while detached.
  ZGLStateManager* currentStateManager() const;
  void release(uint32_t mask);
  void showPackedPixelBuffer(CVPixelBuffer* pixelBuffer);
  void showBiPlanarPixelBuffer(CVPixelBuffer* pixelBuffer);
  void showPackedMemory(const ZMediaType* type, const uint8_t* pixels, uint64_t length);
  void showBiPlanarMemory(const ZMediaType* type, const uint8_t* pixels, uint64_t length);
  // Picture size, effect and redraw request of a new picture.
  void pictureChanged(int64_t width, int64_t height);
  void selectEffect();

  ZSmartPtr<CVMetalTextureCache> m_textureCache;
  ZSmartPtr<CVMetalTexture> m_cvTexture;
  ZSmartPtr<ZGLTexture> m_packedTexture;
  ZSmartPtr<IOSurface> m_surface;
  ZSmartPtr<ZGLTexture> m_lumaTexture;
  ZSmartPtr<ZGLTexture> m_chromaTexture;
  int32_t m_mode = kModeNone;
  float m_pictureWidth = 0;
  float m_pictureHeight = 0;
  ZSmartPtr<ZMediaSampleBufferCVPB> m_currentBuffer;
};
