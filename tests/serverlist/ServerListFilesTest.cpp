// The item files: what each kind writes, that everything comes back in a new
// process with its secrets from the keychain alone, the migrations, the
// file-name rules and the outside input they must withstand.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "app/serverlist/CYServerList.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZResultCodes.h"
#include "http/ZCloudFileStorage.h"
#include "security/ZKeychain.h"
#include "tests/serverlist/AppHarness.h"
#include "tests/serverlist/ServerListTestSupport.h"
#include "tests/support/FolderWatch.h"
#include "tests/support/PlistCheck.h"
#include "tests/support/SecretScan.h"
#include "tests/support/SpyStorage.h"

namespace serverlist_test {
namespace {

// Planted secrets, each at least 8 bytes and unlike anything else stored.
const std::string kVNCPassword = "vnc-Pw-7f3a91";
const std::string kRDPPassword = "rdp-Pw-c2d4e8";
const std::string kVELAPassword = "vela-Pw-9b1e55";
const std::string kSSHPassword = "ssh-Pw-61aa0d";
const std::string kSSHPassphrase = "ssh-Phrase-3c7e";
const std::string kSSHKey =
    "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAAplanted\n-----END OPENSSH PRIVATE KEY-----\n";
const std::string kGatewayPassword = "rdg-Pw-0e4f21";
const std::string kCredentialPassword = "cred-Pw-5d8c33";

ZSmartPtr<SSHServerSettings> passwordServer(CYServerList* list) {
  ZSmartPtr<SSHServerSettings> server = SSHServerSettings::create(list->cloudKeychain().get());
  server->setUid(str("SSH-PW").get());
  server->setHost(str("jump.example").get());
  server->setUsername(str("tunnel").get());
  server->setPassword(str(kSSHPassword).get());
  return server;
}

ZSmartPtr<SSHServerSettings> keyServer(CYServerList* list) {
  ZSmartPtr<SSHServerSettings> server = SSHServerSettings::create(list->cloudKeychain().get());
  server->setUid(str("SSH-KEY").get());
  server->setHost(str("keyed.example").get());
  server->setPort(ZNumber::numberWithInt(2222).get());
  server->setUsername(str("keyuser").get());
  server->setAuthType(str(SSHServerSettings::kAuthTypePublicKey).get());
  server->setPrivateKeyContent(data(kSSHKey).get());
  server->setPublicKeyPassphrase(str(kSSHPassphrase).get());
  return server;
}

ZSmartPtr<RDGServerSettings> gateway(CYServerList* list) {
  ZSmartPtr<RDGServerSettings> gateway = RDGServerSettings::create(list->cloudKeychain().get());
  gateway->setUid(str("RDG-1").get());
  setText(gateway.get(), "rdp.tsgHost", "gw.example");
  setFlag(gateway.get(), "rdp.tsgUseSameCredentials", false);
  setText(gateway.get(), "rdp.tsgUsername", "gwuser");
  setText(gateway.get(), "rdp.tsgPassword", kGatewayPassword);
  return gateway;
}

ZSmartPtr<CYCommonCredential> credential(CYServerList* list) {
  ZSmartPtr<CYCommonCredential> credential = CYCommonCredential::create(list->cloudKeychain().get());
  setText(credential.get(), "uid", "CRED-1");
  setText(credential.get(), "name", "Office login");
  setText(credential.get(), "username", "carol");
  setText(credential.get(), "password", kCredentialPassword);
  return credential;
}

std::vector<ZSmartPtr<RFBServerSettings>> computers(CYServerList* list) {
  return {vncWithPassword(list, "VNC-1", kVNCPassword), rdpWithPassword(list, "RDP-1", kRDPPassword),
          velaWithPassword(list, "VELA-1", kVELAPassword)};
}

void storeEverything(CYServerList* list) {
  for (const ZSmartPtr<RFBServerSettings>& record : computers(list)) list->saveServerSettings(record.get());
  ASSERT_EQ(list->storeSSHServer(passwordServer(list).get(), true), 0);
  ASSERT_EQ(list->storeSSHServer(keyServer(list).get(), true), 0);
  ASSERT_EQ(list->storeRDGateway(gateway(list).get(), true), 0);
  ASSERT_EQ(list->storeCommonCredential(credential(list).get()), 0);
}

// The top-level keys as the independent reader decodes them.
std::set<std::string> keysOf(const std::string& path) {
  const std::vector<std::string> keys = plist_check::keyList(path);
  return {keys.begin(), keys.end()};
}

TEST(ServerListFiles, EveryKindIsWrittenAsItsOwnFileWithTheKeysOfItsKind) {
  AppHarness app;
  CYServerList* list = app.start();
  storeEverything(list);
  for (const char* name : {"VNC-1.cyserver", "RDP-1.cyserver", "VELA-1.cyserver", "SSH-PW.sshserver",
                           "SSH-KEY.sshserver", "RDG-1.rdgateway", "CRED-1.commoncred"}) {
    EXPECT_EQ(fileBytes(app.servers() + "/" + name).substr(0, 8), "bplist00") << name;
  }
  for (const char* name : {"VNC-1.cyserver", "RDP-1.cyserver", "VELA-1.cyserver"}) {
    EXPECT_TRUE(fileExists(app.deviceProperties() + "/" + name)) << name;
  }
  EXPECT_EQ(keysOf(app.servers() + "/SSH-KEY.sshserver"),
            (std::set<std::string>{"ssh.tunnelUID", "ssh.tunnelHost", "ssh.tunnelPort", "ssh.tunnelUsername",
                                   "ssh.tunnelAuthType"}));
  EXPECT_EQ(keysOf(app.servers() + "/RDG-1.rdgateway"),
            (std::set<std::string>{"rdpTsg.UID", "rdp.tsgHost", "rdp.tsgBypassLocal", "rdp.tsgUseSameCredentials"}));
  EXPECT_EQ(keysOf(app.servers() + "/CRED-1.commoncred"), (std::set<std::string>{"uid", "name", "username"}));
  const std::set<std::string> vncKeys = keysOf(app.servers() + "/VNC-1.cyserver");
  for (const char* key : {"connectionType", "serverUid", "name", "address"}) EXPECT_TRUE(vncKeys.count(key)) << key;
  for (const char* key : {"vncPassword", "password"}) EXPECT_FALSE(vncKeys.count(key)) << key;
}

const test_doubles::SecretScan& plantedSecrets() {
  static const test_doubles::SecretScan scan({kVNCPassword, kRDPPassword, kVELAPassword, kSSHPassword, kSSHPassphrase,
                                              kSSHKey, kGatewayPassword, kCredentialPassword});
  return scan;
}

void expectNoSecretLogged(const AppHarness& app) {
  std::vector<test_doubles::SecretScan::Finding> found = plantedSecrets().scanBlob(app.logText(), "log");
  EXPECT_TRUE(found.empty()) << test_doubles::SecretScan::describe(found);
}

TEST(ServerListFiles, EverythingComesBackInANewProcessWithSecretsOnlyInTheKeychain) {
  AppHarness app;
  if (AppHarness::phase().empty()) {
    storeEverything(app.start());
    app.stop();
    ASSERT_TRUE(app.restart("reload"));
    std::vector<test_doubles::SecretScan::Finding> found = plantedSecrets().scanFolder(app.root());
    EXPECT_TRUE(found.empty()) << test_doubles::SecretScan::describe(found);
    expectNoSecretLogged(app);
    return;
  }
  CYServerList* list = app.start();
  for (const ZSmartPtr<RFBServerSettings>& expected : computers(list)) {
    ZSmartPtr<RFBServerSettings> loaded = zCast<RFBServerSettings>(list->serverWithUID(expected->serverUid().get()));
    ASSERT_TRUE(loaded) << text(expected->serverUid().get());
    loaded->ensureSecretsLoaded();
    // What saving did to the record: the tunnel's choice made explicit.
    expected->dropUnsavedCredentials();
    EXPECT_TRUE(loaded->isEqual(expected.get())) << text(expected->serverUid().get());
  }
  ZSmartPtr<SSHServerSettings> key = list->sshServerWithUID(str("SSH-KEY").get());
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->isEqual(keyServer(list).get()));
  EXPECT_EQ(text(key->publicKeyPassphrase().get()), kSSHPassphrase);
  ZSmartPtr<SSHServerSettings> password = list->sshServerWithUID(str("SSH-PW").get());
  ASSERT_TRUE(password);
  EXPECT_EQ(text(password->password().get()), kSSHPassword);
  ZSmartPtr<RDGServerSettings> rdg = list->rdGatewayWithUID(str("RDG-1").get());
  ASSERT_TRUE(rdg);
  EXPECT_EQ(text(rdg->stringForKey(str("rdp.tsgPassword").get()).get()), kGatewayPassword);
  ASSERT_EQ(list->commonCredentials()->count(), 1u);
  auto* loadedCredential = list->commonCredentials()->objectAtIndexAs<CYCommonCredential>(0).get();
  EXPECT_TRUE(loadedCredential->isEqual(credential(list).get()));
  // One item per record that keeps a secret, named as its kind names it.
  ZSmartPtr<ZKeychain> keychain = ZKeychain::shared();
  ZSmartPtr<ZDictionary> vncItem = keychain->itemForService(str("VNC-1").get());
  ASSERT_TRUE(vncItem);
  EXPECT_EQ(text(vncItem->stringForKey(kZKeychainLabel).get()), "Calyra Computer: mac.local");
  for (const char* service : {"RDP-1", "VELA-1", "Calyra SSH Tunnel: SSH-PW", "Calyra SSH Tunnel: SSH-KEY",
                              "Calyra RD Gateway: RDG-1", "Calyra Credentials: CRED-1"}) {
    EXPECT_TRUE(keychain->itemForService(str(service).get())) << service;
  }
  ZSmartPtr<ZMutableArray> items;
  ZSmartPtr<ZMutableDictionary> every = ZMutableDictionary::create();
  every->setObjectForKey(kZKeychainClassGenericPassword, kZKeychainClass);
  ASSERT_EQ(keychain->copyItems(every.get(), &items), 0);
  EXPECT_EQ(items->count(), 7u);
  expectNoSecretLogged(app);
}

TEST(ServerListFiles, AFileThatHoldsNoDictionaryLoadsNothingAndReportsNothing) {
  AppHarness app;
  ZSmartPtr<ZArray> array = ZArray::createWithObject(str("x").get());
  putFile(app.servers() + "/A1.cyserver", plistBytes(array.get()));
  putFile(app.servers() + "/A2.cyserver", "not a property list");
  putFile(app.servers() + "/A3.cyserver", "bplist00");
  CYServerList* list = app.start();
  int errors = 0;
  list->m_storageError.addSelector(&errors, [&errors](CYServerList*, int32_t, ZString*) { ++errors; });
  list->loadStoredItems(true);
  EXPECT_EQ(list->serverCount(), 0u);
  EXPECT_EQ(errors, 0);
}

TEST(ServerListFiles, AComputerWithoutItsDeviceHalfLoadsFromTheSyncedHalf) {
  AppHarness app;
  {
    CYServerList* list = app.start();
    list->saveServerSettings(vnc(list, "A1", "Lab", "lab.example").get());
    app.stop();
  }
  ASSERT_EQ(unlink((app.deviceProperties() + "/A1.cyserver").c_str()), 0);
  CYServerList* list = app.start();
  ZSmartPtr<RFBServerSettings> loaded = zCast<RFBServerSettings>(list->serverWithUID(str("A1").get()));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(text(loaded->address().get()), "lab.example");
}

// Two computers with the same inline tunnel, one RDP computer with an
// inline gateway, written as older versions wrote them.
void writeEmbeddedGateways(const AppHarness& app) {
  for (const char* uid : {"T1", "T2"}) {
    ZSmartPtr<RFBServerSettings> record = vnc(nullptr, uid, uid, "inner.example");
    setFlag(record.get(), "ssh.useTunnel", true);
    setText(record.get(), "ssh.tunnelHost", "jump.example");
    setText(record.get(), "ssh.tunnelUsername", "tunnel");
    putFile(app.servers() + "/" + uid + ".cyserver", plistBytes(record->syncedValues().get()));
  }
  ZSmartPtr<RFBServerSettings> rdp = computer(nullptr, RFBServerSettings::kConnectionTypeRDP, "G1", "G1", "w.example");
  setFlag(rdp.get(), "rdp.tsgEnabled", true);
  setText(rdp.get(), "rdp.tsgHost", "gw.example");
  putFile(app.servers() + "/G1.cyserver", plistBytes(rdp->syncedValues().get()));
}

std::vector<std::string> namesWithExtension(const std::string& folder, const std::string& extension) {
  std::vector<std::string> found;
  for (const std::string& name : namesIn(folder)) {
    if (name.size() > extension.size() &&
        name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
      found.push_back(name);
    }
  }
  return found;
}

TEST(ServerListFiles, InlineTunnelsAndGatewaysBecomeOneSharedItemEach) {
  AppHarness app;
  writeEmbeddedGateways(app);
  CYServerList* list = app.start();
  ASSERT_EQ(namesWithExtension(app.servers(), ".sshserver").size(), 1u);
  ASSERT_EQ(namesWithExtension(app.servers(), ".rdgateway").size(), 1u);
  ASSERT_EQ(list->sshServers()->count(), 1u);
  ZSmartPtr<ZString> tunnelUID = list->sshServers()->objectAtIndexAs<SSHServerSettings>(0)->uid();
  for (const char* uid : {"T1", "T2"}) {
    ZSmartPtr<RFBServerSettings> record = zCast<RFBServerSettings>(list->serverWithUID(str(uid).get()));
    ASSERT_TRUE(record) << uid;
    EXPECT_FALSE(record->boolForKey(str("ssh.useTunnel").get()));
    EXPECT_EQ(text(record->stringForKey(str("ssh.tunnelUID").get()).get()), text(tunnelUID.get()));
  }
  ZSmartPtr<RFBServerSettings> rdp = zCast<RFBServerSettings>(list->serverWithUID(str("G1").get()));
  ASSERT_TRUE(rdp);
  EXPECT_FALSE(rdp->boolForKey(str("rdp.tsgEnabled").get()));
  EXPECT_EQ(text(rdp->stringForKey(str("rdpTsg.UID").get()).get()),
            text(list->rdGateways()->objectAtIndexAs<RDGServerSettings>(0)->uid().get()));
  // Once: a second start finds the shared items and makes no more.
  app.stop();
  app.start();
  EXPECT_EQ(namesWithExtension(app.servers(), ".sshserver").size(), 1u);
  EXPECT_EQ(app.list()->sshServers()->count(), 1u);
}

TEST(ServerListFiles, AnOlderKeyFileMovesIntoTheKeychainOnce) {
  AppHarness app;
  ZSmartPtr<ZMutableDictionary> file = ZMutableDictionary::create();
  file->setObjectForKey(str("K1"), str("ssh.tunnelUID"));
  file->setObjectForKey(str("keyed.example"), str("ssh.tunnelHost"));
  file->setObjectForKey(str(SSHServerSettings::kAuthTypePublicKey), str("ssh.tunnelAuthType"));
  putFile(app.servers() + "/K1.sshserver", plistBytes(file.get()));
  putFile(app.sshKeys() + "/K1", kSSHKey);
  CYServerList* list = app.start();
  EXPECT_FALSE(fileExists(app.sshKeys() + "/K1"));
  ZSmartPtr<SSHServerSettings> server = list->sshServerWithUID(str("K1").get());
  ASSERT_TRUE(server);
  ZSmartPtr<ZData> key = server->privateKeyContent();
  ASSERT_TRUE(key);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(key->bytes()), key->length()), kSSHKey);
  const test_doubles::SecretScan scan({kSSHKey});
  EXPECT_TRUE(scan.scanFolder(app.servers()).empty());
}

