// The frame-buffer update step against the scripted server: rectangles read
// one by one, the progress and complete-frame reports, CopyRect in every
// direction, the pseudo-encodings, and the bounds and size checks that stop a
// hostile update before it writes or allocates anything.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/foundation/LogTestSupport.h"
#include "tests/vnc/RFBServerMessageSupport.h"

namespace {

using fakerfb::Bytes;
using fakerfb::operator+;
using fakerfb::rectHead;
using fakerfb::updateHead;
using fakerfb::Writer;
using vnc_test::MessageSession;

constexpr uint16_t kWidth = 64;
constexpr uint16_t kHeight = 48;
using Strings = std::vector<std::string>;

// The wire pixel of (x, y) in a picture numbered by `seed`: bytes blue,
// green, red, unused, as the 32-bit format of ServerInit lays them out.
uint32_t pixelAt(int64_t x, int64_t y, uint32_t seed) {
  return static_cast<uint32_t>((x * 7 + seed) & 0xFF) | static_cast<uint32_t>((y * 5 + seed) & 0xFF) << 8 |
         static_cast<uint32_t>((x ^ y ^ seed) & 0xFF) << 16;
}

Bytes rawPixels(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint32_t seed = 0) {
  Writer out;
  for (int64_t row = y; row < y + h; ++row) {
    for (int64_t column = x; column < x + w; ++column) {
      const uint32_t p = pixelAt(column, row, seed);
      out.u8(p).u8(p >> 8).u8(p >> 16).u8(0);
    }
  }
  return out.bytes;
}

Bytes rawRect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint32_t seed = 0) {
  return rectHead(x, y, w, h, 0) + rawPixels(x, y, w, h, seed);
}

uint32_t stored(RFBFramebuffer* frameBuffer, int64_t x, int64_t y) {
  uint32_t value = 0;
  std::memcpy(&value, frameBuffer->bitmap()->rowPointer(y) + 4 * x, 4);
  return value & 0xFFFFFF;
}

// --- Reports and the first complete frame

struct ReportCase {
  const char* name;
  Bytes messages;
  int updates;
  Strings events;
  bool fullFrame;
};

class RFBUpdateReports : public testing::TestWithParam<ReportCase> {};

