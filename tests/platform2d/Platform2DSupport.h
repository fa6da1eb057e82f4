#pragma once
// Bitmaps and fonts for the platform 2D tests: cairo bitmaps made the way the
// engine makes them, pixels read back as premultiplied BGRA words, and the
// pinned fonts.

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/PinnedFonts.h"
#include "foundation/ZString.h"
#include "graphics2d/ZBitmap.h"
#include "graphics2d/ZColor.h"
#include "graphics2d/ZFont.h"
#include "platform/CoreGraphics/ZBitmapCairo.h"
#include "platform/CoreText/ZFontFT.h"

namespace platform2d {

// Through the class factory, as the engine asks for it.
inline ZSmartPtr<ZBitmapCairo> makeBitmap(int64_t width, int64_t height, ZBitmapFormat format = kZBitmapFormatBGRA32) {
  ZSmartPtr<ZBitmapCairo> bitmap = zCast<ZBitmapCairo>(ZBitmap::createPlatform(format, nullptr));
  EXPECT_TRUE(bitmap);
  if (bitmap && width > 0) bitmap->resize(width, height);
  return bitmap;
}

// B | G << 8 | R << 16 | A << 24, premultiplied.
inline uint32_t pixel(const ZBitmap* bitmap, int64_t x, int64_t y) {
  const uint8_t* p = bitmap->rowPointer(y) + x * 4;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline uint8_t alphaAt(const ZBitmap* bitmap, int64_t x, int64_t y) { return bitmap->rowPointer(y)[x * 4 + 3]; }

inline ZSmartPtr<ZString> text(const char* utf8) { return ZString::createWithUTF8String(utf8); }

inline ZSmartPtr<ZFontFT> makeFont(const char* name, int32_t traits, float size, bool metrics = false) {
  ZSmartPtr<ZFontFT> font = zNew<ZFontFT>();
  if (font->initWithName(text(name).get(), traits, metrics, size) != 0) return nullptr;
  return font;
}

inline void fillWhite(ZBitmapCairo* bitmap) {
  const ZIntSize size = bitmap->size();
  bitmap->setFillColor(ZColor::white().get());
  bitmap->fillRect({0, 0, static_cast<double>(size.width), static_cast<double>(size.height)});
}

}  // namespace platform2d