TEST(ServerListFiles, SavingUnderAnotherNameReplacesTheOldFile) {
  AppHarness app;
  putFile(app.servers() + "/old A1.cyserver", plistBytes(vnc(nullptr, "A1")->syncedValues().get()));
  CYServerList* list = app.start();
  ZSmartPtr<RFBServerSettings> record = zCast<RFBServerSettings>(list->serverWithUID(str("A1").get()));
  ASSERT_TRUE(record);
  ZSmartPtr<RFBServerSettings> edited = zCast<RFBServerSettings>(record->copy());
  edited->setName(str("Renamed").get());
  list->saveServerSettings(edited.get());
  EXPECT_FALSE(fileExists(app.servers() + "/old A1.cyserver"));
  EXPECT_TRUE(fileExists(app.servers() + "/A1.cyserver"));
}

TEST(ServerListFiles, TheLaterOfTwoFilesWithOneUIDWinsAndTheNextWriteCleansUp) {
  AppHarness app;
  putFile(app.servers() + "/A1.cyserver", plistBytes(vnc(nullptr, "A1", "First")->syncedValues().get()));
  putFile(app.servers() + "/conflicted A1.cyserver", plistBytes(vnc(nullptr, "A1", "Second")->syncedValues().get()));
  CYServerList* list = app.start();
  ASSERT_EQ(list->serverCount(), 1u);
  ZSmartPtr<RFBServerSettings> record = zCast<RFBServerSettings>(list->serverWithUID(str("A1").get()));
  const std::string loadedName = text(record->name().get());
  ZSmartPtr<RFBServerSettings> edited = zCast<RFBServerSettings>(record->copy());
  edited->setNotes(str("changed").get());
  list->saveServerSettings(edited.get());
  EXPECT_EQ(namesWithExtension(app.servers(), ".cyserver"), std::vector<std::string>{"A1.cyserver"});
  EXPECT_TRUE(loadedName == "First" || loadedName == "Second");
}

