#include "app/screen/RFBFramebuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/screen/RFBPackedFills.h"
#include "foundation/ZAllocation.h"
#include "foundation/ZCPUFeatures.h"
#include "foundation/ZDebugPrint.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZBitmapPlatform.h"
#include "graphics2d/ZPixelConversion.h"

namespace {

// Arithmetic on rectangles from the wire, wide enough that no sum or product
// of two 64-bit values overflows.
using Wide = __int128;

// True when the right and bottom edges are 64-bit values: a rectangle that
// ends past them is malformed, and a fill refuses it rather than clip it.
bool edgesFit(const ZIntRect& rect) {
  int64_t edge;
  return !__builtin_add_overflow(rect.x, rect.width, &edge) && !__builtin_add_overflow(rect.y, rect.height, &edge);
}

constexpr uint32_t kMonoForeground = 0xFFFFFFFFu;
constexpr uint32_t kMonoBackground = 0xFF000000u;

// The widest kernels the packed fills may take: tests lower it.
std::atomic<int> gStoreKernels{2};

}  // namespace

// --- Format and size.

void RFBFramebuffer::setPixelFormat(ZBitmapFormat format) {
  Lock lock(*this);
  const ZSmartPtr<ZBitmap> old(bitmap());
  if (old && old->pixelFormat() == format) return;
  if (m_externalBitmap == 0) ZBitmapCanvas::setBitmap(ZBitmapGeneric::create(format).get());
  if (old) {
    const ZIntSize size = old->size();
    resize(size.width, size.height);
    // The picture survives a format change, every pixel converted.
    if (bitmap() && bitmap()->pixelFormat() != old->pixelFormat()) drawBitmap(old.get(), 0, 0);
  } else if (m_width != 0 && m_height != 0) {
    resize(m_width, m_height);
  }
}

ZBitmapFormat RFBFramebuffer::pixelFormat() {
  Lock lock(*this);
  return bitmap() ? bitmap()->pixelFormat() : -1;
}

int32_t RFBFramebuffer::resize(int64_t width, int64_t height) {
  Lock lock(*this);
  m_width = width;
  m_height = height;
  ZBitmap* target = bitmap();
  if (!target) return 0;
  target->lockPixels();
  const ZIntSize before = target->size();
  const int32_t result = target->resize(width, height);
  const bool hasMemory = target->data() != nullptr;
  // Our own bitmaps take new memory for every new size; the owner of an
  // external bitmap prepares its own.
  const ZIntSize after = target->size();
  if (m_externalBitmap == 0 && result == 0 && (after.width != before.width || after.height != before.height))
    zPreparePixels(target->data(), static_cast<size_t>(std::max<int64_t>(target->dataSize(), 0)));
  target->unlockPixels();
  // An empty screen needs no memory; any other size does.
  return result != 0 || (!hasMemory && width > 0 && height > 0) ? -1 : 0;
}

ZIntSize RFBFramebuffer::bitmapSize() {
  Lock lock(*this);
  return bitmap() ? bitmap()->size() : ZIntSize{};
}

void RFBFramebuffer::setBitmap(ZBitmap* bitmap) {
  Lock lock(*this);
  ZBitmapCanvas::setBitmap(bitmap);
}

void RFBFramebuffer::setScale(double scale) {
  Lock lock(*this);
  m_scale = scale;
}

double RFBFramebuffer::scale() {
  Lock lock(*this);
  return m_scale;
}

void RFBFramebuffer::setFullFrameReceived(bool received) {
  Lock lock(*this);
  m_fullFrameReceived = received;
}

bool RFBFramebuffer::isFullFrameReceived() {
  Lock lock(*this);
  return m_fullFrameReceived;
}

// --- The dirty rectangle.

