#include "foundation/ZArray.h"

#include "foundation/ZString.h"

ZSmartPtr<ZArray> ZArray::create() { return ZSmartPtr<ZArray>(new ZArray()); }

ZArray::~ZArray() {
  for (uint64_t i = 0; i < m_storage.count(); ++i) ZObject::release(m_storage[i]);
}

ZSmartPtr<ZString> ZArray::firstString() const { return objectAtIndexAs<ZString>(0); }

bool ZArray::isEqual(const ZObject* other) const {
  if (other == this) return true;
  const ZArray* array = zCastBorrowed<ZArray>(other);
  if (!array || array->count() != count()) return false;
  for (uint64_t i = 0; i < count(); ++i)
    if (!ZObject::isEqualObjects(m_storage[i], array->m_storage[i])) return false;
  return true;
}

ZSmartPtr<ZMutableArray> ZMutableArray::create() { return ZSmartPtr<ZMutableArray>(new ZMutableArray()); }

void ZMutableArray::addObject(ZObject* object) {
  if (!object) return;
  ZObject::retain(object);
  m_storage.append(object);
}
