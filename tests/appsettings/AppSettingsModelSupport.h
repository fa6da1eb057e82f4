#pragma once
// A settings model of the test's own: its store and user defaults in a
// temporary folder, its keychain there too, a passcode probe that answers
// what the test scripts, and a server list that records what it is told.

#include <deque>
#include <string>
#include <vector>

#include "app/app-settings/CYAppSettings.h"
#include "app/app-settings/CYPasscodeProbe.h"
#include "app/app-settings/CYServerListCloud.h"
#include "platform/Foundation/ZAppSettingsXDG.h"
#include "platform/Security/ZKeychainLinux.h"
#include "tests/appsettings/AppSettingsTestSupport.h"

namespace appsettings_test {

class ScriptedProbe : public CYPasscodeProbe {
 public:
  static ZSmartPtr<ScriptedProbe> create() { return ZSmartPtr<ScriptedProbe>(new ScriptedProbe()); }

  int32_t readItem(const ZString* service, const ZString* account, bool allowUserInterface,
                   const ZString* prompt) override {
    m_reads.push_back(allowUserInterface);
    m_account = textOf(account);
    m_service = textOf(service);
    m_prompt = textOf(prompt);
    if (m_statuses.empty()) return kCYKeychainStatusItemNotFound;
    const int32_t status = m_statuses.front();
    m_statuses.pop_front();
    return status;
  }
  bool addItem(const ZString*, const ZString*, const char* marker, uint64_t length) override {
    ++m_adds;
    m_marker.assign(marker, length);
    return m_addSucceeds;
  }
  void removeItem(const ZString*, const ZString*) override { ++m_removes; }

  std::deque<int32_t> m_statuses;
  bool m_addSucceeds = true;
  std::vector<bool> m_reads;
  int m_adds = 0;
  int m_removes = 0;
  std::string m_account, m_service, m_prompt, m_marker;

 private:
  ScriptedProbe() = default;
};

class RecordingServerList : public CYServerListCloud {
 public:
  static ZSmartPtr<RecordingServerList> create() { return ZSmartPtr<RecordingServerList>(new RecordingServerList()); }
  void setCloudURL(ZString* url) override { m_urls.push_back(textOf(url)); }
  void reconnectCloudIfStarted() override { ++m_reconnects; }

  std::vector<std::string> m_urls;
  int m_reconnects = 0;

 private:
  RecordingServerList() = default;
};

class AppSettingsModelTest : public DefaultsTest {
 protected:
  void SetUp() override {
    DefaultsTest::SetUp();
    m_keychain = ZKeychainLinux::createWithLocations(str(m_folder.path("Keychain")).get(),
                                                     str(m_folder.path("Keychain.key")).get());
    ASSERT_TRUE(m_keychain);
    m_probe = ScriptedProbe::create();
    m_settings = restart();
    ASSERT_TRUE(m_settings);
  }

  // A model over fresh objects on the same files, as after a restart.
  ZSmartPtr<CYAppSettings> restart() {
    m_defaults = openDefaults();
    m_store = ZAppSettingsXDG::create(m_defaults.get(), ZClassFactory::create().get());
    return CYAppSettings::create(m_store.get(), m_defaults.get(), m_keychain.get(), m_probe.get());
  }

  // The value in the user-defaults file, read by another object.
  ZSmartPtr<ZObject> inFile(const char* key) const { return openDefaults()->objectForKey(str(key).get()); }

  ZSmartPtr<ZKeychainLinux> m_keychain;
  ZSmartPtr<ScriptedProbe> m_probe;
  ZSmartPtr<ZAppSettingsXDG> m_store;
  ZSmartPtr<CYAppSettings> m_settings;
};

// Counts the posts of one notification and keeps the last one's user info.
class PostCounter {
 public:
  explicit PostCounter(ZString* name) : m_name(name) {
    ZNotificationCenter::defaultCenter()->addObserverWithTargetSelector(
        this, [this](ZNotification* notification) { observe(notification); }, name, nullptr);
  }
  ~PostCounter() { ZNotificationCenter::defaultCenter()->removeObserverWithTargetSelector(this, m_name, nullptr); }
  void observe(ZNotification* notification) {
    ++m_posts;
    m_object = notification->object();
    m_info = zCast<ZDictionary>(notification->userInfo());
  }

  ZString* const m_name;
  int m_posts = 0;
  ZObject* m_object = nullptr;
  ZSmartPtr<ZDictionary> m_info;
};

}  // namespace appsettings_test
