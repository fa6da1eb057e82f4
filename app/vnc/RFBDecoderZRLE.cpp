#include "app/vnc/RFBDecoderZRLE.h"

#include <algorithm>
#include <cstring>

#include "app/screen/CYPLayer.h"
#include "app/vnc/RFBNetworkSource.h"
#include "graphics2d/ZPixelConversion.h"

namespace {

constexpr uint64_t kTilePixels = RFBDecoderZRLE::kTileSize * RFBDecoderZRLE::kTileSize;
// The most a tile can take beyond 4 bytes a pixel: its subencoding byte and
// a palette of 127 CPIXELs of 3 bytes.
constexpr uint64_t kTileOverhead = 512;

}  // namespace

// The walk over one rectangle's inflated tiles, drawing each as it goes.
class RFBDecoderZRLE::Tiles {
 public:
  Tiles(RFBDecoderZRLE& decoder, const uint8_t* data, uint64_t length, uint32_t bytesPerPixel, uint32_t* tile)
      : m_decoder(decoder),
        m_frameBuffer(*decoder.m_frameBuffer),
        m_next(data),
        m_end(data + length),
        m_pixelBytes(bytesPerPixel),
        m_cpixelBytes(bytesPerPixel == 4 ? 3 : bytesPerPixel),
        m_tile(tile) {
    const ZBitmapFormat format = m_frameBuffer.pixelFormat();
    m_format555 = format == kZBitmapFormatRGB555;
    m_swap = format == kZBitmapFormatBGRA32;
    m_frameBuffer16 = zBitmapBytesPerPixel(format) == 2;
  }

  int32_t draw(const ZIntRect& tile) {
    if (m_next == m_end) return RFBDecoder::kMalformed;
    const uint8_t subencoding = *m_next++;
    const uint64_t pixels = static_cast<uint64_t>(tile.width) * tile.height;
    if (subencoding == 0) return drawRaw(tile, pixels);
    if (subencoding == 1) {
      if (!has(m_cpixelBytes)) return RFBDecoder::kMalformed;
      const uint32_t word = toWord(m_next);
      m_next += m_cpixelBytes;
      m_frameBuffer.fillRect(&word, tile);
      m_decoder.countPainted(kPathSolid, tile);
      return 0;
    }
    int32_t result = 0;
    int path = kPathPlainRuns;
    if (subencoding <= 127) {
      path = kPathPackedPalette;
      result = readPalette(subencoding) ? packed(tile, subencoding) : RFBDecoder::kMalformed;
    } else if (subencoding == 128) {
      result = plainRuns(pixels);
    } else {
      path = kPathPaletteRuns;
      result = readPalette(subencoding - 128) ? paletteRuns(pixels, subencoding - 128) : RFBDecoder::kMalformed;
    }
    if (result != 0) return result;
    m_frameBuffer.copyPixels32(m_tile, tile);
    m_decoder.countPainted(path, tile);
    return 0;
  }

 private:
  bool has(uint64_t bytes) const { return static_cast<uint64_t>(m_end - m_next) >= bytes; }

  // A CPIXEL as copyPixels32 takes it: the bitmap's own order for 32-bit
  // bitmaps, RGBA for 16-bit ones.
  uint32_t toWord(const uint8_t* p) const {
    uint32_t rgba = 0;
    switch (m_cpixelBytes) {
      case 3: rgba = p[2] | p[1] << 8 | p[0] << 16 | kZOpaqueAlpha; break;
      case 2: {
        const auto value = static_cast<uint16_t>(p[0] | p[1] << 8);
        rgba = m_format555 ? zWidenRGB555(value) : zWidenRGB565(value);
        break;
      }
      default: rgba = zColor8ToRGBA(p[0]); break;
    }
    return m_swap ? zSwapRedBlue(rgba) : rgba;
  }

  int32_t drawRaw(const ZIntRect& tile, uint64_t pixels) {
    if (!has(pixels * m_cpixelBytes)) return RFBDecoder::kMalformed;
    if (m_cpixelBytes == 3 && m_frameBuffer16) {
      for (uint64_t i = 0; i < pixels; ++i) m_tile[i] = toWord(m_next + 3 * i);
      m_frameBuffer.copyPixels32(m_tile, tile);
    } else if (m_cpixelBytes == 3) {
      m_frameBuffer.putPixels24(m_next, tile);
    } else {
      m_decoder.putPixels(m_pixelBytes, m_next, tile);
    }
    m_next += pixels * m_cpixelBytes;
    m_decoder.countPainted(kPathRaw, tile);
    return 0;
  }

  bool readPalette(uint32_t size) {
    if (!has(uint64_t{size} * m_cpixelBytes)) return false;
    for (uint32_t i = 0; i < size; ++i, m_next += m_cpixelBytes) m_decoder.m_palette[i] = toWord(m_next);
    return true;
  }

  int32_t packed(const ZIntRect& tile, uint32_t size) {
    if (size == 2) return packedRows<1>(tile, size);
    if (size <= 4) return packedRows<2>(tile, size);
    if (size <= 16) return packedRows<4>(tile, size);
    return packedRows<8>(tile, size);
  }

