#include "platform/UIKit/UITextLayout.h"

#include <pango/pangocairo.h>

#include "foundation/ZString.h"
#include "platform/CoreText/ZTextEngine.h"
#include "platform/UIKit/UIFont.h"

UITextLayout::UITextLayout(const ZString* text, const UIFont* font, double maxWidth, int64_t maxLines)
    : m_lock(ZTextEngine::mutex()), m_context(ZTextEngine::createContext()), m_layout(pango_layout_new(m_context)) {
  if (font) pango_layout_set_font_description(m_layout, font->pangoDescription());
  const std::string utf8 = ZTextEngine::utf8(text);
  pango_layout_set_text(m_layout, utf8.data(), static_cast<int>(utf8.size()));
  if (maxWidth > 0) {
    pango_layout_set_width(m_layout, ZTextEngine::pangoWidth(maxWidth));
    pango_layout_set_wrap(m_layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(m_layout, PANGO_ELLIPSIZE_END);
    // A negative height counts lines; -1 is one line, as Pango reads it.
    pango_layout_set_height(m_layout,
                            maxLines > 0 ? -static_cast<int>(std::min<int64_t>(maxLines, 1 << 20)) : 0x7FFFFFFF);
  } else if (maxLines == 1) {
    pango_layout_set_single_paragraph_mode(m_layout, TRUE);
  }
}

UITextLayout::~UITextLayout() {
  g_object_unref(m_layout);
  g_object_unref(m_context);
}

ZSize UITextLayout::size() const {
  PangoRectangle logical{};
  pango_layout_get_extents(m_layout, nullptr, &logical);
  return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
}
