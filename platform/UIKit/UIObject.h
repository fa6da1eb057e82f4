#pragma once
// The root of the platform's UI objects: counted like every foundation object,
// and weakly referable, which is how screens, widgets and the objects that
// own a connection hold their delegates and the targets of their posted calls.
//
// A UIWeakPtr never keeps its object alive and never reaches a freed one:
// lock() gives a strong reference while the object still has one, and null
// from the moment its last reference went, on whichever thread that was. An
// object is reachable weakly once something holds it (its count is above 0).

#include <memory>
#include <mutex>

#include "foundation/ZObject.h"

class UIObject;

// What an object's weak references share: the object, cleared when it goes.
class UIWeakControl {
 public:
  explicit UIWeakControl(UIObject* object) noexcept : m_object(object) {}

  // The object, retained, or null once its last reference has gone.
  UIObject* retainIfAlive();
  void clear();

 private:
  std::mutex m_mutex;
  UIObject* m_object;
};

class UIObject : public ZObject {
 public:
  static constexpr char kClassName[] = "UIObject";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIObject, ZObject>(this, name); }

  // Weak references read null from here on, then the object is freed.
  void destroy() override;

  const std::shared_ptr<UIWeakControl>& weakControl() const noexcept { return m_weak; }

  // The UI object behind an object or one of its interfaces; null for a
  // foundation object that is not one.
  static UIObject* fromObject(MObject* object) noexcept {
    return object ? static_cast<UIObject*>(object->castTo(kClassName)) : nullptr;
  }

 protected:
  UIObject() : m_weak(std::make_shared<UIWeakControl>(this)) {}
  ~UIObject() override = default;

 private:
  const std::shared_ptr<UIWeakControl> m_weak;
};

// A weak reference to a UI object, named through its class or one of its
// interfaces (a delegate protocol).
template <class T>
class UIWeakPtr {
 public:
  UIWeakPtr() noexcept = default;
  UIWeakPtr(std::nullptr_t) noexcept {}
  UIWeakPtr(T* object) noexcept : m_object(object) {
    if (UIObject* owner = UIObject::fromObject(object)) m_control = owner->weakControl();
    if (!m_control) m_object = nullptr;
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  UIWeakPtr(const ZSmartPtr<U>& object) noexcept : UIWeakPtr(static_cast<T*>(object.get())) {}

  ZSmartPtr<T> lock() const noexcept {
    if (!m_control || !m_control->retainIfAlive()) return nullptr;
    return ZSmartPtr<T>::adopt(m_object);
  }
  bool isNull() const noexcept { return !m_control; }
  // Whether it names that object, alive or not; compares addresses only.
  bool refersTo(const T* object) const noexcept { return m_control && m_object == object; }

 private:
  std::shared_ptr<UIWeakControl> m_control;
  T* m_object = nullptr;
};
