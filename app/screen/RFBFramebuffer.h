#pragma once
// The picture of the remote screen. A connection's worker thread decodes
// rectangles into it and records where the picture changed; the frame-buffer
// layer, at draw time on the main thread, takes the changed rectangle and
// uploads it. Both sides meet only under the frame buffer's recursive mutex,
// which every operation here holds for its whole duration. It is always the
// innermost lock: nothing here takes another lock while holding it.
//
// The frame buffer also carries the layer mutex of the layers made over it
// (CYPLayer), which is taken before its own: the upload reads the bitmap
// under that mutex alone, so whoever resizes the frame buffer or replaces
// its bitmap, or draws a group of rectangles that must reach the screen
// together, holds it (CYPLayerLock).
//
// Rectangles come from the wire. The canvas writes a pixel run, copy or blit
// only when its rectangle lies inside the bitmap and its memory, and the frame
// buffer adds what the canvas cannot know: the coordinate rules of the block
// copies, source strides that fit a 64-bit value, and fill rectangles whose
// edges do (no screen rectangle ends past that range: such a rectangle is
// malformed, not something to clip).
// A refused rectangle writes nothing.
//
// Connections that hold the mutex across several calls (a run of rectangles,
// or the canvas operations they call directly) take a Lock. The canvas
// operations they call directly are redeclared here, so that calling them on
// the frame buffer always locks; the canvas's own, reached through a
// ZBitmapCanvas pointer, do not, and need a Lock around them.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "foundation/ZMutex.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "graphics2d/ZBitmapCanvas.h"

class RFBFramebuffer : public ZBitmapCanvas {
 public:
  static constexpr char kClassName[] = "RFBFramebuffer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBFramebuffer, ZBitmapCanvas>(this, name); }

  // 0: the frame buffer makes its own in-memory bitmaps. Non-zero: the owner
  // installs its bitmap with setBitmap, and setPixelFormat never replaces it.
  explicit RFBFramebuffer(int32_t externalBitmap) : m_externalBitmap(externalBitmap) {}

  // Holds the mutex from construction to the end of its scope:
  //   RFBFramebuffer::Lock lock(*framebuffer);
  class Lock {
   public:
    explicit Lock(RFBFramebuffer& framebuffer) : m_mutex(framebuffer.m_mutex) { m_mutex.lock(); }
    ~Lock() { m_mutex.unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    ZMutexInline& m_mutex;
  };

  // The solid fills of one decoder batch (a tile's or a rectangle's
  // subrectangles) under one hold of the mutex, with the bitmap looked at
  // once: each fill is then a clipped run of plain stores. The results are
  // those of fillRect8, fillRect16 or fillRect one by one; a pixel size or
  // bitmap without the plain form (a conversion between sizes, a read-only
  // bitmap) takes those calls. Nothing in the scope may change the bitmap.
  class Fills {
   public:
    explicit Fills(RFBFramebuffer& framebuffer);
    Fills(const Fills&) = delete;
    Fills& operator=(const Fills&) = delete;
    // One pixel of bytesPerPixel bytes (1, 2 or 4), read at any alignment.
    void fill(uint32_t bytesPerPixel, const void* pixel, const ZIntRect& rect);
    // The background over the tile, then `count` packed subrectangles: each
    // is [pixel] xy wh, its offset from the tile's corner and its size less
    // one in 4-bit halves (x and width high), the pixel present when
    // `coloured`, else `foreground`. A subrectangle may reach past the tile;
    // it is clipped to the bitmap as fill clips. The same pixels as a fill
    // per rectangle, with the loop kept here where the stores are plain.
    void fillPackedTile(uint32_t bytesPerPixel, const void* background, const void* foreground,
                        const ZIntRect& tile, const uint8_t* subrects, uint32_t count, bool coloured);
    // Packed rows of pixels of bytesPerPixel bytes over the rectangle, as
    // the decoder's putPixels draws them: copied row by row where the
    // bitmap has the pixels' size and holds the whole rectangle.
    void copyPixels(uint32_t bytesPerPixel, const uint8_t* pixels, const ZIntRect& rect);
    // `count` packed subrectangles, each [pixel] x y w h with big-endian
    // fields of `fieldBytes` (1 or 2) from the rectangle's corner, clipped to
    // the bitmap as fill clips; no background. The same pixels as a fill per
    // subrectangle. Returns the pixels they name, before clipping.
    uint64_t fillPackedRects(uint32_t bytesPerPixel, const ZIntRect& rect, const uint8_t* subrects, uint64_t count,
                             uint32_t fieldBytes);
    // The widest kernels the fills may take where the processor has them: 2
    // AVX-512 masked stores (the default), 1 AVX2, 0 the baseline's plain
    // stores. For tests, to reach each; takes effect for later scopes.
    static void setStoreKernels(int widest);

