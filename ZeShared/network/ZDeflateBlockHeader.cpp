#include "network/ZDeflateBlockHeader.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr uint32_t kMaximumBits = 15;
constexpr uint32_t kCodeLengthCodes = 19;
constexpr uint32_t kMaximumLengthCodes = 286;
constexpr uint32_t kMaximumDistanceCodes = 30;
constexpr uint32_t kEndOfBlock = 256;
// The order the code-length code's lengths come in.
constexpr uint8_t kCodeLengthOrder[kCodeLengthCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

// zlib's test of a code set: not over-subscribed, and complete unless it is
// a lone one-bit code of a literal/length or distance set; a set without any
// code passes (its table decodes nothing).
bool acceptableSet(const uint8_t* lengths, uint32_t count, bool codeLengthCode) {
  uint32_t perLength[kMaximumBits + 1] = {};
  for (uint32_t i = 0; i < count; ++i) ++perLength[lengths[i]];
  uint32_t longest = kMaximumBits;
  while (longest > 0 && perLength[longest] == 0) --longest;
  if (longest == 0) return true;
  int32_t left = 1;
  for (uint32_t length = 1; length <= kMaximumBits; ++length) {
    left = left * 2 - static_cast<int32_t>(perLength[length]);
    if (left < 0) return false;
  }
  return left == 0 || (!codeLengthCode && longest == 1);
}

// The code-length code, read through a table of its longest codes' width
// where that many bits are there, else a bit at a time as the format defines
// it.
class CodeLengthCode {
 public:
  static constexpr uint32_t kTableBits = 7;

  explicit CodeLengthCode(const uint8_t* lengths) {
    for (uint32_t i = 0; i < kCodeLengthCodes; ++i) ++m_perLength[lengths[i]];
    m_perLength[0] = 0;
    uint32_t offsets[kTableBits + 2] = {};
    for (uint32_t length = 1; length <= kTableBits; ++length)
      offsets[length + 1] = offsets[length] + m_perLength[length];
    for (uint32_t i = 0; i < kCodeLengthCodes; ++i)
      if (lengths[i]) m_symbols[offsets[lengths[i]]++] = static_cast<uint8_t>(i);
    // Each code, first bit lowest as it comes, fills every entry it begins.
    uint32_t code = 0;
    uint32_t index = 0;
    for (uint32_t length = 1; length <= kTableBits; ++length, code <<= 1) {
      for (uint32_t n = 0; n < m_perLength[length]; ++n, ++code, ++index) {
        uint32_t reversed = 0;
        for (uint32_t bit = 0; bit < length; ++bit) reversed |= ((code >> bit) & 1) << (length - 1 - bit);
        for (uint32_t entry = reversed; entry < (1u << kTableBits); entry += 1u << length)
          m_table[entry] = Entry{m_symbols[index], static_cast<uint8_t>(length)};
      }
    }
  }

  // The next symbol, or -1 when the bits run out first, -2 for a code the
  // set leaves unused.
  int32_t decode(ZDeflateBits& bits) const {
    if (bits.has(kTableBits)) {
      const Entry entry = m_table[bits.peek(kTableBits)];
      if (entry.length == 0) return -2;
      bits.take(entry.length);
      return entry.symbol;
    }
    int32_t code = 0, first = 0, index = 0;
    for (uint32_t length = 1; length <= kTableBits; ++length) {
      if (!bits.has(1)) return -1;
      code |= static_cast<int32_t>(bits.take(1));
      const auto here = static_cast<int32_t>(m_perLength[length]);
      if (code - here < first) return m_symbols[index + (code - first)];
      index += here;
      first = (first + here) << 1;
      code <<= 1;
    }
    return -2;
  }

 private:
  struct Entry {
    uint8_t symbol = 0;
    uint8_t length = 0;
  };
  uint16_t m_perLength[kMaximumBits + 1] = {};
  uint8_t m_symbols[kCodeLengthCodes] = {};
  Entry m_table[1u << kTableBits] = {};
};

}  // namespace

ZDeflateBits::ZDeflateBits(uint64_t held, uint32_t heldCount, const uint8_t* first, size_t firstLength,
                           const uint8_t* second, size_t secondLength)
    : m_buffer(heldCount >= 64 ? held : held & ((uint64_t{1} << heldCount) - 1)),
      m_count(heldCount),
      m_next(first),
      m_left(firstLength),
      m_second(second),
      m_secondLength(secondLength) {}

