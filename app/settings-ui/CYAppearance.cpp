#include "app/settings-ui/CYAppearance.h"

#include <utility>

namespace {

std::function<bool()>& darkModeQuery() {
  static std::function<bool()> query;
  return query;
}

}  // namespace

bool CYAppearance::isDarkMode() { return darkModeQuery() && darkModeQuery()(); }

void CYAppearance::setDarkModeQuery(std::function<bool()> query) { darkModeQuery() = std::move(query); }
