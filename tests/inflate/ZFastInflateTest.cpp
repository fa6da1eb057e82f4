// The fast inflater against zlib on generated streams: every compression
// level and strategy with sync-flushed chunks whose history runs across
// them, resets between streams, the room per step from one byte up, and
// truncated, corrupt and oversized streams, which must give the same result
// codes and the same bytes through both.

#include "network/ZFastInflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/inflate/InflatePair.h"

namespace {

using inflate_test::Bytes;
using inflate_test::expectSameThroughBoth;

// Pixels as a desktop sends them: runs of a colour, repeats of a row far
// back, and noise that does not compress.
Bytes screenBytes(size_t size, uint32_t seed) {
  Bytes bytes;
  bytes.reserve(size);
  uint32_t state = seed;
  auto next = [&] { return state = state * 1103515245u + 12345u; };
  while (bytes.size() < size) {
    const uint32_t kind = next() >> 29;
    const size_t run = 16 + (next() >> 20) % 2000;
    if (kind < 3) {
      bytes.insert(bytes.end(), run, static_cast<uint8_t>(next() >> 24));
    } else if (kind < 6 && bytes.size() > 40000) {
      const size_t from = bytes.size() - 1 - (next() >> 8) % 32000;
      for (size_t i = 0; i < run; ++i) bytes.push_back(bytes[from + i % (bytes.size() - from)]);
    } else {
      for (size_t i = 0; i < run / 4; ++i) bytes.push_back(static_cast<uint8_t>(next() >> 24));
    }
  }
  bytes.resize(size);
  return bytes;
}

// Deflates the pieces into one stream, each piece ending with a sync flush
// as a VNC server's rectangles do.
std::vector<Bytes> deflateChunks(const std::vector<Bytes>& pieces, int level, int strategy, int windowBits = 15,
                                 int lastFlush = Z_SYNC_FLUSH) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
  std::vector<Bytes> chunks;
  for (size_t i = 0; i < pieces.size(); ++i) {
    Bytes out(deflateBound(&stream, pieces[i].size()) + 64);
    stream.next_in = pieces[i].data();
    stream.avail_in = static_cast<uInt>(pieces[i].size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int flush = i + 1 == pieces.size() ? lastFlush : Z_SYNC_FLUSH;
    const int code = deflate(&stream, flush);
    EXPECT_TRUE(code == Z_OK || code == Z_STREAM_END);
    out.resize(out.size() - stream.avail_out);
    chunks.push_back(out);
  }
  deflateEnd(&stream);
  return chunks;
}

std::vector<Bytes> piecesOf(size_t count, size_t size, uint32_t seed) {
  std::vector<Bytes> pieces;
  for (size_t i = 0; i < count; ++i) pieces.push_back(screenBytes(size + i * 37, seed + static_cast<uint32_t>(i)));
  return pieces;
}

Bytes joined(const std::vector<Bytes>& chunks) {
  Bytes all;
  for (const Bytes& chunk : chunks) all.insert(all.end(), chunk.begin(), chunk.end());
  return all;
}

TEST(ZFastInflateTest, StaysOffWhenSwitchedOff) {
  ZFastInflate::setEnabled(false);
  EXPECT_FALSE(ZFastInflate::available());
  EXPECT_EQ(ZFastInflate::create(true), nullptr);
  ZFastInflate::setEnabled(true);
}

TEST(ZFastInflateTest, IsUsedWhereTheBuildAndProcessorHaveIt) {
#if CALYRA_TEST_EXPECTS_ISAL
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("bmi2")) GTEST_SKIP() << "no AVX2 and BMI2";
  if (std::getenv("CALYRA_INFLATE")) GTEST_SKIP() << "switched off by the environment";
  EXPECT_TRUE(ZFastInflate::available());
#else
  EXPECT_FALSE(ZFastInflate::available());
#endif
}

struct LevelCase {
  int level;
  int strategy;
};

class EveryLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(EveryLevel, SyncFlushedChunksGiveTheSameBytesAndResults) {
  const auto [level, strategy] = GetParam();
  const std::vector<Bytes> pieces = piecesOf(12, 30000, 7 + static_cast<uint32_t>(level));
  const std::vector<Bytes> chunks = deflateChunks(pieces, level, strategy);
  // Room enough, room for a rectangle exactly, and tight room per step.
  for (uint32_t space : {1u << 20, 30000u, 4096u, 1u}) {
    SCOPED_TRACE(space);
    expectSameThroughBoth(chunks, 1 << 20, space == 1 ? 4096 : space);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel,
                         ::testing::Values(LevelCase{0, Z_DEFAULT_STRATEGY}, LevelCase{1, Z_DEFAULT_STRATEGY},
                                           LevelCase{2, Z_DEFAULT_STRATEGY}, LevelCase{3, Z_DEFAULT_STRATEGY},
                                           LevelCase{4, Z_DEFAULT_STRATEGY}, LevelCase{5, Z_DEFAULT_STRATEGY},
                                           LevelCase{6, Z_DEFAULT_STRATEGY}, LevelCase{7, Z_DEFAULT_STRATEGY},
                                           LevelCase{8, Z_DEFAULT_STRATEGY}, LevelCase{9, Z_DEFAULT_STRATEGY},
                                           LevelCase{6, Z_FILTERED}, LevelCase{6, Z_HUFFMAN_ONLY}, LevelCase{6, Z_RLE},
                                           LevelCase{6, Z_FIXED}));

TEST(ZFastInflateTest, OutputMatchesWhatWasDeflated) {
  const std::vector<Bytes> pieces = piecesOf(6, 50000, 3);
  const std::vector<Bytes> chunks = deflateChunks(pieces, 6, Z_DEFAULT_STRATEGY);
  ZSmartPtr<ZZLibHelper> fast = inflate_test::makeHelper(true);
  for (size_t i = 0; i < chunks.size(); ++i) {
    const inflate_test::ChunkResult got = inflate_test::inflateChunk(fast.get(), chunks[i], pieces[i].size(), 1000);
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.consumed, chunks[i].size());
    EXPECT_TRUE(got.output == pieces[i]) << "chunk " << i;
  }
}

TEST(ZFastInflateTest, ChunksSplitAnywhereGiveTheSameBytes) {
  const Bytes all = joined(deflateChunks(piecesOf(4, 20000, 11), 9, Z_DEFAULT_STRATEGY));
  for (size_t step : {1u, 2u, 3u, 7u, 100u, 4099u}) {
    SCOPED_TRACE(step);
    std::vector<Bytes> chunks;
    for (size_t at = 0; at < all.size(); at += step)
      chunks.emplace_back(all.begin() + static_cast<ptrdiff_t>(at),
                          all.begin() + static_cast<ptrdiff_t>(std::min(all.size(), at + step)));
    expectSameThroughBoth(chunks, 1 << 20, 65536);
  }
}

// Small rectangles leave their bytes in igzip's buffer of history, which
// is cut back only before a call that may fill it: a large rectangle after
// many small ones, referring far back, gives the same bytes at any room.
TEST(ZFastInflateTest, ALargeRectangleAfterManySmallOnesGivesTheSameBytes) {
  std::vector<Bytes> pieces;
  for (uint32_t i = 0; i < 80; ++i) pieces.push_back(screenBytes(700 + 13 * i, 40 + i));
  pieces.push_back(screenBytes(200000, 7));
  pieces.push_back(screenBytes(900, 8));
  pieces.push_back(screenBytes(150000, 9));
  const std::vector<Bytes> chunks = deflateChunks(pieces, 6, Z_DEFAULT_STRATEGY);
  for (uint32_t space : {1u << 20, 40000u, 5000u}) {
    SCOPED_TRACE(space);
    expectSameThroughBoth(chunks, 1 << 20, space);
  }
}

