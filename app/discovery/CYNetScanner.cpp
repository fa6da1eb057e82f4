#include "app/discovery/CYNetScanner.h"

#include "app/discovery/CYNetScannerLocal.h"
#include "app/discovery/CYNetScannerStored.h"
#include "foundation/ZStringUTF8.h"

ZSmartPtr<CYNetScanner> CYNetScanner::createWithType(const ZString* type, MCYNetScannerOwner* serverList) {
  ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
  if (type) settings->setObjectForKey(const_cast<ZString*>(type), zString(kTypeKey).get());
  return createWithSettings(settings.get(), serverList);
}

ZSmartPtr<CYNetScanner> CYNetScanner::createWithSettings(const ZDictionary* settings, MCYNetScannerOwner* serverList) {
  ZSmartPtr<ZString> type = settings ? settings->objectForKeyAs<ZString>(zString(kTypeKey).get()) : nullptr;
  if (zIsText(type.get(), kTypeStored)) {
    ZSmartPtr<ZString> uid = settings->objectForKeyAs<ZString>(zString(kStoredCategoryUIDKey).get());
    ZSmartPtr<ZString> name = settings->objectForKeyAs<ZString>(zString(kStoredCategoryNameKey).get());
    return CYNetScannerStored::create(serverList, uid.get(), name.get());
  }
  return CYNetScannerLocal::create(settings, serverList, nullptr);
}

ZSmartPtr<ZString> CYNetScanner::titleForType(const ZString* type) {
  struct Title {
    const char* type;
    const char* title;
    bool localized;
  };
  static constexpr Title kTitles[] = {
      {kTypeStored, "Stored", true},
      {kTypeQC, "Quick Connect", true},
      {kTypeInet, "Calyra Cloud", false},
      {kTypeBonjour, "Bonjour", true},
      {kTypeLocalNetwork, "Local Network", true},
      {kTypeNetBIOS, "NetBIOS", true},
      {kTypeNetworkRange, "Network Range", true},
      {kTypeNetworkNetmask, "Network Netmask", true},
      {kTypeNetworkAddress, "Network Address", true},
      {kTypeUnified, "Nearby Computers", true},
  };
  for (const Title& entry : kTitles) {
    if (zIsText(type, entry.type)) return entry.localized ? ZString::localized(entry.title) : zString(entry.title);
  }
  return ZSmartPtr<ZString>(const_cast<ZString*>(type));
}

void CYNetScanner::stop() {
  m_scanStartedCallback.removeAllListeners();
  m_serversUpdatedCallback.removeAllListeners();
  m_scanFinishedCallback.removeAllListeners();
  m_serverList = nullptr;
}

bool CYNetScanner::isEqual(const ZObject* other) const {
  const CYNetScanner* scanner = zCastBorrowed<CYNetScanner>(other);
  if (!scanner) return false;
  if (!m_uid) return !scanner->m_uid;
  return ZObject::isEqualObjects(m_uid.get(), scanner->m_uid.get());
}

uint64_t CYNetScanner::hash() const { return m_uid ? m_uid->hash() : 0; }

ZSmartPtr<ZString> CYNetScanner::description() const {
  const ZSmartPtr<ZString> kind = type();
  const auto text = [](const ZString* value) { return value ? zUTF8(value) : std::string("(null)"); };
  if (zIsText(kind.get(), kTypeLocalNetwork) || zIsText(kind.get(), kTypeNetBIOS)) {
    const ZSmartPtr<ZDictionary> settings = settingsDictionary();
    const ZSmartPtr<ZString> iface =
        settings ? settings->objectForKeyAs<ZString>(zString(CYNetScannerLocal::kSubnetIfaceKey).get()) : nullptr;
    return zString("CYNetScanner: " + text(kind.get()) + " iface " + text(iface.get()) + " UID " + text(m_uid.get()));
  }
  return zString("CYNetScanner: " + text(kind.get()) + " UUID " + text(m_uid.get()));
}

ZSmartPtr<ZObject> CYNetScanner::objectForKey(const ZString*) { return nullptr; }

int32_t CYNetScanner::setObjectForKey(ZObject*, const ZString*) { return -1; }

ZSmartPtr<ZMutableDictionary> CYNetScanner::descriptionForKey(const ZString*) { return nullptr; }

ZSmartPtr<ZMutableArray> CYNetScanner::validate() { return nullptr; }

void CYNetScanner::startScanning() {}

void CYNetScanner::stopScanning() {}

ZSmartPtr<ZString> CYNetScanner::title() const { return titleForType(type().get()); }
