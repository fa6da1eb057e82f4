// The update loop and the server messages against libvncserver: the
// fixture's blocks pattern (eight colours whose channels are 0 or 255, exact
// in every pixel format) asked for in one encoding at a time at 8, 16 and 32
// bits per pixel and compared with the frame buffer exactly; cut text, the
// bell, a new desktop size, and the extended-clipboard capabilities, which
// must be read whole for the next message to parse.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZNumber.h"
#include "tests/vnc/LvsFixture.h"
#include "tests/vnc/RFBServerMessageSupport.h"

namespace {

constexpr int64_t kWidth = 320;
constexpr int64_t kHeight = 240;
constexpr int32_t kExtendedClipboard = static_cast<int32_t>(0xC0A1E5CE);

// The fixture's blocks pattern (tests/lvs-fixture): bit 0 red, 1 green, 2 blue.
int blockColour(int64_t x, int64_t y) {
  if (x < 32 && y < 32) return static_cast<int>((x + 3 * y) % 8);
  return static_cast<int>((x / 16 + (y / 8) * 5) % 8);
}

// The colour as the frame buffer holds it: the 16-bit session's RGB565
// frame buffer, the 8-bit session's BGR233 widened into BGRA32, the 32-bit
// session's pixels blue first.
uint32_t expected(int bitsPerPixel, int colour) {
  const bool r = colour & 1, g = colour & 2, b = colour & 4;
  switch (bitsPerPixel) {
    case 16: return (r ? 0xF800u : 0) | (g ? 0x07E0u : 0) | (b ? 0x001Fu : 0);
    case 8: return (b ? 0xC0u : 0) | (g ? 0xE000u : 0) | (r ? 0xE00000u : 0);
    default: return (b ? 0xFFu : 0) | (g ? 0xFF00u : 0) | (r ? 0xFF0000u : 0);
  }
}

class LvsSession {
 public:
  bool start(bool control = false) {
    if (!m_server.start("3.8", {}, {"--pattern", "blocks", "--no-cursor"}, control)) return false;
    // 16 bits into RGB565, 32 bits into BGRA32.
    engine = std::make_unique<vnc_test::LoopbackEngine>(static_cast<int>(m_server.port()), nullptr, 3, 2);
    if (!engine->connected) return false;
    delegate = ZSmartPtr<vnc_test::RecordingDelegate>(
        new vnc_test::RecordingDelegate(engine->layer.get(), engine->renderer.get()));
    vnc_test::plainHandshake(client(), delegate.get(), false);
    return true;
  }
  RFBClient* client() { return engine->client.get(); }
  RFBFramebuffer* frameBuffer() { return engine->layer->frameBuffer().get(); }
  bool send(const std::string& line) { return m_server.send(line); }

  int32_t setUp(int bitsPerPixel, std::vector<int32_t> encodings) {
    if (const int32_t result = client()->setPixelFormat(bitsPerPixel); result < 0) return result;
    client()->applyFramebufferPixelFormat(bitsPerPixel);
    ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
    for (const int32_t encoding : encodings) list->addObject(ZNumber::numberWithInt(encoding));
    return client()->setEncodings(list.get(), false);
  }
  // Started, set up, and the first complete frame read.
  bool startWithFrame(bool control, int bitsPerPixel, std::vector<int32_t> encodings) {
    if (!start(control)) return false;
    EXPECT_EQ(setUp(bitsPerPixel, std::move(encodings)), 0);
    EXPECT_EQ(client()->requestUpdate(false, {}), 0);
    return readUntilFullFrame();
  }
  // Messages until the frame is complete; each must succeed.
  bool readUntilFullFrame() {
    for (int i = 0; i < 200 && !client()->hasFullFrame(); ++i) {
      const int32_t result = client()->readServerMessage(nullptr, nullptr);
      EXPECT_EQ(result, 0) << "message " << i;
      if (result != 0) return false;
    }
    return client()->hasFullFrame();
  }
  // Messages until the delegate heard an event starting with `prefix`.
  bool readUntilEvent(const std::string& prefix) {
    for (int i = 0; i < 20; ++i) {
      for (const std::string& event : delegate->events) {
        if (event.rfind(prefix, 0) == 0) return true;
      }
      const int32_t result = client()->readServerMessage(nullptr, nullptr);
      EXPECT_EQ(result, 0) << "message " << i;
      if (result != 0) return false;
    }
    return false;
  }
  int64_t wrongPixels(int bitsPerPixel, int64_t width, int64_t height) {
    ZBitmap* bitmap = frameBuffer()->bitmap();
    EXPECT_EQ(bitmap->size(), (ZIntSize{width, height}));
    const int64_t size = bitsPerPixel == 16 ? 2 : 4;
    const uint32_t mask = bitsPerPixel == 16 ? 0xFFFF : 0xFFFFFF;
    int64_t wrong = 0;
    for (int64_t y = 0; y < height; ++y) {
      for (int64_t x = 0; x < width; ++x) {
        uint32_t actual = 0;
        std::memcpy(&actual, bitmap->rowPointer(y) + x * size, size);
        const uint32_t want = expected(bitsPerPixel, blockColour(x, y));
        if ((actual & mask) != want && wrong++ < 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << actual << ", want " << want;
        }
      }
    }
    return wrong;
  }

