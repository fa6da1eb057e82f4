// The MVS refinement payload: the fine bits of the luma levels a base payload
// left in each cell's record, the chroma detail in JPEG's baseline AC Huffman
// code, the finished block drawn and kept in the block cache.

#include <algorithm>

#include "app/vnc/CYDecoderMVS.h"

namespace {

// The typical luminance AC table of JPEG: codes per length 1..16, then the
// symbols in code order. It serves both chroma planes.
constexpr uint8_t kCodesPerLength[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 125};
constexpr uint8_t kSymbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};

int32_t sign(int32_t v) { return v < 0 ? -1 : 1; }
int16_t wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// One bit of magnitude, or a sign after a set bit, for a stored 0.
int32_t readSmall(MVSBitReader& reader) {
  if (reader.bit() == 0) return 0;
  return reader.bit() ? -1 : 1;
}

}  // namespace

void CYDecoderMVS::buildHuffmanTable() {
  Huffman& h = m_huffman;
  std::fill(std::begin(h.lookaheadLength), std::end(h.lookaheadLength), uint8_t{0});
  std::fill(std::begin(h.lookaheadValue), std::end(h.lookaheadValue), uint8_t{0});
  std::copy(std::begin(kSymbols), std::end(kSymbols), h.values);
  int32_t code = 0;
  int32_t index = 0;
  for (int length = 1; length <= 16; ++length) {
    const int32_t count = kCodesPerLength[length - 1];
    h.valueOffset[length] = index - code;
    for (int32_t i = 0; i < count; ++i, ++code, ++index) {
      if (length <= 8) {
        const int32_t first = code << (8 - length);
        for (int32_t fill = 0; fill < (1 << (8 - length)); ++fill) {
          h.lookaheadLength[first + fill] = static_cast<uint8_t>(length);
          h.lookaheadValue[first + fill] = kSymbols[index];
        }
      }
    }
    h.largestCode[length] = count ? code - 1 : -1;
    code <<= 1;
  }
}

void CYDecoderMVS::decodeChromaDetail(MVSBitReader& reader, int16_t* plane, int count) {
  const Huffman& h = m_huffman;
  int j = 0;
  while (j < count && !reader.overrun()) {
    const uint32_t next = reader.peek16();
    uint32_t symbol = 0;
    if (const uint8_t prefixLength = h.lookaheadLength[next >> 8]; prefixLength) {
      reader.skip(prefixLength);
      symbol = h.lookaheadValue[next >> 8];
    } else {
      int length = 9;
      for (; length <= 16; ++length) {
        const auto code = static_cast<int32_t>(next >> (16 - length));
        if (code <= h.largestCode[length]) {
          symbol = h.values[h.valueOffset[length] + code];
          break;
        }
      }
      // A code that does not end within 16 bits ends the plane.
      reader.skip(length > 16 ? 16 : length);
    }
    const int run = static_cast<int>(symbol >> 4);
    const int size = static_cast<int>(symbol & 15);
    if (size == 0) {
      if (run != 15) break;
      j += 16;
      continue;
    }
    j += run;
    auto value = static_cast<int32_t>(reader.read(size));
    if (value < (1 << (size - 1))) value = value - (1 << size) + 1;
    plane[zigzag(std::min(j + 1, 63))] = static_cast<int16_t>(value);
    j += 1;
  }
}

void CYDecoderMVS::storeCacheEntry() {
  m_cacheWriteIndex = m_cacheWriteIndex > kLargestCacheIndex - 1 ? 1 : m_cacheWriteIndex + 1;
  // Once every index has been written every index stays valid: the count
  // need not grow further (and so never wraps).
  if (m_cacheCount < kCacheEntries) ++m_cacheCount;
  int8_t* levels = m_cache[static_cast<size_t>(m_cacheWriteIndex)].levels;
  for (int k = 0; k < 64; ++k) levels[k] = static_cast<int8_t>(m_levels[0].v[kZigzagTable[k]]);
  for (int k = 0; k < MVSCachedBlock::kCrLevels; ++k) levels[64 + k] = static_cast<int8_t>(m_levels[2].v[kZigzagTable[k]]);
  for (int k = 0; k < MVSCachedBlock::kCbLevels; ++k) {
    levels[64 + MVSCachedBlock::kCrLevels + k] = static_cast<int8_t>(m_levels[1].v[kZigzagTable[k]]);
  }
}

