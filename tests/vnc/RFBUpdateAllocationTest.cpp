// A running session's updates allocate nothing: once the decoders exist and
// the buffers have grown, an update of many rectangles of every built
// encoding, CopyRect and the pointer position included, makes no heap
// allocation on the session thread. Counted through the sanitizer
// allocator's hooks (every malloc and operator new), for the current thread
// only while a count is open; a build without a sanitizer skips the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/vnc/MRFBClientDelegate.h"
#include "app/vnc/RFBClient.h"
#include "tests/fakerfb/FakeRFBZlibEncoders.h"
#include "tests/foundation/StreamTestSupport.h"
#include "tests/vnc/RFBSceneStandIns.h"
#include "tests/vnc/RFBServerMessageSupport.h"

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*)) __attribute__((weak));

namespace {

thread_local bool tCounting = false;
thread_local int tAllocations = 0;

void countAllocation(const volatile void*, size_t) {
  if (tCounting) ++tAllocations;
}
void ignoreFree(const volatile void*) {}

// Big-endian server bytes.
struct Writer {
  std::string bytes;
  Writer& u8(uint32_t v) {
    bytes.push_back(static_cast<char>(v));
    return *this;
  }
  Writer& u16(uint32_t v) { return u8(v >> 8).u8(v); }
  Writer& u32(uint32_t v) { return u16(v >> 16).u16(v); }
  Writer& zeros(size_t n) {
    bytes.append(n, '\0');
    return *this;
  }
  Writer& rect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, int32_t encoding) {
    return u16(x).u16(y).u16(w).u16(h).u32(static_cast<uint32_t>(encoding));
  }
  Writer& bytesOf(const fakerfb::Bytes& more) {
    bytes.append(more.begin(), more.end());
    return *this;
  }
};

// Hears every report and does nothing, as a session's handler that only
// posts would.
class QuietDelegate : public ZObject, public MRFBClientDelegate {
 public:
  static constexpr char kClassName[] = "QuietDelegate";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<QuietDelegate, ZObject, MRFBClientDelegate>(this, name); }
};

// Forty rectangles: Raw, RRE, CoRRE, Hextile (a raw tile, a background
// tile with a coloured subrectangle), CopyRect, and a pointer position.
std::string update() {
  Writer w;
  w.u8(0).u8(0).u16(41);
  for (int i = 0; i < 8; ++i) {
    w.rect(i * 4, 0, 4, 4, 0).zeros(64);
    w.rect(0, 8, 16, 8, 2).u32(1).u32(0x00112233).u32(0x00445566).u16(1).u16(1).u16(4).u16(4);
    w.rect(16, 8, 8, 8, 4).u32(1).u32(0x00112233).u32(0x00445566).u8(1).u8(1).u8(4).u8(4);
    w.rect(0, 16, 32, 16, 5).u8(1).zeros(16 * 16 * 4);
    w.u8(2 | 8 | 16).u32(0x00778899).u8(1).u32(0x00AABBCC).u8(0x11).u8(0x33);
    w.rect(32, 0, 16, 16, 1).u16(0).u16(0);
  }
  w.rect(5, 5, 0, 0, -232);
  return w.bytes;
}

// An engine reading the scripted server bytes into a 64 × 48 frame buffer at
// 32 bits per pixel.
class SteadySession {
 public:
  explicit SteadySession(const std::string& bytes) {
    input = ScriptedInputStream::create({{0, bytes}, {-103, ""}});
    input->setTimeout(1);
    output = RecordingOutputStream::create();
    layer = vnc_test::frameBufferLayer();
    resized = layer->frameBuffer()->resize(64, 48);
    renderer = ZSmartPtr<HeadlessRenderer>(new HeadlessRenderer());
    client =
        ZSmartPtr<RFBClient>(new RFBClient(3, 2, layer->frameBuffer().get(), layer.get(), renderer.get(), nullptr));
    client->attachStreams(input.get(), output.get());
    delegate = ZSmartPtr<QuietDelegate>(new QuietDelegate());
    client->setDelegate(delegate.get());
    pixelFormatSet = client->setPixelFormat(32);
    encodingsSet = client->setEncodings(vnc_test::everyEncoding().get(), false);
  }
  ~SteadySession() {
    client->setDelegate(nullptr);
    client->stop();
  }
  // One server message read with the allocation count open.
  int32_t readCounted() {
    tCounting = true;
    const int32_t result = client->readServerMessage(nullptr, nullptr);
    tCounting = false;
    return result;
  }

