#pragma once
// What the host tells the toolkit about the device: the interface idiom, the
// model and system version the device object reports, the main screen's
// size and scale, and the identifier for this vendor. All of it lives here,
// in one place, so a test or the windowed host sets it once; any thread may
// read it.
//
// The defaults are a tablet running system 17.0, so desktop windows get the
// tablet's screens (form sheets, split layouts) and every branch for recent
// systems runs.

#include <cstdint>
#include <string>

#include "foundation/ZGeometry.h"
#include "platform/UIKit/UIDrawsContent.h"

using UIUserInterfaceIdiom = int32_t;
using UIUserInterfaceStyle = int32_t;
inline constexpr UIUserInterfaceStyle kUIUserInterfaceStyleLight = 1;
inline constexpr UIUserInterfaceStyle kUIUserInterfaceStyleDark = 2;
inline constexpr UIUserInterfaceIdiom kUIUserInterfaceIdiomPhone = 0;
inline constexpr UIUserInterfaceIdiom kUIUserInterfaceIdiomPad = 1;

struct UIHostSettings {
  UIUserInterfaceIdiom idiom = kUIUserInterfaceIdiomPad;
  std::string model = "iPad";
  std::string systemVersion = "17.0";
  // In points.
  ZRect screenBounds{0, 0, 1024, 768};
  double screenScale = 1;
  // The desktop's light or dark appearance, which every window takes.
  UIUserInterfaceStyle interfaceStyle = kUIUserInterfaceStyleLight;
  // What the device keeps clear at its screen's edges (a home indicator
  // at the bottom); a desktop window has none.
  UIEdgeInsets safeAreaInsets;
  // Empty: the one kept in the user defaults (made on first use).
  std::string identifierForVendor;

  // The tablet defaults above.
  static UIHostSettings pad() { return {}; }
  // A phone: the idiom, model and a phone's screen.
  static UIHostSettings phone();

  static UIHostSettings current();
  static void setCurrent(const UIHostSettings& settings);
};