void RFBFramebuffer::addDirtyRect(const ZIntRect& rect) {
  Lock lock(*this);
  const ZBitmap* target = bitmap();
  if (!target) {
    zDebugPrint("RFBFramebuffer: dirty rectangle before there is a bitmap");
    return;
  }
  Wide left = rect.x, top = rect.y;
  Wide right = left + rect.width, bottom = top + rect.height;
  if (m_dirtyRect.width != 0) {
    left = std::min<Wide>(left, m_dirtyRect.x);
    top = std::min<Wide>(top, m_dirtyRect.y);
    right = std::max<Wide>(right, Wide{m_dirtyRect.x} + m_dirtyRect.width);
    bottom = std::max<Wide>(bottom, Wide{m_dirtyRect.y} + m_dirtyRect.height);
  }
  Wide width = right - left, height = bottom - top;
  // A negative origin moves to the edge without shrinking, so the rectangle
  // may cover a little more than was written, never less.
  left = std::max<Wide>(left, 0);
  top = std::max<Wide>(top, 0);
  const ZIntSize size = target->size();
  width = std::min<Wide>(width, size.width - left);
  height = std::min<Wide>(height, size.height - top);
  // Nothing inside the bitmap: the reader must never see a negative size.
  if (width <= 0 || height <= 0) {
    m_dirtyRect = {};
    return;
  }
  m_dirtyRect = {static_cast<int64_t>(left), static_cast<int64_t>(top), static_cast<int64_t>(width),
                 static_cast<int64_t>(height)};
}

ZIntRect RFBFramebuffer::dirtyRect() {
  Lock lock(*this);
  return m_dirtyRect;
}

void RFBFramebuffer::clearDirtyRect() {
  Lock lock(*this);
  m_dirtyRect = {};
}

ZIntRect RFBFramebuffer::takeDirtyRect() {
  Lock lock(*this);
  const ZIntSize size = bitmap() ? bitmap()->size() : ZIntSize{};
  // The bitmap may have shrunk since the rectangle was added.
  const ZIntRect taken = ZIntRect::intersection(m_dirtyRect, {0, 0, size.width, size.height});
  m_dirtyRect = {};
  return taken;
}

// --- Checks shared by the writers.

template <class Draw>
void RFBFramebuffer::drawLocked(Draw&& draw) {
  Lock lock(*this);
  draw();
}

template <class Run>
void RFBFramebuffer::putRun(const char* operation, int64_t rowPixels, int64_t bitsPerPixel, Run&& run) {
  const Wide bits = Wide{rowPixels} * bitsPerPixel;
  const Wide stride = bits >= 0 ? (bits + 7) / 8 : bits / 8;
  if (stride > std::numeric_limits<int64_t>::max() || stride < std::numeric_limits<int64_t>::min()) {
    zDebugPrint("RFBFramebuffer: %s with a source stride beyond 64 bits", operation);
    return;
  }
  drawLocked([&] { run(static_cast<int64_t>(stride)); });
}

template <class Fill>
void RFBFramebuffer::fillLocked(const char* operation, const ZIntRect& rect, Fill&& fill) {
  if (!edgesFit(rect)) {
    zDebugPrint("RFBFramebuffer: %s of a rectangle whose edges pass 64 bits", operation);
    return;
  }
  drawLocked(fill);
}

RFBFramebuffer::Fills::Fills(RFBFramebuffer& framebuffer) : m_lock(framebuffer), m_framebuffer(framebuffer) {
  ZBitmap* bitmap = framebuffer.bitmap();
  if (!bitmap || zCastBorrowed<MBitmapReadOnly>(bitmap)) return;
  const ZBitmapFormat format = bitmap->pixelFormat();
  const int64_t bytes = format == kZBitmapFormatBGRA32 || format == kZBitmapFormatRGBA32   ? 4
                        : format == kZBitmapFormatRGB565 || format == kZBitmapFormatRGB555 ? 2
                                                                                           : 0;
  const ZIntSize size = bitmap->size();
  m_data = bitmap->data();
  m_stride = bitmap->bytesPerRow();
  m_width = size.width;
  m_height = size.height;
  m_format555 = format == kZBitmapFormatRGB555;
  // Rows must hold the width and keep every pixel aligned for typed stores.
  const bool aligned = bytes && reinterpret_cast<uintptr_t>(m_data) % bytes == 0 && m_stride % bytes == 0;
  if (m_data && aligned && bitmap->bytesPerPixel() == bytes && m_width >= 0 && m_height >= 0 &&
      m_width <= m_stride / bytes) {
    m_plainBytes = bytes;
  }
#if defined(__x86_64__)
  const int widest = m_plainBytes ? gStoreKernels.load(std::memory_order_relaxed) : 0;
  m_kernels = widest >= 2 && zCPUHasAVX512BW() ? 2 : widest >= 1 && zCPUHasAVX2() ? 1 : 0;
#endif
}

