#pragma once
// The platform bitmap: a BGRA32 bitmap (format 2) is a cairo ARGB32 image
// surface, memory bytes B, G, R, A with premultiplied alpha, drawn into with
// cairo and with text laid out by the font engine. An RGB555 bitmap
// (format 1) is plain memory without vector drawing, as cairo has no such
// format; RGBA32 and RGB565 get no pixels at all. Registered as the
// implementation of "ZBitmapPlatform".
//
// The drawing interface takes top-left coordinates and draws them where a
// bottom-up context would: memory row 0 is the top line, and the matrix of
// setTransform and the unit coordinates of a gradient are read in the
// bottom-up space (y up, origin at the bottom-left corner).
//
// Used by one thread at a time; text measuring may run on any thread as the
// font engine serialises it.

#include <cstdint>

#include <cairo.h>

#include "graphics2d/ZBitmapPlatform.h"
#include "graphics2d/ZColor.h"

class ZFontFT;

class ZBitmapCairo final : public ZBitmapPlatform {
 public:
  static constexpr char kClassName[] = "ZBitmapCairo";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZBitmapCairo, ZBitmapPlatform>(this, name); }

  // Empty; created by the class factory.
  ZBitmapCairo() = default;

  // --- ZBitmap
  void setPixelFormat(ZBitmapFormat format) override;
  // Cairo's drawing is flushed before the caller reads the pixels, and what
  // the caller wrote is made known to cairo after.
  void lockPixels() override;
  void unlockPixels() override;
  // New, cleared pixels and an empty path; the drawing state (colours, line
  // width, dash) starts over, the stored line width, the transform and the
  // text colour stay. The size is always stored; -1 when the size is refused
  // (negative, beyond what cairo or the bitmap limits allow), and the bitmap
  // is then 0×0, or when the format has no pixels (RGBA32, RGB565, which
  // also prints "unsupported format" for RGBA32).
  int32_t resize(int64_t width, int64_t height) override;
  int64_t bytesPerPixel() const override { return m_bytesPerPixel; }
  int64_t bytesPerRow() const override { return m_bytesPerRow; }
  uint8_t* rowPointer(int64_t y) const override { return data() + y * m_bytesPerRow; }
  uint8_t* data() const override;
  ZIntSize size() const override { return {m_width, m_height}; }
  // The bytes of pixel memory held: 0 without pixels.
  int64_t dataSize() const override;
  // A copy of the pixels with straight alpha, bytes B, G, R, A, for format 2;
  // the base export for format 1; null otherwise.
  ZSmartPtr<ZBitmapImage> createImage() override;
  ZSmartPtr<ZObject> copy() const override;

  // --- ZBitmapPlatform
  void setGraphicsContext(ZObject*) override {}

  // --- MBitmapDrawing
  void setFillColor(ZColor* color) override;
  void setStrokeColor(ZColor* color) override;
  void setColor(ZColor* color) override { m_textColor = ZSmartPtr<ZColor>(color); }
  void setTextOption(int32_t) override {}
  void setLineWidth(float width) override;
  void setLineDash(const float* lengths, int32_t count) override;
  void setTransform(const float matrix[16]) override;
  void strokeCircleOutline(float x, float y, float radius) override;
  void fillCircle(float x, float y, float radius) override;
  void strokeCircle(float x, float y, float radius) override;
  void drawLine(float x1, float y1, float x2, float y2) override;
  void strokeArc(bool clockwise, float x, float y, float radius, float startAngle, float endAngle) override;
  void fillAndStrokeRect(const ZRect& rect) override;
  void fillRect(const ZRect& rect) override;
  void strokeRect(const ZRect& rect) override;
  void fillRoundedRect(const ZRect& rect, float radius) override;
  void strokeRoundedRect(const ZRect& rect, float radius) override;
  void moveTo(float x, float y) override;
  void lineTo(float x, float y) override;
  void addCircle(float x, float y, float radius) override;
  void addRect(const ZRect& rect) override;
  void addRoundedRect(const ZRect& rect, float radius) override;
  void addArc(bool clockwise, float x, float y, float radius, float startAngle, float endAngle) override;
  void closePath() override;
  void fillPath() override;
  void fillPathWithGradient(const ZPoint& start, const ZPoint& end, ZArray* colors, const float* locations) override;
  void strokePath() override;
  void resetPath() override;
  void drawTextInRect(ZString* text, ZFont* font, int32_t alignment, int32_t lineBreakMode, const ZRect& rect) override;
  void drawText(ZString* text, ZFont* font, float x, float y) override;
  void drawAttributedText(ZAttributedString* text, float x, float y) override;
  ZSize suggestedTextSize(ZString* text, ZFont* font, int32_t lineBreakMode, double maxWidth,
                          double maxHeight) override;
  ZRect textImageBounds(ZString* text, ZFont* font) override;
  void glyphAdvances(ZString* text, ZFont* font, ZTRawArray<double>& advances) override;
  void characterMetrics(uint32_t character, ZFont* font, int32_t* outFirst, float* outWidth,
                        int32_t* outThird) override;

  // A drawing colour, each channel 0 to 1; opaque black at first.
  struct RGBA {
    double r = 0, g = 0, b = 0, a = 1;
  };

  // True when the last setTransform was not the identity: figures are then
  // drawn under it.
  bool isTransformSet() const { return m_transformSet; }
  float lineWidth() const { return m_lineWidth; }
  // Has vector drawing (a format-2 bitmap after a successful resize).
  bool hasContext() const { return m_cr != nullptr; }

 private:
  ~ZBitmapCairo() override;

  enum class Paint { kFill, kStroke };

  void releasePixels();
  // Sets the context's own drawing state to its defaults.
  void resetDrawingState();
  // Draws a figure built by `build` on a path of its own, under the
  // transform when set, and puts the current path back. `build` receives the
  // current path.
  template <class Build>
  void drawFigure(Paint paint, Build build);
  void appendRoundedRect(const ZRect& rect, float radius);
  // The bottom-up matrix conjugated by the y flip; false when it cannot be
  // drawn under (not invertible: cairo would stop drawing for good).
  bool deviceTransform(cairo_matrix_t* out) const;
  ZRect textBounds(const char* utf8, int32_t length, ZFontFT* font);

  cairo_surface_t* m_surface = nullptr;
  cairo_t* m_cr = nullptr;
  // Format 1's plain pixel memory.
  uint8_t* m_memory = nullptr;
  ZSmartPtr<ZColor> m_textColor;
  RGBA m_fill;
  RGBA m_stroke;
  float m_transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool m_transformSet = false;
  float m_lineWidth = 0;
  int64_t m_width = 0;
  int64_t m_height = 0;
  int64_t m_bytesPerPixel = 4;
  int64_t m_bytesPerRow = 0;
};