  // Rows of kBits-wide indices, most significant first, each row starting on
  // a fresh byte. An index past the palette fails the tile, which is then not
  // drawn, so the whole tile is expanded before that is looked at.
  template <uint32_t kBits>
  int32_t packedRows(const ZIntRect& tile, uint32_t size) {
    const auto width = static_cast<uint32_t>(tile.width);
    const uint64_t rowBytes = (uint64_t{width} * kBits + 7) / 8;
    if (!has(rowBytes * tile.height)) return RFBDecoder::kMalformed;
    const uint32_t* palette = m_decoder.m_palette;
    // Past 16 colours a whole byte holds the index, of which 7 bits count.
    constexpr uint32_t kMask = kBits == 8 ? 0x7F : (1u << kBits) - 1;
    constexpr uint32_t kPerByte = 8 / kBits;
    uint32_t bad = 0;
    uint32_t* out = m_tile;
    for (int64_t row = 0; row < tile.height; ++row, m_next += rowBytes) {
      const uint8_t* in = m_next;
      uint32_t x = 0;
      for (; x + kPerByte <= width; x += kPerByte) {
        const uint32_t byte = *in++;
        for (uint32_t k = 0; k < kPerByte; ++k) {
          const uint32_t index = byte >> (8 - kBits * (k + 1)) & kMask;
          bad |= index >= size ? 1u : 0u;
          *out++ = palette[index];
        }
      }
      if (x < width) {
        const uint32_t byte = *in;
        for (uint32_t k = 0; x < width; ++x, ++k) {
          const uint32_t index = byte >> (8 - kBits * (k + 1)) & kMask;
          bad |= index >= size ? 1u : 0u;
          *out++ = palette[index];
        }
      }
    }
    return bad != 0 ? RFBDecoder::kMalformed : 0;
  }

  // 1 plus the bytes that follow, up to and including the first that is not
  // 255; false when the data ends first or the run passes `most`.
  bool runLength(uint64_t most, uint64_t* length) {
    uint64_t run = 1;
    for (;;) {
      if (m_next == m_end) return false;
      const uint8_t byte = *m_next++;
      run += byte;
      if (run > most) return false;
      if (byte != 255) break;
    }
    *length = run;
    return true;
  }

  int32_t plainRuns(uint64_t pixels) {
    for (uint64_t at = 0; at < pixels;) {
      if (!has(m_cpixelBytes)) return RFBDecoder::kMalformed;
      const uint32_t word = toWord(m_next);
      m_next += m_cpixelBytes;
      uint64_t run = 0;
      if (!runLength(pixels - at, &run)) return RFBDecoder::kMalformed;
      std::fill_n(m_tile + at, run, word);
      at += run;
    }
    return 0;
  }

  int32_t paletteRuns(uint64_t pixels, uint32_t size) {
    const uint32_t* palette = m_decoder.m_palette;
    for (uint64_t at = 0; at < pixels;) {
      if (m_next == m_end) return RFBDecoder::kMalformed;
      const uint8_t code = *m_next++;
      const uint32_t index = code & 0x7F;
      if (index >= size) return RFBDecoder::kMalformed;
      uint64_t run = 1;
      if (code >= 128 && !runLength(pixels - at, &run)) return RFBDecoder::kMalformed;
      std::fill_n(m_tile + at, run, palette[index]);
      at += run;
    }
    return 0;
  }

  RFBDecoderZRLE& m_decoder;
  RFBFramebuffer& m_frameBuffer;
  const uint8_t* m_next;
  const uint8_t* const m_end;
  const uint32_t m_pixelBytes;
  const uint32_t m_cpixelBytes;
  uint32_t* const m_tile;
  bool m_format555 = false;
  bool m_swap = false;
  bool m_frameBuffer16 = false;
};

int32_t RFBDecoderZRLE::decode(const ZIntRect& rect, const RFBPixelFormat& format) {
  if (format.bitsPerPixel != 8 && format.bitsPerPixel != 16 && format.bitsPerPixel != 32) return kUnsupported;
  if (!isInside(m_frameBuffer.get(), rect)) return kMalformed;
  return decodeTiles(rect, rfbBytesPerPixel(format.bitsPerPixel));
}

int32_t RFBDecoderZRLE::decodeTiles(const ZIntRect& rect, uint32_t bytesPerPixel) {
  uint32_t length = 0;
  // The input buffer later holds one tile's assembled pixels.
  if (m_source->reserveInputBuffer(kTilePixels * 4) != 0) return kMalformed;
  if (const int32_t result = RFBZlibStream::readCompressed(m_source.get(), kMaxPayloadBytes, &length); result != 0)
    return result;
  const uint64_t tiles = static_cast<uint64_t>((rect.width + kTileSize - 1) / kTileSize) *
                         static_cast<uint64_t>((rect.height + kTileSize - 1) / kTileSize);
  const uint64_t capacity = static_cast<uint64_t>(rect.width) * rect.height * 4 + tiles * kTileOverhead;
  if (m_source->reserveWorkBuffer(capacity) != 0) return kMalformed;
  uint64_t produced = 0;
  const int32_t result = m_stream.inflate(m_source->inputBuffer(), length, m_source->workBuffer(), capacity, &produced);
  if (result != 0) return result;
  CYPLayerLock layerLock(*m_frameBuffer);
  RFBFramebuffer::Lock lock(*m_frameBuffer);
  Tiles walk(*this, m_source->workBuffer(), produced, bytesPerPixel, reinterpret_cast<uint32_t*>(m_source->inputBuffer()));
  for (int64_t y = rect.y; y < rect.y + rect.height; y += kTileSize) {
    for (int64_t x = rect.x; x < rect.x + rect.width; x += kTileSize) {
      const ZIntRect tile{x, y, std::min(kTileSize, rect.x + rect.width - x), std::min(kTileSize, rect.y + rect.height - y)};
      if (const int32_t drawn = walk.draw(tile); drawn != 0) return drawn;
    }
  }
  return 0;
}
