// TIFF decoding through the registry: files written by libtiff itself in
// both byte orders, straight and associated alpha, the decoders' size limits,
// damaged files, and the fuzz target's seeds (which are files these tests
// write).

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/ZData.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZImageDecoder.h"

namespace {

struct TIFFShape {
  uint32_t width = 1;
  uint32_t height = 1;
  uint16_t samples = 4;  // 1 grey, 3 RGB, 4 RGBA
  uint16_t bits = 8;
  uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
  uint16_t compression = COMPRESSION_NONE;
  bool bigEndian = false;
};

// A whole TIFF file from its rows, written by libtiff into a temporary file.
std::vector<uint8_t> tiffOf(const TIFFShape& shape, const std::vector<uint8_t>& samples) {
  const std::string path = testing::TempDir() + "calyra-tiff-" + std::to_string(::getpid()) + ".tif";
  TIFF* tiff = TIFFOpen(path.c_str(), shape.bigEndian ? "wb" : "wl");
  EXPECT_TRUE(tiff);
  if (!tiff) return {};
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, shape.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, shape.height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, shape.samples);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, shape.bits);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, shape.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, shape.compression);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(64));
  if (shape.samples == 4) {
    const uint16_t extra[1] = {shape.alpha};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  const size_t rowBytes = (size_t(shape.width) * shape.samples * shape.bits + 7) / 8;
  std::vector<uint8_t> row(rowBytes);
  for (uint32_t y = 0; y < shape.height; ++y) {
    if (!samples.empty()) std::copy_n(samples.begin() + std::ptrdiff_t(y * rowBytes), rowBytes, row.begin());
    EXPECT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
  }
  TIFFClose(tiff);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return file;
}

int32_t decode(const std::vector<uint8_t>& file, ZBitmap* bitmap) {
  const ZSmartPtr<ZData> data = ZData::createWithBytes(file.data(), file.size());
  return ZImageDecoder::decode(data.get(), bitmap);
}

std::vector<uint8_t> pixelBytes(const ZBitmap* bitmap) {
  std::vector<uint8_t> bytes;
  for (int64_t y = 0; y < bitmap->size().height; ++y) {
    const uint8_t* row = bitmap->rowPointer(y);
    bytes.insert(bytes.end(), row, row + bitmap->size().width * bitmap->bytesPerPixel());
  }
  return bytes;
}

// A 5 × 3 opaque pattern, RGB samples.
std::vector<uint8_t> rgbPattern() {
  std::vector<uint8_t> rgb;
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 5; ++x) rgb.insert(rgb.end(), {uint8_t(x * 50 + y), uint8_t(y * 90 + 3), uint8_t(x ^ 0xA5)});
  }
  return rgb;
}

// The files the fuzz target starts from: small, valid, of every kind read.
std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds() {
  return {
      {"rgb5x3_le.tif", tiffOf({5, 3, 3, 8, 0, COMPRESSION_NONE, false}, rgbPattern())},
      {"rgb5x3_be_lzw.tif", tiffOf({5, 3, 3, 8, 0, COMPRESSION_LZW, true}, rgbPattern())},
      {"rgba2x1_straight.tif", tiffOf({2, 1, 4, 8, EXTRASAMPLE_UNASSALPHA, COMPRESSION_NONE, false},
                                      {200, 100, 50, 128, 10, 20, 30, 255})},
      {"grey4x2_deflate.tif", tiffOf({4, 2, 1, 8, 0, COMPRESSION_ADOBE_DEFLATE, false}, {0, 60, 120, 180, 240, 1, 2, 3})},
  };
}

TEST(ImageDecoderTIFFTest, OpaqueRGBDecodesExactlyInBothByteOrdersAndEveryTarget) {
  const std::vector<uint8_t> rgb = rgbPattern();
  for (const bool bigEndian : {false, true}) {
    for (const uint16_t compression : {uint16_t(COMPRESSION_NONE), uint16_t(COMPRESSION_LZW)}) {
      const std::vector<uint8_t> file = tiffOf({5, 3, 3, 8, 0, compression, bigEndian}, rgb);
      ASSERT_EQ(file[0], bigEndian ? 'M' : 'I');
      for (const ZBitmapFormat format : {kZBitmapFormatRGBA32, kZBitmapFormatBGRA32}) {
        SCOPED_TRACE(testing::Message() << "big " << bigEndian << " compression " << compression << " format "
                                        << format);
        const ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(format);
        ASSERT_EQ(decode(file, bitmap.get()), 0);
        ASSERT_EQ(bitmap->size(), (ZIntSize{5, 3}));
        std::vector<uint8_t> expected;
        for (size_t i = 0; i < rgb.size(); i += 3) {
          const bool bgra = format == kZBitmapFormatBGRA32;
          expected.insert(expected.end(), {rgb[i + (bgra ? 2 : 0)], rgb[i + 1], rgb[i + (bgra ? 0 : 2)], 255});
        }
        EXPECT_EQ(pixelBytes(bitmap.get()), expected);
      }
    }
  }
  const ZSmartPtr<ZBitmapGeneric> narrow = ZBitmapGeneric::create(kZBitmapFormatRGB555);
  ASSERT_EQ(decode(tiffOf({5, 3, 3, 8, 0, COMPRESSION_NONE, false}, rgb), narrow.get()), 0);
  const uint16_t first = *reinterpret_cast<const uint16_t*>(narrow->rowPointer(0));
  EXPECT_EQ(first, uint16_t((rgb[0] >> 3) << 10 | (rgb[1] >> 3) << 5 | (rgb[2] >> 3)));
}

