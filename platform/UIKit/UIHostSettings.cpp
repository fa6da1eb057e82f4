#include "platform/UIKit/UIHostSettings.h"

#include <mutex>

namespace {

std::mutex s_mutex;

UIHostSettings& stored() {
  static auto* const settings = new UIHostSettings;
  return *settings;
}

}  // namespace

UIHostSettings UIHostSettings::phone() {
  UIHostSettings settings;
  settings.idiom = kUIUserInterfaceIdiomPhone;
  settings.model = "iPhone";
  settings.screenBounds = {0, 0, 390, 844};
  settings.screenScale = 3;
  return settings;
}

UIHostSettings UIHostSettings::current() {
  std::lock_guard lock(s_mutex);
  return stored();
}

void UIHostSettings::setCurrent(const UIHostSettings& settings) {
  std::lock_guard lock(s_mutex);
  stored() = settings;
}
