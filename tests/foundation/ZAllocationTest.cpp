// Pixel memory: where its blocks start, that a prepared block reads as zero,
// and that a block of a huge page or more is put in huge pages.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "foundation/ZAllocation.h"

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// The VmFlags of the mapping that holds `address`, from /proc/self/smaps.
std::string mappingFlags(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    uintptr_t begin = 0, end = 0;
    // A mapping's first line is its address range; its fields follow.
    if (std::sscanf(line.c_str(), "%lx-%lx ", &begin, &end) == 2) {
      inside = at >= begin && at < end;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line;
  }
  return "";
}

struct PixelsCase {
  const char* name;
  size_t bytes;
  size_t alignment;
};

class PixelMemoryTest : public testing::TestWithParam<PixelsCase> {};

TEST_P(PixelMemoryTest, StartsAlignedAndReadsAsZeroOncePrepared) {
  const PixelsCase& c = GetParam();
  uint8_t* block = zAllocatePixels(c.bytes);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.alignment, 0u);
  std::memset(block, 0xAB, c.bytes);
  zPreparePixels(block, c.bytes);
  size_t nonZero = 0;
  for (size_t i = 0; i < c.bytes; ++i) nonZero += block[i] != 0;
  EXPECT_EQ(nonZero, 0u);
  // The advice is on the mapping whatever the kernel then grants ("hg"),
  // where the kernel has huge pages at all.
  if (c.bytes >= kHugePage && std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {
    const std::string flags = mappingFlags(block);
    EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
  }
  zFree(block);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PixelMemoryTest,
                         testing::Values(PixelsCase{"OneByte", 1, 64}, PixelsCase{"ACacheLine", 64, 64},
                                         PixelsCase{"ATile", 256 * 256 * 4, 64},
                                         PixelsCase{"JustBelowAHugePage", kHugePage - 1, 64},
                                         PixelsCase{"AHugePage", kHugePage, kHugePage},
                                         PixelsCase{"AScreen", 1920 * 1080 * 4, kHugePage}),
                         [](const testing::TestParamInfo<PixelsCase>& info) { return std::string(info.param.name); });

}  // namespace
