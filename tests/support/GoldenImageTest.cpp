#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/foundation/ScopedEnvironment.h"
#include "tests/foundation/TemporaryFolder.h"
#include "tests/support/GoldenImage.h"

namespace golden {
namespace {

namespace fs = std::filesystem;

// A 3 × 2 picture in BGRA with padding at the end of each row; the colours
// and alphas are all different, alpha 0 included, so that a swapped channel
// or a premultiplication shows.
constexpr int64_t kWidth = 3;
constexpr int64_t kHeight = 2;
constexpr int64_t kStride = 16;
std::vector<uint8_t> bgraPicture() {
  return {
      0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0x80, 0x70, 0x80, 0x90, 0x00, 0xEE, 0xEE, 0xEE, 0xEE,
      0xA0, 0xB0, 0xC0, 0x01, 0x01, 0x02, 0x03, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE,
  };
}

// The same picture in RGBA, packed.
std::vector<uint8_t> rgbaPicture() {
  return {0x30, 0x20, 0x10, 0xFF, 0x60, 0x50, 0x40, 0x80, 0x90, 0x80, 0x70, 0x00,
          0xC0, 0xB0, 0xA0, 0x01, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF};
}

class GoldenImageTest : public ::testing::Test {
 protected:
  GoldenImageTest() {
    m_folders.goldens = (fs::path(m_folder.path()) / "goldens").string();
    m_folders.failures = (fs::path(m_folder.path()) / "failures").string();
  }

  Folders updating() const {
    Folders folders = m_folders;
    folders.update = true;
    return folders;
  }
  std::string failure(const std::string& name) const { return m_folders.failures + "/" + name; }

  file_test::TemporaryFolder m_folder;
  Folders m_folders;
};

TEST_F(GoldenImageTest, UpdateModeWritesTheGoldenThatThenMatchesInBothByteOrders) {
  const std::vector<uint8_t> bgra = bgraPicture();
  ASSERT_TRUE(matchesGolden("set/picture", kWidth, kHeight, bgra.data(), kStride, PixelFormat::kBGRA8, updating()));
  EXPECT_TRUE(fs::exists(m_folders.goldens + "/set/picture.png"));
  EXPECT_TRUE(matchesGolden("set/picture", kWidth, kHeight, bgra.data(), kStride, PixelFormat::kBGRA8, m_folders));
  const std::vector<uint8_t> rgba = rgbaPicture();
  EXPECT_TRUE(matchesGolden("set/picture", kWidth, kHeight, rgba.data(), kWidth * 4, PixelFormat::kRGBA8, m_folders));
  expectMatchesGolden("set/picture", kWidth, kHeight, rgba.data(), kWidth * 4, PixelFormat::kRGBA8, m_folders);
  EXPECT_FALSE(fs::exists(m_folders.failures)) << "a match writes nothing";
}

TEST_F(GoldenImageTest, AMismatchNamesTheFirstDifferingPixelAndTheCountAndWritesBothImages) {
  const std::vector<uint8_t> rgba = rgbaPicture();
  ASSERT_TRUE(matchesGolden("picture", kWidth, kHeight, rgba.data(), kWidth * 4, PixelFormat::kRGBA8, updating()));
  std::vector<uint8_t> changed = rgba;
  changed[(1 * kWidth + 0) * 4 + 3] = 0x02;  // (0, 1) alpha
  changed[(1 * kWidth + 2) * 4 + 0] = 0x00;  // (2, 1) red
  const ::testing::AssertionResult result =
      matchesGolden("picture", kWidth, kHeight, changed.data(), kWidth * 4, PixelFormat::kRGBA8, m_folders);
  ASSERT_FALSE(result);
  const std::string message = result.message();
  EXPECT_NE(message.find("2 of 6 pixels differ"), std::string::npos) << message;
  EXPECT_NE(message.find("first at (0, 1): picture (192, 176, 160, 2), golden (192, 176, 160, 1)"), std::string::npos)
      << message;
  ASSERT_TRUE(fs::exists(failure("picture.actual.png")));
  ASSERT_TRUE(fs::exists(failure("picture.diff.png")));

  // The actual image is the picture; the diff is red where they differ over
  // a darkened copy.
  Folders reading = m_folders;
  reading.goldens = m_folders.failures;
  EXPECT_TRUE(
      matchesGolden("picture.actual", kWidth, kHeight, changed.data(), kWidth * 4, PixelFormat::kRGBA8, reading));
  const std::vector<uint8_t> expectedDiff = {0x0C, 0x08, 0x04, 0xFF, 0x18, 0x14, 0x10, 0xFF, 0x24, 0x20, 0x1C, 0xFF,
                                             0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF};
  EXPECT_TRUE(
      matchesGolden("picture.diff", kWidth, kHeight, expectedDiff.data(), kWidth * 4, PixelFormat::kRGBA8, reading));
}

TEST_F(GoldenImageTest, ExpectMatchesGoldenFailsTheTestOnAMismatch) {
  const std::vector<uint8_t> rgba = rgbaPicture();
  ASSERT_TRUE(matchesGolden("picture", kWidth, kHeight, rgba.data(), kWidth * 4, PixelFormat::kRGBA8, updating()));
  const std::vector<uint8_t> bgra = bgraPicture();
  // Read as RGBA, the BGRA bytes have red and blue swapped.
  EXPECT_NONFATAL_FAILURE(
      expectMatchesGolden("picture", kWidth, kHeight, bgra.data(), kStride, PixelFormat::kRGBA8, m_folders),
      "golden 'picture'");
}

TEST_F(GoldenImageTest, AMissingGoldenFailsEveryPixelAndSaysHowToWriteIt) {
  const std::vector<uint8_t> rgba = rgbaPicture();
  const ::testing::AssertionResult result =
      matchesGolden("absent", kWidth, kHeight, rgba.data(), kWidth * 4, PixelFormat::kRGBA8, m_folders);
  ASSERT_FALSE(result);
  const std::string message = result.message();
  EXPECT_NE(message.find("UPDATE_GOLDENS=1"), std::string::npos) << message;
  EXPECT_NE(message.find("6 of 6 pixels differ; the first at (0, 0)"), std::string::npos) << message;
  EXPECT_TRUE(fs::exists(failure("absent.actual.png")));
  EXPECT_TRUE(fs::exists(failure("absent.diff.png")));
}

TEST_F(GoldenImageTest, ATruncatedOrCorruptGoldenIsAClearFailure) {
  const std::vector<uint8_t> rgba = rgbaPicture();
  ASSERT_TRUE(matchesGolden("good", kWidth, kHeight, rgba.data(), kWidth * 4, PixelFormat::kRGBA8, updating()));
  std::ifstream in(m_folders.goldens + "/good.png", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 40u);
  std::string flipped = bytes;
  flipped[bytes.size() / 2] = static_cast<char>(flipped[bytes.size() / 2] ^ 0x5A);
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"signature only", bytes.substr(0, 8)},
      {"truncated", bytes.substr(0, bytes.size() / 2)},
      {"corrupt", flipped},
      {"not a png", "hello, this is no picture at all"},
  };
  for (const auto& c : cases) {
    std::ofstream(m_folders.goldens + "/bad.png", std::ios::binary | std::ios::trunc) << c.content;
    const ::testing::AssertionResult result =
        matchesGolden("bad", kWidth, kHeight, rgba.data(), kWidth * 4, PixelFormat::kRGBA8, m_folders);
    ASSERT_FALSE(result) << c.name;
    EXPECT_NE(std::string(result.message()).find("golden 'bad': cannot be read"), std::string::npos)
        << c.name << ": " << result.message();
  }
}

