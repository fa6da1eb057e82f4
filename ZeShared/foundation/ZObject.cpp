#include "foundation/ZObject.h"

#include "foundation/ZString.h"

void* ZObject::castTo(ZClassName name) {
  if (name == kClassName) return this;
  if (name == MObject::kClassName) return static_cast<MObject*>(this);
  return nullptr;
}

void ZObject::destroy() { delete this; }

ZSmartPtr<ZString> ZObject::description() const { return ZString::createWithUTF8String(className()); }