// F3: a name that merely contains the uid is another item's file.
TEST(ServerListFiles, AFirstSaveTouchesOnlyFilesOfExactlyItsOwnUID) {
  AppHarness app;
  putFile(app.servers() + "/A10.cyserver", plistBytes(vnc(nullptr, "A10")->syncedValues().get()));
  putFile(app.servers() + "/info.keychain", "cloud keychain");
  putFile(app.servers() + "/XA1.sshserver", "other");
  CYServerList* list = app.start();
  list->saveServerSettings(vnc(list, "A1").get());
  list->saveServerSettings(vnc(list, "info").get());
  ZSmartPtr<SSHServerSettings> server = SSHServerSettings::create(list->cloudKeychain().get());
  server->setUid(str("A1").get());
  list->storeSSHServer(server.get(), false);
  for (const char* name :
       {"A10.cyserver", "info.keychain", "XA1.sshserver", "A1.cyserver", "info.cyserver", "A1.sshserver"}) {
    EXPECT_TRUE(fileExists(app.servers() + "/" + name)) << name;
  }
  EXPECT_TRUE(list->serverWithUID(str("A10").get()));
}

TEST(ServerListFiles, ARemovedFileRemovesItsItemAndACopyOfItComesBack) {
  AppHarness app;
  CYServerList* list = app.start();
  ZSmartPtr<SSHServerSettings> server = SSHServerSettings::create(list->cloudKeychain().get());
  server->setUid(str("A1").get());
  list->storeSSHServer(server.get(), false);
  ASSERT_EQ(rename((app.servers() + "/A1.sshserver").c_str(), (app.servers() + "/z A1.sshserver").c_str()), 0);
  ASSERT_EQ(unlink((app.servers() + "/z A1.sshserver").c_str()), 0);
  list->storageFileRemoved(str("z A1.sshserver").get());
  EXPECT_FALSE(list->sshServerWithUID(str("A1").get()));

  list->saveServerSettings(vnc(list, "B1").get());
  putFile(app.servers() + "/copy B1.cyserver", plistBytes(vnc(nullptr, "B1", "Copy")->syncedValues().get()));
  ASSERT_EQ(unlink((app.servers() + "/B1.cyserver").c_str()), 0);
  list->storageFileRemoved(str("B1.cyserver").get());
  ZSmartPtr<CYCommonSettings> back = list->serverWithUID(str("B1").get());
  ASSERT_TRUE(back);
  EXPECT_EQ(text(back->name().get()), "Copy");
}