int32_t CYDecoderMVS::decodeRefinementPayload(const ZIntRect& rect, const uint8_t* payload, uint64_t length) {
  constexpr uint64_t kHeaderBytes = 3;
  if (length < kHeaderBytes) return kBadData;
  const int crCount = std::min<int>(payload[1], 64);
  const int cbCount = std::min<int>(payload[2], 64);
  MVSBitReader reader(payload + kHeaderBytes, payload + length);
  const int64_t cellsPerRow = (m_recordsWidth + 7) / 8;
  const int64_t firstCell = rect.x / 8 + rect.y / 8 * cellsPerRow;
  const auto recordCount = static_cast<int64_t>(m_records.size());

  for (int64_t by = 0; by < rect.height; by += 8) {
    for (int64_t bx = 0; bx < rect.width; bx += 8) {
      const int64_t cell = firstCell + by / 8 * cellsPerRow + bx / 8;
      const MVSBlockRecord& record = m_records[static_cast<size_t>(cell)];
      const int64_t x = rect.x + bx;
      const int64_t y = rect.y + by;
      const int64_t rw = rect.width - bx;
      const int64_t rh = rect.height - by;
      clearLevelPlanes();
      const uint32_t mode = reader.read(2);
      if (mode == 1) {
        int16_t* luma = m_levels[0].v;
        const int split = record.split;
        luma[0] = record.levels[0];
        const int n = static_cast<int>(reader.read(6)) + 1;
        bool invalid = false;
        const int lowEnd = std::min(split, n);
        for (int k = 1; k < lowEnd; ++k) {
          const int32_t stored = record.levels[k];
          int32_t level = 0;
          if (split <= 14)
            level = stored ? stored + sign(stored) * static_cast<int32_t>(reader.read(3)) : readLevel(reader, &invalid);
          else
            level = stored ? stored + sign(stored) * static_cast<int32_t>(reader.bit()) : readSmall(reader);
          luma[kZigzagTable[k]] = wrap16(level);
        }
        for (int k = std::max(split, 1); k < n; ++k) {
          const int32_t stored = record.levels[k];
          int32_t level = 0;
          if (stored)
            level = stored + sign(stored) * static_cast<int32_t>(reader.read(split <= 14 ? 4 : 3));
          else
            level = readLevel(reader, &invalid);
          luma[kZigzagTable[k]] = wrap16(level);
        }
        if (invalid) return kBadData;
        if (record.crValid != 1) return kBadData;
        {
          const int32_t stored = record.crDC;
          m_levels[2].v[0] =
              wrap16(stored ? stored + sign(stored) * static_cast<int32_t>(reader.bit()) : readSmall(reader));
          decodeChromaDetail(reader, m_levels[2].v, crCount);
        }
        if (record.cbValid != 1) return kBadData;
        {
          const int32_t stored = record.cbDC;
          m_levels[1].v[0] =
              wrap16(stored ? stored + sign(stored) * static_cast<int32_t>(reader.bit()) : readSmall(reader));
          decodeChromaDetail(reader, m_levels[1].v, cbCount);
        }
        if (reader.overrun()) return kBadData;
        storeCacheEntry();
        transformBlock();
        writeTransformedBlock(x, y, rw, rh);
      } else if (mode == 2) {
        if (reader.overrun()) return kBadData;
        if (record.reference >= 0 && record.reference < recordCount &&
            m_records[static_cast<size_t>(record.reference)].payloadCounter == record.payloadCounter) {
          m_frameBuffer->copyBlock8x8(record.sourceX, record.sourceY, static_cast<int32_t>(x),
                                      static_cast<int32_t>(y));
        }
      } else if (mode == 3) {
        int32_t index = 0;
        if (reader.bit()) {
          index = m_lastCacheIndex + 1;
        } else {
          index = static_cast<int32_t>(reader.read(8) << 8);
          index |= static_cast<int32_t>(reader.read(8));
        }
        if (reader.overrun()) return kBadData;
        if (const int32_t result = drawCachedBlock(index); result < 0) return result;
        writeBlockBuffer(x, y, rw, rh);
      } else if (reader.overrun()) {
        return kBadData;
      }
    }
  }
  reader.read(8);
  reader.read(8);
  reader.read(8);
  return reader.overrun() ? kBadData : 0;
}
