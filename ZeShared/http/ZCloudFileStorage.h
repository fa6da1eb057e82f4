#pragma once
// Named documents kept as files in a root folder on the device, which,
// depending on the store's kind, is also mirrored with a remote folder: the
// cloud account's storage or a Dropbox folder. Names are paths relative to
// the root folder with "/" between levels and no leading "/".
//
// Stores are made by kind through the class registry; every listener list is
// fired on the main thread with the store first.

#include <cstdint>

#include "foundation/ZCallback.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZSmartPtr.h"

class ZArray;
class ZData;
class ZString;

class ZCloudFileStorage : public ZObject {
 public:
  static constexpr char kClassName[] = "ZCloudFileStorage";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZCloudFileStorage, ZObject>(this, name); }

  // Kinds of store.
  static constexpr int32_t kKindLocal = 0;
  static constexpr int32_t kKindUnsupported = 1;
  static constexpr int32_t kKindDropbox = 2;
  static constexpr int32_t kKindCloudService = 3;

  // syncStatus()
  static constexpr int32_t kSyncStatusOff = 0;
  static constexpr int32_t kSyncStatusWaitingForAccount = 1;
  static constexpr int32_t kSyncStatusWorking = 2;
  static constexpr int32_t kSyncStatusUpToDate = 3;

  // A store of the first registered implementation that serves the kind,
  // its kind set; null when none does.
  static ZSmartPtr<ZCloudFileStorage> create(int32_t kind);

  // True when the implementation serves the kind; it then keeps it.
  virtual bool setKind(int32_t kind) = 0;
  virtual int32_t kind() = 0;
  virtual bool isAvailable() = 0;
  // Mirroring on (with the bearer token for the remote calls, or null) or
  // off.
  virtual void setSyncEnabled(bool enabled, ZString* token) = 0;
  virtual bool isSyncEnabled() = 0;
  // Names in the root folder that are never uploaded.
  virtual void setIgnoredNames(ZArray* names) = 0;
  // The local folder, created when missing; a result code.
  virtual int32_t setRootFolder(const ZString* path) = 0;
  virtual int32_t writeData(const ZData* data, const ZString* name) = 0;
  virtual ZSmartPtr<ZData> readData(const ZString* name) = 0;
  // The names in the folder root/name ("." lists the root), or null.
  virtual ZSmartPtr<ZArray> contentsOfFolder(const ZString* name) = 0;
  // Removes a document or a folder with its contents; a result code.
  virtual int32_t removeItem(const ZString* name) = 0;
  virtual int32_t syncStatus() = 0;

  // A remote file was downloaded where no local file existed.
  ZCallback<ZCloudFileStorage*, ZString*> m_fileAddedListeners;
  // A remote file was downloaded over an existing local file.
  ZCallback<ZCloudFileStorage*, ZString*> m_fileChangedListeners;
  // A remote deletion removed the local file or folder.
  ZCallback<ZCloudFileStorage*, ZString*> m_fileRemovedListeners;
  // Synchronisation stopped on an error: a code and a message.
  ZCallback<ZCloudFileStorage*, int32_t, ZString*> m_syncErrorListeners;
  // The value of syncStatus may have changed.
  ZCallback<ZCloudFileStorage*> m_syncStateChangedListeners;

 protected:
  ZCloudFileStorage() = default;

  // Taken only by syncStatus.
  ZMutexInline m_mutex;
};
