#pragma once
// The folders the server-list targets run in: a temporary root that stands
// for XDG_DATA_HOME and XDG_CONFIG_HOME, laid out afresh for each input as
// the application lays out its data root, the files an input plants there,
// the server list started over them, and the check that nothing beside the
// data root was ever created, changed or removed.

#include <dirent.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/serverlist/CYServerList.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZSystemDirectories.h"
#include "tests/support/NullGSSession.h"

namespace fuzz_server_list {

// Made once and removed at exit; never freed, so the removal can still
// read it.
inline const std::string& root() {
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

inline std::string dataRoot() { return root() + "/data/com.calyra.Calyra"; }

// An empty data root with the application's four folders.
inline void freshDataRoot() {
  const std::string base = dataRoot();
  std::filesystem::remove_all(base);
  for (const char* folder : {"servers", "screenshots", "sshKeys", "deviceProperties"}) {
    std::filesystem::create_directories(base + "/" + folder);
  }
}

// The names beside the data root: only the bundle folder may be there.
inline bool onlyTheDataRootIsThere() {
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

inline void writeFile(const std::string& path, const uint8_t* bytes, size_t size) {
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes, 1, size, file);
    std::fclose(file);
  }
}

// An account session that never reaches the network: the inputs are about
// the stored files, and a request still resolving when the run ends would
// only leave the resolver's memory behind.
class OfflineSession final : public ZObject, public NullGSSession {
 public:
  static constexpr char kClassName[] = "OfflineSession";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<OfflineSession, ZObject, MCYGSSession>(this, name); }
};

// The server list made by class name over the data root, with local
// storage and no account session, and started.
inline ZSmartPtr<CYServerList> startedServerList() {
  const std::string base = dataRoot();
  ZSmartPtr<CYServerList> list = zCast<CYServerList>(ZClassFactory::shared()->createInstance(0, "CYServerList", 0));
  list->useCloudSession(zNew<OfflineSession>().get());
  list->init(zString(base + "/servers").get(), nullptr, zString(base + "/screenshots").get(),
             zString(base + "/sshKeys").get(), zString(base + "/deviceProperties").get(), nullptr,
             zString(kZBundleIdentifier).get(), zString("zo-diz").get(), zString("1").get(), nullptr);
  list->setCloudStorageType(0);
  list->start();
  return list;
}

}  // namespace fuzz_server_list
