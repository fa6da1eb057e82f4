#pragma once
// The root of the object system: a shared atomic reference count, a class name
// compared by pointer, casts by name along the class chain and into
// interfaces, and the base operations every class answers.
//
// Ownership: constructors leave the count at 0. Every function that hands out a
// new reference returns a ZSmartPtr that owns it; a raw pointer parameter or
// result is borrowed. Objects are allocated with zMalloc and freed with zFree.
//
// Interfaces (M-prefixed) derive virtually from MObject, so every object has one
// MObject whose base operations the object's class answers; casting "MObject"
// always gives that one table, whichever route the cast took.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "foundation/ZAllocation.h"
#include "foundation/ZSmartPtr.h"

// A class-name constant: exactly one per class in the whole program, compared
// by pointer, never by text.
using ZClassName = const char*;

class ZObject;
class ZString;

class MObject {
 public:
  static constexpr char kClassName[] = "MObject";

  MObject(const MObject&) = delete;
  MObject& operator=(const MObject&) = delete;

  virtual ~MObject() = default;
  virtual ZClassName className() const = 0;
  virtual ZObject* primaryObject() = 0;
  virtual const ZObject* primaryObject() const = 0;
  // A pointer to this object (or one of its interface tables) when it is of the
  // named class or interface, else null. Never retains.
  virtual void* castTo(ZClassName name) = 0;
  // Runs once, when the last reference goes.
  virtual void destroy() = 0;

 protected:
  MObject() = default;
};

class ZObject : public virtual MObject {
 public:
  static constexpr char kClassName[] = "ZObject";

  ZClassName className() const override { return kClassName; }
  ZObject* primaryObject() override { return this; }
  const ZObject* primaryObject() const override { return this; }
  void* castTo(ZClassName name) override;
  void destroy() override;

  virtual bool isEqual(const ZObject* other) const { return other == this; }
  virtual uint64_t hash() const { return reinterpret_cast<uintptr_t>(this); }
  virtual ZSmartPtr<ZString> description() const;
  virtual ZSmartPtr<ZObject> copy() const { return nullptr; }
  virtual ZSmartPtr<ZObject> mutableCopy() const { return nullptr; }
  // The platform counterpart. Linux has none of the platform's object types,
  // so every class answers null.
  virtual void* cocoaObject() const { return nullptr; }

  static void retain(const ZObject* object) noexcept {
    if (object) object->m_refCount.fetch_add(1, std::memory_order_relaxed);
  }
  static void release(const ZObject* object) noexcept {
    if (object && object->m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
      const_cast<ZObject*>(object)->destroy();
  }
  // Takes a reference only while the object still has one: never brings back
  // an object whose last reference has gone (its count reached 0). What weak
  // references use to turn into strong ones.
  static bool tryRetain(const ZObject* object) noexcept {
    if (!object) return false;
    int32_t count = object->m_refCount.load(std::memory_order_relaxed);
    while (count > 0) {
      if (object->m_refCount.compare_exchange_weak(count, count + 1, std::memory_order_acquire,
                                                   std::memory_order_relaxed))
        return true;
    }
    return false;
  }
  static bool isEqualObjects(const ZObject* a, const ZObject* b) {
    if (!a || !b) return a == b;
    return a->isEqual(b);
  }
  int32_t retainCount() const noexcept { return m_refCount.load(std::memory_order_relaxed); }

  static void* operator new(size_t size) { return zMalloc(size); }
  static void operator delete(void* block) { zFree(block); }

 protected:
  ZObject() = default;
  ~ZObject() override = default;

 private:
  mutable std::atomic<int32_t> m_refCount{0};
};

// What ZSmartPtr uses: a class is counted directly, an interface through its
// primary object.
inline void zRetainAny(const ZObject* object) noexcept { ZObject::retain(object); }
inline void zReleaseAny(const ZObject* object) noexcept { ZObject::release(object); }
inline void zRetainAny(const MObject* interface) noexcept { ZObject::retain(interface->primaryObject()); }
inline void zReleaseAny(const MObject* interface) noexcept { ZObject::release(interface->primaryObject()); }

// Retain and release through an interface pointer: the count lives in the
// primary object.
inline const ZObject* retainInterface(const MObject* interface) {
  if (!interface) return nullptr;
  const ZObject* primary = interface->primaryObject();
  ZObject::retain(primary);
  return primary;
}
inline void releaseInterface(const MObject* interface) {
  if (interface) ZObject::release(interface->primaryObject());
}

// What an interface declares so casts find it, and the interfaces it extends:
//   class MRunLoopSourceNative : public MRunLoopSource {
//     static constexpr char kClassName[] = "MRunLoopSourceNative";
//     using InterfaceParent = MRunLoopSource;   // MObject for a root interface
//   };
template <class I>
void* zCastInterface(I* self, ZClassName name) {
  if (name == I::kClassName) return self;
  using Parent = typename I::InterfaceParent;
  if constexpr (std::is_same_v<Parent, MObject>) {
    return nullptr;
  } else {
    return zCastInterface<Parent>(static_cast<Parent*>(self), name);
  }
}

// The cast of a class: its own name, then its parent class's cast, then the
// interfaces it adds, in declaration order. A class writes
//   void* castTo(ZClassName n) override { return zCastChain<ZThread, ZObject, MCancellable>(this, n); }
template <class Self, class Parent, class... Interfaces>
void* zCastChain(Self* self, ZClassName name) {
  if (name == Self::kClassName) return self;
  if (void* found = self->Parent::castTo(name)) return found;
  void* found = nullptr;
  ((found = found ? found : zCastInterface<Interfaces>(static_cast<Interfaces*>(self), name)), ...);
  return found;
}

// Typed casts by name: the result is retained (owned by the smart pointer);
// null when the object is null or not a T.
template <class T>
ZSmartPtr<T> zCast(MObject* object) {
  if (!object) return nullptr;
  return ZSmartPtr<T>(static_cast<T*>(object->castTo(T::kClassName)));
}
template <class T, class U>
ZSmartPtr<T> zCast(const ZSmartPtr<U>& object) {
  return zCast<T>(static_cast<MObject*>(object.get()));
}
// The same without retaining: the result is borrowed from the caller's reference.
template <class T>
T* zCastBorrowed(MObject* object) {
  return object ? static_cast<T*>(object->castTo(T::kClassName)) : nullptr;
}

template <class T>
const T* zCastBorrowed(const MObject* object) {
  return zCastBorrowed<T>(const_cast<MObject*>(object));
}

// Copies through an interface: copy of the primary object, cast to T (a copy
// that is not a T is released).
template <class T>
ZSmartPtr<T> zCopyAs(const MObject* object) {
  if (!object) return nullptr;
  ZSmartPtr<ZObject> copy = object->primaryObject()->copy();
  return zCast<T>(copy.get());
}
template <class T>
ZSmartPtr<T> zMutableCopyAs(const MObject* object) {
  if (!object) return nullptr;
  ZSmartPtr<ZObject> copy = object->primaryObject()->mutableCopy();
  return zCast<T>(copy.get());
}

// Allocates and constructs an object and hands out its first reference.
template <class T, class... Args>
ZSmartPtr<T> zNew(Args&&... args) {
  return ZSmartPtr<T>(new T(static_cast<Args&&>(args)...));
}
