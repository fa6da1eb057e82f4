#include "platform/UIKit/UIToolbar.h"

#include "platform/UIKit/UIDrawContext.h"

ZSmartPtr<UIToolbar> UIToolbar::create(const ZRect& frame) { return ZSmartPtr<UIToolbar>(new UIToolbar(frame)); }

void UIToolbar::drawContent(UIDrawContext& context) const {
  const ZRect b = bounds();
  const ZSmartPtr<UIColor> bar = m_barTintColor ? m_barTintColor : UIColor::create(0.97, 0.97, 0.97, 1);
  const UIColorComponents c = bar->components();
  const ZSmartPtr<UIColor> shown = m_translucent ? UIColor::create(c.red, c.green, c.blue, c.alpha * 0.85) : bar;
  context.fillRect(b, shown.get());
  context.drawLine({b.x, b.y + 0.25}, {b.x + b.width, b.y + 0.25}, 0.5, UIColor::separatorColor().get());
}