bool ZDeflateBits::has(uint32_t n) {
  while (m_count < n) {
    if (m_left == 0) {
      if (m_secondLength == 0) return false;
      m_next = m_second;
      m_left = m_secondLength;
      m_secondLength = 0;
    }
    m_buffer |= uint64_t{*m_next++} << m_count;
    --m_left;
    m_count += 8;
  }
  return true;
}

uint32_t ZDeflateBits::take(uint32_t n) {
  const auto value = static_cast<uint32_t>(m_buffer & ((uint64_t{1} << n) - 1));
  drop(n);
  return value;
}

ZDeflateBlockHeader::Verdict ZDeflateBlockHeader::check(ZDeflateBits& bits) {
  if (!bits.has(3)) return Verdict::kNeedMore;
  m_last = bits.take(1) != 0;
  switch (bits.take(2)) {
    case 0: {
      m_type = Type::kStored;
      bits.alignToByte();
      if (!bits.has(32)) return Verdict::kNeedMore;
      const uint32_t lengths = bits.take(32);
      m_storedLength = lengths & 0xffff;
      return m_storedLength == ((lengths >> 16) ^ 0xffff) ? Verdict::kValid : Verdict::kInvalid;
    }
    case 1: m_type = Type::kFixed; return Verdict::kValid;
    case 2: m_type = Type::kDynamic; return checkDynamic(bits);
    default: return Verdict::kInvalid;
  }
}

ZDeflateBlockHeader::Verdict ZDeflateBlockHeader::checkDynamic(ZDeflateBits& bits) {
  if (!bits.has(14)) return Verdict::kNeedMore;
  const uint32_t lengthCodes = bits.take(5) + 257;
  const uint32_t distanceCodes = bits.take(5) + 1;
  const uint32_t codeLengthCodes = bits.take(4) + 4;
  if (lengthCodes > kMaximumLengthCodes || distanceCodes > kMaximumDistanceCodes) return Verdict::kInvalid;
  std::fill(std::begin(m_codeLengths), std::end(m_codeLengths), 0);
  for (uint32_t i = 0; i < codeLengthCodes; ++i) {
    if (!bits.has(3)) return Verdict::kNeedMore;
    m_codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(bits.take(3));
  }
  if (!acceptableSet(m_codeLengths, kCodeLengthCodes, true)) return Verdict::kInvalid;
  if (const Verdict read = readLengths(bits, lengthCodes, distanceCodes); read != Verdict::kValid) return read;
  if (m_lengths[kEndOfBlock] == 0) return Verdict::kInvalid;
  if (!acceptableSet(m_lengths, lengthCodes, false)) return Verdict::kInvalid;
  return acceptableSet(m_lengths + lengthCodes, distanceCodes, false) ? Verdict::kValid : Verdict::kInvalid;
}

ZDeflateBlockHeader::Verdict ZDeflateBlockHeader::readLengths(ZDeflateBits& bits, uint32_t lengthCodes,
                                                              uint32_t distanceCodes) {
  const uint32_t total = lengthCodes + distanceCodes;
  // zlib reads a code-length code without any code as one bit a symbol, each
  // a zero length.
  const bool empty = std::all_of(std::begin(m_codeLengths), std::end(m_codeLengths), [](uint8_t l) { return !l; });
  const CodeLengthCode code(m_codeLengths);
  uint32_t have = 0;
  while (have < total) {
    int32_t symbol = 0;
    if (empty) {
      if (!bits.has(1)) return Verdict::kNeedMore;
      bits.take(1);
    } else {
      symbol = code.decode(bits);
      if (symbol == -1) return Verdict::kNeedMore;
      if (symbol < 0) return Verdict::kInvalid;
    }
    if (symbol < 16) {
      m_lengths[have++] = static_cast<uint8_t>(symbol);
      continue;
    }
    const uint32_t extra = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
    if (!bits.has(extra)) return Verdict::kNeedMore;
    const uint32_t copy = (symbol == 18 ? 11 : 3) + bits.take(extra);
    if (symbol == 16 && have == 0) return Verdict::kInvalid;
    if (have + copy > total) return Verdict::kInvalid;
    const uint8_t length = symbol == 16 ? m_lengths[have - 1] : 0;
    std::fill_n(m_lengths + have, copy, length);
    have += copy;
  }
  return Verdict::kValid;
}
