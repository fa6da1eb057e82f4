#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "foundation/ZString.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZFont.h"
#include "tests/graphics2d/PlatformBitmapStandIn.h"

namespace {

// A font that is only its name, traits and size: what the manager compares
// and scales.
class StubFont final : public ZFont {
 public:
  static constexpr char kClassName[] = "StubFont";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<StubFont, ZFont>(this, name); }

  static ZSmartPtr<ZFont> make(const char* name, int32_t traits, float size) {
    ZSmartPtr<StubFont> font = zNew<StubFont>();
    font->initWithName(ZString::createWithUTF8String(name).get(), traits, false, size);
    return font;
  }

  int32_t initWithName(ZString* name, int32_t traits, bool computeMetrics, float size) override {
    setAttributes(name, size, traits, computeMetrics);
    return 0;
  }
  ZSmartPtr<ZString> defaultFontName() const override { return ZString::createWithUTF8String("Stub"); }
  ZSmartPtr<ZString> defaultBoldFontName() const override { return ZString::createWithUTF8String("Stub Bold"); }
};

// The fonts that ZFont::createFontLike makes in this program: ahead of the
// platform's fonts, which this program links too, so no test reaches the
// machine's fonts.
ZClassRegistration<StubFont> s_stubFont(ZFont::kClassName, 0);

struct MatchCase {
  const char* name;
  ZSmartPtr<ZFont> first;
  ZSmartPtr<ZFont> second;
  float a, b;
  bool match;
};

TEST(RenderManagerTextTest, FontsMatchWhenTheScaledSizesAreWithinATenth) {
  const MatchCase cases[] = {
      {"both null", nullptr, nullptr, 1, 1, true},
      {"only the first", StubFont::make("Sans", 0, 12), nullptr, 1, 1, false},
      {"only the second", nullptr, StubFont::make("Sans", 0, 12), 1, 1, false},
      {"0.05 apart after scaling", StubFont::make("Sans", 0, 12.05f), StubFont::make("Sans", 0, 6), 2, 1, true},
      {"0.2 apart after scaling", StubFont::make("Sans", 0, 12.2f), StubFont::make("Sans", 0, 6), 2, 1, false},
      {"both factors count", StubFont::make("Sans", 1, 12.05f), StubFont::make("Sans", 1, 8), 3, 0.5f, true},
      {"other traits", StubFont::make("Sans", 1, 12), StubFont::make("Sans", 0, 12), 1, 1, false},
      {"another name", StubFont::make("Serif", 0, 12), StubFont::make("Sans", 0, 12), 1, 1, false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(ZGLRenderManager::fontsMatch(c.first.get(), c.second.get(), c.a, c.b), c.match) << c.name;
  }
}

TEST(RenderManagerTextTest, AScaledFontIsTheFontItselfOnlyForAFactorOfOne) {
  EXPECT_FALSE(ZGLRenderManager::scaledFont(nullptr, 2, 1));
  const ZSmartPtr<ZFont> font = StubFont::make("Sans", kZFontTraitsBold, 12);
  const int32_t held = font->retainCount();
  {
    const ZSmartPtr<ZFont> same = ZGLRenderManager::scaledFont(font.get(), 2, 0.5f);
    EXPECT_EQ(same.get(), font.get());
    EXPECT_EQ(font->retainCount(), held + 1);
  }
  const ZSmartPtr<ZFont> scaled = ZGLRenderManager::scaledFont(font.get(), 2, 1.5f);
  ASSERT_TRUE(scaled);
  EXPECT_NE(scaled.get(), font.get());
  EXPECT_EQ(scaled->pointSize(), 36.0f);
  EXPECT_EQ(scaled->traits(), kZFontTraitsBold);
  EXPECT_STREQ(scaled->name()->utf8String(), "Sans");
  EXPECT_TRUE(ZGLRenderManager::fontsMatch(scaled.get(), font.get(), 2, 1.5f));
}

// A platform bitmap that answers a fixed size and notes how it was asked.
class MeasuringBitmap final : public PlatformBitmapStandIn {
 public:
  void lockPixels() override { calls.push_back("lock"); }
  void unlockPixels() override { calls.push_back("unlock"); }
  ZSize suggestedTextSize(ZString* text, ZFont* font, int32_t lineBreakMode, double maxWidth,
                          double maxHeight) override {
    calls.push_back("measure " + std::string(text->utf8String()) + " mode " + std::to_string(lineBreakMode));
    this->font = font;
    limits = {maxWidth, maxHeight};
    return {42, 17};
  }

  std::vector<std::string> calls;
  ZFont* font = nullptr;
  ZSize limits{};
};

TEST(RenderManagerTextTest, TextIsMeasuredByTheBitmapsLayoutBetweenLockAndUnlock) {
  const ZSmartPtr<ZGLRenderManager> manager = ZGLRenderManager::create();
  const ZSmartPtr<ZFont> font = StubFont::make("Sans", 0, 12);
  const ZSmartPtr<ZString> text = ZString::createWithUTF8String("Hello");
  const ZSmartPtr<MeasuringBitmap> bitmap = zNew<MeasuringBitmap>();

  ZSize size = manager->measureText(text.get(), font.get(), bitmap.get());
  EXPECT_EQ(size.width, 42);
  EXPECT_EQ(size.height, 17);
  EXPECT_EQ(bitmap->calls, (std::vector<std::string>{"lock", "measure Hello mode 0", "unlock"}));
  EXPECT_EQ(bitmap->font, font.get());
  EXPECT_EQ(bitmap->limits.width, 1000000);
  EXPECT_EQ(bitmap->limits.height, 1000000);

  bitmap->calls.clear();
  size = manager->measureTextInBox(text.get(), font.get(), 2, bitmap.get(), 50, 9999);
  EXPECT_EQ(size.width, 42);
  EXPECT_EQ(bitmap->calls, (std::vector<std::string>{"lock", "measure Hello mode 2", "unlock"}));
  EXPECT_EQ(bitmap->limits.width, 50);
  EXPECT_EQ(bitmap->limits.height, 9999);
  manager->shutdown();
}

TEST(RenderManagerTextTest, ABitmapWithoutTextLayoutMeasuresNothing) {
  const ZSmartPtr<ZGLRenderManager> manager = ZGLRenderManager::create();
  const ZSmartPtr<ZFont> font = StubFont::make("Sans", 0, 12);
  const ZSmartPtr<ZString> text = ZString::createWithUTF8String("Hello");
  const ZSmartPtr<ZBitmapGeneric> plain = ZBitmapGeneric::create(kZBitmapFormatBGRA32);
  ASSERT_EQ(plain->resize(4, 4), 0);
  ZSize size = manager->measureText(text.get(), font.get(), plain.get());
  EXPECT_EQ(size.width, 0);
  EXPECT_EQ(size.height, 0);
  // The manager's own measuring bitmap lays out only the platform's fonts.
  size = manager->measureText(text.get(), font.get());
  EXPECT_EQ(size.width, 0);
  EXPECT_EQ(size.height, 0);
  manager->shutdown();
  size = manager->measureText(text.get(), font.get());
  EXPECT_EQ(size.width, 0);
}

}  // namespace
