#include "platform/UIKit/UIActivityIndicatorView.h"

#include <cmath>
#include <numbers>

#include "platform/UIKit/UIDrawContext.h"

namespace {

constexpr int kSpokes = 12;

}  // namespace

ZSmartPtr<UIActivityIndicatorView> UIActivityIndicatorView::create(UIActivityIndicatorViewStyle style) {
  const double side = style == UIActivityIndicatorViewStyle::kWhiteLarge ? 37 : 20;
  return ZSmartPtr<UIActivityIndicatorView>(new UIActivityIndicatorView(style, {0, 0, side, side}));
}

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style, const ZRect& frame)
    : UIView(frame),
      m_style(style),
      m_color(style == UIActivityIndicatorViewStyle::kGray ? UIColor::grayColor() : UIColor::whiteColor()) {
  setUserInteractionEnabled(false);
  setHidden(true);
}

void UIActivityIndicatorView::setColor(UIColor* color) {
  if (color) m_color.reset(color);
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
  m_hidesWhenStopped = hides;
  setHidden(hides && !m_animating);
}

void UIActivityIndicatorView::startAnimating() {
  m_animating = true;
  setHidden(false);
}

void UIActivityIndicatorView::stopAnimating() {
  m_animating = false;
  if (m_hidesWhenStopped) setHidden(true);
}

void UIActivityIndicatorView::drawContent(UIDrawContext& context) const {
  const ZRect b = bounds();
  const double radius = std::min(b.width, b.height) / 2;
  const ZPoint middle{b.x + b.width / 2, b.y + b.height / 2};
  const UIColorComponents c = m_color->components();
  for (int i = 0; i < kSpokes; ++i) {
    const double angle = 2 * std::numbers::pi * i / kSpokes;
    const double dx = std::sin(angle);
    const double dy = -std::cos(angle);
    // The spokes fade round the circle, the first the strongest.
    const ZSmartPtr<UIColor> spoke = UIColor::create(c.red, c.green, c.blue, c.alpha * (1 - 0.07 * i));
    context.drawLine({middle.x + dx * radius * 0.45, middle.y + dy * radius * 0.45},
                     {middle.x + dx * radius * 0.9, middle.y + dy * radius * 0.9}, radius * 0.16, spoke.get());
  }
}
