#include "app/discovery/ZNetScannerBonjourAvahi.h"

#include <memory>
#include <string>
#include <vector>

#include "app/discovery/ZNetScannerServer.h"
#include "app/discovery/ZNetScannerService.h"
#include "app/settings/CYRecordDomains.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketEndpoint.h"

namespace {

ZClassRegistration<ZNetScannerBonjourAvahi> s_registration(ZNetScannerBonjour::kClassName);

}  // namespace

// What the platform's delegate object does elsewhere: one browser for the
// domains, one per (type, domain), every found service resolved once.
class ZNetScannerBonjourAvahi::Browser final : public ZNetServiceBrowserDelegate, public ZNetServiceDelegate {
 public:
  explicit Browser(ZNetScannerBonjourAvahi* scanner) : m_scanner(scanner) {}
  ~Browser() { stop(); }

  void start(const ZArray* types) {
    stop();
    m_domainBrowser = ZNetServiceBrowser::create();
    if (m_domainBrowser) {
      m_domainBrowser->setDelegate(this);
      m_domainBrowser->searchForBrowsableDomains();
    }
    m_types = types ? ZArray::createWithArray(types) : ZArray::create();
    m_started = true;
  }

  bool isScanning() const { return m_started; }

  void stop() {
    if (!m_started) return;
    if (const ZSmartPtr<ZNetServiceBrowser> domains = std::move(m_domainBrowser)) {
      domains->stop();
      domains->setDelegate(nullptr);
    }
    for (const auto& [key, browser] : m_browsers) {
      browser->setDelegate(nullptr);
      browser->stop();
    }
    for (const ZSmartPtr<ZNetService>& service : m_found) service->setDelegate(nullptr);
    for (const ZSmartPtr<ZNetService>& service : m_resolving) {
      service->setDelegate(nullptr);
      service->stop();
    }
    m_found.clear();
    m_resolving.clear();
    m_browsers.clear();
    m_started = false;
  }

  ZSmartPtr<ZArray> lastServers() const { return m_serviceList; }

  void browserFoundDomain(ZNetServiceBrowser*, ZString* domain, bool) override {
    for (uint64_t index = 0; index < m_types->count(); ++index) {
      auto* type = zCastBorrowed<ZString>(m_types->objectAtIndexNoRetain(index));
      if (!type) continue;
      const std::string key = zUTF8(type) + "!" + zUTF8(domain);
      if (findBrowser(key)) continue;
      ZSmartPtr<ZNetServiceBrowser> browser = ZNetServiceBrowser::create();
      if (!browser) continue;
      m_browsers.emplace_back(key, browser);
      browser->setDelegate(this);
      browser->searchForServicesOfType(type, domain);
    }
  }

  void browserRemovedDomain(ZNetServiceBrowser*, ZString* domain, bool) override {
    const std::string suffix = zUTF8(domain);
    std::vector<std::pair<std::string, ZSmartPtr<ZNetServiceBrowser>>> kept;
    for (auto& [key, browser] : m_browsers) {
      if (key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0) {
        browser->setDelegate(nullptr);
        browser->stop();
      } else {
        kept.emplace_back(key, browser);
      }
    }
    m_browsers = std::move(kept);
  }

  void browserFoundService(ZNetServiceBrowser*, ZNetService* service, bool) override {
    m_found.emplace_back(service);
    service->setDelegate(this);
    m_resolving.emplace_back(service);
    service->resolveWithTimeout(kResolveTimeout);
  }

  // A service that goes while its resolution is pending stops resolving and
  // leaves the pending set too: otherwise it would hold the set open, and no
  // resolution would report a list again until the next start.
  void browserRemovedService(ZNetServiceBrowser*, ZNetService* service, bool moreComing) override {
    const ZSmartPtr<ZNetService> held(service);
    const ZSmartPtr<ZNetService> found = take(m_found, service);
    if (found) found->setDelegate(nullptr);
    service->setDelegate(nullptr);
    bool resolvingEmptied = false;
    if (const ZSmartPtr<ZNetService> pending = take(m_resolving, service)) {
      pending->setDelegate(nullptr);
      pending->stop();
      resolvingEmptied = m_resolving.empty();
    }
    if (!moreComing || resolvingEmptied) updateServiceList();
  }

  void serviceResolved(ZNetService* service) override { resolutionEnded(service); }
  void serviceNotResolved(ZNetService* service) override { resolutionEnded(service); }

 private:
  ZNetServiceBrowser* findBrowser(const std::string& key) const {
    for (const auto& [each, browser] : m_browsers) {
      if (each == key) return browser.get();
    }
    return nullptr;
  }

  // Removes the first element equal to the service; what it removed.
  static ZSmartPtr<ZNetService> take(std::vector<ZSmartPtr<ZNetService>>& list, ZNetService* service) {
    for (auto at = list.begin(); at != list.end(); ++at) {
      if ((*at)->isEqual(service)) {
        ZSmartPtr<ZNetService> taken = *at;
        list.erase(at);
        return taken;
      }
    }
    return nullptr;
  }

  void resolutionEnded(ZNetService* service) {
    const ZSmartPtr<ZNetService> held(service);
    service->setDelegate(nullptr);
    if (!take(m_resolving, service)) return;
    if (m_resolving.empty()) updateServiceList();
  }

