// Copies inside the canvas's bitmap and blits from other bitmaps. Every
// rectangle comes from a caller (a decoder's wire coordinates, a label, an
// overlay), so each operation first checks that what it reads and what it
// writes lies inside the bitmaps' memory, and otherwise writes nothing.

#include <algorithm>
#include <cstring>

#include "foundation/ZAllocation.h"
#include "graphics2d/ZBitmapCanvas.h"
#include "graphics2d/ZPixelConversion.h"

namespace {

bool isKnownFormat(ZBitmapFormat format) { return format >= kZBitmapFormatRGBA32 && format <= kZBitmapFormatRGB565; }

// The pixel run that takes a bitmap's pixels as they are stored; null for an
// unknown format.
using PixelRun = void (ZBitmapCanvas::*)(const void*, int64_t, int64_t, int64_t, int64_t, int64_t);
PixelRun runForFormat(ZBitmapFormat format) {
  switch (format) {
    case kZBitmapFormatRGBA32: return &ZBitmapCanvas::drawPixels32;
    case kZBitmapFormatBGRA32: return &ZBitmapCanvas::putPixels32;
    case kZBitmapFormatRGB555: return &ZBitmapCanvas::putPixels16RGB555;
    case kZBitmapFormatRGB565: return &ZBitmapCanvas::putPixels16RGB565;
    default: return nullptr;
  }
}

// --- The bilinear filter. Pixels are blended as four bytes; 16-bit pixels are
// widened to RGBA words on reading and narrowed on writing, which gives the
// same bits as narrowing the blend's sum directly (the narrowing keeps the top
// bits of each blended byte).

struct Pixels32 {
  static constexpr int64_t kBytes = 4;
  static uint32_t load(const uint8_t* p) { return zLoad32(p); }
  static void store(uint8_t* p, uint32_t word) { zStore32(p, word); }
};
struct PixelsRGB565 {
  static constexpr int64_t kBytes = 2;
  static uint32_t load(const uint8_t* p) { return zWidenRGB565(zLoad16(p)); }
  static void store(uint8_t* p, uint32_t rgba) { zStore16(p, zNarrowRGBAToRGB565(rgba)); }
};
struct PixelsRGB555 {
  static constexpr int64_t kBytes = 2;
  static uint32_t load(const uint8_t* p) { return zWidenRGB555(zLoad16(p)); }
  static void store(uint8_t* p, uint32_t rgba) { zStore16(p, zNarrowRGBAToRGB555(rgba)); }
};

// The columns of the horizontal pass, the same for every row: destination
// pixel j blends source columns p >> 16 and the next at p = j × step (16.16),
// with weight p & 0xFFFF; the last pixel takes column (step × last) >> 16
// alone, which is a blend with itself at weight 0. Offsets are in bytes from
// the source rectangle's left edge.
struct ColumnTap {
  int64_t first;
  int64_t second;
};

// The working memory of one scaled blit, in one allocation: the taps, the
// horizontal weight of every destination byte, the two source pixels of every
// destination pixel, and rows of blended RGBA words.
class ScaleBuffers {
 public:
  explicit ScaleBuffers(int64_t width) : m_width(width) {
    const auto count = static_cast<size_t>(width);
    m_memory = zMalloc(count * (sizeof(ColumnTap) + 4 * sizeof(int16_t) + 5 * sizeof(uint32_t)));
  }
  ~ScaleBuffers() { zFree(m_memory); }
  ScaleBuffers(const ScaleBuffers&) = delete;
  ScaleBuffers& operator=(const ScaleBuffers&) = delete;

  bool isValid() const { return m_memory != nullptr; }
  ColumnTap* taps() const { return static_cast<ColumnTap*>(m_memory); }
  int16_t* weights() const { return reinterpret_cast<int16_t*>(taps() + m_width); }
  // Five rows of words: left and right source pixels, two scaled rows, one blend.
  uint32_t* words(int index) const { return reinterpret_cast<uint32_t*>(weights() + 4 * m_width) + index * m_width; }

