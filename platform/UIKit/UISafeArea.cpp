#include "platform/UIKit/UISafeArea.h"

#include "platform/UIKit/UIHostSettings.h"

// The insets are the host's, kept with the rest of what it says about the
// device, so windows and views read the same ones.
namespace uisafearea {

UIEdgeInsets insets() { return UIHostSettings::current().safeAreaInsets; }

void setInsets(const UIEdgeInsets& insets) {
  UIHostSettings settings = UIHostSettings::current();
  settings.safeAreaInsets = insets;
  UIHostSettings::setCurrent(settings);
}

}  // namespace uisafearea
