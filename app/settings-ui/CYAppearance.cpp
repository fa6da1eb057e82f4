#include "app/settings-ui/CYAppearance.h"

#include <cstdlib>
#include <utility>

#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIDevice.h"

namespace {

std::function<bool()>& darkModeQuery() {
  static std::function<bool()> query;
  return query;
}

}  // namespace

bool CYAppearance::isDarkMode() { return darkModeQuery() && darkModeQuery()(); }

void CYAppearance::setDarkModeQuery(std::function<bool()> query) { darkModeQuery() = std::move(query); }

bool CYAppearance::hasSystemColors() {
  const std::string version = zUTF8(UIDevice::currentDevice()->systemVersion().get());
  return std::atoi(version.c_str()) >= 13;
}
