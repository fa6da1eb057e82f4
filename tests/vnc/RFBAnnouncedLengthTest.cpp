// A length the server announces costs memory only as its bytes come: a small
// rectangle whose length field claims a payload near the caps and whose
// bytes then stop allocates next to nothing, and the scratch buffers that a
// large payload grew go back to their usual size once its update is drawn.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fakerfb/FakeRFBMessages.h"
#include "tests/vnc/AllocationMeter.h"
#include "tests/vnc/RFBServerMessageSupport.h"

namespace {

using fakerfb::Bytes;
using fakerfb::operator+;
using fakerfb::rectHead;
using fakerfb::updateHead;
using fakerfb::Writer;

constexpr uint64_t kMiB = uint64_t{1} << 20;
// What a cut-short rectangle may cost at most: the decoder made for it (MVS
// keeps a few MiB of caches) and a few growth steps of the scratch buffers,
// nowhere near the announced size.
constexpr uint64_t kCheapBytes = 16 * kMiB;

struct AnnouncedCase {
  const char* name;
  Bytes update;  // a rectangle whose length field promises far more than follows
};

void PrintTo(const AnnouncedCase& c, std::ostream* out) { *out << c.name; }

class RFBAnnouncedLength : public testing::TestWithParam<AnnouncedCase> {};

TEST_P(RFBAnnouncedLength, CostsOnlyWhatArrived) {
  vnc_test::MessageSession session(GetParam().update, 64, 48, nullptr, vnc_test::kEndingAppleServer);
  vnc_test::AllocationMeter meter;
  EXPECT_EQ(session.client()->readServerMessage(nullptr, nullptr), -103);
  const uint64_t cost = meter.bytes();
  std::printf("%s: %.2f MiB while reading\n", GetParam().name, static_cast<double>(cost) / kMiB);
  EXPECT_LT(cost, kCheapBytes);
}

// 2^28, the payload cap, in each encoding's length field, then 64 bytes.
Bytes promised(int32_t encoding, const Bytes& fields) {
  return updateHead(1) + rectHead(0, 0, 16, 16, encoding) + fields + Bytes(64, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, RFBAnnouncedLength,
    testing::Values(AnnouncedCase{"ZRLE", promised(16, Writer().u32(uint64_t{1} << 28).bytes)},
                    AnnouncedCase{"Zlib", promised(6, Writer().u32(uint64_t{1} << 28).bytes)},
                    // Subrectangle counts whose lists just fit the cap, and
                    // the background pixel.
                    AnnouncedCase{"RRE", promised(2, Writer().u32((uint64_t{1} << 28) / 12).u32(0).bytes)},
                    AnnouncedCase{"CoRRE", promised(4, Writer().u32((uint64_t{1} << 28) / 8).u32(0).bytes)},
                    AnnouncedCase{"MVS", promised(1011, Writer().u32(100000000).bytes)},
                    // Not a rectangle: the drop destination's 16 MiB cap.
                    AnnouncedCase{"DropDestination",
                                  Writer().u8(30).zeros(3).u32(0).u32(16 * kMiB).bytes + Bytes(64, 0)}),
    [](const testing::TestParamInfo<AnnouncedCase>& info) { return std::string(info.param.name); });

uint32_t stored(RFBFramebuffer* frameBuffer, int64_t x, int64_t y) {
  uint32_t value = 0;
  std::memcpy(&value, frameBuffer->bitmap()->rowPointer(y) + 4 * x, 4);
  return value & 0xFFFFFF;
}

// A pixel as the 32-bit little-endian format of ServerInit sends it.
uint32_t wire(uint32_t rgb) { return __builtin_bswap32(rgb); }

// An RRE rectangle of `count` one-pixel subrectangles at its corner, the
// last at its far corner in another colour: every byte of the list must
// survive the buffer's growth for that pixel to come out right.
Bytes longList(uint32_t count) {
  Writer w;
  w.raw(updateHead(1).data(), 4).raw(rectHead(0, 0, 16, 16, 2).data(), 12).u32(count).u32(0x000000);
  for (uint32_t i = 0; i + 1 < count; ++i) w.u32(wire(0x112233)).u16(0).u16(0).u16(1).u16(1);
  w.u32(wire(0x445566)).u16(15).u16(15).u16(1).u16(1);
  return w.bytes;
}

TEST(RFBAnnouncedLength, ALongListThatArrivesIsDrawnAndItsBufferShrinksBack) {
  constexpr uint32_t kCount = 1u << 18;  // 3 MiB of subrectangles
  const Bytes small = updateHead(1) + rectHead(0, 0, 4, 4, 2) +
                      Writer().u32(1).u32(0).u32(wire(0x778899)).u16(0).u16(0).u16(1).u16(1).bytes;
  vnc_test::MessageSession session(longList(kCount) + small, 64, 48, nullptr, vnc_test::kEndingAppleServer);
  ASSERT_EQ(session.client()->readServerMessage(nullptr, nullptr), 0);
  EXPECT_EQ(stored(session.frameBuffer(), 0, 0), 0x112233u);
  EXPECT_EQ(stored(session.frameBuffer(), 15, 15), 0x445566u);
  EXPECT_EQ(stored(session.frameBuffer(), 8, 8), 0u);
  EXPECT_LE(session.client()->source()->inputBufferSize(), kMiB);
  ASSERT_EQ(session.client()->readServerMessage(nullptr, nullptr), 0);
  EXPECT_EQ(stored(session.frameBuffer(), 0, 0), 0x778899u);
}

}  // namespace
