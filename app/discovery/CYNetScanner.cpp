#include "app/discovery/CYNetScanner.h"

#include "app/discovery/CYNetScannerLocal.h"
#include "app/discovery/CYNetScannerStored.h"
#include "app/discovery/ZNetScanner.h"
#include "app/discovery/ZNetScannerServer.h"
#include "app/settings/CYServerInfo.h"
#include "foundation/ZClock.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketAddress.h"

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

CYNetScanner::~CYNetScanner() {
  if (m_netScanner) {
    m_relay.detach(m_netScanner.get());
    m_netScanner->stop();
  }
  invalidateDeliveryTimer();
}

void CYNetScanner::stop() {
  if (const ZSmartPtr<ZNetScanner> scanner = std::move(m_netScanner)) {
    m_relay.detach(scanner.get());
    scanner->stop();
  }
  m_pendingServers = nullptr;
  invalidateDeliveryTimer();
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

void CYNetScanner::rebuildNetScanner() { dropNetScanner(); }

void CYNetScanner::startScanning() {
  if (m_netScanner && m_netScanner->isScanning()) return;
  rebuildNetScanner();
  if (const ZSmartPtr<ZNetScanner> scanner = m_netScanner) scanner->start();
}

void CYNetScanner::stopScanning() {
  if (const ZSmartPtr<ZNetScanner> scanner = m_netScanner) scanner->stop();
  m_pendingServers = nullptr;
  invalidateDeliveryTimer();
}

void CYNetScanner::refresh() {
  if (zIsText(type().get(), kTypeBonjour)) return;
  rebuildNetScanner();
  if (const ZSmartPtr<ZNetScanner> scanner = m_netScanner) {
    scanner->refresh();
  } else {
    reportEmptyScan();
  }
}

ZSmartPtr<ZString> CYNetScanner::detailText() const { return zString(""); }

bool CYNetScanner::isScanning() const { return m_netScanner && m_netScanner->isScanning(); }

ZSmartPtr<ZString> CYNetScanner::title() const { return titleForType(type().get()); }

ZSmartPtr<ZString> CYNetScanner::displayTitle() const { return title(); }

bool CYNetScanner::isEditable() const { return true; }

void CYNetScanner::dropNetScanner() {
  m_lastDeliveryTime = kNever;
  m_pendingServers = nullptr;
  invalidateDeliveryTimer();
  if (const ZSmartPtr<ZNetScanner> old = std::move(m_netScanner)) m_relay.detach(old.get());
}

void CYNetScanner::attachNetScanner(ZNetScanner* scanner) {
  m_netScanner.reset(scanner);
  if (scanner) {
    m_relay.attach(scanner, &CYNetScanner::netScannerStarted, &CYNetScanner::netScannerUpdated,
                   &CYNetScanner::netScannerFinished);
  }
}

void CYNetScanner::finishScanNow() {
  const ZSmartPtr<ZNetScanner> scanner = m_netScanner;
  if (!scanner || !scanner->isScanning()) return;
  scanner->stop();
  netScannerFinished(scanner.get());
}

ZSmartPtr<CYNetScannerForm> CYNetScanner::noMatchForm(const ZString* searchText) {
  if (!searchText || searchText->length() == 0) return nullptr;
  const ZSmartPtr<ZString> text = ZString::localized("No computers matching '%1' have been found");
  return CYNetScannerForm::createWithMessage(
      text->stringByReplacingOccurrencesOfString(zString("%1").get(), searchText).get());
}

// The relays take the events of the current network scanner only: a replaced
// or dropped one may still have reports on their way to the main loop, and
// they belong to a scan that no longer exists.
void CYNetScanner::netScannerStarted(ZNetScanner* scanner) {
  if (scanner != m_netScanner.get()) return;
  const ZSmartPtr<CYNetScanner> self(this);
  m_scanStartedCallback.fire(this);
  m_lastDeliveryTime = now();
}

void CYNetScanner::netScannerUpdated(ZNetScanner* scanner, ZArray* servers) {
  if (scanner != m_netScanner.get() || m_serversUpdatedCallback.count() == 0) return;
  ZSmartPtr<ZMutableArray> infos = ZMutableArray::create();
  for (uint64_t index = 0; servers && index < servers->count(); ++index) {
    if (auto* server = zCastBorrowed<ZNetScannerServer>(servers->objectAtIndexNoRetain(index))) {
      infos->addObject(serverInfoFromServer(server));
    }
  }
  const double time = now();
  if (time - m_lastDeliveryTime > kDeliveryInterval) {
    m_lastDeliveryTime = time;
    m_pendingServers = nullptr;
    invalidateDeliveryTimer();
    const ZSmartPtr<CYNetScanner> self(this);
    m_serversUpdatedCallback.fire(this, infos.get());
    return;
  }
  invalidateDeliveryTimer();
  m_deliveryTimer =
      ZTimer::create(ZSelectorMethod<void(ZTimer*)>::create(this, &CYNetScanner::deliveryTimerFired).get(), false,
                     nullptr, kDeliveryInterval);
  m_pendingServers = infos;
}

void CYNetScanner::netScannerFinished(ZNetScanner* scanner) {
  if (scanner != m_netScanner.get()) return;
  const ZSmartPtr<CYNetScanner> self(this);
  flushPendingServers();
  invalidateDeliveryTimer();
  m_scanFinishedCallback.fire(this);
}

void CYNetScanner::flushPendingServers() {
  if (m_serversUpdatedCallback.count() == 0 || !m_pendingServers) return;
  const ZSmartPtr<ZArray> pending = std::move(m_pendingServers);
  m_lastDeliveryTime = now();
  m_serversUpdatedCallback.fire(this, pending.get());
}

void CYNetScanner::deliveryTimerFired(ZTimer* timer) {
  if (timer != m_deliveryTimer.get()) return;
  m_deliveryTimer = nullptr;
  const ZSmartPtr<CYNetScanner> self(this);
  flushPendingServers();
}

void CYNetScanner::invalidateDeliveryTimer() {
  if (const ZSmartPtr<ZTimer> timer = std::move(m_deliveryTimer)) timer->invalidate();
}

void CYNetScanner::reportEmptyScan() {
  const ZSmartPtr<CYNetScanner> self(this);
  if (m_scanStartedCallback.count() > 0) m_scanStartedCallback.fire(this);
  if (m_serversUpdatedCallback.count() > 0) m_serversUpdatedCallback.fire(this, ZArray::create().get());
  if (m_scanFinishedCallback.count() > 0) m_scanFinishedCallback.fire(this);
}

double CYNetScanner::now() { return ZRunLoop::mainLoop()->clock()->now(); }

namespace {

// The name a found computer is listed under: see serverInfoFromServer.
struct ListedName {
  ZSmartPtr<ZString> name;
  bool fromBonjour = false;
};

ListedName listedName(ZNetScannerServer* server) {
  if (ZSmartPtr<ZString> bonjour = server->bonjourName()) return {bonjour, true};
  if (ZSmartPtr<ZString> netbios = server->netbiosName()) return {netbios, false};
  if (ZSmartPtr<ZString> display = server->displayName()) {
    uint32_t ipv4 = 0;
    const ZSmartPtr<ZString> dot = zString(".");
    const int64_t at = display->indexOfString(dot.get());
    if (ZSocketAddress::parseIPv4(display.get(), &ipv4) != 0 && at > 0 && at != ZRange::kNotFound) {
      return {display->substringToIndex(at), false};
    }
    return {display, false};
  }
  return {};
}

// The agent and VELA services' TXT entries: the OS text and the VELA flags.
void applyTXTRecord(CYServerInfo* info, const ZNetScannerService* service) {
  const ZSmartPtr<ZDictionary> txt = service->txtRecord();
  if (!txt) {
    info->setHasCYP(false);
    info->setHasCYPFileTransfer(false);
    return;
  }
  if (ZSmartPtr<ZString> os = txt->stringForKey(zString("os").get())) info->setOSName(os.get());
  info->setHasCYP(zIsText(txt->stringForKey(zString("cyp").get()).get(), "1"));
  info->setHasCYPFileTransfer(zIsText(txt->stringForKey(zString("cyp_ft").get()).get(), "1"));
}

}  // namespace

ZSmartPtr<CYServerInfo> CYNetScanner::serverInfoFromServer(ZNetScannerServer* server) {
  const ListedName listed = listedName(server);
  const ZSmartPtr<ZSocketAddress> address = server->firstAddress();
  ZSmartPtr<ZString> host = server->name();
  if (!host && address) host = address->stringValue();
  ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(listed.name.get(), host.get());
  info->setAddress(address.get());
  info->setAnnouncedByBonjour(listed.fromBonjour);
  info->setAnswersPing(server->foundByPing());

  bool tcpVELA = false;
  int64_t udpVELAPort = 0;
  const ZSmartPtr<ZArray> services = server->services();
  for (uint64_t index = 0; index < services->count(); ++index) {
    auto* service = zCastBorrowed<ZNetScannerService>(services->objectAtIndexNoRetain(index));
    if (!service || !service->isValid()) continue;
    switch (service->type()) {
      case ZNetScannerService::kTypeVNC:
        if (auto* rfb = zCastBorrowed<ZNetScannerServiceRFB>(service)) {
          info->addVNCConnection(rfb->port(), static_cast<int32_t>(rfb->majorVersion()),
                                 static_cast<int32_t>(rfb->minorVersion()));
        }
        break;
      case ZNetScannerService::kTypeSSH:
        info->addConnection(zString("connectionTypeSSH").get(), service->port());
        break;
      case ZNetScannerService::kTypeRDP:
        info->addConnection(zString("connectionTypeRDP").get(), service->port());
        break;
      case ZNetScannerService::kTypeAgent:
        applyTXTRecord(info.get(), service);
        info->addConnection(zString("connectionTypeCYP").get(), service->port());
        break;
      case ZNetScannerService::kTypeVELATCP:
        applyTXTRecord(info.get(), service);
        info->addCYPConnection(service->port(), true);
        tcpVELA = true;
        break;
      case ZNetScannerService::kTypeVELAUDP:
        applyTXTRecord(info.get(), service);
        udpVELAPort = service->port();
        break;
      default: break;
    }
  }
  if (udpVELAPort > 0 && !tcpVELA) info->addCYPConnection(udpVELAPort, false);
  return info;
}
