#include "app/discovery/CYNetScannerStored.h"

#include "app/discovery/MCYNetScannerOwner.h"
#include "app/discovery/ZNetScannerServer.h"
#include "app/discovery/ZNetScannerService.h"
#include "app/discovery/ZNetScannerSubnet.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZGUID.h"
#include "foundation/ZStringUTF8.h"

static ZClassRegistration<CYNetScannerStored> s_registration(CYNetScannerStored::kClassName);

namespace {

// The model kind of the scanner and group forms.
constexpr char kNetScannerModel[] = "kNetScannerModel";

}  // namespace

ZSmartPtr<CYNetScannerStored> CYNetScannerStored::create(MCYNetScannerOwner* serverList, const ZString* uid,
                                                         const ZString* name) {
  ZSmartPtr<CYNetScannerStored> scanner = ZClassFactory::shared()->createInstanceOf<CYNetScannerStored>();
  if (!scanner) return nullptr;
  scanner->m_serverList = serverList;
  scanner->m_uid = uid ? zCopyAs<ZString>(uid) : ZGUID::create()->string();
  scanner->m_groupName = name ? zCopyAs<ZString>(name) : zString("");
  return scanner;
}

ZSmartPtr<ZObject> CYNetScannerStored::copy() const { return create(m_serverList, m_uid.get(), m_groupName.get()); }

ZSmartPtr<ZString> CYNetScannerStored::type() const { return zString(kTypeStored); }

ZSmartPtr<ZDictionary> CYNetScannerStored::settingsDictionary() const {
  ZSmartPtr<ZMutableDictionary> record = ZMutableDictionary::create();
  record->setObjectForKey(zString(kTypeStored).get(), zString(kTypeKey).get());
  if (m_uid) record->setObjectForKey(m_uid.get(), zString(kStoredCategoryUIDKey).get());
  if (m_groupName) record->setObjectForKey(m_groupName.get(), zString(kStoredCategoryNameKey).get());
  return record;
}

ZSmartPtr<ZArray> CYNetScannerStored::servers() {
  if (!m_serverList) return ZArray::create();
  ZSmartPtr<ZMutableArray> servers = m_serverList->serversInGroup(m_uid.get());
  if (!servers) return ZArray::create();
  return servers;
}

bool CYNetScannerStored::hasServers() { return m_serverList && m_serverList->groupHasServers(m_uid.get()); }

bool CYNetScannerStored::canRefresh() {
  const ZSmartPtr<ZArray> records = servers();
  for (uint64_t index = 0; index < records->count(); ++index) {
    auto* record = zCastBorrowed<RFBServerSettings>(records->objectAtIndexNoRetain(index));
    if (record && record->isKnownConnectionType()) return true;
  }
  return false;
}

ZSmartPtr<CYNetScannerForm> CYNetScannerStored::emptyListForm(const ZString* searchText, uint64_t serverCount) {
  if (ZSmartPtr<CYNetScannerForm> noMatch = noMatchForm(searchText)) return noMatch;
  if (serverCount != 0) return nullptr;
  const bool nothingStored = m_serverList && m_serverList->storedServerCount() == 0 && m_serverList->groupCount() == 1;
  if (nothingStored || isAllServers()) {
    const bool loggedIn = m_serverList && m_serverList->isCloudLoggedIn();
    return CYNetScannerForm::createWithKey(zString(loggedIn ? CYNetScannerForm::kKeyStoredMainLoggedNoComputers
                                                            : CYNetScannerForm::kKeyStoredMainNoComputers)
                                               .get());
  }
  return CYNetScannerForm::createWithMessage(ZString::localized("No computers in this group yet").get());
}

// The sweep keeps the subnet scanner's own settings (ping and the port
// stage); the host table lets a computer stored under a Bonjour host name be
// reached at its last seen address without a name lookup.
void CYNetScannerStored::rebuildNetScanner() {
  dropNetScanner();
  const ZSmartPtr<ZDictionary> hosts = m_serverList ? m_serverList->hostTable() : nullptr;
  attachNetScanner(ZNetScannerSubnet::createWithServers(probeCandidates().get(), hosts.get()).get());
}

ZSmartPtr<ZMutableArray> CYNetScannerStored::probeCandidates() {
  ZSmartPtr<ZMutableArray> candidates = ZMutableArray::create();
  const ZSmartPtr<ZArray> records = servers();
  for (uint64_t index = 0; index < records->count(); ++index) {
    auto* record = zCastBorrowed<RFBServerSettings>(records->objectAtIndexNoRetain(index));
    if (!record || !isProbed(record)) continue;
    const ZSmartPtr<ZString> address = record->address();
    ZSmartPtr<ZNetScannerServer> candidate = ZNetScannerServer::createWithString(address.get());
    // Named even when the text is a numeric address, so the answer can be
    // matched back to the stored computer.
    candidate->setName(address.get());
    const ZSmartPtr<ZString> type = record->connectionType();
    if (zIsText(type.get(), "connectionTypeVNC")) {
      candidate->addService(
          ZNetScannerService::create(ZNetScannerService::kTypeVNC, record->port(), false, 0, 0).get());
    } else if (zIsText(type.get(), "connectionTypeRDP")) {
      candidate->addService(
          ZNetScannerService::create(ZNetScannerService::kTypeRDP, record->port(), false, 0, 0).get());
    } else {
      // A VELA computer is reached through its agent, not probed.
      continue;
    }
    candidates->addObject(candidate);
  }
  return candidates;
}

bool CYNetScannerStored::isProbed(RFBServerSettings* record) {
  const ZSmartPtr<ZString> address = record->address();
  return zIsText(record->agentKind().get(), "agent.useAgentNone") && address && address->length() > 0 &&
         record->isKnownConnectionType() && !record->sshTunnelUID() &&
         !record->objectForKey(zString("rdpTsg.UID").get());
}

bool CYNetScannerStored::isEditable() const { return !isAllServers(); }

void CYNetScannerStored::setGroupName(const ZString* name) { m_groupName = name ? zCopyAs<ZString>(name) : nullptr; }

ZSmartPtr<ZObject> CYNetScannerStored::objectForKey(const ZString* key) {
  if (zIsText(key, kStoredCategoryNameKey)) return m_groupName;
  return nullptr;
}

int32_t CYNetScannerStored::setObjectForKey(ZObject* value, const ZString* key) {
  if (!zIsText(key, kStoredCategoryNameKey)) return -1;
  setGroupName(zCastBorrowed<ZString>(value));
  return 0;
}

ZSmartPtr<ZMutableArray> CYNetScannerStored::buildItems(const ZString* kind, const ZDictionary*) {
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  // The name of "All Computers" cannot be edited.
  if (isAllServers() || !zIsText(kind, kNetScannerModel)) return items;
  addSectionHeader(items.get(), ZString::localized("Group Name").get(), 0);
  addStringItem(items.get(), zString(kStoredCategoryNameKey).get(), nullptr, ZString::localized("enter name").get(),
                true, false);
  return items;
}

ZSmartPtr<ZMutableArray> CYNetScannerStored::validate() {
  ZSmartPtr<ZMutableArray> errors = ZMutableArray::create();
  if (!m_groupName || m_groupName->length() == 0) {
    addValidationError(errors.get(), this, zString(kStoredCategoryNameKey).get(), zString(kErrorCategoryName).get());
  }
  return errors;
}

bool CYNetScannerStored::isAllServers() const { return zIsText(m_uid.get(), MCYNetScannerOwner::kAllServersGroupUID); }
