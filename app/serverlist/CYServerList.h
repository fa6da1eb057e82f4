#pragma once
// The one model of everything the user keeps: stored computers (mixed with
// the computers of the cloud account), groups, SSH servers, RD gateways,
// shared credentials and the connect history, each stored item in a binary
// property-list file of its own with its secrets in the keychain, and the
// scanners that show them.
//
// One instance per process, created through the class registry under
// "CYServerList", initialised with its folders, given a storage kind and
// started; it lives until the process ends. Everything runs on the main
// thread and nothing locks. Operations change memory first, then files, then
// refresh the affected group scanners; the lists fire from inside the
// operation that caused the event, so a listener that calls back sees the
// new state.
//
// Files: the storage's root folder ("servers") holds "<uid>.cyserver",
// ".sshserver", ".rdgateway", ".commoncred" and ".cysubsettings" files;
// "deviceProperties" holds the device-local halves of computers and the
// groups file "categories.plist". Uids come from synced files, so a uid that
// could name a path outside its folder (see CYItemFileName.h) is skipped on
// read and refused on write, and a listed file counts as an item's old file
// only when the uid it gives is exactly the item's.
//
// The server list binds itself to the lists of its storage, cloud keychain
// and scanners as an unheld target and removes those entries when it goes,
// so a scanner or storage that outlives it never calls into freed memory.

#include <cstdint>

#include "app/discovery/CYNetScanner.h"
#include "app/discovery/CYNetScannerInet.h"
#include "app/discovery/MCYNetScannerOwner.h"
#include "cloudkeychain/ZKeychainCloud.h"
#include "foundation/ZArray.h"
#include "foundation/ZCallback.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"
#include "foundation/ZSet.h"
#include "foundation/ZString.h"
#include "http/ZCloudFileStorage.h"
#include "http/ZFileStorage.h"

class CYCloudComputer;
class CYGSConnectivityCheck;
class MCYGSSession;
class CYCommonCredential;
class CYCommonSettings;
class CYSettingsModel;
class CYNetScannerStored;
class CYServerInfo;
class CYServerInfoConnection;
class RDGServerSettings;
class RFBServerSettings;
class SSHServerSettings;
class ZData;
class ZURL;

