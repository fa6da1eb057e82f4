#include "platform/UIKit/UIColor.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<bool> s_dark{false};

constexpr double clamp01(double value) { return value != value ? 0 : std::clamp(value, 0.0, 1.0); }

constexpr UIColorComponents rgb(int red, int green, int blue, double alpha = 1) {
  return {red / 255.0, green / 255.0, blue / 255.0, alpha};
}

// Made once and kept for the process: the shared colours are never freed.
UIColor* keep(ZSmartPtr<UIColor> color) { return color.detach(); }

}  // namespace

ZSmartPtr<UIColor> UIColor::create(double red, double green, double blue, double alpha) {
  const UIColorComponents components{clamp01(red), clamp01(green), clamp01(blue), clamp01(alpha)};
  return ZSmartPtr<UIColor>(new UIColor(components, components, false));
}

ZSmartPtr<UIColor> UIColor::colorWithWhite(double white, double alpha) { return create(white, white, white, alpha); }

ZSmartPtr<UIColor> UIColor::dynamicColor(const UIColorComponents& light, const UIColorComponents& dark) {
  auto clamped = [](const UIColorComponents& c) {
    return UIColorComponents{clamp01(c.red), clamp01(c.green), clamp01(c.blue), clamp01(c.alpha)};
  };
  return ZSmartPtr<UIColor>(new UIColor(clamped(light), clamped(dark), true));
}

ZSmartPtr<UIColor> UIColor::clearColor() {
  static UIColor* const color = keep(create(0, 0, 0, 0));
  return ZSmartPtr<UIColor>(color);
}

ZSmartPtr<UIColor> UIColor::whiteColor() {
  static UIColor* const color = keep(create(1, 1, 1, 1));
  return ZSmartPtr<UIColor>(color);
}

ZSmartPtr<UIColor> UIColor::blackColor() {
  static UIColor* const color = keep(create(0, 0, 0, 1));
  return ZSmartPtr<UIColor>(color);
}

ZSmartPtr<UIColor> UIColor::grayColor() {
  static UIColor* const color = keep(create(0.5, 0.5, 0.5, 1));
  return ZSmartPtr<UIColor>(color);
}

ZSmartPtr<UIColor> UIColor::lightGrayColor() {
  static UIColor* const color = keep(create(2 / 3.0, 2 / 3.0, 2 / 3.0, 1));
  return ZSmartPtr<UIColor>(color);
}

ZSmartPtr<UIColor> UIColor::redColor() {
  static UIColor* const color = keep(create(1, 0, 0, 1));
  return ZSmartPtr<UIColor>(color);
}

ZSmartPtr<UIColor> UIColor::systemRedColor() {
  static UIColor* const color = keep(dynamicColor(rgb(255, 59, 48), rgb(255, 69, 58)));
  return ZSmartPtr<UIColor>(color);
}

ZSmartPtr<UIColor> UIColor::systemBlueColor() {
  static UIColor* const color = keep(dynamicColor(rgb(0, 122, 255), rgb(10, 132, 255)));
  return ZSmartPtr<UIColor>(color);
}

ZSmartPtr<UIColor> UIColor::systemGreenColor() {
  static UIColor* const color = keep(dynamicColor(rgb(52, 199, 89), rgb(48, 209, 88)));
  return ZSmartPtr<UIColor>(color);
}

ZSmartPtr<UIColor> UIColor::systemGrayColor() {
  static UIColor* const color = keep(dynamicColor(rgb(142, 142, 147), rgb(142, 142, 147)));
  return ZSmartPtr<UIColor>(color);
}

ZSmartPtr<UIColor> UIColor::labelColor() {
  static UIColor* const color = keep(dynamicColor(rgb(0, 0, 0), rgb(255, 255, 255)));
  return ZSmartPtr<UIColor>(color);
}

ZSmartPtr<UIColor> UIColor::secondaryLabelColor() {
  static UIColor* const color = keep(dynamicColor(rgb(60, 60, 67, 0.6), rgb(235, 235, 245, 0.6)));
  return ZSmartPtr<UIColor>(color);
}

ZSmartPtr<UIColor> UIColor::placeholderTextColor() {
  static UIColor* const color = keep(dynamicColor(rgb(60, 60, 67, 0.3), rgb(235, 235, 245, 0.3)));
  return ZSmartPtr<UIColor>(color);
}

ZSmartPtr<UIColor> UIColor::separatorColor() {
  static UIColor* const color = keep(dynamicColor(rgb(60, 60, 67, 0.29), rgb(84, 84, 88, 0.6)));
  return ZSmartPtr<UIColor>(color);
}

ZSmartPtr<UIColor> UIColor::systemBackgroundColor() {
  static UIColor* const color = keep(dynamicColor(rgb(255, 255, 255), rgb(0, 0, 0)));
  return ZSmartPtr<UIColor>(color);
}

ZSmartPtr<UIColor> UIColor::systemGroupedBackgroundColor() {
  static UIColor* const color = keep(dynamicColor(rgb(242, 242, 247), rgb(0, 0, 0)));
  return ZSmartPtr<UIColor>(color);
}

ZSmartPtr<UIColor> UIColor::secondarySystemGroupedBackgroundColor() {
  static UIColor* const color = keep(dynamicColor(rgb(255, 255, 255), rgb(28, 28, 30)));
  return ZSmartPtr<UIColor>(color);
}

ZSmartPtr<UIColor> UIColor::systemFillColor() {
  static UIColor* const color = keep(dynamicColor(rgb(120, 120, 128, 0.2), rgb(120, 120, 128, 0.36)));
  return ZSmartPtr<UIColor>(color);
}

void UIColor::setDarkAppearance(bool dark) noexcept { s_dark.store(dark, std::memory_order_relaxed); }

bool UIColor::isDarkAppearance() noexcept { return s_dark.load(std::memory_order_relaxed); }

UIColorComponents UIColor::components() const noexcept { return m_dynamic && isDarkAppearance() ? m_dark : m_light; }

ZSmartPtr<UIColor> UIColor::colorWithAlpha(double alpha) const {
  UIColorComponents light = m_light;
  UIColorComponents dark = m_dark;
  light.alpha = dark.alpha = clamp01(alpha);
  return ZSmartPtr<UIColor>(new UIColor(light, dark, m_dynamic));
}

bool UIColor::isEqual(const ZObject* other) const {
  if (other == this) return true;
  const auto* color = other ? static_cast<const UIColor*>(const_cast<ZObject*>(other)->castTo(kClassName)) : nullptr;
  return color && color->m_light == m_light && color->m_dark == m_dark;
}
