#pragma once
// Turns PNG or JPEG bytes into a bitmap. Implementations register under this
// name (priority 1), so portable code never names the image library; callers
// use ZImageDecoder::decode, which tries every registered decoder.

#include <cstdint>

#include "foundation/ZObject.h"

class ZBitmap;
class ZData;

// Decoded pictures larger than this are refused before any pixel memory is
// asked for: images arrive from peers (cursor and icon images) and from files,
// and a header may claim any size.
inline constexpr int64_t kZImageDecoderMaxSide = 16384;
inline constexpr int64_t kZImageDecoderMaxPixels = int64_t{64} << 20;

class ZImageDecoder : public ZObject {
 public:
  static constexpr char kClassName[] = "ZImageDecoder";
  void* castTo(ZClassName name) override { return zCastChain<ZImageDecoder, ZObject>(this, name); }

  // A preferred decoder is tried before the others.
  virtual bool isPreferred() const = 0;
  // Resizes the bitmap to the image and fills it: 0, or a negative code.
  virtual int32_t decodeData(const ZData* data, ZBitmap* bitmap) = 0;

  // 0 when a registered decoder filled the bitmap (usually an empty generic
  // bitmap of format 0 or 2). Preferred decoders are tried first, in registry
  // order, then the others; the answer is otherwise the last decoder's code,
  // or -1 for a null argument or when no decoder is registered.
  static int32_t decode(const ZData* data, ZBitmap* bitmap);

 protected:
  ZImageDecoder() = default;
};
