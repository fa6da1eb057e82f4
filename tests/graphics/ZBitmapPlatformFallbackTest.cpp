#include <gtest/gtest.h>

#include "graphics2d/ZBitmap.h"
#include "graphics2d/ZBitmapGeneric.h"

namespace {

// This program links no platform bitmap (it includes no platform bitmap
// header), so the engine's bitmaps are plain memory here.
TEST(ZBitmapTest, CreatePlatformFallsBackToAGenericBitmapOfTheFormat) {
  ZSmartPtr<ZBitmap> bitmap = ZBitmap::createPlatform(kZBitmapFormatBGRA32, nullptr);
  ASSERT_TRUE(bitmap);
  EXPECT_NE(bitmap->castTo(ZBitmapGeneric::kClassName), nullptr);
  EXPECT_EQ(bitmap->pixelFormat(), kZBitmapFormatBGRA32);
  EXPECT_EQ(bitmap->size(), (ZIntSize{0, 0}));
  EXPECT_EQ(bitmap->data(), nullptr);
}

}  // namespace