 private:
  int64_t m_width;
  void* m_memory = nullptr;
};

// (x × (65536 − w) + y × w) >> 16 in each byte, which is x + floor(d × w / 65536)
// with d = y − x. The weights are stored as the signed 16-bit numbers with the
// same bits, so the product is a signed 16-bit high multiply (which vectorises);
// for w ≥ 32768 that takes 65536 × d too much off, and d is added back.
void blendColumns(const uint32_t* left, const uint32_t* right, const int16_t* weights, int64_t count, uint32_t* out) {
  const auto* a = reinterpret_cast<const uint8_t*>(left);
  const auto* b = reinterpret_cast<const uint8_t*>(right);
  auto* result = reinterpret_cast<uint8_t*>(out);
  for (int64_t k = 0; k < count * 4; ++k) {
    const auto d = static_cast<int16_t>(b[k] - a[k]);
    const auto high = static_cast<int16_t>((static_cast<int32_t>(d) * weights[k]) >> 16);
    result[k] = static_cast<uint8_t>(a[k] + high + (d & (weights[k] >> 15)));
  }
}

template <class Pixels>
void scaleRow(const uint8_t* row, const ScaleBuffers& buffers, int64_t width, uint32_t* out) {
  const ColumnTap* taps = buffers.taps();
  uint32_t* left = buffers.words(0);
  uint32_t* right = buffers.words(1);
  for (int64_t j = 0; j < width; ++j) {
    left[j] = Pixels::load(row + taps[j].first);
    right[j] = Pixels::load(row + taps[j].second);
  }
  blendColumns(left, right, buffers.weights(), width, out);
}

// The vertical blend at weight (fraction << 8) / 65536, which is
// (x × (256 − fraction) + y × fraction) >> 8 exactly; the sum fits 16 bits, so
// the loop runs on 16-bit lanes.
void blendRows(const uint32_t* upper, const uint32_t* lower, uint32_t fraction, int64_t count, uint8_t* out) {
  const auto* a = reinterpret_cast<const uint8_t*>(upper);
  const auto* b = reinterpret_cast<const uint8_t*>(lower);
  const auto keep = static_cast<uint16_t>(256 - fraction), take = static_cast<uint16_t>(fraction);
  for (int64_t k = 0; k < count * 4; ++k)
    out[k] = static_cast<uint8_t>(static_cast<uint16_t>(a[k] * keep + b[k] * take) >> 8);
}

template <class Pixels>
void storeRow(const uint32_t* words, int64_t count, uint8_t* row) {
  if constexpr (Pixels::kBytes == 4) {
    std::memcpy(row, words, static_cast<size_t>(count) * 4);
  } else {
    for (int64_t j = 0; j < count; ++j) Pixels::store(row + j * Pixels::kBytes, words[j]);
  }
}

// Scales `from` of the source into `to` of the target, both checked to lie
// inside their bitmaps and of one format. Row r of the source is blended with
// row r + 1 only at a non-zero vertical weight, so row r + 1 is then inside
// `from`; at weight 0 the blend is row r itself.
template <class Pixels>
void scaleBilinear(const ZBitmap* source, const ZIntRect& from, ZBitmap* target, const ZIntRect& to) {
  const int64_t width = to.width;
  ScaleBuffers buffers(width);
  if (!buffers.isValid()) return;

  const int64_t last = width - 1;
  const int64_t step = width > 1 ? (from.width * 65536 - 65536) / last : 0;
  // A one-column source has weight 0 everywhere: its pixel is blended with itself.
  const int64_t next = from.width > 1 ? Pixels::kBytes : 0;
  for (int64_t j = 0, position = 0; j < last; ++j, position += step) {
    buffers.taps()[j] = {(position >> 16) * Pixels::kBytes, (position >> 16) * Pixels::kBytes + next};
    const auto weight = static_cast<int16_t>(static_cast<uint16_t>(position & 0xFFFF));
    for (int k = 0; k < 4; ++k) buffers.weights()[j * 4 + k] = weight;
  }
  const int64_t lastColumn = ((step * last) >> 16) * Pixels::kBytes;
  buffers.taps()[last] = {lastColumn, lastColumn};
  for (int k = 0; k < 4; ++k) buffers.weights()[last * 4 + k] = 0;

  // Rows of the source already scaled horizontally: successive destination
  // rows mostly read the same two.
  uint32_t* upper = buffers.words(2);
  uint32_t* lower = buffers.words(3);
  uint32_t* blended = buffers.words(4);
  int64_t upperRow = -1, lowerRow = -1;
  const auto sourceRow = [&](int64_t row) { return source->rowPointer(row) + from.x * Pixels::kBytes; };

  for (int64_t i = 0; i < to.height; ++i) {
    const int64_t t = to.height > 1 ? i * 256 * (from.height - 1) / (to.height - 1) : 0;  // 24.8
    const int64_t row = from.y + (t >> 8);
    const auto fraction = static_cast<uint32_t>(t & 0xFF);
    if (upperRow != row) {
      if (lowerRow == row) {
        std::swap(upper, lower);
        std::swap(upperRow, lowerRow);
      } else {
        scaleRow<Pixels>(sourceRow(row), buffers, width, upper);
        upperRow = row;
      }
    }
    uint8_t* out = target->rowPointer(to.y + i) + to.x * Pixels::kBytes;
    if (fraction == 0) {
      storeRow<Pixels>(upper, width, out);
      // On the source's last row the last pixel is copied as stored, unused
      // bit 15 of an RGB555 pixel included.
      if (row + 1 == source->size().height)
        std::memcpy(out + last * Pixels::kBytes, sourceRow(row) + lastColumn, Pixels::kBytes);
      continue;
    }
    if (lowerRow != row + 1) {
      scaleRow<Pixels>(sourceRow(row + 1), buffers, width, lower);
      lowerRow = row + 1;
    }
    if constexpr (Pixels::kBytes == 4) {
      blendRows(upper, lower, fraction, width, out);
    } else {
      blendRows(upper, lower, fraction, width, reinterpret_cast<uint8_t*>(blended));
      storeRow<Pixels>(blended, width, out);
    }
  }
}

}  // namespace

