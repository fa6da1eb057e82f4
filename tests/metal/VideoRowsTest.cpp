// The 1:1 Y'CbCr rows: the vector steps write the bytes of the scalar
// conversion, over odd widths and offsets, chroma taps as a half-width plane
// gives them and as no vector step can take, and the pictures of both
// ranges (video range bytes, and full range ones reaching 0 and 255).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/Metal/SMSampling.h"
#include "platform/Metal/SMTexturedRows.h"
#include "platform/Metal/SMVideoRows.h"

namespace {

struct Range {
  const char* name;
  int lo, hi;  // the byte values a picture of the range holds
};
const Range kRanges[] = {{"420v", 16, 240}, {"420f", 0, 255}};

// The vector steps: AVX2 alone, and the widest the processor runs (the
// same where it has nothing wider).
const SMRowSteps kVectorSteps[] = {SMRowSteps::AVX2, SMRowSteps::Widest};
const SMRowSteps kAllSteps[] = {SMRowSteps::Scalar, SMRowSteps::AVX2, SMRowSteps::Widest};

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
      smVideoHalfWidthRun(chroma.i0s, chroma.i1s, chroma.fs, count, chromaWidth, chroma.halfWidthBegin,
                          chroma.halfWidthEnd);
      for (const bool rgba : {false, true}) {
        std::vector<uint8_t> scalar(size_t(count * 4));
        smVideoRowBiPlanar(luma.data() + first, chroma, count, rgba, scalar.data(), SMRowSteps::Scalar);
        for (const SMRowSteps steps : kVectorSteps) {
          std::vector<uint8_t> vector(size_t(count * 4));
          smVideoRowBiPlanar(luma.data() + first, chroma, count, rgba, vector.data(), steps);
          ASSERT_EQ(vector, scalar) << range.name << " trial " << trial << " width " << width << " first " << first
                                    << " steps " << int(steps);
        }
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
        std::vector<uint8_t> scalar(size_t(count * 4));
        smVideoRowPacked(row.data(), pairs, first, count, rgba, scalar.data(), SMRowSteps::Scalar);
        for (const SMRowSteps steps : kVectorSteps) {
          std::vector<uint8_t> vector(size_t(count * 4));
          smVideoRowPacked(row.data(), pairs, first, count, rgba, vector.data(), steps);
          ASSERT_EQ(vector, scalar) << range.name << " trial " << trial << " width " << width << " first " << first
                                    << " steps " << int(steps);
        }
      }
    }
  }
}

// The bytes the video functions write for a pixel, worked out here as the
// general path does: each filtered sample the sampler's float times 255,
// rounded half away from zero, then BT.601 limited range in fixed point.
uint8_t referenceSample(int64_t sum) {
  return uint8_t(std::clamp<long>(std::lround(smLinearSumValue(sum) * 255.0f), 0, 255));
}

void referenceWord(int y, int cb, int cr, bool rgba, uint8_t* out) {
  const int c = y - 16, d = cb - 128, e = cr - 128;
  const int r = std::clamp((298 * c + 409 * e + 128) >> 8, 0, 255);
  const int g = std::clamp((298 * c - 100 * d - 208 * e + 128) >> 8, 0, 255);
  const int b = std::clamp((298 * c + 516 * d + 128) >> 8, 0, 255);
  out[0] = uint8_t(rgba ? r : b), out[1] = uint8_t(g), out[2] = uint8_t(rgba ? b : r), out[3] = 255;
}

// Byte values where the conversion turns: the ranges' ends and either side
// of them, the chroma centre, and the extremes.
const int kEdges[] = {0, 1, 15, 16, 17, 127, 128, 129, 234, 235, 236, 239, 240, 241, 254, 255};

// Rows of a 4:2:0 picture drawn at 1:1, as the half-width plane taps them
// and at every row weight a half-height plane gives: every luma byte under
// every pair of chroma edge values, and the edge values mixed, from every
// first column to every row tail length, scalar and vector steps both
// writing the reference bytes.
class BiPlanarHalfWidthRows : public testing::TestWithParam<int64_t> {};

