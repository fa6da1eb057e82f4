#include "app/vnc/RFBDecoderZlibHex.h"

#include <algorithm>
#include <cstring>

#include "app/vnc/RFBNetworkSource.h"
#include "app/vnc/RFBWire.h"
#include "foundation/ZDebugPrint.h"

namespace {

constexpr int64_t kTileSize = 16;
// A plain tile's body: background, foreground, the count and 255 coloured
// subrectangles of 32-bit pixels.
constexpr uint64_t kLargestBody = 4 + 4 + 1 + 255 * 6;

}  // namespace

RFBDecoderZlibHex::RFBDecoderZlibHex() { zDebugPrint("[RFBDecoderZlibHex] initialized."); }

int32_t RFBDecoderZlibHex::decodeTiles(const ZIntRect& rect, uint32_t bytesPerPixel) {
  if (m_source->reserveWorkBuffer(kInflatedTileBytes) != 0) return kMalformed;
  for (int64_t y = rect.y; y < rect.y + rect.height; y += kTileSize) {
    for (int64_t x = rect.x; x < rect.x + rect.width; x += kTileSize) {
      const ZIntRect tile{x, y, std::min(kTileSize, rect.x + rect.width - x),
                          std::min(kTileSize, rect.y + rect.height - y)};
      uint8_t subencoding = 0;
      if (const int32_t result = m_source->readExactly(&subencoding, 1); result != 0) return result;
      if (const int32_t result = decodeTile(tile, subencoding, bytesPerPixel); result != 0) return result;
    }
  }
  return 0;
}

int32_t RFBDecoderZlibHex::inflateTile(RFBZlibStream& stream, uint64_t* produced) {
  uint8_t field[2];
  if (const int32_t result = m_source->readExactly(field, 2); result != 0) return result;
  const uint32_t length = rfbBE16(field);
  if (const int32_t result = m_source->readIntoInputBuffer(length, true); result != 0) return result;
  return stream.inflate(m_source->inputBuffer(), length, m_source->workBuffer(), kInflatedTileBytes, produced);
}

int32_t RFBDecoderZlibHex::decodeTile(const ZIntRect& tile, uint8_t subencoding, uint32_t bytesPerPixel) {
  const uint64_t rawBytes = static_cast<uint64_t>(tile.width) * tile.height * bytesPerPixel;
  if (subencoding & kRaw) {
    if (const int32_t result = readBlock(rawBytes, 1); result != 0) return result;
    putPixels(bytesPerPixel, m_source->inputBuffer(), tile);
    countPainted(0, tile);
    return 0;
  }
  if (subencoding & (kZlibRaw | kZlib)) {
    uint64_t produced = 0;
    const bool raw = subencoding & kZlibRaw;
    if (const int32_t result = inflateTile(raw ? m_rawStream : m_hextileStream, &produced); result != 0)
      return result;
    if (!raw) return drawBody(tile, subencoding, bytesPerPixel, m_source->workBuffer(), produced);
    // Never the pixels of an earlier tile where this one's are missing.
    if (produced < rawBytes) return kMalformed;
    putPixels(bytesPerPixel, m_source->workBuffer(), tile);
    countPainted(0, tile);
    return 0;
  }
  // A plain Hextile tile: its fixed fields, then its subrectangles, read
  // into one body.
  uint8_t body[kLargestBody];
  uint64_t length = ((subencoding & kBackgroundSpecified) ? bytesPerPixel : 0) +
                    ((subencoding & kForegroundSpecified) ? bytesPerPixel : 0) + ((subencoding & kAnySubrects) ? 1 : 0);
  if (const int32_t result = m_source->readExactly(body, length); result != 0) return result;
  if (subencoding & kAnySubrects) {
    const uint64_t subrects = uint64_t{body[length - 1]} * ((subencoding & kSubrectsColoured) ? bytesPerPixel + 2 : 2);
    if (const int32_t result = m_source->readExactly(body + length, subrects); result != 0) return result;
    length += subrects;
  }
  return drawBody(tile, subencoding, bytesPerPixel, body, length);
}

int32_t RFBDecoderZlibHex::drawBody(const ZIntRect& tile, uint8_t subencoding, uint32_t bytesPerPixel,
                                    const uint8_t* body, uint64_t length) {
  const uint8_t* const end = body + length;
  auto take = [&](void* to, uint64_t bytes) {
    if (static_cast<uint64_t>(end - body) < bytes) return false;
    std::memcpy(to, body, bytes);
    body += bytes;
    return true;
  };
  if ((subencoding & kBackgroundSpecified) && !take(&m_background, bytesPerPixel)) return kMalformed;
  if ((subencoding & kForegroundSpecified) && !take(&m_foreground, bytesPerPixel)) return kMalformed;
  uint8_t count = 0;
  const bool coloured = subencoding & kSubrectsColoured;
  if ((subencoding & kAnySubrects) && !take(&count, 1)) return kMalformed;
  const uint32_t stride = coloured ? bytesPerPixel + 2 : 2;
  if (static_cast<uint64_t>(end - body) < uint64_t{count} * stride) return kMalformed;
  if (!tileSubrectsInside(body, count, stride, tile.width, tile.height)) return kMalformed;
  RFBFramebuffer::Fills fills(*m_frameBuffer);
  fills.fill(bytesPerPixel, &m_background, tile);
  countPainted(1, tile);
  for (uint32_t i = 0; i < count; ++i) {
    if (coloured) take(&m_foreground, bytesPerPixel);
    uint8_t place[2] = {0, 0};
    take(place, 2);
    fills.fill(bytesPerPixel, &m_foreground,
               ZIntRect{tile.x + (place[0] >> 4), tile.y + (place[0] & 15), (place[1] >> 4) + 1, (place[1] & 15) + 1});
  }
  return 0;
}
