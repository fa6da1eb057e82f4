#pragma once
// Fuzz input read as a script, a byte or a big-endian word at a time; past
// its end every read gives 0, so a script never runs off the input.

#include <cstddef>
#include <cstdint>

class FuzzBytes {
 public:
  FuzzBytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool empty() const { return m_position >= m_size; }
  uint8_t byte() { return m_position < m_size ? m_data[m_position++] : 0; }
  uint16_t word() {
    const uint8_t high = byte();
    return static_cast<uint16_t>(high << 8 | byte());
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_position = 0;
};