TEST_P(BiPlanarHalfWidthRows, MatchTheReference) {
  const int64_t kWidth = GetParam();
  const int64_t kChromaWidth = (kWidth + 1) / 2;
  std::vector<int32_t> i0s, i1s, fs;
  for (int64_t x = 0; x < kWidth; ++x) {
    const SMLinearTap t = smLinearTap((float(x) + 0.5f) / float(kWidth), kChromaWidth);
    i0s.push_back(int32_t(t.i0)), i1s.push_back(int32_t(t.i1)), fs.push_back(int32_t(t.f));
  }
  // At an even width the run is the whole row, the edge columns' taps held
  // to the plane; an odd width's plane is not half as wide, and has none
  // to speak of.
  int64_t runBegin, runEnd;
  smVideoHalfWidthRun(i0s.data(), i1s.data(), fs.data(), kWidth, kChromaWidth, runBegin, runEnd);
  if (kWidth % 2 == 0) {
    EXPECT_EQ(runBegin, 0);
    EXPECT_EQ(runEnd, kWidth);
  }
  std::vector<uint8_t> luma(kWidth);
  for (int64_t x = 0; x < kWidth; ++x) luma[size_t(x)] = uint8_t(x * 7 % 256);  // every byte value
  const auto check = [&](const std::vector<uint8_t>& row0, const std::vector<uint8_t>& row1, uint32_t rowWeight,
                         int64_t first, int64_t count) {
    SMVideoChroma chroma;
    chroma.row0 = row0.data(), chroma.row1 = row1.data(), chroma.rowWeight = rowWeight;
    chroma.i0s = i0s.data() + first, chroma.i1s = i1s.data() + first, chroma.fs = fs.data() + first;
    chroma.width = kChromaWidth;
    smVideoHalfWidthRun(chroma.i0s, chroma.i1s, chroma.fs, count, kChromaWidth, chroma.halfWidthBegin,
                        chroma.halfWidthEnd);
    for (const bool rgba : {false, true}) {
      std::vector<uint8_t> expected(size_t(count * 4));
      for (int64_t k = 0; k < count; ++k) {
        int64_t sums[2] = {0, 0};
        const int64_t x = first + k;
        for (int c = 0; c < 2; ++c) {
          for (const auto& [i, wx] :
               {std::pair{i0s[size_t(x)], 256 - fs[size_t(x)]}, std::pair{i1s[size_t(x)], fs[size_t(x)]}})
            sums[c] += wx * ((256 - rowWeight) * row0[size_t(2 * i + c)] + rowWeight * row1[size_t(2 * i + c)]);
        }
        referenceWord(luma[size_t(x)], referenceSample(sums[0]), referenceSample(sums[1]), rgba,
                      expected.data() + 4 * k);
      }
      for (const SMRowSteps steps : kAllSteps) {
        for (const bool stream : {false, true}) {
          // Streamed rows start on a 64-byte boundary, as a stream needs.
          std::vector<uint8_t> buffer(size_t(count * 4) + 64);
          const size_t from = (64 - reinterpret_cast<uintptr_t>(buffer.data()) % 64) % 64;
          smVideoRowBiPlanar(luma.data() + first, chroma, count, rgba, buffer.data() + from, steps, stream);
          smFenceStreamedStores();
          const std::vector<uint8_t> words(buffer.begin() + std::ptrdiff_t(from),
                                           buffer.begin() + std::ptrdiff_t(from + size_t(count * 4)));
          ASSERT_EQ(words, expected) << (rgba ? "RGBA" : "BGRA") << " weight " << rowWeight << " first " << first
                                     << " count " << count << " steps " << int(steps) << " stream " << stream;
        }
      }
    }
  };
  for (const uint32_t rowWeight : {0u, 64u, 128u, 192u}) {
    // Flat chroma of each pair of edge values: the samples are those bytes.
    for (const int cb : kEdges) {
      for (const int cr : kEdges) {
        std::vector<uint8_t> row(size_t(kChromaWidth * 2));
        for (int64_t i = 0; i < kChromaWidth; ++i)
          row[size_t(2 * i)] = uint8_t(cb), row[size_t(2 * i + 1)] = uint8_t(cr);
        check(row, row, rowWeight, 0, kWidth);
      }
    }
    // Edge values side by side, above and below: every weighing of them,
    // from each first column, with every tail length.
    std::vector<uint8_t> row0(size_t(kChromaWidth * 2)), row1(size_t(kChromaWidth * 2));
    for (size_t i = 0; i < row0.size(); ++i) {
      row0[i] = uint8_t(kEdges[i % std::size(kEdges)]);
      row1[i] = uint8_t(kEdges[(i * 5 + 3) % std::size(kEdges)]);
    }
    for (int64_t first = 0; first < 4; ++first)
      for (int64_t count = 1; count <= 60; ++count) check(row0, row1, rowWeight, first, count);
    for (int64_t first = 0; first < 4; ++first) check(row0, row1, rowWeight, first, kWidth - first);
    for (int64_t count = 1; count <= 40; ++count) check(row0, row1, rowWeight, kWidth - count, count);
  }
}

