#pragma once
// The server list the list screens', list models' and connector's tests
// start from: over a fresh folder of the test's own, with its four folders
// made, a fake keychain, the test's cloud session when it gives one, and
// the storage kept on this device. Starting it stays the caller's, since
// some start it under a policy of their own. And the stored VNC computer
// those tests add to it.

#include <filesystem>
#include <string>
#include <vector>

#include "app/serverlist/CYServerList.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZArray.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZSystemDirectories.h"
#include "http/ZCloudFileStorage.h"
#include "tests/support/FakeKeychain.h"

namespace test_doubles {

inline void initTestServerList(CYServerList* list, const std::filesystem::path& root,
                               const char* clientIdentifier = "test", MCYGSSession* session = nullptr) {
  for (const char* folder : {"servers", "screenshots", "sshKeys", "deviceProperties"})
    std::filesystem::create_directories(root / folder);
  list->useKeychain(FakeKeychain::create().get());
  if (session) list->useCloudSession(session);
  auto path = [&root](const char* name) { return zString((root / name).string()); };
  list->init(path("servers").get(), nullptr, path("screenshots").get(), path("sshKeys").get(),
             path("deviceProperties").get(), nullptr, zString(kZBundleIdentifier).get(),
             zString(clientIdentifier).get(), zString("1").get(), nullptr);
  list->setCloudStorageType(ZCloudFileStorage::kKindLocal);
}

// A VNC computer saved in the list under that uid, in those groups.
inline ZSmartPtr<RFBServerSettings> storeVNCComputer(CYServerList* list, const std::string& uid,
                                                     const std::string& name, const std::string& address,
                                                     const std::vector<std::string>& groups = {}) {
  ZSmartPtr<RFBServerSettings> record =
      RFBServerSettings::createWithType(zString(RFBServerSettings::kConnectionTypeVNC).get(), zString(name).get(),
                                        zString(address).get(), list->cloudKeychain().get());
  record->setServerUid(zString(uid).get());
  ZSmartPtr<ZMutableArray> categories = ZMutableArray::create();
  for (const std::string& group : groups) categories->addObject(zString(group).get());
  record->setCategories(categories.get());
  list->saveServerSettings(record.get());
  return record;
}

}  // namespace test_doubles
