#pragma once
// A protocol record for tests, registered under "RFBServerSettings" for the
// test-only type "connectionTypeTest", so the factories, copies, the key lookup and the
// storage can be tested on a protocol class of their own: a settable port
// ("port"), a credential of its own ("vncPassword", kept in the keychain item
// under "vncPassword" while "test.needStoreAuth" is YES), a login user
// ("test.username"), its own synced keys ("test.username",
// "test.needStoreAuth") and device-local key ("test.local"), two protocol
// defaults and a count of its change notifications.
//
// The storage tests need a protocol record of a known type whose keys are
// their own: while a ScopedVNCStandIn lives, the class also takes
// "connectionTypeVNC", and as it stands in the registry before RFBSettings,
// VNC records are then made of it.
//
// Two further registrations stand in the registry before it: one that is no
// settings record at all, and one that refuses every type and counts its
// live instances, so tests can see that rejected candidates are released.

#include <atomic>
#include <cstdint>

#include "app/settings/RFBServerSettings.h"

namespace settings_test {

class TestVNCSettings : public RFBServerSettings {
 public:
  static constexpr char kClassName[] = "TestVNCSettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<TestVNCSettings, RFBServerSettings>(this, name); }

  // "test.protocolDefault" reads "from-protocol"; "hostOS" reads "windows"
  // while the dictionary lacks it (which the common defaults never allow).
  static constexpr char kConnectionTypeTest[] = "connectionTypeTest";
  static constexpr char kDefaultKey[] = "test.protocolDefault";
  static constexpr char kDefaultValue[] = "from-protocol";

  static constexpr char kLocalKey[] = "test.local";
  static constexpr char kUsernameKey[] = "test.username";
  static constexpr char kNeedStoreAuthKey[] = "test.needStoreAuth";
  static constexpr char kPasswordKey[] = "vncPassword";

  // While one lives, "connectionTypeVNC" records are of this class.
  class ScopedVNCStandIn {
   public:
    ScopedVNCStandIn();
    ~ScopedVNCStandIn();
    ScopedVNCStandIn(const ScopedVNCStandIn&) = delete;
    ScopedVNCStandIn& operator=(const ScopedVNCStandIn&) = delete;
  };

  bool canHandle(const ZString* connectionType) const override;
  ZSmartPtr<ZObject> defaultValueForKey(const ZString* key) const override;
  ZSmartPtr<ZMutableArray> secretKeys() const override;
  void addSyncedKeys(ZMutableArray* keys) override;
  void addLocalKeys(ZMutableArray* keys) override;
  void loadSecrets(const ZDictionary* secrets) override;
  void storeSecrets(ZMutableDictionary* secrets) override;
  bool needStoreAuth() override;
  void setNeedStoreAuth(bool needStoreAuth) override;
  void clearCredentials() override;
  void dropUnsavedCredentials() override;
  ZSmartPtr<ZString> loginUser() override;
  int32_t port() override;
  void setPort(int32_t port) override;
  ZSmartPtr<ZString> displayName() override;
  void settingsDidChange() override;
  // Notes the cloud connect token the record holds when the import starts,
  // and takes the parameter "testInvalid" as "test.invalid", which makes
  // validate answer one error ("test.invalid", "errorServerName"); then the
  // common import.
  void importLegacyKeys(const ZDictionary* values) override;
  ZSmartPtr<ZMutableArray> validate() override;
  ZSmartPtr<ZString> tokenAtImport() const { return m_tokenAtImport; }

  // The dictionary as it stands.
  ZSmartPtr<ZMutableDictionary> dictionaryForTest() const { return dictionaryCopy(); }
  // How often settingsDidChange ran, and whether "hostOS" was in the
  // dictionary each time.
  int changeCount() const { return m_changes; }
  bool defaultsPresentAtEveryChange() const { return m_defaultsPresent; }

 private:
  std::atomic<int> m_changes{0};
  std::atomic<bool> m_defaultsPresent{true};
  ZSmartPtr<ZString> m_tokenAtImport;
};

// Instances of the refusing candidate alive right now, and made so far.
int64_t liveRefusingCandidates();
int64_t createdRefusingCandidates();

}  // namespace settings_test
