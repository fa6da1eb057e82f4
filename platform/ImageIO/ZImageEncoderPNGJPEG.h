#pragma once
// The image encoder over libpng and libjpeg-turbo, registered as an
// implementation of "ZImageEncoder": PNG (type 0, the type it starts with,
// alpha kept) or JPEG (type 1, at the quality set, 0.7 at first; alpha
// dropped).

#include "graphics2d/ZImageEncoder.h"

class ZImageEncoderPNGJPEG final : public ZImageEncoder {
 public:
  static constexpr char kClassName[] = "ZImageEncoderPNGJPEG";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZImageEncoderPNGJPEG, ZImageEncoder>(this, name); }

  int32_t encodeBitmap(ZBitmap* bitmap, ZMutableData* output) override;
  bool supportsType(int32_t type) const override { return uint32_t(type) <= uint32_t(kZImageTypeJPEG); }
  int32_t setType(int32_t type) override;
  void setQuality(float quality) override { m_quality = quality; }
  int32_t encodeImage(ZBitmapImage* image, ZMutableData* output) override;

  int32_t type() const { return m_type; }
  float quality() const { return m_quality; }

 private:
  int32_t m_type = kZImageTypePNG;
  float m_quality = kZImageEncoderDefaultQuality;
};
