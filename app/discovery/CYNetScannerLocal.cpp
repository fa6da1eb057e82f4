#include "app/discovery/CYNetScannerLocal.h"

#include "app/discovery/MCYNetScannerOwner.h"
#include "app/discovery/ZNetIfaceList.h"
#include "app/discovery/ZNetScanner.h"
#include "app/discovery/ZNetScannerBonjour.h"
#include "app/discovery/ZNetScannerSubnet.h"
#include "app/discovery/ZNetScannerUnion.h"
#include "app/settings/CYCommonSettings.h"
#include "app/settings/CYGlobalPolicy.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZGUID.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZAppSettings.h"

static ZClassRegistration<CYNetScannerLocal> s_registration(CYNetScannerLocal::kClassName);

ZSmartPtr<CYNetScannerLocal> CYNetScannerLocal::create(const ZDictionary* settings, MCYNetScannerOwner* serverList,
                                                       const ZString* uid) {
  ZSmartPtr<CYNetScannerLocal> scanner = ZClassFactory::shared()->createInstanceOf<CYNetScannerLocal>();
  if (!scanner) return nullptr;
  if (settings) scanner->m_settings = zMutableCopyAs<ZMutableDictionary>(settings);
  scanner->m_serverList = serverList;
  if (scanner->isType(kTypeUnified)) {
    scanner->m_uid = zString(kUnifiedScannerUID);
    ZSmartPtr<ZString> key = zString(kUnifiedUseLANKey);
    ZSmartPtr<ZAppSettings> store = ZAppSettings::shared();
    const bool useLAN = !store || !ZAppSettings::numberForKey(store.get(), key.get()) ||
                        ZAppSettings::boolForKey(store.get(), key.get());
    scanner->m_settings->setObjectForKey(ZNumber::numberWithBool(useLAN).get(), key.get());
  } else {
    scanner->m_uid = uid ? zCopyAs<ZString>(uid) : ZGUID::create()->string();
  }
  scanner->applyDefaults();
  return scanner;
}

ZSmartPtr<ZObject> CYNetScannerLocal::copy() const { return create(m_settings.get(), m_serverList, m_uid.get()); }

ZSmartPtr<ZString> CYNetScannerLocal::type() const {
  return m_settings->objectForKeyAs<ZString>(zString(kTypeKey).get());
}

ZSmartPtr<ZArray> CYNetScannerLocal::servers() {
  ZSmartPtr<ZMutableArray> records = ZMutableArray::create();
  ZKeychain* keychain = m_serverList ? m_serverList->scannerKeychain() : nullptr;
  for (uint64_t index = 0; index < m_scanResults->count(); ++index) {
    CYServerInfo* info = zCastBorrowed<CYServerInfo>(m_scanResults->objectAtIndexNoRetain(index));
    if (!info) continue;
    ZSmartPtr<ZMutableArray> connections = info->connectionTypes();
    if (connections->count() == 0) {
      if (ZSmartPtr<RFBServerSettings> record = info->createConnectionSettings(nullptr, false, keychain))
        records->addObject(record);
      continue;
    }
    const bool withSuffix = connections->count() > 1;
    for (uint64_t at = 0; at < connections->count(); ++at) {
      CYServerInfoConnection* connection =
          zCastBorrowed<CYServerInfoConnection>(connections->objectAtIndexNoRetain(at));
      if (ZSmartPtr<RFBServerSettings> record = info->createConnectionSettings(connection, withSuffix, keychain))
        records->addObject(record);
    }
  }
  // A computer found again with the same connection keeps its record's uid,
  // so a selection or an open connection survives a new scan.
  if (m_lastServers) {
    for (uint64_t index = 0; index < records->count(); ++index) {
      CYCommonSettings* record = zCastBorrowed<CYCommonSettings>(records->objectAtIndexNoRetain(index));
      ZSmartPtr<CYServerInfo> info = record->scannedServerInfo();
      if (!info) continue;
      ZSmartPtr<CYServerInfoConnection> connection = record->scannedServerInfoConnection();
      for (uint64_t at = 0; at < m_lastServers->count(); ++at) {
        CYCommonSettings* old = zCastBorrowed<CYCommonSettings>(m_lastServers->objectAtIndexNoRetain(at));
        if (!old || !ZObject::isEqualObjects(info.get(), old->scannedServerInfo().get())) continue;
        if (!ZObject::isEqualObjects(connection.get(), old->scannedServerInfoConnection().get())) continue;
        record->setServerUid(old->serverUid().get());
      }
    }
  }
  m_lastServers = records;
  return records;
}

