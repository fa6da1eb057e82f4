#include "platform/UIKit/UIColor.h"

ZSmartPtr<UIColor> UIColor::create(double red, double green, double blue, double alpha) {
  return ZSmartPtr<UIColor>(new UIColor({red, green, blue, alpha}));
}

ZSmartPtr<UIColor> UIColor::clearColor() { return create(0, 0, 0, 0); }
ZSmartPtr<UIColor> UIColor::whiteColor() { return create(1, 1, 1, 1); }
ZSmartPtr<UIColor> UIColor::blackColor() { return create(0, 0, 0, 1); }

bool UIColor::isEqual(const ZObject* other) const {
  if (other == this) return true;
  const auto* color = other ? static_cast<const UIColor*>(const_cast<ZObject*>(other)->castTo(kClassName)) : nullptr;
  return color && color->components() == components();
}
