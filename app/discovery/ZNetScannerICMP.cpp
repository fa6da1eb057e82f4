#include "app/discovery/ZNetScannerICMP.h"

#include "foundation/ZClassFactory.h"

ZSmartPtr<ZNetScannerICMP> ZNetScannerICMP::create() {
  return ZClassFactory::shared()->createInstanceOf<ZNetScannerICMP>();
}