void ZBitmapCanvas::copyRect(const ZIntRect& source, int64_t x, int64_t y) {
  const ZIntRect destination{x, y, source.width, source.height};
  if (!m_bitmap || !isKnownFormat(m_bitmap->pixelFormat()) || !containsRect(source) || !containsRect(destination))
    return;
  const int64_t bytesPerPixel = zBitmapBytesPerPixel(m_bitmap->pixelFormat());
  const int64_t stride = m_bitmap->bytesPerRow() & ~(bytesPerPixel - 1);
  const auto rowBytes = static_cast<size_t>(source.width * bytesPerPixel);
  uint8_t* const base = m_bitmap->data();
  const uint8_t* from = base + source.y * stride + source.x * bytesPerPixel;
  uint8_t* to = base + y * stride + x * bytesPerPixel;
  // Rows are moved away from the side they overlap on; memmove handles the
  // overlap within a row.
  const bool bottomUp = bytesPerPixel == 4 ? source.y < y : !(y < source.y);
  if (!bottomUp) {
    for (int64_t row = 0; row < source.height; ++row, from += stride, to += stride) std::memmove(to, from, rowBytes);
    return;
  }
  from += (source.height - 1) * stride;
  to += (source.height - 1) * stride;
  for (int64_t row = 0; row < source.height; ++row, from -= stride, to -= stride) std::memmove(to, from, rowBytes);
}

