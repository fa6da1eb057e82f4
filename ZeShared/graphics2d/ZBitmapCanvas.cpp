#include "graphics2d/ZBitmapCanvas.h"

#include <cstring>

#include "foundation/ZAllocation.h"
#include "graphics2d/ZBitmapPlatform.h"
#include "graphics2d/ZColor.h"
#include "graphics2d/ZPixelRows.h"
#include "foundation/ZCPUFeatures.h"

ZSmartPtr<ZBitmapCanvas> ZBitmapCanvas::create(ZBitmap* bitmap) {
  return ZSmartPtr<ZBitmapCanvas>(new ZBitmapCanvas(bitmap));
}

void ZBitmapCanvas::setBitmap(ZBitmap* bitmap) {
  ZSmartPtr<MBitmapDrawing> drawing = zCast<MBitmapDrawing>(bitmap);
  ZSmartPtr<ZBitmap> retained(bitmap);
  // The old interface goes before the old bitmap, as at destruction.
  m_drawing = std::move(drawing);
  m_bitmap = std::move(retained);
}

// --- Vector forwards.

void ZBitmapCanvas::moveTo(float x, float y) {
  if (m_drawing) m_drawing->moveTo(x, y);
}
void ZBitmapCanvas::lineTo(float x, float y) {
  if (m_drawing) m_drawing->lineTo(x, y);
}
void ZBitmapCanvas::addCircle(float x, float y, float radius) {
  if (m_drawing) m_drawing->addCircle(x, y, radius);
}
void ZBitmapCanvas::addRect(const ZRect& rect) {
  if (m_drawing) m_drawing->addRect(rect);
}
void ZBitmapCanvas::addRoundedRect(const ZRect& rect, float radius) {
  if (m_drawing) m_drawing->addRoundedRect(rect, radius);
}
void ZBitmapCanvas::addArc(bool clockwise, float x, float y, float radius, float startAngle, float endAngle) {
  if (m_drawing) m_drawing->addArc(clockwise, x, y, radius, startAngle, endAngle);
}
void ZBitmapCanvas::closePath() {
  if (m_drawing) m_drawing->closePath();
}
void ZBitmapCanvas::fillPath() {
  if (m_drawing) m_drawing->fillPath();
}
void ZBitmapCanvas::fillPathWithGradient(const ZPoint& start, const ZPoint& end, ZArray* colors,
                                         const float* locations) {
  if (m_drawing) m_drawing->fillPathWithGradient(start, end, colors, locations);
}
void ZBitmapCanvas::strokePath() {
  if (m_drawing) m_drawing->strokePath();
}
void ZBitmapCanvas::resetPath() {
  if (m_drawing) m_drawing->resetPath();
}
void ZBitmapCanvas::characterMetrics(uint32_t character, ZFont* font, int32_t* outFirst, float* outWidth,
                                     int32_t* outThird) {
  if (m_drawing) return m_drawing->characterMetrics(character, font, outFirst, outWidth, outThird);
  if (outFirst) *outFirst = 0;
  if (outWidth) *outWidth = 0;
  if (outThird) *outThird = 0;
}
void ZBitmapCanvas::setColor(ZColor* color) {
  if (m_drawing) m_drawing->setColor(color);
}
void ZBitmapCanvas::setTextOption(int32_t option) {
  if (m_drawing) m_drawing->setTextOption(option);
}
void ZBitmapCanvas::drawTextInRect(ZString* text, ZFont* font, int32_t alignment, int32_t lineBreakMode,
                                   const ZRect& rect) {
  if (m_drawing) m_drawing->drawTextInRect(text, font, alignment, lineBreakMode, rect);
}

// --- Writable memory and bounds.

namespace {

// The target's memory and shape, read once per operation: each is a virtual
// call, and a small tile's rows are too short to pay for them again. Row y
// starts at data + y × stride, as every bitmap's rowPointer promises.
struct Target {
  explicit Target(const ZBitmap* bitmap) {
    if (!bitmap) return;
    data = bitmap->data();
    stride = bitmap->bytesPerRow();
    size = bitmap->size();
    format = bitmap->pixelFormat();
    bytesPerPixel = bitmap->bytesPerPixel();
  }

  // The rectangle is not empty, lies inside the bitmap, and its rows fit the
  // bitmap's memory (a format changed without a resize may not).
  bool fits(const ZIntRect& rect) const {
    if (!data || rect.width < 1 || rect.height < 1 || rect.x < 0 || rect.y < 0) return false;
    return rect.x <= size.width - rect.width && rect.y <= size.height - rect.height &&
           size.width * bytesPerPixel <= stride;
  }
  ZIntRect clip(const ZIntRect& rect) const { return ZIntRect::intersection(rect, {0, 0, size.width, size.height}); }

  uint8_t* data = nullptr;
  int64_t stride = 0;
  ZIntSize size;
  ZBitmapFormat format = -1;
  int64_t bytesPerPixel = 0;
};

}  // namespace

