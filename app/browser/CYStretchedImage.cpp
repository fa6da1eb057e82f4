#include "app/browser/CYStretchedImage.h"

#include <cairo.h>

#include <algorithm>
#include <array>

#include "platform/UIKit/UIDrawContext.h"

namespace {

// One axis cut into its three spans: where each starts in the image and in
// the view, and how long it is in each.
struct Spans {
  std::array<double, 3> from;
  std::array<double, 3> fromLength;
  std::array<double, 3> to;
  std::array<double, 3> toLength;
};

Spans cut(double imageLength, double viewLength, double head, double tail) {
  head = std::clamp(head, 0.0, imageLength);
  tail = std::clamp(tail, 0.0, imageLength - head);
  double middle = imageLength - head - tail;
  double middleFrom = head;
  if (middle <= 0) {
    // No middle left: the point where the caps meet stretches.
    middle = std::min(1.0, imageLength);
    middleFrom = std::clamp(head - middle / 2, 0.0, imageLength - middle);
  }
  // A view shorter than its caps shrinks them alike.
  const double caps = head + tail;
  const double shrink = caps > viewLength && caps > 0 ? viewLength / caps : 1;
  const double toHead = head * shrink;
  const double toTail = tail * shrink;
  const double toMiddle = std::max(0.0, viewLength - toHead - toTail);
  return {{0, middleFrom, imageLength - tail},
          {head, middle, tail},
          {0, toHead, toHead + toMiddle},
          {toHead, toMiddle, toTail}};
}

}  // namespace

ZSmartPtr<CYStretchedImageView> CYStretchedImageView::create(UIImage* image, const UIEdgeInsets& caps) {
  return ZSmartPtr<CYStretchedImageView>(new CYStretchedImageView(image, caps));
}

CYStretchedImageView::CYStretchedImageView(UIImage* image, const UIEdgeInsets& caps)
    : UIView({}), m_image(image), m_caps(caps) {
  setUserInteractionEnabled(false);
  const ZSize size = sizeThatFits({});
  setFrame({0, 0, size.width, size.height});
}

ZSize CYStretchedImageView::sizeThatFits(const ZSize&) const { return m_image ? m_image->size() : ZSize{}; }

void CYStretchedImageView::drawContent(UIDrawContext& context) const {
  if (!m_image) return;
  const ZSize size = m_image->size();
  const ZRect box = bounds();
  const Spans across = cut(size.width, box.width, m_caps.left, m_caps.right);
  const Spans down = cut(size.height, box.height, m_caps.top, m_caps.bottom);
  for (size_t row = 0; row < 3; ++row) {
    for (size_t column = 0; column < 3; ++column) {
      const double toWidth = across.toLength[column];
      const double toHeight = down.toLength[row];
      if (toWidth <= 0 || toHeight <= 0 || across.fromLength[column] <= 0 || down.fromLength[row] <= 0) continue;
      // The whole image scaled so that this piece of it lands on its place;
      // the nearest pixel keeps the caps' edges sharp.
      const double pixelsPerPoint = m_image->scale();
      const double sx = toWidth / across.fromLength[column];
      const double sy = toHeight / down.fromLength[row];
      cairo_t* cairo = context.cairo();
      cairo_save(cairo);
      cairo_rectangle(cairo, box.x + across.to[column], box.y + down.to[row], toWidth, toHeight);
      cairo_clip(cairo);
      cairo_translate(cairo, box.x + across.to[column] - across.from[column] * sx,
                      box.y + down.to[row] - down.from[row] * sy);
      cairo_scale(cairo, sx / pixelsPerPoint, sy / pixelsPerPoint);
      cairo_set_source_surface(cairo, m_image->surface(), 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_NEAREST);
      cairo_pattern_set_extend(cairo_get_source(cairo), CAIRO_EXTEND_PAD);
      cairo_paint(cairo);
      cairo_restore(cairo);
    }
  }
}

ZSmartPtr<CYBackgroundButton> CYBackgroundButton::create(UIImage* background, const UIEdgeInsets& caps) {
  return ZSmartPtr<CYBackgroundButton>(new CYBackgroundButton(background, caps));
}

CYBackgroundButton::CYBackgroundButton(UIImage* background, const UIEdgeInsets& caps)
    : UIButton(UIButtonType::kSystem), m_background(CYStretchedImageView::create(background, caps)) {
  insertSubview(m_background.get(), 0);
}

void CYBackgroundButton::layoutSubviews() {
  UIButton::layoutSubviews();
  m_background->setFrame(bounds());
}