// An even width, and an odd one whose chroma plane is rounded up (taken
// eight pixels or one at a time).
INSTANTIATE_TEST_SUITE_P(Widths, BiPlanarHalfWidthRows, testing::Values(int64_t{2 * 256 + 38}, int64_t{2 * 256 + 39}));

// Every (Y, Cb, Cr) there is, through the bi-planar rows' widest steps (the
// AVX2 steps' conversion is the packed rows', tested so below): a row of
// flat chroma for each (Cb, Cr), whose samples are those bytes, over every
// luma byte at an even pixel and at an odd one.
TEST(VideoRowsTest, BiPlanarWidestStepsMatchTheReferenceForEveryColour) {
  constexpr int64_t kPairs = 256, kWidth = 2 * kPairs;
  std::vector<int32_t> i0s, i1s, fs;
  for (int64_t x = 0; x < kWidth; ++x) {
    const SMLinearTap t = smLinearTap((float(x) + 0.5f) / float(kWidth), kPairs);
    i0s.push_back(int32_t(t.i0)), i1s.push_back(int32_t(t.i1)), fs.push_back(int32_t(t.f));
  }
  std::vector<uint8_t> chromaRow(size_t(kPairs * 2));
  SMVideoChroma chroma;
  chroma.row0 = chroma.row1 = chromaRow.data(), chroma.rowWeight = 64;
  chroma.i0s = i0s.data(), chroma.i1s = i1s.data(), chroma.fs = fs.data(), chroma.width = kPairs;
  smVideoHalfWidthRun(chroma.i0s, chroma.i1s, chroma.fs, kWidth, kPairs, chroma.halfWidthBegin, chroma.halfWidthEnd);
  ASSERT_EQ(chroma.halfWidthEnd - chroma.halfWidthBegin, kWidth);
  std::vector<uint8_t> luma(static_cast<size_t>(kWidth));
  for (int64_t x = 0; x < kWidth; ++x) luma[size_t(x)] = uint8_t(x / 2);
  std::vector<uint8_t> bgra(static_cast<size_t>(kWidth * 4)), rgba(bgra.size()), out(bgra.size());
  for (int cb = 0; cb < 256; ++cb) {
    for (int cr = 0; cr < 256; ++cr) {
      for (uint8_t* pair = chromaRow.data(); pair < chromaRow.data() + chromaRow.size(); pair += 2)
        pair[0] = uint8_t(cb), pair[1] = uint8_t(cr);
      uint8_t* word = bgra.data();
      uint8_t* swapped = rgba.data();
      for (int y = 0; y < 256; ++y, word += 8, swapped += 8) {
        referenceWord(y, cb, cr, false, word);
        swapped[0] = word[2], swapped[1] = word[1], swapped[2] = word[0], swapped[3] = word[3];
        for (int i = 0; i < 4; ++i) word[4 + i] = word[i], swapped[4 + i] = swapped[i];
      }
      smVideoRowBiPlanar(luma.data(), chroma, kWidth, false, out.data());
      ASSERT_EQ(out, bgra) << "Cb " << cb << " Cr " << cr << " BGRA";
      smVideoRowBiPlanar(luma.data(), chroma, kWidth, true, out.data());
      ASSERT_EQ(out, rgba) << "Cb " << cb << " Cr " << cr << " RGBA";
    }
  }
}

