#pragma once
// What the views that show a text share: the text (never null; a copy of
// what was given, so a mutable text changed later does not show), its font
// and its colour, each set back to the view's default when set to null.
// Text set this way tells no delegate; the view follows it in textWasSet.

#include "foundation/ZSmartPtr.h"

class UIColor;
class UIFont;
class ZString;

class UITextHolder {
 public:
  ZSmartPtr<ZString> text() const { return m_text; }
  void setText(const ZString* text);
  void setTextUTF8(const char* text);
  // The system font of the view's default size unless set.
  UIFont* font() const { return m_font.get(); }
  void setFont(UIFont* font);
  // The label colour unless set.
  UIColor* textColor() const { return m_textColor.get(); }
  void setTextColor(UIColor* color);

 protected:
  explicit UITextHolder(double defaultFontSize);
  ~UITextHolder();

  virtual void textWasSet() {}

  ZSmartPtr<ZString> m_text;
  ZSmartPtr<UIFont> m_font;
  ZSmartPtr<UIColor> m_textColor;

 private:
  const double m_defaultFontSize;
};
