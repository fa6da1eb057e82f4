#pragma once
// Bound calls: a target, one of its member functions (or, for a platform
// target, a callable standing in for the selector) and optionally bound
// arguments. Every asynchronous step, thread body, posted call, timer,
// observer, comparator and listener of the system is one of these.
//
//   ZSelectorBase              what every bound call answers: whether it is
//                              bound to an object, and holding that target
//                              alive while a call is pending.
//   ZSelector                  a call without arguments: what a run loop
//                              queues and a thread runs.
//   ZSelectorWithTarget        a ZSelector calling a foundation object's member
//                              function with the arguments it was bound to.
//   ZSelectorMethod<R(Args...)>  a call taking Args and returning R, made by
//                              create (a member function of a foundation
//                              object, with optional bound leading arguments)
//                              or createPlatform (a platform target).
//                              bind(args...) stores the arguments in a new
//                              ZSelector, so a call meant for another thread can
//                              be queued there. ZSelectorMethod<void()> is the
//                              ZSelector kind itself.
//
// A call holds its foundation target without a reference, except between
// retainTarget and releaseTarget: whoever registers a call keeps the object
// alive while the registration is pending, and whoever queues it brackets the
// wait with retainTarget/releaseTarget. Bound arguments are held for as long as
// the call lives: objects retained, everything else copied. invoke does not
// retain its arguments; its caller keeps them alive for the call (listener
// lists and bound calls do).
//
// This system has no platform objects: a platform call is a plain callable
// bound to an opaque target pointer, which serves only to find the call again
// (isTarget). Whatever the callable needs alive it captures itself, so there is
// nothing for retainTarget to hold.

#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "foundation/ZObject.h"

// The object of a foundation target that carries its reference count. A target
// named through an interface is counted through its primary object.
template <class T>
const ZObject* zSelectorTargetObject(const T* target) noexcept {
  static_assert(std::is_base_of_v<MObject, T>, "a member-function target is a foundation object");
  if constexpr (std::is_base_of_v<ZObject, T>) {
    return target;
  } else {
    return target ? target->primaryObject() : nullptr;
  }
}

// What isTarget compares: the object's primary object for foundation objects,
// so the same object named through any of its classes or interfaces matches;
// the pointer as given for a platform target.
class ZSelectorTarget {
 public:
  ZSelectorTarget(std::nullptr_t) noexcept {}
  template <class T>
  ZSelectorTarget(const T* target) noexcept : m_address(address(target)) {}

  bool operator==(const ZSelectorTarget&) const = default;

 private:
  template <class T>
  static const void* address(const T* target) noexcept {
    if constexpr (std::is_base_of_v<MObject, T>) {
      return zSelectorTargetObject(target);
    } else {
      return target;
    }
  }

  const void* m_address = nullptr;
};

// How a bound argument is kept and handed to the function: a pointer to a
// foundation object is held retained and passed as the pointer; anything else is
// copied and passed by const reference.
template <class T>
struct ZSelectorArgument {
  using Stored = T;
  static const T& pass(const T& value) noexcept { return value; }
};

template <class T>
requires std::is_base_of_v<MObject, std::remove_cv_t<T>>
struct ZSelectorArgument<T*> {
  using Stored = ZSmartPtr<T>;
  static T* pass(const Stored& value) noexcept { return value.get(); }
};

template <class... Arguments>
using ZSelectorArguments = std::tuple<typename ZSelectorArgument<Arguments>::Stored...>;

class ZSelectorBase : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSelectorBase";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSelectorBase, ZObject>(this, name); }

  // Whether the call is bound to that object; how queued calls and listener
  // entries of a target are found again.
  virtual bool isTarget(ZSelectorTarget target) const = 0;
  // Holds the target alive until the matching releaseTarget.
  virtual void retainTarget() = 0;
  virtual void releaseTarget() = 0;

 protected:
  ZSelectorBase() = default;
  ~ZSelectorBase() override;
};

class ZSelector : public ZSelectorBase {
 public:
  static constexpr char kClassName[] = "ZSelector";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSelector, ZSelectorBase>(this, name); }

  virtual void invoke() = 0;

 protected:
  ZSelector() = default;
  ~ZSelector() override;
};

class ZSelectorWithTarget;

template <class Signature>
class ZSelectorMethod;

