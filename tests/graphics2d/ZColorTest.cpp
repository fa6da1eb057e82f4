#include "graphics2d/ZColor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"

namespace {

struct FloatCase {
  float r, g, b, a;
  ZColorRGBA32 word;
};

class ZColorFromFloats : public testing::TestWithParam<FloatCase> {};

TEST_P(ZColorFromFloats, ScalesBy255AndTruncates) {
  const FloatCase& c = GetParam();
  EXPECT_EQ(ZColor::createWithFloats(c.r, c.g, c.b, c.a)->rgba(), c.word);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZColorFromFloats,
                         testing::Values(FloatCase{1, 0.5f, 0, 1, 0xFF007FFFu},
                                         // 0.999 × 255 = 254.7: truncated, not rounded.
                                         FloatCase{0.999f, 0, 0, 0, 0x000000FEu},
                                         // Above 1 the low 8 bits of the integer are kept: 2 × 255 = 510 = 0x1FE.
                                         FloatCase{2, 0, 0, 0, 0x000000FEu},
                                         // A non-number channel gives 0 instead of undefined behaviour.
                                         FloatCase{NAN, 1, 0, 0, 0x0000FF00u}));

TEST(ZColorTest, DescriptionCarriesTheChannels) {
  auto color = ZColor::createWithFloats(1, 0.5f, 0, 1);
  EXPECT_EQ(zUTF8(color->description().get()), "<ZColor: 255 127 0 a:255>");
}

TEST(ZColorTest, ChannelsKeepTheirLowByte) { EXPECT_EQ(ZColor::create(0x1FF, -1, 0x100, 0x80)->rgba(), 0x8000FFFFu); }

TEST(ZColorTest, ColoursWithTheSameWordAreEqualAndHashAlike) {
  auto a = ZColor::create(1, 2, 3, 4);
  auto b = ZColor::createWithWord(0x04030201u);
  EXPECT_TRUE(a->isEqual(b.get()));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_FALSE(a->isEqual(ZColor::create(1, 2, 3, 5).get()));
  EXPECT_FALSE(a->isEqual(ZString::createWithUTF8String("x").get()));
  auto copy = a->copy();
  EXPECT_NE(copy.get(), a.get());
  EXPECT_TRUE(a->isEqual(copy.get()));
}

TEST(ZColorTest, WhiteAndClear) {
  EXPECT_EQ(ZColor::white()->rgba(), 0xFFFFFFFFu);
  EXPECT_EQ(ZColor::clear()->rgba(), 0u);
}

TEST(ZColorTest, Components) {
  auto color = ZColor::create(255, 51, 0, 102);
  float plain[4], premultiplied[4];
  color->components(plain);
  color->premultipliedComponents(premultiplied);
  EXPECT_FLOAT_EQ(plain[0], 1.0f);
  EXPECT_FLOAT_EQ(plain[1], 0.2f);
  EXPECT_FLOAT_EQ(plain[3], 0.4f);
  EXPECT_FLOAT_EQ(premultiplied[0], 0.4f);
  EXPECT_FLOAT_EQ(premultiplied[1], 0.08f);
  EXPECT_FLOAT_EQ(premultiplied[2], 0.0f);
  EXPECT_FLOAT_EQ(premultiplied[3], 0.4f);
}

}  // namespace
