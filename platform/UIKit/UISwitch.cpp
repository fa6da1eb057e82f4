#include "platform/UIKit/UISwitch.h"

#include <algorithm>
#include <cmath>

#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIDrawContext.h"

namespace {
constexpr double kThumbInset = 2;
constexpr double kTrackHeight = 4;
constexpr double kThumbRadius = 14;
}  // namespace

ZSmartPtr<UISwitch> UISwitch::create(const ZRect& frame) { return ZSmartPtr<UISwitch>(new UISwitch(frame)); }

UISwitch::UISwitch(const ZRect& frame) : UIControl({frame.x, frame.y, kSize.width, kSize.height}) {}

void UISwitch::setFrame(const ZRect& frame) { UIControl::setFrame({frame.x, frame.y, kSize.width, kSize.height}); }

void UISwitch::setOn(bool on, bool) { m_on = on; }

void UISwitch::setOnTintColor(UIColor* color) { m_onTint.reset(color); }

void UISwitch::endTracking(ZPoint) {
  // A tap inside toggles; the value-changed goes before the touch-up.
  if (!isTouchInside()) return;
  m_on = !m_on;
  sendActionsForControlEvents(kUIControlEventValueChanged);
}

void UISwitch::drawContent(UIDrawContext& context) const {
  const ZRect box{0, 0, kSize.width, kSize.height};
  const ZSmartPtr<UIColor> track =
      m_on ? (m_onTint ? m_onTint : UIColor::systemGreenColor()) : UIColor::systemFillColor();
  context.fillRoundedRect(box, kSize.height / 2, track.get());
  const double thumb = kSize.height - 2 * kThumbInset;
  const double x = m_on ? kSize.width - kThumbInset - thumb : kThumbInset;
  context.fillEllipse({x, kThumbInset, thumb, thumb}, UIColor::whiteColor().get());
  if (!isEnabled()) context.fillRoundedRect(box, kSize.height / 2, UIColor::whiteColor()->colorWithAlpha(0.5).get());
}

ZSmartPtr<UISlider> UISlider::create(const ZRect& frame) { return ZSmartPtr<UISlider>(new UISlider(frame)); }

void UISlider::setValue(float value, bool) {
  m_value = std::isnan(value) ? m_minimum : std::clamp(value, m_minimum, m_maximum);
}

void UISlider::setMinimumValue(float minimum) {
  if (std::isnan(minimum)) return;
  m_minimum = minimum;
  m_maximum = std::max(m_maximum, minimum);
  setValue(m_value);
}

void UISlider::setMaximumValue(float maximum) {
  if (std::isnan(maximum)) return;
  m_maximum = maximum;
  m_minimum = std::min(m_minimum, maximum);
  setValue(m_value);
}

bool UISlider::beginTracking(ZPoint point) {
  trackTo(point);
  return true;
}

bool UISlider::continueTracking(ZPoint point) {
  trackTo(point);
  return true;
}

double UISlider::thumbRadius() const { return std::min(kThumbRadius, bounds().height / 2); }

void UISlider::trackTo(ZPoint point) {
  const double radius = thumbRadius();
  const double travel = bounds().width - 2 * radius;
  const double fraction = travel > 0 ? std::clamp((point.x - radius) / travel, 0.0, 1.0) : 0;
  const float next = m_minimum + static_cast<float>(fraction) * (m_maximum - m_minimum);
  if (next == m_value) return;
  setValue(next);
  sendActionsForControlEvents(kUIControlEventValueChanged);
}

void UISlider::drawContent(UIDrawContext& context) const {
  const ZRect box = bounds();
  const double radius = thumbRadius();
  const double travel = std::max(0.0, box.width - 2 * radius);
  const double fraction = m_maximum > m_minimum ? (m_value - m_minimum) / (m_maximum - m_minimum) : 0;
  const double thumbX = radius + travel * fraction;
  const double middle = box.height / 2;
  context.fillRoundedRect({radius, middle - kTrackHeight / 2, travel, kTrackHeight}, kTrackHeight / 2,
                          UIColor::systemFillColor().get());
  context.fillRoundedRect({radius, middle - kTrackHeight / 2, thumbX - radius, kTrackHeight}, kTrackHeight / 2,
                          UIColor::systemBlueColor().get());
  // A grey rim keeps the white thumb visible on a white row.
  context.fillEllipse({thumbX - radius, middle - radius, 2 * radius, 2 * radius},
                      UIColor::systemGrayColor()->colorWithAlpha(0.4).get());
  context.fillEllipse({thumbX - radius + 1, middle - radius + 1, 2 * radius - 2, 2 * radius - 2},
                      UIColor::whiteColor().get());
}
