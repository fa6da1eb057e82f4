#pragma once
// Whether the application shows its dark appearance, which picks the dark
// icon of a button row. The application delegate answers it once it is
// there; until then, and in tests that set nothing, the light appearance.
// Main thread only.

#include <functional>

class CYAppearance {
 public:
  CYAppearance() = delete;

  static bool isDarkMode();
  // Null goes back to the light appearance.
  static void setDarkModeQuery(std::function<bool()> query);
  // Whether the system is 13 or later, which has the dynamic system colours
  // and the dark appearance.
  static bool hasSystemColors();
};
