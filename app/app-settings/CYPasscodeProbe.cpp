#include "app/app-settings/CYPasscodeProbe.h"

#include "foundation/ZClassFactory.h"

ZSmartPtr<CYPasscodeProbe> CYPasscodeProbe::shared() {
  return ZClassFactory::shared()->sharedInstanceOf<CYPasscodeProbe>();
}
