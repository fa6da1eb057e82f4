#pragma once
// Two helpers of the kind the VNC decoders use (no check sums), one through
// the fast inflater where the build and processor have it and one through
// zlib alone, fed the same chunks the way the decoders feed theirs: each
// chunk with a sync flush into buffers of its own, stepping while steps fill
// their room (output may still be held after the input is used up) until the
// output reaches its cap, a step leaves room, or a step fails.
//
// ISA-L takes input ahead of the output it has room for, so where a cap cuts
// the output short the two may have taken different amounts of the chunk;
// everywhere else, failures and bytes after a stream's end aside, they take
// the same.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "network/ZFastInflate.h"
#include "network/ZZLibHelper.h"

namespace inflate_test {

using Bytes = std::vector<uint8_t>;

// What one chunk gave: the bytes, the last step's result and how much of the
// chunk was taken.
struct ChunkResult {
  Bytes output;
  int32_t result = 0;
  uint32_t consumed = 0;
  bool operator==(const ChunkResult&) const = default;
};

inline ZSmartPtr<ZZLibHelper> makeHelper(bool fast) {
  ZFastInflate::setEnabled(fast);
  ZSmartPtr<ZZLibHelper> helper = ZZLibHelper::create(false);
  ZFastInflate::setEnabled(true);
  return helper;
}

// Inflates one chunk into at most `capacity` bytes, `space` bytes of room per
// step.
inline ChunkResult inflateChunk(ZZLibHelper* helper, const Bytes& chunk, size_t capacity, uint32_t space,
                                int32_t format = kZLibFormatZLib) {
  ChunkResult got;
  const uint8_t* at = chunk.data();
  uint32_t left = static_cast<uint32_t>(chunk.size());
  std::vector<uint8_t> buffer(space);
  for (;;) {
    if (got.output.size() >= capacity) break;
    uint8_t* to = buffer.data();
    uint32_t room = static_cast<uint32_t>(std::min<size_t>(space, capacity - got.output.size()));
    const uint32_t before = room;
    got.result = helper->decompressBufferPart(&at, &left, &to, &room, true, format);
    got.output.insert(got.output.end(), buffer.data(), buffer.data() + (before - room));
    if (got.result != 0 || room > 0) break;
  }
  got.consumed = static_cast<uint32_t>(chunk.size()) - left;
  return got;
}

// Both helpers over the same chunks (a reset before every chunk marked in
// `resets`); every chunk's result must match.
inline void expectSameThroughBoth(const std::vector<Bytes>& chunks, size_t capacity, uint32_t space,
                                  const std::vector<bool>& resets = {}, int32_t format = kZLibFormatZLib) {
  ZSmartPtr<ZZLibHelper> fast = makeHelper(true);
  ZSmartPtr<ZZLibHelper> zlib = makeHelper(false);
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (i < resets.size() && resets[i]) {
      fast->resetInflate();
      zlib->resetInflate();
    }
    const ChunkResult a = inflateChunk(fast.get(), chunks[i], capacity, space, format);
    const ChunkResult b = inflateChunk(zlib.get(), chunks[i], capacity, space, format);
    ASSERT_EQ(a.result, b.result) << "chunk " << i;
    // A failure leaves the stream unusable, however far each read; past a
    // stream's end, bytes read ahead in an earlier step stay taken.
    if (b.output.size() < capacity && b.result != -130 && b.result != -103) {
      ASSERT_EQ(a.consumed, b.consumed) << "chunk " << i;
    }
    if (b.result == -103) {
      ASSERT_GE(a.consumed, b.consumed) << "chunk " << i;
    }
    ASSERT_EQ(a.output.size(), b.output.size()) << "chunk " << i;
    ASSERT_TRUE(a.output == b.output) << "chunk " << i;
    ASSERT_EQ(fast->inflateStream().total_out, zlib->inflateStream().total_out) << "chunk " << i;
  }
}

}  // namespace inflate_test

namespace inflate_test {

// The decoders' way with a rectangle: its room first, then while any of its
// bytes are left, steps into a small sink whose bytes are counted and
// dropped, so the stream stays whole even when a rectangle says less than
// it holds.
struct DrainResult {
  Bytes output;
  uint64_t sunk = 0;
  int32_t result = 0;
  bool operator==(const DrainResult&) const = default;
};

inline DrainResult inflateAndDrain(ZZLibHelper* helper, const Bytes& chunk, uint32_t capacity) {
  DrainResult got;
  got.output.resize(capacity);
  const uint8_t* at = chunk.data();
  uint32_t left = static_cast<uint32_t>(chunk.size());
  uint8_t* to = got.output.data();
  uint32_t space = capacity;
  uint8_t sink[256];
  while (left > 0) {
    uint8_t* target = space > 0 ? to : sink;
    uint32_t room = space > 0 ? space : sizeof sink;
    const uint32_t before = room;
    got.result = helper->decompressBufferPart(&at, &left, &target, &room, true, kZLibFormatZLib);
    if (space > 0) {
      to += before - room;
      space = room;
    } else {
      got.sunk += before - room;
    }
    if (got.result != 0) break;
  }
  got.output.resize(capacity - space);
  return got;
}

}  // namespace inflate_test