  ZSmartPtr<ScriptedInputStream> input;
  ZSmartPtr<RecordingOutputStream> output;
  ZSmartPtr<HeadlessLayer> layer;
  ZSmartPtr<HeadlessRenderer> renderer;
  ZSmartPtr<RFBClient> client;
  ZSmartPtr<QuietDelegate> delegate;
  int32_t resized = 0;
  int32_t pixelFormatSet = 0;
  int32_t encodingsSet = 0;
};

bool installHooks() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree) != 0;
  return installed;
}

TEST(RFBUpdateAllocation, ASteadyUpdateAllocatesNothing) {
  if (!__sanitizer_install_malloc_and_free_hooks) GTEST_SKIP() << "no sanitizer allocator to count with";
  ASSERT_TRUE(installHooks());
  const std::string one = update();
  SteadySession session(one + one + one);
  ASSERT_EQ(session.resized, 0);
  ASSERT_EQ(session.pixelFormatSet, 0);
  ASSERT_EQ(session.encodingsSet, 0);
  // The first update makes the decoders and grows the buffers, which the
  // count sees.
  ASSERT_EQ(session.readCounted(), 0);
  EXPECT_GT(tAllocations, 0);
  ASSERT_EQ(session.client->readServerMessage(nullptr, nullptr), 0);
  tAllocations = 0;
  ASSERT_EQ(session.readCounted(), 0);
  EXPECT_EQ(tAllocations, 0);
  EXPECT_EQ(session.client->paintCounts(0).rectangles, 24u);
  EXPECT_EQ(session.client->paintCounts(5).pixels, 3u * 8 * 32 * 16);
}

// The compressed encodings continue their streams from update to update, so
// each update is written by the same encoders: Zlib, ZlibHex (compressed raw
// and body tiles, a plain tile), ZRLE (runs and a packed palette) and the
// Mac kinds 1000 to 1002.
class ZlibFamilyUpdates {
 public:
  std::string next() {
    Writer w;
    w.u8(0).u8(0).u16(9);
    w.rect(0, 0, 16, 8, 6).bytesOf(fakerfb::lengthPrefixed(m_zlib.push(fakerfb::Bytes(16 * 8 * 4, ++m_round))));
    w.rect(16, 0, 16, 16, 8).bytesOf(m_hex.compressedRawTile(std::vector<uint32_t>(256, m_round), 4));
    const uint32_t background = 0x00102030;
    w.rect(32, 0, 20, 16, 8)
        .bytesOf(m_hex.hextileTile(true, &background, nullptr, {{1, 1, 4, 4, true, 0x00405060}}, 4))
        .bytesOf(m_hex.hextileTile(false, nullptr, nullptr, {{0, 0, 2, 2}}, 4));
    w.rect(0, 16, 64, 32, 16)
        .bytesOf(fakerfb::lengthPrefixed(m_zrle.push(fakerfb::zrle::plainRuns({{m_round, 2048}}, 4))));
    w.rect(0, 0, 8, 8, 16).bytesOf(fakerfb::lengthPrefixed(
        m_zrle.push(fakerfb::zrle::packed({1, 2, 3, 4, 5}, std::vector<uint8_t>(64, 4), 8, 4))));
    w.rect(0, 8, 9, 3, 1000)
        .bytesOf(fakerfb::lengthPrefixed(m_mono.push(fakerfb::monoRows(std::vector<uint8_t>(27, 1), 9, 3))));
    w.rect(9, 8, 5, 2, 1001)
        .bytesOf(fakerfb::lengthPrefixed(m_grey.push(fakerfb::grey4Rows(std::vector<uint8_t>(10, 7), 5, 2))));
    w.rect(14, 8, 3, 1, 1002)
        .bytesOf(fakerfb::lengthPrefixed(m_colour.push(fakerfb::bigEndian555({0x7C00, 0x3E0, 0x1F}))));
    w.rect(5, 5, 0, 0, -232);
    return w.bytes;
  }

