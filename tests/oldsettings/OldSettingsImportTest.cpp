// The one-time import of stored computers that describe a connection to a
// cloud computer into that connection's subsettings: which stored computers
// match which connection, what the written files hold (read by the
// independent reader), the files that stay as they were, and when the
// import runs, waits or never runs again, across a restart too.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/connection/CYGSConnection.h"
#include "app/serverlist/CYCloudComputer.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/CYRecordDomains.h"
#include "app/settings/CYServerInfo.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZNumber.h"
#include "http/ZAppSettings.h"
#include "http/ZCloudFileStorage.h"
#include "http/ZCloudFileStorageDropbox.h"
#include "http/ZJSON.h"
#include "security/ZKeychain.h"
#include "tests/serverlist/AppHarness.h"
#include "tests/serverlist/ServerListTestSupport.h"
#include "tests/support/NullGSSession.h"
#include "tests/support/PlistCheck.h"
#include "tests/support/SecretScan.h"

namespace serverlist_test {
namespace {

constexpr char kVNC[] = "connectionTypeVNC";
constexpr char kRDP[] = "connectionTypeRDP";
constexpr char kVELA[] = "connectionTypeCYP";

// The shared cloud session: quiet, so no test reaches for a service.
class QuietSession final : public CYGSConnection, public NullGSSession {
 public:
  static constexpr char kClassName[] = "QuietSession";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<QuietSession, CYGSConnection, MCYGSSession>(this, name); }
  ZSmartPtr<ZString> sessionID() override { return nullptr; }
  ZSmartPtr<ZString> machineUID() override { return nullptr; }
  ZSmartPtr<CYGSMessage> createMessage(ZString*, ZDictionary*, uint32_t) override { return nullptr; }
};
ZClassRegistration<QuietSession> s_session(CYGSConnection::kClassName, 0);

// The item storage over the servers folder, synchronising or not as the
// test says, reporting the synchronisation state the test sets, and able to
// refuse every write.
class ScriptedStorage final : public ZCloudFileStorage {
 public:
  static constexpr char kClassName[] = "ScriptedStorage";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ScriptedStorage, ZCloudFileStorage>(this, name); }

  // What every new store starts with.
  static bool& syncing() {
    static bool value = false;
    return value;
  }

  ScriptedStorage() : m_inner(zNew<ZCloudFileStorageDropbox>()), m_syncing(syncing()) { m_inner->setKind(kKindLocal); }

  // Sets the state and tells the listeners, as a synchronising store does.
  void report(int32_t status) {
    m_status = status;
    m_syncStateChangedListeners.fire(this);
  }
  void refuseWrites() { m_refuseWrites = true; }

  bool setKind(int32_t kind) override {
    m_kind = kind;
    return true;
  }
  int32_t kind() override { return m_kind; }
  bool isAvailable() override { return true; }
  void setSyncEnabled(bool enabled, ZString*) override { m_syncing = enabled; }
  bool isSyncEnabled() override { return m_syncing; }
  void setIgnoredNames(ZArray* names) override { m_inner->setIgnoredNames(names); }
  int32_t setRootFolder(const ZString* path) override { return m_inner->setRootFolder(path); }
  int32_t writeData(const ZData* bytes, const ZString* name) override {
    return m_refuseWrites ? -1 : m_inner->writeData(bytes, name);
  }
  ZSmartPtr<ZData> readData(const ZString* name) override { return m_inner->readData(name); }
  ZSmartPtr<ZArray> contentsOfFolder(const ZString* name) override { return m_inner->contentsOfFolder(name); }
  int32_t removeItem(const ZString* name) override { return m_inner->removeItem(name); }
  int32_t syncStatus() override { return m_status; }

 private:
  ZSmartPtr<ZCloudFileStorage> m_inner;
  int32_t m_kind = kKindLocal;
  bool m_syncing;
  bool m_refuseWrites = false;
  int32_t m_status = kSyncStatusOff;
};
ZClassRegistration<ScriptedStorage> s_storage(ZCloudFileStorage::kClassName, 0);

struct Service {
  const char* type;
  int64_t port;
};

