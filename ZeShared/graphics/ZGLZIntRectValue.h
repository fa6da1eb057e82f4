#pragma once
// An integer rectangle property value (x, y, width, height), fixed at
// creation. It does not animate: an animation holds the start value until it
// sets the end value.

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"

class ZGLZIntRectValue final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLZIntRectValue";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLZIntRectValue, ZObject>(this, name); }

  static ZSmartPtr<ZGLZIntRectValue> create(const ZIntRect& value) {
    return ZSmartPtr<ZGLZIntRectValue>(new ZGLZIntRectValue(value));
  }

  const ZIntRect& value() const { return m_value; }

 private:
  explicit ZGLZIntRectValue(const ZIntRect& value) : m_value(value) {}

  const ZIntRect m_value;
};
