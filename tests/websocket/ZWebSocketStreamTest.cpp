#include "websocket/ZWebSocketStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/ZRandom.h"
#include "tests/websocket/ScriptedInputStream.h"
#include "tests/websocket/WebSocketTestSupport.h"

using namespace websocket_test;

namespace {

struct Read {
  int32_t result;
  std::string bytes;
};

Read readOnce(ZInputStream* stream, uint64_t size = 65536) {
  std::string buffer(size, '\0');
  uint64_t count = 99;
  const int32_t result = stream->read(buffer.data(), size, &count);
  buffer.resize(count);
  return {result, buffer};
}

ZSmartPtr<ZWebSocketInputStream> reader(std::vector<std::string> segments) {
  return ZWebSocketInputStream::create(ScriptedInputStream::create(std::move(segments)).get());
}

// Every payload byte the stream gives until its source ends, keeping the
// binary bytes apart from the text and control ones.
struct Drained {
  std::string binary;
  std::string text;
  std::string control;
  int32_t end = 0;
};

Drained drain(ZInputStream* stream, uint64_t readSize = 7) {
  Drained drained;
  for (int reads = 0; reads < 100000; ++reads) {
    const Read read = readOnce(stream, readSize);
    if (read.result == 0 || read.result == -102) {
      drained.binary += read.bytes;
    } else if (read.result == kZWebSocketReadText) {
      drained.text += read.bytes;
    } else if (read.result == kZWebSocketReadControl) {
      drained.control += read.bytes;
    } else {
      drained.end = read.result;
      return drained;
    }
  }
  return drained;
}

const uint8_t kKey[4] = {0x37, 0xFA, 0x21, 0x3D};

}  // namespace

TEST(ZWebSocketInputStream, ReadsABinaryFrameInPieces) {
  const auto stream =
      reader({"\x82\x05"
              "hello"
              "\x82\x02"
              "ok"});
  EXPECT_EQ(readOnce(stream.get(), 2).bytes, "he");
  const Read rest = readOnce(stream.get(), 100);
  EXPECT_EQ(rest.result, 0);
  EXPECT_EQ(rest.bytes, "llo") << "a read never runs into the next frame";
  const Read next = readOnce(stream.get(), 100);
  EXPECT_EQ(next.result, 0);
  EXPECT_EQ(next.bytes, "ok");
}

TEST(ZWebSocketInputStream, KeepsAPartialHeaderUntilTheRestArrives) {
  const std::string payload(300, 'x');
  const std::string whole = frame(0x82, payload);
  const auto stream = reader({whole.substr(0, 2), whole.substr(2, 1), whole.substr(3)});
  EXPECT_EQ(readOnce(stream.get()).result, -102);
  EXPECT_EQ(readOnce(stream.get()).result, -102);
  const Drained drained = drain(stream.get());
  EXPECT_EQ(drained.binary, payload);
  EXPECT_EQ(drained.end, -103);
}

TEST(ZWebSocketInputStream, UnmasksMaskedFramesSplitAcrossReads) {
  const std::string payload = "a masked payload that arrives in pieces of odd sizes";
  const std::string whole = frame(0x82, payload, kKey) + frame(0x82, "second", kKey);
  std::vector<std::string> pieces;
  for (size_t at = 0; at < whole.size(); at += 5) pieces.push_back(whole.substr(at, 5));
  const Drained drained = drain(reader(pieces).get());
  EXPECT_EQ(drained.binary, payload + "second");
  EXPECT_EQ(drained.end, -103);
}

TEST(ZWebSocketInputStream, MarksTextAndControlPayloads) {
  const auto stream = reader({frame(0x81, "abc") + frame(0x89, "") + frame(0x8A, "pp")});
  const Read text = readOnce(stream.get());
  EXPECT_EQ(text.result, kZWebSocketReadText);
  EXPECT_EQ(text.bytes, "abc");
  const Read ping = readOnce(stream.get());
  EXPECT_EQ(ping.result, kZWebSocketReadControl);
  EXPECT_EQ(ping.bytes, "");
  const Read pong = readOnce(stream.get());
  EXPECT_EQ(pong.result, kZWebSocketReadControl);
  EXPECT_EQ(pong.bytes, "pp");
}

