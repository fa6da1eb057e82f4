#pragma once
// The local changes of a synchronised store that the remote side has not
// seen yet: names written and not uploaded, names removed and not deleted
// remotely, oldest first. The state file keeps them across a restart, so a
// change made just before the application ends is still sent later.

#include <cstdint>

#include "foundation/ZObject.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZSmartPtr.h"

class ZData;
class ZMutableArray;
class ZMutableData;
class ZString;

class ZDropboxLocalState : public ZObject {
 public:
  static constexpr char kClassName[] = "ZDropboxLocalState";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZDropboxLocalState, ZObject>(this, name); }

  // The state file's name in the store's root folder.
  static constexpr char kStateFileName[] = ".cloudFileStorageDropboxState.plist";

  static ZSmartPtr<ZDropboxLocalState> create();

  ZMutableArray* modified() const { return m_modified.get(); }
  ZMutableArray* deleted() const { return m_deleted.get(); }
  ZString* uploadInProgress() const { return m_uploadInProgress.get(); }
  ZString* deleteInProgress() const { return m_deleteInProgress.get(); }
  void setUploadInProgress(ZString* name) { m_uploadInProgress.reset(name); }
  void setDeleteInProgress(ZString* name) { m_deleteInProgress.reset(name); }

  // Empties both lists, then takes them from the binary property list's
  // dictionary ("modified", "deleted"); entries that are not strings are
  // dropped. The names in progress stay. 0, the reader's code for refused
  // bytes (-10 truncated, -1 malformed, -5 null), or kZResultFail when they
  // hold no property-list dictionary.
  int32_t loadStateData(const ZData* data);
  // The binary property list of both lists, each headed by its name in
  // progress when there is one; the lists themselves stay as they are.
  ZSmartPtr<ZMutableData> stateData() const;

  // The state file in the folder: loading gives loadStateData's result, or
  // the file manager's (-506 when there is no state file yet) with both
  // lists empty, and never changes the file. Saving replaces the file in one
  // rename, so a crash leaves the old state or the new one.
  int32_t loadStateFile(const ZString* folder);
  int32_t saveStateFile(const ZString* folder) const;

 private:
  ZDropboxLocalState();

  ZSmartPtr<ZMutableArray> m_modified;
  ZSmartPtr<ZMutableArray> m_deleted;
  ZSmartPtr<ZString> m_uploadInProgress;
  ZSmartPtr<ZString> m_deleteInProgress;
};
