#pragma once
// An integer point property value (x, y), fixed at creation. It does not
// animate: an animation holds the start value until it sets the end value.

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"

class ZGLZIntPointValue final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLZIntPointValue";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLZIntPointValue, ZObject>(this, name); }

  static ZSmartPtr<ZGLZIntPointValue> create(const ZIntPoint& value) {
    return ZSmartPtr<ZGLZIntPointValue>(new ZGLZIntPointValue(value));
  }

  const ZIntPoint& value() const { return m_value; }

 private:
  explicit ZGLZIntPointValue(const ZIntPoint& value) : m_value(value) {}

  const ZIntPoint m_value;
};
