// The session-long zlib stream keeps no Adler-32 sum: every kind of corrupt
// or ended stream must still fail, produce and go on failing exactly as a
// stream that checks the sum (zlib's own, through ZZLibHelper) does.

#include "app/vnc/RFBZlibStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "network/ZNetworkResults.h"
#include "network/ZZLibHelper.h"
#include "tests/fakerfb/FakeRFBZlibEncoders.h"

namespace {

using fakerfb::Bytes;

Bytes plainBytes(uint32_t count) {
  Bytes plain(count);
  for (uint32_t i = 0; i < count; ++i) plain[i] = static_cast<uint8_t>(i * 7 + i / 300);
  return plain;
}

// One complete zlib stream: header, blocks, end and Adler-32 trailer.
Bytes completeStream(const Bytes& plain) {
  uLongf length = compressBound(static_cast<uLong>(plain.size()));
  Bytes out(length);
  EXPECT_EQ(compress2(out.data(), &length, plain.data(), static_cast<uLong>(plain.size()), 6), Z_OK);
  out.resize(length);
  return out;
}

// A stream that stays open, as a server's does: the data ends in a sync flush.
Bytes openStream(const Bytes& plain) { return fakerfb::DeflateStream().push(plain); }

struct Outcome {
  int32_t result;
  uint64_t produced;
  bool operator==(const Outcome&) const = default;
};

// What a stream that checks the sum answers for the same bytes, taken the
// same way: into the destination, then a small sink once it is full.
Outcome checkedInflate(ZZLibHelper* helper, const Bytes& input, uint64_t capacity) {
  Bytes output(capacity);
  const uint8_t* from = input.data();
  auto left = static_cast<uint32_t>(input.size());
  uint8_t* to = output.data();
  auto space = static_cast<uint32_t>(capacity);
  uint8_t sink[256];
  uint64_t sunk = 0;
  Outcome outcome{0, 0};
  while (left > 0) {
    uint8_t* target = space > 0 ? to : sink;
    uint32_t targetSpace = space > 0 ? space : sizeof sink;
    const uint32_t before = targetSpace;
    int32_t result = helper->decompressBufferPart(&from, &left, &target, &targetSpace, true, kZLibFormatZLib);
    const uint32_t made = before - targetSpace;
    if (space > 0) {
      to += made;
      space -= made;
    } else if (made > 0) {
      outcome.result = -1;
      sunk += made;
      if (sunk > capacity) break;
    }
    if (result == kZResultZLibNoProgress) break;
    if (result == kZResultEndOfStream) result = kZResultZLibError;
    if (result != 0) {
      outcome.result = result;
      break;
    }
  }
  outcome.produced = capacity - space;
  return outcome;
}

Outcome uncheckedInflate(RFBZlibStream& stream, const Bytes& input, uint64_t capacity) {
  Bytes output(capacity);
  Outcome outcome{0, 0};
  outcome.result = stream.inflate(input.data(), static_cast<uint32_t>(input.size()), output.data(), capacity,
                                  &outcome.produced);
  return outcome;
}

struct CorruptCase {
  const char* name;
  Bytes (*make)();
  int32_t result;
};

const Bytes kPlain = plainBytes(100000);

CorruptCase cases[] = {
    {"HeaderCheckWrong", [] { return Bytes{0x78, 0x9D, 0x00}; }, kZResultZLibError},
    {"PresetDictionary", [] { return Bytes{0x78, 0xBB, 0x00, 0x00, 0x00, 0x01}; }, kZResultZLibError},
    {"InvalidBlockType", [] { return Bytes{0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF}; }, kZResultZLibError},
    {"BadStoredLength",
     [] {
       Bytes bytes = openStream(plainBytes(10));
       const Bytes stored{0x00, 0x05, 0x00, 0x05, 0x00};
       bytes.insert(bytes.end(), stored.begin(), stored.end());
       return bytes;
     },
     kZResultZLibError},
    {"DistanceTooFarBack",
     [] {
       // A fixed-Huffman block whose first code is a match: nothing lies
       // behind it to copy from.
       return Bytes{0x78, 0x9C, 0x03, 0x02, 0x00};
     },
     kZResultZLibError},
    // Flipped bits mid-stream that this data turns into far too many bytes.
    {"CorruptMiddle",
     [] {
       Bytes bytes = openStream(kPlain);
       for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 8; ++i) bytes[i] ^= 0x5A;
       return bytes;
     },
     -1},
    {"EndWithRightChecksum", [] { return completeStream(plainBytes(5000)); }, kZResultZLibError},
    {"EndWithWrongChecksum",
     [] {
       Bytes bytes = completeStream(plainBytes(5000));
       bytes.back() ^= 0x01;
       return bytes;
     },
     kZResultZLibError},
    {"CutShort",
     [] {
       Bytes bytes = openStream(kPlain);
       bytes.resize(bytes.size() / 3);
       return bytes;
     },
     0},
};

class ZlibStreamCorrupt : public testing::TestWithParam<CorruptCase> {};

TEST_P(ZlibStreamCorrupt, FailsAsAStreamThatChecksTheSum) {
  const Bytes input = GetParam().make();
  const ZSmartPtr<ZZLibHelper> checked(ZZLibHelper::create());
  RFBZlibStream stream;
  const Outcome expected = checkedInflate(checked.get(), input, kPlain.size() + 1024);
  const Outcome got = uncheckedInflate(stream, input, kPlain.size() + 1024);
  EXPECT_EQ(got.result, GetParam().result);
  EXPECT_EQ(got.result, expected.result);
  EXPECT_EQ(got.produced, expected.produced);
  // A failed stream stays failed.
  if (GetParam().result != kZResultZLibError) return;
  const Bytes more = openStream(plainBytes(300));
  EXPECT_EQ(checkedInflate(checked.get(), more, 4096).result, kZResultZLibError);
  EXPECT_EQ(uncheckedInflate(stream, more, 4096).result, kZResultZLibError);
}

INSTANTIATE_TEST_SUITE_P(Streams, ZlibStreamCorrupt, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<CorruptCase>& info) { return info.param.name; });

// A sound stream fed a rectangle at a time gives every byte back.
TEST(ZlibStreamUnchecked, RectanglesContinueOneStream) {
  fakerfb::DeflateStream deflater;
  RFBZlibStream stream;
  for (uint32_t rectangle = 0; rectangle < 5; ++rectangle) {
    const Bytes plain = plainBytes(20000 + rectangle * 333);
    const Bytes compressed = deflater.push(plain);
    Bytes output(plain.size());
    uint64_t produced = 0;
    ASSERT_EQ(stream.inflate(compressed.data(), static_cast<uint32_t>(compressed.size()), output.data(), output.size(),
                             &produced),
              0);
    EXPECT_EQ(produced, plain.size());
    EXPECT_EQ(output, plain);
  }
}

}  // namespace
