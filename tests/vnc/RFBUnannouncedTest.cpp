// What a server may send that the client never announced, through the
// scripted server: every server message and rectangle kind, from a plain
// 3.8 server and from an Apple 3.889 one, with every encoding announced and
// with no SetEncodings at all. Each is taken (handed over), dropped (read
// whole, handed to nobody) or refused (-1, the session ends).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vnc/RFBServerMessageSupport.h"

namespace {

using fakerfb::Bytes;
using fakerfb::operator+;
using fakerfb::Writer;
using Strings = std::vector<std::string>;

constexpr uint8_t kSentinel = 0xA5;

Bytes update(uint16_t x, uint16_t y, uint16_t width, uint16_t height, int32_t encoding, const Bytes& payload = {}) {
  return fakerfb::updateHead(1) + fakerfb::rectHead(x, y, width, height, encoding) + payload;
}

struct UnannouncedCase {
  const char* name;
  Bytes message;
  // What the delegate hears when the message is taken.
  Strings taken;
  // The outcome from a plain server with nothing announced, with everything
  // announced, then the same from an Apple server: T taken, D dropped, R
  // refused.
  const char* outcomes;
};

class RFBUnannounced : public ::testing::TestWithParam<UnannouncedCase> {};

TEST_P(RFBUnannounced, IsTakenDroppedOrRefused) {
  const UnannouncedCase& c = GetParam();
  ASSERT_EQ(std::string(c.outcomes).size(), 4u);
  for (int combination = 0; combination < 4; ++combination) {
    const vnc_test::MessageServer server{combination >= 2, combination % 2 == 1};
    SCOPED_TRACE(std::string(server.apple ? "Apple server, " : "plain server, ") +
                 (server.announce ? "everything announced" : "nothing announced"));
    vnc_test::MessageSession session(c.message + Writer().u8(kSentinel).bytes, 64, 48, nullptr, server);
    const char outcome = c.outcomes[combination];
    if (outcome == 'R') {
      EXPECT_EQ(session.next(), -1);
      EXPECT_EQ(session.delegate->events, Strings{});
      continue;
    }
    EXPECT_EQ(session.next(), 0);
    EXPECT_EQ(session.delegate->events, outcome == 'T' ? c.taken : Strings{});
    EXPECT_EQ(session.nextByte(), kSentinel);
  }
}

const Bytes kDisplayConfiguration =
    Writer().u16(0).u16(0).u16(64).u16(48).u16(64).u16(48).u32(0xFFFFFFFF).u32(0).u16(0).bytes;

INSTANTIATE_TEST_SUITE_P(
    Cases, RFBUnannounced,
    ::testing::Values(
        // Every server may send these.
        UnannouncedCase{"Bell", Writer().u8(2).bytes, {"bell"}, "TTTT"},
        UnannouncedCase{"CutText", Writer().u8(3).zeros(3).u32(1).text("x").bytes, {"cut x"}, "TTTT"},
        UnannouncedCase{"PasteboardPromiseMode", Writer().u8(131).zeros(3).u32(0).bytes, {"types 0 - -"}, "TTTT"},
        UnannouncedCase{"Raw", update(0, 0, 1, 1, 0, Writer().u32(0x112233).bytes), {"progress 0,0,1x1"}, "TTTT"},
        // The extended form of cut text belongs to the extended clipboard.
        UnannouncedCase{"ExtendedCutText",
                        Writer().u8(3).zeros(3).u32(static_cast<uint32_t>(-8)).u32(1).text("abcd").bytes,
                        {"extended 1 4"},
                        "DTDT"},
        // A resize message answers the DesktopSize announcement.
        UnannouncedCase{"UltraResize", Writer().u8(4).u8(0).u16(32).u16(24).bytes, {"size 32x24 32x24"}, "RTRT"},
        // Only an Apple server sends its messages.
        UnannouncedCase{"AppleState", Writer().u8(20).u8(0).u16(0).u16(0).u16(4).bytes, {"notice"}, "RRTT"},
        UnannouncedCase{"DropDestination", Writer().u8(30).zeros(3).u32(0).u32(0).bytes, {}, "RRTT"},
        UnannouncedCase{"AppleClipboard", Writer().u8(31).zeros(3).u32(1).u32(0).u32(0).bytes, {}, "RRTT"},
        UnannouncedCase{"DeflatedData", Writer().u8(32).zeros(3).u32(1).u32(0).u32(0).bytes, {}, "RRTT"},
        UnannouncedCase{
            "FileCopy", Writer().u8(34).u8(0).u32(8).u16(0).u16(5).u32(1).bytes, {"file-copy 1 5 "}, "RRTT"},
        // Picture encodings but Raw only once announced; an Apple server
        // picks among all of them by its own rules.
        UnannouncedCase{"CopyRect", update(0, 0, 1, 1, 1, Writer().u16(0).u16(0).bytes), {"progress 0,0,1x1"}, "RTTT"},
        UnannouncedCase{
            "RRE", update(0, 0, 1, 1, 2, Writer().u32(0).u32(0x112233).bytes), {"progress 0,0,1x1"}, "RTTT"},
        // Pseudo-encodings once announced; a pointer position unasked is
        // only dropped.
        UnannouncedCase{"DesktopSize", update(0, 0, 32, 24, -223), {"size 32x24 32x24"}, "RTRT"},
        UnannouncedCase{"LastRect", fakerfb::updateHead(2) + fakerfb::rectHead(0, 0, 0, 0, -224), {}, "RTRT"},
        UnannouncedCase{"PointerPosition", update(5, 6, 0, 0, -232), {"pointer 5,6"}, "DTDT"},
        UnannouncedCase{"ApplePointerPosition", update(5, 6, 0, 0, 1100), {"pointer 5,6"}, "DTDT"},
        UnannouncedCase{"RichCursor", update(0, 0, 0, 0, -239), {}, "RTRT"},
        UnannouncedCase{
            "DisplayInformation", update(0, 0, 0, 0, 1101, Writer().u16(64).u16(48).u32(0).u16(0).bytes), {}, "RTRT"},
        UnannouncedCase{"UserNameAndIcon", update(0, 0, 0, 0, 1102, Writer().u16(0).bytes), {"user  no-icon"}, "RTRT"},
        // The display configuration only from an Apple server that was
        // asked for display information; the stream key only after an
        // Apple logon, which none of these had.
        UnannouncedCase{"DisplayConfiguration",
                        update(0, 0, 0, 0, 1105, kDisplayConfiguration),
                        {"unlocked", "displays 64x48 64x48 ext -1 n1"},
                        "RRRT"},
        UnannouncedCase{"EncryptionKey", update(0, 0, 0, 0, 1103, Bytes(36, 0)), {}, "RRRR"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
