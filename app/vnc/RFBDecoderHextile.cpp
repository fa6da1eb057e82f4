#include "app/vnc/RFBDecoderHextile.h"

#include <algorithm>
#include <cstring>

#include "app/vnc/RFBNetworkSource.h"

namespace {

constexpr int64_t kTileSize = 16;

}  // namespace

int32_t RFBDecoderHextile::decode(const ZIntRect& rect, const RFBPixelFormat& format) {
  if (format.bitsPerPixel != 8 && format.bitsPerPixel != 16 && format.bitsPerPixel != 32) return kUnsupported;
  if (!isInside(m_frameBuffer.get(), rect)) return kMalformed;
  switch (format.bitsPerPixel) {
    case 16:
      return decodeTiles<2>(rect);
    case 32:
      return decodeTiles<4>(rect);
    default:
      return decodeTiles<1>(rect);
  }
}

template <uint32_t kBytesPerPixel>
int32_t RFBDecoderHextile::decodeTiles(const ZIntRect& rect) {
  // A tile read through lands in the input buffer, which never shrinks.
  if (m_source->reserveInputBuffer(kLargestTileBytes) != 0) return kMalformed;
  int32_t result = 0;
  for (int64_t y = rect.y; y < rect.y + rect.height && result == 0; y += kTileSize) {
    for (int64_t x = rect.x; x < rect.x + rect.width && result == 0; x += kTileSize) {
      const ZIntRect tile{x, y, std::min(kTileSize, rect.x + rect.width - x),
                          std::min(kTileSize, rect.y + rect.height - y)};
      result = readTile(kBytesPerPixel, tile);
      if (m_batchTiles == kBatchTiles) paintBatch<kBytesPerPixel>();
    }
  }
  // What was read before a failure is drawn all the same.
  paintBatch<kBytesPerPixel>();
  return result;
}

uint64_t RFBDecoderHextile::tileReadAhead(uint32_t bytesPerPixel, const ZIntRect& tile, const uint8_t** bytes,
                                          bool* inside) const {
  const uint8_t* ahead = m_source->readAheadBytes(1);
  if (!ahead) return 0;
  const uint8_t subencoding = ahead[0];
  uint64_t length = 1;
  if (subencoding & kRaw) {
    length += static_cast<uint64_t>(tile.width * tile.height) * bytesPerPixel;
  } else {
    length += ((subencoding & kBackgroundSpecified) ? bytesPerPixel : 0) +
              ((subencoding & kForegroundSpecified) ? bytesPerPixel : 0);
    if (subencoding & kAnySubrects) {
      if (!m_source->readAheadBytes(length + 1)) return 0;
      const uint32_t count = ahead[length];
      const uint32_t stride = (subencoding & kSubrectsColoured) ? bytesPerPixel + 2 : 2;
      const uint64_t subrects = length + 1;
      length = subrects + count * stride;
      if (!m_source->readAheadBytes(length)) return 0;
      // Checked here, where the list's place and stride are already known.
      *inside = tileSubrectsInside(ahead + subrects, count, stride, tile.width, tile.height);
      *bytes = ahead;
      return length;
    }
  }
  if (!m_source->readAheadBytes(length)) return 0;
  *bytes = ahead;
  return length;
}

int32_t RFBDecoderHextile::readTile(uint32_t bytesPerPixel, const ZIntRect& tile) {
  // Usually the whole tile is read ahead already: it stays where it lies
  // until the batch is drawn, with no copy and one count of its bytes.
  const uint8_t* bytes = nullptr;
  bool inside = true;
  if (const uint64_t length = tileReadAhead(bytesPerPixel, tile, &bytes, &inside)) {
    if (!inside) return kMalformed;
    m_source->dropReadAhead(length);
    m_batch[m_batchTiles] = tile;
    m_batchBytes[m_batchTiles++] = bytes;
    return 0;
  }
  return readTileThrough(bytesPerPixel, tile);
}

