#include "tests/settings/TestProtocolSettings.h"

#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"

namespace settings_test {

namespace {

std::atomic<int64_t> s_liveRefusing{0};
std::atomic<int64_t> s_createdRefusing{0};
std::atomic<int> s_vncStandIns{0};

bool isText(const ZString* string, const char* text) {
  return string && string->compareWithCString(text, kZStringEncodingUTF8) == 0;
}

// Registered under the record interface but no record.
class NotARecord : public ZObject {
 public:
  static constexpr char kClassName[] = "NotARecord";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<NotARecord, ZObject>(this, name); }
};

class RefusingSettings : public RFBServerSettings {
 public:
  static constexpr char kClassName[] = "RefusingSettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RefusingSettings, RFBServerSettings>(this, name); }

  RefusingSettings() {
    ++s_liveRefusing;
    ++s_createdRefusing;
  }
  ~RefusingSettings() override { --s_liveRefusing; }

  bool canHandle(const ZString* connectionType) const override { return false; }
};

// Priority 0 places all three before the protocol records of the
// application.
ZClassRegistration<NotARecord> s_notARecord(RFBServerSettings::kClassName, 0);
ZClassRegistration<RefusingSettings> s_refusing(RFBServerSettings::kClassName, 0);
ZClassRegistration<TestVNCSettings> s_testVNC(RFBServerSettings::kClassName, 0);

}  // namespace

int64_t liveRefusingCandidates() { return s_liveRefusing; }
int64_t createdRefusingCandidates() { return s_createdRefusing; }

TestVNCSettings::ScopedVNCStandIn::ScopedVNCStandIn() { ++s_vncStandIns; }

TestVNCSettings::ScopedVNCStandIn::~ScopedVNCStandIn() { --s_vncStandIns; }

bool TestVNCSettings::canHandle(const ZString* connectionType) const {
  return isText(connectionType, kConnectionTypeTest) ||
         (s_vncStandIns > 0 && isText(connectionType, kConnectionTypeVNC));
}

ZSmartPtr<ZObject> TestVNCSettings::defaultValueForKey(const ZString* key) const {
  if (isText(key, kDefaultKey)) return zString(kDefaultValue);
  if (isText(key, "hostOS")) return zString("windows");
  return RFBServerSettings::defaultValueForKey(key);
}

ZSmartPtr<ZMutableArray> TestVNCSettings::secretKeys() const {
  ZSmartPtr<ZMutableArray> keys = RFBServerSettings::secretKeys();
  keys->addObject(zString(kPasswordKey));
  return keys;
}

void TestVNCSettings::addSyncedKeys(ZMutableArray* keys) {
  keys->addObject(zString(kUsernameKey));
  keys->addObject(zString(kNeedStoreAuthKey));
}

void TestVNCSettings::addLocalKeys(ZMutableArray* keys) { keys->addObject(zString(kLocalKey)); }

void TestVNCSettings::loadSecrets(const ZDictionary* secrets) {
  if (!needStoreAuth()) return;
  if (ZSmartPtr<ZString> password = secrets->objectForKeyAs<ZString>(zString(kPasswordKey).get())) {
    markSecretsChanged();
    setDictionaryObject(password.get(), zString(kPasswordKey).get());
  }
}

void TestVNCSettings::storeSecrets(ZMutableDictionary* secrets) {
  if (!needStoreAuth()) return;
  if (ZSmartPtr<ZString> password = stringForKey(zString(kPasswordKey).get())) {
    secrets->setObjectForKey(password, zString(kPasswordKey));
  }
}

bool TestVNCSettings::needStoreAuth() { return boolForKey(zString(kNeedStoreAuthKey).get()); }

void TestVNCSettings::setNeedStoreAuth(bool needStoreAuth) {
  markSecretsChanged();
  setDictionaryObject(ZNumber::numberWithBool(needStoreAuth).get(), zString(kNeedStoreAuthKey).get());
}

void TestVNCSettings::clearCredentials() {
  markSecretsChanged();
  setDictionaryObject(nullptr, zString(kPasswordKey).get());
}

void TestVNCSettings::dropUnsavedCredentials() {
  RFBServerSettings::dropUnsavedCredentials();
  if (!needStoreAuth()) clearCredentials();
}

ZSmartPtr<ZString> TestVNCSettings::loginUser() { return stringForKey(zString(kUsernameKey).get()); }

int32_t TestVNCSettings::port() { return intForKey(zString("port").get()); }

void TestVNCSettings::setPort(int32_t port) {
  setDictionaryObject(ZNumber::numberWithInt(port).get(), zString("port").get());
}

ZSmartPtr<ZString> TestVNCSettings::displayName() { return zString("VNC"); }

void TestVNCSettings::settingsDidChange() {
  ++m_changes;
  if (!dictionaryObject(zString("hostOS").get())) m_defaultsPresent = false;
  RFBServerSettings::settingsDidChange();
}

void TestVNCSettings::importLegacyKeys(const ZDictionary* values) {
  m_tokenAtImport = cloudConnectToken();
  if (importedString(values, "testInvalid")) setBoolForKey(true, zString("test.invalid").get());
  RFBServerSettings::importLegacyKeys(values);
}

ZSmartPtr<ZMutableArray> TestVNCSettings::validate() {
  ZSmartPtr<ZMutableArray> errors = RFBServerSettings::validate();
  if (boolForKey(zString("test.invalid").get())) {
    errors->addObject(
        CYSettingsModelValidateError::create(this, zString("test.invalid").get(), zString("errorServerName").get()));
  }
  return errors;
}

}  // namespace settings_test
