// The subsettings of cloud computers: their uids and file names, loading,
// saving, reloading after an outside change and deleting; and the cloud
// computers themselves as the cloud list brings them and the editor saves
// them.

#include <string>

#include "app/discovery/CYNetScannerInet.h"
#include "app/serverlist/CYCloudComputer.h"
#include "app/serverlist/CYItemFileName.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/CYSharedKeys.h"
#include "app/settings/RFBServerSettings.h"
#include "cloudkeychain/ZKeychainCloud.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZCloudFileStorage.h"
#include "http/ZFileStorage.h"

namespace files = cy_item_files;

namespace {

constexpr char kLogTag[] = "CYServerList";
constexpr char kIsSubsetting[] = "settings.isSubsetting";
constexpr char kNewSubsettingsName[] = "subsetting";

void addGroupsOf(ZMutableSet* set, CYCommonSettings* record) {
  ZSmartPtr<ZArray> groups = record->categories();
  for (uint64_t index = 0; index < groups->count(); ++index) set->addObject(groups->objectAtIndexNoRetain(index));
}

ZSmartPtr<ZDictionary> dictionaryIn(const ZData* data) {
  return data ? zCast<ZDictionary>(ZPropertyList::readBinaryData(data)) : nullptr;
}

}  // namespace

// --- Uids and file names

ZSmartPtr<ZString> CYServerList::subsettingsUID(const ZString* machineID, const CYServerInfoConnection* connection) {
  if (!machineID || !connection) return nullptr;
  const CYCloudComputer::ProtocolWord* rule = CYCloudComputer::protocolWordForType(connection->type().get());
  std::string uid = zUTF8(machineID) + " ";
  if (rule) uid += rule->word;
  if (rule && rule->portInUID && connection->port() != rule->defaultPort)
    uid += " " + std::to_string(connection->port());
  return zString(uid);
}

int32_t CYServerList::parseSubsettingsUID(const ZString* uid, ZSmartPtr<ZString>* machineID,
                                          ZSmartPtr<CYServerInfoConnection>* connection) {
  ZSmartPtr<ZMutableArray> parts = uid ? uid->componentsSeparatedByString(zString(" ").get()) : nullptr;
  if (!parts || parts->count() == 0) return kZResultFail;
  if (machineID) *machineID = parts->objectAtIndexAs<ZString>(0);
  if (parts->count() < 2) return kZResultFail;
  const CYCloudComputer::ProtocolWord* rule =
      CYCloudComputer::protocolWordNamed(parts->objectAtIndexAs<ZString>(1).get());
  if (!rule || !rule->parses) return kZResultFail;
  int64_t port = rule->defaultPort;
  if (parts->count() >= 3) port = parts->objectAtIndexAs<ZString>(2)->intValue();
  if (connection) *connection = zNew<CYServerInfoConnection>(zString(rule->type).get(), port, 0, 0);
  return kZResultOK;
}

bool CYServerList::isCloudServerUID(const ZString* uid, ZSmartPtr<CYServerInfoConnection>* connection) {
  return parseSubsettingsUID(uid, nullptr, connection) == kZResultOK;
}

ZSmartPtr<ZString> CYServerList::subsettingsFileName(const ZString* machineID,
                                                     const CYServerInfoConnection* connection) {
  // Checked here too, not only when the records were made: a machine id
  // also reaches this through uids from the history, links and scenes.
  if (!files::isSafeMachineID(machineID)) return nullptr;
  ZSmartPtr<ZString> uid = subsettingsUID(machineID, connection);
  return uid ? files::fileNameForUID(uid.get(), files::kSubsettings) : nullptr;
}

// --- Loading and creating

bool CYServerList::readSubsettingsFiles(const ZString* machineID, const CYServerInfoConnection* connection,
                                        ZSmartPtr<ZData>* synced, ZSmartPtr<ZData>* device) {
  ZSmartPtr<ZString> name = subsettingsFileName(machineID, connection);
  if (!name || !m_storage) return false;
  ZSmartPtr<ZData> syncedData = m_storage->readData(name.get());
  if (!syncedData) return false;
  if (synced) *synced = syncedData;
  if (device && m_devicePropertiesStorage) *device = m_devicePropertiesStorage->readData(name.get());
  return true;
}

