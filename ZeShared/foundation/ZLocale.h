#pragma once
// The user's language, as portable code asks for it: what the cloud account
// service and the device information send to peers. The platform's
// implementation registers itself under "ZLocale".

#include "foundation/ZObject.h"

class ZString;

class ZLocale : public ZObject {
 public:
  static constexpr char kClassName[] = "ZLocale";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZLocale, ZObject>(this, name); }

  // A new object of the first registered implementation; null when none is.
  static ZSmartPtr<ZLocale> create();
  // The preferred language of a new locale object; null when none could be
  // made.
  static ZSmartPtr<ZString> currentLanguage();

  // The user's first language as a language tag ("en", "de-AT"); "en" when
  // the user names none.
  virtual ZSmartPtr<ZString> preferredLanguage() = 0;

 protected:
  ZLocale() = default;
};
