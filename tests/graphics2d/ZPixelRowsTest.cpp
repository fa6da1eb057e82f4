#include "graphics2d/ZPixelRows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics2d/ZPixelConversion.h"

namespace {

struct RowCase {
  const char* name;
  void (*rows)(const uint8_t*, int64_t, uint8_t*, int64_t, int64_t, int64_t);
  uint32_t (*pixel)(uint16_t);
};

class ZPixelRows : public ::testing::TestWithParam<RowCase> {};

// Every 16-bit value widens as the single-pixel widening does, whatever the
// run length (the vector body, its scalar tail, or only the tail); nothing
// past the run is written.
TEST_P(ZPixelRows, RowsEqualThePixelWideningForEveryValue) {
  const RowCase& c = GetParam();
  std::vector<uint8_t> source(2 * 65536);
  for (uint32_t v = 0; v < 65536; ++v) zStore16(source.data() + 2 * v, static_cast<uint16_t>(v));
  std::vector<uint8_t> target(4 * 65536 + 4, 0xAB);
  c.rows(source.data(), 0, target.data(), 0, 65536, 1);
  for (uint32_t v = 0; v < 65536; ++v)
    ASSERT_EQ(zLoad32(target.data() + 4 * v), c.pixel(static_cast<uint16_t>(v))) << c.name << " value " << v;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(target[4 * 65536 + i], 0xAB);

  for (int64_t count = 0; count <= 33; ++count) {
    std::vector<uint8_t> short_(4 * 40, 0xCD);
    c.rows(source.data() + 2 * 1000, 0, short_.data(), 0, count, 1);
    for (int64_t i = 0; i < count; ++i)
      ASSERT_EQ(zLoad32(short_.data() + 4 * i), c.pixel(static_cast<uint16_t>(1000 + i))) << c.name << " run " << count;
    for (int64_t i = 4 * count; i < int64_t(short_.size()); ++i) ASSERT_EQ(short_[i], 0xCD) << c.name << " run " << count;
  }
}

// Rows keep to their strides on both sides: three rows of 21 pixels, the
// source's rows 50 bytes apart, the target's 92, the gaps left as they were.
TEST_P(ZPixelRows, RowsKeepTheirStrides) {
  const RowCase& c = GetParam();
  std::vector<uint8_t> source(150);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 37 + 11);
  std::vector<uint8_t> target(276, 0xEE);
  c.rows(source.data(), 50, target.data(), 92, 21, 3);
  for (int64_t y = 0; y < 3; ++y) {
    for (int64_t x = 0; x < 21; ++x)
      ASSERT_EQ(zLoad32(target.data() + y * 92 + x * 4), c.pixel(zLoad16(source.data() + y * 50 + x * 2)))
          << c.name << " row " << y << " pixel " << x;
    for (int64_t i = 84; i < 92; ++i) ASSERT_EQ(target[y * 92 + i], 0xEE) << c.name << " gap of row " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ZPixelRows,
                         ::testing::Values(RowCase{"565", zWidenRGB565Rows, zWidenRGB565},
                                           RowCase{"555", zWidenRGB555Rows, zWidenRGB555}),
                         [](const auto& info) { return std::string("RGB") + info.param.name; });

}  // namespace
