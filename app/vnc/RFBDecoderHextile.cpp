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
  for (int64_t y = rect.y; y < rect.y + rect.height; y += kTileSize) {
    for (int64_t x = rect.x; x < rect.x + rect.width; x += kTileSize) {
      const ZIntRect tile{x, y, std::min(kTileSize, rect.x + rect.width - x),
                          std::min(kTileSize, rect.y + rect.height - y)};
      uint8_t subencoding = 0;
      int32_t result = m_source->readExactly(&subencoding, 1);
      if (result != 0) return result;
      switch (format.bitsPerPixel) {
        case 16:
          result = decodeTile16(tile, subencoding);
          break;
        case 32:
          result = decodeTile32(tile, subencoding);
          break;
        default:
          result = decodeTile8(tile, subencoding);
          break;
      }
      if (result < 0) return result;
    }
  }
  return 0;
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

int32_t RFBDecoderHextile::decodeTile(uint32_t bytesPerPixel, const ZIntRect& tile, uint8_t subencoding) {
  if (subencoding & kRaw) return decodeRawTile(bytesPerPixel, tile);
  // Read into the members' low-order bytes, as the pixel is laid out. The
  // whole tile is read before anything is drawn, so that its fills share one
  // hold of the frame buffer's lock and the renderer never waits on the
  // network.
  if (subencoding & kBackgroundSpecified) {
    const int32_t result = m_source->readExactly(&m_background, bytesPerPixel);
    if (result != 0) return result;
  }
  if (subencoding & kForegroundSpecified) {
    const int32_t result = m_source->readExactly(&m_foreground, bytesPerPixel);
    if (result != 0) return result;
  }
  uint8_t count = 0;
  const bool coloured = subencoding & kSubrectsColoured;
  if (subencoding & kAnySubrects) {
    int32_t result = m_source->readExactly(&count, 1);
    if (result != 0) return result;
    result = readBlock(count, coloured ? bytesPerPixel + 2 : 2);
    if (result != 0) return result;
  }
  const uint8_t* subrects = m_source->inputBuffer();
  RFBFramebuffer::Fills fills(*m_frameBuffer);
  fills.fillPackedTile(bytesPerPixel, &m_background, &m_foreground, tile, subrects, count, coloured);
  countPainted(1, tile);
  // A later tile without its own foreground takes the last one drawn here.
  if (coloured && count > 0) std::memcpy(&m_foreground, subrects + (count - 1) * (bytesPerPixel + 2), bytesPerPixel);
  return 0;
}
