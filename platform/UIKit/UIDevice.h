#pragma once
// The device as the application asks about it: its interface idiom, model,
// system version and the identifier it has for this vendor, all from the
// host settings (UIHostSettings). Any thread may ask.

#include "foundation/ZString.h"
#include "platform/UIKit/UIHostSettings.h"
#include "platform/UIKit/UIObject.h"

class UIDevice : public UIObject {
 public:
  static constexpr char kClassName[] = "UIDevice";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIDevice, UIObject>(this, name); }

  // The user-defaults key under which the identifier for this vendor is kept.
  static constexpr char kIdentifierForVendorKey[] = "UIDeviceIdentifierForVendor";

  static UIDevice* currentDevice();

  UIUserInterfaceIdiom userInterfaceIdiom() const { return UIHostSettings::current().idiom; }
  ZSmartPtr<ZString> model() const;
  ZSmartPtr<ZString> systemVersion() const;
  // A random UUID (version 4, upper-case text) made once and kept in the user
  // defaults, unless the host settings name one; the same for every call.
  // Without a user-defaults store, one for the life of the process.
  ZSmartPtr<ZString> identifierForVendor() const;

 private:
  UIDevice() = default;
};
