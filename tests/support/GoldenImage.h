#pragma once
// Compares a picture a test drew with its golden image, exactly: every byte
// of every pixel. Goldens are RGBA PNG files under tests/golden/<name>.png.
//
// A mismatch, a missing golden or one that cannot be read fails the test with
// the first differing pixel and the number of differing pixels, and writes
// <name>.actual.png and <name>.diff.png (differing pixels red over a darkened
// copy of the picture) into the failures folder: $CALYRA_GOLDEN_FAILURES, by
// default the build's Testing/golden-failures. With UPDATE_GOLDENS=1 the
// picture is written as the golden instead and the check passes; a person
// looks at every new golden once.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace golden {

// Bytes per pixel in memory order.
enum class PixelFormat { kBGRA8, kRGBA8 };

struct Folders {
  std::string goldens;
  std::string failures;
  bool update = false;

  // tests/golden, the failures folder and the update switch as the build and
  // the environment give them.
  static Folders fromEnvironment();
};

// The check itself, for EXPECT_TRUE / ASSERT_TRUE at the caller's line. The
// name is a relative path without "..": it may name a subfolder.
::testing::AssertionResult matchesGolden(const std::string& name, int64_t width, int64_t height, const uint8_t* bytes,
                                         int64_t stride, PixelFormat format,
                                         const Folders& folders = Folders::fromEnvironment());

// EXPECT_TRUE of matchesGolden; the failure names the golden.
void expectMatchesGolden(const std::string& name, int64_t width, int64_t height, const uint8_t* bytes, int64_t stride,
                         PixelFormat format, const Folders& folders = Folders::fromEnvironment());

}  // namespace golden
