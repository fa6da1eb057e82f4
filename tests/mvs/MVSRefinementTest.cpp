// The MVS refinement payload: the fine luma bits in each band, the chroma
// detail's Huffman code, copies again, cached blocks, the cache's indices and
// the cells a refinement cannot refine.

#include "tests/mvs/MVSTestSupport.h"

namespace mvs_test {
namespace {

// A base payload of one coded DCT block with levels at the given zigzag
// positions (each ±1 step: c = 2 or 3), then its refinement's stream from
// the 6-bit count on.
struct Coded {
  std::vector<std::pair<int, bool>> levels;  // (k, negative)
};

FakeMVSBitWriter codedBlock(const Coded& coded) {
  FakeMVSBitWriter data;
  dctStart(data, 0, -2, 0, -5);  // Cb 4, Cr 0, Y 5
  int k = 1;
  for (auto [position, negative] : coded.levels) {
    for (; k < position; ++k) data.bits(0, 3);
    data.bits(negative ? 3 : 2, 3);
    ++k;
  }
  if (k < 64) dctEnd(data);
  return data;
}

class Refined : public testing::Test {
 protected:
  Target target{16, 8};
  // The base block at (0, 0) with split t.
  void base(uint8_t split, const Coded& coded) {
    ASSERT_EQ(target.decode(0, 0, 8, 8, basePayload(split, split, commandsOf({5}), codedBlock(coded))), 0);
  }
  int32_t refine(FakeMVSBitWriter stream, uint8_t crCount = 0, uint8_t cbCount = 0) {
    return target.decode(0, 0, 8, 8, refinementPayload(crCount, cbCount, stream));
  }
  // Mode 1 and n.
  static FakeMVSBitWriter refinement(int n) {
    FakeMVSBitWriter w;
    w.bits(1, 2);
    w.bits(static_cast<uint32_t>(n - 1), 6);
    return w;
  }
  // Chroma DC bits for Cr 0 (stays 0) and Cb 4 (stays 4).
  static void plainChroma(FakeMVSBitWriter& w) {
    w.bit(0);
    w.bit(0);
  }
};

TEST_F(Refined, CountOneKeepsOnlyTheDCAndChroma) {
  base(6, {{{1, false}, {2, true}, {9, false}}});
  FakeMVSBitWriter w = refinement(1);
  plainChroma(w);
  ASSERT_EQ(refine(w), 0);
  Levels want;
  want.y[0] = 5;
  want.cb[0] = 4;
  target.expectBlock(0, 0, want.pixels());
}

TEST_F(Refined, LowBandAndHighBandBits) {
  // Split 3: positions 1..2 refine with three bits, 3..63 with four.
  base(3, {{{1, false}, {2, true}, {3, false}, {10, true}}});
  FakeMVSBitWriter w = refinement(12);
  w.bits(5, 3);   // k 1: 8 + 5
  w.bits(3, 3);   // k 2: -8 - 3
  w.bits(9, 4);   // k 3: 16 + 9
  for (int k = 4; k < 10; ++k) w.level(0);
  w.bits(1, 4);   // k 10: -16 - 1
  w.level(-290);  // k 11: a full level code for a stored 0
  plainChroma(w);
  ASSERT_EQ(refine(w), 0);
  Levels want;
  want.y[0] = 5;
  want.y[CYDecoderMVS::zigzag(1)] = 13;
  want.y[CYDecoderMVS::zigzag(2)] = -11;
  want.y[CYDecoderMVS::zigzag(3)] = 25;
  want.y[CYDecoderMVS::zigzag(10)] = -17;
  want.y[CYDecoderMVS::zigzag(11)] = -290;
  want.cb[0] = 4;
  target.expectBlock(0, 0, want.pixels());
}

TEST_F(Refined, HighSplitUsesOneBitBelowIt) {
  // Split 20, n = 10: positions 1..9 all in the low band, no high band.
  base(20, {{{1, true}, {4, false}}});
  FakeMVSBitWriter w = refinement(10);
  w.bit(1);              // k 1: -2 - 1
  w.bit(1), w.bit(0);    // k 2: stored 0: +1
  w.bit(0);              // k 3: 0
  w.bit(0);              // k 4: 2 + 0
  for (int k = 5; k < 10; ++k) w.bit(0);
  plainChroma(w);
  ASSERT_EQ(refine(w), 0);
  Levels want;
  want.y[0] = 5;
  want.y[CYDecoderMVS::zigzag(1)] = -3;
  want.y[CYDecoderMVS::zigzag(2)] = 1;
  want.y[CYDecoderMVS::zigzag(4)] = 2;
  want.cb[0] = 4;
  target.expectBlock(0, 0, want.pixels());
}

TEST_F(Refined, SplitZeroOrOneHasNoLowBand) {
  for (uint8_t split : {0, 1}) {
    base(split, {{{1, false}}});
    FakeMVSBitWriter w = refinement(3);
    w.bits(2, 4);  // k 1: 16 + 2
    w.level(7);    // k 2
    plainChroma(w);
    ASSERT_EQ(refine(w), 0);
    Levels want;
    want.y[0] = 5;
    want.y[CYDecoderMVS::zigzag(1)] = 18;
    want.y[CYDecoderMVS::zigzag(2)] = 7;
    want.cb[0] = 4;
    target.expectBlock(0, 0, want.pixels());
  }
}

TEST_F(Refined, ChromaDCAndDetail) {
  base(6, {});
  FakeMVSBitWriter w = refinement(1);
  // Cr: stored 0, then -1; its detail: (run 0, size 2) value 3 -> +3 at 1,
  // then ZRL and (run 2, size 1) value 0 -> -1 at 1 + 1 + 16 + 2 + 1 = 21,
  // then the end of the plane.
  w.bit(1), w.bit(1);
  const FakeMVSEncoder encoder;
  encoder.writeSymbol(w, 0x02);
  w.bits(3, 2);
  encoder.writeSymbol(w, 0xF0);
  encoder.writeSymbol(w, 0x21);
  w.bits(0, 1);
  encoder.writeSymbol(w, 0x00);
  // Cb: stored 4 refined by one bit to 5; count 0 reads no symbol.
  w.bit(1);
  ASSERT_EQ(refine(w, 30, 0), 0);
  Levels want;
  want.y[0] = 5;
  want.cr[0] = -1;
  want.cr[CYDecoderMVS::zigzag(1)] = 3;
  want.cr[CYDecoderMVS::zigzag(20)] = -1;
  want.cb[0] = 5;
  target.expectBlock(0, 0, want.pixels());
}

// The chroma detail's bounds at count 64: three ZRLs and (run 11, size 1)
// put a level at 60; a ZRL there ends the plane after its skip, and a run
// past the end lands on 63.
struct BoundsCase {
  const char* name;
  std::vector<std::pair<uint8_t, int>> tail;  // symbols after the level at 60, with a value bit or -1
  int16_t at63;
};

class MVSChromaBounds : public testing::TestWithParam<BoundsCase> {};

TEST_P(MVSChromaBounds, StayInTheBlock) {
  Target target(8, 8);
  FakeMVSBitWriter data;
  dctStart(data, 0, 0, 0, 0);
  dctEnd(data);
  ASSERT_EQ(target.decode(0, 0, 8, 8, basePayload(6, 6, commandsOf({5}), data)), 0);
  const FakeMVSEncoder encoder;
  FakeMVSBitWriter w;
  w.bits(1, 2), w.bits(0, 6);
  w.bit(0);
  for (int i = 0; i < 3; ++i) encoder.writeSymbol(w, 0xF0);
  encoder.writeSymbol(w, 0xB1);
  w.bit(1);
  for (auto [symbol, value] : GetParam().tail) {
    encoder.writeSymbol(w, symbol);
    if (value >= 0) w.bit(static_cast<uint32_t>(value));
  }
  w.bit(0);  // Cb DC; count 0
  ASSERT_EQ(target.decode(0, 0, 8, 8, refinementPayload(64, 0, w)), 0);
  Levels want;
  want.cr[CYDecoderMVS::zigzag(60)] = 1;
  want.cr[63] = GetParam().at63;
  target.expectBlock(0, 0, want.pixels());
}

INSTANTIATE_TEST_SUITE_P(Detail, MVSChromaBounds,
                         testing::Values(BoundsCase{"ZeroRunAtSixty", {{0xF0, -1}}, 0},
                                         BoundsCase{"PastTheEnd", {{0x51, 0}}, -1}),
                         [](const testing::TestParamInfo<BoundsCase>& info) { return std::string(info.param.name); });

TEST_F(Refined, CopyAgainFollowsTheSameBasePayload) {
  // Block (0,0) is a DCT block, (8,0) copies it; the refinement refines
  // (0,0) and copies it again.
  FakeMVSBitWriter data = codedBlock({});
  ASSERT_EQ(target.decode(0, 0, 16, 8, basePayload(6, 6, commandsOf({5, 1}), data)), 0);
  FakeMVSBitWriter w = refinement(1);
  w.bit(1), w.bit(0);  // Cr +1
  w.bit(0);
  w.bits(2, 2);  // copy again
  ASSERT_EQ(target.decode(0, 0, 16, 8, refinementPayload(0, 0, w)), 0);
  Levels want;
  want.y[0] = 5;
  want.cb[0] = 4;
  want.cr[0] = 1;
  target.expectBlock(0, 0, want.pixels());
  target.expectBlock(8, 0, want.pixels());
}

TEST_F(Refined, CopyAgainIgnoresOtherPayloadsAndNoReference) {
  FakeMVSBitWriter data = codedBlock({});
  ASSERT_EQ(target.decode(0, 0, 16, 8, basePayload(6, 6, commandsOf({5, 1}), data)), 0);
  // A later base payload over (0,0) alone: its counter differs from (8,0)'s.
  ASSERT_EQ(target.decode(0, 0, 8, 8, basePayload(6, 6, commandsOf({0}), {})), 0);
  const uint32_t copied = target.at(8, 0);
  FakeMVSBitWriter w;
  w.bits(0, 2);
  w.bits(2, 2);
  ASSERT_EQ(target.decode(0, 0, 16, 8, refinementPayload(0, 0, w)), 0);
  EXPECT_EQ(target.at(8, 0), copied);
  EXPECT_EQ(target.at(0, 0), 0xFFFFFFFFu);
  // A white block has no reference: copy again does nothing.
  FakeMVSBitWriter again;
  again.bits(2, 2);
  ASSERT_EQ(target.decode(0, 0, 8, 8, refinementPayload(0, 0, again)), 0);
  EXPECT_EQ(target.at(0, 0), 0xFFFFFFFFu);
}

TEST_F(Refined, BitmapCellKeepsItsLastDCTLevels) {
  base(6, {{{1, false}}});
  FakeMVSBitWriter data;
  data.bits(0, 8);
  for (int row = 0; row < 8; ++row) data.bits(0, 8);
  ASSERT_EQ(target.decode(0, 0, 8, 8, basePayload(6, 6, commandsOf({3}), data)), 0);
  FakeMVSBitWriter w = refinement(2);
  w.bits(0, 3);
  plainChroma(w);
  ASSERT_EQ(refine(w), 0);
  Levels want;
  want.y[0] = 5;
  want.y[CYDecoderMVS::zigzag(1)] = 8;
  want.cb[0] = 4;
  target.expectBlock(0, 0, want.pixels());
}

TEST_F(Refined, NeverCodedCellFails) {
  const std::vector<uint32_t> before = target.pixels();
  ASSERT_EQ(target.decode(0, 0, 8, 8, basePayload(6, 6, commandsOf({0}), {})), 0);
  FakeMVSBitWriter w = refinement(1);
  w.bits(0, 8);
  EXPECT_EQ(refine(w), -1001);
  EXPECT_EQ(target.at(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(target.at(8, 0), before[8]);
}

TEST_F(Refined, ResizeBetweenBaseAndRefinementFails) {
  base(6, {});
  // New records for the new size: the cell was never coded in them.
  ASSERT_EQ(target.frameBuffer->resize(24, 8), 0);
  FakeMVSBitWriter w = refinement(1);
  plainChroma(w);
  EXPECT_EQ(refine(w), -1001);
}

TEST_F(Refined, InvalidLevelCodeFails) {
  base(6, {});
  FakeMVSBitWriter w = refinement(2);
  for (int i = 0; i < 39; ++i) w.bit(1);
  EXPECT_EQ(refine(w), -1001);
}

TEST_F(Refined, CachedBlocksByIndexAndNext) {
  // Two refined blocks fill entries 1 and 2; a base payload draws 2 by index
  // and then the next one, 3, which does not exist yet.
  FakeMVSBitWriter data = codedBlock({});
  data.bit(1);
  ASSERT_EQ(target.decode(0, 0, 16, 8, basePayload(6, 6, commandsOf({5, 5}), data)), 0);
  FakeMVSBitWriter w = refinement(1);
  plainChroma(w);
  w.bits(1, 2), w.bits(0, 6), w.bit(1), w.bit(0), w.bit(0);  // second: Cr +1
  ASSERT_EQ(target.decode(0, 0, 16, 8, refinementPayload(0, 0, w)), 0);
  Levels first, second;
  first.y[0] = second.y[0] = 5;
  first.cb[0] = second.cb[0] = 4;
  second.cr[0] = 1;
  FakeMVSBitWriter fetch;
  fetch.bits(0, 8), fetch.bits(2, 8);
  ASSERT_EQ(target.decode(0, 0, 8, 8, basePayload(6, 6, commandsOf({6}), fetch)), 0);
  target.expectBlock(0, 0, second.pixels());
  // Mode 3 of a refinement: the next index (3) is past the count.
  FakeMVSBitWriter next;
  next.bits(3, 2), next.bit(1);
  EXPECT_EQ(target.decode(0, 0, 8, 8, refinementPayload(0, 0, next)), -1001);
  FakeMVSBitWriter byIndex;
  byIndex.bits(3, 2), byIndex.bit(0), byIndex.bits(0, 8), byIndex.bits(1, 8);
  ASSERT_EQ(target.decode(8, 0, 8, 8, refinementPayload(0, 0, byIndex)), 0);
  target.expectBlock(8, 0, first.pixels());
}

TEST(MVSCache, IndicesWrapAfter64999) {
  // 65,000 refinements of one cell: entries 1..64,999, then 1 again.
  Target target(8, 8);
  FakeMVSBitWriter data;
  dctStart(data, 0, 0, 0, 0);
  dctEnd(data);
  ASSERT_EQ(target.decode(0, 0, 8, 8, basePayload(6, 6, commandsOf({5}), data)), 0);
  const auto refineWithCr = [&](bool one) {
    FakeMVSBitWriter w;
    w.bits(1, 2), w.bits(0, 6);
    if (one)
      w.bit(1), w.bit(0);
    else
      w.bit(0);
    w.bit(0);
    return target.decode(0, 0, 8, 8, refinementPayload(0, 0, w));
  };
  const auto fetch = [&](uint32_t index) {
    FakeMVSBitWriter w;
    w.bits(index >> 8, 8), w.bits(index & 255, 8);
    return target.decode(0, 0, 8, 8, basePayload(6, 6, commandsOf({6}), w));
  };
  for (int i = 1; i <= 64998; ++i) ASSERT_EQ(refineWithCr(false), 0);
  // 64,999 has not been written yet.
  EXPECT_EQ(fetch(64999), -1001);
  ASSERT_EQ(refineWithCr(false), 0);
  EXPECT_EQ(fetch(64999), 0);
  EXPECT_EQ(fetch(65000), -1001);
  // The 65,000th refinement writes entry 1.
  ASSERT_EQ(refineWithCr(true), 0);
  Levels pink;
  pink.cr[0] = 1;
  ASSERT_EQ(fetch(1), 0);
  target.expectBlock(0, 0, pink.pixels());
  ASSERT_EQ(fetch(2), 0);
  target.expectBlock(0, 0, solid(kGrey));
  EXPECT_EQ(fetch(65535), -1001);
}

}  // namespace
}  // namespace mvs_test
