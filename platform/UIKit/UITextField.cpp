#include "platform/UIKit/UITextField.h"

#include <algorithm>

#include "foundation/ZString.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UIPasteboard.h"

namespace {

constexpr double kFieldFontSize = 17;
constexpr double kBorderInset = 7;
constexpr double kClearButtonSize = 19;
constexpr double kClearButtonGap = 6;
constexpr char16_t kBullet = 0x25CF;

ZSmartPtr<ZString> copyOrEmpty(const ZString* text) {
  return text ? text->substringFromIndex(0) : ZString::createWithUTF8String("");
}

}  // namespace

ZSmartPtr<UITextField> UITextField::create(const ZRect& frame) {
  return ZSmartPtr<UITextField>(new UITextField(frame));
}

UITextField::UITextField(const ZRect& frame)
    : UIControl(frame), UITextHolder(kFieldFontSize), m_placeholder(ZString::createWithUTF8String("")) {}

void UITextField::textWasSet() { m_selection = {m_text->length(), 0}; }

void UITextField::setPlaceholder(const ZString* placeholder) { m_placeholder = copyOrEmpty(placeholder); }

void UITextField::setSelectedRange(ZRange range) { m_selection = ui_text::wholeCharacters(m_text.get(), range); }

bool UITextField::isClearButtonVisible() const {
  if (m_text->length() == 0) return false;
  switch (m_clearButtonMode) {
    case UITextFieldViewMode::kNever: return false;
    case UITextFieldViewMode::kWhileEditing: return m_editing;
    case UITextFieldViewMode::kUnlessEditing: return !m_editing;
    case UITextFieldViewMode::kAlways: return true;
  }
  return false;
}

ZSmartPtr<UIFont> UITextField::fontForDrawing() const {
  if (!m_adjustsFontSize) return m_font;
  return m_font->shrunkToFit(displayedText().get(), textRect().width, m_minimumFontSize);
}

ZSmartPtr<ZString> UITextField::displayedText() const {
  if (!m_secure) return m_text;
  const std::u16string bullets(static_cast<size_t>(m_text->length()), kBullet);
  return ZString::createWithBytes(bullets.data(), bullets.size() * sizeof(char16_t), kZStringEncodingUTF16LE);
}

bool UITextField::becomeFirstResponder() {
  if (m_editing) return true;
  if (!canBecomeFirstResponder() || !responderWindow()) return false;
  const ZSmartPtr<UITextField> held(this);
  const ZSmartPtr<MUITextFieldDelegate> delegate = this->delegate();
  if (delegate && !delegate->textFieldShouldBeginEditing(this)) return false;
  if (!UIControl::becomeFirstResponder()) return false;
  m_editing = true;
  if (m_clearsOnBeginEditing) clear();
  m_selection = {m_text->length(), 0};
  sendActionsForControlEvents(kUIControlEventEditingDidBegin);
  if (delegate) delegate->textFieldDidBeginEditing(this);
  return true;
}

bool UITextField::resignFirstResponder() {
  if (!m_editing) return UIControl::resignFirstResponder();
  const ZSmartPtr<UITextField> held(this);
  const ZSmartPtr<MUITextFieldDelegate> delegate = this->delegate();
  if (delegate && !delegate->textFieldShouldEndEditing(this)) return false;
  m_editing = false;
  UIControl::resignFirstResponder();
  sendActionsForControlEvents(kUIControlEventEditingDidEnd);
  if (delegate) delegate->textFieldDidEndEditing(this);
  return true;
}

bool UITextField::edit(const ui_text::Edit& change) {
  if (!m_editing || (change.range.length == 0 && change.replacement->length() == 0)) return false;
  const ZSmartPtr<UITextField> held(this);
  if (const ZSmartPtr<MUITextFieldDelegate> delegate = this->delegate())
    if (!delegate->shouldChangeCharactersInRange(this, change.range, change.replacement.get())) return false;
  // The delegate may have changed the text itself; the range is kept to it.
  m_text = ui_text::apply(m_text.get(), change, &m_selection);
  sendActionsForControlEvents(kUIControlEventEditingChanged);
  return true;
}

