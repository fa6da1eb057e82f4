#pragma once
// A sprite that shows decoded video pictures. The base keeps the video
// properties (an option integer, the crop rectangle in picture pixels, the
// alpha switch) and hands pictures to the back end's class, found through the
// class registry under this class's name. Pictures arrive as key-25 writes,
// so a worker thread hands them over through the transactions.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "graphics/ZGLSprite.h"

class ZGLContext;
class ZMediaSample;

class ZGLVideoSprite : public ZGLSprite {
 public:
  static constexpr char kClassName[] = "ZGLVideoSprite";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLVideoSprite, ZGLSprite>(this, name); }

  enum Key : int32_t {
    kKeyOption = 21,
    kKeyApplyOption = 22,
    kKeyCropRect = 23,
    kKeyAlphaEnabled = 24,
    kKeySample = 25,
  };

  // The first registered implementation that supports the context, attached
  // to the manager; null when none does.
  static ZSmartPtr<ZGLVideoSprite> create(ZGLRenderManager* manager, ZGLContext* context);

  bool setPropertyValue(ZObject* value, int32_t key) override;
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;

  virtual bool supportsContext(ZGLContext* context) = 0;
  virtual void applyOption(int32_t option) = 0;
  virtual void applySample(ZMediaSample* sample) = 0;
  virtual void invalidateContent() {}
  // −7 ("Not implemented") in the base.
  virtual int32_t createAlphaTexture(const void* pixels, const ZIntSize* size, int32_t pixelFormat, int64_t bytesPerRow,
                                     bool flipped);
  virtual int32_t updateAlphaTexture(const void* pixels, const ZIntRect* region, int32_t pixelFormat,
                                     int64_t bytesPerRow, bool flipped);
  virtual ZIntSize alphaTextureSize();

  // Key 25 as an immediate write, replacing a running one.
  void setSample(ZMediaSample* sample);
  // Keys 24 and 23 through the transaction reader.
  bool isAlphaEnabled();
  ZIntRect cropRect();

  // Committed, main thread.
  int32_t option() const { return m_option; }
  bool alphaEnabled() const { return m_alphaEnabled; }
  const ZIntRect& committedCropRect() const { return m_cropRect; }

 protected:
  ZGLVideoSprite() = default;
  ~ZGLVideoSprite() override = default;

 private:
  int32_t m_option = 0;
  ZIntRect m_cropRect;
  bool m_alphaEnabled = false;
};
