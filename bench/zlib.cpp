// Inflating 4 MiB of zlib data through the inflating stream (its source in
// memory, read in pieces of the argument's size) against one call of zlib's
// uncompress on the same bytes in the same run: the difference is the
// stream's own cost.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/ZStream.h"
#include "network/ZGUnZipStream.h"
#include "network/ZZLibHelper.h"

namespace {

constexpr size_t kPayloadSize = 4 << 20;

// Protocol-like text with a share of bytes that do not compress.
std::string makePayload() {
  std::string text;
  uint32_t state = 12345;
  for (int row = 0; text.size() < kPayloadSize; ++row) {
    text += "Row " + std::to_string(row) + ": framebuffer update " + std::to_string(row * 7919 % 1000) + "\n";
    if (row % 8 == 0) {
      for (int i = 0; i < 32; ++i) {
        state = state * 1103515245u + 12345u;
        text.push_back(static_cast<char>(state >> 24));
      }
    }
  }
  text.resize(kPayloadSize);
  return text;
}

struct Material {
  std::string payload = makePayload();
  std::vector<uint8_t> compressed;

  Material() {
    uLongf length = compressBound(payload.size());
    compressed.resize(length);
    compress2(compressed.data(), &length, reinterpret_cast<const Bytef*>(payload.data()), payload.size(), 6);
    compressed.resize(length);
  }
};

const Material& material() {
  static const Material made;
  return made;
}

// Hands out borrowed bytes, everything at once.
class MemoryInputStream : public ZInputStream {
 public:
  static constexpr char kClassName[] = "MemoryInputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<MemoryInputStream, ZInputStream>(this, name); }

  static ZSmartPtr<MemoryInputStream> create(const std::vector<uint8_t>& bytes) {
    return ZSmartPtr<MemoryInputStream>(new MemoryInputStream(bytes));
  }

  int32_t waitForDataWithTimeout(double) override { return m_at < m_bytes.size() ? 0 : -103; }
  int32_t read(void* buffer, uint64_t size, uint64_t* count) override {
    const uint64_t taken = std::min<uint64_t>(size, m_bytes.size() - m_at);
    *count = taken;
    if (taken == 0) return -103;
    std::memcpy(buffer, m_bytes.data() + m_at, taken);
    m_at += taken;
    return 0;
  }

 private:
  explicit MemoryInputStream(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

  const std::vector<uint8_t>& m_bytes;
  size_t m_at = 0;
};

void BM_StreamInflate(benchmark::State& state) {
  const Material& m = material();
  std::vector<char> buffer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    ZSmartPtr<ZGUnZipStream> stream = ZGUnZipStream::create(kZLibFormatZLib);
    stream->setSourceStream(MemoryInputStream::create(m.compressed).get());
    uint64_t total = 0;
    uint64_t count = 0;
    int32_t result = 0;
    while ((result = stream->read(buffer.data(), buffer.size(), &count)) == 0) total += count;
    if (result != -103 || total != m.payload.size()) state.SkipWithError("stream inflate failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.payload.size()));
}
BENCHMARK(BM_StreamInflate)->Arg(4096)->Arg(65536);

void BM_Uncompress(benchmark::State& state) {
  const Material& m = material();
  std::vector<uint8_t> output(m.payload.size());
  for (auto _ : state) {
    uLongf length = output.size();
    if (uncompress(output.data(), &length, m.compressed.data(), m.compressed.size()) != Z_OK ||
        length != m.payload.size())
      state.SkipWithError("uncompress failed");
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.payload.size()));
}
BENCHMARK(BM_Uncompress);

}  // namespace
