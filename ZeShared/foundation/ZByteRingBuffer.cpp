#include "foundation/ZByteRingBuffer.h"

#include <algorithm>
#include <cstring>

#include "foundation/ZAllocation.h"
#include "foundation/ZResultCodes.h"

namespace {

constexpr uint64_t kMinimumCapacity = 8;

// Moves a position forward by a piece that ends at the wrap point at the latest.
uint64_t advance(uint64_t position, uint64_t piece, uint64_t capacity) {
  position += piece;
  return position == capacity ? 0 : position;
}

}  // namespace

ZByteRingBuffer::~ZByteRingBuffer() { zFree(m_data); }

void ZByteRingBuffer::clear() {
  m_readPosition = 0;
  m_writePosition = 0;
  m_count = 0;
}

int32_t ZByteRingBuffer::reserve(uint64_t minimumSize) {
  if (minimumSize > kMaximumCapacity) return kZResultOverflow;
  uint64_t size = kMinimumCapacity;
  while (size < minimumSize) size <<= 1;
  if (size < m_count) return 0;
  auto* data = static_cast<uint8_t*>(zMalloc(size));
  if (!data) return kZResultFail;
  const uint64_t count = m_count;
  if (count) read(data, count);
  zFree(m_data);
  m_data = data;
  m_capacity = size;
  m_readPosition = 0;
  // A buffer left exactly full writes next at the start, which is also where
  // the free space begins once bytes are consumed.
  m_writePosition = count == size ? 0 : count;
  m_count = count;
  return 0;
}

int32_t ZByteRingBuffer::write(const void* source, uint64_t length) {
  if (length == 0) return 0;
  if (!source) return kZResultInvalidArguments;
  if (freeSpace() < length) {
    if (length > kMaximumCapacity - m_count) return kZResultOverflow;
    const int32_t result = reserve(m_count + length);
    if (result < 0) return result;
  }
  const auto* from = static_cast<const uint8_t*>(source);
  while (length > 0) {
    const uint64_t piece = std::min(length, contiguousWriteLength());
    std::memcpy(writePointer(), from, piece);
    commitWrite(piece);
    from += piece;
    length -= piece;
  }
  return 0;
}

int32_t ZByteRingBuffer::read(void* destination, uint64_t length) {
  if (length > m_count) return kZResultInsufficientData;
  if (length == 0) return 0;
  if (!destination) return kZResultInvalidArguments;
  auto* to = static_cast<uint8_t*>(destination);
  while (length > 0) {
    const uint64_t piece = std::min(length, contiguousReadLength());
    std::memcpy(to, readPointer(), piece);
    consume(piece);
    to += piece;
    length -= piece;
  }
  return 0;
}

int32_t ZByteRingBuffer::consume(uint64_t length) {
  if (length > m_count) return kZResultInsufficientData;
  while (length > 0) {
    const uint64_t piece = std::min(length, m_capacity - m_readPosition);
    m_readPosition = advance(m_readPosition, piece, m_capacity);
    m_count -= piece;
    length -= piece;
  }
  return 0;
}

uint64_t ZByteRingBuffer::contiguousReadLength() const {
  return std::min(m_readPosition + m_count, m_capacity) - m_readPosition;
}

uint64_t ZByteRingBuffer::contiguousWriteLength() const {
  return std::min(m_writePosition + freeSpace(), m_capacity) - m_writePosition;
}

int32_t ZByteRingBuffer::commitWrite(uint64_t length) {
  if (length > freeSpace()) return kZResultInvalidArguments;
  while (length > 0) {
    const uint64_t piece = std::min(length, m_capacity - m_writePosition);
    m_writePosition = advance(m_writePosition, piece, m_capacity);
    m_count += piece;
    length -= piece;
  }
  return 0;
}