TEST(ZWebSocketInputStream, AFragmentedMessageWithAPingBetweenReadsAsOneStream) {
  const Drained binary =
      drain(reader({frame(0x02, "first ") + frame(0x89, "ping") + frame(0x00, "middle ") + frame(0x80, "last")}).get());
  EXPECT_EQ(binary.binary, "first middle last");
  EXPECT_EQ(binary.control, "ping");
  const Drained text = drain(reader({frame(0x01, "one ") + frame(0x89, "") + frame(0x80, "two")}).get());
  EXPECT_EQ(text.text, "one two") << "continuations keep their message's kind";
  EXPECT_EQ(text.binary, "");
}

TEST(ZWebSocketInputStream, AnEmptyBinaryFrameGivesNothingAndTheNextFrameReads) {
  const auto stream = reader({frame(0x82, "") + frame(0x82, "z")});
  const Read empty = readOnce(stream.get());
  EXPECT_EQ(empty.result, -102);
  EXPECT_EQ(empty.bytes, "");
  EXPECT_EQ(readOnce(stream.get()).bytes, "z");
}

TEST(ZWebSocketInputStream, LongLengthsAreReadInBothForms) {
  const std::string medium(65535, 'm');
  const std::string large(70000, 'L');
  const Drained drained = drain(reader({frame(0x82, medium) + frame(0x82, large)}).get(), 4093);
  EXPECT_EQ(drained.binary, medium + large);
}

struct HostileCase {
  const char* name;
  std::string bytes;
  int32_t failure;
};

class HostileFrames : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFrames, GiveAClearFinalResult) {
  const HostileCase& c = GetParam();
  const auto stream =
      reader({"\x82\x02"
              "ok" +
              c.bytes});
  EXPECT_EQ(readOnce(stream.get()).bytes, "ok") << "what came before is delivered";
  const Drained drained = drain(stream.get());
  EXPECT_EQ(drained.end, c.failure);
  EXPECT_EQ(readOnce(stream.get()).result, c.failure) << "the failure is final";
  EXPECT_EQ(stream->waitForDataWithTimeout(0), 0) << "a wait lets the read report it";
}

INSTANTIATE_TEST_SUITE_P(
    ZWebSocketInputStream, HostileFrames,
    ::testing::Values(
        HostileCase{"ReservedBit", "\xC2\x01x", kZWebSocketBadFrame},
        HostileCase{"AllReservedBits", std::string("\xF2\x00", 2), kZWebSocketBadFrame},
        HostileCase{"LengthTopBit", std::string("\x82\x7F\x80\x00\x00\x00\x00\x00\x00\x01", 10), kZWebSocketBadFrame},
        HostileCase{"TruncatedHeader", "\x82\x7E\x01", kZWebSocketTruncated},
        HostileCase{"TruncatedMaskKey", "\x82\x85\x01\x02", kZWebSocketTruncated},
        HostileCase{"TruncatedPayload",
                    "\x82\x10"
                    "short",
                    kZWebSocketTruncated},
        HostileCase{"HugeLengthCutShort", std::string("\x82\x7F\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10) + "abc",
                    kZWebSocketTruncated}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

TEST(ZWebSocketInputStream, EndsCleanlyBetweenFrames) {
  const auto stream =
      reader({"\x82\x01"
              "a"});
  EXPECT_EQ(readOnce(stream.get()).bytes, "a");
  EXPECT_EQ(readOnce(stream.get()).result, -102);
  EXPECT_EQ(readOnce(stream.get()).result, -103);
}

TEST(ZWebSocketInputStream, CancelStopsReadsAndTheSource) {
  const auto source =
      ScriptedInputStream::create({"\x82\x01"
                                   "a"});
  const auto stream = ZWebSocketInputStream::create(source.get());
  stream->cancel();
  EXPECT_EQ(readOnce(stream.get()).result, -3);
  EXPECT_EQ(source->waitForDataWithTimeout(0), -3);
}

// --- Writing.

struct SizeCase {
  uint64_t length;
  uint64_t frameSize;
};

class FrameSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FrameSizes, AreTheMaskedClientFrameSizes) {
  const SizeCase& c = GetParam();
  const ZSmartPtr<ZMutableData> sent = ZMutableData::create();
  const auto stream = ZWebSocketOutputStream::create(ZDataOutputStream::create(sent.get()).get(), true);
  std::string payload(c.length, '\0');
  for (size_t index = 0; index < payload.size(); ++index) payload[index] = static_cast<char>(index * 7);
  ASSERT_EQ(stream->write(payload.data(), payload.size()), 0);
  const std::string bytes(reinterpret_cast<const char*>(sent->bytes()), sent->length());
  EXPECT_EQ(bytes.size(), c.frameSize);
  const ParsedFrame parsed = parseFrame(bytes);
  EXPECT_EQ(parsed.first, 0x82);
  EXPECT_TRUE(parsed.masked);
  EXPECT_EQ(parsed.size, bytes.size());
  EXPECT_EQ(parsed.payload, payload);
}

INSTANTIATE_TEST_SUITE_P(ZWebSocketOutputStream, FrameSizes,
                         ::testing::Values(SizeCase{0, 6}, SizeCase{125, 131}, SizeCase{126, 134},
                                           SizeCase{65535, 65543}, SizeCase{65536, 65550}, SizeCase{70000, 70014}));

TEST(ZWebSocketOutputStream, WritesUnmaskedFramesWhenNotMasking) {
  const ZSmartPtr<ZMutableData> sent = ZMutableData::create();
  const auto stream = ZWebSocketOutputStream::create(ZDataOutputStream::create(sent.get()).get(), false);
  ASSERT_EQ(stream->write("abc", 3), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent->bytes()), sent->length()),
            "\x82\x03"
            "abc");
}

