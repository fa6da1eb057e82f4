#include "platform/UIKit/UILabel.h"

#include <cmath>

#include "foundation/ZString.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIFont.h"

ZSmartPtr<UILabel> UILabel::create(const ZRect& frame) { return ZSmartPtr<UILabel>(new UILabel(frame)); }

UILabel::UILabel(const ZRect& frame) : UIView(frame), UITextHolder(UIFont::kLabelFontSize) {
  setUserInteractionEnabled(false);
}

ZSmartPtr<UIFont> UILabel::fontForDrawing() const {
  if (!m_adjustsFontSize || m_numberOfLines != 1) return m_font;
  const double minimum = m_minimumFontSize > 0 ? m_minimumFontSize : m_font->pointSize() * m_minimumScaleFactor;
  return m_font->shrunkToFit(m_text.get(), bounds().width, minimum);
}

ZSize UILabel::sizeThatFits(const ZSize& size) const {
  const double width = m_numberOfLines == 1 ? 0 : size.width;
  return m_font->sizeOfText(m_text.get(), width, m_numberOfLines);
}

void UILabel::drawContent(UIDrawContext& context) const {
  const ZSmartPtr<UIFont> font = fontForDrawing();
  const ZSmartPtr<UIColor> color = m_enabled ? m_textColor : UIColor::systemGrayColor();
  if (m_shadowColor) {
    const ZRect box = bounds();
    const ZRect moved{box.x + m_shadowOffset.width, box.y + m_shadowOffset.height, box.width, box.height};
    context.drawText(m_text.get(), font.get(), m_shadowColor.get(), moved, m_alignment, m_numberOfLines);
  }
  context.drawText(m_text.get(), font.get(), color.get(), bounds(), m_alignment, m_numberOfLines);
}
