#include "app/vnc/RFBDecoderZlib.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "app/screen/CYPLayer.h"
#include "app/vnc/RFBNetworkSource.h"
#include "app/vnc/RFBWire.h"
#include "app/wire/RFBWireNames.h"
#include "graphics2d/ZBitmap.h"
#include "graphics2d/ZPixelConversion.h"
#include "network/ZNetworkResults.h"
#include "network/ZZLibHelper.h"

namespace {

// Whatever a rectangle's bytes inflate to past its own pixels is drained and
// dropped; this much beyond the rectangle's size is allowed before the
// stream counts as hostile.
constexpr uint64_t kDrainSlack = 65536;
// Zlib rectangles are inflated this much at a time.
constexpr uint64_t kBandBytes = 65536;
// Kind 3's inflated data comes with spare room past its stated size.
constexpr uint64_t kRegionSpare = 500;
// No deflate stream inflates to more than this many bytes for each of its
// own: a stated size beyond it could never be filled, so memory is never
// reserved for it.
constexpr uint64_t kLargestDeflateRatio = 1032;
constexpr uint64_t kRegionHeader = 12;

bool is16Bit(ZBitmapFormat format) { return zBitmapBytesPerPixel(format) == 2; }

uint32_t littleEndian(const uint8_t* p, uint32_t bytes) {
  uint32_t value = 0;
  std::memcpy(&value, p, bytes);
  return value;
}

// A wire pixel of the session's size as the frame buffer stores it: a 16-bit
// value for a 16-bit frame buffer, a word in the bitmap's order otherwise.
uint32_t storedPixel(const uint8_t* p, uint32_t bytesPerPixel, ZBitmapFormat format) {
  const uint32_t value = littleEndian(p, bytesPerPixel);
  const bool format555 = format == kZBitmapFormatRGB555;
  if (is16Bit(format)) {
    switch (bytesPerPixel) {
      case 1: return format555 ? zColor8ToRGB555(static_cast<uint8_t>(value)) : zColor8ToRGB565(static_cast<uint8_t>(value));
      case 2: return value;
      default: return format555 ? zNarrowBGRAToRGB555(value) : zNarrowBGRAToRGB565(value);
    }
  }
  uint32_t rgba = value;
  if (bytesPerPixel == 1) rgba = zColor8ToRGBA(static_cast<uint8_t>(value));
  if (bytesPerPixel == 2) rgba = zWidenRGB565(static_cast<uint16_t>(value));
  if (bytesPerPixel == 4) return value;
  return format == kZBitmapFormatBGRA32 ? zSwapRedBlue(rgba) : rgba;
}

// The word the masked 32-bit run takes for such a pixel: the stored word
// itself for 32-bit bitmaps, RGBA (which it narrows) for 16-bit ones.
uint32_t maskedRunWord(uint32_t stored, ZBitmapFormat format) {
  if (!is16Bit(format)) return stored;
  const auto value = static_cast<uint16_t>(stored);
  return format == kZBitmapFormatRGB555 ? zWidenRGB555(value) : zWidenRGB565(value);
}

// The set bits among the first `bits` bits of the mask.
uint64_t setBits(const uint8_t* mask, uint64_t bits) {
  uint64_t count = 0;
  uint64_t i = 0;
  for (; i + 8 <= bits; i += 8) count += std::popcount(mask[i / 8]);
  if (i < bits) count += std::popcount(static_cast<uint8_t>(mask[i / 8] & ((1u << (bits - i)) - 1)));
  return count;
}

}  // namespace

int32_t RFBDecoderZlib::kindForEncoding(int32_t encoding) {
  switch (encoding) {
    case RFBEncoding::kZlib: return kKindPixels;
    case RFBEncoding::kAppleBlackAndWhite: return kKindBlackAndWhite;
    case RFBEncoding::kAppleGray4: return kKindGray4;
    case RFBEncoding::kAppleBigEndian555: return kKindBigEndian555;
    case RFBEncoding::kAppleRegions: return kKindRegions;
    default: return -1;
  }
}