bool UITextField::insertText(const ZString* text) {
  return text && edit(ui_text::insertion(m_text.get(), m_selection, text));
}

bool UITextField::insertTextUTF8(const char* text) {
  return insertText(ZString::createWithUTF8String(text ? text : "").get());
}

bool UITextField::deleteBackward() { return edit(ui_text::backspace(m_text.get(), m_selection)); }

bool UITextField::paste() {
  const ZSmartPtr<ZString> pasted = UIPasteboard::generalPasteboard()->string();
  return pasted && insertText(pasted.get());
}

bool UITextField::clear() {
  const ZSmartPtr<UITextField> held(this);
  if (const ZSmartPtr<MUITextFieldDelegate> delegate = this->delegate())
    if (!delegate->textFieldShouldClear(this)) return false;
  m_text = ZString::createWithUTF8String("");
  m_selection = {0, 0};
  return true;
}

bool UITextField::tapClearButton() {
  if (!isClearButtonVisible() || !isEnabled()) return false;
  if (!m_editing && !becomeFirstResponder()) return false;
  if (!clear()) return false;
  sendActionsForControlEvents(kUIControlEventEditingChanged);
  return true;
}

bool UITextField::pressReturn() {
  if (!m_editing) return false;
  const ZSmartPtr<UITextField> held(this);
  if (const ZSmartPtr<MUITextFieldDelegate> delegate = this->delegate())
    if (!delegate->textFieldShouldReturn(this)) return false;
  sendActionsForControlEvents(kUIControlEventEditingDidEndOnExit);
  return true;
}

ZRect UITextField::textRect() const {
  ZRect box = bounds();
  if (m_borderStyle != UITextBorderStyle::kNone) box = UIEdgeInsets{0, kBorderInset, 0, kBorderInset}.inset(box);
  if (isClearButtonVisible()) box.width -= kClearButtonSize + kClearButtonGap;
  return box;
}

ZSize UITextField::sizeThatFits(const ZSize&) const {
  const ZSmartPtr<ZString> shown = m_text->length() > 0 ? displayedText() : m_placeholder;
  const ZSize size = m_font->sizeOfText(shown.get());
  const double border = m_borderStyle == UITextBorderStyle::kNone ? 0 : 2 * kBorderInset;
  return {size.width + border,
          std::max(size.height, m_font->sizeOfText(ZString::createWithUTF8String("Hg").get()).height) + border / 2};
}

void UITextField::drawContent(UIDrawContext& context) const {
  const ZRect b = bounds();
  switch (m_borderStyle) {
    case UITextBorderStyle::kNone: break;
    case UITextBorderStyle::kLine:
    case UITextBorderStyle::kBezel: context.strokeRect(b, 1, UIColor::separatorColor().get()); break;
    case UITextBorderStyle::kRoundedRect:
      context.fillRoundedRect(b, 5, UIColor::systemBackgroundColor().get());
      context.strokeRoundedRect(b, 5, 1, UIColor::separatorColor().get());
      break;
  }
  const ZRect box = textRect();
  if (m_text->length() > 0) {
    const ZSmartPtr<UIColor> color = isEnabled() ? m_textColor : UIColor::systemGrayColor();
    context.drawText(displayedText().get(), fontForDrawing().get(), color.get(), box, m_alignment);
  } else {
    context.drawText(m_placeholder.get(), m_font.get(), UIColor::placeholderTextColor().get(), box, m_alignment);
  }
  if (isClearButtonVisible()) {
    const double x = box.x + box.width + kClearButtonGap;
    context.fillEllipse({x, (b.height - kClearButtonSize) / 2, kClearButtonSize, kClearButtonSize},
                        UIColor::systemGrayColor().get());
  }
}