int32_t RFBDecoderHextile::readTileThrough(uint32_t bytesPerPixel, const ZIntRect& tile) {
  // The reads below may refill the read-ahead buffer under the batch's
  // bytes: they are drawn first.
  paintBatch(bytesPerPixel);
  uint8_t* entry = m_source->inputBuffer();
  int32_t result = m_source->readExactly(entry, 1);
  if (result != 0) return result;
  const uint8_t subencoding = entry[0];
  if (subencoding & kRaw) {
    result = m_source->readExactly(entry + 1, static_cast<uint64_t>(tile.width * tile.height) * bytesPerPixel);
  } else {
    const uint32_t header = ((subencoding & kBackgroundSpecified) ? bytesPerPixel : 0) +
                            ((subencoding & kForegroundSpecified) ? bytesPerPixel : 0) +
                            ((subencoding & kAnySubrects) ? 1 : 0);
    if (header > 0) result = m_source->readExactly(entry + 1, header);
    if (result == 0 && (subencoding & kAnySubrects)) {
      const uint32_t count = entry[header];
      const uint32_t stride = (subencoding & kSubrectsColoured) ? bytesPerPixel + 2 : 2;
      result = m_source->readExactly(entry + 1 + header, count * stride);
      if (result == 0 && !tileSubrectsInside(entry + 1 + header, count, stride, tile.width, tile.height)) {
        return kMalformed;
      }
    }
  }
  if (result != 0) return result;
  m_batch[m_batchTiles] = tile;
  m_batchBytes[m_batchTiles++] = entry;
  return 0;
}

void RFBDecoderHextile::paintBatch(uint32_t bytesPerPixel) {
  switch (bytesPerPixel) {
    case 2:
      return paintBatch<2>();
    case 4:
      return paintBatch<4>();
    default:
      return paintBatch<1>();
  }
}

template <uint32_t kBytesPerPixel>
void RFBDecoderHextile::paintBatch() {
  if (m_batchTiles == 0) return;
  uint64_t painted[2] = {};
  {
    RFBFramebuffer::Fills fills(*m_frameBuffer);
    for (uint32_t i = 0; i < m_batchTiles; ++i) {
      const uint8_t* entry = m_batchBytes[i];
      const ZIntRect& tile = m_batch[i];
      const uint8_t subencoding = *entry++;
      const uint64_t pixels = static_cast<uint64_t>(tile.width) * static_cast<uint64_t>(tile.height);
      if (subencoding & kRaw) {
        // The colours carry over the raw tile unchanged.
        fills.copyPixels(kBytesPerPixel, entry, tile);
        painted[0] += pixels;
        continue;
      }
      // Into the members' low-order bytes, as the pixel is laid out.
      if (subencoding & kBackgroundSpecified) {
        std::memcpy(&m_background, entry, kBytesPerPixel);
        entry += kBytesPerPixel;
      }
      if (subencoding & kForegroundSpecified) {
        std::memcpy(&m_foreground, entry, kBytesPerPixel);
        entry += kBytesPerPixel;
      }
      const uint32_t count = (subencoding & kAnySubrects) ? *entry++ : 0;
      const bool coloured = subencoding & kSubrectsColoured;
      fills.fillPackedTile(kBytesPerPixel, &m_background, &m_foreground, tile, entry, count, coloured);
      const uint32_t subrectBytes = coloured ? kBytesPerPixel + 2 : 2;
      // A later tile without its own foreground takes the last one drawn here.
      if (coloured && count > 0) std::memcpy(&m_foreground, entry + (count - 1) * subrectBytes, kBytesPerPixel);
      painted[1] += pixels;
    }
  }
  m_painted[0].fetch_add(painted[0], std::memory_order_relaxed);
  m_painted[1].fetch_add(painted[1], std::memory_order_relaxed);
  m_batchTiles = 0;
}
