#pragma once
// An integer size property value (width, height), fixed at creation. It does
// not animate: an animation holds the start value until it sets the end
// value.

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"

class ZGLZIntSizeValue final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLZIntSizeValue";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLZIntSizeValue, ZObject>(this, name); }

  static ZSmartPtr<ZGLZIntSizeValue> create(const ZIntSize& value) {
    return ZSmartPtr<ZGLZIntSizeValue>(new ZGLZIntSizeValue(value));
  }

  const ZIntSize& value() const { return m_value; }

 private:
  explicit ZGLZIntSizeValue(const ZIntSize& value) : m_value(value) {}

  const ZIntSize m_value;
};