TEST_P(RFBUpdateReports, ReportProgressUntilTheFirstCompleteFrame) {
  const ReportCase& c = GetParam();
  MessageSession session(c.messages);
  for (int i = 0; i < c.updates; ++i) {
    bool isUpdate = false;
    ASSERT_EQ(session.next(&isUpdate), 0) << "update " << i;
    EXPECT_TRUE(isUpdate);
  }
  EXPECT_EQ(session.delegate->events, c.events);
  EXPECT_EQ(session.client()->hasFullFrame(), c.fullFrame);
  EXPECT_EQ(session.frameBuffer()->isFullFrameReceived(), c.fullFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RFBUpdateReports,
    testing::Values(
        // (0, 0) to (w - 2, h - 2) is close enough to the whole screen.
        ReportCase{"AlmostWholeCounts",
                   updateHead(1) + rawRect(0, 0, kWidth - 1, kHeight - 1),
                   1,
                   {"progress 0,0,63x47", "complete 0,0,63x47"},
                   true},
        ReportCase{
            "OneColumnInDoesNot", updateHead(1) + rawRect(1, 0, kWidth - 1, kHeight), 1, {"progress 1,0,63x48"}, false},
        ReportCase{"ThreeRectanglesThreeReportsAndTheFrame",
                   updateHead(3) + rawRect(0, 0, 64, 16) + rawRect(0, 16, 64, 16) + rawRect(0, 32, 64, 16),
                   1,
                   {"progress 0,0,64x16", "progress 0,0,64x32", "progress 0,0,64x48", "complete 0,0,64x48"},
                   true},
        // Once the frame is complete, one report per update.
        ReportCase{"AfterTheFrameOneReportPerUpdate",
                   updateHead(1) + rawRect(0, 0, 64, 48) + updateHead(2) + rawRect(0, 0, 4, 4) + rawRect(8, 8, 4, 4),
                   2,
                   {"progress 0,0,64x48", "complete 0,0,64x48", "complete 0,0,64x48"},
                   true},
        ReportCase{"NoRectanglesNoReport", updateHead(0), 1, {}, false},
        // Zero-sized rectangles paint nothing but still count as painted.
        ReportCase{"EmptyRectangles",
                   updateHead(2) + rawRect(0, 0, 0, 0) + rawRect(3, 3, 0, 0),
                   1,
                   {"progress 0,0,0x0", "progress 0,0,0x0"},
                   false}),
    [](const testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

TEST(RFBUpdate, RawPixelsLandUnchangedAndAreCounted) {
  MessageSession session(updateHead(2) + rawRect(0, 0, 64, 40, 3) + rawRect(10, 40, 20, 8, 9));
  ASSERT_EQ(session.next(), 0);
  for (int64_t y = 0; y < kHeight; ++y) {
    for (int64_t x = 0; x < kWidth; ++x) {
      const bool second = y >= 40 && x >= 10 && x < 30;
      if (y >= 40 && !second) continue;
      ASSERT_EQ(stored(session.frameBuffer(), x, y), pixelAt(x, y, second ? 9 : 3)) << x << "," << y;
    }
  }
  const RFBClient::PaintCounts raw = session.client()->paintCounts(0);
  EXPECT_EQ(raw.rectangles, 2u);
  EXPECT_EQ(raw.pixels, 64u * 40 + 20 * 8);
  EXPECT_EQ(raw.pathPixels[0], 64u * 40 + 20 * 8);
  EXPECT_EQ(session.client()->paintCounts(5).pixels, 0u);
  EXPECT_EQ(session.client()->paintCounts(-223).pixels, 0u);
}

TEST(RFBUpdate, LastRectEndsTheUpdateWhateverTheCountSays) {
  // The count says three; the third header is never read, so the bell after
  // the LastRect rectangle is the next message.
  MessageSession session(updateHead(3) + rawRect(0, 0, 4, 4) + rectHead(0, 0, 0, 0, -224) + Writer().u8(2).bytes);
  ASSERT_EQ(session.next(), 0);
  bool isUpdate = true;
  ASSERT_EQ(session.next(&isUpdate), 0);
  EXPECT_FALSE(isUpdate);
  EXPECT_EQ(session.delegate->events, (Strings{"progress 0,0,4x4", "bell"}));
}

TEST(RFBUpdate, LastRectFirstPaintsNothing) {
  MessageSession session(updateHead(5) + rectHead(0, 0, 0, 0, -224) + Writer().u8(2).bytes);
  ASSERT_EQ(session.next(), 0);
  ASSERT_EQ(session.next(), 0);
  EXPECT_EQ(session.delegate->events, Strings{"bell"});
}

TEST(RFBUpdate, ManyEmptyRectanglesAreFine) {
  Writer update;
  update.raw(updateHead(65535).data(), 4);
  for (int i = 0; i < 65535; ++i) update.u16(0).u16(0).u16(0).u16(0).u32(static_cast<uint32_t>(-232));
  MessageSession session(update.bytes);
  ASSERT_EQ(session.next(), 0);
  EXPECT_EQ(session.delegate->events.size(), 65535u);
}

// --- Rectangles outside the frame buffer

struct OutsideCase {
  const char* name;
  Bytes rectangle;
};

class RFBUpdateOutside : public testing::TestWithParam<OutsideCase> {};

TEST_P(RFBUpdateOutside, FailsTheUpdateBeforeReadingThePayload) {
  log_test::LogCapture log;
  // A sentinel stands where the payload would start: nothing may read it.
  MessageSession session(updateHead(1) + GetParam().rectangle + Writer().u8(0xA5).bytes);
  EXPECT_EQ(session.next(), -1);
  EXPECT_TRUE(log.has("fbUpdate: rect outside framebuffer"));
  EXPECT_EQ(session.nextByte(), 0xA5);
  EXPECT_TRUE(session.delegate->events.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RFBUpdateOutside,
    testing::Values(OutsideCase{"RawPastTheRight", rectHead(1, 0, kWidth, 1, 0)},
                    OutsideCase{"RawPastTheBottom", rectHead(0, kHeight - 1, 1, 2, 0)},
                    OutsideCase{"RawAtTheFieldLimits", rectHead(65535, 65535, 65535, 65535, 0)},
                    OutsideCase{"RREPastTheRight", rectHead(60, 0, 5, 1, 2)},
                    OutsideCase{"CoRREPastTheBottom", rectHead(0, 40, 1, 9, 4)},
                    OutsideCase{"HextileAtTheFieldLimit", rectHead(0, 0, 65535, 1, 5)},
                    OutsideCase{"CopyRectDestination", rectHead(63, 0, 2, 1, 1)},
                    // The source comes after the header: the sentinel stands after it.
                    OutsideCase{"CopyRectSource", rectHead(0, 0, 8, 8, 1) + Writer().u16(60).u16(0).bytes},
                    OutsideCase{"CopyRectSourceBelow", rectHead(0, 0, 8, 8, 1) + Writer().u16(0).u16(41).bytes}),
    [](const testing::TestParamInfo<OutsideCase>& info) { return std::string(info.param.name); });

// --- CopyRect

struct CopyCase {
  const char* name;
  uint16_t sourceX, sourceY, x, y, width, height;
};

class RFBUpdateCopyRect : public testing::TestWithParam<CopyCase> {};

TEST_P(RFBUpdateCopyRect, OverlappingMovesDoNotSmear) {
  const CopyCase& c = GetParam();
  MessageSession session(updateHead(1) + rawRect(0, 0, kWidth, kHeight, 1) + updateHead(1) +
                         rectHead(c.x, c.y, c.width, c.height, 1) + Writer().u16(c.sourceX).u16(c.sourceY).bytes);
  ASSERT_EQ(session.next(), 0);
  ASSERT_EQ(session.next(), 0);
  for (int64_t y = 0; y < kHeight; ++y) {
    for (int64_t x = 0; x < kWidth; ++x) {
      const bool inside = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
      const uint32_t want = inside ? pixelAt(x - c.x + c.sourceX, y - c.y + c.sourceY, 1) : pixelAt(x, y, 1);
      ASSERT_EQ(stored(session.frameBuffer(), x, y), want) << x << "," << y;
    }
  }
  EXPECT_EQ(session.client()->paintCounts(1).pixels, uint64_t{c.width} * c.height);
}

INSTANTIATE_TEST_SUITE_P(Directions, RFBUpdateCopyRect,
                         testing::Values(CopyCase{"Right", 0, 0, 3, 0, 60, 48}, CopyCase{"Left", 3, 0, 0, 0, 60, 48},
                                         CopyCase{"Down", 0, 0, 0, 5, 64, 40}, CopyCase{"Up", 0, 5, 0, 0, 64, 40},
                                         CopyCase{"DownRight", 2, 3, 9, 7, 30, 30},
                                         CopyCase{"UpLeft", 9, 7, 2, 3, 30, 30},
                                         CopyCase{"Apart", 0, 0, 40, 30, 20, 10}),
                         [](const testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

// --- Encodings without a decoder here

class RFBUpdateUnsupported : public testing::TestWithParam<int32_t> {};

TEST_P(RFBUpdateUnsupported, EndsTheUpdateWithItsNumber) {
  log_test::LogCapture log;
  MessageSession session(updateHead(1) + rectHead(0, 0, 4, 4, GetParam()));
  EXPECT_EQ(session.next(), -1);
  char line[80];
  std::snprintf(line, sizeof line, "fbUpdate: error: unsupported encoding 0x%x.", static_cast<uint32_t>(GetParam()));
  EXPECT_TRUE(log.has(line)) << log.text();
  EXPECT_FALSE(RFBClient::canReceiveEncoding(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Numbers, RFBUpdateUnsupported,
                         testing::Values(3, 9, 1106, -1),
                         [](const testing::TestParamInfo<int32_t>& info) {
                           return (info.param < 0 ? "minus" : "") + std::to_string(std::abs(info.param));
                         });

TEST(RFBUpdate, TheEngineCanReceiveWhatItDecodes) {
  for (int32_t encoding :
       {0, 1, 2, 4, 5, 1011, -223, -224, -232, -239, 1100, 1101, 1102, 1103, 1104, 1105,
        static_cast<int32_t>(0xC0A1E5CE)}) {
    EXPECT_TRUE(RFBClient::canReceiveEncoding(encoding)) << encoding;
  }
}

// --- Pseudo-encodings

struct PseudoCase {
  const char* name;
  Bytes messages;
  int32_t result;
  Strings events;
};

class RFBUpdatePseudo : public testing::TestWithParam<PseudoCase> {};

TEST_P(RFBUpdatePseudo, ReportsWhatTheRectangleCarries) {
  const PseudoCase& c = GetParam();
  log_test::LogCapture log;
  MessageSession session(c.messages);
  EXPECT_EQ(session.next(), c.result) << log.text();
  EXPECT_EQ(session.delegate->events, c.events);
}

Bytes displayInformation(uint16_t rectWidth, uint16_t a, uint16_t b, uint32_t flags,
                         const std::vector<std::array<uint32_t, 3>>& records) {
  Writer w;
  w.u16(a).u16(b).u32(flags).u16(records.size());
  for (const auto& r : records) w.u32(r[0]).u16(r[1]).u16(r[2]).zeros(20);
  return rectHead(0, 0, rectWidth, 10, 1101) + w.bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RFBUpdatePseudo,
    testing::Values(
        PseudoCase{"DesktopSize", updateHead(1) + rectHead(0, 0, 800, 600, -223), 0, {"size 800x600 800x600"}},
        PseudoCase{"DesktopSizeUnchanged", updateHead(1) + rectHead(0, 0, 64, 48, -223), 0, {}},
        PseudoCase{"DesktopSizeZero", updateHead(1) + rectHead(0, 0, 0, 0, -223), -2007, {}},
        PseudoCase{"DesktopSizeTooWide", updateHead(1) + rectHead(0, 0, 16385, 1, -223), -2007, {}},
        PseudoCase{"DesktopSizeTooLarge", updateHead(1) + rectHead(0, 0, 16384, 16385, -223), -2007, {}},
        PseudoCase{"PointerPosition",
                   updateHead(2) + rectHead(100, 200, 0, 0, -232) + rectHead(7, 9, 0, 0, 1100),
                   0,
                   {"pointer 100,200", "pointer 7,9"}},
        PseudoCase{"DisplayInformation",
                   updateHead(1) + displayInformation(640, 1280, 800, 1, {{5, 1440, 900}, {9, 1280, 800}}),
                   0,
                   {"locked", "displays 1280x800 640x10 9 n3"}},
        PseudoCase{"DisplayInformationNoMatch",
                   updateHead(2) + displayInformation(640, 100, 100, 0, {{5, 1440, 900}}) +
                       displayInformation(640, 100, 100, 0, {{5, 1440, 900}}),
                   0,
                   {"unlocked", "displays 100x100 640x10 -1 n2", "displays 100x100 640x10 -1 n2"}},
        // Read whole but not reported: the next message still parses.
        PseudoCase{"DisplayInformationWidthZero",
                   updateHead(1) + displayInformation(0, 1280, 800, 1, {{5, 1440, 900}}),
                   0,
                   {}},
        PseudoCase{"DisplayInformationOfNoSize",
                   updateHead(1) + displayInformation(640, 0, 800, 1, {{5, 1440, 900}}),
                   0,
                   {"locked"}},
        PseudoCase{"IconTooWide",
                   updateHead(1) + rectHead(0, 0, 1025, 10, 1102) + Writer().u16(4).text("name").bytes,
                   -2007,
                   {}},
        PseudoCase{"NameTooLong", updateHead(1) + rectHead(0, 0, 0, 0, 1102) + Writer().u16(1025).bytes, -2007, {}},
        PseudoCase{"IconDataTooLarge",
                   updateHead(1) + rectHead(0, 0, 2, 2, 1102) + Writer().u16(1).text("n").u32(2 << 20).u32(0).bytes,
                   -2007,
                   {}},
        PseudoCase{"IconDataLongerThanTheIcon",
                   updateHead(1) + rectHead(0, 0, 2, 2, 1102) + Writer().u16(1).text("n").u32(17).u32(0).bytes,
                   -2007,
                   {}},
        PseudoCase{
            "IconZlibGarbage",
            updateHead(1) + rectHead(0, 0, 2, 2, 1102) + Writer().u16(1).text("n").u32(4).u32(6).u32(0x01020304).bytes,
            -130,
            {}},
        PseudoCase{"NameWithoutIcon",
                   updateHead(1) + rectHead(0, 0, 0, 0, 1102) + Writer().u16(5).text("alice").bytes,
                   0,
                   {"user alice no-icon"}},
        // An icon of a kind nobody reads is dropped with its bytes.
        PseudoCase{"IconOfUnknownKind",
                   updateHead(2) + rectHead(0, 0, 2, 2, 1102) +
                       Writer().u16(1).text("n").u32(3).u32(9).text("xyz").bytes + rectHead(1, 2, 0, 0, -232),
                   0,
                   {"user n no-icon", "pointer 1,2"}},
        // Without an Apple logon there is no key to read the new one with.
        PseudoCase{"EncryptionKeyWithoutLogon", updateHead(1) + rectHead(0, 0, 0, 0, 1103) + Bytes(36, 0), -1, {}}),
    [](const testing::TestParamInfo<PseudoCase>& info) { return std::string(info.param.name); });

TEST(RFBUpdate, DisplayInformationListsTheDesktopFirst) {
  bool carried = false;
  MessageSession session(updateHead(1) + displayInformation(640, 1280, 800, 0, {{5, 1440, 900}, {9, 1280, 800}}));
  ASSERT_EQ(session.next(nullptr, &carried), 0);
  EXPECT_TRUE(carried);
  ZArray* displays = session.delegate->lastDisplays.get();
  ASSERT_NE(displays, nullptr);
  ASSERT_EQ(displays->count(), 3u);
  auto field = [&](uint64_t i, const char* key) {
    ZDictionary* d = zCastBorrowed<ZDictionary>(displays->objectAtIndexNoRetain(i));
    ZSmartPtr<ZNumber> n = d->objectForKeyAs<ZNumber>(zString(key).get());
    return n ? n->longLongValue() : -1;
  };
  EXPECT_EQ(field(0, "displayId"), 0xFFFFFFFF);
  EXPECT_EQ(field(0, "width"), kWidth);
  EXPECT_EQ(field(0, "height"), kHeight);
  EXPECT_EQ(field(1, "displayId"), 5);
  EXPECT_EQ(field(1, "width"), 1440);
  EXPECT_EQ(field(2, "height"), 800);
}

Bytes be64(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, 8);
  return Writer().u32(bits >> 32).u32(bits).bytes;
}

TEST(RFBUpdate, DisplayConfigurationTakesTheCurrentDisplaysSize) {
  Writer head;
  head.u16(0).u16(0).u16(3000).u16(2000).u16(1500).u16(1000).u32(7).u32(1).u16(2);
  Writer records;
  auto record = [&](double displayScale, double scale, uint32_t id, int16_t top, int16_t left, int16_t bottom,
                    int16_t right) {
    records.raw(be64(displayScale).data(), 8).raw(be64(scale).data(), 8).u32(id);
    records.u16(static_cast<uint16_t>(top)).u16(static_cast<uint16_t>(left)).u16(static_cast<uint16_t>(bottom));
    records.u16(static_cast<uint16_t>(right));
    records.u16(static_cast<uint16_t>(top / 2)).u16(static_cast<uint16_t>(left / 2));
    records.u16(static_cast<uint16_t>(bottom / 2)).u16(static_cast<uint16_t>(right / 2)).zeros(20);
  };
  record(2.0, 1.0, 3, 0, 0, 900, 1440);
  record(NAN, INFINITY, 7, 0, -1280, 800, 0);
  bool displayInformation = false;
  MessageSession session(updateHead(1) + rectHead(0, 0, 0, 0, 1105) + head.bytes + records.bytes, 64, 48, nullptr,
                         {true});
  ASSERT_EQ(session.next(nullptr, &displayInformation), 0);
  EXPECT_TRUE(displayInformation);
  EXPECT_EQ(session.delegate->events, (Strings{"locked", "displays 1280x800 640x400 ext 7 n3"}));
  ZDictionary* second = zCastBorrowed<ZDictionary>(session.delegate->lastDisplays->objectAtIndexNoRetain(2));
  EXPECT_EQ(second->objectForKeyAs<ZNumber>(zString("x").get())->longLongValue(), -1280);
  // Scales that are not numbers are left out.
  EXPECT_EQ(second->objectForKey(zString("scale").get()), nullptr);
  ZDictionary* first = zCastBorrowed<ZDictionary>(session.delegate->lastDisplays->objectAtIndexNoRetain(1));
  EXPECT_EQ(first->objectForKeyAs<ZNumber>(zString("displayScale").get())->doubleValue(), 2.0);
}

TEST(RFBUpdate, IconPixelsComeRawOrInflatedAndShortDataIsZeroed) {
  Bytes pixels;
  for (int i = 0; i < 16; ++i) pixels.push_back(static_cast<uint8_t>(0x10 + i));
  const Bytes deflated = fakerfb::zlibStream(pixels, false);
  MessageSession session(updateHead(2) + rectHead(0, 0, 2, 2, 1102) + Writer().u16(1).text("a").u32(8).u32(0).bytes +
                         Bytes(pixels.begin(), pixels.begin() + 8) + rectHead(0, 0, 2, 2, 1102) +
                         Writer().u16(1).text("b").u32(deflated.size()).u32(6).bytes + deflated);
  // The session's 32-bit format code (BGRA32) makes the icons 32-bit.
  ASSERT_EQ(session.client()->setPixelFormat(32), 0);
  ASSERT_EQ(session.next(), 0);
  EXPECT_EQ(session.delegate->events, (Strings{"user a icon", "user b icon"}));
  ZBitmap* icon = session.delegate->lastIcon.get();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->size(), (ZIntSize{2, 2}));
  EXPECT_EQ(std::memcmp(icon->rowPointer(1), pixels.data() + 8, 8), 0);
}

TEST(RFBUpdate, ShortIconDataLeavesBlackNotOldBytes) {
  MessageSession session(updateHead(1) + rectHead(0, 0, 2, 2, 1102) + Writer().u16(1).text("a").u32(4).u32(0).bytes +
                         Bytes{1, 2, 3, 4});
  ASSERT_EQ(session.client()->setPixelFormat(32), 0);
  // Stale bytes in the work buffer must not show through.
  ASSERT_EQ(session.client()->source()->reserveWorkBuffer(16), 0);
  std::memset(session.client()->source()->workBuffer(), 0xEE, 16);
  ASSERT_EQ(session.next(), 0);
  ZBitmap* icon = session.delegate->lastIcon.get();
  ASSERT_NE(icon, nullptr);
  const uint8_t want[8] = {1, 2, 3, 4, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(icon->rowPointer(0), want, 8), 0);
  const uint8_t zeros[8] = {};
  EXPECT_EQ(std::memcmp(icon->rowPointer(1), zeros, 8), 0);
}

TEST(RFBUpdate, ResetFrameStateStartsTheFirstFrameOver) {
  MessageSession session(updateHead(1) + rawRect(0, 0, 64, 48) + updateHead(1) + rawRect(0, 0, 64, 48));
  ASSERT_EQ(session.next(), 0);
  ASSERT_TRUE(session.client()->hasFullFrame());
  session.client()->resetFrameState(false);
  EXPECT_FALSE(session.frameBuffer()->isFullFrameReceived());
  EXPECT_EQ(session.frameBuffer()->dirtyRect(), (ZIntRect{}));
  ASSERT_EQ(session.next(), 0);
  EXPECT_EQ(session.delegate->events,
            (Strings{"progress 0,0,64x48", "complete 0,0,64x48", "progress 0,0,64x48", "complete 0,0,64x48"}));
}

}  // namespace

namespace {

// The Apple server after its logon: an update whose 1103 rectangle carries a
// new key and vector under the session key, then the plain acknowledgement
// read, then only frames both ways.
struct KeySwitch {
  Bytes acknowledgement;
  Bytes clientFrame;
  std::string why;
};

fakerfb::FakeRFBServer::Script keySwitchServer(KeySwitch* outcome, int keyRectangles) {
  return [outcome, keyRectangles](fakerfb::Peer& peer) {
    peer.write(Writer().text("RFB 003.889\n").bytes);
    fakerfb::readVersion(peer);
    peer.write(Writer().u8(1).u8(30).bytes);
    peer.u8();
    fakerfb::AppleLogon logon{};
    if (!fakerfb::appleAuthenticate(peer, &logon)) return;
    peer.write(Writer().u32(0).bytes);
    peer.u8();
    peer.write(fakerfb::serverInit(64, 48, Writer().text("mac").bytes));
    uint8_t key[16];
    uint8_t iv[16];
    for (int i = 0; i < 16; ++i) {
      key[i] = static_cast<uint8_t>(0x30 + i);
      iv[i] = static_cast<uint8_t>(0x90 + i);
    }
    const Bytes sealed = fakerfb::ecbEncrypt(logon.key, Bytes(key, key + 16) + Bytes(iv, iv + 16));
    const Bytes keyRectangle = rectHead(0, 0, 0, 0, 1103) + Writer().u32(1).bytes + sealed;
    peer.write(updateHead(keyRectangles) + keyRectangle);
    outcome->acknowledgement = peer.read(8);
    fakerfb::FrameCipher out(key, iv, true);
    fakerfb::FrameCipher in(key, iv, false);
    // Everything after the first key rectangle travels in frames, a second
    // key rectangle too.
    const Bytes next = keyRectangles == 1 ? Bytes{2} : keyRectangle;
    peer.write(out.seal(next.data(), next.size()));
    if (keyRectangles == 1) fakerfb::readFrame(peer, in, &outcome->clientFrame, &outcome->why);
    fakerfb::drainUntilClosed(peer);
  };
}

void appleLogon(RFBClient* client) {
  ZSmartPtr<ZString> version;
  ASSERT_EQ(client->readProtocolVersion(&version), 0);
  ASSERT_EQ(client->writer()->writeProtocolVersion(3, 889), 0);
  std::vector<int32_t> types;
  bool ultra = false, tls = false, veNCrypt = false;
  ASSERT_EQ(client->readSecurityTypes(&types, &ultra, &tls, &veNCrypt), 0);
  ASSERT_EQ(client->writer()->writeUInt8(30), 0);
  ASSERT_EQ(client->performAppleAuthentication(zString("user").get(), zString("pass").get()), 0);
  int32_t status = 1;
  ASSERT_EQ(client->readSecurityResult(&status), 0);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(client->writer()->writeClientInit(1), 0);
  bool select = false;
  ASSERT_EQ(client->readServerInit(&select, nullptr, nullptr), 0);
}

TEST(RFBUpdateEncryptionKey, SwitchesBothDirectionsToFramesAfterThePlainAcknowledgement) {
  KeySwitch outcome;
  fakerfb::FakeRFBServer server(keySwitchServer(&outcome, 1));
  {
    vnc_test::LoopbackEngine engine(server.port());
    ASSERT_TRUE(engine.connected);
    RFBClient* client = engine.client.get();
    appleLogon(client);
    ZSmartPtr<vnc_test::RecordingDelegate> delegate(
        new vnc_test::RecordingDelegate(engine.layer.get(), engine.renderer.get()));
    client->setDelegate(delegate.get());
    ASSERT_EQ(client->readServerMessage(nullptr, nullptr), 0);
    // The bell came inside a frame.
    ASSERT_EQ(client->readServerMessage(nullptr, nullptr), 0);
    EXPECT_EQ(delegate->events, Strings{"bell"});
    ASSERT_EQ(client->writer()->writeBytes("\x05", 1), 0);
    client->setDelegate(nullptr);
  }
  EXPECT_TRUE(server.join().empty());
  EXPECT_EQ(outcome.acknowledgement, (Bytes{18, 0, 0, 2, 0, 1, 0, 0}));
  EXPECT_EQ(outcome.clientFrame, Bytes{5}) << outcome.why;
}

TEST(RFBUpdateEncryptionKey, ASecondKeyIsRefused) {
  KeySwitch outcome;
  fakerfb::FakeRFBServer server(keySwitchServer(&outcome, 2));
  {
    vnc_test::LoopbackEngine engine(server.port());
    ASSERT_TRUE(engine.connected);
    appleLogon(engine.client.get());
    log_test::LogCapture log;
    EXPECT_EQ(engine.client->readServerMessage(nullptr, nullptr), -1);
    EXPECT_TRUE(log.has("encryption is already on")) << log.text();
  }
  EXPECT_TRUE(server.join().empty());
}

}  // namespace
