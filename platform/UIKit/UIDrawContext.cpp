#include "platform/UIKit/UIDrawContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UIImage.h"
#include "platform/UIKit/UITextLayout.h"

void UIDrawContext::save() { cairo_save(m_cairo); }

void UIDrawContext::restore() { cairo_restore(m_cairo); }

void UIDrawContext::translate(double x, double y) { cairo_translate(m_cairo, x, y); }

void UIDrawContext::clip(const ZRect& rect) {
  cairo_rectangle(m_cairo, rect.x, rect.y, rect.width, rect.height);
  cairo_clip(m_cairo);
}

void UIDrawContext::beginLayer() { cairo_push_group(m_cairo); }

void UIDrawContext::endLayer(double alpha) {
  cairo_pop_group_to_source(m_cairo);
  cairo_paint_with_alpha(m_cairo, std::clamp(alpha, 0.0, 1.0));
}

void UIDrawContext::setColor(const UIColor* color) {
  const UIColorComponents c = color ? color->components() : UIColorComponents{};
  cairo_set_source_rgba(m_cairo, c.red, c.green, c.blue, c.alpha);
}

void UIDrawContext::roundedPath(const ZRect& rect, double radius) {
  const double r = std::clamp(radius, 0.0, std::min(rect.width, rect.height) / 2);
  constexpr double kQuarter = std::numbers::pi / 2;
  cairo_new_sub_path(m_cairo);
  cairo_arc(m_cairo, rect.x + rect.width - r, rect.y + r, r, -kQuarter, 0);
  cairo_arc(m_cairo, rect.x + rect.width - r, rect.y + rect.height - r, r, 0, kQuarter);
  cairo_arc(m_cairo, rect.x + r, rect.y + rect.height - r, r, kQuarter, 2 * kQuarter);
  cairo_arc(m_cairo, rect.x + r, rect.y + r, r, 2 * kQuarter, 3 * kQuarter);
  cairo_close_path(m_cairo);
}

void UIDrawContext::fillRect(const ZRect& rect, const UIColor* color) {
  if (!color) return;
  setColor(color);
  cairo_rectangle(m_cairo, rect.x, rect.y, rect.width, rect.height);
  cairo_fill(m_cairo);
}

void UIDrawContext::fillRoundedRect(const ZRect& rect, double radius, const UIColor* color) {
  if (!color) return;
  setColor(color);
  roundedPath(rect, radius);
  cairo_fill(m_cairo);
}

void UIDrawContext::strokeRect(const ZRect& rect, double width, const UIColor* color) {
  strokeRoundedRect(rect, 0, width, color);
}

void UIDrawContext::strokeRoundedRect(const ZRect& rect, double radius, double width, const UIColor* color) {
  if (!color || width <= 0) return;
  setColor(color);
  cairo_set_line_width(m_cairo, width);
  // The stroke stays inside the rectangle.
  const double inset = width / 2;
  roundedPath({rect.x + inset, rect.y + inset, rect.width - width, rect.height - width}, radius);
  cairo_stroke(m_cairo);
}

void UIDrawContext::fillEllipse(const ZRect& rect, const UIColor* color) {
  if (!color || rect.width <= 0 || rect.height <= 0) return;
  setColor(color);
  cairo_save(m_cairo);
  cairo_translate(m_cairo, rect.x + rect.width / 2, rect.y + rect.height / 2);
  cairo_scale(m_cairo, rect.width / 2, rect.height / 2);
  cairo_arc(m_cairo, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_restore(m_cairo);
  cairo_fill(m_cairo);
}

void UIDrawContext::drawLine(ZPoint from, ZPoint to, double width, const UIColor* color) {
  if (!color || width <= 0) return;
  setColor(color);
  cairo_set_line_width(m_cairo, width);
  cairo_move_to(m_cairo, from.x, from.y);
  cairo_line_to(m_cairo, to.x, to.y);
  cairo_stroke(m_cairo);
}

void UIDrawContext::drawText(const ZString* text, const UIFont* font, const UIColor* color, const ZRect& box,
                             UITextAlignment alignment, int64_t maxLines) {
  if (!text || !font || !color || box.width <= 0) return;
  UITextLayout layout(text, font, box.width, maxLines);
  PangoLayout* pango = layout.layout();
  switch (alignment) {
    case UITextAlignment::kCenter: pango_layout_set_alignment(pango, PANGO_ALIGN_CENTER); break;
    case UITextAlignment::kRight: pango_layout_set_alignment(pango, PANGO_ALIGN_RIGHT); break;
    default: pango_layout_set_alignment(pango, PANGO_ALIGN_LEFT); break;
  }
  const ZSize size = layout.size();
  cairo_save(m_cairo);
  clip(box);
  setColor(color);
  cairo_move_to(m_cairo, box.x, box.y + std::floor((box.height - size.height) / 2));
  pango_cairo_update_context(m_cairo, pango_layout_get_context(pango));
  pango_layout_context_changed(pango);
  pango_cairo_show_layout(m_cairo, pango);
  cairo_restore(m_cairo);
}

void UIDrawContext::drawImage(const UIImage* image, const ZRect& box) {
  if (!image || box.width <= 0 || box.height <= 0) return;
  const double pixelsWide = cairo_image_surface_get_width(image->surface());
  const double pixelsHigh = cairo_image_surface_get_height(image->surface());
  if (pixelsWide <= 0 || pixelsHigh <= 0) return;
  cairo_save(m_cairo);
  cairo_translate(m_cairo, box.x, box.y);
  cairo_scale(m_cairo, box.width / pixelsWide, box.height / pixelsHigh);
  cairo_set_source_surface(m_cairo, image->surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(m_cairo), CAIRO_FILTER_BILINEAR);
  cairo_paint(m_cairo);
  cairo_restore(m_cairo);
}

void UIDrawContext::drawTiledImage(const UIImage* image, const ZRect& box) {
  if (!image || box.width <= 0 || box.height <= 0) return;
  if (cairo_image_surface_get_width(image->surface()) <= 0 || cairo_image_surface_get_height(image->surface()) <= 0)
    return;
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image->surface());
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  // Pattern space is pixels: a point of the box is scale pixels of the image.
  cairo_matrix_t matrix;
  cairo_matrix_init_scale(&matrix, image->scale(), image->scale());
  cairo_matrix_translate(&matrix, -box.x, -box.y);
  cairo_pattern_set_matrix(pattern, &matrix);
  cairo_save(m_cairo);
  cairo_set_source(m_cairo, pattern);
  cairo_rectangle(m_cairo, box.x, box.y, box.width, box.height);
  cairo_fill(m_cairo);
  cairo_restore(m_cairo);
  cairo_pattern_destroy(pattern);
}
