// A text field's answer to the window's touches: focus and the caret.
#include <cmath>

#include "foundation/ZString.h"
#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UITextField.h"

void UITextField::touchesEnded(const UITouchSet& touches, UIEvent* event) {
  UITouch* touch = trackedTouchIn(touches);
  const ZPoint point = touch ? touch->locationInView(this) : ZPoint{};
  const bool tapped = touch && pointInside(point);
  const ZSmartPtr<UITextField> held(this);
  UIControl::touchesEnded(touches, event);
  if (!tapped || !becomeFirstResponder()) return;
  setSelectedRange({caretOffsetAt(point), 0});
}

int64_t UITextField::caretOffsetAt(ZPoint point) const {
  const ZSmartPtr<ZString> shown = displayedText();
  const int64_t length = shown->length();
  if (length == 0) return 0;
  const ZSmartPtr<UIFont> font = fontForDrawing();
  const ZRect box = textRect();
  auto widthTo = [&](int64_t offset) { return font->sizeOfText(shown->substringToIndex(offset).get()).width; };
  const double full = widthTo(length);
  double start = box.x;
  if (m_alignment == UITextAlignment::kCenter) start += (box.width - full) / 2;
  if (m_alignment == UITextAlignment::kRight) start += box.width - full;
  const double x = point.x - start;
  // Prefix widths grow with the offset: the last offset not past the point,
  // or the one after it when that is nearer.
  int64_t low = 0, high = length;
  while (low < high) {
    const int64_t middle = (low + high + 1) / 2;
    if (widthTo(middle) <= x)
      low = middle;
    else
      high = middle - 1;
  }
  if (low < length && std::abs(widthTo(low + 1) - x) < std::abs(x - widthTo(low))) ++low;
  return low;
}
