#include "platform/UIKit/UIScreen.h"

#include "platform/UIKit/UIHostSettings.h"

UIScreen* UIScreen::mainScreen() {
  static UIScreen* const screen = ZSmartPtr<UIScreen>(new UIScreen).detach();
  return screen;
}

ZRect UIScreen::bounds() const { return UIHostSettings::current().screenBounds; }

double UIScreen::scale() const { return UIHostSettings::current().screenScale; }
