// The same bytes inflated through ISA-L and through zlib, fed alike: what
// zlib refuses, ISA-L refuses, with the same result code, and what zlib
// finishes, ISA-L finishes with the same output. Data cut off inside a block
// may leave the symbols of its last bits undecoded on one side until more
// comes (ISA-L reads further ahead; a sync flush, which ends every server's
// message, decodes them all), so where both wait for more input the shorter
// output must begin the longer, and data that ends with a sync flush's marker
// must give the same output. Where both fail, the bytes made before the
// failure must agree as far as both went. The first two bytes steer the
// feeding, the rest is the compressed data:
//   byte 0, bits 0-6: room per step - 1, times 61; bit 7: raw deflate
//     instead of zlib data;
//   byte 1: input piece size - 1, times 17; 0 feeds it whole.
// Each piece is stepped while steps fill their room and input is left,
// with at most 1 MiB of output in all.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <zlib.h>

#include "network/ZFastInflate.h"
#include "network/ZZLibHelper.h"

namespace {

constexpr size_t kMaximumInput = 8192;
constexpr size_t kMaximumOutput = 1 << 20;

struct Run {
  std::vector<uint8_t> output;
  std::vector<int32_t> results;
};

ZSmartPtr<ZZLibHelper> helperThrough(bool fast) {
  ZFastInflate::setEnabled(fast);
  ZSmartPtr<ZZLibHelper> helper = ZZLibHelper::create(false);
  ZFastInflate::setEnabled(true);
  return helper;
}

Run inflateThrough(bool fast, const uint8_t* data, size_t size, uint32_t room, size_t piece, int32_t format) {
  ZSmartPtr<ZZLibHelper> helper = helperThrough(fast);
  Run run;
  std::vector<uint8_t> buffer(room);
  for (size_t at = 0; at < size || at == 0; at += piece) {
    const uint8_t* input = data + at;
    auto left = static_cast<uint32_t>(std::min(piece, size - at));
    for (;;) {
      uint8_t* to = buffer.data();
      uint32_t space = room;
      const int32_t result = helper->decompressBufferPart(&input, &left, &to, &space, true, format);
      run.output.insert(run.output.end(), buffer.data(), to);
      run.results.push_back(result);
      if (result != 0 || (left == 0 && space > 0) || run.output.size() > kMaximumOutput) break;
    }
    const int32_t last = run.results.back();
    if ((last != 0 && last != -131) || run.output.size() > kMaximumOutput || size == 0) break;
  }
  return run;
}

// Whether zlib, fed all the data, stops at a block's end right after a sync
// flush's empty stored block.
bool endsWithSyncFlush(const uint8_t* data, size_t size, int32_t format) {
  static constexpr uint8_t kFlushMarker[] = {0, 0, 0xff, 0xff};
  if (size < 4 || !std::equal(kFlushMarker, kFlushMarker + 4, data + size - 4)) return false;
  z_stream stream{};
  if (inflateInit2(&stream, zLibWindowBits(format)) != Z_OK) std::abort();
  std::vector<uint8_t> output(kMaximumOutput);
  stream.next_in = data;
  stream.avail_in = static_cast<uInt>(size);
  int code = Z_OK;
  while (code == Z_OK && stream.avail_in > 0) {
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    code = inflate(&stream, Z_BLOCK);
  }
  const bool atBlockEnd = code == Z_OK && stream.avail_in == 0 && (stream.data_type & 128) != 0;
  inflateEnd(&stream);
  return atBlockEnd;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Damaged data is logged line by line.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 2 || size > kMaximumInput) return -1;
  const uint32_t room = ((input[0] & 0x7f) + 1u) * 61u;
  const int32_t format = input[0] & 0x80 ? kZLibFormatRaw : kZLibFormatZLib;
  const size_t data = size - 2;
  const size_t piece = input[1] == 0 || data == 0 ? std::max<size_t>(data, 1) : input[1] * 17u;
  const Run fast = inflateThrough(true, input + 2, data, room, piece, format);
  const Run zlib = inflateThrough(false, input + 2, data, room, piece, format);
  const int32_t fastLast = fast.results.back();
  const int32_t zlibLast = zlib.results.back();
  const size_t common = std::min(fast.output.size(), zlib.output.size());
  const bool prefixesAgree =
      std::equal(fast.output.begin(), fast.output.begin() + static_cast<ptrdiff_t>(common), zlib.output.begin());
  const auto waiting = [](int32_t result) { return result == 0 || result == -131; };
  if (fastLast == -130 || zlibLast == -130) {
    if (fastLast != zlibLast || !prefixesAgree) std::abort();
  } else if (waiting(fastLast) && waiting(zlibLast)) {
    if (!prefixesAgree) std::abort();
    if (endsWithSyncFlush(input + 2, data, format) && fast.output != zlib.output) std::abort();
  } else if (fastLast != zlibLast || fast.output != zlib.output) {
    std::abort();
  }
  return 0;
}