ZSmartPtr<CYServerInfo> cloudInfo(const std::string& machineID, const std::string& name,
                                  const std::vector<Service>& services) {
  ZSmartPtr<CYServerInfo> info =
      zNew<CYServerInfo>(str(name).get(), str(machineID + CYRecordDomains::kDefaultCloudDomainSuffix).get());
  for (const Service& service : services) info->addConnection(str(service.type).get(), service.port);
  return info;
}

ZSmartPtr<CYServerInfoConnection> connection(const char* type, int64_t port) {
  return zNew<CYServerInfoConnection>(str(type).get(), port, 0, 0);
}

// A stored computer that describes a connection to the machine, with a
// password and a group.
ZSmartPtr<RFBServerSettings> agentComputer(CYServerList* list, const std::string& uid, const char* type,
                                           const std::string& machineID, int32_t port, const std::string& password) {
  ZSmartPtr<RFBServerSettings> record = computer(list, type, uid, "Old " + uid, "old.example");
  if (!machineID.empty()) record->setAgentMachineUID(str(machineID).get());
  record->setPort(port);
  record->setCategories(ZArray::createWithObject(str("GROUP-1").get()).get());
  if (std::string(type) == kRDP) {
    setText(record.get(), "rdp.username", "alice");
    setText(record.get(), "rdp.password", password);
  } else if (std::string(type) == kVNC) {
    set(record.get(), "securityType", ZNumber::numberWithInt(2).get());
    setText(record.get(), "vncPassword", password);
  }
  return record;
}

ZSmartPtr<ZDictionary> fileValues(const std::string& path) { return zCast<ZDictionary>(plist_check::dumpObject(path)); }

std::string textIn(ZDictionary* values, const char* key) {
  return values ? text(zCast<ZString>(values->objectForKey(str(key).get())).get()) : "(no file)";
}

class OldSettingsImport : public testing::Test {
 protected:
  void SetUp() override {
    ScriptedStorage::syncing() = false;
    if (AppHarness::phase().empty()) {
      settings()->removeObjectForKey(key().get());
      for (const char* service : {"M1 VNC", "M1 VNC 5901", "M1 RDP 3390", "M1 VELA", "M2 VNC"}) {
        ZKeychain::shared()->removeItemsForService(str(service).get());
      }
    }
  }

  CYServerList* start() {
    m_list = m_app.start();
    return m_list;
  }
  ScriptedStorage* storage() { return zCastBorrowed<ScriptedStorage>(m_list->storage().get()); }

  static ZSmartPtr<ZAppSettings> settings() { return ZAppSettings::shared(); }
  static ZSmartPtr<ZString> key() { return str(CYServerList::kOldSettingsImportedKey); }
  static bool imported() { return ZAppSettings::boolForKey(settings().get(), key().get()); }

  void store(RFBServerSettings* record) { m_list->saveServerSettings(record); }
  void listCloud(const std::vector<ZSmartPtr<CYServerInfo>>& infos, bool loaded = true) {
    ZSmartPtr<ZMutableArray> records = ZMutableArray::create();
    for (const ZSmartPtr<CYServerInfo>& info : infos) records->addObject(info.get());
    m_list->cloudComputersReceived(loaded, records.get());
  }
  // The subsettings files in "servers", sorted.
  std::vector<std::string> subsettingsFiles() {
    std::vector<std::string> names;
    for (const std::string& name : namesIn(m_app.servers())) {
      if (name.size() > 14 && name.compare(name.size() - 14, 14, ".cysubsettings") == 0) names.push_back(name);
    }
    return names;
  }
  ZSmartPtr<RFBServerSettings> loaded(const char* type, int64_t port) {
    return m_list->loadSubsettings(str("M1").get(), connection(type, port).get());
  }

  AppHarness m_app;
  CYServerList* m_list = nullptr;
};

// --- Which stored computer becomes which connection's subsettings

