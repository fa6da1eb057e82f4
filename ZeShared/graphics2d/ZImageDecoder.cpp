#include "graphics2d/ZImageDecoder.h"

#include <vector>

#include "foundation/ZClassFactory.h"

int32_t ZImageDecoder::decode(const ZData* data, ZBitmap* bitmap) {
  if (!data || !bitmap) return -1;
  const ZSmartPtr<ZClassFactory> factory = ZClassFactory::shared();
  const uint64_t count = factory->implementationCount(kZClassFactoryByPointer, kClassName);
  std::vector<ZSmartPtr<ZImageDecoder>> preferred, others;
  for (uint64_t i = 0; i < count; ++i) {
    ZSmartPtr<ZImageDecoder> decoder = factory->createInstanceOf<ZImageDecoder>(i);
    if (!decoder) continue;
    (decoder->isPreferred() ? preferred : others).push_back(std::move(decoder));
  }
  int32_t result = -1;
  for (const auto* list : {&preferred, &others}) {
    for (const ZSmartPtr<ZImageDecoder>& decoder : *list) {
      result = decoder->decodeData(data, bitmap);
      if (result == 0) return 0;
    }
  }
  return result;
}
