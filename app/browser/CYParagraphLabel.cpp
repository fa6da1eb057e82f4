#include "app/browser/CYParagraphLabel.h"

#include <pango/pangocairo.h>

#include <cmath>

#include "foundation/ZString.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UITextLayout.h"

ZSmartPtr<CYParagraphLabel> CYParagraphLabel::create(double lineSpacing) {
  return ZSmartPtr<CYParagraphLabel>(new CYParagraphLabel(lineSpacing));
}

CYParagraphLabel::CYParagraphLabel(double lineSpacing) : UILabel({}), m_lineSpacing(lineSpacing) {
  setNumberOfLines(0);
}

ZSize CYParagraphLabel::sizeThatFits(const ZSize& size) const {
  if (!m_text || m_text->length() == 0) return {0, 0};
  if (size.width <= 0) return UILabel::sizeThatFits(size);
  UITextLayout layout(m_text.get(), m_font.get(), size.width, numberOfLines());
  pango_layout_set_spacing(layout.layout(), static_cast<int>(std::lround(m_lineSpacing * PANGO_SCALE)));
  const ZSize fitted = layout.size();
  return {std::ceil(fitted.width), std::ceil(fitted.height)};
}

void CYParagraphLabel::drawContent(UIDrawContext& context) const {
  const ZRect box = bounds();
  if (!m_text || !m_font || box.width <= 0) return;
  UITextLayout layout(m_text.get(), m_font.get(), box.width, numberOfLines());
  PangoLayout* pango = layout.layout();
  pango_layout_set_spacing(pango, static_cast<int>(std::lround(m_lineSpacing * PANGO_SCALE)));
  switch (textAlignment()) {
    case UITextAlignment::kCenter: pango_layout_set_alignment(pango, PANGO_ALIGN_CENTER); break;
    case UITextAlignment::kRight: pango_layout_set_alignment(pango, PANGO_ALIGN_RIGHT); break;
    default: pango_layout_set_alignment(pango, PANGO_ALIGN_LEFT); break;
  }
  const ZSize size = layout.size();
  const UIColorComponents colour = m_textColor ? m_textColor->components() : UIColorComponents{};
  cairo_t* cairo = context.cairo();
  cairo_save(cairo);
  cairo_rectangle(cairo, box.x, box.y, box.width, box.height);
  cairo_clip(cairo);
  cairo_set_source_rgba(cairo, colour.red, colour.green, colour.blue, colour.alpha);
  cairo_move_to(cairo, box.x, box.y + std::floor((box.height - size.height) / 2));
  pango_cairo_update_context(cairo, pango_layout_get_context(pango));
  pango_layout_context_changed(pango);
  pango_cairo_show_layout(cairo, pango);
  cairo_restore(cairo);
}