TEST(ImageDecoderTIFFTest, AlphaDecodesPremultipliedWhetherStoredStraightOrAssociated) {
  const ZSmartPtr<ZBitmapGeneric> straight = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  ASSERT_EQ(decode(tiffOf({1, 1, 4, 8, EXTRASAMPLE_UNASSALPHA}, {200, 100, 50, 128}), straight.get()), 0);
  // (c × a + 127) ÷ 255, as the PNG decoder rounds.
  EXPECT_EQ(pixelBytes(straight.get()), (std::vector<uint8_t>{100, 50, 25, 128}));
  const ZSmartPtr<ZBitmapGeneric> associated = ZBitmapGeneric::create(kZBitmapFormatBGRA32);
  ASSERT_EQ(decode(tiffOf({1, 1, 4, 8, EXTRASAMPLE_ASSOCALPHA}, {100, 50, 25, 128}), associated.get()), 0);
  EXPECT_EQ(pixelBytes(associated.get()), (std::vector<uint8_t>{25, 50, 100, 128})) << "kept as stored";
}

TEST(ImageDecoderTIFFTest, SizesBeyondTheLimitsGiveMinusOneBeforeAnyPixelMemory) {
  // The largest side still decodes; one more, or too many pixels within the
  // sides, do not.
  struct Case {
    uint32_t width, height;
    int32_t result;
  };
  for (const Case& c : {Case{uint32_t(kZImageDecoderMaxSide), 1, 0}, Case{uint32_t(kZImageDecoderMaxSide) + 1, 1, -1},
                        Case{1, uint32_t(kZImageDecoderMaxSide) + 1, -1}, Case{8193, 8193, -1}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const std::vector<uint8_t> file = tiffOf({c.width, c.height, 1, 1, 0, COMPRESSION_ADOBE_DEFLATE}, {});
    const ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
    EXPECT_EQ(decode(file, bitmap.get()), c.result);
    if (c.result != 0) {
      EXPECT_EQ(bitmap->data(), nullptr);
    }
  }
}

// Gives up every size: a bitmap whose memory cannot be had.
class RefusingBitmap final : public ZBitmapGeneric {
 public:
  RefusingBitmap() : ZBitmapGeneric(kZBitmapFormatRGBA32) {}
  int32_t resize(int64_t, int64_t) override { return -1; }
};

TEST(ImageDecoderTIFFTest, DamagedFilesRefusedTargetsAndOtherStartsGiveMinusOne) {
  const std::vector<uint8_t> good = tiffOf({5, 3, 3, 8, 0, COMPRESSION_LZW, false}, rgbPattern());
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
      {"three bytes", {'I', 'I', 42}},
      {"header only", {'I', 'I', 42, 0, 8, 0, 0, 0}},
      {"directory out of the file", {'M', 'M', 0, 42, 0x7F, 0xFF, 0xFF, 0xFF}},
      {"half a file", std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2))},
      {"wrong version", {'I', 'I', 41, 0, 8, 0, 0, 0}},
  };
  // The strips' data damaged: the LZW stream no longer decodes.
  std::vector<uint8_t> corrupt = good;
  for (size_t i = 8; i < 24 && i < corrupt.size(); ++i) corrupt[i] = 0xFF;
  cases.emplace_back("corrupt strip", corrupt);
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
    EXPECT_EQ(decode(bytes, bitmap.get()), -1);
  }
  const ZSmartPtr<ZBitmapGeneric> rgb565 = ZBitmapGeneric::create(kZBitmapFormatRGB565);
  EXPECT_EQ(decode(good, rgb565.get()), -1);
  const ZSmartPtr<RefusingBitmap> refusing = zNew<RefusingBitmap>();
  EXPECT_EQ(decode(good, refusing.get()), -1);
}

// The fuzz target's seeds are these tests' files: they must decode, and
// CALYRA_WRITE_FUZZ_SEEDS=1 writes them anew.
TEST(ImageDecoderTIFFTest, TheFuzzSeedsAreTheTestsOwnValidFiles) {
  const std::filesystem::path folder = CALYRA_TIFF_SEEDS;
  const char* write = std::getenv("CALYRA_WRITE_FUZZ_SEEDS");
  for (const auto& [name, bytes] : seeds()) {
    SCOPED_TRACE(name);
    if (write && std::string(write) == "1") {
      std::filesystem::create_directories(folder);
      std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           std::streamsize(bytes.size()));
    }
    std::ifstream in(folder / name, std::ios::binary);
    const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes) << "the seed is not what the tests write";
    const ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
    EXPECT_EQ(decode(stored, bitmap.get()), 0);
  }
}

}  // namespace
