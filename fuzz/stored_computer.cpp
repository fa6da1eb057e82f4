// Reading a stored computer from its two files, as the server list does: the
// synced part (which arrives from the cloud account and may have been written
// by anyone holding it) and the device-local part. Besides running clean
// under the sanitizers: whatever the files hold, the record can be written
// back, and nothing it writes to a file carries a secret, the one-off connect
// token or the private key's contents.
//
// Input: two bytes giving the synced part's length (little-endian), the
// synced part, then the device-local part.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/settings/RFBServerSettings.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZPropertyList.h"

namespace {

ZSmartPtr<ZDictionary> decodedDictionary(const uint8_t* bytes, size_t size) {
  if (size == 0) return nullptr;
  ZSmartPtr<ZData> data = ZData::createWithBytes(bytes, size);
  return zCast<ZDictionary>(ZPropertyList::readBinaryData(data.get()));
}

// Aborts when a dictionary written to a file holds one of the keys no file
// may hold.
void expectNoneOf(const ZDictionary* written, const ZArray* forbidden) {
  if (!written) return;
  for (uint64_t i = 0; i < forbidden->count(); ++i) {
    const auto* key = zCastBorrowed<ZString>(forbidden->objectAtIndexNoRetain(i));
    if (key && written->objectForKey(key)) abort();
  }
}

void expectNoneOf(const ZData* written, const ZArray* forbidden) {
  if (!written) abort();
  expectNoneOf(zCast<ZDictionary>(ZPropertyList::readBinaryData(written)).get(), forbidden);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t syncedSize = data[0] | (size_t(data[1]) << 8);
  data += 2;
  size -= 2;
  if (syncedSize > size) syncedSize = size;
  ZSmartPtr<ZDictionary> synced = decodedDictionary(data, syncedSize);
  // The server list skips a synced file that is not a dictionary.
  if (!synced) return 0;
  ZSmartPtr<ZDictionary> local = decodedDictionary(data + syncedSize, size - syncedSize);

  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithStoredParts(synced.get(), local.get());
  if (!record) abort();
  ZSmartPtr<ZMutableArray> forbidden = record->redactedKeys();

  // What the list shows, and the record's description.
  record->agentAddressText();
  record->protocolBadges();
  record->protocolSummaryText();
  record->osDisplayName();
  record->description();
  record->categories();

  // What the next save writes.
  record->dropUnsavedCredentials();
  if (record->isKnownConnectionType()) {
    expectNoneOf(record->syncedDictionary().get(), forbidden.get());
    expectNoneOf(record->localDictionary().get(), forbidden.get());
  } else {
    expectNoneOf(record->wholeRecordDictionary().get(), forbidden.get());
  }
  ZSmartPtr<RFBServerSettings> copy = zCopyAs<RFBServerSettings>(record.get());
  if (!copy) abort();
  return 0;
}