int32_t RFBDecoderZlib::decode(const ZIntRect& rect, const RFBPixelFormat& format) {
  switch (m_kind) {
    case kKindPixels: return RFBDecoder::decode(rect, format);
    case kKindRegions:
      if (format.bitsPerPixel != 8 && format.bitsPerPixel != 16 && format.bitsPerPixel != 32) return kUnsupported;
      return decodeRegions(rect, format.bitsPerPixel);
    case kKindBlackAndWhite:
    case kKindGray4:
    case kKindBigEndian555:
      if (!isInside(m_frameBuffer.get(), rect)) return kMalformed;
      if (m_kind == kKindBlackAndWhite) return decodeBlackAndWhite(rect);
      if (m_kind == kKindGray4) return decodeGray4(rect);
      return decodeBigEndian555(rect);
    default: return kMalformed;
  }
}

int32_t RFBDecoderZlib::decode8(const ZIntRect& rect, const RFBPixelFormat&) { return decodeRows(rect, 1); }
int32_t RFBDecoderZlib::decode16(const ZIntRect& rect, const RFBPixelFormat&) { return decodeRows(rect, 2); }
int32_t RFBDecoderZlib::decode32(const ZIntRect& rect, const RFBPixelFormat&) { return decodeRows(rect, 4); }

int32_t RFBDecoderZlib::decodeRows(const ZIntRect& rect, uint32_t bytesPerPixel) {
  uint32_t length = 0;
  if (const int32_t result = RFBZlibStream::readCompressed(m_source.get(), kMaxPayloadBytes, &length); result != 0)
    return result;
  const uint64_t rowBytes = static_cast<uint64_t>(rect.width) * bytesPerPixel;
  const uint64_t size = rowBytes * static_cast<uint64_t>(rect.height);
  // Bands of rows small enough to stay in the cache between inflating and
  // drawing them, yet large enough that zlib's cost per call is not paid
  // once a row.
  const int64_t bandRows = rowBytes == 0 ? 1 : std::max<int64_t>(1, static_cast<int64_t>(kBandBytes / rowBytes));
  if (m_source->reserveWorkBuffer(rowBytes * static_cast<uint64_t>(std::min(bandRows, rect.height))) != 0)
    return kMalformed;
  const uint8_t* input = m_source->inputBuffer();
  uint32_t left = length;
  int32_t result = 0;
  {
    CYPLayerLock layerLock(*m_frameBuffer);
    RFBFramebuffer::Lock lock(*m_frameBuffer);
    const ZSmartPtr<ZBitmap> bitmap(m_frameBuffer->bitmap());
    // Row by row into the bitmap when its pixels are the wire's; 8-bit pixels
    // and a frame buffer of the other size are converted on the way.
    const bool copy =
        bitmap && bytesPerPixel != 1 && zBitmapBytesPerPixel(m_frameBuffer->pixelFormat()) == bytesPerPixel;
    for (int64_t y = rect.y; y < rect.y + rect.height && result == 0; y += bandRows) {
      const int64_t want = std::min(bandRows, rect.y + rect.height - y);
      uint8_t* to = m_source->workBuffer();
      auto space = static_cast<uint32_t>(rowBytes * static_cast<uint64_t>(want));
      const uint32_t bandBytes = space;
      // An empty rectangle's bytes only go through the stream.
      if (bandBytes > 0) result = m_stream.step(&input, &left, &to, &space);
      // With room left and no failure, the input has run out early.
      if (result == 0 && space > 0) result = kZResultZLibNoProgress;
      if (result != 0 && result != kZResultZLibNoProgress) break;
      const int64_t rows = rowBytes == 0 ? want : static_cast<int64_t>((bandBytes - space) / rowBytes);
      const uint8_t* pixels = m_source->workBuffer();
      const ZIntRect band{rect.x, y, rect.width, rows};
      if (copy) {
        for (int64_t row = 0; row < rows; ++row)
          std::memcpy(bitmap->rowPointer(y + row) + rect.x * bytesPerPixel, pixels + row * rowBytes, rowBytes);
      } else if (bytesPerPixel == 4) {
        m_frameBuffer->putPixels32WithStride(pixels, band, rect.width);
      } else {
        putPixels(bytesPerPixel, pixels, band);
      }
      countPainted(0, band);
    }
  }
  // A stream that ends early leaves the rest of a 16- or 32-bit rectangle as
  // it was; an 8-bit one fails.
  if (result == kZResultZLibNoProgress && bytesPerPixel != 1) result = 0;
  // The rest of the rectangle's bytes (at least a flush marker that did not
  // fit) still belong to the stream.
  const uint64_t drainLimit = size + kDrainSlack;
  uint64_t drained = 0;
  while (result == 0 && left > 0) {
    uint8_t sink[256];
    uint8_t* to = sink;
    uint32_t space = sizeof sink;
    result = m_stream.step(&input, &left, &to, &space);
    drained += sizeof sink - space;
    if (result == 0 && drained > drainLimit) result = kMalformed;
  }
  return result;
}

