#pragma once
// A target and the action sent to it, as bar button items and controls keep
// them: the target is held weakly, so an action whose target has gone is
// not sent. The action is a member function of the target taking the sender
// (or nothing), and the sender is the object that holds this entry, of the
// type the action takes; its name is what the platform's action lists report.

#include <functional>
#include <string>
#include <utility>

#include "platform/UIKit/UIObject.h"

class UITargetAction {
 public:
  template <class T, class Sender>
  static UITargetAction make(T* target, void (T::*action)(Sender*), std::string name) {
    return UITargetAction(target, std::move(name), [action](UIObject* object, UIObject* sender) {
      (static_cast<T*>(object)->*action)(static_cast<Sender*>(sender));
    });
  }
  template <class T>
  static UITargetAction make(T* target, void (T::*action)(), std::string name) {
    return UITargetAction(target, std::move(name),
                          [action](UIObject* object, UIObject*) { (static_cast<T*>(object)->*action)(); });
  }

  // No target: sends nothing.
  static UITargetAction none() {
    return UITargetAction(nullptr, std::string(), [](UIObject*, UIObject*) {});
  }
  // Sends the action with the sender; false when the target has gone.
  bool send(UIObject* sender) const {
    ZSmartPtr<UIObject> target = m_target.lock();
    if (!target) return false;
    m_call(target.get(), sender);
    return true;
  }
  bool hasTarget(const UIObject* target) const { return m_target.refersTo(target); }
  // The target while it lives.
  ZSmartPtr<UIObject> target() const { return m_target.lock(); }
  const std::string& name() const { return m_name; }

 private:
  using Call = std::function<void(UIObject* target, UIObject* sender)>;
  UITargetAction(UIObject* target, std::string name, Call call)
      : m_target(target), m_name(std::move(name)), m_call(std::move(call)) {}

  UIWeakPtr<UIObject> m_target;
  std::string m_name;
  Call m_call;
};
