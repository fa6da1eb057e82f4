#pragma once
// A growable circular byte buffer, embedded by value in its owner and guarded
// by the owner's mutex. Capacities are powers of two from 8 upwards. A
// producer can write straight into the buffer (writePointer,
// contiguousWriteLength, then commitWrite) and a consumer read straight out of
// it (readPointer, contiguousReadLength, then consume), each in at most two
// pieces around the wrap point.
//
// Operations that can fail return 0 or a negative code and change nothing on
// failure: -10 for reading or consuming more than is buffered, -5 for
// committing more than the free space or a null source or destination, -4 for
// a size beyond the largest capacity, -1 when storage cannot be allocated.

#include <cstdint>

class ZByteRingBuffer {
 public:
  // The largest capacity: the largest power of two of 64 bits.
  static constexpr uint64_t kMaximumCapacity = uint64_t{1} << 63;

  ZByteRingBuffer() = default;
  ~ZByteRingBuffer();
  ZByteRingBuffer(const ZByteRingBuffer&) = delete;
  ZByteRingBuffer& operator=(const ZByteRingBuffer&) = delete;

  // Empties the buffer, keeping its storage.
  void clear();
  // Makes the capacity the smallest power of two from 8 that holds the size,
  // moving the buffered bytes to the start of new storage. This may shrink
  // the storage, never below the buffered bytes: a size smaller than what is
  // buffered changes nothing.
  int32_t reserve(uint64_t minimumSize);

  uint64_t count() const { return m_count; }
  uint64_t capacity() const { return m_capacity; }
  uint64_t freeSpace() const { return m_capacity - m_count; }

  // Appends, growing as needed; writing nothing allocates nothing.
  int32_t write(const void* source, uint64_t length);
  // Copies out and consumes.
  int32_t read(void* destination, uint64_t length);
  // Drops bytes from the read side.
  int32_t consume(uint64_t length);

  uint8_t* readPointer() const { return m_data + m_readPosition; }
  uint64_t contiguousReadLength() const;
  uint8_t* writePointer() const { return m_data + m_writePosition; }
  uint64_t contiguousWriteLength() const;
  // Counts bytes the producer put at the write pointer (and, past the wrap
  // point, at the start of the storage).
  int32_t commitWrite(uint64_t length);

 private:
  uint64_t m_capacity = 0;
  uint8_t* m_data = nullptr;
  uint64_t m_readPosition = 0;
  uint64_t m_writePosition = 0;
  uint64_t m_count = 0;
};
