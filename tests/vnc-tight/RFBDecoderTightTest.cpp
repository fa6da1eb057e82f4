// The Tight decoder on the scripted server's encoder and on hand-made bytes:
// every filter at every pixel size, the zlib streams across rectangles and
// their resets, JPEG, the bad inputs, and the same pictures with the lanes
// on and off. Pictures are compared as 0x00RRGGBB words read back from a
// 32-bit frame buffer, so that the widened colours are seen exactly.

#include "app/vnc/RFBDecoderTight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/screen/RFBFramebuffer.h"
#include "app/vnc/RFBNetworkSource.h"
#include "graphics2d/ZBitmap.h"
#include "tests/fakerfb/FakeRFBMessages.h"
#include "tests/fakerfb/FakeRFBTightEncoder.h"
#include "tests/foundation/StreamTestSupport.h"
#include "tests/xhelper/XHelperPictures.h"

// After <cstdio>, which it needs for FILE.
#include <jpeglib.h>

namespace {

using fakerfb::Bytes;
using fakerfb::operator+;
using fakerfb::TightEncoder;
using Filter = TightEncoder::Filter;

constexpr uint8_t kSentinel = 0xA5;

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One rectangle of a script: where it goes and its payload.
struct Rect {
  ZIntRect rect;
  Bytes payload;
};

// A frame buffer, a decoder and a stream of rectangles.
class Decoding {
 public:
  Decoding(int64_t width, int64_t height, int bitsPerPixel, int lanes, ZBitmapFormat format = kZBitmapFormatBGRA32)
      : m_width(width), m_height(height) {
    m_frameBuffer = ZSmartPtr<RFBFramebuffer>(new RFBFramebuffer(0));
    m_frameBuffer->setPixelFormat(format);
    m_frameBuffer->resize(width, height);
    m_decoder = ZSmartPtr<RFBDecoderTight>(new RFBDecoderTight());
    m_decoder->setJpegLanes(lanes);
    m_format.bitsPerPixel = static_cast<uint8_t>(bitsPerPixel);
    if (bitsPerPixel != 32) {
      // What the session asks for at these sizes: RGB565 or BGR233.
      m_format.depth = bitsPerPixel == 16 ? 16 : 8;
      const uint8_t maxima[3] = {bitsPerPixel == 16 ? uint8_t{31} : uint8_t{7},
                                 bitsPerPixel == 16 ? uint8_t{63} : uint8_t{7},
                                 bitsPerPixel == 16 ? uint8_t{31} : uint8_t{3}};
      m_format.redMax[1] = maxima[0];
      m_format.greenMax[1] = maxima[1];
      m_format.blueMax[1] = maxima[2];
    }
  }

  // Decodes the rectangles in order from one stream (followed by the
  // sentinel), then finishes: every result, the finish's last. With
  // shownBeforeFinish, the rectangles are decoded with the frame buffer's
  // mutex held, as a reader of the picture holds it, and it gets the picture
  // shown then.
  std::vector<int32_t> decode(const std::vector<Rect>& rects, std::vector<uint32_t>* shownBeforeFinish = nullptr) {
    std::string bytes;
    for (const Rect& r : rects) bytes += text(r.payload);
    bytes.push_back(static_cast<char>(kSentinel));
    ZSmartPtr<ScriptedInputStream> stream = ScriptedInputStream::create({{0, bytes}, {-103, ""}});
    stream->setTimeout(1);
    m_source = ZSmartPtr<RFBNetworkSource>(new RFBNetworkSource(stream.get()));
    m_decoder->attach(m_source.get(), m_frameBuffer.get());
    std::vector<int32_t> results;
    {
      std::optional<RFBFramebuffer::Lock> lock;
      if (shownBeforeFinish) lock.emplace(*m_frameBuffer);
      for (const Rect& r : rects) {
        results.push_back(m_decoder->decode(r.rect, m_format));
        if (results.back() != 0) break;
      }
      if (shownBeforeFinish) *shownBeforeFinish = picture();
    }
    results.push_back(m_decoder->finish());
    return results;
  }
  int32_t decodeOne(const ZIntRect& rect, const Bytes& payload) {
    const std::vector<int32_t> results = decode({{rect, payload}});
    return results[0] != 0 ? results[0] : results[1];
  }
  bool sentinelIsNext() {
    uint8_t next = 0;
    return m_source->readExactly(&next, 1) == 0 && next == kSentinel;
  }

  // The frame buffer as 0x00RRGGBB words.
  std::vector<uint32_t> picture() {
    std::vector<uint32_t> words;
    ZBitmap* bitmap = m_frameBuffer->bitmap();
    for (int64_t y = 0; y < m_height; ++y) {
      const uint8_t* row = bitmap->rowPointer(y);
      for (int64_t x = 0; x < m_width; ++x) {
        if (bitmap->pixelFormat() == kZBitmapFormatBGRA32) {
          words.push_back(row[4 * x] | row[4 * x + 1] << 8 | row[4 * x + 2] << 16);
        } else if (bitmap->pixelFormat() == kZBitmapFormatRGBA32) {
          words.push_back(row[4 * x + 2] | row[4 * x + 1] << 8 | row[4 * x] << 16);
        } else {
          uint16_t v = 0;
          std::memcpy(&v, row + 2 * x, 2);
          words.push_back(v);
        }
      }
    }
    return words;
  }
  std::vector<uint32_t> region(const ZIntRect& rect) {
    const std::vector<uint32_t> all = picture();
    std::vector<uint32_t> part;
    for (int64_t y = rect.y; y < rect.y + rect.height; ++y) {
      for (int64_t x = rect.x; x < rect.x + rect.width; ++x) part.push_back(all[y * m_width + x]);
    }
    return part;
  }
  RFBDecoderTight& decoder() { return *m_decoder; }
  ZIntRect dirty() { return m_frameBuffer->dirtyRect(); }
  void clearDirty() { m_frameBuffer->clearDirtyRect(); }
  void readFrom(RFBNetworkSource* source) { m_decoder->attach(source, m_frameBuffer.get()); }
  RFBNetworkSource* source() { return m_source.get(); }