// Packed rows at 1:1: every luma byte under every pair of chroma edge
// values, from every first texel to every tail length, scalar and vector
// steps both writing the reference bytes.
TEST(VideoRowsTest, PackedRowsMatchTheReference) {
  for (const bool rgba : {false, true}) {
    for (const int cb : kEdges) {
      for (const int cr : kEdges) {
        constexpr int64_t kPairs = 128 + 21;
        std::vector<uint8_t> row(size_t(kPairs * 4));
        for (int64_t i = 0; i < kPairs; ++i) {
          row[size_t(4 * i)] = uint8_t(cb), row[size_t(4 * i + 2)] = uint8_t(cr);
          row[size_t(4 * i + 1)] = uint8_t(2 * i), row[size_t(4 * i + 3)] = uint8_t(2 * i + 1);
        }
        // Mixed chroma in the last pairs, so steps see pairs unlike their
        // neighbours.
        for (int64_t i = 128; i < kPairs; ++i)
          row[size_t(4 * i)] = uint8_t(kEdges[i % 16]), row[size_t(4 * i + 2)] = uint8_t(kEdges[(i * 3) % 16]);
        const auto check = [&](int64_t first, int64_t count) {
          std::vector<uint8_t> expected(size_t(count * 4));
          for (int64_t k = 0; k < count; ++k) {
            const uint8_t* pair = row.data() + 4 * ((first + k) / 2);
            referenceWord(pair[(first + k) % 2 == 0 ? 1 : 3], pair[0], pair[2], rgba, expected.data() + 4 * k);
          }
          for (const SMRowSteps steps : kAllSteps) {
            std::vector<uint8_t> out(size_t(count * 4));
            smVideoRowPacked(row.data(), kPairs, first, count, rgba, out.data(), steps);
            ASSERT_EQ(out, expected) << "cb " << cb << " cr " << cr << " first " << first << " count " << count
                                     << " steps " << int(steps);
          }
        };
        check(0, 2 * kPairs);
        check(1, 2 * kPairs - 1);
        for (int64_t first = 0; first < 4; ++first)
          for (int64_t count = 1; count <= 40; ++count) check(first, count);
        for (int64_t count = 1; count <= 40; ++count) check(2 * kPairs - count, count);
      }
    }
  }
}

// Every (Y, Cb, Cr) there is, through the packed rows' vector steps (whose
// conversion the bi-planar steps share): rows of every chroma pair, two
// luma bytes each, in both orders, against the reference bytes.
TEST(VideoRowsTest, PackedVectorStepsMatchTheReferenceForEveryColour) {
  constexpr int64_t kPairs = 256 * 256;
  std::vector<uint8_t> row(size_t(kPairs * 4)), bgra(size_t(kPairs * 8)), rgba(size_t(kPairs * 8)),
      out(size_t(kPairs * 8));
  for (int y = 0; y < 256; y += 2) {
    for (int64_t i = 0; i < kPairs; ++i) {
      uint8_t* pair = row.data() + 4 * i;
      pair[0] = uint8_t(i >> 8), pair[1] = uint8_t(y), pair[2] = uint8_t(i), pair[3] = uint8_t(y + 1);
      for (int k = 0; k < 2; ++k) {
        uint8_t* word = bgra.data() + 8 * i + 4 * k;
        referenceWord(y + k, pair[0], pair[2], false, word);
        uint8_t* swapped = rgba.data() + 8 * i + 4 * k;
        swapped[0] = word[2], swapped[1] = word[1], swapped[2] = word[0], swapped[3] = word[3];
      }
    }
    smVideoRowPacked(row.data(), kPairs, 0, 2 * kPairs, false, out.data());
    ASSERT_EQ(out, bgra) << "luma " << y << " BGRA";
    smVideoRowPacked(row.data(), kPairs, 0, 2 * kPairs, true, out.data());
    ASSERT_EQ(out, rgba) << "luma " << y << " RGBA";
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
