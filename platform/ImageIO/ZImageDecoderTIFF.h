#pragma once
// The TIFF image decoder over libtiff, registered as an implementation of
// "ZImageDecoder" and preferred. It recognises TIFF by its byte-order mark
// and version ("II" 42 or "MM" 42, and the BigTIFF 43 forms), reads the first
// image of the file whatever its photometric kind, and fills an RGBA32 or
// BGRA32 bitmap with premultiplied pixels, or an RGB555 one, top line in
// memory row 0. RGB565 targets are refused.

#include "graphics2d/ZImageDecoder.h"

class ZImageDecoderTIFF final : public ZImageDecoder {
 public:
  static constexpr char kClassName[] = "ZImageDecoderTIFF";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZImageDecoderTIFF, ZImageDecoder>(this, name); }

  // What libtiff may ask for in one allocation while it reads: strips and
  // tiles of an image within the decoder's limits fit in it.
  static constexpr int64_t kMaxSingleAllocation = int64_t{256} << 20;

  bool isPreferred() const override { return true; }
  // -1 for null arguments, an RGB565 target, data that is not TIFF, an image
  // that cannot be read or is larger than the decoder's limits, memory that
  // cannot be had, or a bitmap that cannot be given the image's size.
  int32_t decodeData(const ZData* data, ZBitmap* bitmap) override;
};