namespace {

// w pixels of one value from p, more than 16 (the runs of RRE and CoRRE):
// 16-byte stores, the last overlapping the one before.
template <class Pixel>
inline void storeRun(Pixel* p, int64_t w, Pixel value) {
#if defined(__SSE2__)
  static_assert(sizeof(Pixel) == 2 || sizeof(Pixel) == 4);
  constexpr int64_t kLanes = 16 / sizeof(Pixel);
  const __m128i lanes =
      sizeof(Pixel) == 4 ? _mm_set1_epi32(static_cast<int>(value)) : _mm_set1_epi16(static_cast<short>(value));
  int64_t x = 0;
  for (; x + kLanes <= w; x += kLanes) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), lanes);
  if (x < w) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + w - kLanes), lanes);
#else
  for (int64_t x = 0; x < w; ++x) p[x] = value;
#endif
}

struct PlainRows {
  template <class Pixel>
  static void fill(uint8_t* row, int64_t stride, int64_t width, int64_t height, Pixel value) {
    if (width <= 16) return storeShortRows<Pixel>(row, stride, width, height, value);
    for (int64_t r = 0; r < height; ++r, row += stride) storeRun(reinterpret_cast<Pixel*>(row), width, value);
  }
};

}  // namespace

void RFBFramebuffer::Fills::setStoreKernels(int widest) { gStoreKernels.store(widest, std::memory_order_relaxed); }

template <class Pixel>
void RFBFramebuffer::Fills::store(Pixel value, const ZIntRect& rect) {
  if (!edgesFit(rect)) return;
  const int64_t left = std::max<int64_t>(rect.x, 0);
  const int64_t top = std::max<int64_t>(rect.y, 0);
  const int64_t right = std::min(rect.x + rect.width, m_width);
  const int64_t bottom = std::min(rect.y + rect.height, m_height);
  if (left >= right || top >= bottom) return;
  uint8_t* row = m_data + top * m_stride;
  for (int64_t y = top; y < bottom; ++y, row += m_stride) {
    Pixel* pixels = reinterpret_cast<Pixel*>(row) + left;
    for (int64_t x = 0; x < right - left; ++x) pixels[x] = value;
  }
}

template <class Pixel>
void RFBFramebuffer::Fills::storePackedTile(Pixel background, Pixel foreground, const ZIntRect& tile,
                                            const uint8_t* subrects, uint32_t count, bool coloured) {
  const RFBPackedTarget target{m_data, m_stride, m_width, m_height};
#if defined(__x86_64__)
  // Text's tiles of one foreground are painted from their mask wherever
  // there is AVX2: it writes each row once, with no branch per subrectangle.
  if (m_kernels >= 1 && !coloured && count > 0 &&
      rfbCoveredTileAVX2<Pixel>(target, background, foreground, tile, subrects, count)) {
    return;
  }
  if (m_kernels == 2)
    return rfbPackedTileMasked<Pixel>(target, background, foreground, tile, subrects, count, coloured);
  if constexpr (sizeof(Pixel) == 4) {
    if (m_kernels == 1) return rfbPackedTileAVX2(target, background, foreground, tile, subrects, count, coloured);
  }
#endif
  packedTile<PlainRows>(target, background, foreground, tile, subrects, count, coloured);
}

template <class Pixel, uint32_t kFieldBytes>
uint64_t RFBFramebuffer::Fills::storePackedRects(const ZIntRect& rect, const uint8_t* subrects, uint64_t count) {
  const RFBPackedTarget target{m_data, m_stride, m_width, m_height};
#if defined(__x86_64__)
  if (m_kernels == 2) return rfbPackedRectsMasked<Pixel, kFieldBytes>(target, rect, subrects, count);
  if constexpr (sizeof(Pixel) == 4) {
    if (m_kernels == 1) return rfbPackedRectsAVX2<kFieldBytes>(target, rect, subrects, count);
  }
#endif
  return packedRects<PlainRows, Pixel, kFieldBytes>(target, rect, subrects, count);
}

void RFBFramebuffer::Fills::fillPackedTile(uint32_t bytesPerPixel, const void* background, const void* foreground,
                                           const ZIntRect& tile, const uint8_t* subrects, uint32_t count,
                                           bool coloured) {
  if (cornerInside(tile) && m_plainBytes == 4 && bytesPerPixel == 4) {
    return storePackedTile<uint32_t>(zLoad32(background), zLoad32(foreground), tile, subrects, count, coloured);
  }
  if (cornerInside(tile) && m_plainBytes == 2 && bytesPerPixel == 2) {
    return storePackedTile<uint16_t>(zLoad16(background), zLoad16(foreground), tile, subrects, count, coloured);
  }
  // Conversions between pixel sizes, and tiles the bitmap cuts at the top or
  // left, take the checked fills one by one.
  fill(bytesPerPixel, background, tile);
  for (uint32_t i = 0; i < count; ++i) {
    if (coloured) {
      foreground = subrects;
      subrects += bytesPerPixel;
    }
    fill(bytesPerPixel, foreground,
         ZIntRect{tile.x + (subrects[0] >> 4), tile.y + (subrects[0] & 15), (subrects[1] >> 4) + 1,
                  (subrects[1] & 15) + 1});
    subrects += 2;
  }
}

