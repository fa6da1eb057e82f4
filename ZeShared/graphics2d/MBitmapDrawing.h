#pragma once
// Vector and text drawing of platform bitmaps, reached by casting a bitmap to
// "MBitmapDrawing". Coordinates are in the bitmap's pixels with the origin at
// the top-left corner and y growing downward; angles in radians. Plain
// in-memory bitmaps do not have it.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"
#include "foundation/ZTRawArray.h"

class ZArray;
class ZAttributedString;
class ZColor;
class ZFont;
class ZString;

class MBitmapDrawing : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MBitmapDrawing";
  using InterfaceParent = MObject;

  // --- Colours and line style.
  virtual void setFillColor(ZColor* color) = 0;
  virtual void setStrokeColor(ZColor* color) = 0;
  // The colour of text.
  virtual void setColor(ZColor* color) = 0;
  virtual void setTextOption(int32_t option) = 0;
  virtual void setLineWidth(float width) = 0;
  // `count` dash lengths, starting at phase 0; a count of 0 draws solid lines.
  virtual void setLineDash(const float* lengths, int32_t count) = 0;
  // A column-major 4×4 matrix whose 2D part (m[0], m[1], m[4], m[5], m[12],
  // m[13]) applies to each figure drawn; the identity applies none.
  virtual void setTransform(const float matrix[16]) = 0;

  // --- Figures, each drawn at once.
  virtual void strokeCircleOutline(float x, float y, float radius) = 0;
  virtual void fillCircle(float x, float y, float radius) = 0;
  virtual void strokeCircle(float x, float y, float radius) = 0;
  virtual void drawLine(float x1, float y1, float x2, float y2) = 0;
  virtual void strokeArc(bool clockwise, float x, float y, float radius, float startAngle, float endAngle) = 0;
  virtual void fillAndStrokeRect(const ZRect& rect) = 0;
  virtual void fillRect(const ZRect& rect) = 0;
  virtual void strokeRect(const ZRect& rect) = 0;
  virtual void fillRoundedRect(const ZRect& rect, float radius) = 0;
  virtual void strokeRoundedRect(const ZRect& rect, float radius) = 0;

  // --- The current path, kept across fills and strokes until resetPath.
  virtual void moveTo(float x, float y) = 0;
  virtual void lineTo(float x, float y) = 0;
  virtual void addCircle(float x, float y, float radius) = 0;
  virtual void addRect(const ZRect& rect) = 0;
  virtual void addRoundedRect(const ZRect& rect, float radius) = 0;
  virtual void addArc(bool clockwise, float x, float y, float radius, float startAngle, float endAngle) = 0;
  virtual void closePath() = 0;
  virtual void fillPath() = 0;
  // start and end in unit coordinates of the path's bounding box, (0, 0)
  // being its bottom-left corner as seen in the image; one float location per
  // ZColor of `colors`.
  virtual void fillPathWithGradient(const ZPoint& start, const ZPoint& end, ZArray* colors, const float* locations) = 0;
  virtual void strokePath() = 0;
  virtual void resetPath() = 0;

  // --- Text, in the colour of setColor. Alignment codes: 0 left, 1 right,
  // 2 centre, 3 justified. Line-break codes: 0 clip, 1 wrap at characters,
  // 2 wrap at words, 3 truncate at the head, 4, 6 and 7 at the tail, 5 in
  // the middle; any other code wraps at words.

  // Wrapped text in the rectangle moved one pixel right and grown downward by
  // the font's size.
  virtual void drawTextInRect(ZString* text, ZFont* font, int32_t alignment, int32_t lineBreakMode,
                              const ZRect& rect) = 0;
  // One line with its baseline origin at (x, y).
  virtual void drawText(ZString* text, ZFont* font, float x, float y) = 0;
  // One line of styled text at (x, y); the attributes "NSFont" (a ZFont),
  // "CTForegroundColor" and "CTBackgroundColor" (ZColor) are understood.
  virtual void drawAttributedText(ZAttributedString* text, float x, float y) = 0;
  // The size the text needs within the limits, each side rounded up; (0, 0)
  // for empty text. May give a bitmap without pixels its first ones.
  virtual ZSize suggestedTextSize(ZString* text, ZFont* font, int32_t lineBreakMode, double maxWidth,
                                  double maxHeight) = 0;
  // The rectangle the glyphs of one line cover, relative to its baseline
  // origin, y growing upward.
  virtual ZRect textImageBounds(ZString* text, ZFont* font) = 0;
  // Empties `advances` and appends one advance width per glyph.
  virtual void glyphAdvances(ZString* text, ZFont* font, ZTRawArray<double>& advances) = 0;
  // The width of one character in *outWidth; the first and third outputs are
  // set to 0.
  virtual void characterMetrics(uint32_t character, ZFont* font, int32_t* outFirst, float* outWidth,
                                int32_t* outThird) = 0;
};