void CYNetScannerLocal::rebuildNetScanner() {
  dropNetScanner();
  ZSmartPtr<ZNetScanner> scanner;
  if (isType(kTypeBonjour)) {
    scanner = bonjourScanner();
  } else if (isInterfaceType()) {
    scanner = subnetScannerForInterface(type().get(), nullptr);
  } else if (isType(kTypeNetworkRange)) {
    scanner = ZNetScannerSubnet::createWithRange(text(kSubnetIPStartKey).get(), text(kSubnetIPEndKey).get());
  } else if (isType(kTypeNetworkNetmask)) {
    scanner = ZNetScannerSubnet::createWithNetmask(text(kSubnetIPMaskKey).get(),
                                                   intForKey(zString(kSubnetMaskBitsKey).get()));
  } else if (isType(kTypeNetworkAddress)) {
    scanner = ZNetScannerSubnet::createWithAddress(text(kSubnetIPKey).get());
  } else if (isType(kTypeUnified)) {
    scanner = unifiedScanner();
  }
  if (auto* subnet = zCastBorrowed<ZNetScannerSubnet>(scanner.get())) applyProbeSettings(subnet);
  if (scanner) attachNetScanner(scanner.get());
}

ZSmartPtr<ZNetScanner> CYNetScannerLocal::unifiedScanner() {
  ZSmartPtr<ZMutableArray> members = ZMutableArray::create();
  if (bonjourAllowed()) {
    if (!m_bonjourScanner) m_bonjourScanner = bonjourScanner();
    if (m_bonjourScanner) members->addObject(m_bonjourScanner);
  }
  if (boolForKey(zString(kUnifiedUseLANKey).get())) {
    bool swept = false;
    const ZSmartPtr<ZNetIfaceList> list = ZNetIfaceList::create();
    const ZSmartPtr<ZMutableArray> interfaces = list ? list->interfaces(false) : nullptr;
    const ZSmartPtr<ZString> cellular = list ? list->cellularInterfaceName() : nullptr;
    for (uint64_t index = 0; interfaces && index < interfaces->count(); ++index) {
      const ZSmartPtr<ZDictionary> record = interfaces->objectAtIndexAs<ZDictionary>(index);
      const ZSmartPtr<ZSocketAddress> address =
          record ? record->objectForKeyAs<ZSocketAddress>(zString("address").get()) : nullptr;
      if (!address) continue;
      const ZSmartPtr<ZString> name = record->stringForKey(zString("name").get());
      if ((name && ZObject::isEqualObjects(name.get(), cellular.get())) || !address->isPrivate()) continue;
      if (ZSmartPtr<ZNetScannerSubnet> subnet = subnetScannerForInterface(zString(kTypeNetBIOS).get(), record.get())) {
        applyProbeSettings(subnet.get());
        members->addObject(subnet);
        swept = true;
      }
    }
    // A sweep over nothing still starts and ends at once, so the union
    // reports a scan even where no interface qualifies.
    if (!swept) members->addObject(ZNetScannerSubnet::createWithServers(ZArray::create().get(), nullptr));
  }
  return ZNetScannerUnion::create(members.get());
}

ZSmartPtr<ZNetScannerSubnet> CYNetScannerLocal::subnetScannerForInterface(const ZString* kind,
                                                                          const ZDictionary* interface) {
  updateInterfaceAvailability();
  ZSmartPtr<ZDictionary> record(const_cast<ZDictionary*>(interface));
  if (!record) record = chosenInterface();
  const ZSmartPtr<ZSocketAddress> address =
      record ? record->objectForKeyAs<ZSocketAddress>(zString("address").get()) : nullptr;
  if (!address || address->family() != kZSocketFamilyIPv4) return nullptr;
  ZSmartPtr<ZNetScannerSubnet> subnet =
      ZNetScannerSubnet::createWithNetmask(address->stringValue().get(), prefixLength(record.get()));
  // A local-network sweep pings every address, probes every address's ports
  // and looks up host names; a NetBIOS sweep asks every address for its
  // name and probes only the computers that answered.
  const bool local = zIsText(kind, kTypeLocalNetwork);
  subnet->setPingEnabled(local);
  subnet->setNetbiosEnabled(!local);
  subnet->setPortScan(true, !local);
  subnet->setResolveNames(local);
  return subnet;
}

// SSH and Intel AMT stay off whatever the settings say: the sweeps of this
// application look for VNC and RDP only.
void CYNetScannerLocal::applyProbeSettings(ZNetScannerSubnet* subnet) {
  subnet->setScanRFB(false, 0);
  subnet->setScanSSH(false, 0);
  subnet->setScanRDP(false, 0);
  subnet->setScanAMT(false, 0);
  subnet->setScanRFB(boolForKey(zString(kScanRFBKey).get()), intForKey(zString(kRFBPortKey).get()));
  subnet->setScanRDP(boolForKey(zString(kScanRDPKey).get()), intForKey(zString(kRDPPortKey).get()));
}

