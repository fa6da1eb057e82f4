#include "foundation/ZSystemDirectories.h"

#include "foundation/ZClassFactory.h"

ZSmartPtr<ZSystemDirectories> ZSystemDirectories::create() {
  return ZClassFactory::shared()->createInstanceOf<ZSystemDirectories>(0);
}
