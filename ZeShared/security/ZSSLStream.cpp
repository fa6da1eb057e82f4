#include "security/ZSSLStream.h"

#include "foundation/ZClassFactory.h"

ZSmartPtr<ZSSLStream> ZSSLStream::createImplementation(uint64_t index) {
  return ZClassFactory::shared()->createInstanceOf<ZSSLStream>(index);
}
