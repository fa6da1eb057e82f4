// MVS rectangles through the engine's update loop from the scripted server:
// the engine keeps one codec for the session, so a refinement in a later
// update refines what the earlier one drew, and a cache index the session's
// codec has not filled draws rather than ends the update.

#include "tests/mvs/MVSTestSupport.h"
#include "tests/vnc/RFBServerMessageSupport.h"

namespace mvs_test {
namespace {

constexpr uint16_t kWidth = 64;
constexpr uint16_t kHeight = 48;
constexpr int32_t kMVS = 1011;

fakerfb::Bytes rectangle(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const Payload& payload) {
  fakerfb::Bytes out = fakerfb::rectHead(x, y, w, h, kMVS);
  const Payload framed = FakeMVSEncoder::framed(payload);
  out.insert(out.end(), framed.begin(), framed.end());
  return out;
}

fakerfb::Bytes update(std::initializer_list<fakerfb::Bytes> rectangles) {
  fakerfb::Bytes out = fakerfb::updateHead(static_cast<uint16_t>(rectangles.size()));
  for (const fakerfb::Bytes& r : rectangles) out.insert(out.end(), r.begin(), r.end());
  return out;
}

std::vector<uint32_t> framePixels(RFBFramebuffer* frameBuffer) { return frameColours(frameBuffer, kWidth, kHeight); }

TEST(MVSSession, UpdatesDecodeLikeTheReference) {
  FakeMVSEncoder::Picture picture{kWidth, kHeight, {}};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      picture.rgb.push_back(static_cast<uint32_t>((x * 4) << 16 | (y * 5) << 8 | (x < 32 ? 0x20 : 0xC0)));
  FakeMVSEncoder encoder;
  const FakeMVSEncoder::Rect whole{0, 0, kWidth, kHeight};
  const Payload base = encoder.basePayload(picture, whole);
  const Payload refinement = encoder.refinementPayload();
  // An index past the cache's count: drawn from the block buffer.
  FakeMVSBitWriter data;
  data.bits(0xFF, 8), data.bits(0xF0, 8);
  const Payload unknownIndex = basePayload(6, 20, commandsOf({6}), data);

  fakerfb::Bytes messages = update({rectangle(0, 0, kWidth, kHeight, base)});
  const fakerfb::Bytes second =
      update({rectangle(0, 0, kWidth, kHeight, refinement), rectangle(8, 8, 8, 8, unknownIndex)});
  messages.insert(messages.end(), second.begin(), second.end());
  vnc_test::MessageSession session(messages, kWidth, kHeight);
  bool isUpdate = false;
  ASSERT_EQ(session.next(&isUpdate), 0);
  ASSERT_TRUE(isUpdate);
  MVSReference reference(kWidth, kHeight);
  reference.setStrict(false);
  const std::vector<uint32_t> start = framePixels(session.frameBuffer());
  for (size_t i = 0; i < start.size(); ++i) reference.pixels[i] = start[i];
  ASSERT_EQ(reference.decode(0, 0, kWidth, kHeight, base), 0);
  const auto colours = [](std::vector<uint32_t> words) {
    for (uint32_t& w : words) w &= 0xFFFFFF;
    return words;
  };
  EXPECT_EQ(framePixels(session.frameBuffer()), colours(reference.pixels));

  ASSERT_EQ(session.next(&isUpdate), 0);
  ASSERT_EQ(reference.decode(0, 0, kWidth, kHeight, refinement), 0);
  ASSERT_EQ(reference.decode(8, 8, 8, 8, unknownIndex), 0);
  EXPECT_EQ(framePixels(session.frameBuffer()), colours(reference.pixels));
  EXPECT_GE(psnr(framePixels(session.frameBuffer()), picture.rgb), 30.0);
  EXPECT_EQ(session.client()->paintCounts(kMVS).rectangles, 3u);
}

TEST(MVSSession, OversizedPayloadEndsTheUpdateUnread) {
  // 100,000,001 bytes are refused before a byte of them is read: the next
  // byte on the wire is the one after the length.
  fakerfb::Bytes messages = fakerfb::updateHead(1);
  const fakerfb::Bytes head = fakerfb::rectHead(0, 0, 8, 8, kMVS);
  messages.insert(messages.end(), head.begin(), head.end());
  for (uint8_t b : {0x05, 0xF5, 0xE1, 0x01, 0x77}) messages.push_back(b);
  vnc_test::MessageSession session(messages, kWidth, kHeight);
  EXPECT_EQ(session.next(), -1001);
  EXPECT_EQ(session.nextByte(), 0x77);
}

}  // namespace
}  // namespace mvs_test
