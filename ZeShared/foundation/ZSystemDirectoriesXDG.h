#pragma once
// The application's folders on Linux, after the XDG base directories:
//   documents            $XDG_DATA_HOME/<bundle id>/Documents/
//   application support  $XDG_DATA_HOME/<name>
//   caches               $XDG_CACHE_HOME/<bundle id>
//   resources            $XDG_DATA_HOME/<bundle id>/Resources/
//   preferences          $XDG_CONFIG_HOME/<bundle id>
// with the XDG defaults ~/.local/share, ~/.cache and ~/.config. One root
// folder, set by the application or a test, replaces all five with
// <root>/Documents/, <root>/Application Support/<name>, <root>/Caches,
// <root>/Resources/ and <root>/Preferences.
//
// Documents is the application's own folder, as on a phone: what the
// application moves out of it, lists or offers to a remote computer is never
// the user's whole home.

#include <string>

#include "foundation/ZSystemDirectories.h"

template <class T>
class ZClassRegistration;

class ZSystemDirectoriesXDG : public ZSystemDirectories {
 public:
  static constexpr char kClassName[] = "ZSystemDirectoriesXDG";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSystemDirectoriesXDG, ZSystemDirectories>(this, name); }

  // Puts every folder of the application under the root, for the whole
  // process; null goes back to the XDG folders.
  static void setRootDirectory(const ZString* root);

  // Where the user defaults are kept, without a trailing "/"; not made
  // here. Null when there is no home folder to put it under.
  static ZSmartPtr<ZString> preferencesDirectory();

  // From /proc/self/exe.
  ZSmartPtr<ZString> executablePath() override;
  // Made when missing.
  ZSmartPtr<ZString> documentsDirectory() override;
  ZSmartPtr<ZString> resourcesDirectory() override;
  ZSmartPtr<ZString> applicationSupportDirectory(const ZString* name) override;
  // Made when missing.
  ZSmartPtr<ZString> cachesDirectory() override;
  // $TMPDIR when it names an absolute folder, else "/tmp".
  ZSmartPtr<ZString> temporaryDirectory() override;
  // "/media", where Debian mounts removable volumes.
  ZSmartPtr<ZString> volumesDirectory() override;
  ZSmartPtr<ZString> homeDirectory() override { return documentsDirectory(); }
  ZSmartPtr<ZString> userDocumentsDirectory() override { return documentsDirectory(); }

 private:
  friend class ZClassRegistration<ZSystemDirectoriesXDG>;
  ZSystemDirectoriesXDG() = default;
};
