// The server list's object: set-up, start, its storage and its teardown.

#include "app/serverlist/CYServerList.h"

#include "app/connection/CYGSConnection.h"
#include "app/discovery/CYNetScanner.h"
#include "app/discovery/CYNetScannerInet.h"
#include "app/serverlist/CYCloudConfiguration.h"
#include "app/serverlist/MCYGSSession.h"
#include "app/settings/CYCommonCredential.h"
#include "app/settings/CYGlobalPolicy.h"
#include "app/settings/RDGServerSettings.h"
#include "app/settings/RFBServerSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "cloudkeychain/ZKeychainCloud.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZObjectExecutor.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZAppSettings.h"
#include "http/ZCloudFileStorage.h"
#include "http/ZFileStorage.h"
#include "security/ZKeychain.h"

namespace {

ZClassRegistration<CYServerList> s_registration;

// Files the storage never lists or reports.
constexpr const char* kIgnoredNames[] = {"kZCloudFileStorageApplePreviousCloudItems.plist",
                                         ".cloudFileStorageDropboxState.plist", ".DS_Store"};

ZSmartPtr<ZFileStorage> folderStore(const ZString* folder) {
  if (!folder) return nullptr;
  ZSmartPtr<ZFileStorage> store = ZFileStorage::create();
  store->setRootFolder(folder);
  return store;
}

}  // namespace

CYServerList::CYServerList() = default;

CYServerList::~CYServerList() {
  // Scans end before any scanner is dropped, then every scanner forgets its
  // listeners; the storage and the scanners lose their entries of this
  // object, which they do not hold, so nothing they fire later reaches it.
  stopScanners();
  detachStorage();
  if (m_cloudSession) m_cloudSession->m_credentialsChangedListeners.removeTarget(this);
  if (m_cloudKeychain) m_cloudKeychain->m_itemsChangedListeners.removeTarget(this);
  m_listChanged.removeAllListeners();
  m_scannerChanged.removeAllListeners();
  m_scannerResultsChanged.removeAllListeners();
  m_scannerStateChanged.removeAllListeners();
  m_addressAliasesChanged.removeAllListeners();
  m_connectHistoryChanged.removeAllListeners();
  m_sshServersChanged.removeAllListeners();
  m_rdGatewaysChanged.removeAllListeners();
  m_commonCredentialsChanged.removeAllListeners();
  m_storageError.removeAllListeners();
  m_cloudListChanged.removeAllListeners();
}

void CYServerList::useKeychain(ZKeychain* keychain) { m_keychain.reset(keychain); }

void CYServerList::useCloudSession(MCYGSSession* session) { m_cloudSession.reset(session); }

void CYServerList::init(const ZString* serversFolder, const ZDictionary* addressAliases,
                        const ZString* screenshotsFolder, const ZString* sshKeysFolder,
                        const ZString* devicePropertiesFolder, const ZArray* connectHistory, const ZString* bundleID,
                        const ZString* productName, const ZString* appVersion, const ZString* loginExtra) {
  m_serversFolder.reset(const_cast<ZString*>(serversFolder));
  m_sharedGateways = true;
  m_bundleID.reset(const_cast<ZString*>(bundleID));
  m_productName.reset(const_cast<ZString*>(productName));
  m_appVersion.reset(const_cast<ZString*>(appVersion));
  m_loginExtra.reset(const_cast<ZString*>(loginExtra));
  m_fileNames = ZMutableDictionary::create();
  if (!m_keychain) m_keychain = ZKeychain::shared();
  m_cloudKeychain = ZKeychainCloud::create(m_keychain.get());
  // The cloud keychain fires with its lock held, perhaps off the main
  // thread: the reload runs later on the main thread, the list held until
  // then.
  m_cloudKeychain->m_itemsChangedListeners.addSelector(this, [this](MKeychainCloud*, ZArray* items) {
    ZObjectExecutor::performOnMainThread(
        ZSelectorMethod<void()>::create(this, &CYServerList::cloudKeychainItemsChanged, items).get());
  });
  if (!m_cloudSession) m_cloudSession = zCast<MCYGSSession>(CYGSConnection::create());
  if (m_cloudSession) {
    // Rotated tokens are stored at once, so a restart logs in with them.
    m_cloudSession->m_credentialsChangedListeners.removeTarget(this);
    m_cloudSession->m_credentialsChangedListeners.addSelector(this, [this](MCYGSSession*) { saveCloudLogin(); });
  }
  m_connectHistory = connectHistory ? ZMutableArray::createWithArray(connectHistory) : ZMutableArray::create();
  m_screenshotStorage = folderStore(screenshotsFolder);
  m_sshKeyStorage = folderStore(sshKeysFolder);
  m_devicePropertiesStorage = folderStore(devicePropertiesFolder);
  m_servers = ZMutableArray::create();
  m_groups = ZMutableArray::create();
  m_addressAliases = addressAliases ? zMutableCopyAs<ZMutableDictionary>(addressAliases) : ZMutableDictionary::create();
  m_sshServers = ZMutableArray::create();
  m_rdGateways = ZMutableArray::create();
  m_commonCredentials = ZMutableArray::create();
  m_uidIndex = ZMutableDictionary::create();
  m_nameIndex = ZMutableDictionary::create();
  m_cloudURL = zString(kCYDefaultCloudURL);
  m_started = false;
  m_cloudListComplete = false;
  m_storageSynced = false;
}

