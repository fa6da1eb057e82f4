#include "foundation/ZUserDefaults.h"

#include "foundation/ZClassFactory.h"

ZSmartPtr<ZUserDefaults> ZUserDefaults::shared() { return ZClassFactory::shared()->sharedInstanceOf<ZUserDefaults>(); }
