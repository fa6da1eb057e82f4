#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>

#include "app/settings/CYRecordDomains.h"
#include "app/settings/RFBServerSettings.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/settings/TestProtocolSettings.h"

namespace {

using settings_test::render;
using settings_test::str;
using settings_test::TestVNCSettings;
using settings_test::textOf;

// Placeholder domains; tests never use a real deployment's.
constexpr char kTestCloudSuffix[] = ".cloud.example.test";
constexpr char kTestRelaySuffix[] = ".relay.example.test.";

// A record whose protocol turns automatic clipboard synchronisation on by
// default and counts its change notifications.
class ClipboardRecord : public RFBServerSettings {
 public:
  static ZSmartPtr<ClipboardRecord> create(const ZDictionary* settings = nullptr) {
    ZSmartPtr<ClipboardRecord> record = zNew<ClipboardRecord>();
    record->initWithDictionary(settings, nullptr, true);
    return record;
  }
  ZSmartPtr<ZObject> defaultValueForKey(const ZString* key) const override {
    if (key && key->compareWithCString("clipboard.isAutoSyncEnabled", kZStringEncodingUTF8) == 0) {
      return ZNumber::trueNumber();
    }
    return RFBServerSettings::defaultValueForKey(key);
  }
  void settingsDidChange() override {
    ++m_changes;
    RFBServerSettings::settingsDidChange();
  }
  // The dictionary's own value, or null.
  ZSmartPtr<ZObject> stored(const char* key) const { return dictionaryObject(str(key).get()); }
  void put(const char* key, ZObject* value) { setDictionaryObject(value, str(key).get()); }
  int changes() const { return m_changes; }

