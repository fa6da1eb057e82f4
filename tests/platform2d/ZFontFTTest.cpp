#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform2DSupport.h"
#include "foundation/ZClassFactory.h"

namespace {

using platform2d::makeFont;
using platform2d::text;

TEST(ZFontFTTest, IsTheRegisteredFontImplementation) {
  ZSmartPtr<ZFont> font = ZClassFactory::shared()->createInstanceOf<ZFont>(0);
  ASSERT_TRUE(font);
  EXPECT_STREQ(font->className(), "ZFontFT");
  EXPECT_NE(font->castTo(ZFont::kClassName), nullptr);
  EXPECT_TRUE(font->defaultFontName()->isEqual(text("Helvetica").get()));
  EXPECT_TRUE(font->defaultBoldFontName()->isEqual(text("Helvetica").get()));
}

struct ResolveCase {
  const char* family;
  int32_t traits;
  const char* file;
};

class ZFontFTResolve : public testing::TestWithParam<ResolveCase> {};

// Only the fonts the tests ship are known: "Helvetica" is their alias, and a
// family nobody has falls back to them rather than to the machine's fonts.
TEST_P(ZFontFTResolve, FindsThePinnedFontFile) {
  ZSmartPtr<ZFontFT> font = makeFont(GetParam().family, GetParam().traits, 16);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->filePath(), pinned_fonts::file(GetParam().file));
  EXPECT_TRUE(font->name()->isEqual(text(GetParam().family).get()));
  EXPECT_EQ(font->traits(), GetParam().traits);
}

INSTANTIATE_TEST_SUITE_P(Families, ZFontFTResolve,
                         testing::Values(ResolveCase{"Helvetica", 0, "DejaVuSans.ttf"},
                                         ResolveCase{"Helvetica", 1, "DejaVuSans-Bold.ttf"},
                                         ResolveCase{"DejaVu Sans", 0, "DejaVuSans.ttf"},
                                         ResolveCase{"No Such Family 7f3a", 0, "DejaVuSans.ttf"},
                                         ResolveCase{"No Such Family 7f3a", 1, "DejaVuSans-Bold.ttf"},
                                         ResolveCase{"Nimbus Sans", 3, "DejaVuSans-Bold.ttf"},
                                         ResolveCase{"Helvetica", 9, "DejaVuSans.ttf"}));

TEST(ZFontTest, DefaultBoldFontIsHelveticaWithTheBoldTrait) {
  ZSmartPtr<ZFont> font = ZFont::createDefaultBoldFont(14);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->traits(), kZFontTraitsBold);
  EXPECT_TRUE(font->name()->isEqual(text("Helvetica").get()));
  EXPECT_EQ(font->pointSize(), 14);
  EXPECT_EQ(zCast<ZFontFT>(font)->filePath(), pinned_fonts::file("DejaVuSans-Bold.ttf"));
  EXPECT_FALSE(font->computesMetrics());
}

TEST(ZFontTest, DefaultFontIsRegularHelvetica) {
  ZSmartPtr<ZFont> font = ZFont::createDefaultFont(16);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->traits(), kZFontTraitsRegular);
  EXPECT_TRUE(font->name()->isEqual(text("Helvetica").get()));
  EXPECT_EQ(zCast<ZFontFT>(font)->filePath(), pinned_fonts::file("DejaVuSans.ttf"));
}

// Traits are left out of equality, and so out of the hash too: equal fonts
// must meet as dictionary keys.
TEST(ZFontTest, EqualityAndHashIgnoreTraits) {
  ZSmartPtr<ZFont> regular = makeFont("Helvetica", 0, 14);
  ZSmartPtr<ZFont> bold = makeFont("Helvetica", 1, 14);
  EXPECT_TRUE(regular->isEqual(bold.get()));
  EXPECT_TRUE(bold->isEqual(regular.get()));
  EXPECT_EQ(regular->hash(), bold->hash());
  EXPECT_FALSE(regular->isEqual(makeFont("Helvetica", 0, 14.5f).get()));
  EXPECT_FALSE(regular->isEqual(makeFont("DejaVu Sans", 0, 14).get()));
  EXPECT_FALSE(regular->isEqual(text("Helvetica").get()));
  EXPECT_FALSE(regular->isEqual(nullptr));
}

TEST(ZFontTest, SetNameReplacesTheName) {
  ZSmartPtr<ZFont> font = makeFont("Helvetica", 0, 14);
  font->setName(text("Other").get());
  EXPECT_TRUE(font->name()->isEqual(text("Other").get()));
  EXPECT_EQ(zCast<ZFontFT>(font)->filePath(), pinned_fonts::file("DejaVuSans.ttf"));
}

