#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/ZData.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZImageDecoder.h"
#include "graphics2d/ZImageEncoder.h"

namespace {

// A PNG written by libpng itself from straight RGBA rows, so the decoder is
// not only checked against our own encoder.
ZSmartPtr<ZData> pngOf(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = width;
  png.height = height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr));
  std::vector<uint8_t> file(size);
  EXPECT_TRUE(png_image_write_to_memory(&png, file.data(), &size, 0, rgba.data(), 0, nullptr));
  return ZData::createWithBytes(file.data(), size);
}

// A 1-bit grey PNG of any size, written row by row: a picture whose header
// claims many pixels while the file stays small.
ZSmartPtr<ZData> largeGreyPNG(uint32_t width, uint32_t height) {
  std::vector<uint8_t> file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &file,
      [](png_structp p, png_bytep bytes, png_size_t length) {
        auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        out->insert(out->end(), bytes, bytes + length);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_write_info(png, info);
  std::vector<uint8_t> row((width + 7) / 8, 0);
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return ZData::createWithBytes(file.data(), file.size());
}

std::vector<uint8_t> bytesOf(const ZBitmap* bitmap) {
  std::vector<uint8_t> bytes;
  const ZIntSize size = bitmap->size();
  for (int64_t y = 0; y < size.height; ++y) {
    const uint8_t* row = bitmap->rowPointer(y);
    bytes.insert(bytes.end(), row, row + size.width * bitmap->bytesPerPixel());
  }
  return bytes;
}

// An opaque test pattern, RGBA bytes.
std::vector<uint8_t> opaquePattern(uint32_t width, uint32_t height) {
  std::vector<uint8_t> rgba;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      rgba.insert(rgba.end(), {uint8_t(x * 37 + y), uint8_t(y * 53 + 7), uint8_t((x ^ y) * 29), 255});
    }
  }
  return rgba;
}

ZSmartPtr<ZData> encode(ZBitmap* bitmap, int32_t type, float quality = kZImageEncoderDefaultQuality) {
  const ZSmartPtr<ZImageEncoder> encoder = ZImageEncoder::createForType(type);
  EXPECT_TRUE(encoder);
  if (!encoder) return nullptr;
  encoder->setQuality(quality);
  ZSmartPtr<ZMutableData> output = ZMutableData::create();
  EXPECT_EQ(encoder->encodeBitmap(bitmap, output.get()), 0);
  return output;
}

bool startsWith(const ZData* data, std::initializer_list<uint8_t> prefix) {
  return data && data->length() >= prefix.size() && std::memcmp(data->bytes(), prefix.begin(), prefix.size()) == 0;
}

ZSmartPtr<ZBitmapGeneric> decoded(const ZData* data, ZBitmapFormat format, int32_t* result = nullptr) {
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(format);
  const int32_t code = ZImageDecoder::decode(data, bitmap.get());
  if (result) *result = code;
  return bitmap;
}

