// Deleting SSH servers, RD gateways and shared credentials: the computers
// and cloud subsettings that referred to them are rewritten without the
// reference, read back by the independent reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/serverlist/CYCloudComputer.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/CYRecordDomains.h"
#include "app/settings/CYServerInfo.h"
#include "foundation/ZResultCodes.h"
#include "security/ZKeychain.h"
#include "tests/serverlist/AppHarness.h"
#include "tests/serverlist/ServerListTestSupport.h"
#include "tests/support/PlistCheck.h"

namespace serverlist_test {
namespace {

bool hasKey(const std::string& path, const std::string& key) {
  const std::vector<std::string> keys = plist_check::keyList(path);
  EXPECT_FALSE(keys.empty()) << path;
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// How often each changed list fired.
struct Fired {
  explicit Fired(CYServerList* list) : m_list(list) {
    list->m_sshServersChanged.addSelector(this, [this](CYServerList*) { ++ssh; });
    list->m_rdGatewaysChanged.addSelector(this, [this](CYServerList*) { ++gateways; });
    list->m_commonCredentialsChanged.addSelector(this, [this](CYServerList*) { ++credentials; });
  }
  ~Fired() {
    m_list->m_sshServersChanged.removeTarget(this);
    m_list->m_rdGatewaysChanged.removeTarget(this);
    m_list->m_commonCredentialsChanged.removeTarget(this);
  }
  int ssh = 0;
  int gateways = 0;
  int credentials = 0;
  CYServerList* m_list;
};

ZSmartPtr<RFBServerSettings> referring(CYServerList* list, const char* type, const std::string& uid, const char* key,
                                       const std::string& item) {
  ZSmartPtr<RFBServerSettings> record = computer(list, type, uid, uid, uid + ".example");
  setText(record.get(), key, item);
  return record;
}

// A cloud computer M1 with VNC and RDP.
void listCloudComputer(CYServerList* list) {
  ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(
      str("Office").get(), str(std::string("M1") + CYRecordDomains::kDefaultCloudDomainSuffix).get());
  info->addConnection(str(RFBServerSettings::kConnectionTypeVNC).get(), 5900);
  info->addConnection(str(RFBServerSettings::kConnectionTypeRDP).get(), 3389);
  list->cloudComputersReceived(true, ZArray::createWithObject(info.get()).get());
}

ZSmartPtr<RFBServerSettings> subsettings(CYServerList* list, const char* type, int64_t port) {
  ZSmartPtr<CYCloudComputer> cloud = zCast<CYCloudComputer>(list->serverWithMachineUID(str("M1").get()));
  return cloud->settingsForConnection(zNew<CYServerInfoConnection>(str(type).get(), port, 0, 0).get());
}

TEST(ServerListSharedItems, DeletingAnSSHServerRewritesEveryComputerThatUsedItAndFiresOnce) {
  AppHarness app;
  CYServerList* list = app.start();
  ZSmartPtr<SSHServerSettings> server = SSHServerSettings::create(list->cloudKeychain().get());
  server->setUid(str("SSH-1").get());
  server->setHost(str("jump.example").get());
  server->setPassword(str("tunnel-Pw-88c1").get());
  list->saveSSHServer(server.get());
  ASSERT_TRUE(ZKeychain::shared()->itemForService(str("Calyra SSH Tunnel: SSH-1").get()));
  putFile(app.sshKeys() + "/SSH-1", "old key file");
  list->saveServerSettings(
      referring(list, RFBServerSettings::kConnectionTypeVNC, "C1", "ssh.tunnelUID", "SSH-1").get());
  list->saveServerSettings(
      referring(list, RFBServerSettings::kConnectionTypeRDP, "C2", "ssh.tunnelUID", "SSH-1").get());
  list->saveServerSettings(
      referring(list, RFBServerSettings::kConnectionTypeVNC, "C3", "ssh.tunnelUID", "SSH-2").get());
  ASSERT_TRUE(hasKey(app.servers() + "/C1.cyserver", "ssh.tunnelUID"));
  const std::string untouched = fileBytes(app.servers() + "/C3.cyserver");
  Fired fired(list);

  EXPECT_EQ(list->deleteSSHServer(str("SSH-1").get()), kZResultOK);
  EXPECT_EQ(fired.ssh, 1);
  EXPECT_FALSE(hasKey(app.servers() + "/C1.cyserver", "ssh.tunnelUID"));
  EXPECT_FALSE(hasKey(app.servers() + "/C2.cyserver", "ssh.tunnelUID"));
  EXPECT_EQ(fileBytes(app.servers() + "/C3.cyserver"), untouched);
  EXPECT_FALSE(list->serverWithUID(str("C1").get())->objectForKey(str("ssh.tunnelUID").get()));
  EXPECT_FALSE(fileExists(app.servers() + "/SSH-1.sshserver"));
  EXPECT_FALSE(fileExists(app.sshKeys() + "/SSH-1"));
  EXPECT_EQ(list->sshServers()->count(), 0u);
  EXPECT_FALSE(ZKeychain::shared()->itemForService(str("Calyra SSH Tunnel: SSH-1").get()));
}

TEST(ServerListSharedItems, DeletingAGatewayLeavesCloudSubsettingsAndACredentialClearsThemToo) {
  AppHarness app;
  CYServerList* list = app.start();
  ZSmartPtr<RDGServerSettings> gateway = RDGServerSettings::create(list->cloudKeychain().get());
  gateway->setUid(str("RDG-1").get());
  setText(gateway.get(), "rdp.tsgHost", "gw.example");
  list->saveRDGateway(gateway.get());
  ZSmartPtr<CYCommonCredential> credential = CYCommonCredential::create(list->cloudKeychain().get());
  setText(credential.get(), "uid", "CRED-1");
  setText(credential.get(), "name", "Office login");
  setText(credential.get(), "password", "cred-Pw-19ab7e");
  list->saveCommonCredential(credential.get());
  ASSERT_TRUE(ZKeychain::shared()->itemForService(str("Calyra Credentials: CRED-1").get()));

  list->saveServerSettings(referring(list, RFBServerSettings::kConnectionTypeRDP, "R1", "rdpTsg.UID", "RDG-1").get());
  list->saveServerSettings(
      referring(list, RFBServerSettings::kConnectionTypeVNC, "V1", "commonCredentialUID", "CRED-1").get());
  listCloudComputer(list);
  ZSmartPtr<RFBServerSettings> rdp = subsettings(list, RFBServerSettings::kConnectionTypeRDP, 3389);
  setText(rdp.get(), "rdpTsg.UID", "RDG-1");
  setText(rdp.get(), "commonCredentialUID", "CRED-1");
  list->saveServerSettings(rdp.get());
  ZSmartPtr<RFBServerSettings> vnc = subsettings(list, RFBServerSettings::kConnectionTypeVNC, 5900);
  setText(vnc.get(), "commonCredentialUID", "CRED-1");
  list->saveServerSettings(vnc.get());
  Fired fired(list);

  EXPECT_EQ(list->deleteRDGateway(str("RDG-1").get()), kZResultOK);
  EXPECT_EQ(fired.gateways, 1);
  EXPECT_FALSE(hasKey(app.servers() + "/R1.cyserver", "rdpTsg.UID"));
  EXPECT_FALSE(fileExists(app.servers() + "/RDG-1.rdgateway"));
  // Cloud subsettings keep the stale gateway uid.
  EXPECT_TRUE(hasKey(app.servers() + "/M1 RDP.cysubsettings", "rdpTsg.UID"));

  EXPECT_EQ(list->deleteCommonCredential(str("CRED-1").get()), kZResultOK);
  EXPECT_EQ(fired.credentials, 1);
  EXPECT_FALSE(hasKey(app.servers() + "/V1.cyserver", "commonCredentialUID"));
  EXPECT_FALSE(hasKey(app.servers() + "/M1 RDP.cysubsettings", "commonCredentialUID"));
  EXPECT_FALSE(hasKey(app.servers() + "/M1 VNC.cysubsettings", "commonCredentialUID"));
  EXPECT_FALSE(
      subsettings(list, RFBServerSettings::kConnectionTypeVNC, 5900)->objectForKey(str("commonCredentialUID").get()));
  EXPECT_FALSE(fileExists(app.servers() + "/CRED-1.commoncred"));
  EXPECT_FALSE(ZKeychain::shared()->itemForService(str("Calyra Credentials: CRED-1").get()));
  EXPECT_EQ(list->commonCredentials()->count(), 0u);
  EXPECT_EQ(fired.ssh + fired.gateways, 1);
}

TEST(ServerListSharedItems, AnUnknownUidGivesNotFoundFiresNothingAndStillRemovesALeftoverFile) {
  struct Case {
    const char* file;
    std::function<int32_t(CYServerList*, const ZString*)> remove;
  } cases[] = {
      {"GONE.sshserver", [](CYServerList* l, const ZString* uid) { return l->deleteSSHServer(uid); }},
      {"GONE.rdgateway", [](CYServerList* l, const ZString* uid) { return l->deleteRDGateway(uid); }},
      {"GONE.commoncred", [](CYServerList* l, const ZString* uid) { return l->deleteCommonCredential(uid); }},
  };
  for (const Case& entry : cases) {
    AppHarness app;
    CYServerList* list = app.start();
    // A file no item was read from: not a property list of that kind.
    putFile(app.servers() + "/" + entry.file, "leftover");
    putFile(app.servers() + "/GONE.cyserver", "a computer's");
    list->loadStoredItems(false);
    Fired fired(list);
    EXPECT_EQ(entry.remove(list, str("GONE").get()), kZResultNotFound) << entry.file;
    EXPECT_EQ(fired.ssh + fired.gateways + fired.credentials, 0) << entry.file;
    EXPECT_FALSE(fileExists(app.servers() + "/" + entry.file)) << entry.file;
    EXPECT_TRUE(fileExists(app.servers() + "/GONE.cyserver")) << entry.file;
    EXPECT_EQ(entry.remove(list, str("NOTHING").get()), kZResultNotFound) << entry.file;
    EXPECT_EQ(entry.remove(list, nullptr), kZResultNotFound) << entry.file;
  }
}

TEST(ServerListSharedItems, ACredentialLookupIsAnIndependentCopyInNameOrder) {
  AppHarness app;
  CYServerList* list = app.start();
  EXPECT_FALSE(list->commonCredentialWithUID(nullptr));
  for (const auto& [uid, name] :
       std::vector<std::pair<std::string, std::string>>{{"U1", "b"}, {"U2", "A"}, {"U3", "a"}}) {
    ZSmartPtr<CYCommonCredential> credential = CYCommonCredential::create(list->cloudKeychain().get());
    setText(credential.get(), "uid", uid);
    setText(credential.get(), "name", name);
    list->saveCommonCredential(credential.get());
  }
  std::vector<std::string> order;
  for (uint64_t index = 0; index < list->commonCredentials()->count(); ++index)
    order.push_back(text(list->commonCredentials()->objectAtIndexAs<CYCommonCredential>(index)->uid().get()));
  EXPECT_EQ(order, (std::vector<std::string>{"U2", "U3", "U1"}));
  ZSmartPtr<CYCommonCredential> copy = list->commonCredentialWithUID(str("U1").get());
  ASSERT_TRUE(copy);
  setText(copy.get(), "name", "changed");
  EXPECT_EQ(text(list->commonCredentialWithUID(str("U1").get())->name().get()), "b");
  EXPECT_FALSE(list->commonCredentialWithUID(str("U9").get()));
}

}  // namespace
}  // namespace serverlist_test