 private:
  uint8_t m_round = 0;
  fakerfb::DeflateStream m_zlib, m_zrle, m_mono, m_grey, m_colour;
  fakerfb::ZlibHexWriter m_hex;
};

TEST(RFBUpdateAllocation, ASteadyZlibFamilyUpdateAllocatesNothing) {
  if (!__sanitizer_install_malloc_and_free_hooks) GTEST_SKIP() << "no sanitizer allocator to count with";
  ASSERT_TRUE(installHooks());
  ZlibFamilyUpdates updates;
  const std::string first = updates.next(), second = updates.next(), third = updates.next();
  SteadySession session(first + second + third);
  ASSERT_EQ(session.resized, 0);
  ASSERT_EQ(session.pixelFormatSet, 0);
  ASSERT_EQ(session.encodingsSet, 0);
  ASSERT_EQ(session.client->readServerMessage(nullptr, nullptr), 0);
  ASSERT_EQ(session.client->readServerMessage(nullptr, nullptr), 0);
  tAllocations = 0;
  ASSERT_EQ(session.readCounted(), 0);
  EXPECT_EQ(tAllocations, 0);
  for (int32_t encoding : {6, 8, 16, 1000, 1001, 1002})
    EXPECT_EQ(session.client->paintCounts(encoding).rectangles, encoding == 8 || encoding == 16 ? 6u : 3u) << encoding;
  // The last update's runs, in its own colour.
  uint32_t corner = 0;
  std::memcpy(&corner, session.layer->frameBuffer()->bitmap()->rowPointer(47) + 63 * 4, 4);
  EXPECT_EQ(corner & 0xFFFFFF, 3u);
}

// A region list's header holds a record count and a size, not a rectangle:
// the engine leaves its checks to the records, and those mark what they drew.
TEST(RFBUpdateRegions, RegionListHeaderIsNotARectangle) {
  std::vector<fakerfb::RegionRecord> records(4, fakerfb::RegionRecord{0, 0, 1, 1, 0x7});
  records.push_back(fakerfb::RegionRecord{60, 40, 4, 8, 0xFFFF0005, {0x00ABCDEF}});
  const fakerfb::RegionList list = fakerfb::regionList(records, 4);
  ASSERT_GT(list.y, 48);
  Writer w;
  w.u8(0).u8(0).u16(1).rect(list.x, list.y, list.width, 0, static_cast<int32_t>(0xFFFF0008)).bytesOf(list.payload);
  SteadySession session(w.bytes);
  ASSERT_EQ(session.client->readServerMessage(nullptr, nullptr), 0);
  const ZSmartPtr<RFBFramebuffer> frameBuffer = session.layer->frameBuffer();
  uint32_t pixel = 0;
  std::memcpy(&pixel, frameBuffer->bitmap()->rowPointer(47) + 63 * 4, 4);
  EXPECT_EQ(pixel & 0xFFFFFF, 0xABCDEFu);
  const ZIntRect dirty = frameBuffer->dirtyRect();
  EXPECT_EQ(dirty.x, 60);
  EXPECT_EQ(dirty.y, 40);
  EXPECT_EQ(dirty.width, 4);
  EXPECT_EQ(dirty.height, 8);
}

}  // namespace
