#include "platform/UIKit/UIObject.h"

UIObject* UIWeakControl::retainIfAlive() {
  std::lock_guard lock(m_mutex);
  return m_object && ZObject::tryRetain(m_object) ? m_object : nullptr;
}

void UIWeakControl::clear() {
  std::lock_guard lock(m_mutex);
  m_object = nullptr;
}

void UIObject::destroy() {
  // A lock() racing with the last release either took its reference before the
  // count reached 0 (and there was no last release) or finds the count at 0
  // and fails; clearing under the same mutex keeps a later one from reading a
  // freed object.
  m_weak->clear();
  ZObject::destroy();
}
