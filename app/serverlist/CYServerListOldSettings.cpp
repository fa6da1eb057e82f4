// The one-time import of stored computers that describe a connection to a
// cloud computer into that connection's subsettings.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "app/serverlist/CYCloudComputer.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/CYSharedKeys.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZAppSettings.h"
#include "http/ZCloudFileStorage.h"

namespace {

constexpr char kIsSubsetting[] = "settings.isSubsetting";
constexpr char kCategoryUID[] = "categoryUID";
constexpr char kImportedName[] = "subsetting";

// What a stored computer or a connection is found by: machine id, type and
// port.
using ConnectionKey = std::tuple<std::string, std::string, int64_t>;

ConnectionKey keyOf(const ZString* machineID, const ZString* type, int64_t port) {
  return {zUTF8(machineID), type ? zUTF8(type) : std::string(), port};
}

bool describes(RFBServerSettings* stored, const ZString* machineID, const CYServerInfoConnection* connection) {
  ZSmartPtr<ZString> storedMachine = stored->agentMachineUID();
  if (!storedMachine || !storedMachine->isEqual(machineID)) return false;
  if (!ZObject::isEqualObjects(stored->connectionType().get(), connection->type().get())) return false;
  return stored->port() == connection->port();
}

}  // namespace

void CYServerList::importOldSettings() {
  ZSmartPtr<ZAppSettings> settings = ZAppSettings::shared();
  ZSmartPtr<ZString> key = zString(kOldSettingsImportedKey);
  if (ZAppSettings::boolForKey(settings.get(), key.get()) || !m_cloudListComplete) return;
  // The storage's up-to-date report runs the import again.
  if (m_storage && m_storage->isSyncEnabled() && !m_storageSynced) return;
  if (convertOldSettings() < 0) return;
  ZAppSettings::setBool(settings.get(), true, key.get());
  if (settings) settings->synchronize();
}

int32_t CYServerList::convertOldSettings() {
  // A copy: every write refreshes the groups, whose listeners may change the
  // list.
  ZSmartPtr<ZMutableArray> servers = ZMutableArray::createWithArray(m_servers.get());
  // The stored computers by the connection they describe, in the list's
  // order, so the pass stays linear in the computers and connections.
  std::map<ConnectionKey, ZSmartPtr<ZMutableArray>> storedByConnection;
  for (uint64_t index = 0; index < servers->count(); ++index) {
    auto* stored = zCastBorrowed<RFBServerSettings>(servers->objectAtIndexNoRetain(index));
    if (!stored) continue;
    ZSmartPtr<ZString> machineID = stored->agentMachineUID();
    if (!machineID) continue;
    ZSmartPtr<ZMutableArray>& bucket =
        storedByConnection[keyOf(machineID.get(), stored->connectionType().get(), stored->port())];
    if (!bucket) bucket = ZMutableArray::create();
    bucket->addObject(stored);
  }
  if (storedByConnection.empty()) return 0;
  for (uint64_t index = 0; index < servers->count(); ++index) {
    auto* cloud = zCastBorrowed<CYCloudComputer>(servers->objectAtIndexNoRetain(index));
    if (!cloud) continue;
    ZSmartPtr<ZString> machineID = cloud->agentMachineUID();
    ZSmartPtr<ZArray> connections = cloud->connections();
    for (uint64_t at = 0; machineID && at < connections->count(); ++at) {
      auto* connection = zCastBorrowed<CYServerInfoConnection>(connections->objectAtIndexNoRetain(at));
      auto found = storedByConnection.find(keyOf(machineID.get(), connection->type().get(), connection->port()));
      if (found == storedByConnection.end()) continue;
      // A file that is there stays, even one that cannot be read: it may
      // come from another device, and the import must lose nothing.
      if (!subsettingsFileName(machineID.get(), connection) ||
          readSubsettingsFiles(machineID.get(), connection, nullptr, nullptr)) {
        continue;
      }
      convertStoredServer(cloud, connection, found->second.get());
    }
  }
  return 0;
}

void CYServerList::convertStoredServer(CYCloudComputer* cloud, CYServerInfoConnection* connection,
                                       const ZArray* candidates) {
  if (!cloud || !connection) return;
  ZSmartPtr<ZString> machineID = cloud->agentMachineUID();
  if (!machineID) return;
  ZSmartPtr<ZArray> stored =
      candidates ? ZSmartPtr<ZArray>(const_cast<ZArray*>(candidates)) : ZMutableArray::createWithArray(m_servers.get());
  for (uint64_t index = 0; index < stored->count(); ++index) {
    auto* settings = zCastBorrowed<RFBServerSettings>(stored->objectAtIndexNoRetain(index));
    if (!settings || !describes(settings, machineID.get(), connection)) continue;
    // The copy carries the saved credentials only when they were read first.
    settings->ensureSecretsLoaded();
    ZSmartPtr<RFBServerSettings> copy = zCast<RFBServerSettings>(settings->copy());
    if (!copy) continue;
    copy->setObjectForKey(ZNumber::numberWithBool(true).get(), cySharedKey<kIsSubsetting>());
    copy->setServerUid(subsettingsUID(machineID.get(), connection).get());
    copy->setName(zString(kImportedName).get());
    copy->setCategories(nullptr);
    copy->setObjectForKey(nullptr, cySharedKey<kCategoryUID>());
    saveServerSettings(copy.get());
    cloud->forgetSettingsForConnection(connection);
  }
}
