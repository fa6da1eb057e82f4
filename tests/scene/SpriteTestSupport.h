#pragma once
// What the sprite tests share beside the scene fixture: solid bitmaps,
// prepare infos made by hand (a node's transform update without a tree), and
// the committed-write helpers of a sprite.

#include <cstdint>
#include <vector>

#include "foundation/ZGeometry.h"
#include "graphics/ZGLMatrix.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics2d/ZBitmapGeneric.h"

namespace sprite_test {

// A width × height bitmap of the format with every pixel the given 32-bit
// word (as the format stores it: BGRA for BGRA32, RGBA for RGBA32).
inline ZSmartPtr<ZBitmapGeneric> solidBitmap(ZBitmapFormat format, int64_t width, int64_t height, uint32_t word) {
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(format);
  EXPECT_EQ(bitmap->resize(width, height), 0);
  for (int64_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bitmap->rowPointer(y));
    for (int64_t x = 0; x < width; ++x) row[x] = word;
  }
  return bitmap;
}

// BGRA32 words, bytes B, G, R, A in memory (little-endian).
inline constexpr uint32_t bgraWord(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}

// A prepare info of a 320 × 240 view with the given parent transform, origin
// and viewport origin.
inline ZSmartPtr<ZGLPrepareInfo> prepareInfo(const ZGLMatrix& parent = ZGLMatrix{}, const ZPoint& origin = {},
                                             const ZPoint& viewportOrigin = {}, bool secondPass = false) {
  const ZRect viewport{viewportOrigin.x, viewportOrigin.y, 320, 240};
  return ZGLPrepareInfo::create(parent, ZGLMatrix{}, makeOrthoMatrix4(0, 320, 0, 240, -1, 1), viewport,
                                {0, 0, 320, 240}, false, secondPass, origin, 0, 1);
}

}  // namespace sprite_test
