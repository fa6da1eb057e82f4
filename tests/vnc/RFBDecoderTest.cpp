// The plain rectangle decoders on scripted payloads at 8, 16 and 32 bits per
// pixel. The expected picture is painted independently here from what each
// script says, and every decode must consume exactly its payload: a sentinel
// byte after it must still be the next byte of the stream.

#include "app/vnc/RFBDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/screen/RFBFramebuffer.h"
#include "app/vnc/RFBDecoderHextile.h"
#include "app/vnc/RFBDecoderRRE.h"
#include "app/vnc/RFBDecoderRaw.h"
#include "app/vnc/RFBNetworkSource.h"
#include "graphics2d/ZBitmap.h"
#include "network/ZSocketStream.h"
#include "tests/foundation/StreamTestSupport.h"
#include "tests/network/SocketTestSupport.h"

namespace {

constexpr uint8_t kSentinel = 0xA5;
constexpr int64_t kWidth = 40;
constexpr int64_t kHeight = 36;

// A server's bytes, written field by field.
struct Wire {
  std::string bytes;
  uint32_t pixelBytes = 4;
  Wire& u8(uint32_t v) {
    bytes.push_back(static_cast<char>(v));
    return *this;
  }
  Wire& be16(uint32_t v) { return u8(v >> 8).u8(v); }
  Wire& be32(uint32_t v) { return be16(v >> 16).be16(v); }
  Wire& pixel(uint32_t v) {
    for (uint32_t i = 0; i < pixelBytes; ++i) u8(v >> (8 * i));
    return *this;
  }
};

// What the frame buffer should hold, as wire pixel values.
struct Picture {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kWidth * kHeight, 0);
  void fill(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t value) {
    for (int64_t row = y; row < y + h && row < kHeight; ++row) {
      for (int64_t column = x; column < x + w && column < kWidth; ++column) pixels[row * kWidth + column] = value;
    }
  }
};

// A wire pixel as the frame buffer stores it: 32- and 16-bit pixels go into a
// frame buffer of their own layout unchanged; BGR233 is widened (0xFF gives
// E0 E0 C0) and kept in the RGB565 frame buffer the session gives 8-bit
// sessions.
uint32_t stored(uint32_t pixelBytes, uint32_t value) {
  if (pixelBytes != 1) return value;
  const uint32_t red = (value & 7) << 5;
  const uint32_t green = ((value >> 3) & 7) << 5;
  const uint32_t blue = (value >> 6) << 6;
  return (red >> 3) << 11 | (green >> 2) << 5 | blue >> 3;
}

uint32_t mask(uint32_t pixelBytes) { return pixelBytes == 4 ? 0xFFFFFFFFu : (1u << (8 * pixelBytes)) - 1; }

class Session {
 public:
  explicit Session(uint32_t pixelBytes, RFBDecoder* decoder) : m_pixelBytes(pixelBytes), m_decoder(decoder) {
    m_frameBuffer = ZSmartPtr<RFBFramebuffer>(new RFBFramebuffer(0));
    m_frameBuffer->setPixelFormat(pixelBytes == 4 ? kZBitmapFormatBGRA32 : kZBitmapFormatRGB565);
    m_frameBuffer->resize(kWidth, kHeight);
    m_format.bitsPerPixel = static_cast<uint8_t>(pixelBytes * 8);
    // A known picture to start from.
    const uint32_t start = 0x5A5A5A5A & mask(pixelBytes);
    const ZIntRect all{0, 0, kWidth, kHeight};
    if (pixelBytes == 1) m_frameBuffer->fillRect8(reinterpret_cast<const uint8_t*>(&start), all);
    if (pixelBytes == 2) m_frameBuffer->fillRect16(&start, all);
    if (pixelBytes == 4) m_frameBuffer->fillRect(&start, all);
    m_expected.fill(0, 0, kWidth, kHeight, start);
  }

  Wire wire() const { return Wire{{}, m_pixelBytes}; }