  std::unique_ptr<vnc_test::LoopbackEngine> engine;
  ZSmartPtr<vnc_test::RecordingDelegate> delegate;

 private:
  vnc_test::LvsFixture m_server;
};

struct PictureCase {
  int32_t encoding;
  int bitsPerPixel;
};

class RFBClientLvsPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(RFBClientLvsPicture, TheUpdateLoopPaintsThePatternExactly) {
  const PictureCase c = GetParam();
  LvsSession session;
  ASSERT_TRUE(session.startWithFrame(false, c.bitsPerPixel, {c.encoding}));
  EXPECT_EQ(session.wrongPixels(c.bitsPerPixel, kWidth, kHeight), 0);
  // The forced encoding painted the picture, not a fallback.
  const RFBClient::PaintCounts counts = session.client()->paintCounts(c.encoding);
  EXPECT_GE(counts.pixels, static_cast<uint64_t>(kWidth * kHeight) * 9 / 10);
  if (c.encoding != 0) {
    // The solid-fill paths did work: these encodings are not Raw in disguise.
    EXPECT_GT(counts.pathPixels[1], 0u);
  }
}

std::vector<PictureCase> pictureCases() {
  std::vector<PictureCase> cases;
  for (const int32_t encoding : {0, 2, 4, 5}) {
    for (const int bits : {8, 16, 32}) cases.push_back({encoding, bits});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Encodings, RFBClientLvsPicture, testing::ValuesIn(pictureCases()),
                         [](const testing::TestParamInfo<PictureCase>& info) {
                           return "encoding" + std::to_string(info.param.encoding) + "_" +
                                  std::to_string(info.param.bitsPerPixel) + "bpp";
                         });

TEST(RFBClientLvs, CutTextInUTF8AndLatin1) {
  LvsSession session;
  ASSERT_TRUE(session.startWithFrame(true, 32, {5}));
  // "grüße €" as UTF-8, then "café" as Latin-1.
  ASSERT_TRUE(session.send("cut 6772c3bcc39f6520e282ac"));
  ASSERT_TRUE(session.readUntilEvent("cut "));
  ASSERT_TRUE(session.send("cut 636166e9"));
  ASSERT_TRUE(session.readUntilEvent("cut caf"));
  std::vector<std::string> cuts;
  std::copy_if(session.delegate->events.begin(), session.delegate->events.end(), std::back_inserter(cuts),
               [](const std::string& e) { return e.rfind("cut ", 0) == 0; });
  EXPECT_EQ(cuts, (std::vector<std::string>{"cut gr\xC3\xBC\xC3\x9F"
                                            "e \xE2\x82\xAC",
                                            "cut caf\xC3\xA9"}));
}

TEST(RFBClientLvs, TheBellRingsOnce) {
  LvsSession session;
  ASSERT_TRUE(session.startWithFrame(true, 32, {0}));
  ASSERT_TRUE(session.send("bell"));
  ASSERT_TRUE(session.readUntilEvent("bell"));
  EXPECT_EQ(std::count(session.delegate->events.begin(), session.delegate->events.end(), "bell"), 1);
}

TEST(RFBClientLvs, ANewDesktopSizeArrivesAndThePictureFollows) {
  LvsSession session;
  ASSERT_TRUE(session.startWithFrame(true, 32, {5}));
  ASSERT_TRUE(session.send("resize 200x100"));
  ASSERT_EQ(session.client()->requestUpdate(true, {}), 0);
  ASSERT_TRUE(session.readUntilEvent("size "));
  EXPECT_EQ(std::count(session.delegate->events.begin(), session.delegate->events.end(), "size 200x100 200x100"), 1);
  session.client()->resetFrameState(false);
  ASSERT_EQ(session.client()->requestUpdate(false, {}), 0);
  ASSERT_TRUE(session.readUntilFullFrame());
  EXPECT_EQ(session.wrongPixels(32, 200, 100), 0);
}

TEST(RFBClientLvs, ExtendedClipboardCapabilitiesAreReadWhole) {
  LvsSession session;
  // The server answers the pseudo-encoding with its capabilities at once;
  // nobody reads their payload but the engine, and the update after them
  // must still parse.
  ASSERT_TRUE(session.startWithFrame(false, 32, {0, kExtendedClipboard}));
  ASSERT_FALSE(session.delegate->events.empty());
  EXPECT_EQ(session.delegate->events.front().rfind("extended ", 0), 0u) << session.delegate->events.front();
  EXPECT_EQ(session.wrongPixels(32, kWidth, kHeight), 0);
}

}  // namespace