   private:
    template <class Pixel>
    void store(Pixel value, const ZIntRect& rect);
    template <class Pixel>
    void storePackedTile(Pixel background, Pixel foreground, const ZIntRect& tile, const uint8_t* subrects,
                         uint32_t count, bool coloured);
    template <class Pixel, uint32_t kFieldBytes>
    uint64_t storePackedRects(const ZIntRect& rect, const uint8_t* subrects, uint64_t count);
    bool cornerInside(const ZIntRect& rect) const {
      return rect.x >= 0 && rect.y >= 0 && rect.x < m_width && rect.y < m_height;
    }

    Lock m_lock;
    RFBFramebuffer& m_framebuffer;
    uint8_t* m_data = nullptr;
    int64_t m_stride = 0;
    int64_t m_width = 0;
    int64_t m_height = 0;
    // The bitmap's pixel size when plain stores may write it, else 0.
    int64_t m_plainBytes = 0;
    bool m_format555 = false;
    // The kernels this scope takes, as setStoreKernels counts them.
    int m_kernels = 0;
  };

  // The layer mutex of the layers over this frame buffer; borrowed, any
  // thread.
  ZMutex* layerMutex() const { return m_layerMutex.get(); }

  // --- Format and size.
  // A new in-memory bitmap of the format, holding the old picture converted,
  // when the format changes; nothing when it is already the format. With an
  // external bitmap the owner's bitmap is only resized to its own size.
  void setPixelFormat(ZBitmapFormat format);
  // The bitmap's format code; -1 before there is a bitmap.
  ZBitmapFormat pixelFormat();
  // Records the screen size and resizes the bitmap. -1 when the bitmap cannot
  // hold the size (no pixel memory for a non-empty size), else 0; 0 too
  // before there is a bitmap.
  int32_t resize(int64_t width, int64_t height);
  // 0×0 before there is a bitmap.
  ZIntSize bitmapSize();
  // The owner's bitmap in external mode; any bitmap may be installed.
  void setBitmap(ZBitmap* bitmap);

  void setScale(double scale);
  double scale();
  void setFullFrameReceived(bool received);
  bool isFullFrameReceived();

  // --- What changed since the reader last took it.
  // Grows the dirty rectangle by `rect`, then moves a negative origin to 0
  // (keeping the width and height) and cuts what passes the bitmap's right or
  // bottom edge. A result with nothing inside the bitmap leaves it empty.
  // Ignored before there is a bitmap.
  void addDirtyRect(const ZIntRect& rect);
  ZIntRect dirtyRect();
  void clearDirtyRect();
  // The dirty rectangle, within the bitmap as it is now, cleared in the same
  // step: a rectangle added between a separate read and clear would be lost.
  ZIntRect takeDirtyRect();

