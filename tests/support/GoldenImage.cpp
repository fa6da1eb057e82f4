#include "tests/support/GoldenImage.h"

#include <png.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

namespace golden {
namespace {

namespace fs = std::filesystem;

// Tightly packed RGBA rows, top row first.
struct RGBAImage {
  int64_t width = 0;
  int64_t height = 0;
  std::vector<uint8_t> pixels;

  const uint8_t* at(int64_t x, int64_t y) const { return &pixels[static_cast<size_t>((y * width + x) * 4)]; }
  uint8_t* at(int64_t x, int64_t y) { return &pixels[static_cast<size_t>((y * width + x) * 4)]; }
};

RGBAImage toRGBA(int64_t width, int64_t height, const uint8_t* bytes, int64_t stride, PixelFormat format) {
  RGBAImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height * 4))};
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* row = bytes + y * stride;
    for (int64_t x = 0; x < width; ++x) {
      const uint8_t* source = row + x * 4;
      uint8_t* target = image.at(x, y);
      const bool swap = format == PixelFormat::kBGRA8;
      target[0] = source[swap ? 2 : 0];
      target[1] = source[1];
      target[2] = source[swap ? 0 : 2];
      target[3] = source[3];
    }
  }
  return image;
}

// An empty string, or what went wrong.
std::string readPNG(const fs::path& path, RGBAImage& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return png.message;
  png.format = PNG_FORMAT_RGBA;
  image.width = png.width;
  image.height = png.height;
  image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    image = RGBAImage{};
    return png.message;
  }
  return {};
}

std::string writePNG(const fs::path& path, const RGBAImage& image) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) return "cannot create " + path.parent_path().string() + ": " + error.message();
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) return png.message;
  return {};
}

std::string pixelText(const uint8_t* rgba) {
  std::ostringstream text;
  text << "(" << int{rgba[0]} << ", " << int{rgba[1]} << ", " << int{rgba[2]} << ", " << int{rgba[3]} << ")";
  return text.str();
}

// Goldens stay inside their folder whatever a test calls them.
bool isSafeName(const std::string& name) {
  const fs::path path(name);
  if (name.empty() || path.is_absolute() || path.has_root_name()) return false;
  for (const fs::path& part : path)
    if (part == "..") return false;
  return true;
}

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

Folders Folders::fromEnvironment() {
  Folders folders;
  folders.goldens = CALYRA_GOLDEN_DIR;
  const char* failures = environment("CALYRA_GOLDEN_FAILURES");
  folders.failures = failures ? failures : CALYRA_GOLDEN_FAILURES_DEFAULT;
  const char* update = environment("UPDATE_GOLDENS");
  folders.update = update && std::strcmp(update, "0") != 0;
  return folders;
}

::testing::AssertionResult matchesGolden(const std::string& name, int64_t width, int64_t height, const uint8_t* bytes,
                                         int64_t stride, PixelFormat format, const Folders& folders) {
  const std::string subject = "golden '" + name + "'";
  if (!isSafeName(name)) return ::testing::AssertionFailure() << subject << ": not a relative name inside the folder";
  if (!bytes || width <= 0 || height <= 0 || width > INT32_MAX / 4 || height > INT32_MAX || stride < width * 4)
    return ::testing::AssertionFailure() << subject << ": bad picture (" << width << " x " << height << ", stride "
                                         << stride << (bytes ? "" : ", no bytes") << ")";

  const RGBAImage actual = toRGBA(width, height, bytes, stride, format);
  const fs::path goldenPath = fs::path(folders.goldens) / (name + ".png");
  if (folders.update) {
    const std::string error = writePNG(goldenPath, actual);
    if (!error.empty())
      return ::testing::AssertionFailure() << subject << ": cannot write " << goldenPath << ": " << error;
    return ::testing::AssertionSuccess() << subject << " written";
  }

  std::ostringstream problem;
  problem << subject << ": ";
  RGBAImage expected;
  const std::string readError = fs::exists(goldenPath) ? readPNG(goldenPath, expected) : "missing";
  if (!readError.empty()) {
    problem << "cannot be read (" << goldenPath.string() << "): " << readError
            << "; run with UPDATE_GOLDENS=1 to write it. ";
  } else if (expected.width != width || expected.height != height) {
    problem << "it is " << expected.width << " x " << expected.height << ", the picture " << width << " x " << height
            << ". ";
  }

  // The diff: a darkened copy with every differing pixel red.
  RGBAImage diff{width, height, std::vector<uint8_t>(actual.pixels.size())};
  int64_t differing = 0;
  int64_t firstX = -1;
  int64_t firstY = -1;
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      const uint8_t* mine = actual.at(x, y);
      const bool inGolden = x < expected.width && y < expected.height;
      const bool same = inGolden && std::memcmp(mine, expected.at(x, y), 4) == 0;
      uint8_t* out = diff.at(x, y);
      if (same) {
        out[0] = mine[0] / 4;
        out[1] = mine[1] / 4;
        out[2] = mine[2] / 4;
        out[3] = 255;
        continue;
      }
      out[0] = 255;
      out[1] = 0;
      out[2] = 0;
      out[3] = 255;
      if (differing++ == 0) {
        firstX = x;
        firstY = y;
      }
    }
  }
  const bool readable = readError.empty() && expected.width == width && expected.height == height;
  if (differing == 0 && readable) return ::testing::AssertionSuccess();

  if (differing > 0) {
    problem << differing << " of " << width * height << " pixels differ; the first at (" << firstX << ", " << firstY
            << "): picture " << pixelText(actual.at(firstX, firstY));
    if (firstX < expected.width && firstY < expected.height)
      problem << ", golden " << pixelText(expected.at(firstX, firstY));
    problem << ". ";
  }
  const fs::path actualPath = fs::path(folders.failures) / (name + ".actual.png");
  const fs::path diffPath = fs::path(folders.failures) / (name + ".diff.png");
  std::string error = writePNG(actualPath, actual);
  if (error.empty()) error = writePNG(diffPath, diff);
  if (error.empty()) {
    problem << "Wrote " << actualPath.string() << " and " << diffPath.string() << ".";
  } else {
    problem << "Could not write the failure images: " << error << ".";
  }
  return ::testing::AssertionFailure() << problem.str();
}

void expectMatchesGolden(const std::string& name, int64_t width, int64_t height, const uint8_t* bytes, int64_t stride,
                         PixelFormat format, const Folders& folders) {
  EXPECT_TRUE(matchesGolden(name, width, height, bytes, stride, format, folders));
}

}  // namespace golden