namespace {

template <int64_t kBytesPerPixel>
void copyBlock(const uint8_t* from, uint8_t* to, int64_t stride) {
  constexpr int64_t kRowBytes = 8 * kBytesPerPixel;
  const uint8_t* fromEnd = from + 7 * stride + kRowBytes;
  const uint8_t* toEnd = to + 7 * stride + kRowBytes;
  if (to >= fromEnd || from >= toEnd) {
    for (int row = 0; row < 8; ++row, from += stride, to += stride) std::memcpy(to, from, kRowBytes);
    return;
  }
  // Overlapping blocks are copied forward pixel by pixel, so a pixel written
  // early is what a later one reads.
  for (int row = 0; row < 8; ++row, from += stride, to += stride) {
    for (int64_t column = 0; column < kRowBytes; column += kBytesPerPixel)
      std::memmove(to + column, from + column, kBytesPerPixel);
  }
}

}  // namespace

void ZBitmapCanvas::copyBlock8x8(int64_t sourceX, int64_t sourceY, int64_t x, int64_t y) {
  if (!m_bitmap) return;
  const ZBitmapFormat format = m_bitmap->pixelFormat();
  uint8_t* const base = m_bitmap->data();
  if (!isKnownFormat(format) || !base) return;
  const int64_t bytesPerPixel = zBitmapBytesPerPixel(format);
  const int64_t stride = m_bitmap->bytesPerRow() & ~int64_t{3};
  const int64_t dataSize = m_bitmap->dataSize();
  // Blocks may use the padding: any 8×8 block inside the rows of memory the
  // bitmap owns, each of `stride` bytes. The products are 128-bit, so no
  // coordinate can wrap them (and no division slows this per-block check).
  const auto inside = [&](int64_t column, int64_t row) {
    using Wide = __int128;
    return column >= 0 && row >= 0 && (Wide{column} + 8) * bytesPerPixel <= stride &&
           (Wide{row} + 8) * stride <= dataSize;
  };
  if (!inside(sourceX, sourceY) || !inside(x, y)) return;
  const uint8_t* from = base + sourceY * stride + sourceX * bytesPerPixel;
  uint8_t* to = base + y * stride + x * bytesPerPixel;
  if (bytesPerPixel == 4)
    copyBlock<4>(from, to, stride);
  else
    copyBlock<2>(from, to, stride);
}

void ZBitmapCanvas::drawBitmap(ZBitmap* source, int64_t x, int64_t y) {
  if (!source) return;
  const PixelRun run = runForFormat(source->pixelFormat());
  if (!run) return;
  const ZIntSize size = source->size();
  // The run checks the destination.
  (this->*run)(source->data(), size.width, size.height, source->bytesPerRow(), x, y);
}

void ZBitmapCanvas::drawBitmapScaled(ZBitmap* source, const ZIntRect& sourceRect, const ZIntRect& destinationRect) {
  if (!source || !bitmapContains(source, sourceRect)) return;
  const ZBitmapFormat format = source->pixelFormat();
  if (sourceRect.width == destinationRect.width && sourceRect.height == destinationRect.height) {
    const PixelRun run = runForFormat(format);
    if (!run) return;
    // The rectangle's first pixel counted in whole pixels from the start of
    // the memory; the run checks the destination.
    const auto bytesPerPixel = static_cast<uint64_t>(zBitmapBytesPerPixel(format));
    const uint64_t offset =
        static_cast<uint64_t>(sourceRect.y) * static_cast<uint64_t>(source->bytesPerRow()) / bytesPerPixel +
        static_cast<uint64_t>(sourceRect.x);
    (this->*run)(source->data() + offset * bytesPerPixel, sourceRect.width, sourceRect.height, source->bytesPerRow(),
                 destinationRect.x, destinationRect.y);
    return;
  }
  if (!m_bitmap || m_bitmap->pixelFormat() != format || !containsRect(destinationRect)) return;
  // The destination's corners map onto the source rectangle's own corners, so
  // the filter reads exactly `sourceRect`.
  switch (format) {
    case kZBitmapFormatRGBA32:
    case kZBitmapFormatBGRA32: scaleBilinear<Pixels32>(source, sourceRect, m_bitmap.get(), destinationRect); break;
    case kZBitmapFormatRGB565: scaleBilinear<PixelsRGB565>(source, sourceRect, m_bitmap.get(), destinationRect); break;
    case kZBitmapFormatRGB555: scaleBilinear<PixelsRGB555>(source, sourceRect, m_bitmap.get(), destinationRect); break;
    default: break;
  }
}

