#include "platform/UIKit/UITextView.h"

#include <algorithm>
#include <cmath>

#include "foundation/ZString.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIFont.h"

namespace {
constexpr double kTextViewFontSize = 12;
}  // namespace

ZSmartPtr<UITextView> UITextView::create(const ZRect& frame) { return ZSmartPtr<UITextView>(new UITextView(frame)); }

UITextView::UITextView(const ZRect& frame) : UIView(frame), UITextHolder(kTextViewFontSize) {
  setBackgroundColor(UIColor::systemBackgroundColor().get());
}

void UITextView::textWasSet() {
  m_selection = {m_text->length(), 0};
  setNeedsLayout();
}

void UITextView::setSelectedRange(ZRange range) { m_selection = ui_text::wholeCharacters(m_text.get(), range); }

bool UITextView::becomeFirstResponder() {
  if (m_editing) return true;
  if (!canBecomeFirstResponder() || !responderWindow()) return false;
  const ZSmartPtr<UITextView> held(this);
  const ZSmartPtr<MUITextViewDelegate> delegate = this->delegate();
  if (delegate && !delegate->textViewShouldBeginEditing(this)) return false;
  if (!UIView::becomeFirstResponder()) return false;
  m_editing = true;
  if (delegate) delegate->textViewDidBeginEditing(this);
  return true;
}

bool UITextView::resignFirstResponder() {
  if (!m_editing) return UIView::resignFirstResponder();
  const ZSmartPtr<UITextView> held(this);
  const ZSmartPtr<MUITextViewDelegate> delegate = this->delegate();
  if (delegate && !delegate->textViewShouldEndEditing(this)) return false;
  m_editing = false;
  UIView::resignFirstResponder();
  if (delegate) delegate->textViewDidEndEditing(this);
  return true;
}

bool UITextView::edit(const ui_text::Edit& change) {
  if (!m_editing || (change.range.length == 0 && change.replacement->length() == 0)) return false;
  const ZSmartPtr<UITextView> held(this);
  const ZSmartPtr<MUITextViewDelegate> delegate = this->delegate();
  if (delegate && !delegate->shouldChangeTextInRange(this, change.range, change.replacement.get())) return false;
  m_text = ui_text::apply(m_text.get(), change, &m_selection);
  // A view of fitted height grows or shrinks with its text.
  if (superview()) superview()->setNeedsLayout();
  if (delegate) delegate->textViewDidChange(this);
  return true;
}

bool UITextView::insertText(const ZString* text) {
  return text && edit(ui_text::insertion(m_text.get(), m_selection, text));
}

bool UITextView::deleteBackward() { return edit(ui_text::backspace(m_text.get(), m_selection)); }

ZSize UITextView::sizeThatFits(const ZSize& size) const {
  if (m_scrollEnabled) return {frame().width, frame().height};
  const double inner = std::max(1.0, size.width - kTextInsets.left - kTextInsets.right);
  const double lines = m_text->length() > 0 ? m_font->sizeOfText(m_text.get(), inner, 0).height : m_font->lineHeight();
  return {size.width, std::ceil(lines + kTextInsets.top + kTextInsets.bottom)};
}

void UITextView::drawContent(UIDrawContext& context) const {
  const ZRect box = kTextInsets.inset(bounds());
  const double high = m_font->sizeOfText(m_text.get(), box.width, 0).height;
  // Top-aligned: the box is the text's own height.
  context.drawText(m_text.get(), m_font.get(), m_textColor.get(), {box.x, box.y, box.width, high},
                   UITextAlignment::kLeft, 0);
}