  // Decodes the rectangle from the payload followed by the sentinel, and
  // checks that the sentinel was left. With a segment size the stream hands
  // the bytes out in reads of that size.
  int32_t decode(const Wire& payload, const ZIntRect& rect, int32_t bitsPerPixel = -1, size_t segment = 0) {
    const std::string bytes = payload.bytes + static_cast<char>(kSentinel);
    ZSmartPtr<ScriptedInputStream> stream = ScriptedInputStream::create(
        segment ? scriptedSegments(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), segment)
                : std::vector<ScriptedRead>{{0, bytes}, {-103, ""}});
    stream->setTimeout(1);
    m_source = ZSmartPtr<RFBNetworkSource>(new RFBNetworkSource(stream.get()));
    m_decoder->attach(m_source.get(), m_frameBuffer.get());
    RFBPixelFormat format = m_format;
    if (bitsPerPixel >= 0) format.bitsPerPixel = static_cast<uint8_t>(bitsPerPixel);
    return m_decoder->decode(rect, format);
  }
  bool nextByteIs(uint8_t expected) {
    uint8_t next = 0;
    return m_source->readExactly(&next, 1) == 0 && next == expected;
  }
  bool sentinelIsNext() { return nextByteIs(kSentinel); }

  Picture& expected() { return m_expected; }
  void expectPicture() {
    ZBitmap* bitmap = m_frameBuffer->bitmap();
    const int64_t size = m_pixelBytes == 4 ? 4 : 2;
    int64_t wrong = 0;
    for (int64_t y = 0; y < kHeight; ++y) {
      for (int64_t x = 0; x < kWidth; ++x) {
        uint32_t actual = 0;
        std::memcpy(&actual, bitmap->rowPointer(y) + x * size, size);
        const uint32_t want = stored(m_pixelBytes, m_expected.pixels[y * kWidth + x]);
        if (actual != want && wrong++ < 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << actual << ", want " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }

 private:
  const uint32_t m_pixelBytes;
  ZSmartPtr<RFBDecoder> m_decoder;
  ZSmartPtr<RFBFramebuffer> m_frameBuffer;
  ZSmartPtr<RFBNetworkSource> m_source;
  RFBPixelFormat m_format;
  Picture m_expected;
};

// A different value for every position, within the pixel's size.
uint32_t patternAt(uint32_t pixelBytes, int64_t x, int64_t y) {
  return static_cast<uint32_t>((x * 0x9E3779B1u) ^ (y * 0x85EBCA77u) ^ 0x3C) & mask(pixelBytes);
}

class RFBDecoderSizes : public testing::TestWithParam<uint32_t> {};

TEST_P(RFBDecoderSizes, RawDrawsItsRowsAtTheRectangle) {
  const uint32_t p = GetParam();
  Session session(p, new RFBDecoderRaw());
  Wire wire = session.wire();
  for (int64_t y = 0; y < 4; ++y) {
    for (int64_t x = 0; x < 5; ++x) {
      wire.pixel(patternAt(p, x, y));
      session.expected().fill(3 + x, 2 + y, 1, 1, patternAt(p, x, y));
    }
  }
  ASSERT_EQ(session.decode(wire, {3, 2, 5, 4}), 0);
  EXPECT_TRUE(session.sentinelIsNext());
  session.expectPicture();
  // An empty rectangle reads nothing.
  ASSERT_EQ(session.decode(session.wire(), {7, 7, 0, 3}), 0);
  EXPECT_TRUE(session.sentinelIsNext());
  session.expectPicture();
}

// RRE and CoRRE: background, then the subrectangles in order, the later over
// the earlier, up to the rectangle's edges.
TEST_P(RFBDecoderSizes, RREAndCoRREFillTheBackgroundThenEachSubrectangle) {
  const uint32_t p = GetParam();
  struct Sub {
    uint32_t pixel, x, y, w, h;
  };
  const Sub subs[] = {{0x11, 0, 0, 2, 2}, {0x22, 1, 1, 3, 2}, {0x33, 6, 4, 4, 4}, {0x44, 9, 0, 1, 1}};
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "CoRRE" : "RRE");
    Session session(p, compact ? static_cast<RFBDecoder*>(new RFBDecoderCoRRE()) : new RFBDecoderRRE());
    const ZIntRect rect{20, 10, 10, 8};
    Wire wire = session.wire();
    wire.be32(4).pixel(0x77);
    session.expected().fill(rect.x, rect.y, rect.width, rect.height, 0x77);
    for (const Sub& s : subs) {
      wire.pixel(s.pixel);
      if (compact) {
        wire.u8(s.x).u8(s.y).u8(s.w).u8(s.h);
      } else {
        wire.be16(s.x).be16(s.y).be16(s.w).be16(s.h);
      }
      session.expected().fill(rect.x + s.x, rect.y + s.y, s.w, s.h, s.pixel);
    }
    ASSERT_EQ(session.decode(wire, rect), 0);
    EXPECT_TRUE(session.sentinelIsNext());
    session.expectPicture();
    // No subrectangles: the background only.
    Wire empty = session.wire();
    empty.be32(0).pixel(0x66);
    session.expected().fill(0, 0, 4, 4, 0x66);
    ASSERT_EQ(session.decode(empty, {0, 0, 4, 4}), 0);
    EXPECT_TRUE(session.sentinelIsNext());
    session.expectPicture();
  }
}