template <class R, class... Args>
class ZSelectorMethod<R(Args...)> : public ZSelectorBase {
 public:
  virtual R invoke(Args... args) = 0;
  // A call without arguments that makes this call with these arguments: a
  // ZSelectorWithTarget for a member function, a ZSelector for a platform call.
  virtual ZSmartPtr<ZSelector> bind(Args... args) = 0;

  // target->*method(bound..., args...). The target is not retained; bound
  // arguments are held while the call lives.
  template <class T, class Method, class... Bound>
  static ZSmartPtr<ZSelectorMethod> create(T* target, Method method, Bound... bound);
  // callable(args...), found again by the platform target.
  template <class Callable>
  static ZSmartPtr<ZSelectorMethod> createPlatform(ZSelectorTarget target, Callable callable);

 protected:
  ZSelectorMethod() = default;
};

// Without arguments a bound call is a ZSelector: it can be queued and run as it
// is, so it has nothing to bind.
template <>
class ZSelectorMethod<void()> : public ZSelector {
 public:
  template <class T, class Method, class... Bound>
  static ZSmartPtr<ZSelectorWithTarget> create(T* target, Method method, Bound... bound);
  template <class Callable>
  static ZSmartPtr<ZSelectorMethod> createPlatform(ZSelectorTarget target, Callable callable);

 protected:
  ZSelectorMethod() = default;
};

// The target operations of a call bound to a foundation object.
template <class Base>
class ZSelectorObjectTarget : public Base {
 public:
  bool isTarget(ZSelectorTarget target) const final { return target == ZSelectorTarget(m_target); }
  void retainTarget() final { ZObject::retain(m_target); }
  void releaseTarget() final { ZObject::release(m_target); }

 protected:
  explicit ZSelectorObjectTarget(const ZObject* target) noexcept : m_target(target) {}

 private:
  const ZObject* m_target;
};

class ZSelectorWithTarget : public ZSelectorObjectTarget<ZSelectorMethod<void()>> {
 public:
  static constexpr char kClassName[] = "ZSelectorWithTarget";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSelectorWithTarget, ZSelector>(this, name); }

 protected:
  explicit ZSelectorWithTarget(const ZObject* target) noexcept;
  ~ZSelectorWithTarget() override;
};

// The implementations behind ZSelectorMethod<...>::create and createPlatform.

// target->*method(arguments...), every argument bound.
template <class T, class Method, class... Arguments>
class ZSelectorWithTargetCall final : public ZSelectorWithTarget {
 public:
  ZSelectorWithTargetCall(T* target, Method method, ZSelectorArguments<Arguments...> arguments)
      : ZSelectorWithTarget(zSelectorTargetObject(target)),
        m_receiver(target),
        m_method(method),
        m_arguments(std::move(arguments)) {}

  void invoke() override {
    std::apply(
        [this](const auto&... arguments) {
          std::invoke(m_method, m_receiver, ZSelectorArgument<Arguments>::pass(arguments)...);
        },
        m_arguments);
  }

 private:
  T* m_receiver;
  Method m_method;
  ZSelectorArguments<Arguments...> m_arguments;
};

// target->*method(bound..., args...).
template <class Signature, class T, class Method, class... Bound>
class ZSelectorMethodCall;

template <class R, class... Args, class T, class Method, class... Bound>
class ZSelectorMethodCall<R(Args...), T, Method, Bound...> final
    : public ZSelectorObjectTarget<ZSelectorMethod<R(Args...)>> {
 public:
  ZSelectorMethodCall(T* target, Method method, Bound... bound)
      : ZSelectorObjectTarget<ZSelectorMethod<R(Args...)>>(zSelectorTargetObject(target)),
        m_receiver(target),
        m_method(method),
        m_bound(std::move(bound)...) {}

  R invoke(Args... args) override {
    return std::apply(
        [&](const auto&... bound) -> R {
          return std::invoke(m_method, m_receiver, ZSelectorArgument<Bound>::pass(bound)...,
                             std::forward<Args>(args)...);
        },
        m_bound);
  }

  ZSmartPtr<ZSelector> bind(Args... args) override {
    using Call = ZSelectorWithTargetCall<T, Method, Bound..., std::decay_t<Args>...>;
    return ZSmartPtr<ZSelector>(
        new Call(m_receiver, m_method,
                 std::tuple_cat(m_bound, ZSelectorArguments<std::decay_t<Args>...>(std::forward<Args>(args)...))));
  }

 private:
  T* m_receiver;
  Method m_method;
  ZSelectorArguments<Bound...> m_bound;
};