  // --- One entry point per encoding. Pixel sources are rows of the
  // rectangle's width at the stride the encoding implies; colours are read
  // from the receive buffer at any alignment.
  // A BGR233 colour.
  void fillRect8(const uint8_t* color, const ZIntRect& rect);
  // A 16-bit colour in the bitmap's own layout (RGB555 for format 1, else RGB565).
  void fillRect16(const void* color, const ZIntRect& rect);
  // A 32-bit word as a 32-bit bitmap stores it.
  void fillRect(const void* color, const ZIntRect& rect);
  // An RGBA word, converted to the bitmap's format.
  void fillRectDirect(const void* color, const ZIntRect& rect);
  // White on black, both opaque.
  void putMonoPixels(const void* bits, const ZIntRect& rect);
  void putPixels4(const void* pixels, const ZIntRect& rect);
  void putPixels8(const void* pixels, const ZIntRect& rect);
  // In the bitmap's own 16-bit layout (RGB555 for format 1, else RGB565).
  void putPixels16(const void* pixels, const ZIntRect& rect);
  void putPixels24(const void* pixels, const ZIntRect& rect);
  // 32-bit pixels in the bitmap's own order.
  void copyPixels32(const void* pixels, const ZIntRect& rect);
  // Packed pixels of `bytesPerPixel` bytes (1, 2 or 4): putPixels8,
  // putPixels16 or copyPixels32.
  void putPixels(uint32_t bytesPerPixel, const void* pixels, const ZIntRect& rect);
  // RGBA pixels.
  void drawPixels32(const void* pixels, const ZIntRect& rect);
  // RGBA and BGRA pixels with a source stride in pixels.
  void drawPixels32WithStride(const void* pixels, const ZIntRect& rect, int64_t stride);
  void putPixels32WithStride(const void* pixels, const ZIntRect& rect, int64_t stride);
  // When all four are non-negative, the block at their low 16 bits; negative
  // coordinates are ignored silently.
  void copyBlock8x8(int32_t sourceX, int32_t sourceY, int32_t x, int32_t y);
  // The block above (x, y) copied onto it, when x, y and y − 8 are all
  // non-negative as 16-bit values.
  void copyBlockFromAbove(int32_t x, int32_t y);

  // --- Pixels received in place.
  // Where packed `bytesPerPixel`-byte pixels (2 or 4) for the rectangle may be
  // stored as they come: its first pixel, with the bitmap's stride in
  // *stride, when copyPixels32 (4) or putPixels16 (2) would copy them
  // unchanged into writable memory that holds the rectangle; else null.
  // Only under a Lock (it takes none itself: it is called per tile), and
  // valid while the Lock is held.
  uint8_t* pixelsInPlace(uint32_t bytesPerPixel, const ZIntRect& rect, int64_t* stride);

  // --- The canvas operations connections call directly, locked.
  void copyRect(const ZIntRect& source, int64_t x, int64_t y);
  void putMaskedColors32(const void* mask, uint32_t setColor, uint32_t clearColor, int64_t width, int64_t height,
                         int64_t maskLength, int64_t x, int64_t y);
  void putMaskedColors16(const void* mask, uint16_t setColor, uint16_t clearColor, int64_t width, int64_t height,
                         int64_t maskLength, int64_t x, int64_t y);
  void putMaskedPixels8(const void* mask, const void* pixels, int64_t width, int64_t height, int64_t maskLength,
                        int64_t x, int64_t y, int64_t* outCount);
  void putMaskedPixels32(const void* mask, const void* pixels, int64_t width, int64_t height, int64_t maskLength,
                         int64_t x, int64_t y, int64_t* outCount);
  void drawBitmap(ZBitmap* source, int64_t x, int64_t y);
  void drawBitmapScaled(ZBitmap* source, const ZIntRect& sourceRect, const ZIntRect& destinationRect);

 private:
  // Runs `draw` under the mutex. The canvas itself writes nothing without a
  // bitmap or pixel memory, or outside them.
  template <class Draw>
  void drawLocked(Draw&& draw);
  // A fill, refused when the rectangle's edges pass the 64-bit range.
  template <class Fill>
  void fillLocked(const char* operation, const ZIntRect& rect, Fill&& fill);
  // A pixel run whose source rows hold `rowPixels` pixels of `bitsPerPixel`
  // bits, rounded up to whole bytes: `run` receives that stride in bytes.
  template <class Run>
  void putRun(const char* operation, int64_t rowPixels, int64_t bitsPerPixel, Run&& run);
  bool isFormat555();

  ZMutexInline m_mutex;
  const ZSmartPtr<ZMutex> m_layerMutex = ZMutex::create();
  int64_t m_width = 0;
  int64_t m_height = 0;
  double m_scale = 1.0;
  bool m_fullFrameReceived = false;
  const int32_t m_externalBitmap;
  ZIntRect m_dirtyRect;
};
