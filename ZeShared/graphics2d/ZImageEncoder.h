#pragma once
// Turns a bitmap into PNG or JPEG bytes. Implementations register under this
// name (priority 1); callers get one for a type with createForType.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"

class ZBitmap;
class ZBitmapImage;
class ZMutableData;

// Encoder type codes.
inline constexpr int32_t kZImageTypePNG = 0;
inline constexpr int32_t kZImageTypeJPEG = 1;

// The JPEG quality an encoder starts with, on a scale of 0 to 1.
inline constexpr float kZImageEncoderDefaultQuality = 0.7f;

// Sets the lossy quality (0 to 1); PNG ignores it.
class MImageEncoderQuality : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MImageEncoderQuality";
  using InterfaceParent = MObject;

  virtual void setQuality(float quality) = 0;
};

class ZImageEncoder : public ZObject, public MImageEncoderQuality {
 public:
  static constexpr char kClassName[] = "ZImageEncoder";
  void* castTo(ZClassName name) override {
    return zCastChain<ZImageEncoder, ZObject, MImageEncoderQuality>(this, name);
  }

  // Appends the encoded bitmap to `output`: 0, or -1 when the bitmap yields
  // no image (no pixels, an unknown format) or the image cannot be encoded.
  virtual int32_t encodeBitmap(ZBitmap* bitmap, ZMutableData* output) = 0;
  // Codes 0 and 1, compared unsigned.
  virtual bool supportsType(int32_t type) const = 0;
  // 0; -1 for a code above 1, which leaves the type as it was.
  virtual int32_t setType(int32_t type) = 0;
  // Appends the encoded image: 0, or -1 for an unsupported type or an image
  // that cannot be encoded.
  virtual int32_t encodeImage(ZBitmapImage* image, ZMutableData* output) = 0;

  // The first registered encoder that supports the type, set to it; null
  // when none does.
  static ZSmartPtr<ZImageEncoder> createForType(int32_t type);

 protected:
  ZImageEncoder() = default;
};

// The largest size with the source's aspect ratio inside the maximum, in
// integers: divisions truncate, and a zero divisor gives 0.
ZIntSize fitSize(int64_t width, int64_t height, int64_t maximumWidth, int64_t maximumHeight);
