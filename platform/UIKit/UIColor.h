#pragma once
// Colours as the screens name them. A plain colour holds its components; a
// system colour is dynamic and answers with its light or dark variant,
// whichever the process's appearance is at the moment it is drawn or read.

#include <cstdint>

#include "platform/UIKit/UIObject.h"

// Straight-alpha components, each 0 to 1.
struct UIColorComponents {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 0;
  friend constexpr bool operator==(const UIColorComponents&, const UIColorComponents&) = default;
};

class UIColor final : public UIObject {
 public:
  static constexpr char kClassName[] = "UIColor";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIColor, UIObject>(this, name); }

  static ZSmartPtr<UIColor> create(double red, double green, double blue, double alpha);
  static ZSmartPtr<UIColor> colorWithWhite(double white, double alpha);
  // A colour that follows the appearance.
  static ZSmartPtr<UIColor> dynamicColor(const UIColorComponents& light, const UIColorComponents& dark);

  static ZSmartPtr<UIColor> clearColor();
  static ZSmartPtr<UIColor> whiteColor();
  static ZSmartPtr<UIColor> blackColor();
  static ZSmartPtr<UIColor> grayColor();
  static ZSmartPtr<UIColor> lightGrayColor();
  static ZSmartPtr<UIColor> redColor();
  // Dynamic system colours.
  static ZSmartPtr<UIColor> systemRedColor();
  static ZSmartPtr<UIColor> systemBlueColor();
  static ZSmartPtr<UIColor> systemGreenColor();
  static ZSmartPtr<UIColor> systemGrayColor();
  static ZSmartPtr<UIColor> labelColor();
  static ZSmartPtr<UIColor> secondaryLabelColor();
  static ZSmartPtr<UIColor> placeholderTextColor();
  static ZSmartPtr<UIColor> separatorColor();
  static ZSmartPtr<UIColor> systemBackgroundColor();
  static ZSmartPtr<UIColor> systemGroupedBackgroundColor();
  static ZSmartPtr<UIColor> secondarySystemGroupedBackgroundColor();
  static ZSmartPtr<UIColor> systemFillColor();

  // The process's appearance, which dynamic colours follow; light at start.
  static void setDarkAppearance(bool dark) noexcept;
  static bool isDarkAppearance() noexcept;

  // The components under the current appearance.
  UIColorComponents components() const noexcept;
  bool isDynamic() const noexcept { return m_dynamic; }
  // The same colour with another alpha, dynamic still when this one is.
  ZSmartPtr<UIColor> colorWithAlpha(double alpha) const;
  // A colour with the same components under both appearances.
  bool isEqual(const ZObject* other) const override;

 private:
  UIColor(const UIColorComponents& light, const UIColorComponents& dark, bool dynamic)
      : m_light(light), m_dark(dark), m_dynamic(dynamic) {}

  const UIColorComponents m_light;
  const UIColorComponents m_dark;
  const bool m_dynamic;
};
