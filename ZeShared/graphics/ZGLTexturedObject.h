#pragma once
// A polygon node with a texture made from a bitmap.

#include "foundation/ZGeometry.h"
#include "graphics/ZGLPolyObject.h"

class ZBitmap;
class ZGLTexture;

class ZGLTexturedObject : public ZGLPolyObject {
 public:
  static constexpr char kClassName[] = "ZGLTexturedObject";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLTexturedObject, ZGLPolyObject>(this, name); }

  enum Key : int32_t {
    kKeyBitmap = 13,
    kKeyTexture = 14,
    kKeyTextureFilter = 15,
  };

  // Filter codes of key 15.
  static constexpr int32_t kFilterPoint = 0;
  static constexpr int32_t kFilterSmooth = 1;

  bool setPropertyValue(ZObject* value, int32_t key) override;
  // Keys 13 and 15; key 14 has no getter.
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;

  // A null bitmap releases the texture; any other is uploaded whole, into a
  // texture made with the node's filter when there is none yet.
  virtual void applyBitmap(ZBitmap* bitmap);
  // Stores the filter and sets it on the texture.
  virtual void applyTextureFilter(int32_t filter);

  // Key 13 through a transaction / the transaction reader.
  void setBitmap(ZBitmap* bitmap);
  ZSmartPtr<ZBitmap> bitmap();
  // The committed bitmap's pixel size × image scale ÷ content scale, each
  // rounded half away from zero; (0, 0) without a bitmap.
  ZIntSize scaledBitmapSize() const;
  // The same from the newest bitmap and scales.
  ZIntSize currentScaledBitmapSize();

  // Committed, borrowed.
  ZGLTexture* texture() const { return m_texture.get(); }
  ZBitmap* committedBitmap() const { return m_bitmap.get(); }
  int32_t textureFilter() const { return m_textureFilter; }

 protected:
  ZGLTexturedObject() = default;
  ~ZGLTexturedObject() override;
  // Replaces the texture, handing the old one to the release queue.
  void replaceTexture(ZSmartPtr<ZGLTexture> texture);
  // Keeps the bitmap without making or filling a texture, for nodes that
  // upload it their own way.
  void storeBitmap(ZBitmap* bitmap);

 private:
  ZSmartPtr<ZGLTexture> m_texture;
  ZSmartPtr<ZBitmap> m_bitmap;
  int32_t m_textureFilter = kFilterSmooth;
};
