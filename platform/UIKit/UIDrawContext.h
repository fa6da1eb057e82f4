#pragma once
// The flat drawing the widgets do: filled and stroked rectangles, lines,
// text laid out by the font engine, and images, into a cairo context whose
// units are points (top-left origin, y down).

#include <cstdint>

#include "foundation/ZGeometry.h"

class UIColor;
class UIFont;
class UIImage;
class ZString;
typedef struct _cairo cairo_t;

// The widgets' alignments of text in its box.
enum class UITextAlignment : int32_t { kLeft = 0, kCenter = 1, kRight = 2, kJustified = 3, kNatural = 4 };

class UIDrawContext {
 public:
  // Does not own the context.
  explicit UIDrawContext(cairo_t* cairo) noexcept : m_cairo(cairo) {}

  cairo_t* cairo() const noexcept { return m_cairo; }

  // A state pushed until the matching restore: origin and clip.
  void save();
  void restore();
  void translate(double x, double y);
  void clip(const ZRect& rect);
  // What is drawn between the two is composed as one layer with that alpha,
  // as a translucent view shows its subviews.
  void beginLayer();
  void endLayer(double alpha);

  void fillRect(const ZRect& rect, const UIColor* color);
  void fillRoundedRect(const ZRect& rect, double radius, const UIColor* color);
  void strokeRect(const ZRect& rect, double width, const UIColor* color);
  void strokeRoundedRect(const ZRect& rect, double radius, double width, const UIColor* color);
  void fillEllipse(const ZRect& rect, const UIColor* color);
  void drawLine(ZPoint from, ZPoint to, double width, const UIColor* color);
  // Text in the box: wrapped to its width into at most maxLines lines (0: any
  // number), with a tail ellipsis, and centred vertically.
  void drawText(const ZString* text, const UIFont* font, const UIColor* color, const ZRect& box,
                UITextAlignment alignment, int64_t maxLines = 1);
  // The image scaled into the box, or stretched between its cap insets when
  // it has any; a template image as a mask in the tint colour (the system
  // blue without one).
  void drawImage(const UIImage* image, const ZRect& box, const UIColor* tint = nullptr);
  // The image at its size in points, repeated from the box's origin over
  // the whole box.
  void drawTiledImage(const UIImage* image, const ZRect& box);

 private:
  void setColor(const UIColor* color);
  // One piece of the image's pixels (source, in pixels) into a box.
  void drawImagePiece(const UIImage* image, const ZRect& source, const ZRect& box, const UIColor* tint);
  void roundedPath(const ZRect& rect, double radius);

  cairo_t* m_cairo;
};