TEST_F(OldSettingsImport, AStoredComputerMatchesOnlyTheConnectionOfItsMachineTypeAndPort) {
  start();
  struct Case {
    const char* uid;
    const char* type;
    const char* machine;
    int32_t port;
    // The subsettings file it becomes, or "" for none.
    const char* file;
  };
  const Case cases[] = {
      {"vnc-5900", kVNC, "M1", 5900, "M1 VNC.cysubsettings"},
      {"vnc-5901", kVNC, "M1", 5901, "M1 VNC 5901.cysubsettings"},
      {"vnc-5902", kVNC, "M1", 5902, ""},  // M1 offers no VNC there
      {"rdp-3390", kRDP, "M1", 3390, "M1 RDP 3390.cysubsettings"},
      {"rdp-3389", kRDP, "M1", 3389, ""},    // M1's RDP is on 3390
      {"vnc-m2", kVNC, "M2", 5900, ""},      // another machine, which the list lacks
      {"vnc-plain", kVNC, "", 5900, ""},     // a computer reached by its address
      {"vela-5850", kVELA, "M1", 5850, ""},  // the cloud's VELA service has port 0
      {"rdp-as-vnc", kRDP, "M1", 5900, ""},  // the port of a VNC service, but RDP
  };
  for (const Case& entry : cases)
    store(agentComputer(m_list, entry.uid, entry.type, entry.machine, entry.port, "pw").get());
  listCloud({cloudInfo("M1", "Office", {{kVNC, 5900}, {kVNC, 5901}, {kRDP, 3390}, {kVELA, 0}})});

  std::vector<std::string> expected;
  for (const Case& entry : cases) {
    if (*entry.file) expected.push_back(entry.file);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(subsettingsFiles(), expected);
  for (const Case& entry : cases) {
    if (!*entry.file) continue;
    ZSmartPtr<ZDictionary> values = fileValues(m_app.servers() + "/" + entry.file);
    const std::string uid = std::string(entry.file).substr(0, std::string(entry.file).size() - 14);
    EXPECT_EQ(textIn(values.get(), "serverUid"), uid) << entry.uid;
    EXPECT_EQ(textIn(values.get(), "connectionType"), entry.type) << entry.uid;
    EXPECT_TRUE(fileExists(m_app.deviceProperties() + "/" + entry.file)) << entry.uid;
  }
  // Every stored computer stays, with its file.
  EXPECT_EQ(serverUIDs(m_list).size(), std::size(cases) + 1);
  for (const Case& entry : cases) EXPECT_TRUE(fileExists(m_app.servers() + "/" + entry.uid + ".cyserver")) << entry.uid;
  EXPECT_TRUE(imported());
}

TEST_F(OldSettingsImport, TheSubsettingsCarryTheSavedCredentialsUnderTheirOwnNameAndNoGroups) {
  start();
  const std::string password = "old-Vnc-Pw-5c2e9a";
  ZSmartPtr<RFBServerSettings> old = agentComputer(m_list, "old-1", kVNC, "M1", 5900, password);
  setText(old.get(), "notes", "kept notes");
  store(old.get());
  m_app.stop();
  // A new process, whose stored computer has not read its keychain item.
  m_list = m_app.start();
  listCloud({cloudInfo("M1", "Office", {{kVNC, 5900}})});

  ZSmartPtr<ZDictionary> values = fileValues(m_app.servers() + "/M1 VNC.cysubsettings");
  ASSERT_TRUE(values);
  EXPECT_EQ(textIn(values.get(), "name"), "subsetting");
  EXPECT_EQ(textIn(values.get(), "notes"), "kept notes");
  EXPECT_FALSE(values->objectForKey(str("categories").get()));
  EXPECT_FALSE(values->objectForKey(str("categoryUID").get()));
  EXPECT_TRUE(ZKeychain::shared()->itemForService(str("M1 VNC").get()));
  // The password lives only in the keychain, and the cloud computer's next
  // record of the connection is the imported one, named after the computer.
  EXPECT_EQ(m_app.secretsFound({password}), "");
  ZSmartPtr<RFBServerSettings> record = zCast<CYCloudComputer>(m_list->serverWithMachineUID(str("M1").get()))
                                            ->settingsForConnection(connection(kVNC, 5900).get());
  EXPECT_EQ(text(record->stringForKey(str("vncPassword").get()).get()), password);
  EXPECT_EQ(text(record->name().get()), "Office");
  EXPECT_TRUE(record->categories()->count() == 0);
  // The stored computer keeps its own item and groups.
  ZSmartPtr<RFBServerSettings> stored = zCast<RFBServerSettings>(m_list->serverWithUID(str("old-1").get()));
  EXPECT_EQ(text(stored->stringForKey(str("vncPassword").get()).get()), password);
  EXPECT_EQ(stored->categories()->count(), 1u);
}

TEST_F(OldSettingsImport, TheCloudComputersCachedRecordIsForgottenSoTheImportedOneIsRead) {
  ScriptedStorage::syncing() = true;
  start();
  store(agentComputer(m_list, "old-1", kVNC, "M1", 5900, "cached-Pw-1").get());
  // The list arrives before the storage is up to date, and a screen reads
  // the connection's fresh record, which the computer caches.
  listCloud({cloudInfo("M1", "Office", {{kVNC, 5900}})});
  ZSmartPtr<CYCloudComputer> office = zCast<CYCloudComputer>(m_list->serverWithMachineUID(str("M1").get()));
  ZSmartPtr<RFBServerSettings> before = office->settingsForConnection(connection(kVNC, 5900).get());
  EXPECT_FALSE(before->stringForKey(str("vncPassword").get()));
  storage()->report(ZCloudFileStorage::kSyncStatusUpToDate);
  ASSERT_TRUE(imported());
  ZSmartPtr<RFBServerSettings> after = office->settingsForConnection(connection(kVNC, 5900).get());
  EXPECT_NE(after.get(), before.get());
  EXPECT_EQ(text(after->stringForKey(str("vncPassword").get()).get()), "cached-Pw-1");
}

TEST_F(OldSettingsImport, AConnectionWithAFileKeepsItEvenOneThatCannotBeRead) {
  start();
  store(agentComputer(m_list, "old-vnc", kVNC, "M1", 5900, "pw-a").get());
  store(agentComputer(m_list, "old-rdp", kRDP, "M1", 3390, "pw-b").get());
  // One written on another device, one broken.
  ZSmartPtr<RFBServerSettings> other = m_list->subsettingsFor(str("M1").get(), connection(kVNC, 5900).get());
  setText(other.get(), "notes", "from the other device");
  m_list->saveServerSettings(other.get());
  const std::string vncBytes = fileBytes(m_app.servers() + "/M1 VNC.cysubsettings");
  const std::string broken = "bplist00 truncated \xff";
  putFile(m_app.servers() + "/M1 RDP 3390.cysubsettings", broken);

  listCloud({cloudInfo("M1", "Office", {{kVNC, 5900}, {kRDP, 3390}})});
  EXPECT_EQ(fileBytes(m_app.servers() + "/M1 VNC.cysubsettings"), vncBytes);
  EXPECT_EQ(fileBytes(m_app.servers() + "/M1 RDP 3390.cysubsettings"), broken);
  EXPECT_FALSE(ZKeychain::shared()->itemForService(str("M1 RDP 3390").get()));
  EXPECT_TRUE(imported());
}

TEST_F(OldSettingsImport, OfTwoStoredComputersForOneConnectionTheLaterOnesFileStays) {
  start();
  ZSmartPtr<RFBServerSettings> first = agentComputer(m_list, "first", kVNC, "M1", 5901, "first-Pw-1");
  setText(first.get(), "notes", "first");
  store(first.get());
  ZSmartPtr<RFBServerSettings> second = agentComputer(m_list, "second", kVNC, "M1", 5901, "second-Pw-2");
  setText(second.get(), "notes", "second");
  store(second.get());
  listCloud({cloudInfo("M1", "Office", {{kVNC, 5901}})});
  EXPECT_EQ(subsettingsFiles(), (std::vector<std::string>{"M1 VNC 5901.cysubsettings"}));
  EXPECT_EQ(textIn(fileValues(m_app.servers() + "/M1 VNC 5901.cysubsettings").get(), "notes"), "second");
  EXPECT_EQ(text(loaded(kVNC, 5901)->stringForKey(str("vncPassword").get()).get()), "second-Pw-2");
}

// --- When the import runs

TEST_F(OldSettingsImport, WithTheSettingSetNothingIsImported) {
  ZAppSettings::setBool(settings().get(), true, key().get());
  start();
  store(agentComputer(m_list, "old-1", kVNC, "M1", 5900, "pw").get());
  listCloud({cloudInfo("M1", "Office", {{kVNC, 5900}})});
  EXPECT_TRUE(subsettingsFiles().empty());
}

TEST_F(OldSettingsImport, ALocalStorageImportsAtTheFirstCompleteListAndNeverAgain) {
  start();
  store(agentComputer(m_list, "old-1", kVNC, "M1", 5900, "pw").get());
  // An incomplete list (a request under way, a logout) makes it wait.
  listCloud({cloudInfo("M1", "Office", {{kVNC, 5900}})}, false);
  EXPECT_TRUE(subsettingsFiles().empty());
  EXPECT_FALSE(imported());

  listCloud({cloudInfo("M1", "Office", {{kVNC, 5900}})});
  EXPECT_EQ(subsettingsFiles(), (std::vector<std::string>{"M1 VNC.cysubsettings"}));
  EXPECT_TRUE(imported());

  // A computer that appears later, with a matching stored computer, starts
  // from defaults; a synchronised report changes nothing either.
  store(agentComputer(m_list, "old-2", kVNC, "M2", 5900, "pw").get());
  listCloud({cloudInfo("M1", "Office", {{kVNC, 5900}}), cloudInfo("M2", "Lab", {{kVNC, 5900}})});
  storage()->report(ZCloudFileStorage::kSyncStatusUpToDate);
  EXPECT_EQ(subsettingsFiles(), (std::vector<std::string>{"M1 VNC.cysubsettings"}));
}

TEST_F(OldSettingsImport, ASynchronisingStorageWaitsForItsUpToDateReportEvenWhenTheListCameFirst) {
  ScriptedStorage::syncing() = true;
  start();
  store(agentComputer(m_list, "old-1", kVNC, "M1", 5900, "pw").get());
  listCloud({cloudInfo("M1", "Office", {{kVNC, 5900}})});
  EXPECT_TRUE(subsettingsFiles().empty());
  storage()->report(ZCloudFileStorage::kSyncStatusWorking);
  EXPECT_TRUE(subsettingsFiles().empty());
  EXPECT_FALSE(imported());
  storage()->report(ZCloudFileStorage::kSyncStatusUpToDate);
  EXPECT_EQ(subsettingsFiles(), (std::vector<std::string>{"M1 VNC.cysubsettings"}));
  EXPECT_TRUE(imported());
}

TEST_F(OldSettingsImport, ASynchronisedStorageImportsAtTheListThatFollows) {
  ScriptedStorage::syncing() = true;
  start();
  store(agentComputer(m_list, "old-1", kVNC, "M1", 5900, "pw").get());
  storage()->report(ZCloudFileStorage::kSyncStatusUpToDate);
  EXPECT_FALSE(imported());
  listCloud({cloudInfo("M1", "Office", {{kVNC, 5900}})});
  EXPECT_EQ(subsettingsFiles(), (std::vector<std::string>{"M1 VNC.cysubsettings"}));
}

TEST_F(OldSettingsImport, FailedWritesStillCountAsImportedAndLoseNothing) {
  start();
  store(agentComputer(m_list, "old-1", kVNC, "M1", 5900, "pw").get());
  const std::string storedBytes = fileBytes(m_app.servers() + "/old-1.cyserver");
  storage()->refuseWrites();
  listCloud({cloudInfo("M1", "Office", {{kVNC, 5900}})});
  EXPECT_TRUE(imported());
  EXPECT_TRUE(subsettingsFiles().empty());
  EXPECT_EQ(fileBytes(m_app.servers() + "/old-1.cyserver"), storedBytes);
  EXPECT_TRUE(m_list->serverWithUID(str("old-1").get()));
}

TEST_F(OldSettingsImport, TheImportStaysDoneInTheNextProcess) {
  if (AppHarness::phase().empty()) {
    start();
    listCloud({cloudInfo("M1", "Office", {{kVNC, 5900}})});
    ASSERT_TRUE(imported());
    store(agentComputer(m_list, "old-1", kVNC, "M1", 5900, "pw").get());
    m_app.stop();
    ASSERT_TRUE(m_app.restart("again"));
    EXPECT_TRUE(subsettingsFiles().empty());
    return;
  }
  start();
  EXPECT_TRUE(imported());
  listCloud({cloudInfo("M1", "Office", {{kVNC, 5900}})});
}

}  // namespace
}  // namespace serverlist_test
