// The session-long zlib stream against bytes deflated here with zlib itself,
// as a server sends them: one deflate stream for the session, each
// rectangle's bytes ending in a sync flush. What comes out must be exactly
// the bytes put in; corrupt or ended streams fail, and keep failing, though
// the stream keeps no Adler-32 sum; nothing is written past the room given.

#include "app/vnc/RFBZlibStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/vnc/RFBNetworkSource.h"
#include "network/ZNetworkResults.h"
#include "tests/foundation/StreamTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kSentinel = 0xA5;
// Bytes past the room given that must stay as they were.
constexpr size_t kGuard = 4096;

// Byte i depends on i alone, so plainBytes(n) is a prefix of any longer run.
Bytes plainBytes(uint32_t count) {
  Bytes plain(count);
  for (uint32_t i = 0; i < count; ++i) plain[i] = static_cast<uint8_t>(i * 7 + i / 300);
  return plain;
}

// Bytes that deflate finds no repeats in.
Bytes noiseBytes(uint32_t count) {
  Bytes noise(count);
  uint32_t state = 12345;
  for (uint8_t& byte : noise) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return noise;
}

Bytes prefix(const Bytes& bytes, uint64_t count) { return Bytes(bytes.begin(), bytes.begin() + count); }

// A server's side of the stream.
class Deflater {
 public:
  Deflater() { EXPECT_EQ(deflateInit(&m_stream, 6), Z_OK); }
  ~Deflater() { deflateEnd(&m_stream); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // One rectangle's bytes, ending in a sync flush (or, with Z_FINISH, the
  // stream's end and check value).
  Bytes push(const Bytes& plain, int flush = Z_SYNC_FLUSH) {
    Bytes out(deflateBound(&m_stream, static_cast<uLong>(plain.size())) + 64);
    m_stream.next_in = const_cast<Bytef*>(plain.data());
    m_stream.avail_in = static_cast<uInt>(plain.size());
    m_stream.next_out = out.data();
    m_stream.avail_out = static_cast<uInt>(out.size());
    const int code = deflate(&m_stream, flush);
    EXPECT_EQ(code, flush == Z_FINISH ? Z_STREAM_END : Z_OK);
    EXPECT_EQ(m_stream.avail_in, 0u);
    out.resize(out.size() - m_stream.avail_out);
    return out;
  }

 private:
  z_stream m_stream{};
};

Bytes openStream(const Bytes& plain) { return Deflater().push(plain); }
Bytes completeStream(const Bytes& plain) { return Deflater().push(plain, Z_FINISH); }

// One rectangle through the stream into `capacity` bytes of room, with a
// guard of sentinels after it.
struct Inflated {
  int32_t result = 0;
  uint64_t produced = 0;
  Bytes output;
  bool guardIntact = true;
};

Inflated inflateInto(RFBZlibStream& stream, const Bytes& input, uint64_t capacity) {
  Inflated inflated;
  Bytes room(capacity + kGuard, kSentinel);
  inflated.result =
      stream.inflate(input.data(), static_cast<uint32_t>(input.size()), room.data(), capacity, &inflated.produced);
  for (size_t i = capacity; i < room.size(); ++i) inflated.guardIntact = inflated.guardIntact && room[i] == kSentinel;
  inflated.output = prefix(room, std::min<uint64_t>(inflated.produced, capacity));
  return inflated;
}

const Bytes kPlain = plainBytes(100000);
constexpr uint64_t kCapacity = 100000 + 1024;

struct CorruptCase {
  const char* name;
  Bytes (*make)();
  int32_t result;
  // The bytes inflated before the fault: the start of plainBytes, except
  // for a stream that turns into more than the room, which fills it.
  uint64_t produced;
};

const CorruptCase kCorruptCases[] = {
    {"HeaderCheckWrong", [] { return Bytes{0x78, 0x9D, 0x00}; }, kZResultZLibError, 0},
    {"PresetDictionary", [] { return Bytes{0x78, 0xBB, 0x00, 0x00, 0x00, 0x01}; }, kZResultZLibError, 0},
    {"InvalidBlockType", [] { return Bytes{0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF}; }, kZResultZLibError, 0},
    {"BadStoredLength",
     [] {
       Bytes bytes = openStream(plainBytes(10));
       const Bytes stored{0x00, 0x05, 0x00, 0x05, 0x00};
       bytes.insert(bytes.end(), stored.begin(), stored.end());
       return bytes;
     },
     kZResultZLibError, 10},
    {"DistanceTooFarBack",
     [] {
       // A fixed-Huffman block whose first code is a match: nothing lies
       // behind it to copy from.
       return Bytes{0x78, 0x9C, 0x03, 0x02, 0x00};
     },
     kZResultZLibError, 0},
    // Flipped bits mid-stream that this data turns into far too many bytes.
    {"CorruptMiddle",
     [] {
       Bytes bytes = openStream(kPlain);
       for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 8; ++i) bytes[i] ^= 0x5A;
       return bytes;
     },
     -1, kCapacity},
    // No encoding ends its stream: an end is a failure, whatever the check
    // value after it says, and the bytes before it stay.
    {"EndWithRightChecksum", [] { return completeStream(plainBytes(5000)); }, kZResultZLibError, 5000},
    {"EndWithWrongChecksum",
     [] {
       Bytes bytes = completeStream(plainBytes(5000));
       bytes.back() ^= 0x01;
       return bytes;
     },
     kZResultZLibError, 5000},
};

