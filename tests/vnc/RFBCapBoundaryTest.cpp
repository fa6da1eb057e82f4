// Every size a server controls meets its cap exactly: the value at the cap
// is let through and reading goes on (here the server then ends its side,
// so the step meets the end of the stream where the payload would start, or
// succeeds when nothing follows), and one past it is refused before anything
// is read for it.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBDecoder.h"
#include "app/vnc/RFBDecoderCursor.h"
#include "app/vnc/RFBDecoderMVS.h"
#include "app/vnc/RFBNetworkDest.h"
#include "tests/fakerfb/FakeRFBServer.h"
#include "tests/vnc/RFBServerMessageSupport.h"

namespace {

using fakerfb::Bytes;
using fakerfb::operator+;
using fakerfb::rectHead;
using fakerfb::updateHead;
using fakerfb::Writer;

constexpr int32_t kEnded = -103;
constexpr int32_t kRefused = -1;
constexpr int32_t kBadSize = -2007;
constexpr int32_t kBadData = -1001;

struct CapCase {
  const char* name;
  uint64_t cap;  // the largest value let through
  // The message up to where its payload would start, with `value` in the
  // field under test.
  std::function<Bytes(uint64_t value)> message;
  int32_t atCap;
  int32_t pastCap;
};

void PrintTo(const CapCase& c, std::ostream* out) { *out << c.name; }

class RFBCapBoundary : public testing::TestWithParam<CapCase> {};

TEST_P(RFBCapBoundary, TheCapPassesAndOneMoreIsRefused) {
  const CapCase& c = GetParam();
  for (const uint64_t value : {c.cap, c.cap + 1}) {
    vnc_test::MessageSession session(c.message(value), 64, 48, nullptr, vnc_test::kEndingAppleServer);
    EXPECT_EQ(session.next(), value == c.cap ? c.atCap : c.pastCap) << c.name << " at " << value;
  }
}

Bytes rectangle(uint64_t width, uint64_t height, int32_t encoding) {
  return updateHead(1) + rectHead(0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height), encoding);
}
Bytes deflated(uint8_t type, uint64_t inflated, uint64_t compressed) {
  return Writer().u8(type).zeros(3).u32(0).u32(inflated).u32(compressed).bytes;
}

constexpr uint64_t kText = RFBClient::kLargestText;
constexpr uint64_t kAppleData = RFBClient::kLargestAppleData;
constexpr uint64_t kSide = RFBClient::kLargestScreenSide;
constexpr uint64_t kPayload = RFBDecoder::kMaxPayloadBytes;
constexpr uint64_t kCursorSide = RFBCursorImage::kLargestSide;

