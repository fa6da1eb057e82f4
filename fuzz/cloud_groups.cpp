// The account's groups as the cloud computer list hands them on (anyone who
// may edit the account's groups chose them), taken over by the server list,
// then edited: moved, renamed and deleted. Besides running clean under the
// sanitizers: "All Computers" stays first and only there, every group the
// list holds has a uid, and nothing beside the data root is ever created,
// changed or removed.
//
// Input: eight bytes of time stamp (little-endian), then a binary property
// list that stands for the reported groups array.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzServerListFolders.h"
#include "app/discovery/CYNetScanner.h"
#include "app/serverlist/CYServerList.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZStringUTF8.h"

namespace {

using namespace fuzz_server_list;

void checkGroups(CYServerList* list) {
  ZSmartPtr<ZMutableArray> groups = list->groups();
  if (groups->count() == 0) abort();
  for (uint64_t index = 0; index < groups->count(); ++index) {
    ZSmartPtr<ZString> uid = groups->objectAtIndexAs<CYNetScanner>(index)->uid();
    if (!uid || uid->length() == 0) abort();
    if ((index == 0) != zIsText(uid.get(), CYServerList::kAllServersUID)) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  int64_t stamp = 0;
  std::memcpy(&stamp, data, sizeof stamp);
  freshDataRoot();
  ZSmartPtr<CYServerList> list = startedServerList();
  ZSmartPtr<ZData> bytes = ZData::createWithBytes(data + 8, size - 8);
  ZSmartPtr<ZObject> reported = ZPropertyList::readBinaryData(bytes.get());
  list->cloudGroupsReceived(zCastBorrowed<ZArray>(reported.get()), stamp);
  checkGroups(list.get());
  // The same report again is current now and changes nothing.
  list->cloudGroupsReceived(zCastBorrowed<ZArray>(reported.get()), stamp);
  checkGroups(list.get());
  ZSmartPtr<ZMutableArray> groups = list->groups();
  if (groups->count() > 2) list->moveGroup(groups->count() - 1, 1);
  if (groups->count() > 1) list->updateGroup(groups->objectAtIndexAs<CYNetScanner>(1).get());
  while (list->groups()->count() > 1) list->deleteGroup(1);
  checkGroups(list.get());
  list.reset();
  if (!onlyTheDataRootIsThere()) abort();
  return 0;
}
