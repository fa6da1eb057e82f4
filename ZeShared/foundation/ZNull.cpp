#include "foundation/ZNull.h"

#include "foundation/ZClassFactory.h"

namespace {
ZClassRegistration<ZNull> s_registration;
}  // namespace

ZSmartPtr<ZNull> ZNull::null() { return ZClassFactory::shared()->sharedInstanceOf<ZNull>(); }