 private:
  int64_t m_width;
  int64_t m_height;
  ZSmartPtr<RFBFramebuffer> m_frameBuffer;
  ZSmartPtr<RFBDecoderTight> m_decoder;
  ZSmartPtr<RFBNetworkSource> m_source;
  RFBPixelFormat m_format;
};

// A picture of `colours` distinct colours (2 to 256), or of smooth gradients
// and noise with colours = 0.
std::vector<uint32_t> pictureOf(int width, int height, int colours, uint64_t seed) {
  xhelper::Picture picture(width, height);
  xhelper::Random random(seed);
  if (colours > 0)
    xhelper::drawPaletteTile(&picture, 0, 0, width, height, colours, &random);
  else
    xhelper::drawPhoto(&picture, 0, 0, width, height, seed, 0);
  for (uint32_t& p : picture.pixels) p &= 0xFFFFFF;
  return picture.pixels;
}

std::vector<uint32_t> shownBy(const TightEncoder& encoder, const std::vector<uint32_t>& pixels, Filter filter) {
  std::vector<uint32_t> shown;
  for (uint32_t p : pixels) shown.push_back(encoder.shown(p, filter));
  return shown;
}

size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t count = 0;
  for (size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
  return count;
}

struct FilterCase {
  int bitsPerPixel;
  Filter filter;
  int colours;  // 0: a photo
  int width;
  int height;
  int path;
};

std::string filterCaseName(const testing::TestParamInfo<std::tuple<FilterCase, int>>& info) {
  const FilterCase& c = std::get<0>(info.param);
  static const char* kFilters[] = {"None", "Copy", "Palette", "Gradient"};
  return std::string(kFilters[static_cast<int>(c.filter)]) + std::to_string(c.bitsPerPixel) + "bpp" +
         std::to_string(c.colours) + "colours" + std::to_string(c.width) + "x" + std::to_string(c.height) + "Lanes" +
         std::to_string(std::get<1>(info.param));
}

class TightFilters : public testing::TestWithParam<std::tuple<FilterCase, int>> {};

// Each rectangle is drawn where it belongs and reads exactly its payload;
// the rest of the screen keeps its fill.
TEST_P(TightFilters, DecodeToTheEncodedPicture) {
  const FilterCase& c = std::get<0>(GetParam());
  Decoding decoding(c.width + 10, c.height + 6, c.bitsPerPixel, std::get<1>(GetParam()));
  TightEncoder encoder(c.bitsPerPixel);
  const std::vector<uint32_t> pixels = pictureOf(c.width, c.height, c.colours, 7);
  const ZIntRect all{0, 0, c.width + 10, c.height + 6};
  const ZIntRect rect{4, 3, c.width, c.height};
  TightEncoder::Options options;
  options.stream = c.colours == 2 ? 1 : 2;
  const std::vector<int32_t> results = decoding.decode(
      {{all, encoder.fill(0x102030)}, {rect, encoder.basic(pixels, c.width, c.height, c.filter, options)}});
  EXPECT_EQ(results, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_TRUE(decoding.sentinelIsNext());
  EXPECT_EQ(differing(decoding.region(rect), shownBy(encoder, pixels, c.filter)), 0u);
  EXPECT_EQ(decoding.region({0, 0, 4, 3}), std::vector<uint32_t>(12, encoder.shown(0x102030)));
  EXPECT_EQ(decoding.decoder().paintedPixels(c.path), uint64_t(c.width * c.height));
  EXPECT_EQ(decoding.decoder().paintedPixels(RFBDecoderTight::kPathPalette256),
            c.colours == 256 && c.filter == Filter::kPalette ? uint64_t(c.width * c.height) : 0u);
}

// 1 and 2 pixels stay under 12 bytes and skip zlib; 300 × 400 inflates in
// several chunks at every size (the 24-bit chunk holds 195 such rows).
INSTANTIATE_TEST_SUITE_P(
    Filters, TightFilters,
    testing::Combine(
        testing::Values(FilterCase{32, Filter::kNone, 0, 300, 400, RFBDecoderTight::kPathCopy},
                        FilterCase{32, Filter::kCopy, 0, 2, 1, RFBDecoderTight::kPathCopy},
                        FilterCase{32, Filter::kGradient, 0, 300, 400, RFBDecoderTight::kPathGradient},
                        FilterCase{32, Filter::kGradient, 0, 3, 1, RFBDecoderTight::kPathGradient},
                        FilterCase{32, Filter::kPalette, 2, 33, 20, RFBDecoderTight::kPathPalette},
                        FilterCase{32, Filter::kPalette, 17, 64, 64, RFBDecoderTight::kPathPalette},
                        FilterCase{32, Filter::kPalette, 256, 128, 128, RFBDecoderTight::kPathPalette},
                        FilterCase{16, Filter::kNone, 0, 300, 400, RFBDecoderTight::kPathCopy},
                        FilterCase{16, Filter::kGradient, 0, 300, 400, RFBDecoderTight::kPathGradient},
                        FilterCase{16, Filter::kPalette, 256, 128, 128, RFBDecoderTight::kPathPalette},
                        FilterCase{8, Filter::kNone, 0, 300, 400, RFBDecoderTight::kPathCopy},
                        FilterCase{8, Filter::kGradient, 0, 40, 30, RFBDecoderTight::kPathCopy},
                        FilterCase{8, Filter::kPalette, 2, 17, 9, RFBDecoderTight::kPathPalette}),
        testing::Values(0, 2)),
    filterCaseName);

// A red-first frame buffer takes the colours converted, every kind alike.
TEST(TightFrameBufferOrder, ARedFirstFrameBufferShowsTheSamePicture) {
  const std::vector<uint32_t> smooth = pictureOf(48, 40, 0, 12);
  const std::vector<uint32_t> tiles = pictureOf(48, 40, 30, 13);
  std::vector<std::vector<uint32_t>> pictures;
  for (ZBitmapFormat format : {kZBitmapFormatBGRA32, kZBitmapFormatRGBA32}) {
    Decoding decoding(96, 80, 32, 0, format);
    TightEncoder encoder(32);
    EXPECT_EQ(decoding.decode({{{0, 0, 48, 40}, encoder.basic(smooth, 48, 40, Filter::kGradient, {})},
                               {{48, 0, 48, 40}, encoder.basic(tiles, 48, 40, Filter::kPalette, {})},
                               {{0, 40, 48, 40}, encoder.jpeg(smooth, 48, 40, 90)},
                               {{48, 40, 48, 40}, encoder.basic(smooth, 48, 40, Filter::kNone, {})}}),
              std::vector<int32_t>(5, 0));
    EXPECT_EQ(decoding.region({0, 0, 48, 40}), smooth);
    EXPECT_EQ(decoding.region({48, 0, 48, 40}), tiles);
    pictures.push_back(decoding.picture());
  }
  EXPECT_EQ(differing(pictures[0], pictures[1]), 0u);
}

// Rows are widened several pixels at a time where the processor allows and
// one at a time at their ends: every width from 1 up shows the picture, in
// either frame buffer order.
TEST(TightFrameBufferOrder, EveryRowWidthShowsThePicture) {
  for (ZBitmapFormat format : {kZBitmapFormatBGRA32, kZBitmapFormatRGBA32}) {
    for (int width = 1; width <= 40; ++width) {
      SCOPED_TRACE(testing::Message() << "format " << format << " width " << width);
      Decoding decoding(48, 8, 32, 0, format);
      TightEncoder encoder(32);
      const std::vector<uint32_t> photo = pictureOf(width, 5, 0, 20 + static_cast<uint64_t>(width));
      EXPECT_EQ(decoding.decode({{{0, 0, 48, 8}, encoder.fill(0x102030)},
                                 {{3, 2, width, 5}, encoder.basic(photo, width, 5, Filter::kNone, {})}}),
                std::vector<int32_t>(3, 0));
      EXPECT_EQ(decoding.region({3, 2, width, 5}), photo);
      EXPECT_EQ(decoding.region({3 + width, 2, 48 - 3 - width, 5}),
                std::vector<uint32_t>(static_cast<size_t>(5 * (45 - width)), encoder.shown(0x102030)));
    }
  }
}

// A rectangle as wide as the frame buffer has its rows one after another
// there, and the filters take them in one run: every width, filter and
// palette size shows the picture, in either frame buffer order.
TEST(TightFrameBufferOrder, RowsAsWideAsTheFrameBufferShowThePicture) {
  const struct {
    Filter filter;
    int colours;
  } kinds[] = {
      {Filter::kNone, 0}, {Filter::kGradient, 0}, {Filter::kPalette, 2}, {Filter::kPalette, 5}, {Filter::kPalette, 40}};
  for (ZBitmapFormat format : {kZBitmapFormatBGRA32, kZBitmapFormatRGBA32}) {
    for (const auto& kind : kinds) {
      for (int width = 1; width <= 40; ++width) {
        SCOPED_TRACE(testing::Message() << "format " << format << " filter " << static_cast<int>(kind.filter)
                                        << " colours " << kind.colours << " width " << width);
        Decoding decoding(width, 9, 32, 0, format);
        TightEncoder encoder(32);
        const std::vector<uint32_t> pixels = pictureOf(width, 7, kind.colours, 40 + static_cast<uint64_t>(width));
        const ZIntRect rect{0, 1, width, 7};
        EXPECT_EQ(decoding.decode({{{0, 0, width, 9}, encoder.fill(0x102030)},
                                   {rect, encoder.basic(pixels, width, 7, kind.filter, {})}}),
                  std::vector<int32_t>(3, 0));
        EXPECT_EQ(differing(decoding.region(rect), shownBy(encoder, pixels, kind.filter)), 0u);
        EXPECT_EQ(decoding.region({0, 8, width, 1}),
                  std::vector<uint32_t>(static_cast<size_t>(width), encoder.shown(0x102030)));
      }
    }
  }
}

TEST(TightCompactLength, TakesOneToThreeBytes) {
  struct Case {
    Bytes bytes;
    uint32_t length;
  };
  const Case cases[] = {{{0x00}, 0},          {{0x7F}, 127},           {{0x80, 0x01}, 128},
                        {{0x90, 0x4E}, 10000}, {{0xFF, 0x7F}, 16383},   {{0x80, 0x80, 0x01}, 16384},
                        {{0xFF, 0xFF, 0xFF}, 4194303}};
  for (const Case& c : cases) {
    Decoding decoding(4, 4, 32, 0);
    decoding.decode({});
    ZSmartPtr<ScriptedInputStream> stream =
        ScriptedInputStream::create({{0, text(c.bytes) + static_cast<char>(kSentinel)}, {-103, ""}});
    ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(stream.get()));
    decoding.decoder().attach(source.get(), nullptr);
    uint32_t length = 0;
    EXPECT_EQ(decoding.decoder().readCompactLength(&length), 0);
    EXPECT_EQ(length, c.length);
    uint8_t next = 0;
    EXPECT_EQ(source->readExactly(&next, 1), 0);
    EXPECT_EQ(next, kSentinel) << "read " << c.bytes.size() << " bytes for " << c.length;
    EXPECT_EQ(TightEncoder::compactLength(c.length), c.bytes);
  }
}

// 17 pixels of 1 bit need 3 bytes a row; two rows stay under 12 bytes and
// come as they are. Bit 7 of each byte is the leftmost pixel.
TEST(TightPalette, TwoColourRowsAreWholeBytesMostSignificantBitFirst) {
  Decoding decoding(20, 4, 32, 0);
  const Bytes payload = {0x40, 0x01, 0x01, 0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0,
                         0x80, 0x00, 0x80,  // row 0: pixels 0 and 16
                         0x7F, 0xFF, 0x00};  // row 1: pixels 1 to 15
  ASSERT_EQ(decoding.decodeOne({1, 1, 17, 2}, payload), 0);
  EXPECT_TRUE(decoding.sentinelIsNext());
  const std::vector<uint32_t> shown = decoding.region({1, 1, 17, 2});
  for (int x = 0; x < 17; ++x) {
    EXPECT_EQ(shown[x], x == 0 || x == 16 ? 0xA0B0C0u : 0x102030u) << "row 0 pixel " << x;
    EXPECT_EQ(shown[17 + x], x >= 1 && x <= 15 ? 0xA0B0C0u : 0x102030u) << "row 1 pixel " << x;
  }
}

// An index past the palette's colours shows black, not a colour left from
// an earlier rectangle's larger palette.
TEST(TightPalette, AnIndexPastThePaletteIsBlack) {
  Decoding decoding(8, 8, 32, 0);
  TightEncoder encoder(32);
  const std::vector<uint32_t> many = pictureOf(8, 8, 40, 3);
  ASSERT_EQ(decoding.decodeOne({0, 0, 8, 8}, encoder.basic(many, 8, 8, Filter::kPalette, {})), 0);
  const Bytes payload = {0x40, 0x01, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 39, 2};
  ASSERT_EQ(decoding.decodeOne({0, 0, 4, 1}, payload), 0);
  EXPECT_EQ(decoding.region({0, 0, 4, 1}), (std::vector<uint32_t>{0x010203, 0x040506, 0, 0x070809}));
}

// The data of a stream's rectangles is one zlib stream: a later rectangle
// can only be read with what the earlier ones left, until a reset.
TEST(TightStreams, CarryOverUntilTheServerResetsThem) {
  for (int lanes : {0, 2}) {
    SCOPED_TRACE(lanes);
    Decoding decoding(64, 64, 32, lanes);
    TightEncoder encoder(32);
    const std::vector<uint32_t> a = pictureOf(32, 32, 0, 1);
    const std::vector<uint32_t> b = pictureOf(32, 32, 0, 2);
    TightEncoder::Options on3;
    on3.stream = 3;
    TightEncoder::Options reset3 = on3;
    reset3.resets = 0x0F;  // every stream, started or not
    std::vector<Rect> rects = {{{0, 0, 32, 32}, encoder.basic(a, 32, 32, Filter::kNone, on3)},
                               {{32, 0, 32, 32}, encoder.basic(b, 32, 32, Filter::kNone, on3)},
                               {{0, 32, 32, 32}, encoder.basic(b, 32, 32, Filter::kGradient, reset3)},
                               {{32, 32, 32, 32}, encoder.basic(a, 32, 32, Filter::kNone, on3)}};
    EXPECT_EQ(decoding.decode(rects), (std::vector<int32_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(decoding.region({0, 0, 32, 32}), a);
    EXPECT_EQ(decoding.region({32, 0, 32, 32}), b);
    EXPECT_EQ(decoding.region({0, 32, 32, 32}), b);
    EXPECT_EQ(decoding.region({32, 32, 32, 32}), a);
    // A server that starts stream 3 afresh without saying so is not
    // understood: the decoder kept the stream.
    TightEncoder::Options silent = on3;
    TightEncoder other(32);
    EXPECT_EQ(decoding.decodeOne({0, 0, 32, 32}, other.basic(a, 32, 32, Filter::kNone, silent)),
              RFBDecoderTight::kZLibFailed);
  }
}

// A reset asked for by a fill rectangle takes effect on the stream's next
// use.
TEST(TightStreams, AResetOnAFillAppliesToTheNextRectangleOfTheStream) {
  Decoding decoding(16, 16, 32, 2);
  TightEncoder encoder(32);
  const std::vector<uint32_t> a = pictureOf(16, 8, 0, 4);
  EXPECT_EQ(decoding.decode({{{0, 0, 16, 8}, encoder.basic(a, 16, 8, Filter::kNone, {})},
                             {{0, 8, 16, 8}, encoder.fill(0x445566, 0x01)},
                             {{0, 8, 16, 8}, encoder.basic(a, 16, 8, Filter::kNone, {})}}),
            (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(decoding.region({0, 8, 16, 8}), a);
}

TEST(TightJpeg, DecodesCloseToThePictureAndCountsItsPath) {
  for (int lanes : {0, 3}) {
    SCOPED_TRACE(lanes);
    Decoding decoding(200, 120, 32, lanes);
    TightEncoder encoder(32);
    const std::vector<uint32_t> photo = pictureOf(160, 100, 0, 9);
    ASSERT_EQ(decoding.decodeOne({20, 10, 160, 100}, encoder.jpeg(photo, 160, 100, 95)), 0);
    EXPECT_TRUE(decoding.sentinelIsNext());
    const std::vector<uint32_t> shown = decoding.region({20, 10, 160, 100});
    double squares = 0;
    for (size_t i = 0; i < photo.size(); ++i) {
      for (int shift : {0, 8, 16}) {
        const double d = double(photo[i] >> shift & 0xFF) - double(shown[i] >> shift & 0xFF);
        squares += d * d;
      }
    }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / (photo.size() * 3.0)));
    EXPECT_GE(psnr, 30.0);
    EXPECT_EQ(decoding.decoder().paintedPixels(RFBDecoderTight::kPathJpeg), 160u * 100u);
  }
}

// JPEG data that ends early keeps the rows decoded before the end and is
// no failure.
TEST(TightJpeg, DataThatEndsEarlyKeepsTheRowsBefore) {
  Decoding decoding(64, 64, 32, 0);
  TightEncoder encoder(32);
  const std::vector<uint32_t> photo = pictureOf(64, 64, 0, 5);
  Bytes image = encoder.jpeg(photo, 64, 64, 90);
  // The control byte and a two-byte length, then the JPEG data: keep its
  // first nine tenths (the tables take the first half).
  const size_t length = (image.size() - 3) * 9 / 10;
  Bytes cut{0x90};
  cut = cut + TightEncoder::compactLength(static_cast<uint32_t>(length));
  cut.insert(cut.end(), image.begin() + 3, image.begin() + 3 + static_cast<ptrdiff_t>(length));
  EXPECT_EQ(decoding.decodeOne({0, 0, 64, 64}, cut), 0);
  EXPECT_TRUE(decoding.sentinelIsNext());
  EXPECT_GT(decoding.decoder().paintedPixels(RFBDecoderTight::kPathJpeg), 0u);
  EXPECT_LT(decoding.decoder().paintedPixels(RFBDecoderTight::kPathJpeg), 64u * 64u);
}

// The JPEG data of a Tight JPEG payload (control byte, compact length,
// data) without its tables of one kind (0xDB quantization, 0xC4 Huffman), as
// a payload again.
Bytes withoutTables(const Bytes& payload, uint8_t marker) {
  size_t at = 1;
  while (payload[at] & 0x80) ++at;
  ++at;
  Bytes data(payload.begin() + static_cast<ptrdiff_t>(at), payload.end());
  Bytes kept(data.begin(), data.begin() + 2);
  size_t i = 2;
  // Marker segments up to the start of the scan, then the rest as it is.
  while (i + 4 <= data.size() && data[i] == 0xFF && data[i + 1] != 0xDA) {
    const size_t length = 2 + (size_t{data[i + 2]} << 8 | data[i + 3]);
    if (data[i + 1] != marker) kept.insert(kept.end(), data.begin() + static_cast<ptrdiff_t>(i),
                                         data.begin() + static_cast<ptrdiff_t>(i + length));
    i += length;
  }
  kept.insert(kept.end(), data.begin() + static_cast<ptrdiff_t>(i), data.end());
  Bytes out{0x90};
  return out + TightEncoder::compactLength(static_cast<uint32_t>(kept.size())) + kept;
}

// An image without the tables it needs is bad data even after images that
// had them: one image's tables never decode another.
TEST(TightJpeg, AnImageWithoutItsTablesIsBadAfterOthers) {
  for (int before : {0, 1, 70}) {
    SCOPED_TRACE(before);
    Decoding decoding(32, 32, 32, 0);
    TightEncoder encoder(32);
    const std::vector<uint32_t> photo = pictureOf(32, 32, 0, 3);
    const Bytes whole = encoder.jpeg(photo, 32, 32, 80);
    std::vector<Rect> rects(static_cast<size_t>(before), Rect{{0, 0, 32, 32}, whole});
    rects.push_back({{0, 0, 32, 32}, withoutTables(whole, 0xDB)});
    std::vector<int32_t> expected(static_cast<size_t>(before), 0);
    expected.push_back(RFBDecoderTight::kBadData);
    expected.push_back(0);
    EXPECT_EQ(decoding.decode(rects), expected);
  }
}

// An image without Huffman tables takes libjpeg's standard ones, as from a
// fresh decompressor, even after images that brought tables of their own.
TEST(TightJpeg, AnImageWithoutHuffmanTablesTakesTheStandardOnesAfterOthers) {
  TightEncoder encoder(32);
  const Bytes own = encoder.jpeg(pictureOf(32, 32, 0, 4), 32, 32, 80, 0, true);
  const Bytes standard = encoder.jpeg(pictureOf(32, 32, 0, 7), 32, 32, 80);
  const Bytes bare = withoutTables(standard, 0xC4);
  ASSERT_LT(bare.size(), standard.size());
  Decoding fresh(32, 32, 32, 0);
  ASSERT_EQ(fresh.decodeOne({0, 0, 32, 32}, standard), 0);
  for (int before : {1, 70}) {
    SCOPED_TRACE(before);
    Decoding decoding(32, 32, 32, 0);
    std::vector<Rect> rects(static_cast<size_t>(before), Rect{{0, 0, 32, 32}, own});
    rects.push_back({{0, 0, 32, 32}, bare});
    EXPECT_EQ(decoding.decode(rects), std::vector<int32_t>(static_cast<size_t>(before) + 2, 0));
    EXPECT_EQ(decoding.picture(), fresh.picture());
  }
}

// The JPEG data of a Tight JPEG payload.
Bytes jpegDataOf(const Bytes& payload) {
  size_t at = 1;
  while (payload[at] & 0x80) ++at;
  return Bytes(payload.begin() + static_cast<ptrdiff_t>(at + 1), payload.end());
}

// A quiet libjpeg error manager whose failures jump back to the caller.
struct JpegFailure {
  static void fail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }
  static void quiet(j_common_ptr) {}
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// The picture libjpeg itself makes of the data, as 0x00RRGGBB words: one
// plain decode of all the bytes given exactly. False if libjpeg refuses it.
bool libjpegPicture(const Bytes& data, std::vector<uint32_t>* words) {
  JpegFailure failure{};
  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = JpegFailure::fail;
  failure.manager.output_message = JpegFailure::quiet;
  jpeg_create_decompress(&info);
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  Bytes row(size_t{info.output_width} * 4);
  words->clear();
  while (info.output_scanline < info.output_height) {
    JSAMPROW pointer = row.data();
    jpeg_read_scanlines(&info, &pointer, 1);
    for (size_t x = 0; x < info.output_width; ++x)
      words->push_back(row[4 * x] | row[4 * x + 1] << 8 | uint32_t{row[4 * x + 2]} << 16);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// What is done to an encoded image's scan before it is sent.
enum class Scan { kWhole, kZeroedMiddle, kStrayMarker, kEarlyEnd };

struct JpegCase {
  int width;
  int height;
  int quality;
  bool optimizedTables;
  Scan scan;
};

class TightJpegExact : public testing::TestWithParam<std::tuple<JpegCase, int>> {};

// Images from under one block to many, whole or with their scan damaged
// (the image still ending with its end marker), decode to libjpeg's own
// picture of the same bytes, straight into the frame buffer on the session
// thread and through a lane's rows.
TEST_P(TightJpegExact, DecodesToLibjpegsOwnPicture) {
  const auto& [c, lanes] = GetParam();
  TightEncoder encoder(32);
  Bytes data = jpegDataOf(encoder.jpeg(pictureOf(c.width, c.height, 0, static_cast<uint64_t>(c.width * 7 + c.height)),
                                       c.width, c.height, c.quality, 0, c.optimizedTables));
  // The scan lies between the header (a few hundred bytes) and the end
  // marker; damage lands in its second half.
  const size_t middle = data.size() - (data.size() - 2) / 4 - 2;
  ASSERT_GT(middle, data.size() / 2);
  switch (c.scan) {
    case Scan::kWhole: break;
    case Scan::kZeroedMiddle: std::fill(data.begin() + static_cast<ptrdiff_t>(middle), data.end() - 4, 0); break;
    case Scan::kStrayMarker:
      data[middle] = 0xFF;
      data[middle + 1] = 0xD3;
      break;
    case Scan::kEarlyEnd:
      data[middle] = 0xFF;
      data[middle + 1] = JPEG_EOI;
      break;
  }
  std::vector<uint32_t> expected;
  ASSERT_TRUE(libjpegPicture(data, &expected));
  Bytes payload{0x90};
  payload = payload + TightEncoder::compactLength(static_cast<uint32_t>(data.size())) + data;
  Decoding decoding(c.width, c.height, 32, lanes);
  // After a first image, as in a session: the buffers hold earlier bytes.
  const Bytes first = encoder.jpeg(pictureOf(c.width, c.height, 0, 3), c.width, c.height, 20);
  EXPECT_EQ(decoding.decode({{{0, 0, c.width, c.height}, first}, {{0, 0, c.width, c.height}, payload}}),
            std::vector<int32_t>(3, 0));
  EXPECT_TRUE(decoding.sentinelIsNext());
  EXPECT_EQ(differing(decoding.picture(), expected), 0u);
}

std::string jpegCaseName(const testing::TestParamInfo<std::tuple<JpegCase, int>>& info) {
  const JpegCase& c = std::get<0>(info.param);
  static const char* kScans[] = {"Whole", "ZeroedMiddle", "StrayMarker", "EarlyEnd"};
  return std::to_string(c.width) + "x" + std::to_string(c.height) + "Quality" + std::to_string(c.quality) +
         (c.optimizedTables ? "Optimized" : "") + kScans[static_cast<int>(c.scan)] + "Lanes" +
         std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(
    Images, TightJpegExact,
    testing::Combine(
        testing::Values(JpegCase{8, 8, 90, false, Scan::kWhole}, JpegCase{17, 9, 75, true, Scan::kWhole},
                        JpegCase{64, 64, 20, false, Scan::kWhole}, JpegCase{64, 64, 95, true, Scan::kWhole},
                        JpegCase{100, 70, 80, false, Scan::kWhole}, JpegCase{256, 256, 75, false, Scan::kWhole},
                        JpegCase{301, 203, 95, false, Scan::kWhole}, JpegCase{256, 256, 75, false, Scan::kZeroedMiddle},
                        JpegCase{256, 256, 75, false, Scan::kStrayMarker},
                        JpegCase{256, 256, 75, true, Scan::kEarlyEnd}, JpegCase{64, 64, 95, false, Scan::kStrayMarker},
                        JpegCase{64, 64, 95, false, Scan::kEarlyEnd}),
        testing::Values(0, 2)),
    jpegCaseName);

Bytes zlibOf(const Bytes& plain) {
  z_stream z{};
  deflateInit(&z, 6);
  Bytes out(plain.size() + 64);
  z.next_in = const_cast<Bytef*>(plain.data());
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_SYNC_FLUSH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

Bytes basicWithData(uint8_t control, const Bytes& compressed) {
  Bytes payload{control};
  payload = payload + TightEncoder::compactLength(static_cast<uint32_t>(compressed.size())) + compressed;
  return payload;
}

struct BadCase {
  const char* name;
  Bytes payload;
  int32_t result;
};

// Each bad rectangle fails with its code; none draws past its rectangle or
// reads past its bytes where its length is known.
TEST(TightBadInput, FailsWithAClearCode) {
  TightEncoder encoder(32);
  const std::vector<uint32_t> photo = pictureOf(16, 16, 0, 2);
  Bytes jpeg = encoder.jpeg(photo, 16, 16, 80);
  Bytes corrupt = jpeg;
  // Past the SOI marker, the header's bytes scrambled.
  for (size_t i = 4; i < 40 && i < corrupt.size(); ++i) corrupt[i] ^= 0x5A;
  const Bytes wrongSize = TightEncoder(32).jpeg(pictureOf(16, 8, 0, 2), 16, 8, 80);
  const std::vector<BadCase> cases = {
      {"filter id 3", {0x40, 0x03}, -1001},
      {"palette of one colour", {0x40, 0x01, 0x00, 1, 2, 3}, -1001},
      {"basic compact length 0", {0x00, 0x00}, -1001},
      {"jpeg compact length 0", {0x90, 0x00}, -1001},
      {"control type 10", {0xA0}, -1001},
      {"control type 15", {0xF0}, -1001},
      {"not zlib data", basicWithData(0x00, Bytes(40, 0x77)), -130},
      {"fewer rows than the height", basicWithData(0x00, zlibOf(Bytes(16 * 3 * 15, 9))), -1001},
      {"more rows than the height", basicWithData(0x00, zlibOf(Bytes(16 * 3 * 17, 9))), -1001},
      {"a zlib bomb", basicWithData(0x00, zlibOf(Bytes(4 << 20, 0))), -1001},
      {"jpeg of another size", wrongSize, -1001},
      {"corrupt jpeg", corrupt, -1001},
      {"jpeg that is no jpeg", {0x90, 0x05, 1, 2, 3, 4, 5}, -1001},
  };
  for (const BadCase& c : cases) {
    for (int lanes : {0, 2}) {
      SCOPED_TRACE(std::string(c.name) + " lanes " + std::to_string(lanes));
      Decoding decoding(16, 16, 32, lanes);
      EXPECT_EQ(decoding.decodeOne({0, 0, 16, 16}, c.payload), c.result);
    }
  }
}

// The JPEG data of a Tight JPEG payload with `segment` put just before its
// end-of-image marker, as a payload again.
Bytes withSegmentAtTheEnd(const Bytes& payload, const Bytes& segment) {
  size_t at = 1;
  while (payload[at] & 0x80) ++at;
  ++at;
  Bytes data(payload.begin() + static_cast<ptrdiff_t>(at), payload.end() - 2);
  data = data + segment + Bytes{0xFF, 0xD9};
  Bytes out{0x90};
  return out + TightEncoder::compactLength(static_cast<uint32_t>(data.size())) + data;
}

// A rectangle that fails after drawing rows leaves every pixel it changed
// inside the dirty rectangle: the engine marks nothing after a failure, and
// the picture must not show what the bitmap no longer holds.
TEST(TightBadInput, RowsDrawnBeforeAFailureAreMarkedDirty) {
  TightEncoder encoder(32);
  const std::vector<uint32_t> photo = pictureOf(48, 40, 0, 6);
  const std::vector<BadCase> cases = {
      // Every row decodes; the quantization table after the scan is too
      // short, which libjpeg finds only once it has given every row.
      {"jpeg failing after its rows", withSegmentAtTheEnd(encoder.jpeg(photo, 48, 40, 85), {0xFF, 0xDB, 0x00, 0x01}),
       RFBDecoderTight::kBadData},
      {"more rows than the height", basicWithData(0x00, zlibOf(Bytes(48 * 3 * 41, 0x9C))), RFBDecoderTight::kBadData},
  };
  for (const BadCase& c : cases) {
    for (int lanes : {0, 2}) {
      SCOPED_TRACE(std::string(c.name) + " lanes " + std::to_string(lanes));
      Decoding decoding(64, 48, 32, lanes);
      ASSERT_EQ(decoding.decodeOne({0, 0, 64, 48}, encoder.fill(0xFF00FF)), 0);
      const std::vector<uint32_t> before = decoding.picture();
      decoding.clearDirty();
      const ZIntRect rect{8, 4, 48, 40};
      EXPECT_EQ(decoding.decodeOne(rect, c.payload), c.result);
      const std::vector<uint32_t> after = decoding.picture();
      const ZIntRect dirty = decoding.dirty();
      size_t changed = 0;
      for (int64_t y = 0; y < 48; ++y) {
        for (int64_t x = 0; x < 64; ++x) {
          if (before[y * 64 + x] == after[y * 64 + x]) continue;
          ++changed;
          EXPECT_TRUE(x >= dirty.x && x < dirty.x + dirty.width && y >= dirty.y && y < dirty.y + dirty.height)
              << x << "," << y;
        }
      }
      EXPECT_GT(changed, 0u);
    }
  }
}

TEST(TightBadInput, AFullPaletteIsNoFailure) {
  Decoding decoding(16, 16, 32, 0);
  Bytes payload = {0x40, 0x01, 0xFF};
  for (int i = 0; i < 256; ++i) payload = payload + Bytes{uint8_t(i), uint8_t(255 - i), 7};
  Bytes indices;
  for (int i = 0; i < 256; ++i) indices.push_back(uint8_t(255 - i));
  payload = payload + TightEncoder::compactLength(static_cast<uint32_t>(zlibOf(indices).size())) + zlibOf(indices);
  ASSERT_EQ(decoding.decodeOne({0, 0, 16, 16}, payload), 0);
  EXPECT_EQ(decoding.region({0, 0, 2, 1}), (std::vector<uint32_t>{0xFF0007, 0xFE0107}));
}

// A palette rectangle of `count` colours, its rows of indices as given
// (1-bit rows for two colours): as they are when the rectangle's rows take
// under 12 bytes, else zlib data.
Bytes paletteRect(const std::vector<uint32_t>& colours, const Bytes& rows, bool plain) {
  Bytes payload = {0x40, 0x01, static_cast<uint8_t>(colours.size() - 1)};
  for (uint32_t c : colours) payload = payload + Bytes{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
  if (plain) return payload + rows;
  return payload + TightEncoder::compactLength(static_cast<uint32_t>(zlibOf(rows).size())) + zlibOf(rows);
}

// Palette rows are looked up several pixels at a time: sixteen by shuffles
// for palettes of up to 16 colours (a step holding an index past 15 by the
// table), eight by permutations for up to 64 where the processor has them
// (a step holding an index past 63 by the table), four at a time for larger
// ones, eight from each byte for two. Every palette size, row width and
// frame buffer order shows each index's colour and an index past the palette
// as black; rows past the height, too few rows and a bomb fail with the rows
// that fit drawn.
TEST(TightPalette, EverySizeWidthAndOrderShowsEachIndexsColour) {
  constexpr int kHeight = 4;
  for (ZBitmapFormat format : {kZBitmapFormatBGRA32, kZBitmapFormatRGBA32}) {
    for (uint32_t count : {2u, 3u, 4u, 5u, 8u, 15u, 16u, 17u, 32u, 33u, 48u, 49u, 63u, 64u, 65u, 100u, 255u, 256u}) {
      xhelper::Random random(count);
      std::vector<uint32_t> colours;
      for (uint32_t i = 0; i < count; ++i) colours.push_back(static_cast<uint32_t>(random.next()) & 0xFFFFFF);
      for (int width = 1; width <= 40; ++width) {
        SCOPED_TRACE(testing::Message() << "format " << format << " colours " << count << " width " << width);
        const int64_t rowBytes = count == 2 ? (width + 7) / 8 : width;
        // Row 0 within the palette, row 1 within 16 entries, row 2 within
        // 64, row 3 anywhere.
        Bytes rows;
        std::vector<uint32_t> expected;
        for (int y = 0; y < kHeight; ++y) {
          const uint32_t bound = y == 0 ? count : y == 1 ? std::max(count, 16u) : y == 2 ? std::max(count, 64u) : 256;
          if (count == 2) {
            Bytes bits(static_cast<size_t>(rowBytes));
            for (int x = 0; x < width; ++x) {
              const uint32_t bit = random.below(2);
              bits[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(bit << (7 - x % 8));
              expected.push_back(colours[bit]);
            }
            rows = rows + bits;
            continue;
          }
          for (int x = 0; x < width; ++x) {
            const uint32_t index = random.below(std::min(bound, 256u));
            rows.push_back(static_cast<uint8_t>(index));
            expected.push_back(index < count ? colours[index] : 0);
          }
        }
        const ZIntRect rect{5, 2, width, kHeight};
        Decoding decoding(48, 8, 32, 0, format);
        TightEncoder encoder(32);
        ASSERT_EQ(
            decoding.decode({{{0, 0, 48, 8}, encoder.fill(0x102030)},
                             {rect, paletteRect(colours, rows, rows.size() < RFBDecoderTight::kMinimumToCompress)}}),
            std::vector<int32_t>(3, 0));
        EXPECT_TRUE(decoding.sentinelIsNext());
        EXPECT_EQ(decoding.region(rect), expected);
        EXPECT_EQ(decoding.region({5 + width, 2, 43 - width, kHeight}),
                  std::vector<uint32_t>(static_cast<size_t>(kHeight * (43 - width)), encoder.shown(0x102030)));
        if (rows.size() < RFBDecoderTight::kMinimumToCompress || (width != 16 && width % 8 != 5)) continue;
        // One row too many, one too few, and a bomb of index 0: the rows
        // that fit are drawn.
        const std::vector<uint32_t> firstRows(expected.begin(), expected.end() - width);
        const struct {
          Bytes rows;
          std::vector<uint32_t> shown;
        } bad[] = {{rows + Bytes(rows.begin(), rows.begin() + rowBytes), expected},
                   {Bytes(rows.begin(), rows.end() - rowBytes), firstRows},
                   {Bytes(1 << 16, 0), std::vector<uint32_t>(expected.size(), colours[0])}};
        for (const auto& c : bad) {
          Decoding failing(48, 8, 32, 0, format);
          EXPECT_EQ(failing.decodeOne(rect, paletteRect(colours, c.rows, false)), RFBDecoderTight::kBadData);
          const std::vector<uint32_t> shown = failing.region(rect);
          EXPECT_EQ(std::vector<uint32_t>(shown.begin(), shown.begin() + static_cast<ptrdiff_t>(c.shown.size())),
                    c.shown);
        }
      }
    }
  }
}

TEST(TightBadInput, ARectangleOutsideTheFrameBufferReadsNothing) {
  Decoding decoding(16, 16, 32, 0);
  TightEncoder encoder(32);
  EXPECT_EQ(decoding.decodeOne({10, 0, 7, 4}, encoder.fill(0x123456)), RFBDecoder::kMalformed);
  uint8_t first = 0;
  EXPECT_EQ(decoding.source()->readExactly(&first, 1), 0);
  EXPECT_EQ(first, 0x80);
}

// A zlib failure on the session thread while a lane draws a large JPEG
// rectangle beside it, in a rectangle small enough to be drawn there and in
// one large enough for a lane had it been a JPEG one, is answered by the next
// decode or finish; the picture of the rectangles before it stays, and the
// lane's rectangle is drawn as a serial decode draws it.
TEST(TightLanes, AFailureOnTheSessionThreadWithLanesRunningReachesTheCaller) {
  static_assert(32 * 16 <= RFBDecoderTight::kInlinePixels && 128 * 64 > RFBDecoderTight::kInlinePixels);
  constexpr int kJpegWidth = 96, kJpegHeight = 64;
  static_assert(kJpegWidth * kJpegHeight > RFBDecoderTight::kInlinePixels);
  for (const int width : {32, 128}) {
    SCOPED_TRACE(width);
    const int height = width / 2;
    const int frameHeight = std::max(2 * height, kJpegHeight);
    TightEncoder encoder(32);
    const std::vector<uint32_t> a = pictureOf(width, height, 0, 8);
    const ZIntRect beside{width, 0, kJpegWidth, kJpegHeight};
    const Rect jpeg{beside, encoder.jpeg(pictureOf(kJpegWidth, kJpegHeight, 0, 9), kJpegWidth, kJpegHeight, 80)};
    Decoding serial(width + kJpegWidth, frameHeight, 32, 0);
    serial.decode({jpeg});
    Decoding decoding(width + kJpegWidth, frameHeight, 32, 2);
    const std::vector<int32_t> results =
        decoding.decode({jpeg,
                         {{0, 0, width, height}, encoder.basic(a, width, height, Filter::kNone, {})},
                         {{0, height, width, height}, basicWithData(0x10, Bytes(40, 0x77))},
                         {{0, height, width, height}, encoder.fill(0x112233)}});
    ASSERT_GE(results.size(), 2u);
    EXPECT_EQ(std::count(results.begin(), results.end(), RFBDecoderTight::kZLibFailed), 1);
    EXPECT_EQ(decoding.region({0, 0, width, height}), a);
    EXPECT_EQ(decoding.region(beside), serial.region(beside));
  }
}

// A large zlib rectangle with lanes running: too few or too many rows fail as
// in the serial decode, which keeps the rows before the failure.
TEST(TightLanes, ShortOrLongDataFailsWithTheSerialPicture) {
  constexpr int kWidth = 128;
  constexpr int kHeight = 64;
  static_assert(kWidth * kHeight > RFBDecoderTight::kInlinePixels);
  Bytes rows;
  for (int i = 0; i < kWidth * 40 * 3; ++i) rows.push_back(static_cast<uint8_t>(i * 7 + i / 384));
  Bytes tooMany = rows;
  tooMany.resize(static_cast<size_t>(kWidth) * kHeight * 3 + 5, 0x42);
  const struct {
    const char* name;
    Bytes plain;
  } cases[] = {{"fewer rows", rows}, {"more rows", tooMany}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes compressed = zlibOf(c.plain);
    std::vector<uint32_t> serialPicture;
    for (int lanes : {0, 2}) {
      Decoding decoding(kWidth, kHeight, 32, lanes);
      const std::vector<int32_t> results =
          decoding.decode({{{0, 0, kWidth, kHeight}, basicWithData(0x00, compressed)}});
      EXPECT_EQ(std::count(results.begin(), results.end(), RFBDecoderTight::kBadData), 1) << lanes << " lanes";
      if (lanes == 0)
        serialPicture = decoding.picture();
      else
        EXPECT_EQ(differing(decoding.picture(), serialPicture), 0u);
    }
  }
}

// Many rectangles of every kind, on every stream, some over others: the
// lanes give the picture of the serial decode.
TEST(TightLanes, GiveTheSerialPicture) {
  constexpr int kSide = 256;
  std::vector<Rect> rects;
  TightEncoder encoder(32);
  xhelper::Random random(11);
  for (int i = 0; i < 120; ++i) {
    const int w = 8 + static_cast<int>(random.below(120));
    const int h = 8 + static_cast<int>(random.below(120));
    const ZIntRect rect{random.below(kSide - w), random.below(kSide - h), w, h};
    const int kind = static_cast<int>(random.below(5));
    TightEncoder::Options options;
    options.stream = static_cast<int>(random.below(4));
    options.resets = random.below(8) == 0 ? static_cast<uint8_t>(1u << random.below(4)) : 0;
    const int colours = kind == 2 ? 2 + static_cast<int>(random.below(255)) : 0;
    const std::vector<uint32_t> pixels = pictureOf(w, h, colours, static_cast<uint64_t>(i));
    Bytes payload;
    switch (kind) {
      case 0: payload = encoder.fill(static_cast<uint32_t>(random.next()) & 0xFFFFFF, options.resets); break;
      case 1: payload = encoder.jpeg(pixels, w, h, 70, options.resets); break;
      case 2: payload = encoder.basic(pixels, w, h, Filter::kPalette, options); break;
      case 3: payload = encoder.basic(pixels, w, h, Filter::kGradient, options); break;
      default: payload = encoder.basic(pixels, w, h, Filter::kNone, options); break;
    }
    rects.push_back({rect, payload});
  }
  Decoding serial(kSide, kSide, 32, 0);
  const std::vector<int32_t> serialResults = serial.decode(rects);
  ASSERT_EQ(serialResults, std::vector<int32_t>(rects.size() + 1, 0));
  for (int lanes : {1, 4}) {
    Decoding parallel(kSide, kSide, 32, lanes);
    EXPECT_EQ(parallel.decode(rects), serialResults);
    EXPECT_EQ(differing(parallel.picture(), serial.picture()), 0u) << lanes << " lanes";
  }
}

// Rectangles drawn in different places (JPEG lanes, the session thread)
// that overlap one another: each is drawn over the one
// before, as in the serial decode.
TEST(TightLanes, OverlappingRectanglesOnDifferentLanesGiveTheSerialPicture) {
  constexpr int kSide = 192;
  TightEncoder encoder(32);
  std::vector<Rect> rects;
  const auto add = [&](const ZIntRect& rect, int kind, int stream) {
    const std::vector<uint32_t> pixels = pictureOf(rect.width, rect.height, kind == 2 ? 40 : 0, rects.size() + 3);
    TightEncoder::Options options;
    options.stream = stream;
    rects.push_back({rect, kind == 0   ? encoder.jpeg(pixels, rect.width, rect.height, 75)
                           : kind == 1 ? encoder.basic(pixels, rect.width, rect.height, Filter::kNone, options)
                                       : encoder.basic(pixels, rect.width, rect.height, Filter::kPalette, options)});
  };
  // Large JPEG rectangles side by side, then others over their edges.
  for (int i = 0; i < 3; ++i) add({i * 64, 0, 64, 96}, 0, 0);
  add({32, 32, 96, 64}, 1, 1);
  add({100, 40, 80, 80}, 0, 0);
  add({0, 80, 120, 80}, 2, 2);
  add({40, 60, 20, 20}, 1, 3);
  add({50, 100, 100, 90}, 0, 0);
  add({0, 0, kSide, 24}, 1, 0);
  const auto pictureWith = [&](int lanes) {
    Decoding decoding(kSide, kSide, 32, lanes);
    EXPECT_EQ(decoding.decode(rects), std::vector<int32_t>(rects.size() + 1, 0)) << lanes << " lanes";
    return decoding.picture();
  };
  const std::vector<uint32_t> serial = pictureWith(0);
  EXPECT_EQ(differing(pictureWith(1), serial), 0u);
  EXPECT_EQ(differing(pictureWith(3), serial), 0u);
}

// Which rectangles wait for a lane, seen with the frame buffer's mutex held
// while they are decoded: one decoded on the session thread is in the
// picture when its decode returns, one handed to a lane only after the
// finish. Only JPEG rectangles larger than the inline size are handed over.
TEST(TightLanes, OnlyLargeJpegRectanglesAreHandedToALane) {
  constexpr int kWidth = 128;
  constexpr int kHeight = 64;
  static_assert(64 * kHeight <= RFBDecoderTight::kInlinePixels && kWidth * kHeight > RFBDecoderTight::kInlinePixels);
  TightEncoder encoder(32);
  const auto jpegOf = [&](int width) { return encoder.jpeg(pictureOf(width, kHeight, 0, 5), width, kHeight, 80); };
  const struct {
    const char* name;
    int width;
    Bytes payload;
    bool drawnInPlace;
  } cases[] = {
      {"small JPEG", 64, jpegOf(64), true},
      {"large JPEG", kWidth, jpegOf(kWidth), false},
      {"large zlib rectangle", kWidth,
       encoder.basic(pictureOf(kWidth, kHeight, 0, 6), kWidth, kHeight, Filter::kNone, {}), true},
  };
  const std::vector<uint32_t> blank = Decoding(kWidth, kHeight, 32, 0).picture();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Rect> rects = {{{0, 0, c.width, kHeight}, c.payload}};
    Decoding serial(kWidth, kHeight, 32, 0);
    ASSERT_EQ(serial.decode(rects), (std::vector<int32_t>{0, 0}));
    Decoding parallel(kWidth, kHeight, 32, 2);
    std::vector<uint32_t> shownBeforeFinish;
    EXPECT_EQ(parallel.decode(rects, &shownBeforeFinish), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(differing(parallel.picture(), serial.picture()), 0u);
    EXPECT_EQ(differing(shownBeforeFinish, c.drawnInPlace ? serial.picture() : blank), 0u);
  }
}

// A JPEG decoder's failure is answered by a later decode or the finish, the
// rectangles queued beside it are still drawn, and the next update decodes.
TEST(TightLanes, AFailedJpegOnALaneReachesTheCallerAndTheOthersAreDrawn) {
  constexpr int kWidth = 96;
  constexpr int kHeight = 64;
  static_assert(kWidth * kHeight > RFBDecoderTight::kInlinePixels);
  TightEncoder encoder(32);
  const std::vector<uint32_t> a = pictureOf(kWidth, kHeight, 0, 21);
  const std::vector<uint32_t> b = pictureOf(kWidth, kHeight, 0, 22);
  Bytes corrupt = encoder.jpeg(a, kWidth, kHeight, 80);
  for (size_t i = 4; i < 40; ++i) corrupt[i] ^= 0x5A;
  const std::vector<Rect> rects = {{{0, 0, kWidth, kHeight}, corrupt},
                                   {{0, kHeight, kWidth, kHeight}, encoder.jpeg(b, kWidth, kHeight, 80)},
                                   {{kWidth, 0, kWidth, kHeight}, encoder.jpeg(a, kWidth, kHeight, 80)}};
  Decoding serial(2 * kWidth, 2 * kHeight, 32, 0);
  serial.decode({rects[1], rects[2]});
  for (int lanes : {1, 3}) {
    SCOPED_TRACE(lanes);
    Decoding parallel(2 * kWidth, 2 * kHeight, 32, lanes);
    const std::vector<int32_t> results = parallel.decode(rects);
    EXPECT_EQ(std::count(results.begin(), results.end(), RFBDecoderTight::kBadData), 1);
    if (results.back() == RFBDecoderTight::kBadData) {
      // Reported by the finish: every rectangle was read and the others drawn.
      EXPECT_EQ(parallel.region({0, kHeight, kWidth, kHeight}), serial.region({0, kHeight, kWidth, kHeight}));
      EXPECT_EQ(parallel.region({kWidth, 0, kWidth, kHeight}), serial.region({kWidth, 0, kWidth, kHeight}));
    }
    // The failure is answered once; the decoder goes on.
    EXPECT_EQ(parallel.decode({rects[1]}), (std::vector<int32_t>{0, 0}));
  }
}

// A stream that ends in the middle of a rectangle while earlier ones are on
// lanes: the read's failure comes back (a rectangle whose last byte is taken
// from what follows fails on its lane instead, answered by the finish), the
// finish waits for what was handed out and nothing hangs; the picture is the
// serial one.
TEST(TightLanes, AStreamCutOffMidDispatchEndsWithTheSerialPicture) {
  constexpr int kSide = 128;
  TightEncoder encoder(32);
  std::vector<Rect> rects;
  for (int i = 0; i < 4; ++i) {
    const std::vector<uint32_t> pixels = pictureOf(64, 64, i % 2 ? 30 : 0, 30 + i);
    TightEncoder::Options options;
    options.stream = i;
    const ZIntRect rect{64 * (i % 2), 64 * (i / 2), 64, 64};
    rects.push_back({rect, i == 2 ? encoder.jpeg(pixels, 64, 64, 80)
                                  : encoder.basic(pixels, 64, 64, i % 2 ? Filter::kPalette : Filter::kNone, options)});
  }
  const std::vector<uint32_t> last = pictureOf(kSide, 32, 0, 40);
  const Bytes lastJpeg = encoder.jpeg(last, kSide, 32, 80);
  TightEncoder::Options options;
  const Bytes lastBasic = encoder.basic(last, kSide, 32, Filter::kNone, options);
  for (const Bytes& whole : {lastJpeg, lastBasic}) {
    for (size_t keep : {size_t{1}, size_t{2}, whole.size() / 2, whole.size() - 1}) {
      SCOPED_TRACE(keep);
      std::vector<Rect> cut = rects;
      cut.push_back({{0, 48, kSide, 32}, Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(keep))});
      Decoding serial(kSide, kSide, 32, 0);
      const std::vector<int32_t> serialResults = serial.decode(cut);
      ASSERT_NE(serialResults[rects.size()], 0);
      const auto failures = [](const std::vector<int32_t>& results) {
        std::vector<int32_t> codes;
        std::copy_if(results.begin(), results.end(), std::back_inserter(codes), [](int32_t r) { return r != 0; });
        return codes;
      };
      for (int lanes : {1, 3}) {
        Decoding parallel(kSide, kSide, 32, lanes);
        EXPECT_EQ(failures(parallel.decode(cut)), failures(serialResults)) << lanes << " lanes";
        EXPECT_EQ(differing(parallel.picture(), serial.picture()), 0u) << lanes << " lanes";
      }
    }
  }
}

}  // namespace

// --- Steady decoding allocates nothing: counted through the sanitizer
// allocator's hooks, on every thread while the count is open; a build
// without a sanitizer skips the test.

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*)) __attribute__((weak));

namespace {

std::atomic<bool> gCounting{false};
std::atomic<int> gAllocations{0};

void countAllocation(const volatile void*, size_t) {
  if (gCounting) ++gAllocations;
}
void ignoreFree(const volatile void*) {}

TEST(TightAllocation, SteadyRoundsOfRectanglesAllocateNothing) {
  if (!__sanitizer_install_malloc_and_free_hooks) GTEST_SKIP() << "no sanitizer allocator to count with";
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree) != 0;
  ASSERT_TRUE(installed);
  for (int lanes : {0, 2}) {
    SCOPED_TRACE(lanes);
    TightEncoder encoder(32);
    // A lane holds the buffers of several rectangles in turn: the rounds
    // before the counted one grow them all.
    constexpr int kWarmRounds = 12;
    std::vector<Rect> round;
    for (int pass = 0; pass <= kWarmRounds; ++pass) {
      TightEncoder::Options options;
      for (int i = 0; i < 4; ++i) {
        options.stream = i;
        const std::vector<uint32_t> pixels = pictureOf(64, 32, i == 1 ? 2 : i == 2 ? 200 : 0, 10 + i);
        const Filter filter = i == 1 || i == 2 ? Filter::kPalette : i == 3 ? Filter::kGradient : Filter::kNone;
        round.push_back({{0, i * 32, 64, 32}, encoder.basic(pixels, 64, 32, filter, options)});
      }
      round.push_back({{64, 0, 64, 128}, encoder.fill(0x808080)});
    }
    std::string bytes;
    for (const Rect& r : round) bytes += text(r.payload);
    ZSmartPtr<ScriptedInputStream> stream = ScriptedInputStream::create({{0, bytes}, {-103, ""}});
    Decoding decoding(128, 128, 32, lanes);
    ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(stream.get()));
    decoding.readFrom(source.get());
    RFBPixelFormat format;
    const size_t half = round.size() / (kWarmRounds + 1) * kWarmRounds;
    for (size_t i = 0; i < half; ++i) ASSERT_EQ(decoding.decoder().decode(round[i].rect, format), 0);
    ASSERT_EQ(decoding.decoder().finish(), 0);
    gAllocations = 0;
    gCounting = true;
    for (size_t i = half; i < round.size(); ++i) EXPECT_EQ(decoding.decoder().decode(round[i].rect, format), 0);
    EXPECT_EQ(decoding.decoder().finish(), 0);
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
  }
}

}  // namespace
