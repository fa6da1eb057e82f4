#pragma once
// Resources as files in the application's resources folder
// (ZSystemDirectories::resourcesDirectory), under the XDG data folder or the
// root a test or the application set.

#include "foundation/ZResourceLoader.h"

template <class T>
class ZClassRegistration;

class ZResourceLoaderXDG : public ZResourceLoader {
 public:
  static constexpr char kClassName[] = "ZResourceLoaderXDG";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZResourceLoaderXDG, ZResourceLoader>(this, name); }

  // The name may name a file in a subfolder ("images/icon.png"), but never a
  // place outside the resources folder: an absolute name, or one with an
  // empty, "." or ".." component, has no resource.
  ZSmartPtr<ZString> pathForResource(const ZString* name) override;

 private:
  friend class ZClassRegistration<ZResourceLoaderXDG>;
  ZResourceLoaderXDG() = default;
};
