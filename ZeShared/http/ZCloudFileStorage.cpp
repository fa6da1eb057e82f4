#include "http/ZCloudFileStorage.h"

#include "foundation/ZClassFactory.h"

ZSmartPtr<ZCloudFileStorage> ZCloudFileStorage::create(int32_t kind) {
  ZSmartPtr<ZClassFactory> factory = ZClassFactory::shared();
  const uint64_t count = factory->implementationCount(kZClassFactoryByPointer, kClassName);
  for (uint64_t index = 0; index < count; ++index) {
    ZSmartPtr<ZCloudFileStorage> candidate = factory->createInstanceOf<ZCloudFileStorage>(index);
    if (candidate && candidate->setKind(kind)) return candidate;
  }
  return nullptr;
}
