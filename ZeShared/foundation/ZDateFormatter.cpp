#include "foundation/ZDateFormatter.h"

#include "foundation/ZClassFactory.h"

ZSmartPtr<ZDateFormatter> ZDateFormatter::create() {
  return ZClassFactory::shared()->createInstanceOf<ZDateFormatter>();
}
