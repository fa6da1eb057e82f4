// The 1:1 Y'CbCr rows: the vector steps write the bytes of the scalar
// conversion, over odd widths and offsets, chroma taps as a half-width plane
// gives them and as no vector step can take, and the pictures of both
// ranges (video range bytes, and full range ones reaching 0 and 255).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/Metal/SMSampling.h"
#include "platform/Metal/SMVideoRows.h"

namespace {

struct Range {
  const char* name;
  int lo, hi;  // the byte values a picture of the range holds
};
const Range kRanges[] = {{"420v", 16, 240}, {"420f", 0, 255}};

std::vector<uint8_t> randomBytes(std::mt19937& random, size_t n, const Range& range) {
  std::uniform_int_distribution<int> byte(range.lo, range.hi);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(random));
  return bytes;
}

TEST(VideoRowsTest, BiPlanarVectorStepsMatchScalar) {
  std::mt19937 random(420);
  for (const Range& range : kRanges) {
    for (int trial = 0; trial < 200; ++trial) {
      const int64_t width = 1 + random() % 97;  // luma width, odd ones too
      const int64_t chromaWidth = (width + 1) / 2;
      const int64_t first = random() % width;
      const int64_t count = 1 + random() % (width - first);
      const std::vector<uint8_t> luma = randomBytes(random, size_t(width), range);
      const std::vector<uint8_t> row0 = randomBytes(random, size_t(chromaWidth * 2), range);
      const std::vector<uint8_t> row1 = randomBytes(random, size_t(chromaWidth * 2), range);
      // Half the trials tap the chroma as a half-width plane at 1:1 does,
      // the others anywhere in it.
      const bool halfWidth = trial % 2 == 0;
      std::vector<int32_t> i0s, i1s, fs;
      for (int64_t k = 0; k < count; ++k) {
        if (halfWidth) {
          const float u = (static_cast<float>(first + k) + 0.5f) / static_cast<float>(width);
          const SMLinearTap t = smLinearTap(u, chromaWidth);
          i0s.push_back(int32_t(t.i0)), i1s.push_back(int32_t(t.i1)), fs.push_back(int32_t(t.f));
        } else {
          i0s.push_back(int32_t(random() % chromaWidth));
          i1s.push_back(std::min<int32_t>(i0s.back() + 1, int32_t(chromaWidth - 1)));
          fs.push_back(int32_t(random() % 256));
        }
      }
      SMVideoChroma chroma;
      chroma.row0 = row0.data(), chroma.row1 = row1.data();
      chroma.rowWeight = trial % 3 == 0 ? 0 : uint32_t(random() % 256);
      chroma.i0s = i0s.data(), chroma.i1s = i1s.data(), chroma.fs = fs.data();
      chroma.width = chromaWidth;
      for (const bool rgba : {false, true}) {
        std::vector<uint8_t> vector(size_t(count * 4)), scalar(size_t(count * 4));
        smVideoRowBiPlanar(luma.data() + first, chroma, count, rgba, vector.data(), true);
        smVideoRowBiPlanar(luma.data() + first, chroma, count, rgba, scalar.data(), false);
        ASSERT_EQ(vector, scalar) << range.name << " trial " << trial << " width " << width << " first " << first;
      }
    }
  }
}

TEST(VideoRowsTest, PackedVectorStepsMatchScalar) {
  std::mt19937 random(422);
  for (const Range& range : kRanges) {
    for (int trial = 0; trial < 200; ++trial) {
      const int64_t width = 1 + random() % 97;
      const int64_t pairs = (width + 1) / 2;
      const int64_t first = random() % width;
      const int64_t count = 1 + random() % (width - first);
      const std::vector<uint8_t> row = randomBytes(random, size_t(pairs * 4), range);
      for (const bool rgba : {false, true}) {
        std::vector<uint8_t> vector(size_t(count * 4)), scalar(size_t(count * 4));
        smVideoRowPacked(row.data(), pairs, first, count, rgba, vector.data(), true);
        smVideoRowPacked(row.data(), pairs, first, count, rgba, scalar.data(), false);
        ASSERT_EQ(vector, scalar) << range.name << " trial " << trial << " width " << width << " first " << first;
      }
    }
  }
}

// A packed pixel is ycc of its own luma and its pair's chroma, whole bytes:
// (Y, Cb, Cr) = (235, 128, 128) is white and (16, 128, 128) black in both
// orders, and a pure red pair lands where the order puts red.
TEST(VideoRowsTest, PackedPixelsAreTheirPairsColours) {
  const uint8_t row[] = {128, 235, 128, 16, 90, 81, 240, 81};
  uint8_t bgra[16], rgba[16];
  smVideoRowPacked(row, 2, 0, 4, false, bgra);
  smVideoRowPacked(row, 2, 0, 4, true, rgba);
  const uint8_t white[] = {255, 255, 255, 255}, black[] = {0, 0, 0, 255};
  EXPECT_TRUE(std::equal(white, white + 4, bgra));
  EXPECT_TRUE(std::equal(black, black + 4, bgra + 4));
  EXPECT_GE(bgra[8 + 2], 250);  // red, BGRA
  EXPECT_LE(bgra[8 + 0], 5);
  EXPECT_GE(rgba[8 + 0], 250);  // red, RGBA
  EXPECT_LE(rgba[8 + 2], 5);
}

}  // namespace