// A font made again at another size goes through its descriptor, so it is
// named by its PostScript name and keeps the face it had.
TEST(ZFontTest, CreateFontLikeGoesThroughTheDescriptor) {
  ZSmartPtr<ZFont> bold = ZFont::createDefaultBoldFont(14);
  ZSmartPtr<ZFont> larger = ZFont::createFontLike(bold.get(), 28);
  ASSERT_TRUE(larger);
  EXPECT_EQ(larger->pointSize(), 28);
  EXPECT_TRUE(larger->name()->isEqual(text("DejaVuSans-Bold").get()));
  EXPECT_EQ(larger->traits(), kZFontTraitsRegular);
  EXPECT_EQ(zCast<ZFontFT>(larger)->filePath(), pinned_fonts::file("DejaVuSans-Bold.ttf"));
  EXPECT_FALSE(ZFont::createFontLike(nullptr, 12));
}

// A font of the abstract class without descriptors, to reach the path of
// createFontLike that goes by name, traits and metrics flag.
class NameOnlyFont final : public ZFont {
 public:
  int32_t initWithName(ZString* name, int32_t traits, bool computeMetrics, float size) override {
    setAttributes(name, size, traits, computeMetrics);
    return 0;
  }
  ZSmartPtr<ZString> defaultFontName() const override { return text("Helvetica"); }
  ZSmartPtr<ZString> defaultBoldFontName() const override { return text("Helvetica"); }
};

TEST(ZFontTest, CreateFontLikeWithoutADescriptorGoesByName) {
  ZSmartPtr<NameOnlyFont> source = zNew<NameOnlyFont>();
  source->initWithName(text("Helvetica").get(), kZFontTraitsBold, true, 10);
  EXPECT_EQ(source->initWithDescriptor(nullptr, 10), -7);
  EXPECT_FALSE(source->fontDescriptor());
  EXPECT_EQ(source->descent(), 0);
  ZSmartPtr<ZFont> larger = ZFont::createFontLike(source.get(), 20);
  ASSERT_TRUE(larger);
  EXPECT_STREQ(larger->className(), "ZFontFT");
  EXPECT_TRUE(larger->name()->isEqual(text("Helvetica").get()));
  EXPECT_EQ(larger->traits(), kZFontTraitsBold);
  EXPECT_TRUE(larger->computesMetrics());
  EXPECT_GT(larger->lineHeight(), 0);
}

TEST(ZFontFTTest, MetricsAreMeasuredOnlyWhenAsked) {
  ZSmartPtr<ZFontFT> measured = makeFont("Helvetica", 0, 16, true);
  ZSmartPtr<ZFontFT> plain = makeFont("Helvetica", 0, 16, false);
  EXPECT_GT(measured->widthOfW(), 0);
  EXPECT_EQ(measured->lineHeight(), std::round(measured->lineHeight()));
  EXPECT_GT(measured->lineHeight(), 16);
  EXPECT_EQ(plain->widthOfW(), 0);
  EXPECT_EQ(plain->lineHeight(), 0);
  // The platform metrics are there either way.
  EXPECT_GT(plain->descent(), 0);
  EXPECT_GT(plain->capHeight(), plain->xHeight());
  EXPECT_GT(plain->xHeight(), 0);
}

// A size is asked for by labels scaled by the display and by stored styles;
// a glyph is rendered as a mask of about its size squared.
TEST(ZFontFTTest, RefusesNamesAndSizesItCannotUse) {
  const float sizes[] = {0, -4, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         kZFontMaxPointSize * 1.01f};
  for (float size : sizes) {
    ZSmartPtr<ZFontFT> font = zNew<ZFontFT>();
    EXPECT_EQ(font->initWithName(text("Helvetica").get(), 0, false, size), -1) << size;
    EXPECT_EQ(font->pangoDescription(), nullptr);
  }
  EXPECT_TRUE(makeFont("Helvetica", 0, kZFontMaxPointSize));
  ZSmartPtr<ZFontFT> font = zNew<ZFontFT>();
  EXPECT_EQ(font->initWithName(nullptr, 0, false, 12), -1);
  EXPECT_EQ(font->initWithName(text("").get(), 0, false, 12), -1);
  EXPECT_EQ(font->initWithDescriptor(text("DejaVuSans").get(), 12), -1);
  EXPECT_FALSE(ZFont::createFontLike(makeFont("Helvetica", 0, 12).get(), 1e9f));
}

}  // namespace
