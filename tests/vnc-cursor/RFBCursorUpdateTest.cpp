// Cursor rectangles in frame-buffer updates: the engine hands the decoded
// cursor to its delegate, from the scripted server and from Xvnc, whose
// rich cursor must be the X server's own cursor image (XFixes).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics2d/ZBitmap.h"
#include "graphics2d/ZPixelConversion.h"
#include "tests/fakerfb/FakeRFBCursor.h"
#include "tests/foundation/LogTestSupport.h"
#include "tests/support/XHelper.h"
#include "tests/support/XvncPeer.h"
#include "tests/vnc/RFBServerMessageSupport.h"
#include "tools/calyra-vnc-decode/CYVNCDecodeSession.h"

namespace {

using fakerfb::Bytes;
using fakerfb::rectHead;
using fakerfb::updateHead;
using fakerfb::operator+;

// Keeps a copy of every cursor the engine reports, since the engine redraws
// its own bitmap with the next cursor.
class CursorDelegate : public ZObject, public MRFBClientDelegate {
 public:
  static constexpr char kClassName[] = "CursorDelegate";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CursorDelegate, ZObject, MRFBClientDelegate>(this, name); }

  struct Shape {
    ZSmartPtr<ZBitmap> bitmap;  // a copy; null when none was given
    ZIntPoint hotSpot;
    bool rich;
  };
  std::vector<Shape> shapes;

  void cursorShapeDidChange(RFBClient*, ZBitmap* bitmap, int64_t x, int64_t y, bool rich) override {
    shapes.push_back({bitmap ? zCast<ZBitmap>(bitmap->copy()) : nullptr, {x, y}, rich});
  }
};

// The scripted server sends `messages` after a plain start to an engine
// with the session's pixel choices (RGB565, blue-first 32-bit).
class CursorSession {
 public:
  explicit CursorSession(const Bytes& messages)
      : delegate(new CursorDelegate()),
        m_server([messages](fakerfb::Peer& peer) {
          if (!fakerfb::plainStart(peer, 64, 48)) return;
          peer.write(messages);
          fakerfb::drainUntilClosed(peer);
        }),
        m_engine(std::make_unique<vnc_test::LoopbackEngine>(m_server.port(), nullptr, kZBitmapFormatRGB565,
                                                            kZBitmapFormatBGRA32)) {
    EXPECT_TRUE(m_engine->connected);
    vnc_test::plainHandshake(m_engine->client.get(), delegate.get());
  }
  ~CursorSession() {
    m_engine.reset();
    EXPECT_TRUE(m_server.join().empty());
  }

  int32_t next() { return m_engine->client->readServerMessage(nullptr, nullptr); }

  ZSmartPtr<CursorDelegate> delegate;

 private:
  fakerfb::FakeRFBServer m_server;
  std::unique_ptr<vnc_test::LoopbackEngine> m_engine;
};

TEST(RFBCursorUpdate, RichCursorIsReportedWithItsFlag) {
  const std::vector<uint32_t> pixels(9, 0x00FF0000u);
  CursorSession s(updateHead(1) + fakerfb::richCursorRect(1, 2, 3, 3, 4, pixels, std::vector<bool>(9, true)));
  ASSERT_EQ(s.next(), 0);
  ASSERT_EQ(s.delegate->shapes.size(), 1u);
  const CursorDelegate::Shape& shape = s.delegate->shapes[0];
  ASSERT_TRUE(shape.bitmap);
  EXPECT_EQ(shape.bitmap->size(), (ZIntSize{3, 3}));
  EXPECT_EQ(shape.hotSpot, (ZIntPoint{1, 2}));
  EXPECT_TRUE(shape.rich);
}

TEST(RFBCursorUpdate, EmptyRichCursorIsNotReported) {
  CursorSession s(updateHead(2) + fakerfb::richCursorRect(0, 0, 0, 0, 4, {}, {}) + rectHead(0, 0, 0, 0, -224));
  ASSERT_EQ(s.next(), 0);
  EXPECT_TRUE(s.delegate->shapes.empty());
}