void RFBFramebuffer::Fills::copyPixels(uint32_t bytesPerPixel, const uint8_t* pixels, const ZIntRect& rect) {
  if (m_plainBytes == bytesPerPixel && bytesPerPixel > 1 && rect.width > 0 && rect.height > 0 && rect.x >= 0 &&
      rect.y >= 0 && rect.x <= m_width - rect.width && rect.y <= m_height - rect.height) {
    // Locals, which the stores cannot be taken to change: the compiler
    // keeps them in registers.
    const int64_t stride = m_stride;
    const int64_t rows = rect.height;
    uint8_t* to = m_data + rect.y * stride + rect.x * int64_t{bytesPerPixel};
    const auto rowBytes = static_cast<size_t>(rect.width) * bytesPerPixel;
    // Rows of a whole 16-pixel tile have a fixed size: their copies need no call.
    if (rowBytes == 64) {
      // The next tile's rows, to the right, are asked for while these are
      // stored: rows a frame's width apart defeat the hardware's prefetch.
      const bool nextInside = rect.x + rect.width + 16 <= m_width;
      for (int64_t row = 0; row < rows; ++row) {
        if (nextInside) __builtin_prefetch(to + row * stride + 64, 1);
        std::memcpy(to + row * stride, pixels + row * 64, 64);
      }
    } else {
      for (int64_t row = 0; row < rows; ++row) std::memcpy(to + row * stride, pixels + row * rowBytes, rowBytes);
    }
    return;
  }
  // Conversions, and rectangles the bitmap cuts, take the checked copies.
  m_framebuffer.putPixels(bytesPerPixel, pixels, rect);
}

uint64_t RFBFramebuffer::Fills::fillPackedRects(uint32_t bytesPerPixel, const ZIntRect& rect, const uint8_t* subrects,
                                                uint64_t count, uint32_t fieldBytes) {
  const bool plain = cornerInside(rect) && m_plainBytes == bytesPerPixel;
  if (plain && bytesPerPixel == 4) {
    return fieldBytes == 1 ? storePackedRects<uint32_t, 1>(rect, subrects, count)
                           : storePackedRects<uint32_t, 2>(rect, subrects, count);
  }
  if (plain && bytesPerPixel == 2) {
    return fieldBytes == 1 ? storePackedRects<uint16_t, 1>(rect, subrects, count)
                           : storePackedRects<uint16_t, 2>(rect, subrects, count);
  }
  // Conversions between pixel sizes, and rectangles whose corner is outside
  // the bitmap, take the checked fills one by one.
  const auto field = [fieldBytes](const uint8_t* p) -> int64_t {
    return fieldBytes == 1 ? p[0] : (int64_t{p[0]} << 8) | p[1];
  };
  uint64_t painted = 0;
  for (uint64_t i = 0; i < count; ++i, subrects += bytesPerPixel + 4 * fieldBytes) {
    const uint8_t* fields = subrects + bytesPerPixel;
    const ZIntRect area{rect.x + field(fields), rect.y + field(fields + fieldBytes), field(fields + 2 * fieldBytes),
                        field(fields + 3 * fieldBytes)};
    fill(bytesPerPixel, subrects, area);
    painted += static_cast<uint64_t>(area.width) * static_cast<uint64_t>(area.height);
  }
  return painted;
}

void RFBFramebuffer::Fills::fill(uint32_t bytesPerPixel, const void* pixel, const ZIntRect& rect) {
  switch (bytesPerPixel) {
    case 4:
      if (m_plainBytes == 4) return store(zLoad32(pixel), rect);
      return m_framebuffer.fillRect(pixel, rect);
    case 2:
      if (m_plainBytes == 2) return store(zLoad16(pixel), rect);
      return m_framebuffer.fillRect16(pixel, rect);
    default: {
      const uint8_t color = *static_cast<const uint8_t*>(pixel);
      if (m_plainBytes == 2) return store(m_format555 ? zColor8ToRGB555(color) : zColor8ToRGB565(color), rect);
      return m_framebuffer.fillRect8(&color, rect);
    }
  }
}

