#include "foundation/ZLocale.h"

#include "foundation/ZClassFactory.h"
#include "foundation/ZString.h"

ZSmartPtr<ZLocale> ZLocale::create() { return ZClassFactory::shared()->createInstanceOf<ZLocale>(); }

ZSmartPtr<ZString> ZLocale::currentLanguage() {
  ZSmartPtr<ZLocale> locale = create();
  return locale ? locale->preferredLanguage() : nullptr;
}