// Tight's streams: a server may end one and reset it, and what follows is a
// new stream that refers to nothing before.
TEST(ZFastInflateTest, ResetsStartNewStreams) {
  std::vector<Bytes> chunks;
  std::vector<bool> resets;
  for (int stream = 0; stream < 4; ++stream) {
    const std::vector<Bytes> part = deflateChunks(piecesOf(3, 20000, 20 + stream), 1 + stream * 2, Z_DEFAULT_STRATEGY,
                                                  15, stream % 2 ? Z_FINISH : Z_SYNC_FLUSH);
    for (size_t i = 0; i < part.size(); ++i) {
      chunks.push_back(part[i]);
      resets.push_back(i == 0 && stream > 0);
    }
  }
  expectSameThroughBoth(chunks, 1 << 20, 8192, resets);
}

TEST(ZFastInflateTest, RawDeflateGivesTheSameBytes) {
  const std::vector<Bytes> chunks = deflateChunks(piecesOf(5, 25000, 5), 6, Z_DEFAULT_STRATEGY, -15, Z_FINISH);
  expectSameThroughBoth(chunks, 1 << 20, 3000, {}, kZLibFormatRaw);
}

// zlib judges a smaller window's far distances by where its calls split the
// output, and a preset dictionary stops it: such streams are zlib's to run.
TEST(ZFastInflateTest, HeadersOnlyZLibTreatsRightGiveItsResults) {
  const std::vector<Bytes> pieces = piecesOf(4, 20000, 9);
  for (int windowBits : {8, 9, 12, 14}) {
    SCOPED_TRACE(windowBits);
    expectSameThroughBoth(deflateChunks(pieces, 6, Z_DEFAULT_STRATEGY, windowBits), 1 << 20, 5000);
  }
  // 0x78 0xbb: a preset dictionary asked for.
  expectSameThroughBoth({Bytes{0x78, 0xbb, 0, 0, 0, 1, 1, 2, 3}}, 1 << 20, 5000);
  // Split before the header's second byte.
  expectSameThroughBoth({Bytes{0x78}, Bytes{0xbb, 0, 0, 0, 1}}, 1 << 20, 5000);
  expectSameThroughBoth({Bytes{0x48}, Bytes{0x89, 1, 2}}, 1 << 20, 5000);
}

struct BadCase {
  const char* name;
  Bytes bytes;
};

std::vector<BadCase> badCases() {
  const Bytes good = joined(deflateChunks(piecesOf(3, 20000, 13), 6, Z_DEFAULT_STRATEGY, 15, Z_FINISH));
  std::vector<BadCase> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"header check", {0x78, 0x9d, 1, 2, 3}});
  cases.push_back({"method", {0x79, 0x9c - 0x79 % 31 + 1, 1}});
  cases.push_back({"window too large", {0x88, 0x98, 1}});
  cases.push_back({"block type 3", {0x78, 0x9c, 0x07, 0, 0}});
  cases.push_back({"stored length check", {0x78, 0x9c, 0x00, 0x05, 0x00, 0x00, 0x00, 'a'}});
  cases.push_back({"distance before the start", {0x78, 0x9c, 0x63, 0x00, 0x03, 0x00}});
  for (size_t cut : {3u, 10u, 100u, 5000u}) cases.push_back({"truncated", Bytes(good.begin(), good.end() - cut)});
  cases.push_back({"trailer cut", Bytes(good.begin(), good.end() - 2)});
  cases.push_back({"bytes after the end", good});
  cases.back().bytes.insert(cases.back().bytes.end(), {1, 2, 3, 4});
  for (size_t at : {2u, 3u, 50u, 700u, 9000u}) {
    Bytes flipped = good;
    flipped[at] ^= 0x5a;
    cases.push_back({"corrupt", flipped});
  }
  return cases;
}