void ZBitmapCanvas::drawBitmapStretched(ZBitmap* source, double left, double top, double centerWidth,
                                        double centerHeight) {
  if (!source || !m_bitmap || !isKnownFormat(source->pixelFormat()) || !isKnownFormat(m_bitmap->pixelFormat())) return;
  // Every pixel read is checked against the source's size below, and the
  // loops write only the target's own rows and columns.
  const ZIntSize from = source->size();
  const ZIntSize to = m_bitmap->size();

  // The fractions are the caller's: truncated into 32 bits, every sum below
  // stays far from the 64-bit limits.
  const auto truncate = [](double value) { return static_cast<int64_t>(zTruncateToInteger<int32_t>(value)); };
  const int64_t leftColumns = truncate(left * static_cast<double>(from.width));
  const int64_t topRows = truncate(top * static_cast<double>(from.height));
  const auto atLeastOne = [](int64_t count) { return count == 0 ? int64_t{1} : count; };
  const int64_t centerColumns = atLeastOne(truncate(centerWidth * static_cast<double>(from.width)));
  const int64_t centerRows = atLeastOne(truncate(centerHeight * static_cast<double>(from.height)));
  // Columns leftColumns to leftColumns + bandColumns, and rows topRows to
  // lastBandRow, repeat the centre.
  const int64_t bandColumns =
      truncate(static_cast<double>(to.width - leftColumns) - (left + centerWidth) * static_cast<double>(from.width));
  const int64_t lastBandRow = topRows + truncate(static_cast<double>(to.height - topRows) -
                                                 (top + centerHeight) * static_cast<double>(from.height));
  const int64_t edgeRow = topRows + centerRows - 1;

  WritablePixels pixels(m_bitmap.get());
  if (!pixels.isValid()) return;
  const int64_t sourceBytes = zBitmapBytesPerPixel(source->pixelFormat());
  const int64_t targetBytes = zBitmapBytesPerPixel(m_bitmap->pixelFormat());
  const auto length = static_cast<size_t>(std::min(sourceBytes, targetBytes));
  // Each bitmap steps by its own pixel size, so a pixel lands on its own column
  // whatever the two formats; a narrower source leaves the target opaque.
  const bool opaque = sourceBytes < targetBytes;

  int64_t sourceRow = -1;
  int64_t bandRow = 0;
  for (int64_t i = 0; i < to.height; ++i) {
    if (i < topRows || i > lastBandRow)
      ++sourceRow;
    else if (i == topRows || i == lastBandRow)
      sourceRow = edgeRow;
    else
      sourceRow = topRows + bandRow++ % centerRows;
    if (sourceRow < 0 || sourceRow >= from.height) continue;
    const uint8_t* in = source->rowPointer(sourceRow);
    uint8_t* out = pixels.row(i);
    const auto copy = [&](int64_t column, int64_t sourceColumn) {
      if (sourceColumn < 0 || sourceColumn >= from.width) return;
      uint8_t* pixel = out + column * targetBytes;
      std::memcpy(pixel, in + sourceColumn * sourceBytes, length);
      if (opaque) pixel[targetBytes - 1] = 0xFF;
    };
    // Later spans overwrite earlier ones where they meet (a target narrower
    // than the source keeps its right edge).
    for (int64_t column = 0; column < std::min(leftColumns, to.width); ++column) copy(column, column);
    const int64_t lastBandStep = std::min(bandColumns, to.width - 1 - leftColumns);
    for (int64_t step = std::max<int64_t>(0, -leftColumns); step <= lastBandStep; ++step)
      copy(leftColumns + step, leftColumns + step % centerColumns);
    const int64_t rightStart = leftColumns + bandColumns + 1;
    for (int64_t column = std::max<int64_t>(rightStart, 0); column < to.width; ++column)
      copy(column, leftColumns + centerColumns + (column - rightStart));
  }
}
