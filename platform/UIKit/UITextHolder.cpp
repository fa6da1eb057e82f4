#include "platform/UIKit/UITextHolder.h"

#include "foundation/ZString.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIFont.h"

UITextHolder::UITextHolder(double defaultFontSize)
    : m_text(ZString::createWithUTF8String("")),
      m_font(UIFont::systemFontOfSize(defaultFontSize)),
      m_textColor(UIColor::labelColor()),
      m_defaultFontSize(defaultFontSize) {}

UITextHolder::~UITextHolder() = default;

void UITextHolder::setText(const ZString* text) {
  m_text = text ? text->substringFromIndex(0) : ZString::createWithUTF8String("");
  textWasSet();
}

void UITextHolder::setTextUTF8(const char* text) { setText(ZString::createWithUTF8String(text ? text : "").get()); }

void UITextHolder::setFont(UIFont* font) {
  m_font = font ? ZSmartPtr<UIFont>(font) : UIFont::systemFontOfSize(m_defaultFontSize);
}

void UITextHolder::setTextColor(UIColor* color) {
  m_textColor = color ? ZSmartPtr<UIColor>(color) : UIColor::labelColor();
}
