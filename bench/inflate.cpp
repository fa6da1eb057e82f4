// The inflate alone, as the VNC decoders drive it: one zlib stream of
// sync-flushed rectangles of screen-like pixels, each inflated into its own
// buffer, through the helper with ISA-L and with zlib alone, on the same
// bytes in the same run; and igzip called directly, a call a rectangle (what
// the helper adds to it is its checking) and one call for the whole stream
// into one buffer (igzip with no call boundaries at all). The argument is the
// compression level.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <vector>

#if CALYRA_BENCH_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include "network/ZFastInflate.h"
#include "network/ZZLibHelper.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kRectangles = 64;
constexpr size_t kRectangleBytes = 64 * 64 * 4 * 4;

// Runs of colours, rows repeated from further up and some noise: a desktop's
// mix, 32-bit pixels.
Bytes screenBytes(size_t size, uint32_t seed) {
  Bytes bytes;
  uint32_t state = seed;
  auto next = [&] { return state = state * 1103515245u + 12345u; };
  while (bytes.size() < size) {
    const uint32_t kind = next() >> 29;
    const size_t run = 4 * (4 + (next() >> 20) % 300);
    if (kind < 4) {
      const uint32_t pixel = next();
      for (size_t i = 0; i < run; i += 4)
        for (int shift : {0, 8, 16, 24}) bytes.push_back(static_cast<uint8_t>(pixel >> shift));
    } else if (kind < 7 && bytes.size() > 20000) {
      const size_t from = bytes.size() - 4 * (1 + (next() >> 8) % 4000);
      for (size_t i = 0; i < run; ++i) bytes.push_back(bytes[from + i % (bytes.size() - from)]);
    } else {
      for (size_t i = 0; i < run / 8; ++i) bytes.push_back(static_cast<uint8_t>(next() >> 24));
    }
  }
  bytes.resize(size);
  return bytes;
}

struct Payload {
  std::vector<Bytes> chunks;
  size_t inflated = 0;
};

const Payload& payload(int level) {
  static std::map<int, Payload> made;
  Payload& p = made[level];
  if (!p.chunks.empty()) return p;
  z_stream stream{};
  deflateInit2(&stream, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  for (size_t i = 0; i < kRectangles; ++i) {
    Bytes pixels = screenBytes(kRectangleBytes, static_cast<uint32_t>(i + 1));
    Bytes out(deflateBound(&stream, pixels.size()) + 64);
    stream.next_in = pixels.data();
    stream.avail_in = static_cast<uInt>(pixels.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_SYNC_FLUSH);
    out.resize(out.size() - stream.avail_out);
    p.chunks.push_back(out);
    p.inflated += pixels.size();
  }
  deflateEnd(&stream);
  return p;
}

void inflateStream(benchmark::State& state, bool fast) {
  const Payload& p = payload(static_cast<int>(state.range(0)));
  if (fast && !ZFastInflate::available()) {
    state.SkipWithError("ISA-L is not available");
    return;
  }
  Bytes output(kRectangleBytes);
  for (auto _ : state) {
    ZFastInflate::setEnabled(fast);
    ZSmartPtr<ZZLibHelper> helper = ZZLibHelper::create(false);
    ZFastInflate::setEnabled(true);
    for (const Bytes& chunk : p.chunks) {
      const uint8_t* input = chunk.data();
      auto left = static_cast<uint32_t>(chunk.size());
      uint8_t* to = output.data();
      auto space = static_cast<uint32_t>(output.size());
      if (helper->decompressBufferPart(&input, &left, &to, &space, true, kZLibFormatZLib) != 0 || space != 0)
        state.SkipWithError("inflate failed");
    }
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.inflated));
}

void BM_InflateZLib(benchmark::State& state) { inflateStream(state, false); }
void BM_InflateISAL(benchmark::State& state) { inflateStream(state, true); }

BENCHMARK(BM_InflateZLib)->Arg(1)->Arg(6)->Arg(9);
BENCHMARK(BM_InflateISAL)->Arg(1)->Arg(6)->Arg(9);

#if CALYRA_BENCH_ISAL
// igzip over the stream after its two header bytes: each rectangle into its
// own buffer, or all of them at once into one.
void igzipDirect(benchmark::State& state, bool whole) {
  const Payload& p = payload(static_cast<int>(state.range(0)));
  std::vector<Bytes> chunks = p.chunks;
  if (whole) {
    Bytes joined;
    for (const Bytes& chunk : p.chunks) joined.insert(joined.end(), chunk.begin(), chunk.end());
    chunks = {joined};
  }
  Bytes output(whole ? p.inflated : kRectangleBytes);
  for (auto _ : state) {
    inflate_state igzip;
    isal_inflate_init(&igzip);
    igzip.crc_flag = ISAL_DEFLATE;
    size_t skip = 2;
    for (Bytes& chunk : chunks) {
      igzip.next_in = chunk.data() + skip;
      igzip.avail_in = static_cast<uint32_t>(chunk.size() - skip);
      skip = 0;
      igzip.next_out = output.data();
      igzip.avail_out = static_cast<uint32_t>(output.size());
      isal_inflate(&igzip);
    }
    if (igzip.total_out != p.inflated) state.SkipWithError("igzip made too little");
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.inflated));
}

void BM_InflateIgzipPerRectangle(benchmark::State& state) { igzipDirect(state, false); }
void BM_InflateIgzipWholeStream(benchmark::State& state) { igzipDirect(state, true); }

BENCHMARK(BM_InflateIgzipPerRectangle)->Arg(1)->Arg(6)->Arg(9);
BENCHMARK(BM_InflateIgzipWholeStream)->Arg(1)->Arg(6)->Arg(9);
#endif

}  // namespace