ZBitmapCanvas::WritablePixels::WritablePixels(ZBitmap* bitmap) : m_bitmap(bitmap) {
  if (!bitmap) return;
  m_data = bitmap->data();
  m_bytesPerRow = bitmap->bytesPerRow();
  m_readOnly = zCastBorrowed<MBitmapReadOnly>(bitmap);
  if (!m_readOnly || !m_data) return;
  const int64_t bytes = bitmap->dataSize();
  m_scratch = bytes > 0 ? static_cast<uint8_t*>(zMalloc(static_cast<size_t>(bytes))) : nullptr;
  if (m_scratch) std::memcpy(m_scratch, m_data, static_cast<size_t>(bytes));
  m_data = m_scratch;
}

ZBitmapCanvas::WritablePixels::~WritablePixels() {
  if (!m_scratch) return;
  const ZIntSize size = m_bitmap->size();
  m_readOnly->replacePixels(m_scratch, size.width, size.height, m_bytesPerRow);
  zFree(m_scratch);
}

bool ZBitmapCanvas::bitmapContains(const ZBitmap* bitmap, const ZIntRect& rect) { return Target(bitmap).fits(rect); }

void ZBitmapCanvas::clipRect(ZIntRect& rect) const {
  const ZIntSize size = m_bitmap ? m_bitmap->size() : ZIntSize{};
  rect = ZIntRect::intersection(rect, {0, 0, size.width, size.height});
}

// --- Raster operations.
//
// Each operation reads the target once, picks its loop by the target format,
// with the colour or conversion fixed before the loop, and makes one call for
// the whole rectangle. The loops load and store through unaligned views (no
// alignment is promised by protocol buffers or borrowed bitmaps), which
// compile to plain vector moves.