uint8_t* RFBDecoderZlib::inflatePacked(const ZIntRect& rect, uint64_t rowBytes, int32_t* result) {
  uint32_t length = 0;
  *result = RFBZlibStream::readCompressed(m_source.get(), kMaxPayloadBytes, &length);
  if (*result != 0) return nullptr;
  const uint64_t size = rowBytes * static_cast<uint64_t>(rect.height);
  if (m_source->reserveWorkBuffer(size) != 0) {
    *result = kMalformed;
    return nullptr;
  }
  uint64_t produced = 0;
  *result = m_stream.inflate(m_source->inputBuffer(), length, m_source->workBuffer(), size, &produced);
  // Pixels the server did not send are not drawn from whatever the buffer
  // held before.
  if (*result == 0 && produced < size) *result = kMalformed;
  return *result == 0 ? m_source->workBuffer() : nullptr;
}

int32_t RFBDecoderZlib::decodeBlackAndWhite(const ZIntRect& rect) { return decodeNarrowPixels(rect, 1); }

int32_t RFBDecoderZlib::decodeGray4(const ZIntRect& rect) { return decodeNarrowPixels(rect, 4); }

int32_t RFBDecoderZlib::decodeNarrowPixels(const ZIntRect& rect, uint32_t bits) {
  int32_t result = 0;
  const uint8_t* pixels = inflatePacked(rect, (static_cast<uint64_t>(rect.width) * bits + 7) / 8, &result);
  if (!pixels) return result;
  if (bits == 1) m_frameBuffer->putMonoPixels(pixels, rect);
  else m_frameBuffer->putPixels4(pixels, rect);
  countPainted(0, rect);
  return 0;
}

int32_t RFBDecoderZlib::decodeBigEndian555(const ZIntRect& rect) {
  int32_t result = 0;
  const uint64_t rowBytes = static_cast<uint64_t>(rect.width) * 2;
  uint8_t* pixels = inflatePacked(rect, rowBytes, &result);
  if (!pixels) return result;
  // Into the frame buffer's own 16-bit layout, which a 32-bit frame buffer
  // widens by the RGB565 rule.
  const bool format555 = m_frameBuffer->pixelFormat() == kZBitmapFormatRGB555;
  const uint64_t count = rowBytes / 2 * static_cast<uint64_t>(rect.height);
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t v = rfbBE16(pixels + 2 * i) & 0x7FFF;
    const auto converted = static_cast<uint16_t>(format555 ? v : (v & 0x7FE0) << 1 | (v & 0x1F));
    std::memcpy(pixels + 2 * i, &converted, 2);
  }
  CYPLayerLock layerLock(*m_frameBuffer);
  m_frameBuffer->putPixels16(pixels, rect);
  countPainted(0, rect);
  return 0;
}

int32_t RFBDecoderZlib::decodeRegions(const ZIntRect& rect, int32_t bitsPerPixel) {
  const uint32_t bytesPerPixel = rfbBytesPerPixel(static_cast<uint8_t>(bitsPerPixel));
  const auto records = static_cast<uint64_t>(rect.x);
  const uint64_t size = static_cast<uint64_t>(rect.y) + static_cast<uint64_t>(rect.width) * 65536;
  uint32_t length = 0;
  if (const int32_t result = RFBZlibStream::readCompressed(m_source.get(), kMaxPayloadBytes, &length); result != 0)
    return result;
  if (size > kMaxPayloadBytes) return kMalformed;
  const uint64_t room = std::min(size, uint64_t{length} * kLargestDeflateRatio);
  if (m_source->reserveWorkBuffer(room + kRegionSpare) != 0) return kMalformed;
  uint64_t produced = room;
  const int32_t result = ZZLibHelper::uncompress(m_source->inputBuffer(), length, m_source->workBuffer(), &produced);
  if (result == kZResultZLibNoProgress) return 0;
  if (result < 0 || records == 0) return result;
  const uint8_t* record = m_source->workBuffer();
  uint64_t left = produced;
  CYPLayerLock layerLock(*m_frameBuffer);
  for (uint64_t i = 0; i < records; ++i) {
    uint64_t used = 0;
    if (const int32_t drawn = drawRegion(record, left, bytesPerPixel, &used); drawn != 0) return drawn;
    record += used;
    left -= used;
  }
  return 0;
}

