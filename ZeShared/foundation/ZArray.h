#pragma once
// Ordered collections of retained objects. No element is ever null.

#include "foundation/ZObject.h"
#include "foundation/ZTRawArray.h"

class ZString;

class ZArray : public ZObject {
 public:
  static constexpr char kClassName[] = "ZArray";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZArray, ZObject>(this, name); }

  static ZSmartPtr<ZArray> create();

  uint64_t count() const { return m_storage.count(); }
  // Borrowed: valid while the array holds it.
  ZObject* objectAtIndex(uint64_t index) const { return m_storage[index]; }
  // Retained and cast; null when the index is out of range or the element is no T.
  template <class T>
  ZSmartPtr<T> objectAtIndexAs(uint64_t index) const {
    return index < count() ? zCast<T>(m_storage[index]) : nullptr;
  }

  // The first element as a string, or null.
  ZSmartPtr<ZString> firstString() const;

  bool isEqual(const ZObject* other) const override;

 protected:
  explicit ZArray(uint8_t storageFlags = 0) : m_storage(storageFlags) {}
  ~ZArray() override;

  ZTRawArray<ZObject*> m_storage;
};

class ZMutableArray : public ZArray {
 public:
  static constexpr char kClassName[] = "ZMutableArray";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMutableArray, ZArray>(this, name); }

  static ZSmartPtr<ZMutableArray> create();

  // A null object is not added.
  void addObject(ZObject* object);
  template <class T>
  void addObject(const ZSmartPtr<T>& object) {
    addObject(static_cast<ZObject*>(object.get()));
  }

 protected:
  ZMutableArray() : ZArray(ZTRawArray<ZObject*>::kGrowable) {}
};