TEST_F(GoldenImageTest, AGoldenOfAnotherSizeFails) {
  const std::vector<uint8_t> rgba = rgbaPicture();
  ASSERT_TRUE(matchesGolden("sized", kWidth, kHeight, rgba.data(), kWidth * 4, PixelFormat::kRGBA8, updating()));
  // The first row alone: every pixel it has matches, yet the sizes differ.
  const ::testing::AssertionResult result =
      matchesGolden("sized", kWidth, 1, rgba.data(), kWidth * 4, PixelFormat::kRGBA8, m_folders);
  ASSERT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("golden 'sized': it is 3 x 2, the picture 3 x 1"), std::string::npos)
      << result.message();
}

TEST_F(GoldenImageTest, BadPicturesAndNamesOutsideTheFolderAreRefused) {
  const std::vector<uint8_t> rgba = rgbaPicture();
  const struct {
    const char* what;
    std::string name;
    int64_t width;
    int64_t height;
    const uint8_t* bytes;
    int64_t stride;
  } cases[] = {
      {"no bytes", "p", kWidth, kHeight, nullptr, kWidth * 4},
      {"zero width", "p", 0, kHeight, rgba.data(), kWidth * 4},
      {"negative height", "p", kWidth, -1, rgba.data(), kWidth * 4},
      {"stride shorter than a row", "p", kWidth, kHeight, rgba.data(), kWidth * 4 - 1},
      {"empty name", "", kWidth, kHeight, rgba.data(), kWidth * 4},
      {"absolute name", "/tmp/p", kWidth, kHeight, rgba.data(), kWidth * 4},
      {"name leaving the folder", "../p", kWidth, kHeight, rgba.data(), kWidth * 4},
      {"name leaving through a subfolder", "a/../../p", kWidth, kHeight, rgba.data(), kWidth * 4},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(matchesGolden(c.name, c.width, c.height, c.bytes, c.stride, PixelFormat::kRGBA8, updating()))
        << c.what;
  }
  EXPECT_FALSE(fs::exists(m_folders.goldens)) << "nothing was written";
  EXPECT_FALSE(fs::exists(fs::path(m_folder.path()) / "p.png"));
}

TEST(GoldenFoldersTest, TheEnvironmentNamesTheFailuresFolderAndTheUpdateSwitch) {
  ScopedEnvironment environment;
  environment.set("CALYRA_GOLDEN_FAILURES", nullptr);
  environment.set("UPDATE_GOLDENS", nullptr);
  const Folders defaults = Folders::fromEnvironment();
  EXPECT_FALSE(defaults.update);
  EXPECT_NE(defaults.goldens.find("tests/golden"), std::string::npos) << defaults.goldens;
  EXPECT_NE(defaults.failures.find("Testing/golden-failures"), std::string::npos) << defaults.failures;
  environment.set("CALYRA_GOLDEN_FAILURES", "/somewhere/else");
  environment.set("UPDATE_GOLDENS", "1");
  const Folders set = Folders::fromEnvironment();
  EXPECT_EQ(set.failures, "/somewhere/else");
  EXPECT_TRUE(set.update);
  environment.set("UPDATE_GOLDENS", "0");
  EXPECT_FALSE(Folders::fromEnvironment().update);
}

}  // namespace
}  // namespace golden