bool CYNetScannerLocal::isAvailable() {
  if (!netScanner()) rebuildNetScanner();
  const ZSmartPtr<ZNetScanner> scanner = netScanner();
  if (isInterfaceType() && !chosenInterface()) return false;
  return scanner && scanner->isAvailable();
}

bool CYNetScannerLocal::canRefresh() {
  if (isType(kTypeBonjour)) return false;
  if (isType(kTypeUnified)) return m_settings->boolForKey(zString(kUnifiedUseLANKey).get());
  return true;
}

ZSmartPtr<ZString> CYNetScannerLocal::displayTitle() const {
  const ZSmartPtr<ZString> base = title();
  if (!isInterfaceType()) return base;
  ZSmartPtr<ZString> friendly = text(kSubnetIfaceFriendlyNameKey);
  if (!friendly) friendly = friendlyNameForInterface(text(kSubnetIfaceKey).get());
  return zString(zUTF8(base.get()) + " - " + zUTF8(friendly.get()));
}

ZSmartPtr<ZString> CYNetScannerLocal::detailText() const {
  const auto nonEmpty = [](const ZString* value) { return value && value->length() > 0; };
  if (isInterfaceType()) {
    ZSmartPtr<ZString> friendly = text(kSubnetIfaceFriendlyNameKey);
    if (!friendly) friendly = friendlyNameForInterface(text(kSubnetIfaceKey).get());
    std::string detail = zUTF8(friendly.get());
    const ZSmartPtr<ZDictionary> interface = chosenInterface();
    if (!interface) return zString(detail + " (" + zUTF8(ZString::localized("unavailable").get()) + ")");
    const ZSmartPtr<ZSocketAddress> address = interface->objectForKeyAs<ZSocketAddress>(zString("address").get());
    if (address && interface->objectForKey(zString("netmask").get())) {
      detail += " " + zUTF8(address->stringValue().get()) + "/" + std::to_string(prefixLength(interface.get()));
    }
    return zString(detail);
  }
  if (isType(kTypeNetworkRange)) {
    const ZSmartPtr<ZString> first = text(kSubnetIPStartKey);
    const ZSmartPtr<ZString> last = text(kSubnetIPEndKey);
    if (!nonEmpty(first.get()) || !nonEmpty(last.get())) return zString("");
    return zString(zUTF8(first.get()) + " - " + zUTF8(last.get()));
  }
  if (isType(kTypeNetworkNetmask)) {
    const ZSmartPtr<ZString> network = text(kSubnetIPMaskKey);
    const ZSmartPtr<ZNumber> bits = m_settings->objectForKeyAs<ZNumber>(zString(kSubnetMaskBitsKey).get());
    if (!nonEmpty(network.get()) || !bits) return zString("");
    return zString(zUTF8(network.get()) + "/" + std::to_string(bits->intValue()));
  }
  if (isType(kTypeNetworkAddress)) {
    const ZSmartPtr<ZString> address = text(kSubnetIPKey);
    return address ? address : zString("");
  }
  return zString("");
}

ZSmartPtr<CYNetScannerForm> CYNetScannerLocal::emptyListForm(const ZString* searchText, uint64_t) {
  if (isType(kTypeBonjour)) {
    return CYNetScannerForm::createWithMessage(ZString::localized("No bonjour computers have been found").get());
  }
  if ((isType(kTypeLocalNetwork) || isType(kTypeNetBIOS)) &&
      m_settings->boolForKey(zString(kSubnetIfaceUnavailableKey).get())) {
    return CYNetScannerForm::createWithMessage(ZString::localized("Network interface is unavailable").get());
  }
  if (ZSmartPtr<CYNetScannerForm> noMatch = noMatchForm(searchText)) return noMatch;
  if (isScanning()) return CYNetScannerForm::createWithMessage(ZString::localized("Scanning...").get());
  return CYNetScannerForm::createWithMessage(ZString::localized("No computers have been found").get());
}

void CYNetScannerLocal::clearScanResults() { m_scanResults = ZMutableArray::create(); }

ZSmartPtr<ZObject> CYNetScannerLocal::objectForKey(const ZString* key) {
  return key ? m_settings->objectForKey(key) : nullptr;
}