// 20 × 20 from (2, 3) is four tiles: 16 × 16, 4 × 16, 16 × 4, 4 × 4. Each is
// raw here, so any other cut or order reads the pixels into the wrong places.
// A raw tile is drawn from wherever its bytes are, whole in the read-ahead
// buffer or split across reads: every segment size gives the same picture.
TEST_P(RFBDecoderSizes, HextileCutsTilesRowByRowAndLeavesTheRestToTheLastOnes) {
  const uint32_t p = GetParam();
  for (size_t segment : {size_t{0}, size_t{1}, size_t{100}, size_t{700}}) {
    SCOPED_TRACE(segment);
    Session session(p, new RFBDecoderHextile());
    Wire wire = session.wire();
    const ZIntRect tiles[] = {{2, 3, 16, 16}, {18, 3, 4, 16}, {2, 19, 16, 4}, {18, 19, 4, 4}};
    for (const ZIntRect& tile : tiles) {
      wire.u8(RFBDecoderHextile::kRaw);
      for (int64_t y = tile.y; y < tile.y + tile.height; ++y) {
        for (int64_t x = tile.x; x < tile.x + tile.width; ++x) {
          wire.pixel(patternAt(p, x, y));
          session.expected().fill(x, y, 1, 1, patternAt(p, x, y));
        }
      }
    }
    ASSERT_EQ(session.decode(wire, {2, 3, 20, 20}, -1, segment), 0);
    EXPECT_TRUE(session.sentinelIsNext());
    session.expectPicture();
  }
}

// Background and foreground carry over across tiles and rectangles; a raw
// tile ignores its other bits and keeps both; the last coloured
// subrectangle's pixel becomes the foreground.
TEST_P(RFBDecoderSizes, HextileCarriesBackgroundAndForegroundOver) {
  const uint32_t p = GetParam();
  Session session(p, new RFBDecoderHextile());
  Picture& want = session.expected();
  Wire wire = session.wire();
  // Tile (0, 0): background 0x21, foreground 0x42, one plain subrectangle
  // at (1, 2) of 3 × 4.
  wire.u8(RFBDecoderHextile::kBackgroundSpecified | RFBDecoderHextile::kForegroundSpecified |
          RFBDecoderHextile::kAnySubrects)
      .pixel(0x21)
      .pixel(0x42)
      .u8(1)
      .u8(0x12)
      .u8(0x23);
  want.fill(0, 0, 16, 16, 0x21);
  want.fill(1, 2, 3, 4, 0x42);
  // Tile (16, 0): nothing specified, the background of the tile before.
  wire.u8(0);
  want.fill(16, 0, 16, 16, 0x21);
  // Tile (32, 0), 8 wide: raw with other bits set; the bits are ignored.
  wire.u8(RFBDecoderHextile::kRaw | RFBDecoderHextile::kBackgroundSpecified | RFBDecoderHextile::kAnySubrects);
  for (int64_t y = 0; y < 16; ++y) {
    for (int64_t x = 32; x < 40; ++x) {
      wire.pixel(patternAt(p, x, y));
      want.fill(x, y, 1, 1, patternAt(p, x, y));
    }
  }
  // Tile (0, 16): coloured subrectangles; the second one's pixel is the new
  // foreground. The last ends at the tile's corner.
  wire.u8(RFBDecoderHextile::kAnySubrects | RFBDecoderHextile::kSubrectsColoured)
      .u8(2)
      .pixel(0x13)
      .u8(0x00)
      .u8(0x00)
      .pixel(0x35)
      .u8(0xFF)
      .u8(0x00);
  want.fill(0, 16, 16, 16, 0x21);
  want.fill(0, 16, 1, 1, 0x13);
  want.fill(15, 31, 1, 1, 0x35);
  // Tile (16, 16): subrectangles without colour draw in 0x35.
  wire.u8(RFBDecoderHextile::kAnySubrects).u8(1).u8(0x00).u8(0x10);
  want.fill(16, 16, 16, 16, 0x21);
  want.fill(16, 16, 2, 1, 0x35);
  // Tile (32, 16): a new background only.
  wire.u8(RFBDecoderHextile::kBackgroundSpecified).pixel(0x55);
  want.fill(32, 16, 8, 16, 0x55);
  ASSERT_EQ(session.decode(wire, {0, 0, 40, 32}), 0);
  EXPECT_TRUE(session.sentinelIsNext());
  session.expectPicture();

  // The next rectangle starts with both as the last one left them.
  Wire next = session.wire();
  next.u8(RFBDecoderHextile::kAnySubrects).u8(1).u8(0x11).u8(0x00);
  want.fill(0, 32, 4, 4, 0x55);
  want.fill(1, 33, 1, 1, 0x35);
  ASSERT_EQ(session.decode(next, {0, 32, 4, 4}), 0);
  EXPECT_TRUE(session.sentinelIsNext());
  session.expectPicture();
}

