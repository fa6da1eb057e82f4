// Starting the server list over item files that synchronisation brought in
// (anyone holding the account may have written them), then saving and
// deleting every computer it loaded. Besides running clean under the
// sanitizers: nothing beside the data root is ever created, changed or
// removed, and every computer it holds has a uid that names a file.
//
// Input: records of one kind byte (computer, device half, SSH server, RD
// gateway, shared credential, groups file, old key file), one name byte,
// two length bytes (little-endian) and that many bytes of file.

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/serverlist/CYItemFileName.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZSystemDirectories.h"

namespace {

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

// Made once and removed at exit; never freed, so the removal can still
// read it.
const std::string& root() {
  static const std::string* path = [] {
    char pattern[] = "/tmp/calyra-fuzz-serverlist-XXXXXX";
    auto* made = new std::string(mkdtemp(pattern));
    setenv("XDG_DATA_HOME", (*made + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (*made + "/config").c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(root()); });
    return made;
  }();
  return *path;
}

std::string dataRoot() { return root() + "/data/com.calyra.Calyra"; }

// The names beside the data root: only the bundle folder may be there.
bool onlyTheDataRootIsThere() {
  for (const std::string& folder : {root(), root() + "/data"}) {
    DIR* directory = opendir(folder.c_str());
    if (!directory) return false;
    while (const dirent* entry = readdir(directory)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && name != "data" && name != "config" && name != "com.calyra.Calyra") {
        closedir(directory);
        return false;
      }
    }
    closedir(directory);
  }
  return true;
}

void writeFile(const std::string& path, const uint8_t* bytes, size_t size) {
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes, 1, size, file);
    std::fclose(file);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string base = dataRoot();
  std::filesystem::remove_all(base);
  for (const char* folder : {"servers", "screenshots", "sshKeys", "deviceProperties"}) {
    std::filesystem::create_directories(base + "/" + folder);
  }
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
  ZSmartPtr<CYServerList> list = zCast<CYServerList>(ZClassFactory::shared()->createInstance(0, "CYServerList", 0));
  list->init(zString(base + "/servers").get(), nullptr, zString(base + "/screenshots").get(),
             zString(base + "/sshKeys").get(), zString(base + "/deviceProperties").get(), nullptr,
             zString(kZBundleIdentifier).get(), zString("zo-diz").get(), zString("1").get(), nullptr);
  list->setCloudStorageType(0);
  list->start();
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