int32_t CYNetScannerLocal::setObjectForKey(ZObject* value, const ZString* key) {
  if (!key) return -1;
  finishScanNow();
  ZSmartPtr<ZString> iface = zString(kSubnetIfaceKey);
  ZSmartPtr<ZString> friendlyKey = zString(kSubnetIfaceFriendlyNameKey);
  if (!key->isEqual(iface.get())) {
    m_settings->setOrRemoveObjectForKey(value, const_cast<ZString*>(key));
    if (zIsText(key, kUnifiedUseLANKey)) {
      if (ZSmartPtr<ZAppSettings> store = ZAppSettings::shared()) {
        if (value) {
          store->setObjectForKey(value, key);
        } else {
          store->removeObjectForKey(key);
        }
      }
    }
  } else if (value) {
    if (!ZObject::isEqualObjects(value, m_settings->objectForKey(iface.get()).get())) {
      m_settings->setObjectForKey(value, iface.get());
      m_settings->setOrRemoveObjectForKey(friendlyNameForInterface(zCastBorrowed<ZString>(value)).get(),
                                          friendlyKey.get());
      m_settings->removeObjectForKey(zString(kSubnetIfaceUnavailableKey).get());
    }
  } else {
    m_settings->removeObjectForKey(iface.get());
    m_settings->removeObjectForKey(friendlyKey.get());
  }
  applyDefaults();
  return 0;
}

ZSmartPtr<ZMutableArray> CYNetScannerLocal::buildItems(const ZString* kind, const ZDictionary*) {
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  if (isType(kTypeUnified)) {
    addSectionHeader(items.get(), ZString::localized("Settings").get(), 0);
    addBoolItem(items.get(), zString(kUnifiedUseLANKey).get(), ZString::localized("Use LAN scanner").get(), false);
  }
  if (zIsText(kind, kModelKind)) {
    addSectionHeader(items.get(), ZString::localized("Scanner Settings").get(), 0);
    addMainParameterKeys(items.get());
    if (!isType(kTypeBonjour)) {
      addSectionHeader(items.get(), ZString::localized("Scan Parameters").get(), 0);
      addProbeParameterKeys(items.get());
    }
  } else if (zIsText(kind, kModelMainParams)) {
    addMainParameterKeys(items.get());
  } else if (zIsText(kind, kModelAdditionalParams) && !isType(kTypeBonjour)) {
    addProbeParameterKeys(items.get());
  }
  return items;
}

ZSmartPtr<ZMutableArray> CYNetScannerLocal::validate() {
  ZSmartPtr<ZMutableArray> errors = ZMutableArray::create();
  const auto requireText = [&](const char* key, const char* message) {
    const ZSmartPtr<ZString> value = text(key);
    if (!value || value->length() == 0)
      addValidationError(errors.get(), this, zString(key).get(), zString(message).get());
  };
  if (isType(kTypeNetworkRange)) {
    requireText(kSubnetIPStartKey, kErrorIPStart);
    requireText(kSubnetIPEndKey, kErrorIPEnd);
  } else if (isType(kTypeNetworkNetmask)) {
    requireText(kSubnetIPMaskKey, kErrorIPMask);
    const ZSmartPtr<ZNumber> bits = m_settings->objectForKeyAs<ZNumber>(zString(kSubnetMaskBitsKey).get());
    if (!bits || bits->longLongValue() < kMinMaskBits || bits->longLongValue() > kMaxMaskBits) {
      addValidationError(errors.get(), this, zString(kSubnetMaskBitsKey).get(), zString(kErrorMaskBits).get());
    }
  } else if (isType(kTypeNetworkAddress)) {
    requireText(kSubnetIPKey, kErrorIP);
  }
  return errors;
}

ZSmartPtr<ZNetScannerBonjour> CYNetScannerLocal::bonjourScanner() {
  ZSmartPtr<ZNetScannerBonjour> scanner = ZNetScannerBonjour::create();
  if (!scanner) return nullptr;
  ZSmartPtr<ZMutableArray> types = ZMutableArray::create();
  types->addObject(zString("_rfb._tcp"));
  if (CYGlobalPolicy::allowsAgentConnections()) types->addObject(zString("_calyraagent._tcp"));
  types->addObject(zString("_vela._tcp"));
  types->addObject(zString("_vela._udp"));
  scanner->setServiceTypes(types.get());
  return scanner;
}