// Hextile tiles are parsed where they lie in the read-ahead buffer when all
// their bytes are there, and read piece by piece otherwise; a stream split
// at every size, down to single bytes (each tile then read piece by piece),
// gives the picture and the code of the stream in one read, for every kind
// of tile, batches filled and not, and streams cut at any byte.
TEST_P(RFBDecoderSizes, HextileGivesThePictureOfOneReadFromAnyPieces) {
  const uint32_t p = GetParam();
  constexpr int64_t kBigWidth = 100, kBigHeight = 70;
  // 6 × 5 tiles, the last column 10 wide and the last row 2 high.
  const ZIntRect rect{3, 2, 90, 66};
  Wire wire{{}, p};
  uint32_t random = 12345;
  const auto next = [&random](uint32_t below) {
    random = random * 1103515245u + 12345u;
    return (random >> 8) % below;
  };
  for (int64_t y = rect.y; y < rect.y + rect.height; y += 16) {
    for (int64_t x = rect.x; x < rect.x + rect.width; x += 16) {
      const int64_t w = std::min<int64_t>(16, rect.x + rect.width - x), h = std::min<int64_t>(16, rect.y + rect.height - y);
      const uint8_t subencoding = static_cast<uint8_t>(next(32));
      wire.u8(subencoding);
      if (subencoding & RFBDecoderHextile::kRaw) {
        for (int64_t i = 0; i < w * h; ++i) wire.pixel(next(1u << 24));
        continue;
      }
      if (subencoding & RFBDecoderHextile::kBackgroundSpecified) wire.pixel(next(1u << 24));
      if (subencoding & RFBDecoderHextile::kForegroundSpecified) wire.pixel(next(1u << 24));
      if (!(subencoding & RFBDecoderHextile::kAnySubrects)) continue;
      const uint32_t count = next(40);
      wire.u8(count);
      for (uint32_t i = 0; i < count; ++i) {
        if (subencoding & RFBDecoderHextile::kSubrectsColoured) wire.pixel(next(1u << 24));
        // Anywhere inside the tile.
        const uint32_t sx = next(static_cast<uint32_t>(w)), sy = next(static_cast<uint32_t>(h));
        const uint32_t sw = next(static_cast<uint32_t>(w) - sx) + 1, sh = next(static_cast<uint32_t>(h) - sy) + 1;
        wire.u8(sx << 4 | sy).u8((sw - 1) << 4 | (sh - 1));
      }
    }
  }
  // The code, the picture and, when the stream was whole, whether the
  // sentinel came next.
  struct Outcome {
    int32_t code = 0;
    std::vector<uint8_t> picture;
    bool sentinelNext = false;
  };
  const auto decode = [&](const std::string& bytes, size_t segment) {
    ZSmartPtr<RFBDecoder> decoder(new RFBDecoderHextile());
    ZSmartPtr<RFBFramebuffer> frameBuffer(new RFBFramebuffer(0));
    frameBuffer->setPixelFormat(p == 4 ? kZBitmapFormatBGRA32 : kZBitmapFormatRGB565);
    EXPECT_EQ(frameBuffer->resize(kBigWidth, kBigHeight), 0);
    const uint32_t start = 0x5A5A5A5A & mask(p == 4 ? 4 : 2);
    if (p == 4) frameBuffer->fillRect(&start, {0, 0, kBigWidth, kBigHeight});
    else frameBuffer->fillRect16(&start, {0, 0, kBigWidth, kBigHeight});
    ZSmartPtr<ScriptedInputStream> stream = ScriptedInputStream::create(
        segment ? scriptedSegments(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), segment)
                : std::vector<ScriptedRead>{{0, bytes}, {-103, ""}});
    stream->setTimeout(1);
    ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(stream.get()));
    decoder->attach(source.get(), frameBuffer.get());
    RFBPixelFormat format;
    format.bitsPerPixel = static_cast<uint8_t>(p * 8);
    Outcome outcome;
    outcome.code = decoder->decode(rect, format);
    uint8_t after = 0;
    outcome.sentinelNext = outcome.code == 0 && source->readExactly(&after, 1) == 0 && after == kSentinel;
    ZBitmap* bitmap = frameBuffer->bitmap();
    outcome.picture.assign(bitmap->data(), bitmap->data() + bitmap->dataSize());
    return outcome;
  };
  const std::string whole = wire.bytes + static_cast<char>(kSentinel);
  const Outcome reference = decode(whole, 0);
  ASSERT_EQ(reference.code, 0);
  ASSERT_TRUE(reference.sentinelNext);
  for (size_t segment = 1; segment <= 24; ++segment) {
    const Outcome split = decode(whole, segment);
    ASSERT_EQ(split.code, 0) << "segment " << segment;
    EXPECT_TRUE(split.sentinelNext) << "segment " << segment;
    ASSERT_EQ(split.picture, reference.picture) << "segment " << segment;
  }
  for (size_t segment : {size_t{97}, size_t{1000}, size_t{1025}, size_t{4096}}) {
    ASSERT_EQ(decode(whole, segment).picture, reference.picture) << "segment " << segment;
  }
  // Cut anywhere: the tiles before the cut are drawn, whichever way they
  // were read, and the stream's end is the code.
  for (size_t cut = 0; cut < wire.bytes.size(); cut += cut < 40 ? 1 : 101) {
    const std::string part = wire.bytes.substr(0, cut);
    const Outcome atOnce = decode(part, 0);
    const Outcome bytewise = decode(part, 1);
    ASSERT_EQ(atOnce.code, -103) << "cut " << cut;
    ASSERT_EQ(bytewise.code, -103) << "cut " << cut;
    ASSERT_EQ(atOnce.picture, bytewise.picture) << "cut " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(BytesPerPixel, RFBDecoderSizes, testing::Values(1u, 2u, 4u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                           return std::to_string(info.param * 8) + "bpp";
                         });

// Hostile rectangles: each gives its code and leaves the frame buffer as it
// was outside what was drawn before the failure.
struct HostileCase {
  const char* name;
  int decoder;  // 0 Raw, 1 RRE, 2 CoRRE, 3 Hextile
  ZIntRect rect;
  std::string payload;
  int32_t result;
  bool readsNothing;
  int32_t bitsPerPixel = 32;
};

class RFBDecoderHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(RFBDecoderHostile, GivesItsCodeAndNeverWritesOutsideTheFrameBuffer) {
  const HostileCase& c = GetParam();
  RFBDecoder* decoders[] = {new RFBDecoderRaw(), new RFBDecoderRRE(), new RFBDecoderCoRRE(), new RFBDecoderHextile()};
  ZSmartPtr<RFBDecoder> keep[4];
  for (int i = 0; i < 4; ++i) keep[i] = ZSmartPtr<RFBDecoder>(decoders[i]);
  Session session(4, decoders[c.decoder]);
  Wire wire{c.payload, 4};
  EXPECT_EQ(session.decode(wire, c.rect, c.bitsPerPixel), c.result);
  if (c.readsNothing) {
    EXPECT_TRUE(session.nextByteIs(c.payload.empty() ? kSentinel : static_cast<uint8_t>(c.payload[0])));
    session.expectPicture();
  }
}

std::string be32(uint32_t v) { return Wire{}.be32(v).bytes; }

INSTANTIATE_TEST_SUITE_P(
    Cases, RFBDecoderHostile,
    testing::Values(
        HostileCase{"rawPastTheRightEdge", 0, {kWidth - 3, 0, 4, 1}, std::string(16, 'x'), -1, true},
        HostileCase{"rawPastTheBottomEdge", 0, {0, kHeight - 1, 1, 2}, std::string(8, 'x'), -1, true},
        HostileCase{"rawAtTheWiresLargest", 0, {65535, 65535, 65535, 65535}, "", -1, true},
        HostileCase{"rreOutside", 1, {kWidth, 0, 1, 1}, be32(0) + "xxxx", -1, true},
        HostileCase{"hextileOutside", 3, {0, kHeight, 16, 1}, "\x00", -1, true},
        HostileCase{"negativeOrigin", 2, {-1, 0, 2, 2}, be32(0) + "xxxx", -1, true},
        // A count whose block would be hundreds of megabytes: refused before
        // anything grows or is read.
        HostileCase{"rreHugeCount", 1, {0, 0, 4, 4}, be32(0x02000000) + "bbbb", -1, false},
        HostileCase{"rreLargestCount", 1, {0, 0, 4, 4}, be32(0xFFFFFFFF) + "bbbb", -1, false},
        HostileCase{"correHugeCount", 2, {0, 0, 4, 4}, be32(0x04000000) + "bbbb", -1, false},
        HostileCase{"pixelSizeOf24", 0, {0, 0, 1, 1}, "xxx", -1000, true, 24},
        HostileCase{"hextilePixelSizeOf24", 3, {0, 0, 1, 1}, "\x01xxx", -1000, true, 24}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// A subrectangle may not end past its rectangle (RRE, CoRRE) or its tile
// (Hextile): such a rectangle fails with -1 and draws nothing of the
// rectangle (RRE, CoRRE) or of the tile (Hextile), read whole ahead or piece
// by piece. One that ends exactly at the edge is drawn.
struct SubrectCase {
  const char* name;
  int decoder;  // 1 RRE, 2 CoRRE, 3 Hextile
  ZIntRect rect;
  uint32_t x, y, w, h;
  bool inside;
};

class RFBDecoderSubrects : public testing::TestWithParam<SubrectCase> {};

TEST_P(RFBDecoderSubrects, OnePastItsRectangleOrTileIsRefused) {
  const SubrectCase& c = GetParam();
  for (size_t segment : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(segment);
    RFBDecoder* decoder = c.decoder == 1   ? static_cast<RFBDecoder*>(new RFBDecoderRRE())
                          : c.decoder == 2 ? static_cast<RFBDecoder*>(new RFBDecoderCoRRE())
                                           : new RFBDecoderHextile();
    Session session(4, decoder);
    Wire wire = session.wire();
    if (c.decoder == 3) {
      wire.u8(RFBDecoderHextile::kBackgroundSpecified | RFBDecoderHextile::kForegroundSpecified |
              RFBDecoderHextile::kAnySubrects)
          .pixel(0x11)
          .pixel(0x22)
          .u8(1)
          .u8(c.x << 4 | c.y)
          .u8((c.w - 1) << 4 | (c.h - 1));
    } else {
      wire.be32(1).pixel(0x11).pixel(0x22);
      if (c.decoder == 2) {
        wire.u8(c.x).u8(c.y).u8(c.w).u8(c.h);
      } else {
        wire.be16(c.x).be16(c.y).be16(c.w).be16(c.h);
      }
    }
    if (c.inside) {
      session.expected().fill(c.rect.x, c.rect.y, c.rect.width, c.rect.height, 0x11);
      session.expected().fill(c.rect.x + c.x, c.rect.y + c.y, c.w, c.h, 0x22);
    }
    EXPECT_EQ(session.decode(wire, c.rect, -1, segment), c.inside ? 0 : RFBDecoder::kMalformed);
    session.expectPicture();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RFBDecoderSubrects,
                         testing::Values(SubrectCase{"rreAtTheCorner", 1, {4, 4, 10, 8}, 6, 4, 4, 4, true},
                                         SubrectCase{"rrePastTheRight", 1, {4, 4, 10, 8}, 6, 4, 5, 4, false},
                                         SubrectCase{"rrePastTheBottom", 1, {4, 4, 10, 8}, 6, 4, 4, 5, false},
                                         // Inside the frame buffer, far past the rectangle.
                                         SubrectCase{"rreFarPast", 1, {0, 0, 4, 4}, 30, 30, 2, 2, false},
                                         SubrectCase{"correAtTheCorner", 2, {4, 4, 10, 8}, 6, 4, 4, 4, true},
                                         SubrectCase{"correPastTheRight", 2, {4, 4, 10, 8}, 9, 0, 2, 1, false},
                                         SubrectCase{"correPastTheBottom", 2, {4, 4, 10, 8}, 0, 7, 1, 2, false},
                                         SubrectCase{"hextileAtTheCorner", 3, {3, 2, 16, 16}, 15, 15, 1, 1, true},
                                         SubrectCase{"hextilePastTheRight", 3, {3, 2, 16, 16}, 15, 0, 2, 1, false},
                                         SubrectCase{"hextilePastTheBottom", 3, {3, 2, 16, 16}, 0, 15, 1, 2, false},
                                         // A tile cut short by its rectangle: its own edges count.
                                         SubrectCase{"hextileNarrowTileAtItsEdge", 3, {3, 2, 6, 5}, 2, 1, 4, 4, true},
                                         SubrectCase{"hextilePastANarrowTile", 3, {3, 2, 6, 5}, 2, 1, 5, 4, false},
                                         SubrectCase{"hextilePastAShortTile", 3, {3, 2, 6, 5}, 2, 1, 4, 5, false}),
                         [](const testing::TestParamInfo<SubrectCase>& info) { return std::string(info.param.name); });

// In a rectangle of several tiles the tiles before a refused one are drawn;
// the refused tile and those after it are not.
TEST(RFBDecoderSubrects, HextileDrawsTheTilesBeforeARefusedOne) {
  Session session(4, new RFBDecoderHextile());
  Wire wire = session.wire();
  wire.u8(RFBDecoderHextile::kBackgroundSpecified).pixel(0x11);
  session.expected().fill(0, 0, 16, 4, 0x11);
  wire.u8(RFBDecoderHextile::kBackgroundSpecified | RFBDecoderHextile::kAnySubrects)
      .pixel(0x33)
      .u8(1)
      .u8(0x00)
      .u8(0x04);
  wire.u8(RFBDecoderHextile::kBackgroundSpecified).pixel(0x44);
  EXPECT_EQ(session.decode(wire, {0, 0, 40, 4}), RFBDecoder::kMalformed);
  session.expectPicture();
}

// A payload cut short ends the rectangle with the stream's code; what was
// drawn before stays, and nothing outside the rectangle changes.
TEST(RFBDecoderTruncated, EachDecoderPassesTheReadErrorUp) {
  struct Case {
    const char* name;
    RFBDecoder* decoder;
    std::string payload;
  };
  const Case cases[] = {
      {"raw", new RFBDecoderRaw(), std::string(15, 'x')},
      {"rreHeader", new RFBDecoderRRE(), be32(1).substr(0, 3)},
      {"rreSubrects", new RFBDecoderRRE(), be32(2) + "bbbb" + std::string(13, 's')},
      {"correSubrects", new RFBDecoderCoRRE(), be32(2) + "bbbb" + std::string(9, 's')},
      {"hextileBackground", new RFBDecoderHextile(), std::string("\x06" "bbbb" "ff", 7)},
      {"hextileSubrects", new RFBDecoderHextile(), std::string("\x08\x03\x00\x00\x11", 5)},
      {"hextileRawTile", new RFBDecoderHextile(), std::string("\x01", 1) + std::string(63, 'r')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<RFBDecoder> decoder(c.decoder);
    ZSmartPtr<RFBFramebuffer> frameBuffer(new RFBFramebuffer(0));
    frameBuffer->setPixelFormat(kZBitmapFormatBGRA32);
    frameBuffer->resize(8, 8);
    const uint32_t start = 0x01020304;
    frameBuffer->fillRect(&start, {0, 0, 8, 8});
    ZSmartPtr<ScriptedInputStream> stream = ScriptedInputStream::create({{0, c.payload}, {-103, ""}});
    stream->setTimeout(1);
    ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(stream.get()));
    decoder->attach(source.get(), frameBuffer.get());
    RFBPixelFormat format;
    EXPECT_EQ(decoder->decode({2, 2, 4, 4}, format), -103);
    for (int64_t y = 0; y < 8; ++y) {
      for (int64_t x = 0; x < 8; ++x) {
        if (x >= 2 && x < 6 && y >= 2 && y < 6) continue;
        uint32_t pixel = 0;
        std::memcpy(&pixel, frameBuffer->bitmap()->rowPointer(y) + 4 * x, 4);
        EXPECT_EQ(pixel, start) << x << ", " << y;
      }
    }
  }
}

// Large Raw rectangles are received straight into the frame buffer, in
// whatever pieces the transport hands out: pieces that end inside a row or
// pixel, waits between them, rows apart in memory or following each other.
// The picture, the pixels around the rectangle and the next byte must be
// those of the plain path, and a stream that ends early gives its code.
// Each case runs over a scripted stream and over a loopback socket, where
// rows apart in memory are received many rows a call.
struct InPlaceCase {
  const char* name;
  uint32_t pixelBytes;
  ZIntRect rect;
  size_t firstRead;   // bytes readable at once, after the header's
  size_t arrival;     // then pieces of this size, each after a wait
  bool truncated;     // the stream ends a row short
};

class RFBDecoderRawInPlace : public testing::TestWithParam<std::tuple<InPlaceCase, bool>> {};

// Sends the pieces from the server's side of a loopback pair, a moment
// apart so that most arrive on their own, then ends the stream.
class PieceSender {
 public:
  PieceSender(ZSocket* socket, std::vector<std::string> pieces)
      : m_socket(socket), m_thread([this, pieces = std::move(pieces)] {
          for (const std::string& piece : pieces) {
            uint64_t done = 0;
            while (done < piece.size()) {
              uint64_t sent = 0;
              const int32_t result = m_socket->send(piece.data() + done, piece.size() - done, &sent, nullptr);
              if (result == kZResultInProgress && m_socket->waitWritable(5) == 0) continue;
              if (result != 0) return;
              done += sent;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
          }
          m_socket->cancel();
        }) {}
  ~PieceSender() { m_thread.join(); }

 private:
  ZSmartPtr<ZSocket> m_socket;
  std::thread m_thread;
};

TEST_P(RFBDecoderRawInPlace, GivesThePlainPathsPictureFromAnyPieces) {
  const auto& [c, overSocket] = GetParam();
  constexpr int64_t kBigWidth = 640, kBigHeight = 72;
  ZSmartPtr<RFBDecoder> decoder(new RFBDecoderRaw());
  ZSmartPtr<RFBFramebuffer> frameBuffer(new RFBFramebuffer(0));
  frameBuffer->setPixelFormat(c.pixelBytes == 4 ? kZBitmapFormatBGRA32 : kZBitmapFormatRGB565);
  ASSERT_EQ(frameBuffer->resize(kBigWidth, kBigHeight), 0);
  const uint32_t start = 0x5A5A5A5A & mask(c.pixelBytes);
  if (c.pixelBytes == 2) frameBuffer->fillRect16(&start, {0, 0, kBigWidth, kBigHeight});
  if (c.pixelBytes == 4) frameBuffer->fillRect(&start, {0, 0, kBigWidth, kBigHeight});

  Wire wire{{}, c.pixelBytes};
  for (int64_t y = 0; y < c.rect.height; ++y)
    for (int64_t x = 0; x < c.rect.width; ++x) wire.pixel(patternAt(c.pixelBytes, x, y));
  ASSERT_GE(wire.bytes.size(), RFBDecoderRaw::kInPlaceBytes);
  const size_t rowBytes = static_cast<size_t>(c.rect.width) * c.pixelBytes;
  std::string bytes = c.truncated ? wire.bytes.substr(0, wire.bytes.size() - rowBytes) : wire.bytes;
  if (!c.truncated) bytes.push_back(static_cast<char>(kSentinel));
  std::vector<std::string> pieces;
  if (c.firstRead > 0) pieces.push_back(bytes.substr(0, c.firstRead));
  for (size_t at = c.firstRead; at < bytes.size(); at += c.arrival) pieces.push_back(bytes.substr(at, c.arrival));

  ZSmartPtr<ZInputStream> stream;
  ConnectedPair pair;
  std::unique_ptr<PieceSender> sender;
  if (overSocket) {
    pair = connectedPair(kZSocketFamilyIPv4);
    ASSERT_TRUE(pair.client && pair.server);
    stream = ZSocketInputStream::create(pair.client.get());
    sender = std::make_unique<PieceSender>(pair.server.get(), pieces);
  } else {
    std::vector<ScriptedRead> reads, arrivals;
    for (size_t index = 0; index < pieces.size(); ++index)
      (index == 0 && c.firstRead > 0 ? reads : arrivals).push_back({0, pieces[index]});
    arrivals.push_back({-103, ""});
    stream = ScriptedInputStream::create(reads, arrivals);
  }
  stream->setTimeout(overSocket ? 5 : 1);
  ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(stream.get()));
  decoder->attach(source.get(), frameBuffer.get());
  RFBPixelFormat format;
  format.bitsPerPixel = static_cast<uint8_t>(c.pixelBytes * 8);
  ASSERT_EQ(decoder->decode(c.rect, format), c.truncated ? -103 : 0);
  if (!c.truncated) {
    uint8_t next = 0;
    EXPECT_EQ(source->readExactly(&next, 1), 0);
    EXPECT_EQ(next, kSentinel);
    EXPECT_EQ(source->totalBytesRead(), wire.bytes.size() + 1);
    EXPECT_EQ(decoder->paintedPixels(0), static_cast<uint64_t>(c.rect.width * c.rect.height));
  }
  int64_t wrong = 0;
  const int64_t rowsWritten = c.truncated ? c.rect.height - 1 : c.rect.height;
  for (int64_t y = 0; y < kBigHeight; ++y) {
    for (int64_t x = 0; x < kBigWidth; ++x) {
      const bool inside = x >= c.rect.x && x < c.rect.x + c.rect.width && y >= c.rect.y && y < c.rect.y + c.rect.height;
      // A cut stream leaves its last row unknown, never anything outside.
      if (inside && y - c.rect.y >= rowsWritten) continue;
      const uint32_t want = inside ? patternAt(c.pixelBytes, x - c.rect.x, y - c.rect.y) : start;
      uint32_t actual = 0;
      std::memcpy(&actual, frameBuffer->bitmap()->rowPointer(y) + x * c.pixelBytes, c.pixelBytes);
      if (actual != want && wrong++ < 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << actual;
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RFBDecoderRawInPlace,
    testing::Combine(
        testing::Values(InPlaceCase{"fullWidth32AllAtOnce", 4, {0, 0, 640, 72}, 1 << 20, 1, false},
                        InPlaceCase{"fullWidth32OddPieces", 4, {0, 4, 640, 60}, 1001, 7919, false},
                        InPlaceCase{"rowsApart32OddPieces", 4, {37, 3, 300, 60}, 5, 3001, false},
                        InPlaceCase{"rowsApart32LargePieces", 4, {1, 1, 600, 70}, 20000, 40001, false},
                        InPlaceCase{"rowsApart32AllAtOnce", 4, {3, 0, 400, 72}, 1 << 20, 1, false},
                        InPlaceCase{"rowsApart32RowPieces", 4, {5, 2, 400, 64}, 1600, 1600, false},
                        InPlaceCase{"fullWidth16OddPieces", 2, {0, 0, 640, 72}, 3, 1279, false},
                        InPlaceCase{"rowsApart16OddPieces", 2, {20, 2, 600, 60}, 12345, 2047, false},
                        InPlaceCase{"rowsApart16PixelSplit", 2, {1, 0, 638, 70}, 1, 1277, false},
                        InPlaceCase{"truncated32", 4, {37, 3, 300, 60}, 999, 4096, true},
                        InPlaceCase{"truncated32RowsApartAllAtOnce", 4, {3, 0, 400, 72}, 1 << 20, 1, true},
                        InPlaceCase{"truncated16", 2, {0, 0, 640, 72}, 0, 65536, true}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<InPlaceCase, bool>>& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "OverSocket" : "Scripted");
    });

TEST(RFBDecoderBase, DispatchesBySizeAndAnswersToItsNames) {
  ZSmartPtr<RFBDecoder> base(new RFBDecoder());
  ZSmartPtr<RFBFramebuffer> frameBuffer(new RFBFramebuffer(0));
  frameBuffer->setPixelFormat(kZBitmapFormatBGRA32);
  frameBuffer->resize(4, 4);
  ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(ScriptedInputStream::create().get()));
  EXPECT_EQ(base->attach(source.get(), frameBuffer.get()), 0);
  RFBPixelFormat format;
  for (uint8_t bits : {8, 16, 32, 0, 24}) {
    format.bitsPerPixel = bits;
    EXPECT_EQ(base->decode({0, 0, 1, 1}, format), RFBDecoder::kUnsupported) << int(bits);
  }
  ZSmartPtr<RFBDecoder> compact(new RFBDecoderCoRRE());
  EXPECT_EQ(compact->castTo(RFBDecoderCoRRE::kClassName), compact.get());
  EXPECT_NE(compact->castTo(RFBDecoder::kClassName), nullptr);
  EXPECT_EQ(compact->castTo(RFBDecoderRRE::kClassName), nullptr);
  EXPECT_STREQ(compact->className(), "RFBDecoderCoRRE");
}

}  // namespace
