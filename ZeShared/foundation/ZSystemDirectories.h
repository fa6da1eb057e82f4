#pragma once
// The well-known folders of the platform: where the application keeps its
// documents, support files and caches, where its bundled resources are, and
// where temporary files go. Portable code makes a new instance for each use
// through create(), which asks the class registry for the platform's
// implementation.

#include "foundation/ZObject.h"

class ZString;

// The application's identity: the name its private folders are made under.
inline constexpr char kZBundleIdentifier[] = "com.calyra.Calyra";

class ZSystemDirectories : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSystemDirectories";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSystemDirectories, ZObject>(this, name); }

  // A new instance of the first registered implementation; null when there is
  // none.
  static ZSmartPtr<ZSystemDirectories> create();

  // Each answer is a new string, or null when the platform cannot tell.
  virtual ZSmartPtr<ZString> executablePath() = 0;
  // The application's documents folder, ending in "/".
  virtual ZSmartPtr<ZString> documentsDirectory() = 0;
  // The folder of the bundled resources, ending in "/".
  virtual ZSmartPtr<ZString> resourcesDirectory() = 0;
  // The application-support folder joined with the name, made with its
  // intermediate folders when missing; null when it cannot be made or the
  // name is not a single plain component.
  virtual ZSmartPtr<ZString> applicationSupportDirectory(const ZString* name) = 0;
  // Without a trailing "/".
  virtual ZSmartPtr<ZString> cachesDirectory() = 0;
  // "/tmp" when the platform names none.
  virtual ZSmartPtr<ZString> temporaryDirectory() = 0;
  // Where removable volumes appear.
  virtual ZSmartPtr<ZString> volumesDirectory() = 0;
  // The application's own home: its documents folder.
  virtual ZSmartPtr<ZString> homeDirectory() = 0;
  virtual ZSmartPtr<ZString> userDocumentsDirectory() = 0;

 protected:
  ZSystemDirectories() = default;
};
