#pragma once
// Delegate protocols are abstract classes. Their required methods are pure
// virtual; their optional ones have empty defaults and are named by an enum of
// the protocol, so a caller asks responds(method) before relying on one (the
// platform's own behaviour differs between "not implemented" and "answered
// no"). A protocol writes
//
//   class MCYListDelegate : public virtual MObject {
//    public:
//     enum class Optional : uint32_t { askDelete, headerHeight };
//     virtual bool responds(Optional) const { return false; }
//     virtual bool askDelete(CYList*) { return false; }
//   };
//
// and an implementation names what it implements:
//
//   static constexpr UIOptionalMethods kImplemented{MCYListDelegate::Optional::askDelete};
//   bool responds(Optional method) const override { return kImplemented.contains(method); }

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "platform/UIKit/UIObject.h"

template <class Method>
class UIOptionalMethods {
  static_assert(std::is_enum_v<Method>);

 public:
  constexpr UIOptionalMethods(std::initializer_list<Method> methods) {
    for (Method method : methods) m_bits |= bit(method);
  }
  constexpr bool contains(Method method) const { return (m_bits & bit(method)) != 0; }

 private:
  static constexpr uint64_t bit(Method method) {
    const auto index = static_cast<uint64_t>(method);
    return index < 64 ? uint64_t{1} << index : 0;
  }
  uint64_t m_bits = 0;
};

template <class Method>
UIOptionalMethods(std::initializer_list<Method>) -> UIOptionalMethods<Method>;

// Whether the delegate still lives and implements the optional method.
template <class Protocol>
bool uiResponds(const UIWeakPtr<Protocol>& delegate, typename Protocol::Optional method) {
  ZSmartPtr<Protocol> strong = delegate.lock();
  return strong && strong->responds(method);
}