class ZlibStreamCorrupt : public testing::TestWithParam<CorruptCase> {};

TEST_P(ZlibStreamCorrupt, FailsAndKeepsFailing) {
  const CorruptCase& test = GetParam();
  RFBZlibStream stream;
  const Inflated got = inflateInto(stream, test.make(), kCapacity);
  EXPECT_EQ(got.result, test.result);
  EXPECT_EQ(got.produced, test.produced);
  EXPECT_TRUE(got.guardIntact);
  if (test.produced < kCapacity) {
    EXPECT_EQ(got.output, plainBytes(static_cast<uint32_t>(test.produced)));
  }
  // A failed stream stays failed, whatever sound bytes follow.
  if (test.result == kZResultZLibError) {
    const Inflated after = inflateInto(stream, openStream(plainBytes(300)), 4096);
    EXPECT_EQ(after.result, kZResultZLibError);
    EXPECT_TRUE(after.guardIntact);
  }
  // Until a reset: a new stream from a new server side then comes out whole.
  stream.reset();
  const Inflated fresh = inflateInto(stream, openStream(plainBytes(300)), 300);
  EXPECT_EQ(fresh.result, 0);
  EXPECT_EQ(fresh.output, plainBytes(300));
  EXPECT_TRUE(fresh.guardIntact);
}

// The step that takes a stream's end: -103 after every byte before it; the
// ended stream takes nothing more until a reset starts the next one.
TEST(ZlibStreamSteps, AnEndIsMinus103AfterItsBytesAndAResetStartsAnew) {
  RFBZlibStream stream;
  const Bytes ended = completeStream(plainBytes(5000));
  const uint8_t* input = ended.data();
  auto left = static_cast<uint32_t>(ended.size());
  Bytes room(5000 + kGuard, kSentinel);
  uint8_t* to = room.data();
  uint32_t space = 5000;
  EXPECT_EQ(stream.stepToEnd(&input, &left, &to, &space), kZResultEndOfStream);
  EXPECT_EQ(space, 0u);
  EXPECT_EQ(prefix(room, 5000), plainBytes(5000));
  EXPECT_EQ(room[5000], kSentinel);
  // Without a reset the ended stream takes nothing more.
  input = ended.data(), left = static_cast<uint32_t>(ended.size()), to = room.data(), space = 5000;
  stream.stepToEnd(&input, &left, &to, &space);
  EXPECT_EQ(space, 5000u);
  EXPECT_EQ(left, ended.size());
  stream.reset();
  input = ended.data(), left = static_cast<uint32_t>(ended.size()), to = room.data(), space = 5000;
  EXPECT_EQ(stream.stepToEnd(&input, &left, &to, &space), kZResultEndOfStream);
  EXPECT_EQ(prefix(room, 5000), plainBytes(5000));
}

INSTANTIATE_TEST_SUITE_P(Streams, ZlibStreamCorrupt, testing::ValuesIn(kCorruptCases),
                         [](const testing::TestParamInfo<CorruptCase>& info) { return info.param.name; });

// Rectangles continue one stream: later ones refer back into what earlier
// ones carried, and each room is exactly its rectangle's size, so only the
// flush marker is left once the room is full. Every byte comes back.
TEST(ZlibStreamRectangles, ContinueOneStream) {
  Deflater server;
  RFBZlibStream stream;
  const Bytes first = noiseBytes(20000);
  const std::vector<Bytes> rectangles{first, plainBytes(1), first, plainBytes(20333), Bytes(70000, 0x3C)};
  for (size_t i = 0; i < rectangles.size(); ++i) {
    SCOPED_TRACE(i);
    const Bytes compressed = server.push(rectangles[i]);
    // The repeated rectangle is nothing but references to the first.
    if (i == 2) {
      EXPECT_LT(compressed.size(), 1000u);
    }
    const Inflated got = inflateInto(stream, compressed, rectangles[i].size());
    ASSERT_EQ(got.result, 0);
    EXPECT_EQ(got.produced, rectangles[i].size());
    EXPECT_EQ(got.output, rectangles[i]);
    EXPECT_TRUE(got.guardIntact);
  }
}