 private:
  std::atomic<int> m_changes{0};
};

std::string storedText(const ClipboardRecord* record, const char* key) {
  ZSmartPtr<ZObject> value = record->stored(key);
  return value ? render(value.get()) : "(absent)";
}

ZSmartPtr<ZData> bytes(const char* text) { return ZData::createWithBytes(text, strlen(text)); }

// A hardware address as the connection learns it.
ZSmartPtr<ZData> macBytes() {
  static const uint8_t kMac[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  return ZData::createWithBytes(kMac, sizeof kMac);
}

// --- Flags in the dictionary itself

TEST(RFBServerSettingsKeysTest, DictionaryFlagsReadANumberOnlyAndStoreTheSharedBooleans) {
  const struct {
    const char* key;
    bool (RFBServerSettings::*get)() const;
    void (RFBServerSettings::*set)(bool);
  } cases[] = {
      {"hideLocalCursor", &RFBServerSettings::hideLocalCursor, &RFBServerSettings::setHideLocalCursor},
      {"alwaysShowCursor", &RFBServerSettings::alwaysShowCursor, &RFBServerSettings::setAlwaysShowCursor},
      {"clipboard.isAutoSyncAvailable", &RFBServerSettings::isClipboardAutoSyncAvailable,
       &RFBServerSettings::setClipboardAutoSyncAvailable},
      {"clipboard.canUserRequest", &RFBServerSettings::clipboardCanUserRequest,
       &RFBServerSettings::setClipboardCanUserRequest},
      {"clipboard.canUserSend", &RFBServerSettings::clipboardCanUserSend, &RFBServerSettings::setClipboardCanUserSend},
      {"clipboard.canSendPromises", &RFBServerSettings::clipboardCanSendPromises,
       &RFBServerSettings::setClipboardCanSendPromises},
      {"ssh.useTunnel", nullptr, &RFBServerSettings::setUseTunnel},
      {"clipboard.isAutoSyncEnabled", nullptr, &RFBServerSettings::setClipboardAutoSyncEnabled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ZSmartPtr<ClipboardRecord> record = ClipboardRecord::create();
    record->put(c.key, nullptr);
    const int changes = record->changes();
    if (c.get) {
      EXPECT_FALSE((record.get()->*c.get)());
      record->put(c.key, str("1").get());
      EXPECT_FALSE((record.get()->*c.get)());
      record->put(c.key, ZNumber::numberWithInt(2).get());
      EXPECT_TRUE((record.get()->*c.get)());
    }
    (record.get()->*c.set)(true);
    EXPECT_EQ(record->stored(c.key).get(), ZNumber::trueNumber().get());
    if (c.get) {
      EXPECT_TRUE((record.get()->*c.get)());
    }
    (record.get()->*c.set)(false);
    EXPECT_EQ(record->stored(c.key).get(), ZNumber::falseNumber().get());
    if (c.get) {
      EXPECT_FALSE((record.get()->*c.get)());
    }
    // The record's change hook never hears of these writes.
    EXPECT_EQ(record->changes(), changes);
  }
}

TEST(RFBServerSettingsKeysTest, AutomaticClipboardSyncReadsTheProtocolDefaultButAvailabilityDoesNot) {
  ZSmartPtr<ClipboardRecord> record = ClipboardRecord::create();
  EXPECT_EQ(storedText(record.get(), "clipboard.isAutoSyncEnabled"), "(absent)");
  EXPECT_TRUE(record->isClipboardAutoSyncEnabled());
  EXPECT_FALSE(record->isClipboardAutoSyncAvailable());
  record->setClipboardAutoSyncEnabled(false);
  EXPECT_FALSE(record->isClipboardAutoSyncEnabled());
}

// --- Values in the dictionary itself

TEST(RFBServerSettingsKeysTest, DictionaryGettersAnswerTheirClassOnly) {
  const struct {
    const char* key;
    ZSmartPtr<ZObject> (*read)(RFBServerSettings*);
    ZSmartPtr<ZObject> right;
    ZSmartPtr<ZObject> wrong;
  } cases[] = {
      {"address", [](RFBServerSettings* r) -> ZSmartPtr<ZObject> { return r->address(); }, str("h"), bytes("h")},
      {"droid.keyboardType", [](RFBServerSettings* r) -> ZSmartPtr<ZObject> { return r->droidKeyboardType(); },
       str("droid.keyboardType.hardware"), ZNumber::numberWithInt(1)},
      {"serverKeyboardLayout", [](RFBServerSettings* r) -> ZSmartPtr<ZObject> { return r->serverKeyboardLayout(); },
       str("de-DE"), ZArray::create()},
      {"cloudConnectToken", [](RFBServerSettings* r) -> ZSmartPtr<ZObject> { return r->cloudConnectToken(); }, str("t"),
       ZNumber::trueNumber()},
      {"macAddress", [](RFBServerSettings* r) -> ZSmartPtr<ZObject> { return r->macAddress(); }, macBytes(),
       str("00:11:22:33:44:55")},
      {"generic.appSpecificSettings",
       [](RFBServerSettings* r) -> ZSmartPtr<ZObject> { return r->appSpecificSettings(); },
       ZDictionary::createWithObjectForKey(str("v").get(), str("k").get()), str("k=v")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ZSmartPtr<ClipboardRecord> record = ClipboardRecord::create();
    record->put(c.key, nullptr);
    EXPECT_FALSE(c.read(record.get()));
    record->put(c.key, c.wrong.get());
    EXPECT_FALSE(c.read(record.get()));
    record->put(c.key, c.right.get());
    EXPECT_EQ(c.read(record.get()).get(), c.right.get());
  }
}

TEST(RFBServerSettingsKeysTest, DictionarySettersStoreAndNullRemovesWithoutDefaultsOrHooks) {
  const struct {
    const char* key;
    void (*write)(RFBServerSettings*, ZObject*);
    ZSmartPtr<ZObject> value;
  } cases[] = {
      {"ssh.tunnelPort", [](RFBServerSettings* r, ZObject* v) { r->setTunnelPort(zCastBorrowed<ZNumber>(v)); },
       ZNumber::numberWithInt(2222)},
      {"ssh.tunnelUsername", [](RFBServerSettings* r, ZObject* v) { r->setTunnelUsername(zCastBorrowed<ZString>(v)); },
       str("admin")},
      {"ssh.tunnelAuthType", [](RFBServerSettings* r, ZObject* v) { r->setTunnelAuthType(zCastBorrowed<ZString>(v)); },
       str("ssh.tunnelAuthType.publickey")},
      {"macAddress", [](RFBServerSettings* r, ZObject* v) { r->setMacAddress(zCastBorrowed<ZData>(v)); }, macBytes()},
      // A default the record writes elsewhere stays away here.
      {"droid.keyboardType",
       [](RFBServerSettings* r, ZObject* v) { r->setDroidKeyboardType(zCastBorrowed<ZString>(v)); },
       str("droid.keyboardType.software")},
      {"generic.appSpecificSettings",
       [](RFBServerSettings* r, ZObject* v) { r->setAppSpecificSettings(zCastBorrowed<ZDictionary>(v)); },
       ZDictionary::createWithObjectForKey(str("v").get(), str("k").get())},
      {"serverKeyboardLayout",
       [](RFBServerSettings* r, ZObject* v) { r->setServerKeyboardLayout(zCastBorrowed<ZString>(v)); }, str("fr-FR")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ZSmartPtr<ClipboardRecord> record = ClipboardRecord::create();
    const int changes = record->changes();
    c.write(record.get(), c.value.get());
    EXPECT_EQ(record->stored(c.key).get(), c.value.get());
    c.write(record.get(), nullptr);
    EXPECT_EQ(storedText(record.get(), c.key), "(absent)");
    EXPECT_EQ(record->changes(), changes);
    EXPECT_FALSE(record->secretsChanged());
  }
}

TEST(RFBServerSettingsKeysTest, ARemovedKeyboardTypeComesBackWithTheNextStore) {
  ZSmartPtr<ClipboardRecord> record = ClipboardRecord::create();
  record->setDroidKeyboardType(nullptr);
  EXPECT_FALSE(record->droidKeyboardType());
  record->setObjectForKey(str("x").get(), str("some.key").get());
  EXPECT_EQ(textOf(record->droidKeyboardType()), "droid.keyboardType.auto");
}

TEST(RFBServerSettingsKeysTest, TunnelSecretsMarkTheSecretsChangedBeforeTheyAreStored) {
  const struct {
    const char* key;
    void (RFBServerSettings::*set)(const ZString*);
  } cases[] = {
      {"ssh.tunnelPassword", &RFBServerSettings::setTunnelPassword},
      {"ssh.tunnelPublicKeyPassphrase", &RFBServerSettings::setTunnelPublicKeyPassphrase},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ZSmartPtr<ClipboardRecord> record = ClipboardRecord::create();
    ASSERT_FALSE(record->secretsChanged());
    (record.get()->*c.set)(str("s3cret").get());
    EXPECT_TRUE(record->secretsChanged());
    EXPECT_EQ(storedText(record.get(), c.key), "s3cret");
    // Removing one is a change of the secrets too.
    ZSmartPtr<ClipboardRecord> other = ClipboardRecord::create();
    (other.get()->*c.set)(nullptr);
    EXPECT_TRUE(other->secretsChanged());
    EXPECT_EQ(storedText(other.get(), c.key), "(absent)");
  }
}

// --- Through the key lookup

TEST(RFBServerSettingsKeysTest, AgentKindAndTokenAreStoredThroughTheRecordsOwnStore) {
  ZSmartPtr<ClipboardRecord> record = ClipboardRecord::create();
  EXPECT_EQ(textOf(record->agentKind()), "agent.useAgentNone");
  EXPECT_FALSE(record->isCloudAgent());
  int changes = record->changes();
  record->setAgentKind(str("agent.useCloud").get());
  EXPECT_EQ(record->changes(), ++changes);
  EXPECT_EQ(textOf(record->agentKind()), "agent.useCloud");
  EXPECT_TRUE(record->isCloudAgent());
  // Removed, it is the default again at once.
  record->setAgentKind(nullptr);
  EXPECT_EQ(record->changes(), ++changes);
  EXPECT_EQ(textOf(record->agentKind()), "agent.useAgentNone");

  record->setCloudConnectToken(str("one-off").get());
  EXPECT_EQ(record->changes(), ++changes);
  EXPECT_EQ(textOf(record->cloudConnectToken()), "one-off");
  record->setCloudConnectToken(nullptr);
  EXPECT_FALSE(record->cloudConnectToken());
}

TEST(RFBServerSettingsKeysTest, TheStoredSSHServerIsReadThroughTheLookup) {
  ZSmartPtr<ClipboardRecord> record = ClipboardRecord::create();
  EXPECT_FALSE(record->sshTunnelUID());
  record->put("ssh.tunnelUID", ZNumber::numberWithInt(4).get());
  EXPECT_FALSE(record->sshTunnelUID());
  record->setObjectForKey(str("SSH-1").get(), str("ssh.tunnelUID").get());
  EXPECT_EQ(textOf(record->sshTunnelUID()), "SSH-1");
}

// --- The address and the hardware address learnt behind it

struct HostCase {
  const char* what;
  bool storedTunnel;
  ZSmartPtr<ZObject> before;  // under the host's key; null: absent
  const char* host;           // null: removes
  bool keepsMacAddress;
};

void checkHostCases(const char* key, void (RFBServerSettings::*set)(const ZString*), const HostCase* cases,
                    size_t count) {
  for (size_t index = 0; index < count; ++index) {
    const HostCase& c = cases[index];
    SCOPED_TRACE(std::string(key) + ": " + c.what);
    ZSmartPtr<ClipboardRecord> record = ClipboardRecord::create();
    if (c.storedTunnel) record->put("ssh.tunnelUID", str("SSH-1").get());
    record->put(key, c.before.get());
    record->setMacAddress(macBytes().get());
    (record.get()->*set)(c.host ? str(c.host).get() : nullptr);
    EXPECT_EQ(record->macAddress() != nullptr, c.keepsMacAddress);
    EXPECT_EQ(storedText(record.get(), key), c.host ? c.host : "(absent)");
  }
}

TEST(RFBServerSettingsKeysTest, ANewAddressForgetsTheHardwareAddressUnlessAStoredSSHServerIsNamed) {
  const HostCase cases[] = {
      {"changed", false, str("192.0.2.1"), "192.0.2.2", false},
      {"removed", false, str("192.0.2.1"), nullptr, false},
      {"same again", false, str("192.0.2.1"), "192.0.2.1", true},
      {"first address", false, nullptr, "192.0.2.1", true},
      {"earlier value no string", false, ZNumber::numberWithInt(1), "192.0.2.1", true},
      {"changed with a stored SSH server", true, str("192.0.2.1"), "192.0.2.2", true},
      // Case counts: another spelling is another address.
      {"other case", false, str("Office.local"), "office.local", false},
  };
  checkHostCases("address", &RFBServerSettings::setAddress, cases, std::size(cases));
}

TEST(RFBServerSettingsKeysTest, ANewTunnelHostForgetsTheHardwareAddressOnlyWithAStoredSSHServer) {
  const HostCase cases[] = {
      {"changed", true, str("jump.example.test"), "jump2.example.test", false},
      {"removed", true, str("jump.example.test"), nullptr, false},
      {"same again", true, str("jump.example.test"), "jump.example.test", true},
      {"first host", true, nullptr, "jump.example.test", true},
      {"changed without a stored SSH server", false, str("jump.example.test"), "jump2.example.test", true},
  };
  checkHostCases("ssh.tunnelHost", &RFBServerSettings::setTunnelHost, cases, std::size(cases));
}

TEST(RFBServerSettingsKeysTest, TheHostOSOfAnRDPRecordIsWindows) {
  const struct {
    const char* type;
    ZSmartPtr<ZObject> hostOS;  // null: as created
    const char* read;
  } cases[] = {
      {"connectionTypeRDP", str("linux"), "windows"},
      {"connectionTypeVNC", nullptr, "other"},
      {"connectionTypeVNC", str("linux"), "linux"},
      {"connectionTypeCYP", str("macosx"), "macosx"},
      {"connectionTypeVNC", ZNumber::numberWithInt(1), "(null)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
    settings->setObjectForKey(str(c.type), str("connectionType"));
    if (c.hostOS) settings->setObjectForKey(c.hostOS.get(), str("hostOS").get());
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithDictionary(settings.get());
    EXPECT_EQ(textOf(record->hostOS()), c.read);
  }
}

// --- The address text of the lists

TEST(RFBServerSettingsKeysTest, TheAddressTextFollowsHowTheComputerIsReached) {
  CYRecordDomains::ScopedOverride domains(kTestCloudSuffix, kTestRelaySuffix);
  const struct {
    const char* what;
    ZSmartPtr<ZObject> kind;
    const char* address;
    const char* text;
  } cases[] = {
      {"direct", str("agent.useAgentNone"), "192.0.2.1", "192.0.2.1"},
      {"direct without address", str("agent.useAgentNone"), nullptr, "<unknown address>"},
      {"local agent", str("agent.useLocal"), "192.0.2.1", "192.0.2.1"},
      {"local agent without address", str("agent.useLocal"), nullptr, "(null)"},
      {"cloud", str("agent.useCloud"), "M1.cloud.example.test", "M1"},
      {"cloud without address", str("agent.useCloud"), nullptr, "(null)"},
      {"other kind", str("agent.useCarrierPigeon"), "192.0.2.1", ""},
      {"kind no string", ZNumber::numberWithInt(1), "192.0.2.1", ""},
      {"relay host, direct", str("agent.useAgentNone"), "mymac.relay.example.test.", "mymac (iCloud)"},
      {"relay host, cloud", str("agent.useCloud"), "mymac.home.relay.example.test.", "mymac (iCloud)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<ClipboardRecord> record = ClipboardRecord::create();
    record->put("agent.useAgentKind", c.kind.get());
    record->put("address", c.address ? str(c.address).get() : nullptr);
    EXPECT_EQ(textOf(record->agentAddressText()), c.text);
  }
}

TEST(RFBServerSettingsKeysTest, TheRelayHostNameIsTheNameBeforeTheRelaySuffixAtTheEnd) {
  CYRecordDomains::ScopedOverride domains(kTestCloudSuffix, kTestRelaySuffix);
  const struct {
    const char* address;
    const char* name;
  } cases[] = {
      {"mymac.relay.example.test.", "mymac"},
      {"mymac.home.relay.example.test.", "mymac"},
      {".relay.example.test.", ""},
      // Only a first occurrence at the end counts.
      {"a.relay.example.test.relay.example.test.", nullptr},
      {"mymac.relay.example.test", nullptr},
      {"mymac.RELAY.example.test.", nullptr},
      {"mymac.relay.example.test.local", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address ? c.address : "(no address)");
    ZSmartPtr<ClipboardRecord> record = ClipboardRecord::create();
    record->put("address", c.address ? str(c.address).get() : nullptr);
    ZSmartPtr<ZString> name = record->iCloudHostName();
    EXPECT_EQ(name ? textOf(name) : "(null)", c.name ? c.name : "(null)");
    EXPECT_EQ(record->hasICloudAddress(), c.name != nullptr);
  }
}

TEST(RFBServerSettingsKeysTest, WithoutARelayServiceNoAddressIsARelayHost) {
  // The empty suffix stands for a platform without the service.
  CYRecordDomains::ScopedOverride domains(kTestCloudSuffix, nullptr);
  for (const char* address : {"", "mymac.relay.example.test.", "mymac"}) {
    SCOPED_TRACE(address);
    ZSmartPtr<ClipboardRecord> record = ClipboardRecord::create();
    record->setAddress(str(address).get());
    EXPECT_FALSE(record->iCloudHostName());
    EXPECT_FALSE(record->hasICloudAddress());
  }
}

TEST(RFBServerSettingsKeysTest, OlderBooleansAreNumbersOrTheTextOne) {
  ZSmartPtr<ZNumber> five = ZNumber::numberWithInt(5);
  ZSmartPtr<ZNumber> zero = ZNumber::numberWithInt(0);
  EXPECT_EQ(RFBServerSettings::boolFromLegacyValue(five.get()).get(), five.get());
  EXPECT_EQ(RFBServerSettings::boolFromLegacyValue(zero.get()).get(), zero.get());
  const struct {
    ZSmartPtr<ZObject> value;
    bool flag;
  } cases[] = {
      {str("1"), true},   {str("true"), false}, {str("0"), false}, {str("YES"), false},
      {str(" 1"), false}, {bytes("1"), false},  {nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? render(c.value.get()) : "(null)");
    ZSmartPtr<ZNumber> number = RFBServerSettings::boolFromLegacyValue(c.value.get());
    ASSERT_TRUE(number);
    EXPECT_EQ(number->boolValue(), c.flag);
  }
}

// --- Threads

// A session publishes its clipboard capabilities and learns the hardware
// address while the main thread shows the record in the list.
TEST(RFBServerSettingsKeysTest, ASessionsWritesAndTheListsReadsShareTheRecordSafely) {
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithType(
      str("connectionTypeVNC").get(), str("n").get(), str("192.0.2.1").get(), nullptr);
  ASSERT_TRUE(zCast<TestVNCSettings>(record));
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int round = 0; round < 300; ++round) {
      record->setClipboardCanUserSend(round % 2 == 0);
      record->setClipboardAutoSyncAvailable(round % 3 == 0);
      record->setMacAddress(macBytes().get());
      record->setAddress(str(round % 2 ? "192.0.2.1" : "192.0.2.2").get());
    }
    done = true;
  });
  while (!done) {
    ZSmartPtr<ZString> text = record->agentAddressText();
    EXPECT_TRUE(text);
    record->clipboardCanUserSend();
    record->macAddress();
    record->protocolSummaryText();
    record->setServerKeyboardLayout(str("de-DE").get());
  }
  worker.join();
  EXPECT_EQ(textOf(record->agentAddressText()), "192.0.2.1");
}

}  // namespace
