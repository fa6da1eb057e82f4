#pragma once
// The bit reader of the MVS streams: fields are read most significant bit
// first from consecutive bytes, with nothing between them.
//
// The streams carry no length of their own and a hostile payload can ask for
// any number of bits, so the reader is bounded by the end of its stream: past
// it, it supplies zero bits and notes the overrun, and the decoder, which
// checks the note before it draws anything of a block, fails the payload.
// Nothing is ever read beyond the end.

#include <cstdint>

class MVSBitReader {
 public:
  MVSBitReader() = default;
  MVSBitReader(const uint8_t* begin, const uint8_t* end) : m_next(begin), m_end(end) {}

  // n from 1 to 24.
  uint32_t read(int n) {
    if (m_count < n) refill();
    if (m_count < n) {
      m_overrun = true;
      m_buffer = 0;
      m_count = 0;
      return 0;
    }
    const auto value = static_cast<uint32_t>(m_buffer >> (64 - n));
    m_buffer <<= n;
    m_count -= n;
    return value;
  }
  uint32_t bit() { return read(1); }

  // The next 16 bits without taking them; bits past the end read as 0.
  uint32_t peek16() {
    if (m_count < 16) refill();
    return static_cast<uint32_t>(m_buffer >> 48);
  }
  // Takes n bits (at most 16) after a peek.
  void skip(int n) {
    if (m_count < n) {
      m_overrun = true;
      m_buffer = 0;
      m_count = 0;
      return;
    }
    m_buffer <<= n;
    m_count -= n;
  }

  // A unary field: the number of bits up to and including the first zero; the
  // value `limit` (limit - 1 ones) is invalid and returned as such.
  int unary(int limit) {
    for (int value = 1; value < limit; ++value) {
      if (bit() == 0) return value;
    }
    return limit;
  }

  // True once a field needed bits past the end of the stream.
  bool overrun() const { return m_overrun; }

 private:
  void refill() {
    while (m_count <= 56 && m_next < m_end) {
      m_buffer |= uint64_t{*m_next++} << (56 - m_count);
      m_count += 8;
    }
  }

  const uint8_t* m_next = nullptr;
  const uint8_t* m_end = nullptr;
  // Unread bits, left-aligned.
  uint64_t m_buffer = 0;
  int m_count = 0;
  bool m_overrun = false;
};