TEST(ZWebSocketOutputStream, MasksComeFromTheSecureGenerator) {
  // The same seed makes the pseudo-random generator repeat itself; a mask
  // taken from it would be the value it gave first.
  srandom(12345);
  const int32_t predictable = zRandom();
  srandom(12345);
  const ZSmartPtr<ZMutableData> sent = ZMutableData::create();
  const auto stream = ZWebSocketOutputStream::create(ZDataOutputStream::create(sent.get()).get(), true);
  std::vector<std::string> keys;
  for (int frames = 0; frames < 8; ++frames) {
    sent->setLength(0);
    ASSERT_EQ(stream->write("payload", 7), 0);
    const ParsedFrame parsed = parseFrame(std::string(reinterpret_cast<const char*>(sent->bytes()), sent->length()));
    keys.emplace_back(reinterpret_cast<const char*>(parsed.key), 4);
  }
  EXPECT_NE(keys[0], std::string(reinterpret_cast<const char*>(&predictable), 4));
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end()) << "a new key for every frame";
}

TEST(ZWebSocketOutputStream, ReadsBackThroughTheInputStream) {
  const ZSmartPtr<ZMutableData> sent = ZMutableData::create();
  const auto output = ZWebSocketOutputStream::create(ZDataOutputStream::create(sent.get()).get(), true);
  std::string expected;
  for (uint64_t length : {1u, 125u, 126u, 4000u, 70000u}) {
    const std::string payload(length, static_cast<char>('a' + length % 26));
    ASSERT_EQ(output->write(payload.data(), payload.size()), 0);
    expected += payload;
  }
  const Drained drained =
      drain(reader({std::string(reinterpret_cast<const char*>(sent->bytes()), sent->length())}).get(), 4093);
  EXPECT_EQ(drained.binary, expected);
}

TEST(ZWebSocketOutputStream, CancelledWritesFail) {
  const ZSmartPtr<ZMutableData> sent = ZMutableData::create();
  const auto stream = ZWebSocketOutputStream::create(ZDataOutputStream::create(sent.get()).get(), true);
  stream->cancel();
  EXPECT_EQ(stream->write("x", 1), -3);
  EXPECT_EQ(sent->length(), 0u);
  EXPECT_EQ(stream->writeAsync(nullptr, "x", 1, nullptr), -1) << "a data stream cannot write asynchronously";
}
