#include "app/discovery/CYNetScannerLocal.h"

#include "app/discovery/MCYNetScannerOwner.h"
#include "app/discovery/ZNetScanner.h"
#include "app/settings/CYCommonSettings.h"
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

bool CYNetScannerLocal::isAvailable() {
  if (!netScanner()) rebuildNetScanner();
  const ZSmartPtr<ZNetScanner> scanner = netScanner();
  return scanner && scanner->isAvailable();
}

bool CYNetScannerLocal::canRefresh() {
  if (isType(kTypeBonjour)) return false;
  if (isType(kTypeUnified)) return m_settings->boolForKey(zString(kUnifiedUseLANKey).get());
  return true;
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
  if (value) {
    m_settings->setObjectForKey(value, const_cast<ZString*>(key));
  } else {
    m_settings->removeObjectForKey(key);
  }
  applyDefaults();
  return 0;
}

ZSmartPtr<ZMutableArray> CYNetScannerLocal::buildItems(const ZString*, const ZDictionary*) {
  return ZMutableArray::create();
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
