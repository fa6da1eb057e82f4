#include "platform/UIKit/UISafeArea.h"

#include <mutex>

namespace {

std::mutex& insetsMutex() {
  static std::mutex mutex;
  return mutex;
}

UIEdgeInsets& storedInsets() {
  static UIEdgeInsets insets;
  return insets;
}

}  // namespace

namespace uisafearea {

UIEdgeInsets insets() {
  const std::lock_guard lock(insetsMutex());
  return storedInsets();
}

void setInsets(const UIEdgeInsets& insets) {
  const std::lock_guard lock(insetsMutex());
  storedInsets() = insets;
}

}  // namespace uisafearea
