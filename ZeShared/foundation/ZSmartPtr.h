#pragma once
// The retaining smart pointer: copying retains the new object before releasing
// the old one, destruction releases. Works for classes and for interfaces
// (an interface is retained through its primary object).

#include <cstddef>
#include <type_traits>
#include <utility>

// Retaining and releasing go through zRetainAny / zReleaseAny, found by
// argument-dependent lookup when a ZSmartPtr<T> is used; ZObject.h defines
// them inline, so each is one atomic operation at the call site.

template <class T>
class ZSmartPtr {
 public:
  ZSmartPtr() noexcept = default;
  ZSmartPtr(std::nullptr_t) noexcept {}
  // Takes a new reference of its own.
  explicit ZSmartPtr(T* object) noexcept : m_object(object) { retainObject(m_object); }
  ZSmartPtr(const ZSmartPtr& other) noexcept : m_object(other.m_object) { retainObject(m_object); }
  ZSmartPtr(ZSmartPtr&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ZSmartPtr(const ZSmartPtr<U>& other) noexcept : m_object(other.get()) {
    retainObject(m_object);
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ZSmartPtr(ZSmartPtr<U>&& other) noexcept : m_object(other.detach()) {}
  ~ZSmartPtr() { releaseObject(m_object); }

  ZSmartPtr& operator=(const ZSmartPtr& other) noexcept {
    reset(other.m_object);
    return *this;
  }
  ZSmartPtr& operator=(ZSmartPtr&& other) noexcept {
    if (this != &other) {
      T* old = m_object;
      m_object = other.m_object;
      other.m_object = nullptr;
      releaseObject(old);
    }
    return *this;
  }
  ZSmartPtr& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }

  // Takes over a reference the caller already owns (no retain).
  static ZSmartPtr adopt(T* object) noexcept {
    ZSmartPtr result;
    result.m_object = object;
    return result;
  }
  // Gives up the reference without releasing it.
  T* detach() noexcept {
    T* object = m_object;
    m_object = nullptr;
    return object;
  }
  // Retains the new object before releasing the old one.
  void reset(T* object = nullptr) noexcept {
    retainObject(object);
    T* old = m_object;
    m_object = object;
    releaseObject(old);
  }

  T* get() const noexcept { return m_object; }
  T* operator->() const noexcept { return m_object; }
  T& operator*() const noexcept { return *m_object; }
  explicit operator bool() const noexcept { return m_object != nullptr; }

  friend bool operator==(const ZSmartPtr& a, const ZSmartPtr& b) noexcept { return a.m_object == b.m_object; }
  friend bool operator==(const ZSmartPtr& a, std::nullptr_t) noexcept { return a.m_object == nullptr; }
  friend bool operator==(const ZSmartPtr& a, const T* b) noexcept { return a.m_object == b; }

 private:
  static void retainObject(T* object) noexcept {
    if (object) zRetainAny(object);
  }
  static void releaseObject(T* object) noexcept {
    if (object) zReleaseAny(object);
  }

  T* m_object = nullptr;
};

// For a function-local constant that threads nothing joins may still read
// while the process exits: it is never destroyed, so static destruction at
// exit cannot free it under such a thread.
template <typename T>
const ZSmartPtr<T>& zNeverDestroyed(ZSmartPtr<T> object) {
  return *new ZSmartPtr<T>(std::move(object));
}
