// The rows of 4-byte textures drawn as they are: the linear row gives, with
// and without its vector steps, the byte the sampler's value of each
// channel's weighed sum is written as, for the taps each zoom gives (from
// shrunk past half size, where no sixteen-texel window holds a step and the
// texels are gathered, through just below half size, where some steps'
// windows hold and others' not, to enlarged), taps running backwards, rows shorter than a step and tails,
// textures narrower than a window, and sums half-way between two bytes; the
// opaque copy ORs alpha into every word.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "platform/Metal/SMBlend.h"
#include "platform/Metal/SMSampling.h"
#include "platform/Metal/SMTexturedRows.h"

namespace {

struct Zoom {
  const char* name;
  double scale;     // target pixels per texel
  bool backwards;   // the texture mirrored along the row
};

const Zoom kZooms[] = {{"0.2", 0.2, false},        {"0.37", 0.37, false},
                       {"0.48", 0.48, false},      {"0.5", 0.5, false},
                       {"0.75", 0.75, false},      {"1", 1, false},
                       {"1.5", 1.5, false},        {"2", 2, false},
                       {"3.9", 3.9, false},        {"0.75 mirrored", 0.75, true},
                       {"1.5 mirrored", 1.5, true}};

// What the general path writes for a channel: the sampler's float of the
// weighed sum of the four texels, as a byte.
uint32_t referenceWord(const std::vector<uint8_t>& texels, int64_t width, int64_t row0, int64_t row1,
                       uint32_t rowWeight, const SMLinearTap& column, uint32_t opaque, bool swap) {
  uint32_t word = 0;
  for (int c = 0; c < 4; ++c) {
    const auto at = [&](int64_t row, int64_t x) { return uint32_t(texels[size_t((row * width + x) * 4 + c)]); };
    const auto f = uint32_t(column.f);
    const uint32_t sum = (256 - rowWeight) * (256 - f) * at(row0, column.i0) + (256 - rowWeight) * f * at(row0, column.i1) +
                         rowWeight * (256 - f) * at(row1, column.i0) + rowWeight * f * at(row1, column.i1);
    word |= uint32_t(smUnorm8(smLinearSumValue(sum))) << (8 * c);
  }
  word |= opaque;
  if (swap) word = (word & 0xFF00FF00u) | ((word >> 16) & 0xFFu) | ((word & 0xFFu) << 16);
  return word;
}

// Texels in runs of a few values, as screens hold, with neighbours one
// apart so that sums at weights of a half land half-way between bytes.
std::vector<uint8_t> screenTexels(std::mt19937& random, size_t count) {
  std::vector<uint8_t> texels(count * 4);
  uint32_t value = random();
  for (size_t i = 0; i < texels.size(); ++i) {
    if (random() % 5 == 0) value = random() % 3 == 0 ? value + 1 : random();
    texels[i] = uint8_t(value >> (8 * (i % 4)));
  }
  return texels;
}

TEST(TexturedRowsTest, LinearRowsGiveTheSamplersBytes) {
  std::mt19937 random(1504);
  const int64_t widths[] = {1, 5, 15, 16, 17, 33, 256};
  const uint32_t rowWeights[] = {0, 128, 1, 255, 77};
  int64_t halfWays = 0;
  for (const Zoom& zoom : kZooms) {
    for (const int64_t width : widths) {
      for (int trial = 0; trial < 12; ++trial) {
        const int64_t height = 2;
        const std::vector<uint8_t> texels = screenTexels(random, size_t(width * height));
        // The pixels a span of the row covers, from an offset: the counts
        // of a few pixels, a step and a bit, and the whole row.
        const auto pixelsAcross = int64_t(double(width) * zoom.scale) + 1;
        const int64_t first = int64_t(random() % uint32_t(pixelsAcross));
        const int64_t counts[] = {1, 7, 8, 9, 17, pixelsAcross - first};
        const int64_t count = std::max<int64_t>(1, counts[trial % 6]);
        std::vector<int32_t> i0s, i1s, fs;
        std::vector<SMLinearTap> taps;
        for (int64_t k = 0; k < count; ++k) {
          const double x = double(first + k) + 0.5;
          const double u = zoom.backwards ? 1 - x / zoom.scale / double(width) : x / zoom.scale / double(width);
          const SMLinearTap t = smLinearTap(float(u), width);
          taps.push_back(t);
          i0s.push_back(int32_t(t.i0)), i1s.push_back(int32_t(t.i1)), fs.push_back(int32_t(t.f));
        }
        SMLinearRow row;
        row.row0 = texels.data();
        row.row1 = texels.data() + width * 4;
        row.rowWeight = rowWeights[trial % 5];
        row.i0s = i0s.data(), row.i1s = i1s.data(), row.fs = fs.data();
        row.width = width;
        for (const uint32_t opaque : {0u, 0xFF000000u}) {
          for (const bool swap : {false, true}) {
            const auto n = static_cast<size_t>(count);
            std::vector<uint32_t> expected(n), vector(n), scalar(n);
            for (int64_t k = 0; k < count; ++k)
              expected[size_t(k)] = referenceWord(texels, width, 0, 1, row.rowWeight, taps[size_t(k)], opaque, swap);
            smLinearRow(row, count, opaque, swap, reinterpret_cast<uint8_t*>(vector.data()), true);
            smLinearRow(row, count, opaque, swap, reinterpret_cast<uint8_t*>(scalar.data()), false);
            ASSERT_EQ(vector, expected) << "zoom " << zoom.name << " width " << width << " first " << first
                                        << " count " << count << " row weight " << row.rowWeight;
            ASSERT_EQ(scalar, expected) << "zoom " << zoom.name << " width " << width << " first " << first;
          }
        }
        for (int64_t k = 0; k < count; ++k)
          for (int c = 0; c < 4; ++c) {
            const SMLinearTap& t = taps[size_t(k)];
            const auto f = uint32_t(t.f), w = row.rowWeight;
            const uint32_t sum = (256 - w) * ((256 - f) * row.row0[t.i0 * 4 + c] + f * row.row0[t.i1 * 4 + c]) +
                                 w * ((256 - f) * row.row1[t.i0 * 4 + c] + f * row.row1[t.i1 * 4 + c]);
            halfWays += (sum & 0xFFFF) == 0x8000;
          }
      }
    }
  }
  // The cases reach the sums whose byte only the sampler's float decides.
  EXPECT_GT(halfWays, 100);
}

// The two passes (each texel row weighed along the row, then the two rows
// weighed together) against the sampler's bytes, for the zooms' taps,
// mirrored ones, textures narrower than a window, rows shorter than a step
// and the tails after it, at row weights from 0 to 255 (every one in turn
// over the cases, with the sums half-way between two bytes they give), from
// the weigher's scalar, AVX2 and widest (AVX-512) steps and the blend's
// vector and scalar ones in every mix.
TEST(TexturedRowsTest, RowsWeighedAlongTheRowFirstGiveTheSamplersBytes) {
  std::mt19937 random(1506);
  int64_t halfWays = 0;
  uint32_t cases = 0;
  for (const Zoom& zoom : kZooms) {
    for (const int64_t width : {1, 2, 15, 16, 17, 40, 256}) {
      const std::vector<uint8_t> texels = screenTexels(random, size_t(width * 2));
      const auto pixelsAcross = int64_t(double(width) * zoom.scale) + 1;
      for (const int64_t count : {int64_t(1), int64_t(7), int64_t(8), int64_t(9), int64_t(23), pixelsAcross}) {
        const int64_t first = int64_t(random() % uint32_t(pixelsAcross));
        std::vector<int32_t> i0s, i1s, fs;
        std::vector<SMLinearTap> taps;
        for (int64_t k = 0; k < count; ++k) {
          const double x = double(first + k) + 0.5;
          const double u = zoom.backwards ? 1 - x / zoom.scale / double(width) : x / zoom.scale / double(width);
          taps.push_back(smLinearTap(float(u), width));
          i0s.push_back(int32_t(taps.back().i0)), i1s.push_back(int32_t(taps.back().i1)), fs.push_back(int32_t(taps.back().f));
        }
        const auto n = size_t(count);
        SMLinearColumnsWeigher weigher;
        weigher.prepare({nullptr, i0s.data(), i1s.data(), fs.data(), width}, count);
        // Each row's sums from the scalar, AVX2 and widest steps.
        const SMRowSteps kSteps[] = {SMRowSteps::Scalar, SMRowSteps::AVX2, SMRowSteps::Widest};
        std::vector<uint16_t> sums[2][3];  // [row][steps]
        for (int r = 0; r < 2; ++r) {
          for (int s = 0; s < 3; ++s) {
            // One sum past the row, which no pass may write.
            std::vector<uint16_t>& out = sums[r][s];
            out.assign(4 * n + 1, 0xBEEF);
            weigher.weigh(texels.data() + r * width * 4, out.data(), kSteps[s]);
            ASSERT_EQ(out[4 * n], 0xBEEF) << "zoom " << zoom.name << " width " << width << ": written past the row";
            for (size_t k = 0; k < n; ++k)
              for (int c = 0; c < 4; ++c) {
                const auto at = [&](int64_t i) { return uint32_t(texels[size_t((r * width + i) * 4 + c)]); };
                const auto f = uint32_t(taps[k].f);
                ASSERT_EQ(SMLinearColumnsWeigher::sum(out.data(), count, int64_t(k), c),
                          (256 - f) * at(taps[k].i0) + f * at(taps[k].i1))
                    << "zoom " << zoom.name << " width " << width << " count " << count << " pixel " << k << " steps "
                    << s;
              }
          }
        }
        for (uint32_t rowWeight = cases++ % 16; rowWeight < 256; rowWeight += 16) {
          const uint32_t opaque = rowWeight % 2 ? 0xFF000000u : 0;
          const bool swap = rowWeight % 3 == 0;
          std::vector<uint32_t> expected(n);
          for (size_t k = 0; k < n; ++k) {
            expected[k] = referenceWord(texels, width, 0, 1, rowWeight, taps[k], opaque, swap);
            for (size_t c = 0; c < 4; ++c)
              halfWays +=
                  ((256 - rowWeight) * SMLinearColumnsWeigher::sum(sums[0][0].data(), count, int64_t(k), int(c)) +
                   rowWeight * SMLinearColumnsWeigher::sum(sums[1][0].data(), count, int64_t(k), int(c))) %
                      65536 ==
                  0x8000;
          }
          for (int mix = 0; mix < 27; ++mix) {
            const int topSteps = mix % 3, bottomSteps = mix / 3 % 3;
            const bool vector = mix / 9 != 0, stream = mix / 18 != 0;
            // Streamed rows start on a 32-byte boundary, as a stream needs.
            std::vector<uint32_t> buffer(n + 9, 0x12345678u);
            const size_t from = (32 - reinterpret_cast<uintptr_t>(buffer.data()) % 32) % 32 / 4;
            smLinearBlendRows(sums[0][topSteps].data(), sums[1][bottomSteps].data(), rowWeight, count, opaque, swap,
                              reinterpret_cast<uint8_t*>(buffer.data() + from), vector, stream);
            smFenceStreamedStores();
            ASSERT_EQ(buffer[from + n], 0x12345678u)
                << "zoom " << zoom.name << " count " << count << ": written past the row";
            const std::vector<uint32_t> words(buffer.begin() + std::ptrdiff_t(from),
                                              buffer.begin() + std::ptrdiff_t(from + n));
            ASSERT_EQ(words, expected) << "zoom " << zoom.name << " width " << width << " first " << first << " count "
                                       << count << " row weight " << rowWeight << " vector " << vector << " stream "
                                       << stream << " steps " << topSteps << ", " << bottomSteps;
          }
        }
      }
    }
  }
  EXPECT_GT(halfWays, 100);
}

// The vector blend takes a half-way sum's byte down by comparing with the
// table's turning point: every byte below it rounds up, every one from it
// down, as the sampler's float of each sum decides.
TEST(TexturedRowsTest, HalfWayBytesTurnOnceFromUpToDown) {
  const SMHalfWayBytes& halfWay = smHalfWayBytes();
  for (uint32_t k = 0; k < 256; ++k) EXPECT_EQ(halfWay.written[k], k < halfWay.writtenDownFrom ? k + 1 : k) << k;
}

// Streamed or not, from every word of a 32-byte block: the head before the
// first whole block, the streamed blocks and the tail all land, and nothing
// outside the row is written.
TEST(TexturedRowsTest, OpaqueCopyOrsAlphaIntoEveryWord) {
  std::mt19937 random(1505);
  for (const int64_t count : {1, 7, 8, 9, 15, 16, 17, 31, 256, 1001}) {
    const std::vector<uint8_t> texels = screenTexels(random, size_t(count) + 1);
    for (const uint32_t opaque : {0u, 0xFF000000u}) {
      for (const bool vector : {true, false}) {
        for (const bool stream : {false, true}) {
          for (int64_t first = 0; first < 8; ++first) {
            alignas(32) static uint32_t out[1024 + 16];
            std::fill(std::begin(out), std::end(out), 0x12345678u);
            // From the second texel, so the source lies off any alignment.
            smOpaqueCopyRow(texels.data() + 4, reinterpret_cast<uint8_t*>(out + first), count, opaque, vector, stream);
            smFenceStreamedStores();
            for (int64_t k = 0; k < count; ++k) {
              const uint8_t* t = texels.data() + 4 * (k + 1);
              const uint32_t word = uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24;
              ASSERT_EQ(out[first + k], word | opaque)
                  << "count " << count << " from " << first << " stream " << stream << " at " << k;
            }
            for (int64_t k = 0; k < first; ++k) ASSERT_EQ(out[k], 0x12345678u) << "written before the row";
            EXPECT_EQ(out[first + count], 0x12345678u) << "count " << count << ": written past the row";
          }
        }
      }
    }
  }
}

}  // namespace