TEST(RFBCursorUpdate, AppleCursorIsReportedWithoutTheFlag) {
  CursorSession s(updateHead(1) + fakerfb::appleCursorId(1));
  ASSERT_EQ(s.next(), 0);
  ASSERT_EQ(s.delegate->shapes.size(), 1u);
  const CursorDelegate::Shape& shape = s.delegate->shapes[0];
  ASSERT_TRUE(shape.bitmap);
  EXPECT_EQ(shape.bitmap->size(), (ZIntSize{16, 16}));
  EXPECT_EQ(shape.hotSpot, (ZIntPoint{4, 5}));
  EXPECT_FALSE(shape.rich);
}

// Over the wire from the scripted server: a new Apple cursor, the same id
// again from the cache, and an id the cache lacks, whose bytes are passed
// over; the update's last rectangle still arrives in step.
TEST(RFBCursorUpdate, AppleCursorsFromTheServerAndTheCache) {
  fakerfb::CursorPicture cursor;
  cursor.width = 16;
  cursor.height = 16;
  for (uint32_t i = 0; i < 256; ++i) {
    cursor.pixels.push_back(i * 0x010203u);
    cursor.alpha.push_back(static_cast<uint8_t>(255 - i));
  }
  const Bytes unknown = fakerfb::zlibStream(Bytes(80, 7), false);
  CursorSession s(updateHead(4) + fakerfb::appleCursorRect(1001, 3, 2, cursor) + fakerfb::appleCursorId(1001) +
                  fakerfb::appleCursorRaw(0, 0, 0, 0, 1500, unknown) + rectHead(0, 0, 0, 0, -224));
  ASSERT_EQ(s.next(), 0);
  ASSERT_EQ(s.delegate->shapes.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    const CursorDelegate::Shape& shape = s.delegate->shapes[i];
    EXPECT_EQ(shape.hotSpot, (ZIntPoint{3, 2})) << i;
    ASSERT_TRUE(shape.bitmap);
    ASSERT_EQ(shape.bitmap->size(), (ZIntSize{16, 16}));
    for (uint32_t p = 0; p < 256; ++p) {
      uint32_t shown = 0;
      std::memcpy(&shown, shape.bitmap->rowPointer(p / 16) + 4 * (p % 16), 4);
      ASSERT_EQ(shown, (cursor.pixels[p] & 0x00FFFFFFu) | uint32_t{cursor.alpha[p]} << 24) << i << " pixel " << p;
    }
  }
  EXPECT_EQ(s.delegate->shapes[2].bitmap->size(), (ZIntSize{24, 24}));
  EXPECT_EQ(s.delegate->shapes[2].hotSpot, (ZIntPoint{4, 4}));
}

// A cursor the decoder refuses ends the update as any decoder failure does,
// and nothing is reported for it.
TEST(RFBCursorUpdate, RefusedCursorEndsTheUpdate) {
  log_test::LogCapture log;
  CursorSession s(updateHead(1) + rectHead(0, 0, 2000, 2, -239));
  EXPECT_EQ(s.next(), -1);
  EXPECT_TRUE(s.delegate->shapes.empty());
  EXPECT_TRUE(log.has("fbUpdate: decoder fail")) << log.text();
}

TEST(RFBCursorUpdate, TheEngineTakesBothCursors) {
  EXPECT_TRUE(RFBClient::canReceiveEncoding(-239));
  EXPECT_TRUE(RFBClient::canReceiveEncoding(1104));
}

// --- Xvnc

// XFixes' cursor: AARRGGBB words, row by row.
struct XCursor {
  int width = 0, height = 0, xhot = 0, yhot = 0;
  std::vector<uint32_t> argb;
};

bool parseCursor(const std::string& line, XCursor* cursor) {
  if (std::sscanf(line.c_str(), "{\"width\":%d,\"height\":%d,\"xhot\":%d,\"yhot\":%d", &cursor->width, &cursor->height,
                  &cursor->xhot, &cursor->yhot) != 4) {
    return false;
  }
  const size_t at = line.find("\"argb\":\"");
  if (at == std::string::npos) return false;
  const std::string hex = line.substr(at + 8, static_cast<size_t>(cursor->width * cursor->height) * 8);
  for (size_t i = 0; i + 8 <= hex.size(); i += 8) cursor->argb.push_back(std::stoul(hex.substr(i, 8), nullptr, 16));
  return cursor->argb.size() == static_cast<size_t>(cursor->width * cursor->height);
}

