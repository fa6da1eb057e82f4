// The MVS codec: payload kinds, the base payload's block commands, the cell
// records and drawing blocks again from the cache.

#include "app/vnc/CYDecoderMVS.h"

#include <algorithm>
#include <cstring>

#include "app/screen/CYPLayer.h"
#include "foundation/ZLogger.h"
#include "graphics2d/ZBitmap.h"

namespace {

constexpr const char* kTag = "CYDecoderMVS";

constexpr uint8_t kKindBase = 0;
constexpr uint8_t kKindRefinement = 1;
constexpr uint8_t kKindQuantization = 2;

// The kind byte, two splits and the 3-byte data-stream offset.
constexpr uint64_t kBaseHeaderBytes = 6;

constexpr uint8_t kDefaultLuma[64] = {
    16, 11, 11, 14, 24, 22, 24, 33,  //
    11, 12, 11, 11, 26, 18, 19, 23,  //
    13, 13, 14, 24, 20, 21, 22, 28,  //
    13, 17, 14, 21, 23, 25, 34, 34,  //
    17, 22, 18, 25, 31, 32, 34, 44,  //
    24, 20, 17, 27, 35, 40, 44, 54,  //
    30, 35, 28, 30, 34, 44, 54, 64,  //
    35, 30, 33, 38, 45, 55, 65, 75,
};
constexpr uint8_t kDefaultChroma[64] = {
    19, 19, 24, 47, 76, 99, 99, 99,  //
    19, 21, 26, 66, 99, 99, 99, 99,  //
    24, 26, 56, 99, 99, 99, 99, 99,  //
    47, 66, 99, 99, 99, 99, 99, 99,  //
    76, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,
};

constexpr int kLowBandEnd = 6;

int16_t wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// The colours the base payload starts with: light blue in either byte order.
constexpr uint32_t kLightBlueRedFirst = 0xFFFED5B5u;
constexpr uint32_t kLightBlueBlueFirst = 0xFFB5D5FEu;

}  // namespace

CYDecoderMVS::CYDecoderMVS()
    : m_cache(static_cast<MVSCachedBlock*>(std::calloc(kCacheEntries, sizeof(MVSCachedBlock)))) {
  for (int i = 0; i < 256; ++i) {
    m_crToRed[i] = (91881 * i - 11728000) >> 16;
    m_cbToBlue[i] = (116130 * i - 14831872) >> 16;
    m_crToGreen[i] = 5990656 - 46802 * i;
    m_cbToGreen[i] = 2919680 - 22554 * i;
  }
  uint8_t defaults[128];
  std::memcpy(defaults, kDefaultLuma, 64);
  std::memcpy(defaults + 64, kDefaultChroma, 64);
  setQuantizationTables(defaults);
  buildHuffmanTable();
  clearLevelPlanes();
  std::memset(m_samples, 0, sizeof m_samples);
  std::fill(std::begin(m_blockBuffer), std::end(m_blockBuffer), kBlack);
}

CYDecoderMVS::~CYDecoderMVS() { m_frameBuffer = nullptr; }

void CYDecoderMVS::setQuantizationTables(const uint8_t* bytes) {
  for (int i = 0; i < 64; ++i) {
    m_lumaFactors[i] = static_cast<uint16_t>(bytes[i] * 16);
    m_chromaFactors[i] = static_cast<uint16_t>(bytes[64 + i] * 16);
  }
}

void CYDecoderMVS::clearLevelPlanes() { std::memset(m_levels, 0, sizeof m_levels); }

void CYDecoderMVS::prepareBlockRecords() {
  const ZIntSize size = m_frameBuffer->bitmapSize();
  if (size.width == m_recordsWidth && size.height == m_recordsHeight) return;
  const auto cells = static_cast<size_t>((size.width + 7) / 8 * ((size.height + 7) / 8));
  m_records.assign(cells, MVSBlockRecord{});
  m_recordsWidth = size.width;
  m_recordsHeight = size.height;
}