TEST(ZFastInflateTest, BadStreamsGiveTheSameResults) {
  for (const BadCase& c : badCases()) {
    SCOPED_TRACE(c.name);
    expectSameThroughBoth({c.bytes}, 1 << 20, 4096);
    // Fed again after the failure or the end: it stays failed or ended.
    expectSameThroughBoth({c.bytes, Bytes{1, 2, 3}, Bytes{}}, 1 << 20, 777);
  }
}

// Raw deflate written a bit at a time, first bit lowest, as the format packs
// it; Huffman codes go highest bit first.
class BitWriter {
 public:
  void bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bit((value >> i) & 1);
  }
  void code(uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) bit((value >> i) & 1);
  }
  Bytes done() const { return m_bytes; }

 private:
  void bit(uint32_t b) {
    if (m_used % 8 == 0) m_bytes.push_back(0);
    m_bytes.back() |= static_cast<uint8_t>(b << (m_used % 8));
    ++m_used;
  }
  Bytes m_bytes;
  size_t m_used = 0;
};

// A dynamic block's header whose code-length code gives the lengths 0 to 15
// four bits each (so each length is written as itself in four bits), unless
// codeLengthCode says otherwise: the lengths of the 19 code-length symbols in
// the format's order. Then the body's codes, if any.
struct DynamicBlock {
  std::vector<uint8_t> lengths;  // literal/length codes, then distance codes
  uint32_t lengthCodes = 257;
  std::vector<uint8_t> codeLengthCode = {0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  std::vector<std::pair<uint32_t, int>> body;  // codes with their lengths
  bool last = true;
};

Bytes dynamicBlock(const DynamicBlock& block) {
  BitWriter out;
  out.bits(block.last ? 1 : 0, 1);
  out.bits(2, 2);
  out.bits(block.lengthCodes - 257, 5);
  out.bits(static_cast<uint32_t>(block.lengths.size() - block.lengthCodes - 1), 5);
  out.bits(static_cast<uint32_t>(block.codeLengthCode.size() - 4), 4);
  for (uint8_t length : block.codeLengthCode) out.bits(length, 3);
  for (uint8_t length : block.lengths) out.code(length, 4);
  for (const auto& [value, length] : block.body) out.code(value, length);
  return out.done();
}

std::vector<uint8_t> lengthsWith(uint32_t lengthCodes, uint32_t distanceCodes,
                                 std::initializer_list<std::pair<uint32_t, uint8_t>> set) {
  std::vector<uint8_t> lengths(lengthCodes + distanceCodes, 0);
  for (const auto& [symbol, length] : set) lengths[symbol] = length;
  return lengths;
}

// Headers zlib refuses though ISA-L would decode the blocks behind them (the
// bodies are the codes of "A" and the end of the block): each is refused
// through both with the same result, and so is a header cut short and then
// completed by a later piece.
TEST(ZFastInflateTest, CodeSetsZLibRefusesAreRefusedThroughBoth) {
  // Codes by length, canonically: with 'A' and the end of block at one bit
  // each, 'A' is 0 and the end 1.
  struct SetCase {
    const char* name;
    DynamicBlock block;
  };
  std::vector<SetCase> cases;
  {
    DynamicBlock b;
    b.lengths = lengthsWith(257, 1, {{'A', 2}, {256, 2}, {65 + 1, 2}, {257, 1}});
    b.body = {{0, 2}, {1, 2}};
    cases.push_back({"incomplete literal/length set", b});
  }
  {
    DynamicBlock b;
    b.lengths = lengthsWith(257, 3, {{'A', 1}, {256, 1}, {257, 1}, {258, 1}, {259, 1}});
    b.body = {{0, 1}, {1, 1}};
    cases.push_back({"over-subscribed distance set, unused", b});
  }
  {
    DynamicBlock b;
    b.lengths = lengthsWith(257, 4, {{'A', 1}, {256, 1}, {257, 2}, {258, 2}, {259, 2}});
    b.body = {{0, 1}, {1, 1}};
    cases.push_back({"incomplete distance set of several codes, unused", b});
  }
  {
    DynamicBlock b;
    b.lengths = lengthsWith(257, 1, {{'A', 1}, {'B', 1}, {257, 1}});
    b.body = {{0, 1}};
    cases.push_back({"no end-of-block code", b});
  }
  {
    DynamicBlock b;
    b.lengths = lengthsWith(257, 1, {{'A', 1}, {256, 1}, {257, 1}});
    // Fifteen four-bit codes: a code-length code with room to spare.
    b.codeLengthCode = {0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0};
    b.lengths[257] = 0;  // length 15 is not in that code; none is used
    b.body = {{0, 1}, {1, 1}};
    cases.push_back({"incomplete code-length code", b});
  }
  {
    DynamicBlock b;
    b.lengths = lengthsWith(257, 1, {{'A', 1}, {256, 1}, {257, 1}});
    // Two-bit lengths 0-3 and the rest of the symbols unused, twice over.
    b.codeLengthCode = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    b.body = {{0, 1}, {1, 1}};
    cases.push_back({"over-subscribed code-length code", b});
  }
  {
    DynamicBlock b;
    b.lengths = lengthsWith(286 + 1, 1, {{'A', 1}, {256, 1}, {287, 1}});
    b.lengthCodes = 288;
    b.lengths.resize(289);
    b.body = {{0, 1}, {1, 1}};
    cases.push_back({"too many length codes", b});
  }
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes block = dynamicBlock(c.block);
    expectSameThroughBoth({block}, 1 << 20, 4096, {}, kZLibFormatRaw);
    ZSmartPtr<ZZLibHelper> fast = inflate_test::makeHelper(true);
    EXPECT_EQ(inflate_test::inflateChunk(fast.get(), block, 1 << 20, 4096, kZLibFormatRaw).result, -130);
    // Cut inside the header: the first piece waits, the second is refused.
    for (size_t cut : {1u, 5u, 20u}) {
      if (cut >= block.size()) continue;
      expectSameThroughBoth({Bytes(block.begin(), block.begin() + static_cast<ptrdiff_t>(cut)),
                             Bytes(block.begin() + static_cast<ptrdiff_t>(cut), block.end())},
                            1 << 20, 4096, {}, kZLibFormatRaw);
    }
  }
}

