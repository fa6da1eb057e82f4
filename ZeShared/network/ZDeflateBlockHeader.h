#pragma once
// Judges a deflate block's header as zlib's inflate does, before a faster
// decoder that is laxer about Huffman code sets reads it: the block type,
// a stored block's length check, and a dynamic block's counts, code-length
// code, repeats and code sets (over-subscribed sets, incomplete ones other
// than a single one-bit code, and a missing end-of-block code are refused).
// A header zlib would refuse is refused here as soon as zlib would, with the
// bits zlib would have needed; one cut short waits for more.
//
// The bits come from three places in turn: a bit buffer holding the stream's
// next bits (as a decoder keeps them, its last bit ending on a byte
// boundary), then two runs of bytes.

#include <cstddef>
#include <cstdint>

class ZDeflateBits {
 public:
  ZDeflateBits(uint64_t held, uint32_t heldCount, const uint8_t* first, size_t firstLength, const uint8_t* second,
               size_t secondLength);

  // Whether n more bits (n at most 32) can be had.
  bool has(uint32_t n);
  // The next n bits, first bit lowest; has(n) must hold.
  uint32_t take(uint32_t n);
  // The same without taking them.
  uint32_t peek(uint32_t n) const { return static_cast<uint32_t>(m_buffer & ((uint64_t{1} << n) - 1)); }
  // Drops the bits up to the next byte boundary.
  void alignToByte() { drop(m_count % 8); }

 private:
  void drop(uint32_t n) {
    m_buffer = n >= 64 ? 0 : m_buffer >> n;
    m_count -= n;
  }

  uint64_t m_buffer;
  uint32_t m_count;
  const uint8_t* m_next;
  size_t m_left;
  const uint8_t* m_second;
  size_t m_secondLength;
};

class ZDeflateBlockHeader {
 public:
  enum class Verdict { kValid, kInvalid, kNeedMore };
  enum class Type { kStored, kFixed, kDynamic };

  // Reads one header from bits.
  Verdict check(ZDeflateBits& bits);

  // After kValid: the block's kind, whether it is the stream's last, and a
  // stored block's length.
  Type type() const { return m_type; }
  bool last() const { return m_last; }
  uint32_t storedLength() const { return m_storedLength; }

 private:
  Verdict checkDynamic(ZDeflateBits& bits);
  Verdict readLengths(ZDeflateBits& bits, uint32_t lengthCodes, uint32_t distanceCodes);

  Type m_type = Type::kFixed;
  bool m_last = false;
  uint32_t m_storedLength = 0;
  // The code lengths of the code-length code, then of the literal/length
  // and distance codes.
  uint8_t m_codeLengths[19] = {};
  uint8_t m_lengths[286 + 30] = {};
};
