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
  // The batch lives in the input buffer, which never shrinks.
  if (m_source->reserveInputBuffer(kBatchTiles * kLargestTileBytes) != 0) return kMalformed;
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

int32_t RFBDecoderHextile::decodeRawTile(uint32_t bytesPerPixel, const ZIntRect& tile) {
  const auto pixels = static_cast<uint64_t>(tile.width * tile.height);
  // Usually the whole tile is read ahead already, and is drawn from there
  // without a copy of its own.
  if (const uint8_t* ahead = m_source->readAheadBytes(pixels * bytesPerPixel)) {
    RFBFramebuffer::Lock lock(*m_frameBuffer);
    int64_t stride = 0;
    if (uint8_t* to = m_frameBuffer->pixelsInPlace(bytesPerPixel, tile, &stride)) {
      // Rows of a whole tile have a fixed size, and their copies need no call.
      const auto rowBytes = static_cast<size_t>(tile.width) * bytesPerPixel;
      if (rowBytes == kTileSize * 4) {
        for (int64_t row = 0; row < tile.height; ++row) std::memcpy(to + row * stride, ahead + row * kTileSize * 4, kTileSize * 4);
      } else {
        for (int64_t row = 0; row < tile.height; ++row) std::memcpy(to + row * stride, ahead + row * rowBytes, rowBytes);
      }
    } else {
      putPixels(bytesPerPixel, ahead, tile);
    }
    m_source->dropReadAhead(pixels * bytesPerPixel);
  } else {
    const int32_t result = readBlock(pixels, bytesPerPixel);
    if (result != 0) return result;
    putPixels(bytesPerPixel, m_source->inputBuffer(), tile);
  }
  countPainted(0, tile);
  return 0;
}

int32_t RFBDecoderHextile::readTile(uint32_t bytesPerPixel, const ZIntRect& tile) {
  uint8_t* entry = m_source->inputBuffer() + m_batchBytes;
  int32_t result = m_source->readExactly(entry, 1);
  if (result != 0) return result;
  const uint8_t subencoding = entry[0];
  if (subencoding & kRaw) {
    // The raw path reads through the input buffer: the tiles before it are
    // drawn first.
    paintBatch(bytesPerPixel);
    return decodeRawTile(bytesPerPixel, tile);
  }
  // The tile's bytes are kept as they came, after its subencoding, and drawn
  // with the batch; its fills then share one hold of the frame buffer's lock
  // with the other tiles', and the renderer never waits on the network.
  const uint32_t header = ((subencoding & kBackgroundSpecified) ? bytesPerPixel : 0) +
                          ((subencoding & kForegroundSpecified) ? bytesPerPixel : 0) +
                          ((subencoding & kAnySubrects) ? 1 : 0);
  uint32_t length = 1 + header;
  if (header > 0) {
    result = m_source->readExactly(entry + 1, header);
    if (result != 0) return result;
  }
  if (subencoding & kAnySubrects) {
    const uint32_t count = entry[header];
    const uint32_t subrectBytes = count * ((subencoding & kSubrectsColoured) ? bytesPerPixel + 2 : 2);
    result = m_source->readExactly(entry + length, subrectBytes);
    if (result != 0) return result;
    length += subrectBytes;
  }
  m_batch[m_batchTiles++] = tile;
  m_batchBytes += length;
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
  const uint8_t* entry = m_source->inputBuffer();
  uint64_t painted = 0;
  {
    RFBFramebuffer::Fills fills(*m_frameBuffer);
    for (uint32_t i = 0; i < m_batchTiles; ++i) {
      const uint8_t subencoding = *entry++;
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
      const ZIntRect& tile = m_batch[i];
      fills.fillPackedTile(kBytesPerPixel, &m_background, &m_foreground, tile, entry, count, coloured);
      const uint32_t subrectBytes = coloured ? kBytesPerPixel + 2 : 2;
      // A later tile without its own foreground takes the last one drawn here.
      if (coloured && count > 0) std::memcpy(&m_foreground, entry + (count - 1) * subrectBytes, kBytesPerPixel);
      entry += count * subrectBytes;
      painted += static_cast<uint64_t>(tile.width) * static_cast<uint64_t>(tile.height);
    }
  }
  m_painted[1].fetch_add(painted, std::memory_order_relaxed);
  m_batchTiles = 0;
  m_batchBytes = 0;
}