// The target operations of a platform call (see the top of this file).
template <class Base>
class ZSelectorPlatformTarget : public Base {
 public:
  bool isTarget(ZSelectorTarget target) const final { return target == m_target; }
  void retainTarget() final {}
  void releaseTarget() final {}

 protected:
  explicit ZSelectorPlatformTarget(ZSelectorTarget target) noexcept : m_target(target) {}

 private:
  ZSelectorTarget m_target;
};

// A platform call bound to its arguments: keeps the call and the arguments.
template <class Signature, class... Arguments>
class ZSelectorPlatformBound final : public ZSelectorMethod<void()> {
 public:
  ZSelectorPlatformBound(ZSelectorMethod<Signature>* call, ZSelectorArguments<Arguments...> arguments)
      : m_call(call), m_arguments(std::move(arguments)) {}

  bool isTarget(ZSelectorTarget target) const override { return m_call->isTarget(target); }
  void retainTarget() override { m_call->retainTarget(); }
  void releaseTarget() override { m_call->releaseTarget(); }
  void invoke() override {
    std::apply([this](const auto&... arguments) { m_call->invoke(ZSelectorArgument<Arguments>::pass(arguments)...); },
               m_arguments);
  }

 private:
  ZSmartPtr<ZSelectorMethod<Signature>> m_call;
  ZSelectorArguments<Arguments...> m_arguments;
};

template <class Signature, class Callable>
class ZSelectorPlatformCall;

template <class R, class... Args, class Callable>
class ZSelectorPlatformCall<R(Args...), Callable> final : public ZSelectorPlatformTarget<ZSelectorMethod<R(Args...)>> {
 public:
  ZSelectorPlatformCall(ZSelectorTarget target, Callable callable)
      : ZSelectorPlatformTarget<ZSelectorMethod<R(Args...)>>(target), m_callable(std::move(callable)) {}

  R invoke(Args... args) override { return m_callable(std::forward<Args>(args)...); }

  ZSmartPtr<ZSelector> bind(Args... args) override {
    using Call = ZSelectorPlatformBound<R(Args...), std::decay_t<Args>...>;
    return ZSmartPtr<ZSelector>(new Call(this, ZSelectorArguments<std::decay_t<Args>...>(std::forward<Args>(args)...)));
  }

 private:
  Callable m_callable;
};

template <class Callable>
class ZSelectorPlatformCall<void(), Callable> final : public ZSelectorPlatformTarget<ZSelectorMethod<void()>> {
 public:
  ZSelectorPlatformCall(ZSelectorTarget target, Callable callable)
      : ZSelectorPlatformTarget<ZSelectorMethod<void()>>(target), m_callable(std::move(callable)) {}

  void invoke() override { m_callable(); }

 private:
  Callable m_callable;
};

template <class R, class... Args>
template <class T, class Method, class... Bound>
ZSmartPtr<ZSelectorMethod<R(Args...)>> ZSelectorMethod<R(Args...)>::create(T* target, Method method, Bound... bound) {
  return ZSmartPtr<ZSelectorMethod>(
      new ZSelectorMethodCall<R(Args...), T, Method, Bound...>(target, method, std::move(bound)...));
}

template <class R, class... Args>
template <class Callable>
ZSmartPtr<ZSelectorMethod<R(Args...)>> ZSelectorMethod<R(Args...)>::createPlatform(ZSelectorTarget target,
                                                                                   Callable callable) {
  return ZSmartPtr<ZSelectorMethod>(new ZSelectorPlatformCall<R(Args...), Callable>(target, std::move(callable)));
}

template <class T, class Method, class... Bound>
ZSmartPtr<ZSelectorWithTarget> ZSelectorMethod<void()>::create(T* target, Method method, Bound... bound) {
  return ZSmartPtr<ZSelectorWithTarget>(new ZSelectorWithTargetCall<T, Method, Bound...>(
      target, method, ZSelectorArguments<Bound...>(std::move(bound)...)));
}

template <class Callable>
ZSmartPtr<ZSelectorMethod<void()>> ZSelectorMethod<void()>::createPlatform(ZSelectorTarget target, Callable callable) {
  return ZSmartPtr<ZSelectorMethod>(new ZSelectorPlatformCall<void(), Callable>(target, std::move(callable)));
}
