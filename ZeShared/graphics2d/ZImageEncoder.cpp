#include "graphics2d/ZImageEncoder.h"

#include "foundation/ZClassFactory.h"

ZSmartPtr<ZImageEncoder> ZImageEncoder::createForType(int32_t type) {
  const ZSmartPtr<ZClassFactory> factory = ZClassFactory::shared();
  const uint64_t count = factory->implementationCount(kZClassFactoryByPointer, kClassName);
  for (uint64_t i = 0; i < count; ++i) {
    ZSmartPtr<ZImageEncoder> encoder = factory->createInstanceOf<ZImageEncoder>(i);
    if (encoder && encoder->supportsType(type)) {
      encoder->setType(type);
      return encoder;
    }
  }
  return nullptr;
}

ZIntSize fitSize(int64_t width, int64_t height, int64_t maximumWidth, int64_t maximumHeight) {
  auto divide = [](int64_t a, int64_t b) { return b == 0 ? 0 : a / b; };
  if (height * maximumWidth < width * maximumHeight) return {maximumWidth, divide(height * maximumWidth, width)};
  return {divide(width * maximumHeight, height), maximumHeight};
}
