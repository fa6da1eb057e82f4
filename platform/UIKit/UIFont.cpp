#include "platform/UIKit/UIFont.h"

#include <algorithm>
#include <cmath>

#include <pango/pango.h>

#include "foundation/ZString.h"
#include "platform/UIKit/UITextLayout.h"

namespace {
// The family the pinned fonts and the font engine both resolve.
constexpr char kSystemFamily[] = "Helvetica";
constexpr double kShrinkStep = 0.5;
constexpr double kSmallestFont = 1;
}  // namespace

UIFont::UIFont(std::string family, double pointSize, bool bold)
    : m_family(std::move(family)), m_pointSize(pointSize), m_bold(bold), m_description(pango_font_description_new()) {
  pango_font_description_set_family(m_description, m_family.c_str());
  pango_font_description_set_weight(m_description, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(m_description, pointSize * PANGO_SCALE);
}

UIFont::~UIFont() { pango_font_description_free(m_description); }

ZSmartPtr<UIFont> UIFont::fontWithName(const char* family, double pointSize, bool bold) {
  // Pango keeps sizes in 22.10 fixed point.
  if (!family || !*family || !std::isfinite(pointSize) || pointSize <= 0 || pointSize > 4096) return nullptr;
  return ZSmartPtr<UIFont>(new UIFont(family, pointSize, bold));
}

ZSmartPtr<UIFont> UIFont::systemFontOfSize(double pointSize) { return fontWithName(kSystemFamily, pointSize); }

ZSmartPtr<UIFont> UIFont::boldSystemFontOfSize(double pointSize) {
  return fontWithName(kSystemFamily, pointSize, true);
}

ZSmartPtr<UIFont> UIFont::fontWithSize(double pointSize) const {
  return fontWithName(m_family.c_str(), pointSize, m_bold);
}

double UIFont::lineHeight() const {
  const ZSmartPtr<ZString> probe = ZString::createWithUTF8String("Hg");
  return UITextLayout(probe.get(), this, 0, 1).size().height;
}

ZSize UIFont::sizeOfText(const ZString* text, double maxWidth, int64_t maxLines) const {
  if (!text || text->length() == 0) return {0, 0};
  const ZSize size = UITextLayout(text, this, maxWidth, maxLines).size();
  return {std::ceil(size.width), std::ceil(size.height)};
}

ZSmartPtr<UIFont> UIFont::shrunkToFit(const ZString* text, double width, double minimumSize) const {
  ZSmartPtr<UIFont> font(const_cast<UIFont*>(this));
  if (width <= 0) return font;
  const double floor = std::max(kSmallestFont, minimumSize);
  while (font->sizeOfText(text).width > width && font->pointSize() - kShrinkStep >= floor)
    font = fontWithSize(font->pointSize() - kShrinkStep);
  return font;
}