ZSmartPtr<ZString> CYNetScannerLocal::friendlyNameForInterface(const ZString* name) {
  const ZSmartPtr<ZNetIfaceList> list = ZNetIfaceList::create();
  const ZSmartPtr<ZMutableArray> interfaces = list ? list->interfaces(false) : nullptr;
  for (uint64_t index = 0; name && interfaces && index < interfaces->count(); ++index) {
    const ZSmartPtr<ZDictionary> record = interfaces->objectAtIndexAs<ZDictionary>(index);
    const ZSmartPtr<ZString> own = record ? record->stringForKey(zString("name").get()) : nullptr;
    if (!own || !own->isEqual(name)) continue;
    if (ZSmartPtr<ZString> friendly = record->stringForKey(zString("friendlyName").get())) return friendly;
    break;
  }
  return ZSmartPtr<ZString>(const_cast<ZString*>(name));
}

int32_t CYNetScannerLocal::prefixLength(const ZDictionary* interface) {
  const ZSmartPtr<ZSocketAddress> netmask =
      interface ? interface->objectForKeyAs<ZSocketAddress>(zString("netmask").get()) : nullptr;
  if (!netmask) return 0;
  const uint32_t mask = netmask->ipv4AddressHostOrder();
  int32_t bits = 0;
  while (bits < 32 && (mask & (0x80000000u >> bits)) != 0) ++bits;
  return bits;
}

void CYNetScannerLocal::applyDefaults() {
  const auto setMissing = [this](const char* key, ZObject* value) {
    ZSmartPtr<ZString> name = zString(key);
    if (!m_settings->objectForKey(name.get())) m_settings->setObjectForKey(value, name.get());
  };
  ZSmartPtr<ZString> empty = zString("");
  if (isType(kTypeNetworkRange)) {
    setMissing(kSubnetIPStartKey, empty.get());
    setMissing(kSubnetIPEndKey, empty.get());
  } else if (isType(kTypeNetworkNetmask)) {
    setMissing(kSubnetIPMaskKey, empty.get());
    setMissing(kSubnetMaskBitsKey, ZNumber::numberWithInt(24).get());
  } else if (isType(kTypeNetworkAddress)) {
    setMissing(kSubnetIPKey, empty.get());
  }
  if (isType(kTypeBonjour)) return;
  ZSmartPtr<ZNumber> yes = ZNumber::numberWithBool(true);
  setMissing(kScanRFBKey, yes.get());
  setMissing(kRFBPortKey, ZNumber::numberWithInt(5900).get());
  setMissing(kScanRDPKey, yes.get());
  setMissing(kRDPPortKey, ZNumber::numberWithInt(3389).get());
  setMissing(kScanSSHKey, yes.get());
  setMissing(kSSHPortKey, ZNumber::numberWithInt(22).get());
}

bool CYNetScannerLocal::isType(const char* kind) const { return zIsText(type().get(), kind); }

bool CYNetScannerLocal::isInterfaceType() const { return isType(kTypeLocalNetwork) || isType(kTypeNetBIOS); }

// No policy in this system answers the Bonjour question, so a registered
// policy can only narrow what agent connections may do: Bonjour stays.
bool CYNetScannerLocal::bonjourAllowed() { return true; }

ZSmartPtr<ZDictionary> CYNetScannerLocal::chosenInterface() const {
  const ZSmartPtr<ZString> name = text(kSubnetIfaceKey);
  return name && m_serverList ? m_serverList->interfaceNamed(name.get()) : nullptr;
}

void CYNetScannerLocal::updateInterfaceAvailability() {
  if (!isInterfaceType()) return;
  ZSmartPtr<ZString> key = zString(kSubnetIfaceUnavailableKey);
  if (chosenInterface()) {
    m_settings->removeObjectForKey(key.get());
  } else {
    m_settings->setObjectForKey(ZNumber::numberWithBool(true).get(), key.get());
  }
}

void CYNetScannerLocal::addMainParameterKeys(ZMutableArray* items) const {
  items->addObject(zString(kTypeKey));
  if (isInterfaceType()) {
    items->addObject(zString(kSubnetIfaceKey));
  } else if (isType(kTypeNetworkRange)) {
    items->addObject(zString(kSubnetIPStartKey));
    items->addObject(zString(kSubnetIPEndKey));
  } else if (isType(kTypeNetworkNetmask)) {
    items->addObject(zString(kSubnetIPMaskKey));
    items->addObject(zString(kSubnetMaskBitsKey));
  } else if (isType(kTypeNetworkAddress)) {
    items->addObject(zString(kSubnetIPKey));
  }
}

void CYNetScannerLocal::addProbeParameterKeys(ZMutableArray* items) const {
  for (const char* key : {kScanRFBKey, kRFBPortKey, kScanRDPKey, kRDPPortKey, kScanSSHKey, kSSHPortKey}) {
    items->addObject(zString(key));
  }
}

ZSmartPtr<ZString> CYNetScannerLocal::text(const char* key) const {
  return m_settings->objectForKeyAs<ZString>(zString(key).get());
}