INSTANTIATE_TEST_SUITE_P(
    Caps, RFBCapBoundary,
    testing::Values(
        CapCase{"CutText", kText, [](uint64_t v) { return Writer().u8(3).zeros(3).u32(v).bytes; }, kEnded, kRefused},
        // The extended form's negated length, whose flags word is then read.
        CapCase{"ExtendedCutText", kText,
                [](uint64_t v) {
                  return Writer().u8(3).zeros(3).u32(static_cast<uint32_t>(-static_cast<int64_t>(v))).bytes;
                },
                kEnded, kRefused},
        CapCase{"DropDestination", kText, [](uint64_t v) { return Writer().u8(30).zeros(3).u32(0).u32(v).bytes; },
                kEnded, kRefused},
        CapCase{"AppleClipboardInflated", kAppleData, [](uint64_t v) { return deflated(31, v, 1); }, kEnded, kRefused},
        CapCase{"AppleClipboardCompressed", kAppleData, [](uint64_t v) { return deflated(31, 1, v); }, kEnded,
                kRefused},
        CapCase{"DragDataInflated", kAppleData, [](uint64_t v) { return deflated(32, v, 1); }, kEnded, kRefused},
        CapCase{"DragDataCompressed", kAppleData, [](uint64_t v) { return deflated(32, 1, v); }, kEnded, kRefused},
        // The three length-prefixed fields of a pasteboard message: its two
        // names, then (for data) its contents.
        CapCase{"PasteboardName", kText, [](uint64_t v) { return Writer().u8(133).zeros(7).u32(v).bytes; }, kEnded,
                kRefused},
        CapCase{"PasteboardSecondName", kText, [](uint64_t v) { return Writer().u8(132).zeros(7).u32(0).u32(v).bytes; },
                kEnded, kRefused},
        CapCase{"PasteboardData", kAppleData,
                [](uint64_t v) { return Writer().u8(133).zeros(7).u32(0).u32(0).u32(v).bytes; }, kEnded, kRefused},
        CapCase{"FileCopyMessage", RFBClient::kLargestFileCopyMessage,
                [](uint64_t v) { return Writer().u8(34).u8(0).u32(v).u16(0).u16(0).u32(0).bytes; }, kEnded, kRefused},
        // The frame buffer's sides: a resize to the cap is made (its other
        // side is 1, so it stays small).
        CapCase{"DesktopSizeWidth", kSide, [](uint64_t v) { return rectangle(v, 1, -223); }, 0, kBadSize},
        CapCase{"DesktopSizeHeight", kSide, [](uint64_t v) { return rectangle(1, v, -223); }, 0, kBadSize},
        CapCase{"UltraResizeWidth", kSide, [](uint64_t v) { return Writer().u8(4).u8(0).u16(v).u16(1).bytes; }, 0,
                kBadSize},
        CapCase{"RichCursorWidth", kCursorSide, [](uint64_t v) { return rectangle(v, 1, -239); }, kEnded, kRefused},
        CapCase{"RichCursorHeight", kCursorSide, [](uint64_t v) { return rectangle(1, v, -239); }, kEnded, kRefused},
        CapCase{"AppleCursorWidth", kCursorSide,
                [](uint64_t v) { return rectangle(v, 1, 1104) + Writer().u32(1000).u32(16).bytes; }, kEnded, kRefused},
        CapCase{"AppleCursorCompressed", RFBDecoderAppleCursor::kLargestCompressed,
                [](uint64_t v) { return rectangle(16, 16, 1104) + Writer().u32(1000).u32(v).bytes; }, kEnded, kRefused},
        CapCase{"UserName", 1024, [](uint64_t v) { return rectangle(0, 0, 1102) + Writer().u16(v).bytes; }, kEnded,
                kBadSize},
        CapCase{"UserIconSide", 1024, [](uint64_t v) { return rectangle(v, 1, 1102) + Writer().u16(0).bytes; }, kEnded,
                kBadSize},
        // The icon's data must stay below 2 MiB.
        CapCase{"UserIconData", (2 << 20) - 1,
                [](uint64_t v) { return rectangle(1024, 1024, 1102) + Writer().u16(0).u32(v).u32(6).bytes; }, kEnded,
                kBadSize},
        CapCase{"ZRLECompressed", kPayload, [](uint64_t v) { return rectangle(16, 16, 16) + Writer().u32(v).bytes; },
                kEnded, kRefused},
        CapCase{"ZlibCompressed", kPayload, [](uint64_t v) { return rectangle(16, 16, 6) + Writer().u32(v).bytes; },
                kEnded, kRefused},
        // Subrectangle lists of 12 and 8 bytes each, after the background.
        CapCase{"RRESubrectangles", kPayload / 12,
                [](uint64_t v) { return rectangle(16, 16, 2) + Writer().u32(v).u32(0).bytes; }, kEnded, kRefused},
        CapCase{"CoRRESubrectangles", kPayload / 8,
                [](uint64_t v) { return rectangle(16, 16, 4) + Writer().u32(v).u32(0).bytes; }, kEnded, kRefused},
        CapCase{"MVSPayload", RFBDecoderMVS::kMaxPayloadLength,
                [](uint64_t v) { return rectangle(16, 16, 1011) + Writer().u32(v).bytes; }, kEnded, kBadData}),
    [](const testing::TestParamInfo<CapCase>& info) { return std::string(info.param.name); });

// --- The handshake's sizes, before any message

// The server's side of a 3.8 start, up to where the field under test goes.
void greet(fakerfb::Peer& peer) {
  peer.write(Writer().text("RFB 003.008\n").bytes);
  fakerfb::readVersion(peer);
}
void offerNone(fakerfb::Peer& peer) {
  greet(peer);
  peer.write(Writer().u8(1).u8(1).bytes);
  peer.u8();
}
void acceptNone(fakerfb::Peer& peer) {
  offerNone(peer);
  peer.write(Writer().u32(0).bytes);
  peer.u8();
}
// ServerInit of the size, whose name length field says `nameLength` and
// whose name never comes.
Bytes serverInitHead(uint64_t width, uint64_t height, uint64_t nameLength) {
  Bytes head = fakerfb::serverInit(static_cast<uint16_t>(width), static_cast<uint16_t>(height), {});
  head.resize(20);
  return head + Writer().u32(nameLength).bytes;
}

