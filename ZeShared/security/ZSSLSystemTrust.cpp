#include "security/ZSSLSystemTrust.h"

#include "foundation/ZClassFactory.h"

ZSmartPtr<ZSSLSystemTrust> ZSSLSystemTrust::create() {
  return ZClassFactory::shared()->createInstanceOf<ZSSLSystemTrust>(0);
}
