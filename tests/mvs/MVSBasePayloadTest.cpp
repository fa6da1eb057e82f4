// The MVS base payload, field by field: command counts, the block types,
// the level codes and their limits, zero runs, the quantisation payload, the
// cache fetch and the payloads that are refused.

#include "tests/mvs/MVSTestSupport.h"

namespace mvs_test {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

// Commands covering `count` blocks of `type`, then `type2` for the rest.
struct CountCase {
  const char* name;
  std::vector<std::pair<uint32_t, int>> fields;  // (value, bits) after type and repeat
  bool repeat;
  int blocks;
};

class MVSCommandCounts : public testing::TestWithParam<CountCase> {};

TEST_P(MVSCommandCounts, CoverTheirBlocks) {
  const CountCase& c = GetParam();
  // 20 × 10 blocks; white for the counted ones, then solid black.
  Target target(160, 80);
  FakeMVSBitWriter commands;
  commands.bit(0);
  commands.bits(0, 3);
  commands.bit(c.repeat);
  for (auto [value, bits] : c.fields) commands.bits(value, bits);
  commands.bits(4, 3);
  commands.bit(1);
  commands.bits(15, 4);
  commands.bits(255, 8);
  commands.bits(255, 8);
  commands.bits(255, 8);
  FakeMVSBitWriter data;
  data.bit(0);
  data.bit(0);
  data.bits(0, 8);
  data.bits(32, 6);
  data.bits(32, 6);
  for (int i = 1; i < 200; ++i) {
    data.bit(0);
    data.bit(1);
  }
  ASSERT_EQ(target.decode(0, 0, 160, 80, basePayload(6, 20, commands, data)), 0);
  for (int block = 0; block < 200; ++block) {
    const int64_t x = block % 20 * 8, y = block / 20 * 8;
    EXPECT_EQ(target.at(x + 3, y + 3) == kWhite, block < c.blocks) << "block " << block;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, MVSCommandCounts,
    testing::Values(CountCase{"One", {}, false, 1}, CountCase{"R0", {{0, 4}}, true, 2},
                    CountCase{"R14", {{14, 4}}, true, 16}, CountCase{"V0", {{15, 4}, {0, 8}}, true, 17},
                    CountCase{"V127", {{15, 4}, {127, 8}}, true, 144},
                    CountCase{"V128", {{15, 4}, {0x80, 8}, {0x01, 8}}, true, 145},
                    CountCase{"PastTheEnd", {{15, 4}, {0xFF, 8}, {0xFF, 8}, {0xFF, 8}}, true, 200}),
    [](const testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST(MVSBasePayload, FirstCopyOfThePreviousBlockIsItself) {
  Target target(32, 16);
  const std::vector<uint32_t> before = target.pixels();
  ASSERT_EQ(target.decode(8, 8, 8, 8, basePayload(6, 20, commandsOf({1}), {})), 0);
  EXPECT_EQ(target.pixels(), before);
}

TEST(MVSBasePayload, CopiesOfThePreviousAndTheAboveBlock) {
  Target target(16, 16);
  // Row 0: black-and-white bitmap, copy of it; row 1: copies from above.
  FakeMVSBitWriter data;
  data.bits(0x0F, 8);  // rows 4..7 all white
  for (uint32_t row : {0x81u, 0x42u, 0x24u, 0x18u}) data.bits(row, 8);
  ASSERT_EQ(target.decode(0, 0, 16, 16, basePayload(6, 20, commandsOf({3, 1, 2, 2}), data)), 0);
  std::vector<uint32_t> bitmap(64, kWhite);
  const uint32_t rows[4] = {0x81, 0x42, 0x24, 0x18};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 8; ++i) bitmap[static_cast<size_t>(j * 8 + i)] = (rows[j] >> (7 - i) & 1) ? kWhite : kBlack;
  for (auto [x, y] : {std::pair{0, 0}, {8, 0}, {0, 8}, {8, 8}}) target.expectBlock(x, y, bitmap);
}

TEST(MVSBasePayload, SolidAndTwoColourBlocksKeepTheirColours) {
  Target target(32, 8);
  ZSmartPtr<CYDecoderMVS> codec = target.codec;
  FakeMVSBitWriter data;
  // Solid with a new colour, solid keeping it, two colours with new ones,
  // two colours keeping them.
  data.bit(0), data.bit(0), data.bits(200, 8), data.bits(10, 6), data.bits(50, 6);
  data.bit(0), data.bit(1);
  data.bit(1), data.bit(0), data.bits(30, 8), data.bits(60, 6), data.bits(5, 6), data.bits(90, 8), data.bits(20, 6),
      data.bits(40, 6);
  data.bits(0x80, 8);
  for (int row = 1; row < 8; ++row) data.bits(0xF0, 8);
  data.bit(1), data.bit(1), data.bits(0xFF, 8);
  ASSERT_EQ(target.decode(0, 0, 32, 8, basePayload(6, 20, commandsOf({4, 4, 4, 4}), data)), 0);
  const uint32_t c0 = codec->colourBGRX(200, 40, 200);
  const uint32_t c1 = codec->colourBGRX(30, 240, 20);
  const uint32_t c2 = codec->colourBGRX(90, 80, 160);
  target.expectBlock(0, 0, solid(c0));
  target.expectBlock(8, 0, solid(c0));
  std::vector<uint32_t> two(64, c1);
  for (int row = 1; row < 8; ++row)
    for (int i = 4; i < 8; ++i) two[static_cast<size_t>(row * 8 + i)] = c2;
  target.expectBlock(16, 0, two);
  target.expectBlock(24, 0, solid(c1));
}

TEST(MVSBasePayload, LightBlueIsTheFirstSecondColour) {
  for (ZBitmapFormat format : {kZBitmapFormatBGRA32, kZBitmapFormatRGBA32}) {
    Target target(8, 8, format);
    FakeMVSBitWriter data;
    data.bit(1), data.bit(1), data.bits(0x80, 8);
    for (int row = 1; row < 8; ++row) data.bits(0, 8);
    ASSERT_EQ(target.decode(0, 0, 8, 8, basePayload(6, 20, commandsOf({4}), data)), 0);
    // Rows 1..7 are a row byte of 0: the second colour.
    const uint32_t blue = target.at(0, 1) & 0xFFFFFF;
    EXPECT_EQ(blue, format == kZBitmapFormatBGRA32 ? 0xB5D5FEu : 0xFED5B5u);
    EXPECT_EQ(target.at(0, 0), kWhite);
  }
}

TEST(MVSBasePayload, FirstZeroDCTBlockIsGreyAndRecorded) {
  Target target(8, 8);
  FakeMVSBitWriter data;
  dctStart(data, 0, 0, 0, 0);
  dctEnd(data);
  ASSERT_EQ(target.decode(0, 0, 8, 8, basePayload(9, 20, commandsOf({5}), data)), 0);
  target.expectBlock(0, 0, solid(kGrey));
  // The record is valid: a refinement that adds nothing is accepted and
  // draws the same grey (split 9: the 6-bit count 0 keeps only the DC).
  FakeMVSBitWriter refinement;
  refinement.bits(1, 2), refinement.bits(0, 6), refinement.bit(0), refinement.bit(0);
  ASSERT_EQ(target.decode(0, 0, 8, 8, refinementPayload(0, 0, refinement)), 0);
  target.expectBlock(0, 0, solid(kGrey));
}

// One coded AC level at zigzag position k, and the plane it must give.
struct StepCase {
  const char* name;
  uint8_t split;
  int k;
  int32_t step;
};

class MVSSteps : public testing::TestWithParam<StepCase> {};

TEST_P(MVSSteps, FollowTheSplit) {
  const StepCase& c = GetParam();
  Target target(8, 8);
  FakeMVSBitWriter data;
  dctStart(data, 0, 0, 0, 0);
  if (c.k >= 7) {
    // A zero run to k: w = 3 skips 6 plus the B3 fields.
    data.bits(1, 3), data.bit(1), data.bits(3, 2);
    int rest = c.k - 1 - 6;
    while (rest >= 7) data.bits(7, 3), rest -= 7;
    data.bits(static_cast<uint32_t>(rest), 3);
  } else {
    for (int k = 1; k < c.k; ++k) data.bits(0, 3);
  }
  data.bits(3, 3);  // -step
  dctEnd(data);
  ASSERT_EQ(target.decode(0, 0, 8, 8, basePayload(c.split, 0, commandsOf({5}), data)), 0);
  Levels want;
  want.y[CYDecoderMVS::zigzag(c.k)] = static_cast<int16_t>(-c.step);
  target.expectBlock(0, 0, want.pixels());
}

INSTANTIATE_TEST_SUITE_P(Splits, MVSSteps,
                         testing::Values(StepCase{"T14Below", 14, 13, 8}, StepCase{"T14At", 14, 14, 16},
                                         StepCase{"T15Below", 15, 14, 2}, StepCase{"T15At", 15, 15, 8},
                                         StepCase{"T0", 0, 1, 16}, StepCase{"T0High", 0, 40, 16}),
                         [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST(MVSBasePayload, LargestLowBandMagnitude) {
  // U(34) = 33 and F = 15: magnitude 8·33 − 22 + 7 = 249, negative.
  Target target(8, 8);
  FakeMVSBitWriter data;
  dctStart(data, 0, 0, 0, 0);
  data.bit(1);
  data.unary(33);
  data.bits(15, 4);
  dctEnd(data);
  ASSERT_EQ(target.decode(0, 0, 8, 8, basePayload(14, 20, commandsOf({5}), data)), 0);
  Levels want;
  want.y[1] = -8 * 249;
  target.expectBlock(0, 0, want.pixels());
}

TEST(MVSBasePayload, LongZeroRunSevenSevenTwo) {
  // From k = 1, a run of 6 + 7 + 7 + 2 = 22 lands on k = 23.
  Target target(8, 8);
  FakeMVSBitWriter data;
  dctStart(data, 0, 0, 0, 0);
  data.bits(1, 3), data.bit(1), data.bits(3, 2), data.bits(7, 3), data.bits(7, 3), data.bits(2, 3);
  data.bits(2, 3);
  dctEnd(data);
  ASSERT_EQ(target.decode(0, 0, 8, 8, basePayload(6, 20, commandsOf({5}), data)), 0);
  Levels want;
  want.y[CYDecoderMVS::zigzag(23)] = 16;
  target.expectBlock(0, 0, want.pixels());
}

// Unary fields at their limit end the payload; the block before stays.
struct LimitCase {
  const char* name;
  int k;        // where the coefficient is
  int ones;     // one-bits of the unary field
  bool level;   // the level code (dY) rather than a coefficient
};

class MVSLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(MVSLimits, EndThePayload) {
  const LimitCase& c = GetParam();
  Target target(16, 8);
  FakeMVSBitWriter data;
  data.bits(0, 8);  // block 0: black-and-white, every row byte 0
  for (int row = 0; row < 8; ++row) data.bits(0, 8);
  data.bit(0);
  data.bits(2, 2);
  if (c.level) {
    for (int i = 0; i < c.ones; ++i) data.bit(1);
  } else {
    data.level(0);
    for (int k = 1; k < c.k; ++k) data.bits(0, 3);
    data.bit(1);
    for (int i = 0; i < c.ones; ++i) data.bit(1);
  }
  data.bits(0, 32);
  const std::vector<uint32_t> before = target.pixels();
  EXPECT_EQ(target.decode(0, 0, 16, 8, basePayload(6, 20, commandsOf({3, 5}), data)), -1001);
  target.expectBlock(0, 0, solid(kBlack));
  EXPECT_EQ(target.at(8, 0), before[8]);
}

INSTANTIATE_TEST_SUITE_P(Unary, MVSLimits,
                         testing::Values(LimitCase{"LowBand34", 1, 33, false}, LimitCase{"HighBand20", 6, 19, false},
                                         LimitCase{"Level40", 0, 39, true}),
                         [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(MVSBasePayload, LowBandThirtyThreeIsStillValid) {
  Target target(8, 8);
  FakeMVSBitWriter data;
  dctStart(data, 0, 0, 0, 0);
  data.bit(1), data.unary(33), data.bits(0, 4);
  dctEnd(data);
  EXPECT_EQ(target.decode(0, 0, 8, 8, basePayload(6, 20, commandsOf({5}), data)), 0);
}

TEST(MVSBasePayload, RepeatTakesThePreviousLevels) {
  Target target(24, 8);
  FakeMVSBitWriter data;
  // dCb = -3 gives Cb 6, dCr = 2 gives Cr -4, dY = -10 gives Y 10; one AC.
  dctStart(data, 0, -3, 2, -10);
  data.bits(2, 3);
  dctEnd(data);
  data.bit(1);  // repeat
  data.bit(1);
  ASSERT_EQ(target.decode(0, 0, 24, 8, basePayload(6, 20, commandsOf({5, 5, 5}), data)), 0);
  Levels want;
  want.y[0] = 10;
  want.y[1] = 8;
  want.cb[0] = 6;
  want.cr[0] = -4;
  for (int x : {0, 8, 16}) target.expectBlock(x, 0, want.pixels());
}

TEST(MVSBasePayload, RepeatWithoutAnEarlierDCTBlockIsGrey) {
  Target target(8, 8);
  FakeMVSBitWriter data;
  data.bit(1);
  ASSERT_EQ(target.decode(0, 0, 8, 8, basePayload(6, 20, commandsOf({5}), data)), 0);
  target.expectBlock(0, 0, solid(kGrey));
}

TEST(MVSBasePayload, QuantizationPayloadLengths) {
  for (size_t length : {128u, 130u, 1u}) {
    Target target(8, 8);
    Payload tables(length, 40);
    tables[0] = 2;
    EXPECT_EQ(target.decode(0, 0, 8, 8, tables), -1001) << length;
  }
  // 129 bytes change the luma DC factor from 16 × 16 to 32 × 16: a level of 8
  // then gives 128 + 32 rather than 128 + 16.
  Target target(16, 8);
  Payload tables(129, 16);
  tables[0] = 2;
  tables[1] = 32;
  ASSERT_EQ(target.decode(0, 0, 8, 8, tables), 0);
  FakeMVSBitWriter data;
  dctStart(data, 0, 0, 0, -8);
  dctEnd(data);
  ASSERT_EQ(target.decode(0, 0, 8, 8, basePayload(6, 20, commandsOf({5}), data)), 0);
  EXPECT_NEAR(static_cast<double>(target.at(3, 3) & 255), 160, 1);
}

TEST(MVSBasePayload, RefusedPayloads) {
  struct Case {
    const char* name;
    Payload payload;
  };
  for (const Case& c : {Case{"Empty", {}}, Case{"Kind3", {3, 0, 0}}, Case{"Kind255", {255}},
                        Case{"ShortBase", {0, 6, 20, 0, 0}}, Case{"DataPastTheEnd", {0, 6, 20, 0, 0, 8, 0}},
                        Case{"DataInsideTheHeader", {0, 6, 20, 0, 0, 5, 0}}, Case{"ShortRefinement", {1, 0}}}) {
    Target target(8, 8);
    const std::vector<uint32_t> before = target.pixels();
    EXPECT_EQ(target.decode(0, 0, 8, 8, c.payload), -1001) << c.name;
    EXPECT_EQ(target.pixels(), before) << c.name;
  }
}

TEST(MVSBasePayload, RectangleOutsideTheFrameBufferIsRefused) {
  for (ZIntRect rect : {ZIntRect{8, 0, 16, 8}, ZIntRect{0, 4, 8, 8}, ZIntRect{0, 0, 24, 1}, ZIntRect{0, 0, -8, 8}}) {
    Target target(16, 8);
    const std::vector<uint32_t> before = target.pixels();
    EXPECT_EQ(target.decode(rect, basePayload(6, 20, commandsOf({0, 0, 0}), {})), -1);
    EXPECT_EQ(target.pixels(), before);
  }
}

TEST(MVSBasePayload, NegativeOriginDrawsNothing) {
  Target target(16, 8);
  const std::vector<uint32_t> before = target.pixels();
  EXPECT_EQ(target.decode(-8, 0, 8, 8, basePayload(6, 20, commandsOf({0}), {})), 0);
  EXPECT_EQ(target.pixels(), before);
}

TEST(MVSBasePayload, CacheIndexBeyondTheCount) {
  for (bool strict : {true, false}) {
    SCOPED_TRACE(strict);
    Target target(24, 8);
    target.codec->setStrictReferences(strict);
    FakeMVSBitWriter data;
    data.bit(0), data.bit(0), data.bits(76, 8), data.bits(21, 6), data.bits(63, 6);  // solid red-ish
    data.bits(0, 8), data.bits(5, 8);                                                 // index 5
    const std::vector<uint32_t> before = target.pixels();
    const int32_t result = target.decode(0, 0, 24, 8, basePayload(6, 20, commandsOf({4, 6, 7}), data));
    const uint32_t red = target.codec->colourBGRX(76, 84, 252);
    target.expectBlock(0, 0, solid(red));
    if (strict) {
      EXPECT_EQ(result, -1001);
      EXPECT_EQ(target.at(8, 0), before[8]);
    } else {
      // The block buffer as the solid block left it, for both.
      EXPECT_EQ(result, 0);
      target.expectBlock(8, 0, solid(red));
      target.expectBlock(16, 0, solid(red));
    }
  }
}

TEST(MVSBasePayload, CacheEntryZeroIsGrey) {
  Target target(8, 8);
  FakeMVSBitWriter data;
  data.bits(0, 16);
  ASSERT_EQ(target.decode(0, 0, 8, 8, basePayload(6, 20, commandsOf({6}), data)), 0);
  target.expectBlock(0, 0, solid(kGrey));
}

TEST(MVSBasePayload, UnalignedRectangleUsesTheCellsOfItsBlocks) {
  // x = 5: the first block's top-left pixel is in cell 0.
  Target target(24, 8);
  ASSERT_EQ(target.decode(5, 0, 11, 8, basePayload(6, 20, commandsOf({0, 0}), {})), 0);
  for (int x = 0; x < 24; ++x) EXPECT_EQ(target.at(x, 2) == kWhite, x >= 5 && x < 16) << x;
}

}  // namespace
}  // namespace mvs_test