int32_t CYDecoderMVS::decode(const ZIntRect& rect, const uint8_t* payload, uint64_t length,
                             RFBFramebuffer* frameBuffer) {
  m_frameBuffer = ZSmartPtr<RFBFramebuffer>(frameBuffer);
  if (!m_frameBuffer || !m_cache) return kMalformed;
  // An empty payload has no kind byte.
  if (length == 0 || !payload) return kBadData;
  const uint8_t kind = payload[0];
  if (const int32_t result = selectPixelPaths(); result < 0) return result;
  prepareBlockRecords();
  if (rect.x < 0 || rect.y < 0) {
    zLog(kTag, this, 2, "neg xy %d!", int32_t{kind});
    return 0;
  }
  if (kind == kKindQuantization) {
    if (length != kQuantizationPayloadBytes) return kBadData;
    setQuantizationTables(payload + 1);
    return 0;
  }
  if (kind != kKindBase && kind != kKindRefinement) return kBadData;

  CYPLayerLock layerLock(*m_frameBuffer);
  RFBFramebuffer::Lock frameBufferLock(*m_frameBuffer);
  // Chosen again under the locks, so that the memory written is the memory
  // the frame buffer holds now.
  if (const int32_t result = selectPixelPaths(); result < 0) return result;
  prepareBlockRecords();
  // The cells index the records and whole blocks are written straight into
  // the bitmap: both need the rectangle inside it.
  const ZIntSize size = m_frameBuffer->bitmap()->size();
  if (rect.width < 0 || rect.height < 0 || rect.width > size.width || rect.height > size.height ||
      rect.x > size.width - rect.width || rect.y > size.height - rect.height || size.width != m_recordsWidth ||
      size.height != m_recordsHeight) {
    zLog(kTag, this, 2, "rectangle %lld,%lld %lldx%lld outside the frame buffer", rect.x, rect.y, rect.width,
         rect.height);
    return kMalformed;
  }
  return kind == kKindBase ? decodeBasePayload(rect, payload, length) : decodeRefinementPayload(rect, payload, length);
}

int32_t CYDecoderMVS::readLevel(MVSBitReader& reader, bool* invalid) {
  const int v = reader.unary(40);
  if (v == 40) {
    *invalid = true;
    return 0;
  }
  if (v == 1) {
    if (reader.bit() == 0) return 0;
    return reader.bit() ? -1 : 1;
  }
  uint32_t f = 0;
  int32_t magnitude = 0;
  if (v == 2) {
    f = reader.read(2);
    magnitude = static_cast<int32_t>(f >> 1) + 2;
  } else if (v == 3) {
    f = reader.read(3);
    magnitude = static_cast<int32_t>(f >> 1) + 4;
  } else {
    f = reader.read(4);
    magnitude = static_cast<int32_t>(f >> 1) + 8 * v - 24;
  }
  return (f & 1) ? -magnitude : magnitude;
}

void CYDecoderMVS::fillBlockBuffer(uint32_t colour) {
  std::fill(std::begin(m_blockBuffer), std::end(m_blockBuffer), colour);
}

// What lives only as long as one base payload.
struct CYDecoderMVS::BasePayloadState {
  uint32_t c0 = kBlack;
  uint32_t c1 = kWhite;
  uint32_t c2 = 0;
  int16_t predictedY = 0;
  int16_t predictedCb = 0;
  int16_t predictedCr = 0;
  // The luma plane of the previous DCT block, and its cell (-1: none yet).
  Plane luma = {};
  int64_t previousDCTCell = -1;
};