class CYServerList : public ZObject, public MCYNetScannerOwner {
 public:
  static constexpr char kClassName[] = "CYServerList";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYServerList, ZObject, MCYNetScannerOwner>(this, name); }

  // The pseudo-group every computer belongs to; never stored.
  static constexpr char kAllServersUID[] = "__allServers__";
  static constexpr char kGroupsFileName[] = "categories.plist";
  static constexpr char kSharedGroupsFileName[] = "__categories__.plist";
  static constexpr char kLastCloudGroupsTSKey[] = "kCYServerListLastCloudGroupsTS";
  static constexpr uint64_t kConnectHistoryLength = 10;
  // What scannersOfKind takes.
  static constexpr int32_t kScannersGroups = 0;
  static constexpr int32_t kScannersLocal = 1;

  // Everything null; init fills it. Public for the class registry.
  CYServerList();
  ~CYServerList() override;

  // --- Set-up and start

  // The keychain init uses instead of the process-wide one; call before
  // init (tests hand in their own).
  void useKeychain(ZKeychain* keychain);
  // Stores the folders and identity strings, makes the file stores of the
  // given folders, the cloud keychain over the keychain and the empty lists.
  void init(const ZString* serversFolder, const ZDictionary* addressAliases, const ZString* screenshotsFolder,
            const ZString* sshKeysFolder, const ZString* devicePropertiesFolder, const ZArray* connectHistory,
            const ZString* bundleID, const ZString* productName, const ZString* appVersion, const ZString* loginExtra);
  // Once: the local scanner, then the stored items (without notification).
  void start();
  // Replaces the item storage, rooted at the servers folder, by one of the
  // cloud account's storage (kind 3, synchronising while a cloud login is
  // stored, the cloud keychain switched on with the stored sync password)
  // or, for any other kind, a local one (the cloud keychain switched off,
  // its stored password kept). Both keep the files in the same folder, so
  // the items in memory stay and nothing is copied.
  void setCloudStorageType(int32_t kind);
  // A different URL than the one set forgets the stored cloud-groups time
  // stamp.
  void setCloudURL(const ZString* url);
  void restartCloudSessionIfStarted();

  bool isStarted() const { return m_started; }
  ZSmartPtr<ZMutableArray> groups() const { return m_groups; }
  ZSmartPtr<CYNetScanner> localScanner() const { return m_localScanner; }
  ZSmartPtr<ZCloudFileStorage> storage() const { return m_storage; }
  ZSmartPtr<ZFileStorage> screenshotStorage() const { return m_screenshotStorage; }
  ZSmartPtr<ZFileStorage> devicePropertiesStorage() const { return m_devicePropertiesStorage; }
  ZSmartPtr<ZKeychainCloud> cloudKeychain() const { return m_cloudKeychain; }
  ZSmartPtr<ZString> cloudURL() const { return m_cloudURL; }
  ZSmartPtr<ZMutableArray> connectHistory() const { return m_connectHistory; }
  ZSmartPtr<ZMutableArray> sshServers() const { return m_sshServers; }
  ZSmartPtr<ZMutableArray> rdGateways() const { return m_rdGateways; }
  ZSmartPtr<ZMutableArray> commonCredentials() const { return m_commonCredentials; }
  // The cloud computer list, made at start when an implementation is
  // registered and the policy allows agent connections; else null.
  ZSmartPtr<CYNetScannerInet> cloudScanner() const { return m_cloudScanner; }

  // --- Item files

  // Groups, then gateways and credentials, then computers; prunes the
  // history and refreshes the groups.
  void loadStoredItems(bool notify);
  // The affected group uids, or null when the file was skipped.
  ZSmartPtr<ZMutableSet> loadServerFile(const ZString* name, bool notify);
  void loadSSHServerFile(const ZString* name, bool notify);
  void loadRDGatewayFile(const ZString* name, bool notify);
  void loadCommonCredentialFile(const ZString* name, bool notify);
  // The storage's write result; kZResultInvalidArguments for a computer
  // whose uid cannot name a file.
  int32_t writeServerFile(RFBServerSettings* settings);
  // Add or replace by uid (the array keeps the change whatever the write
  // gives), write the file, save the secrets: the write's result.
  int32_t storeSSHServer(SSHServerSettings* server, bool notify);
  int32_t storeRDGateway(RDGServerSettings* gateway, bool notify);
  int32_t storeCommonCredential(CYCommonCredential* credential);
  ZSmartPtr<ZMutableSet> addOrUpdateServer(RFBServerSettings* settings, bool notify, bool* changed);
  void deleteServers(const ZArray* uids, bool removeFromStorage);
  // The name that holds the item: the recorded one, else the first listed
  // file of that kind whose uid is exactly this one; null when none.
  ZSmartPtr<ZString> fileNameForUID(const ZString* uid, const char* extension);
  // The storage's reports. A removed file takes its item along, unless
  // another listed file names the same uid, which is loaded instead.
  void storageFileAdded(ZString* name);
  void storageFileChanged(ZString* name);
  void storageFileRemoved(ZString* name);
  void storageStateChanged();
  void storageError(int32_t result, ZString* text);
  // The entries of the history that still resolve; sets *dropped when one
  // does not.
  ZSmartPtr<ZMutableArray> connectHistoryEntries(bool* dropped);
  void pruneConnectHistory(bool notify);

  // --- Groups, scanners and lookups

  ZSmartPtr<SSHServerSettings> sshServerWithUID(const ZString* uid);
  ZSmartPtr<RDGServerSettings> rdGatewayWithUID(const ZString* uid);
  static uint64_t indexOfGateway(const ZArray* gateways, const ZString* uid);
  static uint64_t indexOfCommonCredential(const ZArray* credentials, const ZString* uid);
  ZSmartPtr<CYNetScannerStored> groupWithUID(const ZString* uid);
  ZSmartPtr<ZMutableArray> groupNamesForUIDs(const ZArray* uids);
  ZSmartPtr<ZMutableArray> groupUIDs();
  ZSmartPtr<ZMutableArray> groupsForCloud();
  // The index in the groups, or INT64_MAX for a local scanner.
  uint64_t addScanner(CYNetScanner* scanner);
  void loadGroups();
  // Writes "categories.plist" and, when the cloud list and the session exist
  // and the user may edit the account's groups, uploads the groups: the
  // write's result.
  int32_t saveGroups();
  void refreshGroupScanners(const ZSet* groupUIDs, bool notify);
  void refreshLocalScanner();
  void startLocalScan();
  void scanStarted(CYNetScanner* scanner);
  void scanResultsReceived(CYNetScanner* scanner, ZArray* records);
  void scanFinished(CYNetScanner* scanner);
  void cloudComputersReceived(bool loaded, ZArray* records);
  // The account's groups {"uid", "name"} with the time stamp of their last
  // change: newer than the last taken over, they replace the local groups
  // (order included); otherwise the local groups go up when they differ and
  // the user may edit the account's groups.
  void cloudGroupsReceived(ZArray* groups, int64_t timeStamp);
  // Secrets other devices changed: the stored computers they belong to
  // reload theirs (when they had been loaded), subsettings forget theirs.
  void cloudKeychainItemsChanged(ZArray* items);

  // --- Group editing; indexes are of m_groups, 1 and up (0 is "All
  // Computers"), and are not checked. Each edit writes the groups file
  // once and uploads the groups where saveGroups does.

  // Scanners the group editor made: group scanners are appended, a local
  // one is only wired; null only tells the list models.
  void applyGroupScanners(const ZArray* scanners);
  // A local scanner becomes the local scanner; a group scanner replaces
  // its equal in the groups, and one without an equal is ignored.
  void updateGroup(CYNetScanner* scanner);
  void replaceGroupScanner(CYNetScanner* scanner, uint64_t index);
  // The stored computers of the group leave it and are rewritten; cloud
  // computers keep it until the account reports new groups.
  void deleteGroup(uint64_t index);
  // The index to is counted after the removal.
  void moveGroup(uint64_t from, uint64_t to);
  bool serverMatchesDiscovered(RFBServerSettings* settings, CYServerInfo* info, CYServerInfoConnection* connection);
  void processLocalScanner(CYNetScanner* scanner);
  void matchLocalResults(const ZArray* records);
  void linkDiscoveredServers(bool reset, const ZArray* records, ZMutableSet* groupUIDs);
  void refreshGroup(const ZString* groupUID, const ZArray* records);
  void updateAddressAliases(const ZArray* records);
  ZSmartPtr<ZMutableDictionary> addressAliases() const { return m_addressAliases; }

  // --- Computer operations

  // An edited cloud computer sends the account its changes and writes the
  // subsettings that changed; a subsettings record is written to its
  // files; a stored computer is added or replaced and written when it
  // changed.
  void saveServerSettings(CYCommonSettings* record);
  bool insertServers(const ZArray* servers, bool notify);
  void deleteServer(const ZString* uid);
  void deleteServerFiles(RFBServerSettings* settings, bool removeFromStorage);
  void deleteThumbnails(CYCommonSettings* record);
  void setServerGroup(const ZArray* groups, const ZString* uid, bool notify);
  void forgetServerCredentials(const ZString* uid);
  void saveThumbnail(const ZData* image, CYCommonSettings* record);
  void addToConnectHistory(const ZString* uid);
  void loadFileNamed(const ZString* name);

  ZSmartPtr<CYCommonSettings> serverWithUID(const ZString* uid);
  uint64_t indexOfServerWithUID(const ZString* uid);
  ZSmartPtr<CYCommonSettings> knownServerWithUID(const ZString* uid);
  ZSmartPtr<CYCommonSettings> serverWithMachineUID(const ZString* machineUID);
  ZSmartPtr<RFBServerSettings> serverWithName(const ZString* name);
  ZSmartPtr<ZString> uniqueServerName(const ZString* name, const ZString* uid);
  // For null or "__allServers__" the live array itself, else a new array
  // of the records whose groups hold the uid, in the list's order.
  ZSmartPtr<ZMutableArray> serversInGroup(const ZString* groupUID) override;
  bool groupHasServers(const ZString* groupUID) override;
  // The cloud keychain, which every stored record reads its secrets from.
  ZKeychain* scannerKeychain() override;
  // The addresses the LAN scans last saw their hosts at (addressAliases).
  ZSmartPtr<ZDictionary> hostTable() override;
  uint64_t groupCount() override;
  bool isCloudLoggedIn() override;
  ZSmartPtr<ZMutableArray> servers() const { return m_servers; }
  uint64_t serverCount() const;
  ZSmartPtr<ZMutableArray> scannersOfKind(int32_t kind);
  ZSmartPtr<ZString> thumbnailPath(const ZString* uid);
  // The records of the device's active network interfaces, listed afresh;
  // null when the system cannot list them.
  ZSmartPtr<ZMutableArray> networkInterfaces();
  // The first of them named so, or null.
  ZSmartPtr<ZDictionary> interfaceWithName(const ZString* name);
  // Whether the cloud computer list last came from a completed request.
  bool isCloudListLoaded() const { return m_cloudListComplete; }

  // --- Subsettings: the settings of one connection of a cloud computer
  //
  // A subsettings record is a full RFBServerSettings marked
  // "settings.isSubsetting", named by the subsettings uid "<machine id>
  // <protocol word>[ <port>]" (the port only for VNC off 5900 and RDP off
  // 3389), kept only in its cloud computer's cache, and stored as
  // "<uid>.cysubsettings" in the storage (synced half) and in
  // "deviceProperties" (device half), its secrets in the cloud keychain
  // under the uid. Machine ids come from the cloud list, so a name is built
  // only from one that passes cy_item_files::isSafeMachineID.

  // The protocol words are CYCloudComputer::protocolWordForType's.
  static ZSmartPtr<ZString> subsettingsUID(const ZString* machineID, const CYServerInfoConnection* connection);
  // kZResultOK, or kZResultFail for fewer than two blank-separated parts or
  // an unknown protocol word; the machine id is handed out whenever there
  // is a first part. A third part that is no number gives port 0; without
  // one the protocol's default (VELA 0).
  static int32_t parseSubsettingsUID(const ZString* uid, ZSmartPtr<ZString>* machineID,
                                     ZSmartPtr<CYServerInfoConnection>* connection);
  static bool isCloudServerUID(const ZString* uid, ZSmartPtr<CYServerInfoConnection>* connection = nullptr);
  // The uid + ".cysubsettings"; null when the machine id is not safe.
  static ZSmartPtr<ZString> subsettingsFileName(const ZString* machineID, const CYServerInfoConnection* connection);
  // The stored record, else a new unsaved one of the connection's type and
  // port (named "subsetting" until its cloud computer names it).
  ZSmartPtr<RFBServerSettings> subsettingsFor(const ZString* machineID, CYServerInfoConnection* connection);
  // The record read from its files; null without a readable synced half.
  ZSmartPtr<RFBServerSettings> loadSubsettings(const ZString* machineID, CYServerInfoConnection* connection);
  // True when the synced half exists; the device half only then.
  bool readSubsettingsFiles(const ZString* machineID, const CYServerInfoConnection* connection,
                            ZSmartPtr<ZData>* synced, ZSmartPtr<ZData>* device);
  // The record the uid names, through its cloud computer's cache; null when
  // the uid does not parse or no cloud computer has its machine id.
  ZSmartPtr<RFBServerSettings> serverMatchingAddress(const ZString* uid,
                                                     ZSmartPtr<CYCloudComputer>* computer = nullptr);
  ZSmartPtr<CYCloudComputer> cloudComputerForSubsettingsUID(const ZString* uid);
  // The cloud computer forgets its cached record of that connection.
  void reloadSubsettings(const ZString* uid);
  // Removes the synced files of every connection of that cloud computer;
  // the device halves and keychain items stay.
  void deleteSubsettingsFiles(const ZString* machineID);

  // What a cloud computer's edit sends the account beside name and groups:
  // "privacy.storeThumbnail" and, when there are any, "notes".
  static ZSmartPtr<ZMutableDictionary> cloudExtraInfo(CYCommonSettings* record);

  // --- The import of old settings
  //
  // A stored computer that describes a connection to a cloud computer (its
  // "agent.machineUID", "connectionType" and port) gives that connection its
  // first subsettings: once per installation, when the cloud list has
  // arrived and a synchronising storage is up to date, so that subsettings
  // another device wrote are seen first. A connection that has a synced
  // subsettings file already, readable or not, keeps it; the stored
  // computers stay as they are.

  static constexpr char kOldSettingsImportedKey[] = "kCYServerListOldSettingsImported";
  // Runs the import unless the app setting says it ran, the cloud list is
  // not complete, or a synchronising storage is not up to date yet; sets
  // the app setting once the pass is over, whatever its writes gave (their
  // failures reach m_storageError).
  void importOldSettings();
  // For every connection of every cloud computer, in the list's order, that
  // has no synced subsettings file: convertStoredServer. 0.
  int32_t convertOldSettings();
  // Writes the subsettings of the connection from each stored computer
  // among the candidates (null: every computer of the list), in order, that
  // describes it: secrets loaded, then a copy named "subsetting" without
  // groups under the subsettings uid; the cloud computer forgets its cached
  // record of the connection. With two matches the later one's file stays.
  void convertStoredServer(CYCloudComputer* cloud, CYServerInfoConnection* connection, const ZArray* candidates);

  // --- The cloud connectivity check

  // A new check of the URL with a session of its own, set up with the
  // list's bundle identifier, product name and version, mode 0 and no
  // register extra; null for a URL the session refuses (none, neither http
  // nor https, or http beyond this machine).
  ZSmartPtr<CYGSConnectivityCheck> createConnectivityCheck(const ZURL* url);

  // --- SSH servers, RD gateways and shared credentials

  void saveSSHServer(SSHServerSettings* server) { storeSSHServer(server, true); }
  void saveRDGateway(RDGServerSettings* gateway) { storeRDGateway(gateway, true); }
  void saveCommonCredential(CYCommonCredential* credential) { storeCommonCredential(credential); }
  // An independent copy, or null (at once for a null uid).
  ZSmartPtr<CYCommonCredential> commonCredentialWithUID(const ZString* uid);
  // Each removes the item, its keychain item and every stored computer's
  // reference to it (those computers rewritten), then the file of the uid
  // whether or not the item was held: kZResultOK, or kZResultNotFound
  // when no item had the uid. Deleting a credential also clears it from
  // cloud computers' subsettings.
  int32_t deleteSSHServer(const ZString* uid);
  int32_t deleteRDGateway(const ZString* uid);
  int32_t deleteCommonCredential(const ZString* uid);

  // --- The cloud login and the cloud keychain's password
  //
  // Both live in the device keychain, never in a file: "gsauth" (account
  // and service) holds a binary property list, either the token form
  // {"gsAccessToken", "gsRefreshToken"?} or the login form {"gsLogin",
  // "gsPasswordMD5"?}; "Calyra Cloud Keychain" (service, no account) holds
  // the sync password as UTF-8 while the cloud keychain is switched on.

  static constexpr char kCloudLoginItem[] = "gsauth";
  static constexpr char kCloudKeychainPasswordService[] = "Calyra Cloud Keychain";

  // The session init configures instead of the process's shared one; call
  // before init (tests hand in their own).
  void useCloudSession(MCYGSSession* session);
  MCYGSSession* cloudSession() const { return m_cloudSession.get(); }
  // Writes the session's tokens, else its login, to "gsauth" (a failed
  // write is left for the next call), then switches on the synchronisation
  // of the cloud account's storage when it is off.
  void saveCloudLogin() override;
  // Both null when "gsauth" is missing, unreadable or of the other form.
  void readCloudTokens(ZSmartPtr<ZString>* accessToken, ZSmartPtr<ZString>* refreshToken);
  void readCloudCredentials(ZSmartPtr<ZString>* login, ZSmartPtr<ZString>* passwordMD5);
  bool hasCloudLogin();
  // Stops the session, configures it with the cloud URL and the list's
  // identity, hands it the stored tokens (else the stored login) and starts
  // it; nothing without a session.
  void restartCloudSession();
  // Logout: "gsauth" goes, the cloud list logs out (its computers leave the
  // list), the cloud-groups time stamp goes, synchronisation stops, and the
  // cloud keychain is switched off with its password removed, so the next
  // login, perhaps to another account, never reuses the sync password.
  void forgetCloudLogin();
  void deleteCloudLogin();
  // The cloud account's storage is in use and the account is logged in.
  bool isCloudSyncActive();
  // With the cloud account's storage: 1 while the cloud keychain holds a
  // password, else 0; 0 for every other kind.
  int32_t cloudKeychainState();
  ZSmartPtr<ZString> cloudKeychainPassword();
  // With a password, switches the cloud keychain on (setting it up in the
  // storage when it has none) or, with isChange, re-encrypts it under the
  // new password, and stores the password when that worked: the cloud
  // keychain's result, else the store's. An empty password is refused
  // (kZResultInvalidArguments) and changes nothing. Without a password,
  // removes the stored one and switches the cloud keychain off: the
  // removal's result.
  int32_t setCloudKeychainPassword(const ZString* password, bool isChange);

  // --- Listener lists, in binding order; the server list is the sender.

  ZCallback<CYServerList*> m_listChanged;
  ZCallback<CYServerList*, CYNetScanner*> m_scannerChanged;
  ZCallback<CYServerList*, CYNetScanner*> m_scannerResultsChanged;
  ZCallback<CYServerList*, CYNetScanner*> m_scannerStateChanged;
  ZCallback<CYServerList*, ZDictionary*> m_addressAliasesChanged;
  ZCallback<CYServerList*, ZArray*> m_connectHistoryChanged;
  ZCallback<CYServerList*> m_sshServersChanged;
  ZCallback<CYServerList*> m_rdGatewaysChanged;
  ZCallback<CYServerList*> m_commonCredentialsChanged;
  ZCallback<CYServerList*, int32_t, ZString*> m_storageError;
  ZCallback<CYServerList*, bool> m_cloudListChanged;

 private:
  // The storage's file and its parsed dictionary, or null.
  ZSmartPtr<ZDictionary> readDictionary(const ZString* name);
  ZSmartPtr<ZDictionary> readDevicePropertiesDictionary(const ZString* name);
  // A shared item's file read into the array (added or replacing the one of
  // its uid): the item, or null when the file was skipped.
  template <class Record>
  ZSmartPtr<Record> readSharedItem(const ZString* name, const char* uidKey, ZMutableArray* items);
  // Added or replaced in the array, then its file and its secrets: the
  // storage's result.
  template <class Record>
  int32_t writeSharedItem(Record* item, const char* extension, ZMutableArray* items);
  // Makes the embedded tunnel or gateway a shared item (written unless one
  // of its uid exists) and points the computer at it.
  template <class Record, size_t N>
  void shareEmbedded(CYSettingsModel* settings, Record* embedded, const char* const (&keys)[N], ZMutableArray* items,
                     const char* extension, const char* switchKey, const char* uidKey);
  // Replaces the embedded tunnel and gateway by shared items.
  void moveEmbeddedGateways(RFBServerSettings* settings);
  // Deletes a differently named old file of the item and records the name.
  void replaceOldFile(const ZString* uid, const ZString* name, const char* extension);
  void removeGatewayWithUID(ZMutableArray* gateways, const ZString* uid);
  void sortCommonCredentials();
  // The subsettings write of a record marked "settings.isSubsetting".
  void writeSubsettings(RFBServerSettings* settings);
  // An edited copy of a cloud computer: the account's edits, then each
  // changed connection's subsettings.
  void saveCloudComputer(CYCloudComputer* record);
  // Cloud computers from the list, those whose machine id can name a file.
  void appendCloudComputers(const ZArray* records, ZMutableSet* groupUIDs);
  // Copies of the stored computers that refer to the uid under the key,
  // without it, saved back.
  void dropReferences(const char* key, const ZString* uid, bool subsettingsToo);
  // Shared by the SSH server and RD gateway deletes.
  int32_t deleteGateway(ZMutableArray* gateways, const ZString* uid, const char* referringKey, const char* extension);
  // Connect-history resolution of one entry.
  bool historyEntryResolves(const ZString* uid);
  // The uid and name indexes over m_servers.
  void invalidateIndex();
  void rebuildIndexIfStale();
  void indexElement(uint64_t index, bool replaceEntries);
  void appendServer(CYCommonSettings* record);
  uint64_t indexedPosition(ZMutableDictionary* index, const ZString* key, bool byName);
  void detachStorage();
  // The "gsauth" dictionary, or null.
  ZSmartPtr<ZDictionary> readCloudLogin();
  // The scanner's scan-started, results and scan-finished lists call the
  // list's handlers.
  void bindScanner(CYNetScanner* scanner);
  void detachScanner(CYNetScanner* scanner);
  // The cloud list is there, the session too, and it grants group edits.
  bool mayEditCloudGroups();
  // The local groups as the account keeps them, sent unless equal to the
  // reported ones (null: always).
  void uploadGroups(const ZArray* reported);
  void stopScanners();
  bool isLocalScanner(CYNetScanner* scanner) const;
  // What the local scanner offers for its discovered computers.
  ZSmartPtr<ZArray> localServerSettings();

  ZSmartPtr<ZString> m_serversFolder;
  ZSmartPtr<ZMutableArray> m_servers;
  ZSmartPtr<ZMutableArray> m_groups;
  ZSmartPtr<CYNetScanner> m_localScanner;
  ZSmartPtr<CYNetScannerInet> m_cloudScanner;
  ZSmartPtr<ZCloudFileStorage> m_storage;
  ZSmartPtr<ZFileStorage> m_screenshotStorage;
  ZSmartPtr<ZFileStorage> m_sshKeyStorage;
  ZSmartPtr<ZFileStorage> m_devicePropertiesStorage;
  ZSmartPtr<ZMutableDictionary> m_fileNames;
  ZSmartPtr<ZKeychainCloud> m_cloudKeychain;
  ZSmartPtr<ZKeychain> m_keychain;
  ZSmartPtr<MCYGSSession> m_cloudSession;
  ZSmartPtr<ZMutableDictionary> m_addressAliases;
  ZSmartPtr<ZMutableArray> m_connectHistory;
  bool m_sharedGateways = false;
  ZSmartPtr<ZMutableArray> m_sshServers;
  ZSmartPtr<ZMutableArray> m_rdGateways;
  ZSmartPtr<ZMutableArray> m_commonCredentials;
  ZSmartPtr<ZString> m_bundleID;
  ZSmartPtr<ZString> m_productName;
  ZSmartPtr<ZString> m_appVersion;
  ZSmartPtr<ZString> m_loginExtra;
  ZSmartPtr<ZString> m_cloudURL;
  bool m_started = false;
  bool m_cloudListComplete = false;
  bool m_storageSynced = false;

  // serverUid to the index of its record and folded name to the index of
  // the first stored computer of a known type: lookups and loads stay constant-time per
  // computer with thousands stored. Both are rebuilt from m_servers when its
  // count differs from the one they were built for, or a hit no longer
  // matches (a caller may change the live array).
  ZSmartPtr<ZMutableDictionary> m_uidIndex;
  ZSmartPtr<ZMutableDictionary> m_nameIndex;
  uint64_t m_indexedCount = UINT64_MAX;
};