bool RFBFramebuffer::isFormat555() { return bitmap() && bitmap()->pixelFormat() == kZBitmapFormatRGB555; }

// --- Fills.

void RFBFramebuffer::fillRect8(const uint8_t* color, const ZIntRect& rect) {
  fillLocked("fillRect8", rect, [&] { ZBitmapCanvas::fillRectColor8(*color, rect); });
}

void RFBFramebuffer::fillRect16(const void* color, const ZIntRect& rect) {
  fillLocked("fillRect16", rect, [&] {
    if (isFormat555()) {
      ZBitmapCanvas::fillRect16RGB555(zLoad16(color), rect);
    } else {
      ZBitmapCanvas::fillRect16RGB565(zLoad16(color), rect);
    }
  });
}

void RFBFramebuffer::fillRect(const void* color, const ZIntRect& rect) {
  fillLocked("fillRect", rect, [&] { ZBitmapCanvas::fillRect(zLoad32(color), rect); });
}

void RFBFramebuffer::fillRectDirect(const void* color, const ZIntRect& rect) {
  fillLocked("fillRectDirect", rect, [&] { ZBitmapCanvas::fillRect32(zLoad32(color), rect); });
}

// --- Pixel runs.

void RFBFramebuffer::putMonoPixels(const void* bits, const ZIntRect& rect) {
  putRun("putMonoPixels", rect.width, 1, [&](int64_t stride) {
    ZBitmapCanvas::putMonoPixels(bits, rect.width, rect.height, stride, rect.x, rect.y, kMonoForeground,
                                 kMonoBackground, true);
  });
}

void RFBFramebuffer::putPixels4(const void* pixels, const ZIntRect& rect) {
  putRun("putPixels4", rect.width, 4,
         [&](int64_t stride) { ZBitmapCanvas::putPixels4(pixels, rect.width, rect.height, stride, rect.x, rect.y); });
}

void RFBFramebuffer::putPixels8(const void* pixels, const ZIntRect& rect) {
  putRun("putPixels8", rect.width, 8,
         [&](int64_t stride) { ZBitmapCanvas::putPixels8(pixels, rect.width, rect.height, stride, rect.x, rect.y); });
}

void RFBFramebuffer::putPixels16(const void* pixels, const ZIntRect& rect) {
  putRun("putPixels16", rect.width, 16, [&](int64_t stride) {
    if (isFormat555()) {
      ZBitmapCanvas::putPixels16RGB555(pixels, rect.width, rect.height, stride, rect.x, rect.y);
    } else {
      ZBitmapCanvas::putPixels16RGB565(pixels, rect.width, rect.height, stride, rect.x, rect.y);
    }
  });
}

void RFBFramebuffer::putPixels24(const void* pixels, const ZIntRect& rect) {
  putRun("putPixels24", rect.width, 24,
         [&](int64_t stride) { ZBitmapCanvas::putPixels24(pixels, rect.width, rect.height, stride, rect.x, rect.y); });
}

uint8_t* RFBFramebuffer::pixelsInPlace(uint32_t bytesPerPixel, const ZIntRect& rect, int64_t* stride) {
  // The caller holds a Lock, as it must for the answer to stay true.
  ZBitmap* target = bitmap();
  if (!target || !target->data() || zCastBorrowed<MBitmapReadOnly>(target)) return nullptr;
  const ZBitmapFormat format = target->pixelFormat();
  const bool plain = bytesPerPixel == 4 ? format == kZBitmapFormatBGRA32 || format == kZBitmapFormatRGBA32
                     : bytesPerPixel == 2 ? format == kZBitmapFormatRGB565 || format == kZBitmapFormatRGB555
                                          : false;
  const ZIntSize size = target->size();
  const int64_t bytesPerRow = target->bytesPerRow();
  if (!plain || target->bytesPerPixel() != bytesPerPixel || size.width * int64_t{bytesPerPixel} > bytesPerRow)
    return nullptr;
  if (rect.width < 1 || rect.height < 1 || rect.x < 0 || rect.y < 0 || rect.x > size.width - rect.width ||
      rect.y > size.height - rect.height)
    return nullptr;
  *stride = bytesPerRow;
  return target->data() + rect.y * bytesPerRow + rect.x * int64_t{bytesPerPixel};
}

