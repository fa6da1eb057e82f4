#pragma once
// A colour as views hold it: red, green, blue and alpha from 0 to 1. Kept to
// the components and a few named colours; a colour that changes with the
// appearance derives from it and answers its components for the current one.

#include "platform/UIKit/UIObject.h"

struct UIColorComponents {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 0;
  friend constexpr bool operator==(const UIColorComponents&, const UIColorComponents&) = default;
};

class UIColor : public UIObject {
 public:
  static constexpr char kClassName[] = "UIColor";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIColor, UIObject>(this, name); }

  static ZSmartPtr<UIColor> create(double red, double green, double blue, double alpha);
  static ZSmartPtr<UIColor> clearColor();
  static ZSmartPtr<UIColor> whiteColor();
  static ZSmartPtr<UIColor> blackColor();

  virtual UIColorComponents components() const { return m_components; }
  bool isEqual(const ZObject* other) const override;

 protected:
  explicit UIColor(const UIColorComponents& components) : m_components(components) {}

 private:
  const UIColorComponents m_components;
};
