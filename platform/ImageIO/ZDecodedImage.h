#pragma once
// What the image decoders share: the picture a codec library gave, checked
// against the decoders' limits before any pixel memory is asked for, and
// stored into the caller's bitmap in its own format.

#include <cstdint>

#include "foundation/ZAllocation.h"

class ZBitmap;

// RGBA pixels, tightly packed, top line first; zFree'd. Straight alpha unless
// the library premultiplied them already.
struct ZDecodedImage {
  uint8_t* pixels = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  bool premultiplied = false;

  ZDecodedImage() = default;
  ZDecodedImage(const ZDecodedImage&) = delete;
  ZDecodedImage& operator=(const ZDecodedImage&) = delete;
  ~ZDecodedImage() { zFree(pixels); }
};

// Both sides positive and within kZImageDecoderMaxSide, the area within
// kZImageDecoderMaxPixels.
bool zDecodedImageWithinLimits(uint64_t width, uint64_t height);

// Whether a decoder fills bitmaps of the bitmap's format: RGBA32, BGRA32 and
// RGB555.
bool zDecodedImageAcceptsTarget(const ZBitmap* bitmap);

// Resizes the bitmap to the image, zeroes it and stores the pixels
// premultiplied: 0, or -1 when the bitmap cannot be given the image's size
// (it is then never written through).
int32_t zStoreDecodedImage(const ZDecodedImage& image, ZBitmap* bitmap);