ZSmartPtr<RFBServerSettings> CYServerList::loadSubsettings(const ZString* machineID,
                                                           CYServerInfoConnection* connection) {
  ZSmartPtr<ZData> syncedData;
  ZSmartPtr<ZData> deviceData;
  if (!readSubsettingsFiles(machineID, connection, &syncedData, &deviceData)) return nullptr;
  ZSmartPtr<ZDictionary> synced = dictionaryIn(syncedData.get());
  if (!synced) return nullptr;
  ZSmartPtr<ZDictionary> device = dictionaryIn(deviceData.get());
  // The stored parts keep only the keys of their halves, as for a computer
  // file: a synced file from elsewhere cannot set device-only keys.
  ZSmartPtr<RFBServerSettings> settings = RFBServerSettings::createWithStoredParts(synced.get(), device.get());
  settings->setOwner(m_cloudKeychain.get());
  settings->setObjectForKey(ZNumber::numberWithBool(true).get(), cySharedKey<kIsSubsetting>());
  settings->setServerUid(subsettingsUID(machineID, connection).get());
  return settings;
}

ZSmartPtr<RFBServerSettings> CYServerList::subsettingsFor(const ZString* machineID,
                                                          CYServerInfoConnection* connection) {
  if (!machineID || !connection) return nullptr;
  if (ZSmartPtr<RFBServerSettings> stored = loadSubsettings(machineID, connection)) return stored;
  ZSmartPtr<RFBServerSettings> settings = RFBServerSettings::createForCloudComputer(
      connection->type().get(), zString(kNewSubsettingsName).get(), machineID, m_cloudKeychain.get());
  settings->setPort(static_cast<int32_t>(connection->port()));
  settings->setObjectForKey(ZNumber::numberWithBool(true).get(), cySharedKey<kIsSubsetting>());
  settings->setServerUid(subsettingsUID(machineID, connection).get());
  return settings;
}

// --- Lookups

ZSmartPtr<RFBServerSettings> CYServerList::serverMatchingAddress(const ZString* uid,
                                                                 ZSmartPtr<CYCloudComputer>* computer) {
  ZSmartPtr<ZString> machineID;
  ZSmartPtr<CYServerInfoConnection> connection;
  if (parseSubsettingsUID(uid, &machineID, &connection) != kZResultOK || !machineID) return nullptr;
  ZSmartPtr<CYCloudComputer> cloud = zCast<CYCloudComputer>(serverWithMachineUID(machineID.get()));
  if (!cloud) return nullptr;
  if (computer) *computer = cloud;
  return cloud->settingsForConnection(connection.get());
}

ZSmartPtr<CYCloudComputer> CYServerList::cloudComputerForSubsettingsUID(const ZString* uid) {
  ZSmartPtr<CYCloudComputer> cloud;
  return serverMatchingAddress(uid, &cloud) ? cloud : nullptr;
}

void CYServerList::reloadSubsettings(const ZString* uid) {
  ZSmartPtr<ZString> machineID;
  ZSmartPtr<CYServerInfoConnection> connection;
  if (parseSubsettingsUID(uid, &machineID, &connection) != kZResultOK) return;
  if (ZSmartPtr<CYCloudComputer> cloud = zCast<CYCloudComputer>(serverWithMachineUID(machineID.get())))
    cloud->forgetSettingsForConnection(connection.get());
}

// --- Writing and deleting

void CYServerList::writeSubsettings(RFBServerSettings* settings) {
  ZSmartPtr<ZString> machineID = settings->agentMachineUID();
  ZSmartPtr<CYServerInfoConnection> connection =
      zNew<CYServerInfoConnection>(settings->connectionType().get(), settings->port(), 0, 0);
  ZSmartPtr<ZString> name = subsettingsFileName(machineID.get(), connection.get());
  if (!name) {
    zLog(kLogTag, this, kZLogLevelError, "Did not save subsettings whose machine id cannot name a file");
    return;
  }
  ZSmartPtr<CYCloudComputer> cloud = zCast<CYCloudComputer>(serverWithMachineUID(machineID.get()));
  if (cloud) cloud->forgetSettingsForConnection(connection.get());
  settings->dropUnsavedCredentials();
  settings->saveSecretsToKeychain();
  ZSmartPtr<ZData> synced = settings->syncedDictionary();
  if (synced && m_storage) {
    m_storage->writeData(synced.get(), name.get());
    ZSmartPtr<ZData> local = settings->localDictionary();
    if (local && m_devicePropertiesStorage) m_devicePropertiesStorage->writeData(local.get(), name.get());
  }
  ZSmartPtr<ZMutableSet> affected = ZMutableSet::create();
  affected->addObject(const_cast<ZString*>(cySharedKey<kAllServersUID>()));
  if (cloud) addGroupsOf(affected.get(), cloud.get());
  refreshGroupScanners(affected.get(), true);
}

