#include "security/ZSSLSystemTrust.h"

#include "foundation/ZClassFactory.h"
#include "security/ZSecurityResults.h"

ZSmartPtr<ZSSLSystemTrust> ZSSLSystemTrust::create() {
  return ZClassFactory::shared()->createInstanceOf<ZSSLSystemTrust>(0);
}

int32_t ZSSLSystemTrust::evaluateWithRefusal(const ZArray* certificates, const ZString* hostName, int32_t* verdict,
                                             int32_t* refusal) {
  const int32_t result = evaluate(certificates, hostName, verdict);
  if (result == 0 && refusal && !accepts(*verdict)) *refusal = kZSSLErrorRejectedBySystemTrust;
  return result;
}
