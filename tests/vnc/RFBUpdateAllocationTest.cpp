// A running session's updates allocate nothing: once the decoders exist and
// the buffers have grown, an update of many rectangles of every built
// encoding, CopyRect and the pointer position included, makes no heap
// allocation on the session thread. Counted through the sanitizer
// allocator's hooks (every malloc and operator new), for the current thread
// only while a count is open; a build without a sanitizer skips the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/viewer-scene/CYGLFrameBufferLayer.h"
#include "app/vnc/MRFBClientDelegate.h"
#include "app/vnc/RFBClient.h"
#include "tests/foundation/StreamTestSupport.h"
#include "tests/vnc/RFBSceneStandIns.h"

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

TEST(RFBUpdateAllocation, ASteadyUpdateAllocatesNothing) {
  if (!__sanitizer_install_malloc_and_free_hooks) GTEST_SKIP() << "no sanitizer allocator to count with";
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree) != 0;
  ASSERT_TRUE(installed);
  const std::string one = update();
  ZSmartPtr<ScriptedInputStream> input = ScriptedInputStream::create({{0, one + one + one}, {-103, ""}});
  input->setTimeout(1);
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<CYGLFrameBufferLayer> layer = vnc_test::frameBufferLayer();
  ASSERT_EQ(layer->frameBuffer()->resize(64, 48), 0);
  ZSmartPtr<HeadlessRenderer> renderer(new HeadlessRenderer());
  ZSmartPtr<RFBClient> client(new RFBClient(3, 2, layer.get(), renderer.get(), nullptr));
  client->attachStreams(input.get(), output.get());
  ZSmartPtr<QuietDelegate> delegate(new QuietDelegate());
  client->setDelegate(delegate.get());
  ASSERT_EQ(client->setPixelFormat(32), 0);
  // The first update makes the decoders and grows the buffers, which the
  // count sees.
  tCounting = true;
  ASSERT_EQ(client->readServerMessage(nullptr, nullptr), 0);
  tCounting = false;
  EXPECT_GT(tAllocations, 0);
  ASSERT_EQ(client->readServerMessage(nullptr, nullptr), 0);
  tAllocations = 0;
  tCounting = true;
  const int32_t second = client->readServerMessage(nullptr, nullptr);
  tCounting = false;
  ASSERT_EQ(second, 0);
  EXPECT_EQ(tAllocations, 0);
  EXPECT_EQ(client->paintCounts(0).rectangles, 24u);
  EXPECT_EQ(client->paintCounts(5).pixels, 3u * 8 * 32 * 16);
  client->setDelegate(nullptr);
  client->stop();
}

}  // namespace