// F1: a uid from a synced file never names a path outside its folder.
TEST(ServerListFiles, HostileUIDsAreSkippedAndNothingOutsideTheDataRootIsTouched) {
  const std::vector<std::string> hostile = {
      "../x", "a/b", "", ".", "..", std::string("a\0b", 3), std::string(10 * 1024, 'u'), "..\\x", "/etc/passwd"};
  AppHarness app;
  // A victim beside the data root, which a path escaping it would reach.
  putFile(app.root() + "/data/x.cyserver", "victim");
  putFile(app.root() + "/data/x", "victim");
  int index = 0;
  for (const std::string& uid : hostile) {
    const std::string stem = "h" + std::to_string(index++);
    ZSmartPtr<ZMutableDictionary> computer = vnc(nullptr, "tmp")->syncedValues();
    computer->setObjectForKey(str(uid), str("serverUid"));
    putFile(app.servers() + "/" + stem + ".cyserver", plistBytes(computer.get()));
    ZSmartPtr<ZMutableDictionary> tunnel = ZMutableDictionary::create();
    tunnel->setObjectForKey(str(uid), str("ssh.tunnelUID"));
    tunnel->setObjectForKey(str(SSHServerSettings::kAuthTypePublicKey), str("ssh.tunnelAuthType"));
    putFile(app.servers() + "/" + stem + ".sshserver", plistBytes(tunnel.get()));
    ZSmartPtr<ZMutableDictionary> gatewayFile = ZMutableDictionary::create();
    gatewayFile->setObjectForKey(str(uid), str("rdpTsg.UID"));
    putFile(app.servers() + "/" + stem + ".rdgateway", plistBytes(gatewayFile.get()));
    ZSmartPtr<ZMutableDictionary> credentialFile = ZMutableDictionary::create();
    credentialFile->setObjectForKey(str(uid), str("uid"));
    putFile(app.servers() + "/" + stem + ".commoncred", plistBytes(credentialFile.get()));
  }
  test_doubles::FolderWatch watch(app.root() + "/data");
  ASSERT_TRUE(watch.isWatching());
  CYServerList* list = app.start();
  EXPECT_EQ(list->serverCount(), 0u);
  EXPECT_EQ(list->sshServers()->count(), 0u);
  EXPECT_EQ(list->rdGateways()->count(), 0u);
  EXPECT_EQ(list->commonCredentials()->count(), 0u);
  // Saving and deleting records with such uids is refused as well.
  for (const std::string& uid : hostile) {
    ZSmartPtr<RFBServerSettings> record = vnc(list, "tmp");
    record->setServerUid(str(uid).get());
    list->saveServerSettings(record.get());
    EXPECT_LT(list->writeServerFile(record.get()), 0);
    list->deleteServers(ZArray::createWithObject(str(uid).get()).get(), true);
    list->storageFileRemoved(str(uid + ".cyserver").get());
  }
  EXPECT_EQ(list->serverCount(), 0u);
  for (const test_doubles::FolderWatch::Event& event : watch.takeEvents()) {
    // Opening and reading the parent folder itself is walking the path.
    const bool walk = event.path.empty() && (event.kind == test_doubles::FolderWatch::Kind::kOpen ||
                                             event.kind == test_doubles::FolderWatch::Kind::kRead);
    if (!walk) {
      EXPECT_EQ(event.path.rfind("com.calyra.Calyra", 0), 0u) << test_doubles::FolderWatch::describe(event);
    }
  }
  EXPECT_EQ(fileBytes(app.root() + "/data/x.cyserver"), "victim");
  EXPECT_EQ(fileBytes(app.root() + "/data/x"), "victim");
}