int32_t CYDecoderMVS::decodeBasePayload(const ZIntRect& rect, const uint8_t* payload, uint64_t length) {
  if (length < kBaseHeaderBytes) return kBadData;
  const uint32_t splits[2] = {payload[1], payload[2]};
  const uint64_t dataOffset = uint64_t{payload[3]} << 16 | uint64_t{payload[4]} << 8 | payload[5];
  if (dataOffset < kBaseHeaderBytes || dataOffset > length) return kBadData;
  ++m_basePayloadCounter;
  const int64_t cellsPerRow = (m_recordsWidth + 7) / 8;
  MVSBitReader commands(payload + kBaseHeaderBytes, payload + dataOffset);
  MVSBitReader data(payload + dataOffset, payload + length);

  BasePayloadState state;
  state.c2 = m_redFirst ? kLightBlueRedFirst : kLightBlueBlueFirst;
  const auto readColour = [&] {
    const uint32_t y = data.read(8);
    const uint32_t cb = data.read(6);
    const uint32_t cr = data.read(6);
    return colour(y, cb * 4, cr * 4);
  };
  // Rows of a bitmap block: a set mask bit makes the row all `set`.
  const auto readBitmap = [&](uint32_t set, uint32_t clear) {
    const uint32_t mask = data.read(8);
    for (int row = 0; row < 8; ++row) {
      const uint32_t bits = (mask >> (7 - row) & 1) ? 0xFF : data.read(8);
      for (int column = 0; column < 8; ++column)
        m_blockBuffer[row * 8 + column] = (bits >> (7 - column) & 1) ? set : clear;
    }
  };

  commands.bit();
  uint32_t type = 0;
  uint64_t blocksLeft = 0;
  int64_t previousX = 0;
  int64_t previousY = 0;
  const int64_t firstCell = rect.x / 8 + rect.y / 8 * cellsPerRow;
  for (int64_t by = 0; by < rect.height; by += 8) {
    for (int64_t bx = 0; bx < rect.width; bx += 8) {
      if (blocksLeft == 0) {
        type = commands.read(3);
        blocksLeft = 1;
        if (commands.bit()) {
          const uint32_t r = commands.read(4);
          if (r < 15) {
            blocksLeft = r + 2;
          } else {
            uint64_t v = commands.read(8);
            if (v >= 128) {
              const uint32_t b1 = commands.read(8);
              if (b1 < 128) {
                v = (v - 128) + 128 * uint64_t{b1};
              } else {
                v = (v - 128) + 128 * uint64_t{b1 - 128} + 16384 * uint64_t{commands.read(8)};
              }
            }
            blocksLeft = v + 17;
          }
        }
        if (commands.overrun()) return kBadData;
      }
      --blocksLeft;
      const int64_t cell = firstCell + by / 8 * cellsPerRow + bx / 8;
      MVSBlockRecord& record = m_records[static_cast<size_t>(cell)];
      record.payloadCounter = m_basePayloadCounter;
      record.reference = -1;
      record.sourceX = 0;
      record.sourceY = 0;
      const int64_t x = rect.x + bx;
      const int64_t y = rect.y + by;
      const int64_t rw = rect.width - bx;
      const int64_t rh = rect.height - by;

      switch (type) {
        case 0:
          fillBlockBuffer(kWhite);
          writeBlockBuffer(x, y, rw, rh);
          break;
        case 1:
          record.reference = static_cast<int32_t>(cell - 1);
          record.sourceX = static_cast<int16_t>(rect.x + previousX);
          record.sourceY = static_cast<int16_t>(rect.y + previousY);
          m_frameBuffer->copyBlock8x8(static_cast<int32_t>(rect.x + previousX),
                                      static_cast<int32_t>(rect.y + previousY), static_cast<int32_t>(x),
                                      static_cast<int32_t>(y));
          break;
        case 2:
          record.reference = static_cast<int32_t>(cell - cellsPerRow);
          record.sourceX = static_cast<int16_t>(x);
          record.sourceY = static_cast<int16_t>(y - 8);
          m_frameBuffer->copyBlockFromAbove(static_cast<int32_t>(x), static_cast<int32_t>(y));
          break;
        case 3:
          readBitmap(kWhite, kBlack);
          if (data.overrun()) return kBadData;
          writeBlockBuffer(x, y, rw, rh);
          break;
        case 4: {
          const uint32_t twoColours = data.bit();
          const uint32_t keep = data.bit();
          if (!twoColours) {
            if (!keep) state.c0 = readColour();
            fillBlockBuffer(state.c0);
          } else {
            if (!keep) {
              state.c1 = readColour();
              state.c2 = readColour();
            }
            readBitmap(state.c1, state.c2);
          }
          if (data.overrun()) return kBadData;
          writeBlockBuffer(x, y, rw, rh);
          break;
        }
        case 5: {
          clearLevelPlanes();
          int16_t* luma = m_levels[0].v;
          if (data.bit()) {
            if (state.previousDCTCell >= 0) {
              m_levels[0] = state.luma;
              m_levels[0].v[0] = state.predictedY;
              m_levels[1].v[0] = state.predictedCb;
              m_levels[2].v[0] = state.predictedCr;
              record = m_records[static_cast<size_t>(state.previousDCTCell)];
            }
          } else {
            bool invalid = false;
            const uint32_t f = data.read(2);
            if (f & 2) {
              m_levels[1].v[0] = state.predictedCb;
              m_levels[2].v[0] = state.predictedCr;
            } else {
              const int32_t dCb = readLevel(data, &invalid);
              const int32_t dCr = readLevel(data, &invalid);
              m_levels[1].v[0] = wrap16(2 * (state.predictedCb / 2 - dCb));
              m_levels[2].v[0] = wrap16(2 * (state.predictedCr / 2 - dCr));
            }
            luma[0] = wrap16(state.predictedY - readLevel(data, &invalid));
            const uint32_t split = splits[f & 1];
            const int32_t fine = split <= 14 ? 8 : 2;
            const int32_t coarse = split <= 14 ? 16 : 8;
            bool storeRecord = true;
            int k = 1;
            while (k < 64 && !invalid) {
              const int32_t step = static_cast<uint32_t>(k) < split ? fine : coarse;
              if (data.bit()) {
                uint32_t sign = 0;
                int32_t magnitude = 0;
                if (k < kLowBandEnd) {
                  const int m = data.unary(34);
                  if (m == 34) return kBadData;
                  if (m <= 4) {
                    sign = data.read(3);
                    magnitude = 4 * m - 2 + static_cast<int32_t>(sign >> 1);
                  } else {
                    sign = data.read(4);
                    magnitude = 8 * m - 22 + static_cast<int32_t>(sign >> 1);
                  }
                } else {
                  const int m = data.unary(20);
                  if (m == 20) return kBadData;
                  if (m == 1) {
                    sign = data.read(2);
                    magnitude = static_cast<int32_t>(sign >> 1) + 2;
                  } else if (m == 2) {
                    sign = data.read(3);
                    magnitude = static_cast<int32_t>(sign >> 1) + 4;
                  } else {
                    sign = data.read(4);
                    magnitude = 8 * m - 16 + static_cast<int32_t>(sign >> 1);
                  }
                }
                luma[kZigzagTable[k]] = wrap16((sign & 1) ? -step * magnitude : step * magnitude);
                ++k;
                continue;
              }
              const uint32_t c = data.read(2);
              if (c == 0) {
                ++k;
              } else if (c >= 2) {
                luma[kZigzagTable[k]] = static_cast<int16_t>(c == 2 ? step : -step);
                ++k;
              } else if (data.bit() == 0) {
                break;
              } else if (const uint32_t w = data.read(2); w < 3) {
                k += static_cast<int>(w) + 3;
              } else {
                int skip = 6;
                uint32_t field = 0;
                do {
                  field = data.read(3);
                  skip += static_cast<int>(field);
                } while (field == 7 && k + skip < 64);
                k += skip;
                if (k > 63) storeRecord = false;
              }
            }
            if (invalid) return kBadData;
            if (data.overrun()) return kBadData;
            if (storeRecord) {
              record.split = static_cast<uint8_t>(split);
              for (int i = 0; i < 64; ++i) record.levels[i] = static_cast<int8_t>(luma[kZigzagTable[i]]);
              record.cbValid = 1;
              record.cbDC = static_cast<int8_t>(m_levels[1].v[0]);
              record.crValid = 1;
              record.crDC = static_cast<int8_t>(m_levels[2].v[0]);
            }
          }
          if (data.overrun()) return kBadData;
          state.predictedY = luma[0];
          state.predictedCb = m_levels[1].v[0];
          state.predictedCr = m_levels[2].v[0];
          state.luma = m_levels[0];
          state.previousDCTCell = cell;
          transformBlock();
          writeTransformedBlock(x, y, rw, rh);
          break;
        }
        default: {
          int32_t index = 0;
          if (type == 6) {
            index = static_cast<int32_t>(data.read(8) << 8);
            index |= static_cast<int32_t>(data.read(8));
          } else {
            index = m_lastCacheIndex + 1;
          }
          if (data.overrun()) return kBadData;
          if (const int32_t result = drawCachedBlock(index); result < 0) return result;
          writeBlockBuffer(x, y, rw, rh);
          break;
        }
      }
      previousX = bx;
      previousY = by;
    }
  }
  return 0;
}

int32_t CYDecoderMVS::drawCachedBlock(int32_t index) {
  if (index < 0 || index > kLargestCacheIndex || index > m_cacheCount) return m_strictReferences ? kBadData : 0;
  clearLevelPlanes();
  const int8_t* levels = m_cache[static_cast<size_t>(index)].levels;
  for (int k = 0; k < 64; ++k) m_levels[0].v[kZigzagTable[k]] = levels[k];
  for (int k = 0; k < MVSCachedBlock::kCrLevels; ++k) m_levels[2].v[kZigzagTable[k]] = levels[64 + k];
  for (int k = 0; k < MVSCachedBlock::kCbLevels; ++k) {
    m_levels[1].v[kZigzagTable[k]] = levels[64 + MVSCachedBlock::kCrLevels + k];
  }
  transformBlock();
  m_converter(m_samples, m_blockBuffer);
  m_lastCacheIndex = index;
  return 0;
}
