// Pictures coded by the scripted server's MVS encoder: the codec's frame
// buffer equals the reference decoder's picture after every payload, the
// refined picture is close to the source, and every payload cut short is
// refused.

#include <random>

#include "tests/mvs/MVSTestSupport.h"

namespace mvs_test {
namespace {

constexpr int64_t kWidth = 96;
constexpr int64_t kHeight = 64;

// Smooth gradients, a white area, black-on-white text-like strokes, a
// two-colour stripe and repeated tiles: every kind of block the encoder
// chooses.
FakeMVSEncoder::Picture makePicture(int shift) {
  FakeMVSEncoder::Picture picture{kWidth, kHeight, {}};
  for (int64_t y = 0; y < kHeight; ++y) {
    for (int64_t x = 0; x < kWidth; ++x) {
      uint32_t rgb = static_cast<uint32_t>(((x + shift) * 2 & 255) << 16 | (y * 3 & 255) << 8 |
                                           ((x * 3 + y * 2 + shift) & 255));
      if (y < 16 && x >= 64) rgb = 0xFFFFFF;
      if (y >= 16 && y < 32 && x >= 64) rgb = ((x + y) % 5 == 0) ? 0 : 0xFFFFFF;
      if (y >= 32 && y < 40) rgb = (x / 4) % 2 ? 0x3060C0 : 0xE0A020;
      if (y >= 40 && y < 56 && x < 32) rgb = static_cast<uint32_t>(((x % 8) * 30) << 16 | ((y % 8) * 30) << 8 | 0x40);
      picture.rgb.push_back(rgb);
    }
  }
  return picture;
}

struct Pair {
  Target target{kWidth, kHeight};
  MVSReference reference{static_cast<int>(kWidth), static_cast<int>(kHeight)};
  Pair() {
    // The reference starts from the same picture.
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x) reference.pixels[static_cast<size_t>(y * kWidth + x)] = target.at(x, y);
  }
  void decode(const FakeMVSEncoder::Rect& r, const Payload& payload) {
    ASSERT_EQ(target.decode(r.x, r.y, r.width, r.height, payload), 0);
    ASSERT_EQ(reference.decode(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                               static_cast<int>(r.height), payload),
              0);
    const std::vector<uint32_t> ours = target.pixels();
    int wrong = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      if (ours[i] != reference.pixels[i] && wrong++ < 4)
        ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << ": " << std::hex << ours[i] << " vs "
                      << reference.pixels[i];
    }
    ASSERT_EQ(wrong, 0);
  }
};

struct RoundTripCase {
  const char* name;
  uint8_t t0, t1;
  bool allKinds;
  bool scalar;
};

class MVSRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(MVSRoundTrip, DecodesLikeTheReferenceAndCloseToTheSource) {
  const RoundTripCase& c = GetParam();
  Pair pair;
  pair.target.codec->useScalarTransform(c.scalar);
  FakeMVSEncoder encoder;
  encoder.setSplits(c.t0, c.t1);
  encoder.setBlockKinds(c.allKinds);
  const FakeMVSEncoder::Picture first = makePicture(0);
  const FakeMVSEncoder::Rect whole{0, 0, kWidth, kHeight};
  const Payload firstBase = encoder.basePayload(first, whole);
  pair.decode(whole, firstBase);
  pair.decode(whole, encoder.refinementPayload());
  EXPECT_GE(psnr(pair.target.pixels(), first.rgb), 30.0);

  // The same picture again: every DCT block now comes from the cache, a
  // few bits each instead of a coded block.
  const Payload again = encoder.basePayload(first, whole);
  if (c.allKinds) {
    EXPECT_LT(again.size() * 2, firstBase.size());
  }
  pair.decode(whole, again);
  pair.decode(whole, encoder.refinementPayload());
  EXPECT_GE(psnr(pair.target.pixels(), first.rgb), 30.0);

  // A moved part in a rectangle with partial blocks.
  const FakeMVSEncoder::Picture second = makePicture(5);
  const FakeMVSEncoder::Rect part{8, 8, 83, 45};
  pair.decode(part, encoder.basePayload(second, part));
  pair.decode(part, encoder.refinementPayload());

  // Coarser tables from here on, for new blocks and cached ones alike.
  uint8_t luma[64], chroma[64];
  for (int i = 0; i < 64; ++i) {
    luma[i] = static_cast<uint8_t>(20 + i);
    chroma[i] = static_cast<uint8_t>(30 + i);
  }
  pair.decode(whole, encoder.quantizationPayload(luma, chroma));
  pair.decode(whole, encoder.basePayload(first, whole));
  pair.decode(whole, encoder.refinementPayload());
}

INSTANTIATE_TEST_SUITE_P(Splits, MVSRoundTrip,
                         testing::Values(RoundTripCase{"Default", 6, 20, true, false},
                                         RoundTripCase{"DCTOnly", 6, 20, false, false},
                                         RoundTripCase{"Scalar", 6, 20, true, true},
                                         RoundTripCase{"LowSplits", 0, 15, false, false},
                                         RoundTripCase{"HighSplits", 14, 63, true, false}),
                         [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST(MVSRoundTrip, EveryShortenedPayloadIsRefused) {
  FakeMVSEncoder encoder;
  const FakeMVSEncoder::Picture picture = makePicture(3);
  const FakeMVSEncoder::Rect rect{0, 0, 48, 40};
  const Payload base = encoder.basePayload(picture, rect);
  const Payload refinement = encoder.refinementPayload();
  Target target(kWidth, kHeight);
  for (size_t length = 0; length < base.size(); ++length) {
    const Payload cut(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(length));
    ASSERT_EQ(target.decode(rect.x, rect.y, rect.width, rect.height, cut), -1001) << length;
  }
  ASSERT_EQ(target.decode(rect.x, rect.y, rect.width, rect.height, base), 0);
  for (size_t length = 0; length < refinement.size(); ++length) {
    const Payload cut(refinement.begin(), refinement.begin() + static_cast<std::ptrdiff_t>(length));
    ASSERT_EQ(target.decode(rect.x, rect.y, rect.width, rect.height, cut), -1001) << length;
  }
  ASSERT_EQ(target.decode(rect.x, rect.y, rect.width, rect.height, refinement), 0);
}

TEST(MVSRoundTrip, RandomPayloadsAgreeWithTheReference) {
  // Hostile bytes after a valid base payload: both decoders give the same
  // result and the same picture.
  std::mt19937 random(3);
  for (int round = 0; round < 60; ++round) {
    Pair pair;
    FakeMVSEncoder encoder;
    const FakeMVSEncoder::Rect rect{0, 0, 40, 24};
    const Payload base = encoder.basePayload(makePicture(round), rect);
    pair.decode(rect, base);
    Payload noise = round % 2 ? base : encoder.refinementPayload();
    for (int flips = 0; flips < 4; ++flips) noise[3 + random() % (noise.size() - 3)] ^= static_cast<uint8_t>(1 << (random() % 8));
    const int32_t ours = pair.target.decode(rect.x, rect.y, rect.width, rect.height, noise);
    const int theirs = pair.reference.decode(0, 0, 40, 24, noise);
    ASSERT_EQ(ours, theirs) << round;
    ASSERT_EQ(pair.target.pixels(), pair.reference.pixels) << round;
  }
}

}  // namespace
}  // namespace mvs_test