void CYServerList::deleteSubsettingsFiles(const ZString* machineID) {
  ZSmartPtr<CYCloudComputer> cloud = zCast<CYCloudComputer>(serverWithMachineUID(machineID));
  if (!cloud || !m_storage) return;
  ZSmartPtr<ZArray> connections = cloud->connections();
  for (uint64_t index = 0; index < connections->count(); ++index) {
    auto* connection = zCastBorrowed<CYServerInfoConnection>(connections->objectAtIndexNoRetain(index));
    if (ZSmartPtr<ZString> name = subsettingsFileName(machineID, connection)) m_storage->removeItem(name.get());
  }
}

// --- Cloud computers

void CYServerList::appendCloudComputers(const ZArray* records, ZMutableSet* groupUIDs) {
  for (uint64_t index = 0; records && index < records->count(); ++index) {
    auto* info = zCastBorrowed<CYServerInfo>(records->objectAtIndexNoRetain(index));
    if (!info) continue;
    ZSmartPtr<ZString> machineID = info->cloudComputerID();
    if (!files::isSafeMachineID(machineID.get())) {
      // The id is left out: it is whatever the cloud sent, control
      // characters included.
      zLog(kLogTag, this, kZLogLevelError, "Left out a cloud computer whose machine id cannot name a file");
      continue;
    }
    ZSmartPtr<CYCloudComputer> cloud = CYCloudComputer::createFromServerInfo(info, this);
    appendServer(cloud.get());
    addGroupsOf(groupUIDs, cloud.get());
  }
}

void CYServerList::saveCloudComputer(CYCloudComputer* record) {
  ZSmartPtr<CYCloudComputer> held = zCast<CYCloudComputer>(serverWithUID(record->serverUid().get()));
  if (!held) return;
  // The account's rights to rename computers and change their groups come
  // with the cloud session's registration; without one both are allowed,
  // and the account itself refuses what it does not allow.
  ZSmartPtr<ZString> name = record->name();
  ZSmartPtr<ZString> heldName = held->name();
  if (name && heldName && name->isEqual(heldName.get())) name = nullptr;
  ZSmartPtr<ZArray> groups = record->categories();
  if (groups->isEqual(held->categories().get())) groups = nullptr;
  if (!record->storeThumbnail()) deleteThumbnails(held.get());
  ZSmartPtr<ZMutableDictionary> extra = cloudExtraInfo(record);
  if (extra->isEqual(cloudExtraInfo(held.get()).get())) extra = nullptr;
  if ((name || groups || extra) && m_cloudScanner) {
    m_cloudScanner->updateMachine(record->agentMachineUID().get(), name.get(), groups.get(), extra.get());
  }
  ZSmartPtr<ZArray> connections = record->connections();
  for (uint64_t index = 0; index < connections->count(); ++index) {
    auto* connection = zCastBorrowed<CYServerInfoConnection>(connections->objectAtIndexNoRetain(index));
    ZSmartPtr<RFBServerSettings> edited = record->settingsForConnection(connection);
    ZSmartPtr<RFBServerSettings> current = held->settingsForConnection(connection);
    if (edited && (!current || !current->isEqual(edited.get()))) writeSubsettings(edited.get());
  }
}

ZSmartPtr<ZMutableDictionary> CYServerList::cloudExtraInfo(CYCommonSettings* record) {
  ZSmartPtr<ZMutableDictionary> extra = ZMutableDictionary::create();
  extra->setObjectForKey(ZNumber::numberWithBool(record->storeThumbnail()).get(),
                         zString("privacy.storeThumbnail").get());
  if (ZSmartPtr<ZString> notes = record->notes()) extra->setObjectForKey(notes.get(), zString("notes").get());
  return extra;
}
