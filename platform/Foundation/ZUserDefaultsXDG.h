#pragma once
// The user defaults on Linux: one binary property list, a dictionary of every
// value, in "UserDefaults.plist" of a folder of mode 0700, by default the
// preferences folder of ZSystemDirectoriesXDG ($XDG_CONFIG_HOME/<bundle id>).
//
// Nothing is cached: every read opens the file again, so what another process
// stored is seen at once. A change reads the file, edits it and replaces it
// with a synced new file in one rename, under an exclusive lock on the folder,
// so writers in several threads or processes never lose each other's values
// and a reader sees the old file or the new one. A file that cannot be read as
// a dictionary is left as it is and fails every change: no write goes over
// values that could not be read.

#include <string>

#include "foundation/ZMutexInline.h"
#include "foundation/ZUserDefaults.h"

template <class T>
class ZClassRegistration;
class ZDictionary;
class ZFileDescriptor;
class ZMutableDictionary;

class ZUserDefaultsXDG : public ZUserDefaults {
 public:
  static constexpr char kClassName[] = "ZUserDefaultsXDG";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZUserDefaultsXDG, ZUserDefaults>(this, name); }

  static constexpr char kFileName[] = "UserDefaults.plist";
  // Far beyond a few settings; a longer file is refused before it is read.
  static constexpr uint64_t kMaximumLength = 16 * 1024 * 1024;

  // A store in that folder (made when missing, with its parents); null for a
  // path without a file-system form.
  static ZSmartPtr<ZUserDefaultsXDG> createWithFolder(const ZString* folder);

  ZSmartPtr<ZObject> objectForKey(const ZString* key) override;
  int32_t addObjectIfAbsent(ZObject* value, const ZString* key, ZSmartPtr<ZObject>* stored) override;
  int32_t setObjectForKey(ZObject* value, const ZString* key) override;
  ZSmartPtr<ZDictionary> dictionaryRepresentation() override;

 private:
  friend class ZClassRegistration<ZUserDefaultsXDG>;

  // In the preferences folder, looked up at each operation.
  ZUserDefaultsXDG() = default;
  explicit ZUserDefaultsXDG(std::string folder) : m_folder(std::move(folder)) {}

  // The folder, made when asked; -506 when it is missing and not to be made.
  int32_t openFolder(bool create, ZFileDescriptor* folder) const;
  // The values of the file in the folder: an empty dictionary when there is
  // no file, -1 (logged) when it cannot be read as a dictionary.
  int32_t readValues(int folder, ZSmartPtr<ZMutableDictionary>* values) const;
  // Reads the values, lets the change edit them and writes them back, under
  // the mutex and the folder's lock. The change answers 0 to write, 1 to stop
  // with success and nothing written, anything else to stop with that result.
  template <class Change>
  int32_t changeValues(Change change);

  ZMutexInline m_mutex;
  // Empty: the preferences folder.
  const std::string m_folder;
};
