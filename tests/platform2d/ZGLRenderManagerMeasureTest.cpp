// The render manager measures text for labels through a platform bitmap: a
// caller's own, or, without one, a 1 × 1 bitmap of its own. With the cairo
// bitmap registered, both give the layout's real sizes.

#include <gtest/gtest.h>

#include "Platform2DSupport.h"
#include "graphics/ZGLRenderManager.h"

namespace platform2d {
namespace {

TEST(RenderManagerMeasureTest, WithoutABitmapTheManagersOwnPlatformBitmapMeasures) {
  const ZSmartPtr<ZGLRenderManager> manager = ZGLRenderManager::create();
  const ZSmartPtr<ZFontFT> font = makeFont("Helvetica", 0, 16);
  ASSERT_TRUE(font);
  const ZSmartPtr<ZBitmapCairo> reference = makeBitmap(1, 1);
  ASSERT_TRUE(reference);
  const struct Case {
    const char* name;
    int32_t mode;
    double width;
  } cases[] = {{"one line", 0, 1000000}, {"wrapped at words", 2, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZSmartPtr<ZString> words = text("Hello wide world");
    const ZSize expected = reference->suggestedTextSize(words.get(), font.get(), c.mode, c.width, 1000000);
    ASSERT_GT(expected.width, 0);
    ASSERT_GT(expected.height, 0);
    const ZSize measured = manager->measureTextInBox(words.get(), font.get(), c.mode, nullptr, c.width, 1000000);
    EXPECT_EQ(measured.width, expected.width);
    EXPECT_EQ(measured.height, expected.height);
    // A caller's bitmap gives the same.
    const ZSize given = manager->measureTextInBox(words.get(), font.get(), c.mode, reference.get(), c.width, 1000000);
    EXPECT_EQ(given.width, expected.width);
  }
  EXPECT_EQ(manager->measureText(text("Hello wide world").get(), font.get()).width,
            reference->suggestedTextSize(text("Hello wide world").get(), font.get(), 0, 1000000, 1000000).width);
  manager->shutdown();
}

}  // namespace
}  // namespace platform2d
