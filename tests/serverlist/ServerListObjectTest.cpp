// The server list object: creation by name, start-up, its listener lists and
// what is left after it goes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/discovery/CYNetScanner.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/CYServerInfo.h"
#include "foundation/ZClassFactory.h"
#include "http/ZAppSettings.h"
#include "http/ZCloudFileStorage.h"
#include "network/ZSocketAddress.h"
#include "tests/serverlist/AppHarness.h"
#include "tests/serverlist/ServerListTestSupport.h"

namespace serverlist_test {
namespace {

TEST(ServerListObject, IsCreatedByClassNameAndStartsOnce) {
  AppHarness app;
  CYServerList* list = app.start();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isStarted());
  ASSERT_TRUE(list->storage());
  // The storage kind of the app setting, whose default is the cloud
  // account's storage; without a login it does not synchronise.
  EXPECT_EQ(list->storage()->kind(), ZCloudFileStorage::kKindCloudService);
  EXPECT_FALSE(list->storage()->isSyncEnabled());
  ZSmartPtr<CYNetScanner> local = list->localScanner();
  ASSERT_TRUE(local);
  ZSmartPtr<ZMutableArray> groups = list->groups();
  list->start();
  EXPECT_EQ(list->localScanner().get(), local.get());
  EXPECT_EQ(list->groups()->count(), groups->count());
  EXPECT_TRUE(zIsText(list->groups()->objectAtIndexAs<CYNetScanner>(0)->uid().get(), CYServerList::kAllServersUID));
}

TEST(ServerListObject, StartWithoutAStorageKindMakesTheLocalStorage) {
  AppHarness app;
  ZSmartPtr<CYServerList> list = zCast<CYServerList>(ZClassFactory::shared()->createInstance(0, "CYServerList", 0));
  ASSERT_TRUE(list);
  list->init(str(app.servers()).get(), nullptr, str(app.screenshots()).get(), nullptr, nullptr, nullptr,
             str("com.calyra.Calyra").get(), str("zo-diz").get(), str("1").get(), nullptr);
  EXPECT_FALSE(list->storage());
  list->start();
  ASSERT_TRUE(list->storage());
  EXPECT_EQ(list->storage()->kind(), ZCloudFileStorage::kKindLocal);
}

TEST(ServerListObject, AnotherCloudURLForgetsTheCloudGroupsTimeStamp) {
  AppHarness app;
  CYServerList* list = app.start();
  ZSmartPtr<ZAppSettings> settings = ZAppSettings::shared();
  ZSmartPtr<ZString> key = str(CYServerList::kLastCloudGroupsTSKey);
  ZAppSettings::setInteger(settings.get(), 42, key.get());
  list->setCloudURL(list->cloudURL().get());
  EXPECT_TRUE(settings->objectForKey(key.get()));
  list->setCloudURL(str("https://other.example/api/").get());
  EXPECT_FALSE(settings->objectForKey(key.get()));
  EXPECT_EQ(text(list->cloudURL().get()), "https://other.example/api/");
}

// Each list, two listeners bound in turn, and the operation that fires it.
struct ListCase {
  const char* name;
  std::function<void(CYServerList*, std::vector<int>*)> bind;
  std::function<void(CYServerList*)> trigger;
};

// Two distinct targets for the two listeners.
int g_targets[2];

template <class... Args>
std::function<void(CYServerList*, std::vector<int>*)> binder(ZCallback<CYServerList*, Args...> CYServerList::*list) {
  return [list](CYServerList* serverList, std::vector<int>* calls) {
    for (int listener = 1; listener <= 2; ++listener) {
      (serverList->*list).addSelector(&g_targets[listener - 1], [calls, listener](CYServerList*, Args...) {
        calls->push_back(listener);
      });
    }
  };
}

ZSmartPtr<ZArray> aliasedComputer() {
  ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(str("Mac").get(), str("mac.local").get());
  info->setAddress(ZSocketAddress::createWithString(str("192.0.2.7").get()).get());
  info->addConnection(str(RFBServerSettings::kConnectionTypeVNC).get(), 5900);
  return ZArray::createWithObject(info.get());
}

TEST(ServerListObject, EveryListCallsItsListenersInBindingOrder) {
  const std::vector<ListCase> cases = {
      {"listChanged", binder(&CYServerList::m_listChanged), [](CYServerList* l) { l->loadStoredItems(true); }},
      {"scannerChanged", binder(&CYServerList::m_scannerChanged), [](CYServerList* l) { l->refreshLocalScanner(); }},
      {"scannerResultsChanged", binder(&CYServerList::m_scannerResultsChanged),
       [](CYServerList* l) { l->localScanner()->m_scanStartedCallback.fire(l->localScanner().get()); }},
      {"scannerStateChanged", binder(&CYServerList::m_scannerStateChanged),
       [](CYServerList* l) { l->localScanner()->m_scanFinishedCallback.fire(l->localScanner().get()); }},
      {"addressAliasesChanged", binder(&CYServerList::m_addressAliasesChanged),
       [](CYServerList* l) {
         l->localScanner()->m_serversUpdatedCallback.fire(l->localScanner().get(), aliasedComputer().get());
       }},
      {"connectHistoryChanged", binder(&CYServerList::m_connectHistoryChanged),
       [](CYServerList* l) {
         l->saveServerSettings(vnc(l, "H1").get());
         l->addToConnectHistory(str("H1").get());
       }},
      {"sshServersChanged", binder(&CYServerList::m_sshServersChanged),
       [](CYServerList* l) { l->storeSSHServer(SSHServerSettings::create(l->cloudKeychain().get()).get(), true); }},
      {"rdGatewaysChanged", binder(&CYServerList::m_rdGatewaysChanged),
       [](CYServerList* l) { l->storeRDGateway(RDGServerSettings::create(l->cloudKeychain().get()).get(), true); }},
      {"commonCredentialsChanged", binder(&CYServerList::m_commonCredentialsChanged),
       [](CYServerList* l) { l->storeCommonCredential(CYCommonCredential::create(l->cloudKeychain().get()).get()); }},
      {"storageError", binder(&CYServerList::m_storageError),
       [](CYServerList* l) { l->storage()->m_syncErrorListeners.fire(l->storage().get(), -1, str("x").get()); }},
      {"cloudListChanged", binder(&CYServerList::m_cloudListChanged),
       [](CYServerList* l) { l->cloudComputersReceived(true, ZArray::create().get()); }},
  };
  ASSERT_EQ(cases.size(), 11u);
  for (const ListCase& each : cases) {
    SCOPED_TRACE(each.name);
    AppHarness app;
    CYServerList* list = app.start();
    std::vector<int> calls;
    each.bind(list, &calls);
    each.trigger(list);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(calls[1], 2);
  }
}

TEST(ServerListObject, NothingReachesADestroyedServerList) {
  AppHarness app;
  CYServerList* list = app.start();
  list->saveServerSettings(vnc(list, "D1").get());
  // What outlives the list: its scanners and its storage.
  ZSmartPtr<CYNetScanner> local = list->localScanner();
  ZSmartPtr<ZMutableArray> groups = ZMutableArray::createWithArray(list->groups().get());
  ZSmartPtr<ZCloudFileStorage> storage = list->storage();
  int calls = 0;
  list->m_scannerChanged.addSelector(&calls, [&calls](CYServerList*, CYNetScanner*) { ++calls; });
  list->m_listChanged.addSelector(&calls, [&calls](CYServerList*) { ++calls; });
  app.stop();
  local->m_scanStartedCallback.fire(local.get());
  local->m_serversUpdatedCallback.fire(local.get(), aliasedComputer().get());
  local->m_scanFinishedCallback.fire(local.get());
  for (uint64_t index = 0; index < groups->count(); ++index) {
    auto* group = groups->objectAtIndexAs<CYNetScanner>(index).get();
    group->m_scanStartedCallback.fire(group);
    group->m_scanFinishedCallback.fire(group);
    EXPECT_EQ(group->m_scanStartedCallback.count(), 0u);
  }
  storage->m_fileAddedListeners.fire(storage.get(), str("D1.cyserver").get());
  storage->m_fileRemovedListeners.fire(storage.get(), str("D1.cyserver").get());
  storage->m_syncErrorListeners.fire(storage.get(), -1, str("gone").get());
  storage->m_syncStateChangedListeners.fire(storage.get());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(storage->m_fileAddedListeners.count(), 0u);
}

}  // namespace
}  // namespace serverlist_test
