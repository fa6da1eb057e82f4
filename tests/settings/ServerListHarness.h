#pragma once
// The server list's side of a stored computer, as the record's storage
// contract gives it: how a computer is read from its two files, saved into
// them and its keychain item, and deleted. The record tests run a record
// through it to see what the list would store and read back.

#include "app/settings/RFBServerSettings.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "security/ZKeychain.h"

namespace settings_test {

// The files of one computer: the synced ".cyserver" file and the
// device-local part (null: the list keeps none).
struct StoredComputer {
  ZSmartPtr<ZData> synced;
  ZSmartPtr<ZData> local;
};

// The dictionary of a property list, or null for anything else.
inline ZSmartPtr<ZDictionary> decodedDictionary(const ZData* data) {
  return data ? zCast<ZDictionary>(ZPropertyList::readBinaryData(data)) : nullptr;
}

// A known type: drop unsaved credentials, write the keychain item, then the
// device-local part, then the synced part. Any other type: the whole record
// as the synced file, no keychain step.
inline StoredComputer saveComputer(RFBServerSettings* record, bool withLocalStorage = true) {
  StoredComputer stored;
  if (!record->isKnownConnectionType()) {
    stored.synced = ZPropertyListWriter::dataWithObject(record->wholeRecordDictionary().get());
    return stored;
  }
  record->dropUnsavedCredentials();
  record->saveSecretsToKeychain();
  if (withLocalStorage) stored.local = record->localDictionary();
  stored.synced = record->syncedDictionary();
  return stored;
}

// Null when the synced file is not a dictionary (the list skips it); a
// device-local part that does not decode counts as none.
inline ZSmartPtr<RFBServerSettings> readComputer(const StoredComputer& stored, ZKeychain* keychain) {
  ZSmartPtr<ZDictionary> synced = decodedDictionary(stored.synced.get());
  if (!synced) return nullptr;
  ZSmartPtr<ZDictionary> local = decodedDictionary(stored.local.get());
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithStoredParts(synced.get(), local.get());
  record->setOwner(keychain);
  return record;
}

inline void deleteComputer(RFBServerSettings* record) { record->removeSecretsFromKeychain(); }

}  // namespace settings_test