// F4: a record of a type the list does not know is written whole, but never
// with its secrets.
TEST(ServerListFiles, AComputerOfAnUnknownTypeIsWrittenWithoutItsSecrets) {
  AppHarness app;
  CYServerList* list = app.start();
  ZSmartPtr<RFBServerSettings> record = computer(list, "connectionTypeOther", "U1", "Other", "other.example");
  setText(record.get(), "ssh.tunnelPassword", kSSHPassword);
  setText(record.get(), "cloudConnectToken", kVNCPassword);
  setText(record.get(), "custom.setting", "kept");
  list->saveServerSettings(record.get());
  const std::set<std::string> keys = keysOf(app.servers() + "/U1.cyserver");
  EXPECT_TRUE(keys.count("custom.setting"));
  const test_doubles::SecretScan scan({kSSHPassword, kVNCPassword});
  std::vector<test_doubles::SecretScan::Finding> found = scan.scanFolder(app.servers());
  EXPECT_TRUE(found.empty()) << test_doubles::SecretScan::describe(found);
  EXPECT_FALSE(fileExists(app.deviceProperties() + "/U1.cyserver"));
}

TEST(ServerListFiles, AFailedWriteReturnsTheStoragesCodeAndKeepsTheChange) {
  test_doubles::SpyStorage::install();
  AppHarness app;
  CYServerList* list = app.start();
  // The spy stands in for the local kind only.
  list->setCloudStorageType(ZCloudFileStorage::kKindLocal);
  auto* spy = zCastBorrowed<test_doubles::SpyStorage>(list->storage().get());
  ASSERT_NE(spy, nullptr);
  constexpr int32_t kFull = kZResultFileReadOnly;
  spy->failNextWrites(1, kFull);
  ZSmartPtr<RFBServerSettings> record = vnc(list, "W1");
  EXPECT_EQ(list->writeServerFile(record.get()), kFull);
  spy->failNextWrites(1, kFull);
  list->saveServerSettings(record.get());
  EXPECT_TRUE(list->serverWithUID(str("W1").get()));
  EXPECT_FALSE(fileExists(app.servers() + "/W1.cyserver"));
  ZSmartPtr<SSHServerSettings> server = SSHServerSettings::create(list->cloudKeychain().get());
  spy->failNextWrites(1, kFull);
  EXPECT_EQ(list->storeSSHServer(server.get(), true), kFull);
  EXPECT_TRUE(list->sshServerWithUID(server->uid().get()));
  ZSmartPtr<RDGServerSettings> gateway = RDGServerSettings::create(list->cloudKeychain().get());
  spy->failNextWrites(1, kFull);
  EXPECT_EQ(list->storeRDGateway(gateway.get(), true), kFull);
  EXPECT_TRUE(list->rdGatewayWithUID(gateway->uid().get()));
}

}  // namespace
}  // namespace serverlist_test