void CYServerList::start() {
  if (m_started) return;
  m_started = true;
  if (!m_storage) setCloudStorageType(ZCloudFileStorage::kKindLocal);
  m_localScanner = CYNetScanner::createWithType(zString(CYNetScanner::kTypeUnified).get(), this);
  if (m_localScanner) addScanner(m_localScanner.get());
  if (CYGlobalPolicy::allowsAgentConnections()) {
    m_cloudScanner = CYNetScannerInet::create(this);
    if (m_cloudScanner) {
      m_cloudScanner->m_groupsCallback.addSelector(this, [this](CYNetScannerInet*, ZArray* groups, int64_t timeStamp) {
        cloudGroupsReceived(groups, timeStamp);
      });
      m_cloudScanner->m_serversCallback.addSelector(
          this, [this](CYNetScannerInet*, bool loaded, ZArray* records) { cloudComputersReceived(loaded, records); });
    }
  }
  if (m_sharedGateways) {
    m_sshServers = ZMutableArray::create();
    m_rdGateways = ZMutableArray::create();
  }
  m_commonCredentials = ZMutableArray::create();
  loadStoredItems(false);
  restartCloudSession();
  if (m_cloudScanner) m_cloudScanner->start();
}

void CYServerList::setCloudStorageType(int32_t kind) {
  const bool cloud = kind == ZCloudFileStorage::kKindCloudService;
  detachStorage();
  m_storage = ZCloudFileStorage::create(cloud ? ZCloudFileStorage::kKindCloudService : ZCloudFileStorage::kKindLocal);
  if (!m_storage) return;
  m_storage->m_syncErrorListeners.addSelector(
      this, [this](ZCloudFileStorage*, int32_t result, ZString* text) { storageError(result, text); });
  m_storage->setRootFolder(m_serversFolder.get());
  ZSmartPtr<ZMutableArray> ignored = ZMutableArray::create();
  for (const char* name : kIgnoredNames) ignored->addObject(zString(name));
  m_storage->setIgnoredNames(ignored.get());
  m_storage->m_fileAddedListeners.addSelector(this,
                                              [this](ZCloudFileStorage*, ZString* name) { storageFileAdded(name); });
  m_storage->m_fileChangedListeners.addSelector(
      this, [this](ZCloudFileStorage*, ZString* name) { storageFileChanged(name); });
  m_storage->m_fileRemovedListeners.addSelector(
      this, [this](ZCloudFileStorage*, ZString* name) { storageFileRemoved(name); });
  m_storage->m_syncStateChangedListeners.addSelector(this, [this](ZCloudFileStorage*) { storageStateChanged(); });
  // The account's own storage takes no bearer token: the session cookie
  // carries the login. Without a login, saving one switches sync on.
  if (cloud && hasCloudLogin()) m_storage->setSyncEnabled(true, nullptr);
  if (!m_cloudKeychain) return;
  m_cloudKeychain->attachStorage(m_storage.get(), zString("/").get());
  // Over the local kind the secrets stay on the device; the stored sync
  // password is kept for a later switch back. A missing cloud keychain is
  // never set up here: that is the synchronisation screen's choice.
  ZSmartPtr<ZString> password = cloud ? cloudKeychainPassword() : nullptr;
  m_cloudKeychain->setPassword(password.get(), 0);
}

void CYServerList::detachStorage() {
  if (!m_storage) return;
  m_storage->m_syncErrorListeners.removeTarget(this);
  m_storage->m_fileAddedListeners.removeTarget(this);
  m_storage->m_fileChangedListeners.removeTarget(this);
  m_storage->m_fileRemovedListeners.removeTarget(this);
  m_storage->m_syncStateChangedListeners.removeTarget(this);
}

void CYServerList::setCloudURL(const ZString* url) {
  if (m_cloudURL && url && !m_cloudURL->isEqual(url)) {
    if (ZSmartPtr<ZAppSettings> settings = ZAppSettings::shared()) {
      settings->removeObjectForKey(zString(kLastCloudGroupsTSKey).get());
      settings->synchronize();
    }
  }
  m_cloudURL.reset(const_cast<ZString*>(url));
  if (m_started) restartCloudSession();
}

void CYServerList::restartCloudSessionIfStarted() {
  if (m_started) restartCloudSession();
}

// --- Storage reports

void CYServerList::storageFileAdded(ZString* name) { storageFileChanged(name); }

void CYServerList::storageFileChanged(ZString* name) {
  if (zIsText(name, kSharedGroupsFileName)) {
    const bool hasLocalGroups =
        m_devicePropertiesStorage && m_devicePropertiesStorage->readData(zString(kGroupsFileName).get()) != nullptr;
    if (!hasLocalGroups) loadStoredItems(true);
    return;
  }
  loadFileNamed(name);
}

void CYServerList::storageStateChanged() {
  if (m_storage && m_storage->syncStatus() == ZCloudFileStorage::kSyncStatusUpToDate) {
    m_storageSynced = true;
    importOldSettings();
  }
}

void CYServerList::storageError(int32_t result, ZString* text) { m_storageError.fire(this, result, text); }
