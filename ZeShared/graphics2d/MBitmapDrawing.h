#pragma once
// Vector and text drawing of platform bitmaps, reached by casting a bitmap to
// "MBitmapDrawing". Coordinates are in the bitmap's pixels; angles in radians.
// Plain in-memory bitmaps do not have it.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"

class ZArray;
class ZColor;
class ZFont;
class ZString;

class MBitmapDrawing : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MBitmapDrawing";
  using InterfaceParent = MObject;

  // The colour of text.
  virtual void setColor(ZColor* color) = 0;
  virtual void setTextOption(int32_t option) = 0;

  // The current path, kept across fills and strokes until resetPath.
  virtual void moveTo(float x, float y) = 0;
  virtual void lineTo(float x, float y) = 0;
  virtual void addCircle(float x, float y, float radius) = 0;
  virtual void addRect(const ZRect& rect) = 0;
  virtual void addRoundedRect(const ZRect& rect, float radius) = 0;
  virtual void addArc(bool clockwise, float x, float y, float radius, float startAngle, float endAngle) = 0;
  virtual void closePath() = 0;
  virtual void fillPath() = 0;
  // start and end in unit coordinates of the path's bounding box; one float
  // location per ZColor of `colors`.
  virtual void fillPathWithGradient(const ZPoint& start, const ZPoint& end, ZArray* colors, const float* locations) = 0;
  virtual void strokePath() = 0;
  virtual void resetPath() = 0;

  virtual void drawTextInRect(ZString* text, ZFont* font, int32_t alignment, int32_t lineBreakMode,
                              const ZRect& rect) = 0;
  // The width of one character in *outWidth; the first and third outputs are
  // set to 0.
  virtual void characterMetrics(uint32_t character, ZFont* font, int32_t* outFirst, float* outWidth,
                                int32_t* outThird) = 0;
};
