#pragma once
// A user-defaults file of the test's own, and an in-memory cloud key-value
// store that the tests register in a class registry of their own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNotificationCenter.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "http/ZCloudKeyValueStore.h"
#include "platform/Foundation/ZUserDefaultsXDG.h"
#include "tests/foundation/TemporaryFolder.h"

namespace appsettings_test {

using file_test::str;
using file_test::textOf;

class FakeCloudStore : public ZCloudKeyValueStore {
 public:
  static constexpr char kClassName[] = "FakeCloudStore";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FakeCloudStore, ZCloudKeyValueStore>(this, name); }

  static ZObject* make() {
    ++s_created;
    return new FakeCloudStore();
  }
  static inline int s_created = 0;

  ZSmartPtr<ZObject> objectForKey(const ZString* key) override { return m_values->objectForKey(key); }
  void setObjectForKey(ZObject* value, const ZString* key) override {
    m_values->setObjectForKey(value, const_cast<ZString*>(key));
  }
  void removeObjectForKey(const ZString* key) override { m_values->removeObjectForKey(key); }
  void synchronize() override { ++m_synchronized; }

  // Posts the change notice as a cloud store does; a negative reason posts
  // none, an empty list of keys none either when `withKeys` is false.
  void postChange(int reason, const std::vector<std::string>& keys, bool withKeys = true) {
    ZSmartPtr<ZMutableDictionary> info = ZMutableDictionary::create();
    if (reason >= 0) info->setObjectForKey(ZNumber::numberWithInt(reason).get(), kZCloudKeyValueStoreChangeReasonKey);
    if (withKeys) {
      ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
      for (const std::string& key : keys) list->addObject(str(key).get());
      info->setObjectForKey(list.get(), kZCloudKeyValueStoreChangedKeysKey);
    }
    ZNotificationCenter::defaultCenter()->postNotification(kZCloudKeyValueStoreDidChangeExternallyNotification, this,
                                                           info.get());
  }

  const ZSmartPtr<ZMutableDictionary> m_values = ZMutableDictionary::create();
  int m_synchronized = 0;

 private:
  FakeCloudStore() = default;
};

class DefaultsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.valid());
    m_defaults = openDefaults();
    ASSERT_TRUE(m_defaults);
  }

  std::string folder() const { return m_folder.path("config/com.calyra.Calyra"); }
  std::string file() const { return folder() + "/" + ZUserDefaultsXDG::kFileName; }
  // Another object over the same file, as after a restart.
  ZSmartPtr<ZUserDefaultsXDG> openDefaults() const { return ZUserDefaultsXDG::createWithFolder(str(folder()).get()); }

  file_test::TemporaryFolder m_folder;
  ZSmartPtr<ZUserDefaultsXDG> m_defaults;
};

}  // namespace appsettings_test