TEST(ImageCodecTest, OpaquePNGRoundTripsExactlyIntoEachTargetFormat) {
  const std::vector<uint8_t> rgba = opaquePattern(7, 5);
  const ZSmartPtr<ZBitmapGeneric> source =
      ZBitmapGeneric::createWithData(kZBitmapFormatRGBA32, 7, 5, 7 * 4, false, rgba.data(), true);
  const ZSmartPtr<ZData> png = encode(source.get(), kZImageTypePNG);
  ASSERT_TRUE(startsWith(png.get(), {0x89, 'P', 'N', 'G'}));

  int32_t result = -9;
  const ZSmartPtr<ZBitmapGeneric> asRGBA = decoded(png.get(), kZBitmapFormatRGBA32, &result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(asRGBA->size(), (ZIntSize{7, 5}));
  EXPECT_EQ(bytesOf(asRGBA.get()), rgba);

  // BGRA32 holds the same pixels with red and blue swapped.
  const ZSmartPtr<ZBitmapGeneric> asBGRA = decoded(png.get(), kZBitmapFormatBGRA32, &result);
  ASSERT_EQ(result, 0);
  std::vector<uint8_t> bgra = rgba;
  for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  EXPECT_EQ(bytesOf(asBGRA.get()), bgra);

  // RGB555 keeps the top five bits of each channel.
  const ZSmartPtr<ZBitmapGeneric> as555 = decoded(png.get(), kZBitmapFormatRGB555, &result);
  ASSERT_EQ(result, 0);
  uint16_t first = 0;
  std::memcpy(&first, as555->rowPointer(0), 2);
  EXPECT_EQ(first, uint16_t((rgba[0] >> 3) << 10 | (rgba[1] >> 3) << 5 | rgba[2] >> 3));
}

TEST(ImageCodecTest, ASemiTransparentPixelDecodesPremultiplied) {
  const ZSmartPtr<ZData> png = pngOf(2, 1, {200, 100, 50, 128, 10, 20, 30, 0});
  int32_t result = -9;
  const ZSmartPtr<ZBitmapGeneric> bitmap = decoded(png.get(), kZBitmapFormatRGBA32, &result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(bytesOf(bitmap.get()), (std::vector<uint8_t>{100, 50, 25, 128, 0, 0, 0, 0}));
}

TEST(ImageCodecTest, RefusedInputsGiveMinusOne) {
  const std::vector<uint8_t> rgba = opaquePattern(4, 4);
  const ZSmartPtr<ZBitmapGeneric> source =
      ZBitmapGeneric::createWithData(kZBitmapFormatRGBA32, 4, 4, 16, false, rgba.data(), true);
  const ZSmartPtr<ZData> png = encode(source.get(), kZImageTypePNG);
  const ZSmartPtr<ZData> jpeg = encode(source.get(), kZImageTypeJPEG);
  ASSERT_TRUE(startsWith(jpeg.get(), {0xFF, 0xD8, 0xFF, 0xE0}));

  // Any JPEG start but JFIF's, here an EXIF marker, is not recognised.
  std::vector<uint8_t> exif(jpeg->bytes(), jpeg->bytes() + jpeg->length());
  exif[3] = 0xE1;
  const ZSmartPtr<ZData> exifData = ZData::createWithBytes(exif.data(), exif.size());
  const ZSmartPtr<ZData> threeBytes = ZData::createWithBytes(png->bytes(), 3);
  const ZSmartPtr<ZData> truncated = ZData::createWithBytes(png->bytes(), png->length() / 2);

  struct Case {
    const char* what;
    const ZData* data;
    ZBitmapFormat format;
  };
  const Case cases[] = {
      {"null data", nullptr, kZBitmapFormatRGBA32},
      {"EXIF start", exifData.get(), kZBitmapFormatRGBA32},
      {"three bytes", threeBytes.get(), kZBitmapFormatRGBA32},
      {"RGB565 target", png.get(), kZBitmapFormatRGB565},
      {"truncated PNG", truncated.get(), kZBitmapFormatRGBA32},
      {"unknown format", png.get(), 7},
  };
  for (const Case& c : cases) {
    int32_t result = 0;
    const ZSmartPtr<ZBitmapGeneric> bitmap = decoded(c.data, c.format, &result);
    EXPECT_EQ(result, -1) << c.what;
    EXPECT_EQ(bitmap->size(), (ZIntSize{0, 0})) << c.what;
  }
  EXPECT_EQ(ZImageDecoder::decode(png.get(), nullptr), -1);

  // The untouched JFIF file decodes.
  int32_t result = -9;
  const ZSmartPtr<ZBitmapGeneric> fromJPEG = decoded(jpeg.get(), kZBitmapFormatBGRA32, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(fromJPEG->size(), (ZIntSize{4, 4}));
}

// A progressive JPEG written by libjpeg itself; our encoder writes baseline
// ones only.
std::vector<uint8_t> progressiveJPEGOf(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 4;
  info.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&info);
  jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(rgba.data()) + size_t(info.next_scanline) * width * 4;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

// The file with its frame header (baseline or progressive) claiming
// 8192 × 8192 over the same data.
std::vector<uint8_t> claiming8192(std::vector<uint8_t> file) {
  size_t frame = 2;
  while (frame + 9 < file.size() && !(file[frame] == 0xFF && (file[frame + 1] == 0xC0 || file[frame + 1] == 0xC2)))
    ++frame;
  EXPECT_LT(frame + 9, file.size());
  if (frame + 9 < file.size())
    for (size_t at : {frame + 5, frame + 7}) file[at] = 0x20, file[at + 1] = 0x00;
  return file;
}

// libjpeg meets the end of a file that stops short, or of a picture's data
// that stops short, with a warning, then fills what is missing with grey: a
// file cut anywhere before its end, or a frame larger than its data, is
// refused, while damage that leaves the stream readable is not.
TEST(ImageCodecTest, ATruncatedJPEGIsRefusedAndADamagedButCompleteOneDecodes) {
  const std::vector<uint8_t> rgba = opaquePattern(64, 64);
  const ZSmartPtr<ZBitmapGeneric> source =
      ZBitmapGeneric::createWithData(kZBitmapFormatRGBA32, 64, 64, 64 * 4, false, rgba.data(), true);
  const ZSmartPtr<ZData> jpeg = encode(source.get(), kZImageTypeJPEG);
  const std::vector<uint8_t> whole(jpeg->bytes(), jpeg->bytes() + jpeg->length());
  ASSERT_GT(whole.size(), 400u);
  ASSERT_EQ(whole[whole.size() - 2], 0xFF);
  ASSERT_EQ(whole[whole.size() - 1], 0xD9);

  const std::vector<uint8_t> progressive = progressiveJPEGOf(64, 64, rgba);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"cut after the headers", std::vector<uint8_t>(whole.begin(), whole.begin() + 300)},
      {"cut in half", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)},
      {"last data byte cut", std::vector<uint8_t>(whole.begin(), whole.end() - 3)},
      {"end marker missing", std::vector<uint8_t>(whole.begin(), whole.end() - 2)},
      {"8192 x 8192 claimed over 64 x 64", claiming8192(whole)},
      {"progressive, cut in half",
       std::vector<uint8_t>(progressive.begin(), progressive.begin() + progressive.size() / 2)},
      {"progressive, end marker missing", std::vector<uint8_t>(progressive.begin(), progressive.end() - 2)},
      {"progressive, 8192 x 8192 claimed over 64 x 64", claiming8192(progressive)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t result = 0;
    const ZSmartPtr<ZBitmapGeneric> bitmap =
        decoded(ZData::createWithBytes(c.bytes.data(), c.bytes.size()).get(), kZBitmapFormatRGBA32, &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(bitmap->size(), (ZIntSize{0, 0}));
  }

  // Stray bytes before the end marker: libjpeg warns, and the picture is whole.
  std::vector<uint8_t> stray = whole;
  stray.insert(stray.end() - 2, {0x00, 0x01, 0x02});
  int32_t result = -9;
  const ZSmartPtr<ZBitmapGeneric> bitmap =
      decoded(ZData::createWithBytes(stray.data(), stray.size()).get(), kZBitmapFormatRGBA32, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(bitmap->size(), (ZIntSize{64, 64}));
  const ZSmartPtr<ZBitmapGeneric> fromProgressive =
      decoded(ZData::createWithBytes(progressive.data(), progressive.size()).get(), kZBitmapFormatRGBA32, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(fromProgressive->size(), (ZIntSize{64, 64}));
}

TEST(ImageCodecTest, JPEGKeepsAFlatColourCloseAtBothQualities) {
  const ZSmartPtr<ZBitmapGeneric> source = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  ASSERT_EQ(source->resize(16, 16), 0);
  for (int64_t y = 0; y < 16; ++y) {
    for (int64_t x = 0; x < 16; ++x) std::memcpy(source->rowPointer(y) + x * 4, "\x50\xA0\x30\xFF", 4);
  }
  for (const float quality : {0.7f, 1.0f}) {
    const ZSmartPtr<ZData> jpeg = encode(source.get(), kZImageTypeJPEG, quality);
    ASSERT_TRUE(startsWith(jpeg.get(), {0xFF, 0xD8})) << quality;
    int32_t result = -9;
    const ZSmartPtr<ZBitmapGeneric> bitmap = decoded(jpeg.get(), kZBitmapFormatRGBA32, &result);
    ASSERT_EQ(result, 0);
    const uint8_t* p = bitmap->rowPointer(8) + 8 * 4;
    EXPECT_NEAR(p[0], 0x50, 3) << quality;
    EXPECT_NEAR(p[1], 0xA0, 3) << quality;
    EXPECT_NEAR(p[2], 0x30, 3) << quality;
    EXPECT_EQ(p[3], 0xFF);
  }
  // PNG ignores the quality.
  const ZSmartPtr<ZData> low = encode(source.get(), kZImageTypePNG, 0.1f);
  const ZSmartPtr<ZData> high = encode(source.get(), kZImageTypePNG, 1.0f);
  EXPECT_TRUE(ZObject::isEqualObjects(low.get(), high.get()));
}

TEST(ImageCodecTest, EncodersExistForPNGAndJPEGOnly) {
  EXPECT_FALSE(ZImageEncoder::createForType(2));
  EXPECT_FALSE(ZImageEncoder::createForType(-1));
  const ZSmartPtr<ZImageEncoder> encoder = ZImageEncoder::createForType(kZImageTypePNG);
  ASSERT_TRUE(encoder);
  EXPECT_EQ(encoder->setType(2), -1);
  // A refused type leaves the encoder as it was: still PNG.
  const ZSmartPtr<ZBitmapGeneric> source = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  ASSERT_EQ(source->resize(2, 2), 0);
  ZSmartPtr<ZMutableData> output = ZMutableData::create();
  EXPECT_EQ(encoder->encodeBitmap(source.get(), output.get()), 0);
  EXPECT_TRUE(startsWith(output.get(), {0x89, 'P', 'N', 'G'}));
  // A bitmap without pixels gives no image.
  const ZSmartPtr<ZBitmapGeneric> empty = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  EXPECT_EQ(encoder->encodeBitmap(empty.get(), output.get()), -1);
  EXPECT_NE(zCastBorrowed<MImageEncoderQuality>(encoder.get()), nullptr);
}

TEST(ImageCodecTest, FitSizeKeepsTheAspectRatioInIntegers) {
  struct Case {
    int64_t width, height, maxWidth, maxHeight;
    ZIntSize expected;
  };
  const Case cases[] = {
      {400, 300, 100, 100, {100, 75}}, {300, 400, 100, 100, {75, 100}}, {1000, 1000, 50, 70, {50, 50}},
      {333, 100, 100, 100, {100, 30}}, {0, 0, 100, 100, {0, 100}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitSize(c.width, c.height, c.maxWidth, c.maxHeight), c.expected)
        << c.width << "x" << c.height << " in " << c.maxWidth << "x" << c.maxHeight;
  }
}

// Gives up every size: a bitmap whose memory cannot be had.
class RefusingBitmap final : public ZBitmapGeneric {
 public:
  RefusingBitmap() : ZBitmapGeneric(kZBitmapFormatRGBA32) {}
  int32_t resize(int64_t, int64_t) override { return -1; }
};

TEST(ImageCodecTest, OversizedImagesAndRefusedBitmapsGiveMinusOne) {
  // One pixel wider than a side may be, in both codecs; the largest side
  // still decodes.
  for (const int32_t type : {kZImageTypePNG, kZImageTypeJPEG}) {
    for (const int64_t width : {kZImageDecoderMaxSide, kZImageDecoderMaxSide + 1}) {
      const ZSmartPtr<ZBitmapGeneric> wide = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
      ASSERT_EQ(wide->resize(width, 1), 0);
      const ZSmartPtr<ZData> file = encode(wide.get(), type);
      int32_t result = -9;
      const ZSmartPtr<ZBitmapGeneric> bitmap = decoded(file.get(), kZBitmapFormatRGBA32, &result);
      EXPECT_EQ(result, width > kZImageDecoderMaxSide ? -1 : 0) << "type " << type << " width " << width;
    }
  }
  // Within the side limit but beyond the pixel count.
  int32_t result = -9;
  const ZSmartPtr<ZData> many = largeGreyPNG(8193, 8193);
  const ZSmartPtr<ZBitmapGeneric> bitmap = decoded(many.get(), kZBitmapFormatRGBA32, &result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(bitmap->data(), nullptr);

  const std::vector<uint8_t> rgba = opaquePattern(3, 3);
  const ZSmartPtr<ZData> png = pngOf(3, 3, rgba);
  const ZSmartPtr<RefusingBitmap> refusing = zNew<RefusingBitmap>();
  EXPECT_EQ(ZImageDecoder::decode(png.get(), refusing.get()), -1);
}

}  // namespace
