#pragma once
// Draws into one bitmap. The raster half (fills, pixel runs from every depth
// the remote protocols deliver, copies, blits) is software over the bitmap's
// memory, with one loop per target format and the conversion hoisted out of
// it. The vector half is forwarded to the bitmap's MBitmapDrawing interface;
// on a bitmap without one those calls do nothing and answer zero or null.
//
// Nothing here locks: callers serialise (the frame buffer holds its mutex
// around every call). Coordinates are pixels, (0, 0) at memory row 0, column 0.
// Colour words are 32-bit: an RGBA word has red in the low byte, a BGRA word
// blue.
//
// Only the fills clip. Pixel runs, copies and blits write only when their
// rectangle lies inside the bitmap, and otherwise write nothing. Pixel-run
// sources are (pixels, width, height, bytes per row); a 32-bit source stride is
// rounded down to a multiple of 4, a 16-bit one to a multiple of 2.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"
#include "graphics2d/MBitmapDrawing.h"
#include "graphics2d/ZBitmap.h"

class ZArray;
class ZColor;
class ZFont;
class ZString;
class MBitmapReadOnly;

class ZBitmapCanvas : public ZObject {
 public:
  static constexpr char kClassName[] = "ZBitmapCanvas";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZBitmapCanvas, ZObject>(this, name); }

  static ZSmartPtr<ZBitmapCanvas> create(ZBitmap* bitmap);
  // Replaces the target and its drawing interface; either may be null.
  void setBitmap(ZBitmap* bitmap);
  ZBitmap* bitmap() const { return m_bitmap.get(); }

  // --- Vector forwards to the bitmap's MBitmapDrawing.
  virtual void moveTo(float x, float y);
  virtual void lineTo(float x, float y);
  virtual void addCircle(float x, float y, float radius);
  virtual void addRect(const ZRect& rect);
  virtual void addRoundedRect(const ZRect& rect, float radius);
  virtual void addArc(bool clockwise, float x, float y, float radius, float startAngle, float endAngle);
  virtual void closePath();
  virtual void fillPath();
  virtual void fillPathWithGradient(const ZPoint& start, const ZPoint& end, ZArray* colors, const float* locations);
  virtual void strokePath();
  virtual void resetPath();
  // Without a drawing interface the three outputs are set to 0.
  virtual void characterMetrics(uint32_t character, ZFont* font, int32_t* outFirst, float* outWidth, int32_t* outThird);
  void setColor(ZColor* color);
  void setTextOption(int32_t option);
  void drawTextInRect(ZString* text, ZFont* font, int32_t alignment, int32_t lineBreakMode, const ZRect& rect);

  // --- Clipping: `rect` becomes its intersection with the bitmap, all zero
  // when they do not overlap.
  void clipRect(ZIntRect& rect) const;

  // --- Fills. Each clips; a rectangle that clips to nothing writes nothing.
  // The word as the 32-bit target stores it (RGBA into RGBA32, BGRA into
  // BGRA32); taken as RGBA for 16-bit targets.
  void fillRect(uint32_t color, const ZIntRect& rect);
  void fillRect32(uint32_t rgba, const ZIntRect& rect);
  void fillRectBGRA(uint32_t bgra, const ZIntRect& rect);
  // BGR233: red bits 0-2, green 3-5, blue 6-7.
  void fillRectColor8(uint8_t color, const ZIntRect& rect);
  // Into a 16-bit bitmap the value is stored as given; into 32-bit bitmaps it
  // is widened by its own format's rule.
  void fillRect16RGB565(uint16_t color, const ZIntRect& rect);
  void fillRect16RGB555(uint16_t color, const ZIntRect& rect);
  // The whole bitmap with the colour's RGBA word.
  void clear(const ZColor* color);

  // --- Pixel runs into the rectangle (x, y, width, height).
  // RGBA32 pixels.
  void drawPixels32(const void* pixels, int64_t width, int64_t height, int64_t bytesPerRow, int64_t x, int64_t y);
  // BGRA32 pixels.
  void putPixels32(const void* pixels, int64_t width, int64_t height, int64_t bytesPerRow, int64_t x, int64_t y);
  // 32-bit pixels already in a 32-bit target's order; RGBA for 16-bit targets.
  void copyPixels32(const void* pixels, int64_t width, int64_t height, int64_t bytesPerRow, int64_t x, int64_t y);
  // Three bytes a pixel copied in order with byte 3 = 0xFF; nothing is written
  // into a 16-bit bitmap.
  void putPixels24(const void* pixels, int64_t width, int64_t height, int64_t bytesPerRow, int64_t x, int64_t y);
  // 16-bit pixels, copied unchanged into a 16-bit bitmap (which must then be of
  // the same layout), widened by their own rule into 32-bit bitmaps.
  void putPixels16RGB565(const void* pixels, int64_t width, int64_t height, int64_t bytesPerRow, int64_t x, int64_t y);
  void putPixels16RGB555(const void* pixels, int64_t width, int64_t height, int64_t bytesPerRow, int64_t x, int64_t y);
  // BGR233 bytes.
  void putPixels8(const void* pixels, int64_t width, int64_t height, int64_t bytesPerRow, int64_t x, int64_t y);
  // Two grey pixels a byte, the high nibble first; level n is n × 16.
  void putPixels4(const void* pixels, int64_t width, int64_t height, int64_t bytesPerRow, int64_t x, int64_t y);
  // One bit a pixel, the most significant bit leftmost, rows of
  // ceil(width / 8) bytes at the stride. A set bit writes the foreground, a
  // clear bit the background when `opaque`, else nothing. Both are RGBA words.
  void putMonoPixels(const void* bits, int64_t width, int64_t height, int64_t bytesPerRow, int64_t x, int64_t y,
                     uint32_t foreground, uint32_t background, bool opaque);

  // --- Masked runs. The mask is a packed bit string, least significant bit
  // first, one bit per pixel of the rectangle in row order (bit number
  // row × width + column); `maskLength` is its size in bytes, and no bit past
  // it is read: pixels whose bit lies beyond it are left as they are.
  // Each pixel takes the set or the clear word (32-bit targets).
  void putMaskedColors32(const void* mask, uint32_t setColor, uint32_t clearColor, int64_t width, int64_t height,
                         int64_t maskLength, int64_t x, int64_t y);
  // Each pixel takes the set or the clear value (16-bit targets).
  void putMaskedColors16(const void* mask, uint16_t setColor, uint16_t clearColor, int64_t width, int64_t height,
                         int64_t maskLength, int64_t x, int64_t y);
  // Each set bit takes the next BGR233 byte of `pixels`, converted by the 8-bit
  // rule; clear bits leave the pixel. The number of pixels consumed goes to
  // *outCount when given.
  void putMaskedPixels8(const void* mask, const void* pixels, int64_t width, int64_t height, int64_t maskLength,
                        int64_t x, int64_t y, int64_t* outCount);
  // The same with RGBA words: copied into 32-bit bitmaps, narrowed into 16-bit.
  void putMaskedPixels32(const void* mask, const void* pixels, int64_t width, int64_t height, int64_t maskLength,
                         int64_t x, int64_t y, int64_t* outCount);

  // --- Copies and blits (ZBitmapCanvasBlit.cpp).
  // Moves a rectangle inside the bitmap; overlapping moves do not smear.
  void copyRect(const ZIntRect& source, int64_t x, int64_t y);
  // An 8×8 block copied forward, row by row.
  void copyBlock8x8(int64_t sourceX, int64_t sourceY, int64_t x, int64_t y);
  // The source's pixels at (x, y) through the run its format calls for.
  void drawBitmap(ZBitmap* source, int64_t x, int64_t y);
  // One to one when the sizes agree, else bilinear between bitmaps of one format.
  void drawBitmapScaled(ZBitmap* source, const ZIntRect& sourceRect, const ZIntRect& destinationRect);
  // Fills the whole bitmap with the source, keeping the corners and edges and
  // repeating the centre band given by the fractions.
  void drawBitmapStretched(ZBitmap* source, double left, double top, double centerWidth, double centerHeight);

 protected:
  // The frame buffer builds the canvas part first and sets its bitmap later.
  ZBitmapCanvas() = default;
  explicit ZBitmapCanvas(ZBitmap* bitmap) { setBitmap(bitmap); }

  // True when the non-empty rectangle lies inside the bitmap and inside its
  // memory (bytes per row hold the row at the bitmap's pixel size).
  bool containsRect(const ZIntRect& rect) const { return bitmapContains(m_bitmap.get(), rect); }
  // The same for any bitmap, such as the source of a blit; false for null.
  static bool bitmapContains(const ZBitmap* bitmap, const ZIntRect& rect);

  // The memory a raster operation writes: the bitmap's own, or, for a bitmap
  // that is MBitmapReadOnly, a scratch copy of its dataSize bytes handed back
  // whole with replacePixels when the scope ends.
  class WritablePixels {
   public:
    explicit WritablePixels(ZBitmap* bitmap);
    ~WritablePixels();
    WritablePixels(const WritablePixels&) = delete;
    WritablePixels& operator=(const WritablePixels&) = delete;

    // False when there is nothing to write into (no memory, or no scratch copy).
    bool isValid() const { return m_data != nullptr; }
    uint8_t* row(int64_t y) const { return m_scratch ? m_scratch + y * m_bytesPerRow : m_bitmap->rowPointer(y); }

   private:
    ZBitmap* m_bitmap;
    MBitmapReadOnly* m_readOnly = nullptr;
    uint8_t* m_scratch = nullptr;
    uint8_t* m_data = nullptr;
    int64_t m_bytesPerRow = 0;
  };

 private:
  // Released after the interface, which it outlives.
  ZSmartPtr<ZBitmap> m_bitmap;
  ZSmartPtr<MBitmapDrawing> m_drawing;
};
