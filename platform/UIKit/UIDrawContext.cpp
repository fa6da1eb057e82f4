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

void UIDrawContext::drawImagePiece(const UIImage* image, const ZRect& source, const ZRect& box, const UIColor* tint) {
  if (source.width <= 0 || source.height <= 0 || box.width <= 0 || box.height <= 0) return;
  // A piece of its own, padded at its edges, so that stretching it takes
  // nothing from the pieces beside it.
  cairo_surface_t* piece =
      cairo_surface_create_for_rectangle(image->surface(), source.x, source.y, source.width, source.height);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(piece);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_matrix_t matrix;
  cairo_matrix_init_scale(&matrix, source.width / box.width, source.height / box.height);
  cairo_matrix_translate(&matrix, -box.x, -box.y);
  cairo_pattern_set_matrix(pattern, &matrix);
  cairo_save(m_cairo);
  cairo_rectangle(m_cairo, box.x, box.y, box.width, box.height);
  cairo_clip(m_cairo);
  if (image->isTemplate()) {
    setColor(tint);
    cairo_mask(m_cairo, pattern);
  } else {
    cairo_set_source(m_cairo, pattern);
    cairo_paint(m_cairo);
  }
  cairo_restore(m_cairo);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(piece);
}

void UIDrawContext::drawImage(const UIImage* image, const ZRect& box, const UIColor* tint) {
  if (!image || box.width <= 0 || box.height <= 0) return;
  const double pixelsWide = cairo_image_surface_get_width(image->surface());
  const double pixelsHigh = cairo_image_surface_get_height(image->surface());
  if (pixelsWide <= 0 || pixelsHigh <= 0) return;
  const ZSmartPtr<UIColor> blue = tint || !image->isTemplate() ? nullptr : UIColor::systemBlueColor();
  if (!tint) tint = blue.get();
  const UIEdgeInsets caps = image->capInsets();
  if (caps == UIEdgeInsets{} && !image->isTemplate()) {
    cairo_save(m_cairo);
    cairo_translate(m_cairo, box.x, box.y);
    cairo_scale(m_cairo, box.width / pixelsWide, box.height / pixelsHigh);
    cairo_set_source_surface(m_cairo, image->surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(m_cairo), CAIRO_FILTER_BILINEAR);
    cairo_paint(m_cairo);
    cairo_restore(m_cairo);
    return;
  }
  if (caps == UIEdgeInsets{}) {
    drawImagePiece(image, {0, 0, pixelsWide, pixelsHigh}, box, tint);
    return;
  }
  // Caps wider than the image or the box shrink in proportion, so that
  // the pieces never overlap.
  const double scale = image->scale();
  auto fit = [](double first, double second, double room) {
    const double sum = first + second;
    return sum > room && sum > 0 ? room / sum : 1.0;
  };
  const double sourceX = fit(caps.left * scale, caps.right * scale, pixelsWide);
  const double sourceY = fit(caps.top * scale, caps.bottom * scale, pixelsHigh);
  const double boxX = fit(caps.left, caps.right, box.width);
  const double boxY = fit(caps.top, caps.bottom, box.height);
  const double source[2][4] = {{0, caps.left * scale * sourceX, pixelsWide - caps.right * scale * sourceX, pixelsWide},
                               {0, caps.top * scale * sourceY, pixelsHigh - caps.bottom * scale * sourceY, pixelsHigh}};
  // The inner edges fall on whole pixels, so that two pieces meeting there
  // cover it once rather than blending half of each over the background.
  auto onPixels = [this](double x, double y) {
    cairo_user_to_device(m_cairo, &x, &y);
    x = std::round(x);
    y = std::round(y);
    cairo_device_to_user(m_cairo, &x, &y);
    return ZPoint{x, y};
  };
  const ZPoint inner = onPixels(box.x + caps.left * boxX, box.y + caps.top * boxY);
  const ZPoint outer = onPixels(box.x + box.width - caps.right * boxX, box.y + box.height - caps.bottom * boxY);
  const double target[2][4] = {{box.x, inner.x, outer.x, box.x + box.width},
                               {box.y, inner.y, outer.y, box.y + box.height}};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      drawImagePiece(image,
                     {source[0][column], source[1][row], source[0][column + 1] - source[0][column],
                      source[1][row + 1] - source[1][row]},
                     {target[0][column], target[1][row], target[0][column + 1] - target[0][column],
                      target[1][row + 1] - target[1][row]},
                     tint);
    }
  }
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