void RFBFramebuffer::copyPixels32(const void* pixels, const ZIntRect& rect) {
  putRun("copyPixels32", rect.width, 32,
         [&](int64_t stride) { ZBitmapCanvas::copyPixels32(pixels, rect.width, rect.height, stride, rect.x, rect.y); });
}

void RFBFramebuffer::putPixels(uint32_t bytesPerPixel, const void* pixels, const ZIntRect& rect) {
  switch (bytesPerPixel) {
    case 1: return putPixels8(pixels, rect);
    case 2: return putPixels16(pixels, rect);
    default: return copyPixels32(pixels, rect);
  }
}

void RFBFramebuffer::drawPixels32(const void* pixels, const ZIntRect& rect) {
  drawPixels32WithStride(pixels, rect, rect.width);
}

void RFBFramebuffer::drawPixels32WithStride(const void* pixels, const ZIntRect& rect, int64_t stride) {
  putRun("drawPixels32", stride, 32, [&](int64_t bytesPerRow) {
    ZBitmapCanvas::drawPixels32(pixels, rect.width, rect.height, bytesPerRow, rect.x, rect.y);
  });
}

void RFBFramebuffer::putPixels32WithStride(const void* pixels, const ZIntRect& rect, int64_t stride) {
  putRun("putPixels32", stride, 32, [&](int64_t bytesPerRow) {
    ZBitmapCanvas::putPixels32(pixels, rect.width, rect.height, bytesPerRow, rect.x, rect.y);
  });
}

// --- Block copies. Their coordinates come from the wire as 16-bit values.

void RFBFramebuffer::copyBlock8x8(int32_t sourceX, int32_t sourceY, int32_t x, int32_t y) {
  if (sourceX < 0 || sourceY < 0 || x < 0 || y < 0) return;
  drawLocked([&] { ZBitmapCanvas::copyBlock8x8(sourceX & 0xFFFF, sourceY & 0xFFFF, x & 0xFFFF, y & 0xFFFF); });
}

void RFBFramebuffer::copyBlockFromAbove(int32_t x, int32_t y) {
  const auto x16 = static_cast<int16_t>(x);
  const auto y16 = static_cast<int16_t>(y);
  const auto above16 = static_cast<int16_t>(static_cast<uint16_t>(y) - 8);
  if (x16 < 0 || y16 < 0 || above16 < 0) return;
  drawLocked([&] { ZBitmapCanvas::copyBlock8x8(x16, above16, x16, y16); });
}

// --- Canvas operations called directly.

void RFBFramebuffer::copyRect(const ZIntRect& source, int64_t x, int64_t y) {
  drawLocked([&] { ZBitmapCanvas::copyRect(source, x, y); });
}

void RFBFramebuffer::putMaskedColors32(const void* mask, uint32_t setColor, uint32_t clearColor, int64_t width,
                                       int64_t height, int64_t maskLength, int64_t x, int64_t y) {
  drawLocked([&] { ZBitmapCanvas::putMaskedColors32(mask, setColor, clearColor, width, height, maskLength, x, y); });
}

void RFBFramebuffer::putMaskedColors16(const void* mask, uint16_t setColor, uint16_t clearColor, int64_t width,
                                       int64_t height, int64_t maskLength, int64_t x, int64_t y) {
  drawLocked([&] { ZBitmapCanvas::putMaskedColors16(mask, setColor, clearColor, width, height, maskLength, x, y); });
}

void RFBFramebuffer::putMaskedPixels8(const void* mask, const void* pixels, int64_t width, int64_t height,
                                      int64_t maskLength, int64_t x, int64_t y, int64_t* outCount) {
  drawLocked([&] { ZBitmapCanvas::putMaskedPixels8(mask, pixels, width, height, maskLength, x, y, outCount); });
}

void RFBFramebuffer::putMaskedPixels32(const void* mask, const void* pixels, int64_t width, int64_t height,
                                       int64_t maskLength, int64_t x, int64_t y, int64_t* outCount) {
  drawLocked([&] { ZBitmapCanvas::putMaskedPixels32(mask, pixels, width, height, maskLength, x, y, outCount); });
}

void RFBFramebuffer::drawBitmap(ZBitmap* source, int64_t x, int64_t y) {
  drawLocked([&] { ZBitmapCanvas::drawBitmap(source, x, y); });
}

void RFBFramebuffer::drawBitmapScaled(ZBitmap* source, const ZIntRect& sourceRect, const ZIntRect& destinationRect) {
  drawLocked([&] { ZBitmapCanvas::drawBitmapScaled(source, sourceRect, destinationRect); });
}