// Xvnc sends the cursor cut to the box of its visible pixels, the hot spot
// moved with it.
XCursor cropped(const XCursor& cursor) {
  int left = cursor.width, top = cursor.height, right = -1, bottom = -1;
  for (int y = 0; y < cursor.height; ++y) {
    for (int x = 0; x < cursor.width; ++x) {
      if (cursor.argb[static_cast<size_t>(y * cursor.width + x)] >> 24 == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  XCursor cut{right - left + 1, bottom - top + 1, cursor.xhot - left, cursor.yhot - top, {}};
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) cut.argb.push_back(cursor.argb[static_cast<size_t>(y * cursor.width + x)]);
  }
  return cut;
}

class XvncCursor : public testing::TestWithParam<int32_t> {};

// The X cursor's opaque pixels arrive with their colour (at 16 bits those
// whose colour RGB565 keeps), the clear ones fully transparent, at the X
// server's hot spot.
TEST_P(XvncCursor, RichCursorIsTheXServersCursor) {
  XvncPeer xvnc;
  XvncOptions options;
  options.width = 320;
  options.height = 240;
  ASSERT_TRUE(xvnc.start(options)) << xvnc.output();
  ZSmartPtr<CursorDelegate> delegate(new CursorDelegate());
  CYVNCDecodeSession session;
  CYVNCDecodeSession::Options sessionOptions;
  sessionOptions.bitsPerPixel = GetParam();
  sessionOptions.delegate = delegate.get();
  sessionOptions.readTimeoutSeconds = 20;
  ASSERT_EQ(session.open("127.0.0.1", xvnc.port(), {0, -239}, sessionOptions), 0) << session.error();
  // The text cursor, which has both colours and its hot spot inside; Xvnc
  // leaves the cursor to the client once the client moves the pointer.
  ASSERT_EQ(xhelper_test::run(xvnc.displayName(), {"fontcursor", "152"}).status, 0);
  ASSERT_EQ(session.client()->writer()->writePointerEvent(0, 100, 100), 0);
  const xhelper_test::Outcome outcome = xhelper_test::run(xvnc.displayName(), {"cursor"});
  ASSERT_EQ(outcome.status, 0) << outcome.errors;
  XCursor expected;
  ASSERT_TRUE(parseCursor(outcome.output, &expected)) << outcome.output;
  expected = cropped(expected);
  const auto matches = [&] {
    return !delegate->shapes.empty() && delegate->shapes.back().bitmap &&
           delegate->shapes.back().bitmap->size() == ZIntSize{expected.width, expected.height};
  };
  for (int i = 0; i < 50 && !matches(); ++i) {
    bool isUpdate = false;
    ASSERT_EQ(session.client()->readServerMessage(&isUpdate, nullptr), 0);
    if (isUpdate && !matches()) session.client()->requestUpdate(true, {});
  }
  ASSERT_FALSE(delegate->shapes.empty());
  const CursorDelegate::Shape& shape = delegate->shapes.back();
  EXPECT_TRUE(shape.rich);
  EXPECT_EQ(shape.hotSpot, (ZIntPoint{expected.xhot, expected.yhot}));
  ASSERT_TRUE(shape.bitmap);
  ASSERT_EQ(shape.bitmap->size(), (ZIntSize{expected.width, expected.height}));
  int opaque = 0, clear = 0, wrong = 0;
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      const uint32_t want = expected.argb[static_cast<size_t>(y * expected.width + x)];
      uint32_t shown = 0;  // BGRA bytes: the same word layout as ARGB
      std::memcpy(&shown, shape.bitmap->rowPointer(y) + 4 * x, 4);
      // Pixels partly covered are the server's to blend; they are left out.
      if (want >> 24 != 0xFF && want >> 24 != 0) continue;
      const uint32_t expectedWord = want >> 24 ? want : 0;
      // At 16 bits only the colours that RGB565 keeps as they are.
      if (GetParam() == 16 && expectedWord) {
        const uint32_t r = want >> 16 & 0xFF, g = want >> 8 & 0xFF, b = want & 0xFF;
        const uint16_t narrow = static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
        if (zSwapRedBlue(zWidenRGB565(narrow)) != expectedWord) continue;
      }
      ++(expectedWord ? opaque : clear);
      if (shown != expectedWord && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << shown << ", want " << expectedWord;
    }
  }
  EXPECT_GT(opaque, 0);
  EXPECT_GT(clear, 0);
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, XvncCursor, testing::Values(32, 16), [](const testing::TestParamInfo<int32_t>& info) {
  return "bpp" + std::to_string(info.param);
});

}  // namespace