  void updateServiceList() {
    ZSmartPtr<ZMutableArray> servers = ZMutableArray::create();
    for (const ZSmartPtr<ZNetService>& service : m_found) addService(servers.get(), service.get());
    const ZSmartPtr<ZNetScannerBonjourAvahi> scanner(m_scanner);
    m_serviceList = servers;
    m_scanner->report(servers.get());
  }

  static void addService(ZMutableArray* servers, ZNetService* service) {
    ZSmartPtr<ZString> name = service->hostName();
    if (!name) return;
    ZSmartPtr<ZMutableDictionary> txt;
    if (const ZSmartPtr<ZData> data = service->txtRecordData()) {
      txt = parseTXTRecord(static_cast<const uint8_t*>(data->bytes()), data->length());
    }
    int64_t port = ZNetScannerService::kNoPort;
    ZSmartPtr<ZMutableArray> addresses = ZMutableArray::create();
    ZSmartPtr<ZString> uid = txt ? txt->stringForKey(zString("uid").get()) : nullptr;
    if (uid) {
      // A computer of the cloud account announcing itself: reached by its
      // id, never by the addresses it announces.
      name = zString(zUTF8(uid.get()) + zUTF8(CYRecordDomains::cloudDomainSuffix().get()));
    } else {
      walkAddresses(service->addresses().get(), addresses.get(), &port);
    }
    ZNetScannerServer* server = findServer(servers, name.get());
    if (!server) {
      ZSmartPtr<ZNetScannerServer> created = ZNetScannerServer::createWithString(name.get());
      if (addresses->count() > 0) created->setAddresses(addresses.get());
      servers->addObject(created);
      server = created.get();
    }
    const int32_t code = serviceTypeCode(service->type().get());
    if (code == kUnknownType) return;
    ZSmartPtr<ZNetScannerService> record = server->findService(static_cast<uint32_t>(code), port);
    if (!record) {
      record = ZNetScannerService::create(static_cast<uint32_t>(code), port, true, 0, 0);
      server->addService(record.get());
    }
    record->setBonjourName(service->name().get());
    record->setBonjourDomain(service->domain().get());
    record->setBonjourType(service->type().get());
    if (txt) record->setTXTRecord(txt.get());
  }

  // IPv4 addresses in order; the last IPv6 one only when there is no IPv4
  // one. The port is that of the last address walked.
  static void walkAddresses(const ZArray* records, ZMutableArray* addresses, int64_t* port) {
    ZSmartPtr<ZSocketAddress> ipv6;
    for (uint64_t index = 0; records && index < records->count(); ++index) {
      const ZSmartPtr<ZSocketEndpoint> endpoint =
          ZSocketEndpoint::createWithSockaddrData(zCastBorrowed<ZData>(records->objectAtIndexNoRetain(index)));
      if (!endpoint || !endpoint->address()) continue;
      const int32_t family = endpoint->address()->family();
      if (family == kZSocketFamilyIPv4) {
        addresses->addObject(endpoint->address());
      } else if (family == kZSocketFamilyIPv6) {
        ipv6.reset(endpoint->address());
      } else {
        continue;
      }
      *port = endpoint->port();
    }
    if (addresses->count() == 0 && ipv6) addresses->addObject(ipv6.get());
  }

  static ZNetScannerServer* findServer(const ZArray* servers, const ZString* name) {
    for (uint64_t index = 0; index < servers->count(); ++index) {
      auto* server = zCastBorrowed<ZNetScannerServer>(servers->objectAtIndexNoRetain(index));
      const ZSmartPtr<ZString> own = server ? server->name() : nullptr;
      if (own && own->isEqual(name)) return server;
    }
    return nullptr;
  }

  ZNetScannerBonjourAvahi* const m_scanner;
  ZSmartPtr<ZNetServiceBrowser> m_domainBrowser;
  std::vector<std::pair<std::string, ZSmartPtr<ZNetServiceBrowser>>> m_browsers;
  ZSmartPtr<ZArray> m_types;
  std::vector<ZSmartPtr<ZNetService>> m_found;
  std::vector<ZSmartPtr<ZNetService>> m_resolving;
  ZSmartPtr<ZArray> m_serviceList;
  bool m_started = false;
};

void* ZNetScannerBonjourAvahi::castTo(ZClassName name) {
  return zCastChain<ZNetScannerBonjourAvahi, ZNetScannerBonjour>(this, name);
}

ZNetScannerBonjourAvahi::ZNetScannerBonjourAvahi() : m_browser(std::make_unique<Browser>(this)) {}

ZNetScannerBonjourAvahi::~ZNetScannerBonjourAvahi() { m_browser->stop(); }

void ZNetScannerBonjourAvahi::start() { m_browser->start(m_serviceTypes.get()); }

bool ZNetScannerBonjourAvahi::isScanning() const { return m_browser->isScanning(); }

void ZNetScannerBonjourAvahi::stop() { m_browser->stop(); }

ZSmartPtr<ZArray> ZNetScannerBonjourAvahi::lastServers() const { return m_browser->lastServers(); }
