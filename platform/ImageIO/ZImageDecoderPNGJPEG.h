#pragma once
// The image decoder over libpng and libjpeg-turbo, registered as an
// implementation of "ZImageDecoder" and preferred. It recognises PNG by its
// signature and JPEG only by the JFIF start (FF D8 FF E0), and fills an
// RGBA32 or BGRA32 bitmap with premultiplied pixels, or an RGB555 one,
// top line in memory row 0. RGB565 targets are refused.

#include "graphics2d/ZImageDecoder.h"

class ZImageDecoderPNGJPEG final : public ZImageDecoder {
 public:
  static constexpr char kClassName[] = "ZImageDecoderPNGJPEG";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZImageDecoderPNGJPEG, ZImageDecoder>(this, name); }

  bool isPreferred() const override { return true; }
  // -1 for null arguments, an RGB565 target, data that is neither, an image
  // that cannot be read or is larger than the decoder's limits, or a bitmap
  // that cannot be given the image's size.
  int32_t decodeData(const ZData* data, ZBitmap* bitmap) override;
};