// The header checks pass what zlib takes: a lone one-bit distance code, no
// distance code at all, and a header whose pieces come a byte at a time.
TEST(ZFastInflateTest, CodeSetsZLibTakesAreDecodedThroughBoth) {
  DynamicBlock lone;
  lone.lengths = lengthsWith(257, 1, {{'A', 1}, {256, 1}, {257, 1}});
  lone.body = {{0, 1}, {0, 1}, {1, 1}};
  DynamicBlock none;
  none.lengths = lengthsWith(257, 1, {{'A', 1}, {256, 1}});
  none.body = {{0, 1}, {1, 1}};
  for (const DynamicBlock& block : {lone, none}) {
    const Bytes bytes = dynamicBlock(block);
    ZSmartPtr<ZZLibHelper> fast = inflate_test::makeHelper(true);
    const inflate_test::ChunkResult got = inflate_test::inflateChunk(fast.get(), bytes, 1 << 20, 4096, kZLibFormatRaw);
    EXPECT_EQ(got.result, -103);
    EXPECT_TRUE(got.output == Bytes(block.body.size() - 1, 'A'));
    std::vector<Bytes> pieces;
    for (uint8_t byte : bytes) pieces.push_back({byte});
    expectSameThroughBoth(pieces, 1 << 20, 4096, {}, kZLibFormatRaw);
  }
}

