#pragma once
// The enumerator base that arrays, dictionaries and sets hand out when a
// caller wants an object rather than a stack cursor.

#include "foundation/ZObject.h"

class ZEnumerator : public ZObject {
 public:
  static constexpr char kClassName[] = "ZEnumerator";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZEnumerator, ZObject>(this, name); }

  // The next object, or null once the enumeration is over.
  virtual ZSmartPtr<ZObject> nextObject() = 0;

 protected:
  ZEnumerator() = default;
};
