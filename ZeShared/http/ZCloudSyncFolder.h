#pragma once
// The device side of a synchronised store: its root folder, the names that
// may be used inside it, and how one page of a remote listing is applied to
// it. Kept apart from the network so that hostile listings can be applied to
// a folder without a server.
//
// A name is a path relative to the root folder with "/" between levels. A
// name with an empty, "." or ".." component, or a leading "/", is refused
// everywhere, and so are the names of the state file, its temporary file and
// the file new bytes are written to before they replace a document, in the
// root folder: nothing is ever read, written or removed outside the root
// folder, nor the record of pending changes by a remote entry.

#include <cstdint>

#include "foundation/ZObject.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZSmartPtr.h"

class ZArray;
class ZCloudContentHasher;
class ZCloudDropboxEntry;
class ZData;
class ZDropboxLocalState;
class ZMutableArray;
class ZMutableDictionary;
class ZString;

class ZCloudSyncFolder : public ZObject {
 public:
  static constexpr char kClassName[] = "ZCloudSyncFolder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZCloudSyncFolder, ZObject>(this, name); }

  enum class Item { kNone, kFile, kFolder };

  static ZSmartPtr<ZCloudSyncFolder> create();

  ZString* rootFolder() const { return m_rootFolder.get(); }
  void setRootFolder(const ZString* path);

  // Whether the name may name an item below the root folder.
  static bool isAcceptableName(const ZString* name);
  // The state file, its temporary file, or the file writeFile fills before
  // it replaces a document.
  static bool isStateFileName(const ZString* name);
  // The root folder joined with the name; null for a refused name, without a
  // root folder, or when a folder on the way is a symbolic link (which could
  // lead out of the root folder).
  ZSmartPtr<ZString> pathForName(const ZString* name) const;
  // What is at the name, links not followed; kNone for a refused name.
  Item itemAtName(const ZString* name) const;
  // Replaces the file of the name with the data: 0, or a failure code with
  // the file as it was (kZResultInvalidArguments for a refused name). The
  // name's folder must exist.
  int32_t writeFile(const ZString* name, const ZData* data) const;
  // Makes the folders that hold the name, those on the way included: 0 when
  // they are there, else a failure code (kZResultInvalidArguments for a
  // refused name, the file manager's when an item on the way is no folder).
  int32_t makeFoldersFor(const ZString* name) const;

  // The local name of a remote entry: its "path_display" without the
  // leading "/"; null when the entry has none or the name is refused.
  static ZSmartPtr<ZString> nameOfEntry(const ZCloudDropboxEntry* entry);
  // Whether the name, or a name inside it when it is a folder, is written
  // locally and not uploaded yet (listed in modified, or being uploaded).
  static bool hasPendingWrite(const ZDropboxLocalState* state, const ZString* name);
  // Whether the name, or a folder holding it, is removed locally and not
  // deleted remotely yet: fetching it would bring back what was removed.
  static bool hasPendingDelete(const ZDropboxLocalState* state, const ZString* name);

  // Applies the listing's entries (dictionaries; anything else is skipped)
  // in order: removes what the remote side deleted, makes its folders,
  // leaves alone what matches by content hash, and adds to `downloads` the
  // names whose remote file is to be fetched and to `removed` the names of
  // local items removed. A local item with a pending write is never removed
  // or replaced, and a name removed locally and not yet deleted remotely is
  // not fetched. Names met are taken out of `unmatched` (may be null).
  void applyEntries(const ZArray* entries, const ZDropboxLocalState* state, ZMutableDictionary* unmatched,
                    ZCloudContentHasher* hasher, ZMutableArray* downloads, ZMutableArray* removed) const;

 private:
  ZCloudSyncFolder() = default;

  void applyEntry(const ZCloudDropboxEntry* entry, const ZDropboxLocalState* state, ZMutableDictionary* unmatched,
                  ZCloudContentHasher* hasher, ZMutableArray* downloads, ZMutableArray* removed) const;

  ZSmartPtr<ZString> m_rootFolder;
};