namespace {

inline int64_t roundDownStride(int64_t stride, int64_t multiple) { return stride & ~(multiple - 1); }

// Row addresses worked out from the target, for the loops that go pixel by
// pixel.
struct TargetRows {
  uint8_t* data;
  int64_t stride;
  explicit TargetRows(const Target& target) : data(target.data), stride(target.stride) {}
  uint8_t* operator()(int64_t y) const { return data + y * stride; }
};

// Runs `write(memory)` over the memory an RGBA operation may write: the
// bitmap's own, or for a read-only bitmap the scratch copy the scope hands back
// when it ends. `Scope` is the canvas's WritablePixels.
template <class Scope, class Write>
void withWritable(ZBitmap* bitmap, const Target& target, Write write) {
  if (!zCastBorrowed<MBitmapReadOnly>(bitmap)) return write(target.data);
  Scope scope(bitmap);
  if (scope.isValid()) write(scope.row(0));
}

// A rectangle's rows on both sides: `height` rows of `width` pixels, each side
// at its own stride. Rows that follow one another without a gap on both sides
// are taken as one long row, which saves a small tile its per-row cost.
struct Rows {
  uint8_t* out;
  int64_t outStride;
  const uint8_t* in;
  int64_t inStride;
  int64_t width;
  int64_t height;
};

Rows rowsOf(uint8_t* memory, const Target& target, const ZIntRect& rect, int64_t outBytes, const void* pixels,
            int64_t inStride, int64_t inBytes) {
  Rows rows{memory + rect.y * target.stride + rect.x * outBytes,
            target.stride,
            static_cast<const uint8_t*>(pixels),
            inStride,
            rect.width,
            rect.height};
  if (rows.height > 1 && rows.outStride == rows.width * outBytes && rows.inStride == rows.width * inBytes) {
    rows.width *= rows.height;
    rows.height = 1;
  }
  return rows;
}

// --- Row kernels. The hot conversions and fills are plain loops over
// unaligned word views that the compiler vectorises. Each rectangle kernel
// holds its row loop and is also built for AVX2, picked once per call: the
// baseline x86-64 target has only SSE2's 16-byte vectors and no byte shuffles.
// The row bodies are forced inline so they are compiled for the kernel's
// target.

// Typedefs, not alias declarations: clang keeps a lowered alignment only on a
// typedef, and would otherwise take these loads and stores as aligned ones.
typedef uint16_t Unaligned16 __attribute__((aligned(1), may_alias));
typedef uint32_t Unaligned32 __attribute__((aligned(1), may_alias));

template <class Out, int InBytes, class Convert>
inline void convertRow(uint8_t* __restrict out, const uint8_t* __restrict in, int64_t width, Convert convert) {
  typedef Out UnalignedOut __attribute__((aligned(1), may_alias));
  auto* target = reinterpret_cast<UnalignedOut*>(out);
  for (int64_t i = 0; i < width; ++i) target[i] = convert(in + i * InBytes);
}

inline uint16_t load16(const uint8_t* p) { return *reinterpret_cast<const Unaligned16*>(p); }
inline uint32_t load32(const uint8_t* p) { return *reinterpret_cast<const Unaligned32*>(p); }

using RowFunction = void (*)(uint8_t* __restrict, const uint8_t* __restrict, int64_t);
using RowsKernel = void (*)(const Rows&);

// The kernels are built twice, for AVX2 and for the baseline, and this
// processor's build is picked once. By hand rather than through the loader's
// resolver functions (target_clones): those run while the program is being
// relocated, before a sanitizer's runtime is up, and crash it.
template <auto Body, class... Args>
[[gnu::target("avx2")]] void runAVX2(Args... args) {
  Body(args...);
}
template <auto Body, class... Args>
void runBaseline(Args... args) {
  Body(args...);
}
template <auto Body, class... Args>
void dispatch(Args... args) {
  if (zCPUHasAVX2()) {
    runAVX2<Body, Args...>(args...);
  } else {
    runBaseline<Body, Args...>(args...);
  }
}

template <RowFunction Row>
[[gnu::always_inline]] inline void eachRow(const Rows& rows) {
  for (int64_t r = 0; r < rows.height; ++r) Row(rows.out + r * rows.outStride, rows.in + r * rows.inStride, rows.width);
}

// Blocks of 16 pixels in 32-byte vectors; the tail goes through the scalar
// rule, so every pixel gives the same bytes either way.
using Bytes32 = uint8_t __attribute__((vector_size(32)));
using Halves16 = uint16_t __attribute__((vector_size(32)));
constexpr int64_t kBlock = 16;

// Vectors move through memory only (never returned by value), so the
// baseline build's calling convention is the same with and without AVX.
template <class V>
[[gnu::always_inline]] inline void loadVector(V& v, const uint8_t* p) {
  std::memcpy(&v, p, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline void storeVector(uint8_t* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

[[gnu::always_inline]] inline void swapRow(uint8_t* __restrict out, const uint8_t* __restrict in, int64_t width) {
  int64_t i = 0;
  for (; i + 8 <= width; i += 8) {
    Bytes32 v;
    loadVector(v, in + i * 4);
    storeVector(out + i * 4, __builtin_shufflevector(v, v, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 18, 17,
                                                     16, 19, 22, 21, 20, 23, 26, 25, 24, 27, 30, 29, 28, 31));
  }
  convertRow<uint32_t, 4>(out + i * 4, in + i * 4, width - i, [](const uint8_t* p) { return zSwapRedBlue(load32(p)); });
}

// The RGB565 rule on 16 pixels at once in 16-bit lanes: the two halves of
// each output word are built side by side and interleaved.
template <bool BGRA>
[[gnu::always_inline]] inline void widen565Block(uint8_t* out, const uint8_t* in) {
  Halves16 v;
  loadVector(v, in);
  const Halves16 r = ((v >> 8) & 0xF8) | (v >> 13);
  const Halves16 g = ((v >> 3) & 0xFC) | ((v >> 9) & 3);
  const Halves16 b = ((v << 3) & 0xF8) | ((v >> 2) & 7);
  const Halves16 low = (BGRA ? b : r) | g << 8;
  const Halves16 high = (BGRA ? r : b) | 0xFF00;
  storeVector(out, __builtin_shufflevector(low, high, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
  storeVector(out + 32,
              __builtin_shufflevector(low, high, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
}

template <bool BGRA>
[[gnu::always_inline]] inline void rgb565Row(uint8_t* __restrict out, const uint8_t* __restrict in, int64_t width) {
  int64_t i = 0;
  for (; i + kBlock <= width; i += kBlock) widen565Block<BGRA>(out + i * 4, in + i * 2);
  convertRow<uint32_t, 2>(out + i * 4, in + i * 2, width - i, [](const uint8_t* p) {
    const uint32_t rgba = zWidenRGB565(load16(p));
    return BGRA ? zSwapRedBlue(rgba) : rgba;
  });
}

template <bool BGRA>
[[gnu::always_inline]] inline void rgb555Row(uint8_t* __restrict out, const uint8_t* __restrict in, int64_t width) {
  convertRow<uint32_t, 2>(out, in, width, [](const uint8_t* p) {
    const uint32_t rgba = zWidenRGB555(load16(p));
    return BGRA ? zSwapRedBlue(rgba) : rgba;
  });
}

// Four pixels from 12 of 16 loaded bytes: each group of three is spread to
// four and the fourth set opaque. The block loop stops while 16 bytes remain
// inside the row. The last pixels then go as blocks loaded from 4 bytes before
// them, the final one ending at the row's end, so a short row pays for no
// pixel-by-pixel tail; pixels two blocks share are written twice with the same
// value. Rows of fewer than 6 pixels go pixel by pixel.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline void bytes24Row(uint8_t* __restrict out, const uint8_t* __restrict in, int64_t width) {
  const Bytes16 alpha = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
  int64_t i = 0;
  for (; i + 6 <= width; i += 4) {
    Bytes16 v;
    loadVector(v, in + i * 3);
    storeVector(out + i * 4, __builtin_shufflevector(v, v, 0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0) | alpha);
  }
  if (i == 0) {
    convertRow<uint32_t, 3>(out, in, width, [](const uint8_t* p) {
      return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | kZOpaqueAlpha;
    });
    return;
  }
  for (; i < width; i += 4) {
    const int64_t at = i < width - 4 ? i : width - 4;
    Bytes16 v;
    loadVector(v, in + at * 3 - 4);
    storeVector(out + at * 4,
                __builtin_shufflevector(v, v, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0, 13, 14, 15, 0) | alpha);
  }
}

template <uint16_t (*Narrow)(uint32_t)>
[[gnu::always_inline]] inline void narrowRow(uint8_t* __restrict out, const uint8_t* __restrict in, int64_t width) {
  convertRow<uint16_t, 4>(out, in, width, [](const uint8_t* p) { return Narrow(load32(p)); });
}

void swapRows(const Rows& rows) { dispatch<eachRow<swapRow>>(rows); }
void rgb565ToRGBARows(const Rows& rows) { dispatch<eachRow<rgb565Row<false>>>(rows); }
void rgb565ToBGRARows(const Rows& rows) { dispatch<eachRow<rgb565Row<true>>>(rows); }
void rgb555ToRGBARows(const Rows& rows) { dispatch<eachRow<rgb555Row<false>>>(rows); }
void rgb555ToBGRARows(const Rows& rows) { dispatch<eachRow<rgb555Row<true>>>(rows); }
void bytes24Rows(const Rows& rows) { dispatch<eachRow<bytes24Row>>(rows); }
void rgbaTo565Rows(const Rows& rows) { dispatch<eachRow<narrowRow<zNarrowRGBAToRGB565>>>(rows); }
void rgbaTo555Rows(const Rows& rows) { dispatch<eachRow<narrowRow<zNarrowRGBAToRGB555>>>(rows); }
void bgraTo565Rows(const Rows& rows) { dispatch<eachRow<narrowRow<zNarrowBGRAToRGB565>>>(rows); }
void bgraTo555Rows(const Rows& rows) { dispatch<eachRow<narrowRow<zNarrowBGRAToRGB555>>>(rows); }

[[gnu::always_inline]] inline void fillRow32(uint8_t* __restrict out, uint32_t word, int64_t count) {
  auto* target = reinterpret_cast<Unaligned32*>(out);
  for (int64_t i = 0; i < count; ++i) target[i] = word;
}

// `height` rows of `width` words at the stride.
[[gnu::always_inline]] inline void fillRows32Body(uint8_t* out, int64_t stride, uint32_t word, int64_t width,
                                                  int64_t height) {
  for (int64_t r = 0; r < height; ++r) fillRow32(out + r * stride, word, width);
}
void fillRows32(uint8_t* out, int64_t stride, uint32_t word, int64_t width, int64_t height) {
  dispatch<fillRows32Body>(out, stride, word, width, height);
}

// A leading pixel alone when `out` is at an odd pixel, then pairs as one 32-bit
// store, then a trailing pixel when one remains.
[[gnu::always_inline]] inline void fillRows16Body(uint8_t* out, int64_t stride, bool oddStart, uint16_t value,
                                                  int64_t width, int64_t height) {
  const uint32_t pair = value * 0x10001u;
  const int64_t lead = oddStart ? 1 : 0;
  const int64_t pairs = (width - lead) / 2;
  const bool trail = (width - lead) & 1;
  for (int64_t r = 0; r < height; ++r) {
    uint8_t* row = out + r * stride;
    if (lead) zStore16(row, value);
    uint8_t* body = row + lead * 2;
    fillRow32(body, pair, pairs);
    if (trail) zStore16(body + pairs * 4, value);
  }
}
void fillRows16(uint8_t* out, int64_t stride, bool oddStart, uint16_t value, int64_t width, int64_t height) {
  dispatch<fillRows16Body>(out, stride, oddStart, value, width, height);
}

// The fills of a rectangle that fits the target; whole-width rectangles are
// one long run.
void fill32(uint8_t* memory, const Target& target, const ZIntRect& rect, uint32_t word) {
  const bool whole = target.stride == rect.width * 4;
  fillRows32(memory + rect.y * target.stride + rect.x * 4, target.stride, word,
             whole ? rect.width * rect.height : rect.width, whole ? 1 : rect.height);
}

void fill16(const Target& target, const ZIntRect& rect, uint16_t value) {
  const bool whole = target.stride == rect.width * 2;
  fillRows16(target.data + rect.y * target.stride + rect.x * 2, target.stride, rect.x & 1, value,
             whole ? rect.width * rect.height : rect.width, whole ? 1 : rect.height);
}

// A 16-bit fill of the rectangle clipped to the bitmap.
void fillClipped16(const Target& target, uint16_t value, const ZIntRect& rect) {
  const ZIntRect clipped = target.clip(rect);
  if (target.fits(clipped)) fill16(target, clipped, value);
}

// Runs a rectangle kernel over the rectangle; `outBytes` is the target's pixel
// size, `inBytes` the source's.
void kernelRows(uint8_t* memory, const Target& target, const ZIntRect& rect, int64_t outBytes, const void* pixels,
                int64_t stride, int64_t inBytes, RowsKernel kernel) {
  kernel(rowsOf(memory, target, rect, outBytes, pixels, stride, inBytes));
}

void copyRows(uint8_t* memory, const Target& target, const ZIntRect& rect, int64_t bytesPerPixel, const void* pixels,
              int64_t stride) {
  const Rows rows = rowsOf(memory, target, rect, bytesPerPixel, pixels, stride, bytesPerPixel);
  const auto bytes = static_cast<size_t>(rows.width * bytesPerPixel);
  for (int64_t r = 0; r < rows.height; ++r)
    std::memcpy(rows.out + r * rows.outStride, rows.in + r * rows.inStride, bytes);
}

template <class Out, int InBytes, class Convert>
void convertRows(const Target& target, const ZIntRect& rect, const void* pixels, int64_t stride, Convert convert) {
  const Rows rows = rowsOf(target.data, target, rect, sizeof(Out), pixels, stride, InBytes);
  for (int64_t r = 0; r < rows.height; ++r)
    convertRow<Out, InBytes>(rows.out + r * rows.outStride, rows.in + r * rows.inStride, rows.width, convert);
}

// Bit k of a packed mask, least significant bit first.
inline bool maskBit(const uint8_t* mask, int64_t k) { return mask[k >> 3] >> (k & 7) & 1; }

// Calls `pixel(out, bitSet)` for every pixel of the rectangle whose mask bit
// lies inside the mask, in row order; pixels past the mask's end are skipped.
template <class Pixel>
inline void eachMasked(const TargetRows& rows, const ZIntRect& rect, int64_t bytesPerPixel, const void* maskBytes,
                       int64_t maskLength, Pixel pixel) {
  const auto* mask = static_cast<const uint8_t*>(maskBytes);
  const int64_t bits = maskLength > 0 ? maskLength * 8 : 0;
  int64_t k = 0;
  for (int64_t r = 0; r < rect.height && k < bits; ++r) {
    uint8_t* out = rows(rect.y + r) + rect.x * bytesPerPixel;
    const int64_t count = bits - k < rect.width ? bits - k : rect.width;
    for (int64_t i = 0; i < count; ++i, ++k) pixel(out + i * bytesPerPixel, maskBit(mask, k));
    k += rect.width - count;
  }
}

}  // namespace

void zWidenRGB565Rows(const uint8_t* in, int64_t inStride, uint8_t* out, int64_t outStride, int64_t width,
                      int64_t height) {
  rgb565ToRGBARows(Rows{out, outStride, in, inStride, width, height});
}

void zWidenRGB555Rows(const uint8_t* in, int64_t inStride, uint8_t* out, int64_t outStride, int64_t width,
                      int64_t height) {
  rgb555ToRGBARows(Rows{out, outStride, in, inStride, width, height});
}

// --- Fills.

void ZBitmapCanvas::fillRect(uint32_t color, const ZIntRect& rect) {
  if (!m_bitmap) return;
  const Target target(m_bitmap.get());
  if (target.format != kZBitmapFormatRGBA32 && target.format != kZBitmapFormatBGRA32) return fillRect32(color, rect);
  const ZIntRect clipped = target.clip(rect);
  if (target.fits(clipped)) fill32(target.data, target, clipped, color);
}

void ZBitmapCanvas::fillRect32(uint32_t rgba, const ZIntRect& rect) {
  const Target target(m_bitmap.get());
  const ZIntRect clipped = target.clip(rect);
  if (!target.fits(clipped)) return;
  switch (target.format) {
    case kZBitmapFormatRGBA32:
      withWritable<WritablePixels>(m_bitmap.get(), target,
                                   [&](uint8_t* memory) { fill32(memory, target, clipped, rgba); });
      break;
    case kZBitmapFormatBGRA32: fill32(target.data, target, clipped, zSwapRedBlue(rgba)); break;
    case kZBitmapFormatRGB555: fill16(target, clipped, zNarrowRGBAToRGB555(rgba)); break;
    case kZBitmapFormatRGB565: fill16(target, clipped, zNarrowRGBAToRGB565(rgba)); break;
    default: break;
  }
}

void ZBitmapCanvas::fillRectBGRA(uint32_t bgra, const ZIntRect& rect) { fillRect32(zSwapRedBlue(bgra), rect); }

void ZBitmapCanvas::fillRectColor8(uint8_t color, const ZIntRect& rect) {
  if (!m_bitmap) return;
  const Target target(m_bitmap.get());
  switch (target.format) {
    case kZBitmapFormatRGB555: fillClipped16(target, zColor8ToRGB555(color), rect); break;
    case kZBitmapFormatRGB565: fillClipped16(target, zColor8ToRGB565(color), rect); break;
    default: fillRect32(zColor8ToRGBA(color), rect);
  }
}

void ZBitmapCanvas::fillRect16RGB565(uint16_t color, const ZIntRect& rect) {
  if (!m_bitmap) return;
  const Target target(m_bitmap.get());
  if (target.format == kZBitmapFormatRGB555 || target.format == kZBitmapFormatRGB565)
    return fillClipped16(target, color, rect);
  fillRect32(zWidenRGB565(color), rect);
}

void ZBitmapCanvas::fillRect16RGB555(uint16_t color, const ZIntRect& rect) {
  if (!m_bitmap) return;
  const Target target(m_bitmap.get());
  if (target.format == kZBitmapFormatRGB555 || target.format == kZBitmapFormatRGB565)
    return fillClipped16(target, color, rect);
  fillRect32(zWidenRGB555(color), rect);
}

void ZBitmapCanvas::clear(const ZColor* color) {
  if (!m_bitmap || !color) return;
  const ZIntSize size = m_bitmap->size();
  m_bitmap->lockPixels();
  fillRect32(color->rgba(), {0, 0, size.width, size.height});
  m_bitmap->unlockPixels();
}

// --- Pixel runs.

void ZBitmapCanvas::drawPixels32(const void* pixels, int64_t width, int64_t height, int64_t bytesPerRow, int64_t x,
                                 int64_t y) {
  const ZIntRect rect{x, y, width, height};
  const Target target(m_bitmap.get());
  if (!pixels || !target.fits(rect)) return;
  const int64_t stride = roundDownStride(bytesPerRow, 4);
  uint8_t* const memory = target.data;
  switch (target.format) {
    case kZBitmapFormatRGBA32:
      withWritable<WritablePixels>(m_bitmap.get(), target,
                                   [&](uint8_t* writable) { copyRows(writable, target, rect, 4, pixels, stride); });
      break;
    case kZBitmapFormatBGRA32: kernelRows(memory, target, rect, 4, pixels, stride, 4, swapRows); break;
    case kZBitmapFormatRGB555: kernelRows(memory, target, rect, 2, pixels, stride, 4, rgbaTo555Rows); break;
    case kZBitmapFormatRGB565: kernelRows(memory, target, rect, 2, pixels, stride, 4, rgbaTo565Rows); break;
    default: break;
  }
}

void ZBitmapCanvas::putPixels32(const void* pixels, int64_t width, int64_t height, int64_t bytesPerRow, int64_t x,
                                int64_t y) {
  const ZIntRect rect{x, y, width, height};
  const Target target(m_bitmap.get());
  if (!pixels || !target.fits(rect)) return;
  const int64_t stride = roundDownStride(bytesPerRow, 4);
  uint8_t* const memory = target.data;
  switch (target.format) {
    case kZBitmapFormatRGBA32: kernelRows(memory, target, rect, 4, pixels, stride, 4, swapRows); break;
    case kZBitmapFormatBGRA32: copyRows(memory, target, rect, 4, pixels, stride); break;
    case kZBitmapFormatRGB555: kernelRows(memory, target, rect, 2, pixels, stride, 4, bgraTo555Rows); break;
    case kZBitmapFormatRGB565: kernelRows(memory, target, rect, 2, pixels, stride, 4, bgraTo565Rows); break;
    default: break;
  }
}

void ZBitmapCanvas::copyPixels32(const void* pixels, int64_t width, int64_t height, int64_t bytesPerRow, int64_t x,
                                 int64_t y) {
  const ZIntRect rect{x, y, width, height};
  const Target target(m_bitmap.get());
  if (!pixels || !target.fits(rect)) return;
  if (target.format != kZBitmapFormatRGBA32 && target.format != kZBitmapFormatBGRA32)
    return drawPixels32(pixels, width, height, bytesPerRow, x, y);
  copyRows(target.data, target, rect, 4, pixels, roundDownStride(bytesPerRow, 4));
}

void ZBitmapCanvas::putPixels24(const void* pixels, int64_t width, int64_t height, int64_t bytesPerRow, int64_t x,
                                int64_t y) {
  const ZIntRect rect{x, y, width, height};
  const Target target(m_bitmap.get());
  if (!pixels || !target.fits(rect)) return;
  if (target.format != kZBitmapFormatRGBA32 && target.format != kZBitmapFormatBGRA32) return;
  kernelRows(target.data, target, rect, 4, pixels, bytesPerRow, 3, bytes24Rows);
}

namespace {

// A 16-bit run into a bitmap that holds the rectangle, widened by one of the
// two rules.
void putPixels16(const Target& target, const void* pixels, const ZIntRect& rect, int64_t bytesPerRow, RowsKernel toRGBA,
                 RowsKernel toBGRA) {
  const int64_t stride = roundDownStride(bytesPerRow, 2);
  switch (target.format) {
    case kZBitmapFormatRGBA32: kernelRows(target.data, target, rect, 4, pixels, stride, 2, toRGBA); break;
    case kZBitmapFormatBGRA32: kernelRows(target.data, target, rect, 4, pixels, stride, 2, toBGRA); break;
    case kZBitmapFormatRGB555:
    case kZBitmapFormatRGB565: copyRows(target.data, target, rect, 2, pixels, stride); break;
    default: break;
  }
}

}  // namespace

void ZBitmapCanvas::putPixels16RGB565(const void* pixels, int64_t width, int64_t height, int64_t bytesPerRow, int64_t x,
                                      int64_t y) {
  const ZIntRect rect{x, y, width, height};
  const Target target(m_bitmap.get());
  if (pixels && target.fits(rect)) putPixels16(target, pixels, rect, bytesPerRow, rgb565ToRGBARows, rgb565ToBGRARows);
}

void ZBitmapCanvas::putPixels16RGB555(const void* pixels, int64_t width, int64_t height, int64_t bytesPerRow, int64_t x,
                                      int64_t y) {
  const ZIntRect rect{x, y, width, height};
  const Target target(m_bitmap.get());
  if (pixels && target.fits(rect)) putPixels16(target, pixels, rect, bytesPerRow, rgb555ToRGBARows, rgb555ToBGRARows);
}

void ZBitmapCanvas::putPixels8(const void* pixels, int64_t width, int64_t height, int64_t bytesPerRow, int64_t x,
                               int64_t y) {
  const ZIntRect rect{x, y, width, height};
  const Target target(m_bitmap.get());
  if (!pixels || !target.fits(rect)) return;
  switch (target.format) {
    // Widened as the 8-bit fill widens, in the target's own byte order.
    case kZBitmapFormatRGBA32:
      convertRows<uint32_t, 1>(target, rect, pixels, bytesPerRow, [](const uint8_t* p) { return zColor8ToRGBA(*p); });
      break;
    case kZBitmapFormatBGRA32:
      convertRows<uint32_t, 1>(target, rect, pixels, bytesPerRow,
                               [](const uint8_t* p) { return zSwapRedBlue(zColor8ToRGBA(*p)); });
      break;
    case kZBitmapFormatRGB555:
      convertRows<uint16_t, 1>(target, rect, pixels, bytesPerRow, [](const uint8_t* p) { return zColor8ToRGB555(*p); });
      break;
    case kZBitmapFormatRGB565:
      convertRows<uint16_t, 1>(target, rect, pixels, bytesPerRow, [](const uint8_t* p) { return zColor8ToRGB565(*p); });
      break;
    default: break;
  }
}

namespace {

// Pixel i of a row of nibbles: the high nibble of byte i / 2 for even i.
template <class Out, class Grey>
void greyRows(const TargetRows& rows, const ZIntRect& rect, const uint8_t* in, int64_t stride, Grey grey) {
  for (int64_t r = 0; r < rect.height; ++r) {
    uint8_t* out = rows(rect.y + r) + rect.x * static_cast<int64_t>(sizeof(Out));
    const uint8_t* source = in + r * stride;
    for (int64_t i = 0; i < rect.width; ++i) {
      const Out value = grey(static_cast<uint32_t>(source[i >> 1] >> (i & 1 ? 0 : 4)));
      std::memcpy(out + i * static_cast<int64_t>(sizeof(Out)), &value, sizeof(Out));
    }
  }
}

template <class Out>
void monoRows(const TargetRows& rows, const ZIntRect& rect, const uint8_t* in, int64_t stride, Out foreground,
              Out background, bool opaque) {
  for (int64_t r = 0; r < rect.height; ++r) {
    uint8_t* out = rows(rect.y + r) + rect.x * static_cast<int64_t>(sizeof(Out));
    const uint8_t* source = in + r * stride;
    for (int64_t i = 0; i < rect.width; ++i) {
      const bool set = source[i >> 3] >> (7 - (i & 7)) & 1;
      if (set || opaque)
        std::memcpy(out + i * static_cast<int64_t>(sizeof(Out)), set ? &foreground : &background, sizeof(Out));
    }
  }
}

}  // namespace

void ZBitmapCanvas::putPixels4(const void* pixels, int64_t width, int64_t height, int64_t bytesPerRow, int64_t x,
                               int64_t y) {
  const ZIntRect rect{x, y, width, height};
  const Target target(m_bitmap.get());
  if (!pixels || !target.fits(rect)) return;
  const TargetRows rows(target);
  const auto* in = static_cast<const uint8_t*>(pixels);
  switch (target.format) {
    case kZBitmapFormatRGBA32:
    case kZBitmapFormatBGRA32: greyRows<uint32_t>(rows, rect, in, bytesPerRow, zGrey4ToRGBA); break;
    case kZBitmapFormatRGB555: greyRows<uint16_t>(rows, rect, in, bytesPerRow, zGrey4ToRGB555); break;
    case kZBitmapFormatRGB565: greyRows<uint16_t>(rows, rect, in, bytesPerRow, zGrey4ToRGB565); break;
    default: break;
  }
}

void ZBitmapCanvas::putMonoPixels(const void* bits, int64_t width, int64_t height, int64_t bytesPerRow, int64_t x,
                                  int64_t y, uint32_t foreground, uint32_t background, bool opaque) {
  const ZIntRect rect{x, y, width, height};
  const Target target(m_bitmap.get());
  if (!bits || !target.fits(rect)) return;
  const TargetRows rows(target);
  const auto* in = static_cast<const uint8_t*>(bits);
  switch (target.format) {
    case kZBitmapFormatRGBA32: monoRows<uint32_t>(rows, rect, in, bytesPerRow, foreground, background, opaque); break;
    case kZBitmapFormatBGRA32:
      monoRows<uint32_t>(rows, rect, in, bytesPerRow, zSwapRedBlue(foreground), zSwapRedBlue(background), opaque);
      break;
    case kZBitmapFormatRGB555:
      monoRows<uint16_t>(rows, rect, in, bytesPerRow, zNarrowRGBAToRGB555(foreground), zNarrowRGBAToRGB555(background),
                         opaque);
      break;
    case kZBitmapFormatRGB565:
      monoRows<uint16_t>(rows, rect, in, bytesPerRow, zNarrowRGBAToRGB565(foreground), zNarrowRGBAToRGB565(background),
                         opaque);
      break;
    default: break;
  }
}

// --- Masked runs.

void ZBitmapCanvas::putMaskedColors32(const void* mask, uint32_t setColor, uint32_t clearColor, int64_t width,
                                      int64_t height, int64_t maskLength, int64_t x, int64_t y) {
  const ZIntRect rect{x, y, width, height};
  const Target target(m_bitmap.get());
  if (!mask || !target.fits(rect) || target.bytesPerPixel != 4) return;
  eachMasked(TargetRows(target), rect, 4, mask, maskLength,
             [&](uint8_t* out, bool set) { zStore32(out, set ? setColor : clearColor); });
}

void ZBitmapCanvas::putMaskedColors16(const void* mask, uint16_t setColor, uint16_t clearColor, int64_t width,
                                      int64_t height, int64_t maskLength, int64_t x, int64_t y) {
  const ZIntRect rect{x, y, width, height};
  const Target target(m_bitmap.get());
  if (!mask || !target.fits(rect) || target.bytesPerPixel != 2) return;
  eachMasked(TargetRows(target), rect, 2, mask, maskLength,
             [&](uint8_t* out, bool set) { zStore16(out, set ? setColor : clearColor); });
}

namespace {

// Each set bit stores the next pixel of the list, converted; returns how many
// were consumed.
template <class Out, int InBytes, class Convert>
int64_t maskedPixels(const TargetRows& rows, const ZIntRect& rect, const void* mask, int64_t maskLength,
                     const void* pixels, Convert convert) {
  const auto* in = static_cast<const uint8_t*>(pixels);
  int64_t consumed = 0;
  eachMasked(rows, rect, sizeof(Out), mask, maskLength, [&](uint8_t* out, bool set) {
    if (!set) return;
    const Out value = convert(in + consumed++ * InBytes);
    std::memcpy(out, &value, sizeof(Out));
  });
  return consumed;
}

}  // namespace

void ZBitmapCanvas::putMaskedPixels8(const void* mask, const void* pixels, int64_t width, int64_t height,
                                     int64_t maskLength, int64_t x, int64_t y, int64_t* outCount) {
  const ZIntRect rect{x, y, width, height};
  int64_t consumed = 0;
  const Target target(m_bitmap.get());
  if (mask && pixels && target.fits(rect)) {
    const TargetRows rows(target);
    switch (target.format) {
      case kZBitmapFormatRGBA32:
      case kZBitmapFormatBGRA32:
        consumed = maskedPixels<uint32_t, 1>(rows, rect, mask, maskLength, pixels,
                                             [](const uint8_t* p) { return zColor8ToRGBA(*p); });
        break;
      case kZBitmapFormatRGB555:
        consumed = maskedPixels<uint16_t, 1>(rows, rect, mask, maskLength, pixels,
                                             [](const uint8_t* p) { return zColor8ToRGB555(*p); });
        break;
      case kZBitmapFormatRGB565:
        consumed = maskedPixels<uint16_t, 1>(rows, rect, mask, maskLength, pixels,
                                             [](const uint8_t* p) { return zColor8ToRGB565(*p); });
        break;
      default: break;
    }
  }
  if (outCount) *outCount = consumed;
}

void ZBitmapCanvas::putMaskedPixels32(const void* mask, const void* pixels, int64_t width, int64_t height,
                                      int64_t maskLength, int64_t x, int64_t y, int64_t* outCount) {
  const ZIntRect rect{x, y, width, height};
  int64_t consumed = 0;
  const Target target(m_bitmap.get());
  if (mask && pixels && target.fits(rect)) {
    const TargetRows rows(target);
    switch (target.format) {
      case kZBitmapFormatRGBA32:
      case kZBitmapFormatBGRA32:
        consumed = maskedPixels<uint32_t, 4>(rows, rect, mask, maskLength, pixels,
                                             [](const uint8_t* p) { return zLoad32(p); });
        break;
      case kZBitmapFormatRGB555:
        consumed = maskedPixels<uint16_t, 4>(rows, rect, mask, maskLength, pixels,
                                             [](const uint8_t* p) { return zNarrowRGBAToRGB555(zLoad32(p)); });
        break;
      case kZBitmapFormatRGB565:
        consumed = maskedPixels<uint16_t, 4>(rows, rect, mask, maskLength, pixels,
                                             [](const uint8_t* p) { return zNarrowRGBAToRGB565(zLoad32(p)); });
        break;
      default: break;
    }
  }
  if (outCount) *outCount = consumed;
}
