// The chunked-body decoder on arbitrary bytes that arrive in random pieces,
// with "nothing yet" between some of them, read through buffers of random
// sizes. The first byte seeds the piece and buffer sizes; the rest is the
// stream. Besides running clean under the sanitizers, every way of cutting the
// same bytes must decode alike (same data, same final code) and leave the same
// bytes unread in the source, and a finished body never reads past its end.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "http/ZHTTPChunkedInputStream.h"

namespace {

// A small generator of its own, so a run depends on the input alone.
class Dice {
 public:
  explicit Dice(uint32_t seed) : m_state(seed * 2654435761u + 1) {}
  uint32_t roll(uint32_t sides) {
    m_state = m_state * 1103515245u + 12345u;
    return (m_state >> 16) % sides;
  }

 private:
  uint32_t m_state;
};

// Delivers the bytes in pieces chosen by the dice (a whole piece when the dice
// is null), sometimes with an empty read first, then its end.
class PieceStream : public ZInputStream {
 public:
  static constexpr char kClassName[] = "PieceStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<PieceStream, ZInputStream>(this, name); }

  PieceStream(const uint8_t* bytes, size_t size, Dice* dice) : m_bytes(bytes), m_size(size), m_dice(dice) {}

  int32_t waitForDataWithTimeout(double) override { return m_position < m_size ? 0 : -103; }

  int32_t read(void* buffer, uint64_t size, uint64_t* count) override {
    *count = 0;
    if (m_position >= m_size) return -103;
    if (m_dice && m_dice->roll(4) == 0) return -102;
    uint64_t piece = std::min<uint64_t>(size, m_size - m_position);
    if (m_dice) piece = std::min<uint64_t>(piece, 1 + m_dice->roll(16));
    std::memcpy(buffer, m_bytes + m_position, piece);
    m_position += piece;
    *count = piece;
    return 0;
  }

  size_t position() const { return m_position; }

 private:
  const uint8_t* m_bytes;
  size_t m_size;
  size_t m_position = 0;
  Dice* m_dice;
};

struct Outcome {
  std::string data;
  int32_t result = 0;
  size_t unread = 0;
};

Outcome decode(const uint8_t* bytes, size_t size, Dice* dice) {
  ZSmartPtr<PieceStream> source(new PieceStream(bytes, size, dice));
  ZSmartPtr<ZHTTPChunkedInputStream> body = ZHTTPChunkedInputStream::create();
  body->setSourceStream(source.get());
  Outcome outcome;
  char buffer[4096];
  for (;;) {
    const uint64_t wanted = dice ? 1 + dice->roll(64) : sizeof buffer;
    uint64_t count = 0;
    const int32_t result = body->read(buffer, wanted, &count);
    if (count > wanted || (result != 0 && count != 0)) std::abort();
    if (result == 0) {
      if (count == 0) std::abort();
      outcome.data.append(buffer, count);
      continue;
    }
    if (result == -102) continue;
    outcome.result = result;
    // A failure or the end is final.
    if (body->read(buffer, sizeof buffer, &count) != result || count != 0) std::abort();
    break;
  }
  outcome.unread = size - source->position();
  if (outcome.data.size() > size) std::abort();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  Dice dice(input[0]);
  const Outcome whole = decode(input + 1, size - 1, nullptr);
  const Outcome pieces = decode(input + 1, size - 1, &dice);
  if (whole.data != pieces.data || whole.result != pieces.result || whole.unread != pieces.unread) std::abort();
  // Only the end of the source makes a body that never ended fail with -6,
  // and only a finished body leaves bytes in the source.
  if (whole.result == -6 && whole.unread != 0) std::abort();
  if (whole.result != -103 && whole.result != -6 && whole.result != -1 && whole.result != -4) std::abort();
  return 0;
}
