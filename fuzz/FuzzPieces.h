#pragma once
// For fuzz targets of stream decoders: a dice that depends on the input
// alone, a source stream that hands out the input in pieces the dice
// chooses, sometimes with "nothing yet" first, then its end, and a reader
// that drains a decoder through buffers of sizes the dice chooses; and a
// writer that feeds an encoder in pieces the dice chooses.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "foundation/ZStream.h"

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

// Pieces of 1 to largestPiece bytes (a whole read when the dice is null).
class PieceStream : public ZInputStream {
 public:
  static constexpr char kClassName[] = "PieceStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<PieceStream, ZInputStream>(this, name); }

  PieceStream(const uint8_t* bytes, size_t size, Dice* dice, uint32_t largestPiece)
      : m_bytes(bytes), m_size(size), m_dice(dice), m_largestPiece(largestPiece) {}

  int32_t waitForDataWithTimeout(double) override { return m_position < m_size ? 0 : -103; }

  int32_t read(void* buffer, uint64_t size, uint64_t* count) override {
    *count = 0;
    if (m_position >= m_size) return -103;
    if (m_dice && m_dice->roll(4) == 0) return -102;
    uint64_t piece = std::min<uint64_t>(size, m_size - m_position);
    if (m_dice) piece = std::min<uint64_t>(piece, 1 + m_dice->roll(m_largestPiece));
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
  uint32_t m_largestPiece;
};

// Writes the bytes to an encoder in pieces the dice chooses: now and then
// one of largePiece bytes, else smallest to smallest + smallRange - 1. Aborts
// when a write fails.
inline void writeInPieces(ZOutputStream* writer, const uint8_t* bytes, size_t size, Dice* dice, size_t largePiece,
                          size_t smallest, uint32_t smallRange) {
  for (size_t at = 0; at < size;) {
    const size_t chunk = std::min(size - at, dice->roll(4) == 0 ? largePiece : smallest + dice->roll(smallRange));
    if (writer->write(bytes + at, chunk) != 0) std::abort();
    at += chunk;
  }
}

// Reads the stream until anything but data or "nothing yet", appending the
// data; answers that final code. Aborts when a read breaks the stream
// contract or when the end or failure does not stay.
inline int32_t drainInPieces(ZInputStream* stream, Dice* dice, std::string* data) {
  char buffer[4096];
  for (;;) {
    const uint64_t wanted = dice ? 1 + dice->roll(64) : sizeof buffer;
    uint64_t count = 0;
    const int32_t result = stream->read(buffer, wanted, &count);
    if (count > wanted || (result != 0 && count != 0)) std::abort();
    if (result == 0) {
      if (count == 0) std::abort();
      data->append(buffer, count);
      continue;
    }
    if (result == -102) continue;
    if (stream->read(buffer, sizeof buffer, &count) != result || count != 0) std::abort();
    return result;
  }
}

// The course of a stream decoder's fuzz target. The first byte seeds the
// dice; with its top bit set the rest makes a round trip through the encoder,
// else the rest is decoded whole and in pieces, which must agree and end
// with one of the results given. Decode gives an outcome with a `result`
// and equality; a null dice asks for one whole reading.
template <class Decode, class RoundTrip>
int fuzzStreamDecoder(const uint8_t* input, size_t size, Decode decode, RoundTrip roundTrip,
                      std::initializer_list<int32_t> endings) {
  if (size == 0) return 0;
  Dice dice(input[0]);
  if (input[0] & 0x80) {
    roundTrip(input + 1, size - 1, &dice);
    return 0;
  }
  const auto whole = decode(input + 1, size - 1, nullptr);
  const auto pieces = decode(input + 1, size - 1, &dice);
  if (!(whole == pieces)) std::abort();
  if (std::find(endings.begin(), endings.end(), whole.result) == endings.end()) std::abort();
  return 0;
}