// The engine's side of the same steps.
int32_t readTypes(RFBClient* client) {
  if (const int32_t result = client->readProtocolVersion(nullptr); result < 0) return result;
  if (const int32_t result = client->writer()->writeProtocolVersion(3, 8); result < 0) return result;
  std::vector<int32_t> types;
  bool ultra = false, tls = false, veNCrypt = false;
  return client->readSecurityTypes(&types, &ultra, &tls, &veNCrypt);
}
int32_t readResult(RFBClient* client) {
  if (const int32_t result = readTypes(client); result < 0) return result;
  if (const int32_t result = client->writer()->writeUInt8(1); result < 0) return result;
  int32_t status = 0;
  return client->readSecurityResult(&status);
}
int32_t readInit(RFBClient* client) {
  if (const int32_t result = readResult(client); result < 0) return result;
  if (const int32_t result = client->writer()->writeClientInit(1); result < 0) return result;
  bool select = false;
  return client->readServerInit(&select, nullptr, nullptr);
}

struct HandshakeCapCase {
  const char* name;
  uint64_t cap;
  std::function<void(fakerfb::Peer&, uint64_t value)> serve;
  std::function<int32_t(RFBClient*)> step;
  int32_t atCap;
  int32_t pastCap;
};

void PrintTo(const HandshakeCapCase& c, std::ostream* out) { *out << c.name; }

class RFBHandshakeCapBoundary : public testing::TestWithParam<HandshakeCapCase> {};

TEST_P(RFBHandshakeCapBoundary, TheCapPassesAndOneMoreIsRefused) {
  const HandshakeCapCase& c = GetParam();
  for (const uint64_t value : {c.cap, c.cap + 1}) {
    fakerfb::FakeRFBServer server([&c, value](fakerfb::Peer& peer) {
      c.serve(peer, value);
      peer.shutdownWrite();
      fakerfb::drainUntilClosed(peer);
    });
    {
      vnc_test::LoopbackEngine engine(server.port());
      ASSERT_TRUE(engine.connected);
      EXPECT_EQ(c.step(engine.client.get()), value == c.cap ? c.atCap : c.pastCap) << c.name << " at " << value;
    }
    EXPECT_EQ(server.join(), std::vector<std::string>{});
  }
}

constexpr uint64_t kReason = RFBClient::kLargestReason;

INSTANTIATE_TEST_SUITE_P(
    Caps, RFBHandshakeCapBoundary,
    testing::Values(HandshakeCapCase{"SecurityTypesReason", kReason,
                                     [](fakerfb::Peer& peer, uint64_t v) {
                                       greet(peer);
                                       peer.write(Writer().u8(0).u32(v).bytes);
                                     },
                                     readTypes, kEnded, kRefused},
                    HandshakeCapCase{"SecurityResultReason", kReason,
                                     [](fakerfb::Peer& peer, uint64_t v) {
                                       offerNone(peer);
                                       peer.write(Writer().u32(1).u32(v).bytes);
                                     },
                                     readResult, kEnded, kRefused},
                    HandshakeCapCase{"DesktopName", RFBClient::kLargestDesktopName,
                                     [](fakerfb::Peer& peer, uint64_t v) {
                                       acceptNone(peer);
                                       peer.write(serverInitHead(16, 16, v));
                                     },
                                     readInit, kEnded, kBadSize},
                    // A screen at the cap on one side (1 on the other) is made.
                    HandshakeCapCase{"ServerInitWidth", kSide,
                                     [](fakerfb::Peer& peer, uint64_t v) {
                                       acceptNone(peer);
                                       peer.write(serverInitHead(v, 1, 0));
                                     },
                                     readInit, 0, kBadSize},
                    HandshakeCapCase{"ServerInitHeight", kSide,
                                     [](fakerfb::Peer& peer, uint64_t v) {
                                       acceptNone(peer);
                                       peer.write(serverInitHead(1, v, 0));
                                     },
                                     readInit, 0, kBadSize},
                    // The Apple logon's first field, before any version exchange.
                    HandshakeCapCase{"AppleKeyLength", RFBClient::kLargestAppleKeyLength,
                                     [](fakerfb::Peer& peer, uint64_t v) { peer.write(Writer().u16(2).u16(v).bytes); },
                                     [](RFBClient* client) {
                                       return client->performAppleAuthentication(zString("user").get(),
                                                                                 zString("pass").get());
                                     },
                                     kEnded, kRefused}),
    [](const testing::TestParamInfo<HandshakeCapCase>& info) { return std::string(info.param.name); });

}  // namespace
