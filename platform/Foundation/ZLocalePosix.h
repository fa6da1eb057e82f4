#pragma once
// The user's language from the environment, as the C library reads it for
// messages (ZLocalization): the first language of LANGUAGE, LC_ALL,
// LC_MESSAGES or LANG, written as a language tag ("de_AT.UTF-8" gives
// "de-AT"); "en" when none names one, a "C" or "POSIX" locale included.

#include "foundation/ZLocale.h"

template <class T>
class ZClassRegistration;

class ZLocalePosix final : public ZLocale {
 public:
  static constexpr char kClassName[] = "ZLocalePosix";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZLocalePosix, ZLocale>(this, name); }

  ZSmartPtr<ZString> preferredLanguage() override;

 private:
  friend class ZClassRegistration<ZLocalePosix>;
  ZLocalePosix() = default;
};