// More than the room: the room is filled and nothing past it written, the
// rectangle is bad (-1), and the rest of its bytes still go through the
// stream, so the next rectangle reads as it should.
TEST(ZlibStreamRectangles, MoreThanTheRoomFillsItAndKeepsTheStream) {
  Deflater server;
  RFBZlibStream stream;
  const Bytes big = plainBytes(5000);
  const Inflated got = inflateInto(stream, server.push(big), 4000);
  EXPECT_EQ(got.result, -1);
  EXPECT_EQ(got.produced, 4000u);
  EXPECT_EQ(got.output, prefix(big, 4000));
  EXPECT_TRUE(got.guardIntact);
  const Bytes next = plainBytes(3000);
  const Inflated after = inflateInto(stream, server.push(next), next.size());
  EXPECT_EQ(after.result, 0);
  EXPECT_EQ(after.output, next);
}

// A rectangle cut short gives what its bytes hold, the start of what was
// sent, and no failure of its own: the decoder, which knows how much it
// needs, answers the shortage.
TEST(ZlibStreamTruncated, CutShortGivesTheStartOfTheBytes) {
  const Bytes whole = openStream(kPlain);
  for (const size_t kept : {whole.size() / 2, whole.size() / 3, size_t{2}}) {
    SCOPED_TRACE(kept);
    RFBZlibStream stream;
    const Inflated got = inflateInto(stream, prefix(whole, kept), kCapacity);
    EXPECT_EQ(got.result, 0);
    EXPECT_LT(got.produced, kPlain.size());
    EXPECT_EQ(got.output, prefix(kPlain, got.produced));
    EXPECT_TRUE(got.guardIntact);
  }
}

// The wire's length field and bytes: a message cut short fails with the
// read's code, and a length past the largest is refused before any of its
// bytes is read.
TEST(ZlibStreamTruncated, ReadCompressedAnswersTheWire) {
  const Bytes compressed = openStream(plainBytes(1000));
  const auto lengthField = [](uint32_t length) {
    return std::string{static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                       static_cast<char>(length >> 8), static_cast<char>(length)};
  };
  const std::string body(compressed.begin(), compressed.end());
  const struct {
    const char* name;
    std::string wire;
    uint64_t largest;
    int32_t result;
  } cases[] = {
      {"Whole", lengthField(static_cast<uint32_t>(body.size())) + body, 1 << 20, 0},
      {"BodyCutShort", lengthField(static_cast<uint32_t>(body.size())) + body.substr(0, body.size() - 1), 1 << 20,
       kZResultEndOfStream},
      {"LengthCutShort", lengthField(static_cast<uint32_t>(body.size())).substr(0, 3), 1 << 20, kZResultEndOfStream},
      {"PastTheLargest", lengthField(static_cast<uint32_t>(body.size())) + body, body.size() - 1, -1},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    ZSmartPtr<ScriptedInputStream> wire = ScriptedInputStream::create({{0, test.wire}, {kZResultEndOfStream, ""}});
    wire->setTimeout(1);
    ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(wire.get()));
    uint32_t length = 0;
    EXPECT_EQ(RFBZlibStream::readCompressed(source.get(), test.largest, &length), test.result);
    if (test.result != 0) continue;
    EXPECT_EQ(Bytes(source->inputBuffer(), source->inputBuffer() + length), compressed);
  }
}

// A few bytes that would inflate to far more than any rectangle: the room is
// filled, and the stream is cut off soon after rather than inflating the
// rest into the sink, so the next rectangle's bytes are not read as its own.
TEST(ZlibStreamBomb, OutputIsCappedAndTheRestNeverInflated) {
  Deflater server;
  const Bytes bomb = server.push(Bytes(size_t{32} << 20, 0));
  ASSERT_LT(bomb.size(), 64u << 10);
  const Bytes next = plainBytes(3000);
  const Bytes nextCompressed = server.push(next);
  RFBZlibStream stream;
  const Inflated got = inflateInto(stream, bomb, 4096);
  EXPECT_EQ(got.result, -1);
  EXPECT_EQ(got.produced, 4096u);
  EXPECT_EQ(got.output, Bytes(4096, 0));
  EXPECT_TRUE(got.guardIntact);
  const Inflated after = inflateInto(stream, nextCompressed, next.size());
  EXPECT_FALSE(after.result == 0 && after.output == next);
  EXPECT_TRUE(after.guardIntact);
}

}  // namespace
