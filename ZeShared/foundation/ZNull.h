#pragma once
// The object that stands for "no value" inside containers, which cannot hold
// a null pointer. There is one shared instance; compare with it by identity.

#include "foundation/ZObject.h"

template <class T>
class ZClassRegistration;

class ZNull : public ZObject {
 public:
  static constexpr char kClassName[] = "ZNull";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNull, ZObject>(this, name); }

  // The class registry's shared instance, made on first request.
  static ZSmartPtr<ZNull> null();

  bool isEqual(const ZObject* other) const override { return other == this; }
  uint64_t hash() const override { return 0; }

 private:
  friend class ZClassRegistration<ZNull>;
  ZNull() = default;
};
