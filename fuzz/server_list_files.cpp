// Starting the server list over item files that synchronisation brought in
// (anyone holding the account may have written them), then saving and
// deleting every computer it loaded. Besides running clean under the
// sanitizers: nothing beside the data root is ever created, changed or
// removed, and every computer it holds has a uid that names a file.
//
// Input: records of one kind byte (computer, device half, SSH server, RD
// gateway, shared credential, groups file, old key file), one name byte,
// two length bytes (little-endian) and that many bytes of file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzServerListFolders.h"
#include "app/serverlist/CYItemFileName.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZArray.h"
#include "foundation/ZStringUTF8.h"

namespace {

using namespace fuzz_server_list;

struct Place {
  const char* folder;
  const char* extension;
};

constexpr Place kPlaces[] = {{"servers", ".cyserver"},
                             {"deviceProperties", ".cyserver"},
                             {"servers", ".sshserver"},
                             {"servers", ".rdgateway"},
                             {"servers", ".commoncred"},
                             {"deviceProperties", "categories.plist"},
                             {"sshKeys", ""}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  freshDataRoot();
  const std::string base = dataRoot();
  while (size >= 4) {
    const Place& place = kPlaces[data[0] % std::size(kPlaces)];
    const std::string stem = place.extension[0] == 'c' ? "" : "f" + std::to_string(data[1] % 8);
    size_t length = data[2] | (size_t(data[3]) << 8);
    data += 4;
    size -= 4;
    if (length > size) length = size;
    writeFile(base + "/" + place.folder + "/" + stem + place.extension, data, length);
    data += length;
    size -= length;
  }
  ZSmartPtr<CYServerList> list = startedServerList();
  ZSmartPtr<ZMutableArray> uids = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> servers = ZMutableArray::createWithArray(list->servers().get());
  for (uint64_t index = 0; index < servers->count(); ++index) {
    auto* record = zCastBorrowed<RFBServerSettings>(servers->objectAtIndexNoRetain(index));
    if (!record) continue;
    ZSmartPtr<ZString> uid = record->serverUid();
    if (!cy_item_files::isSafeItemUID(uid.get())) abort();
    list->writeServerFile(record);
    uids->addObject(uid.get());
  }
  list->deleteServers(uids.get(), true);
  list.reset();
  if (!onlyTheDataRootIsThere()) abort();
  return 0;
}
