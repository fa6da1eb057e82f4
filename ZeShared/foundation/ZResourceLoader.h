#pragma once
// The files bundled with the application (images, sounds, tables), found by
// name with their extension. Portable code reaches the platform's loader
// through the class registry by the name "ZResourceLoader".

#include "foundation/ZObject.h"

class ZData;
class ZFileInputStream;
class ZString;

class ZResourceLoader : public ZObject {
 public:
  static constexpr char kClassName[] = "ZResourceLoader";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZResourceLoader, ZObject>(this, name); }

  // The resource's path, or null when there is no such resource.
  virtual ZSmartPtr<ZString> pathForResource(const ZString* name) = 0;
  // A stream on the resource; null when it is missing (nothing is opened
  // then) or cannot be opened.
  virtual ZSmartPtr<ZFileInputStream> streamForResource(const ZString* name);
  // The whole resource, read to the end of its stream; null when it is
  // missing or cannot be read.
  virtual ZSmartPtr<ZData> dataForResource(const ZString* name);

 protected:
  ZResourceLoader() = default;
};