// Fixed codes the format reserves: literal/length codes 286 and 287 and
// distance codes 30 and 31.
TEST(ZFastInflateTest, ReservedFixedCodesAreRefusedThroughBoth) {
  for (uint32_t reserved : {286u, 287u}) {
    BitWriter out;
    out.bits(1, 1);
    out.bits(1, 2);
    out.code(0x30 + 'A', 8);
    out.code(0xc0 + (reserved - 280), 8);
    out.code(0, 7);
    expectSameThroughBoth({out.done()}, 1 << 20, 4096, {}, kZLibFormatRaw);
  }
  for (uint32_t reserved : {30u, 31u}) {
    BitWriter out;
    out.bits(1, 1);
    out.bits(1, 2);
    out.code(0x30 + 'A', 8);
    out.code(1, 7);  // length 3
    out.code(reserved, 5);
    out.code(0, 7);
    expectSameThroughBoth({out.done()}, 1 << 20, 4096, {}, kZLibFormatRaw);
  }
}

// A few bytes that would inflate far past what the caller allows: both stop
// at the cap with the same result and the same bytes.
TEST(ZFastInflateTest, BombsStopAtTheCapThroughBoth) {
  const std::vector<Bytes> bomb = deflateChunks({Bytes(64 << 20, 0)}, 9, Z_DEFAULT_STRATEGY);
  ASSERT_LT(bomb[0].size(), 100000u);
  for (size_t cap : {0u, 1u, 65536u, 1000000u}) {
    SCOPED_TRACE(cap);
    expectSameThroughBoth(bomb, cap, 65536);
  }
}

// A rectangle whose bytes hold more than its room: the surplus is drained
// with the rectangle through both, never carried into the next one.
TEST(ZFastInflateTest, ARectanglesSurplusIsDrainedWithIt) {
  const std::vector<Bytes> pieces = piecesOf(6, 30000, 23);
  const std::vector<Bytes> chunks = deflateChunks(pieces, 6, Z_DEFAULT_STRATEGY);
  ZSmartPtr<ZZLibHelper> fast = inflate_test::makeHelper(true);
  ZSmartPtr<ZZLibHelper> zlib = inflate_test::makeHelper(false);
  for (size_t i = 0; i < chunks.size(); ++i) {
    const uint32_t capacity = i % 2 ? 1000 : 40000;
    const inflate_test::DrainResult a = inflate_test::inflateAndDrain(fast.get(), chunks[i], capacity);
    const inflate_test::DrainResult b = inflate_test::inflateAndDrain(zlib.get(), chunks[i], capacity);
    EXPECT_EQ(a.result, b.result) << "chunk " << i;
    EXPECT_EQ(a.sunk, b.sunk) << "chunk " << i;
    EXPECT_TRUE(a.output == b.output) << "chunk " << i;
    EXPECT_TRUE(Bytes(pieces[i].begin(), pieces[i].begin() + static_cast<ptrdiff_t>(a.output.size())) == a.output);
  }
}

TEST(ZFastInflateTest, DecompressBufferGivesTheSameResults) {
  const std::vector<Bytes> chunks = deflateChunks(piecesOf(5, 20000, 17), 6, Z_DEFAULT_STRATEGY);
  // 20100 bytes cut the third chunk short: the same bytes and result through
  // both; the rest of that chunk is never fed, so the stream ends there.
  for (uint32_t capacity : {100000u, 20100u}) {
    SCOPED_TRACE(capacity);
    ZSmartPtr<ZZLibHelper> fast = inflate_test::makeHelper(true);
    ZSmartPtr<ZZLibHelper> zlib = inflate_test::makeHelper(false);
    for (const Bytes& chunk : chunks) {
      Bytes a(capacity), b(capacity);
      EXPECT_EQ(fast->decompressBuffer(chunk.data(), static_cast<uint32_t>(chunk.size()), a.data(), capacity),
                zlib->decompressBuffer(chunk.data(), static_cast<uint32_t>(chunk.size()), b.data(), capacity));
      EXPECT_EQ(fast->inflateStream().total_out, zlib->inflateStream().total_out);
      EXPECT_TRUE(a == b);
      if (zlib->inflateStream().avail_in > 0) break;
      EXPECT_EQ(fast->inflateStream().avail_in, 0u);
    }
  }
}

}  // namespace