// One record of a region list, at most `left` bytes from `record`: 0 with
// the bytes it took, or -1 when it reaches past them or outside the frame
// buffer. The mask is one bit string of M bytes, bit (row × width + column),
// least significant bit first, and the record's pixels follow it.
int32_t RFBDecoderZlib::drawRegion(const uint8_t* record, uint64_t left, uint32_t bytesPerPixel, uint64_t* used) {
  if (left < kRegionHeader) return kMalformed;
  const ZIntRect box{rfbBE16(record), rfbBE16(record + 2), rfbBE16(record + 4), rfbBE16(record + 6)};
  const uint32_t type = rfbBE32(record + 8);
  const uint8_t* data = record + kRegionHeader;
  const uint64_t room = left - kRegionHeader;
  const uint64_t area = static_cast<uint64_t>(box.width) * static_cast<uint64_t>(box.height);
  const uint64_t maskBytes = (area + 7) & ~uint64_t{7};
  uint64_t dataBytes = 0;
  switch (type) {
    case kRegionPixels: dataBytes = area * bytesPerPixel; break;
    case kRegionFill: dataBytes = bytesPerPixel; break;
    case kRegionMasked:
      if (maskBytes > room) return kMalformed;
      dataBytes = maskBytes + setBits(data, area) * bytesPerPixel;
      break;
    case kRegionTwoColours: dataBytes = maskBytes + 2 * bytesPerPixel; break;
    default:
      // Unknown records are only their header.
      *used = kRegionHeader;
      return 0;
  }
  if (dataBytes > room) return kMalformed;
  if (!isInside(m_frameBuffer.get(), box)) return kMalformed;
  *used = kRegionHeader + dataBytes;
  const ZBitmapFormat format = m_frameBuffer->pixelFormat();
  switch (type) {
    case kRegionPixels:
      putPixels(bytesPerPixel, data, box);
      countPainted(0, box);
      break;
    case kRegionFill:
      fillPixel(bytesPerPixel, data, box);
      countPainted(1, box);
      break;
    case kRegionMasked: {
      const uint8_t* pixels = data + maskBytes;
      if (bytesPerPixel == 1) {
        m_frameBuffer->putMaskedPixels8(data, pixels, box.width, box.height, maskBytes, box.x, box.y, nullptr);
      } else {
        // The masked run takes words; the input buffer is free once the
        // list is inflated.
        const uint64_t count = (dataBytes - maskBytes) / bytesPerPixel;
        if (m_source->reserveInputBuffer(count * 4) != 0) return kMalformed;
        auto* words = reinterpret_cast<uint32_t*>(m_source->inputBuffer());
        for (uint64_t i = 0; i < count; ++i)
          words[i] = maskedRunWord(storedPixel(pixels + i * bytesPerPixel, bytesPerPixel, format), format);
        m_frameBuffer->putMaskedPixels32(data, words, box.width, box.height, maskBytes, box.x, box.y, nullptr);
      }
      countPainted(2, box);
      break;
    }
    default: {
      const uint32_t clear = storedPixel(data + maskBytes, bytesPerPixel, format);
      const uint32_t set = storedPixel(data + maskBytes + bytesPerPixel, bytesPerPixel, format);
      if (is16Bit(format)) {
        m_frameBuffer->putMaskedColors16(data, static_cast<uint16_t>(set), static_cast<uint16_t>(clear), box.width,
                                         box.height, maskBytes, box.x, box.y);
      } else {
        m_frameBuffer->putMaskedColors32(data, set, clear, box.width, box.height, maskBytes, box.x, box.y);
      }
      countPainted(2, box);
      break;
    }
  }
  // The update's header is not a rectangle, so the records mark their own.
  m_frameBuffer->addDirtyRect(box);
  return 0;
}
