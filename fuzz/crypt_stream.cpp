// The decrypting reader on arbitrary ciphertext arriving in random pieces,
// with "nothing yet" between some of them, read through buffers of random
// sizes; and, for inputs whose first byte has its top bit set, the rest of
// the input written through the encrypting writer in random chunks and read
// back. Besides running clean under the sanitizers: every way of cutting the
// same ciphertext must decode alike (same data, same final code), the final
// code is the end, a bad frame or a truncation, and a round trip gives back
// exactly what was written.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/ZData.h"
#include "security/ZCryptStream.h"

namespace {

// The key the seeds were encrypted with: 00 01 02 ... 0f.
ZSmartPtr<ZData> fuzzKey() {
  uint8_t key[16];
  for (uint8_t i = 0; i < 16; ++i) key[i] = i;
  return ZData::createWithBytes(key, sizeof key);
}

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

// Delivers the bytes in pieces chosen by the dice (whole when the dice is
// null), sometimes with an empty read first, then its end.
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
    if (m_dice) piece = std::min<uint64_t>(piece, 1 + m_dice->roll(48));
    std::memcpy(buffer, m_bytes + m_position, piece);
    m_position += piece;
    *count = piece;
    return 0;
  }

 private:
  const uint8_t* m_bytes;
  size_t m_size;
  size_t m_position = 0;
  Dice* m_dice;
};

struct Outcome {
  std::string data;
  int32_t result = 0;
};

Outcome decode(const uint8_t* bytes, size_t size, Dice* dice) {
  ZSmartPtr<PieceStream> source(new PieceStream(bytes, size, dice));
  ZSmartPtr<ZCryptInputStream> reader = ZCryptInputStream::create(source.get());
  if (reader->setKey(fuzzKey().get()) != 0) std::abort();
  Outcome outcome;
  char buffer[4096];
  for (;;) {
    const uint64_t wanted = dice ? 1 + dice->roll(64) : sizeof buffer;
    uint64_t count = 0;
    const int32_t result = reader->read(buffer, wanted, &count);
    if (count > wanted || (result != 0 && count != 0)) std::abort();
    if (result == 0) {
      if (count == 0) std::abort();
      outcome.data.append(buffer, count);
      continue;
    }
    if (result == -102) continue;
    outcome.result = result;
    // The end or a failure is final.
    if (reader->read(buffer, sizeof buffer, &count) != result || count != 0) std::abort();
    break;
  }
  if (outcome.data.size() > size) std::abort();
  return outcome;
}

void roundTrip(const uint8_t* bytes, size_t size, Dice* dice) {
  ZSmartPtr<ZMutableData> wire = ZMutableData::create();
  ZSmartPtr<ZDataOutputStream> sink = ZDataOutputStream::create(wire.get());
  ZSmartPtr<ZCryptOutputStream> writer = ZCryptOutputStream::create(sink.get());
  if (writer->setKey(fuzzKey().get()) != 0) std::abort();
  for (size_t at = 0; at < size;) {
    const size_t chunk = std::min<size_t>(size - at, dice->roll(4) == 0 ? 40000 : 1 + dice->roll(100));
    if (writer->write(bytes + at, chunk) != 0) std::abort();
    at += chunk;
  }
  const Outcome back = decode(wire->bytes(), wire->length(), dice);
  if (back.result != -103 || back.data.size() != size || std::memcmp(back.data.data(), bytes, size) != 0)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  Dice dice(input[0]);
  if (input[0] & 0x80) {
    roundTrip(input + 1, size - 1, &dice);
    return 0;
  }
  const Outcome whole = decode(input + 1, size - 1, nullptr);
  const Outcome pieces = decode(input + 1, size - 1, &dice);
  if (whole.data != pieces.data || whole.result != pieces.result) std::abort();
  if (whole.result != -103 && whole.result != ZCryptInputStream::kResultBadFrame &&
      whole.result != ZCryptInputStream::kResultTruncated)
    std::abort();
  return 0;
}
