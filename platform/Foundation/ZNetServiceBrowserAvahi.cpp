#include "platform/Foundation/ZNetServiceBrowserAvahi.h"

#include <arpa/inet.h>
#include <avahi-common/address.h>
#include <avahi-common/defs.h>
#include <avahi-common/error.h>
#include <netinet/in.h>

#include <cstring>
#include <set>

#include "foundation/ZLogger.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Foundation/ZAvahiMainLoopPoll.h"

namespace {

ZClassRegistration<ZNetServiceBrowserAvahi> s_registration(ZNetServiceBrowser::kClassName);

std::string withoutTrailingDot(const ZString* text) {
  std::string value = zUTF8(text);
  if (!value.empty() && value.back() == '.') value.pop_back();
  return value;
}

std::string dotted(const char* text) {
  std::string value = text ? text : "";
  if (value.empty() || value.back() != '.') value.push_back('.');
  return value;
}

}  // namespace

// One connection to the daemon, shared by every browser and resolution
// alive; made again after the daemon went away.
class ZAvahiSession final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZAvahiSession";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZAvahiSession, ZObject>(this, name); }

  // The live session, or a new one; null when the daemon cannot be reached.
  static ZSmartPtr<ZAvahiSession> shared() {
    if (s_current && !s_current->m_failed) return ZSmartPtr<ZAvahiSession>(s_current);
    ZSmartPtr<ZAvahiSession> session(new ZAvahiSession());
    if (!session->m_client) return nullptr;
    s_current = session.get();
    return session;
  }

  AvahiClient* client() const { return m_failed ? nullptr : m_client; }

 private:
  ZAvahiSession() {
    int error = 0;
    m_client = avahi_client_new(m_poll.api(), AvahiClientFlags(0), &ZAvahiSession::stateChanged, this, &error);
    if (!m_client) {
      zLog("ZNetServiceBrowserAvahi", nullptr, 2, "the Avahi daemon cannot be reached: %s", avahi_strerror(error));
    }
  }
  ~ZAvahiSession() override {
    if (s_current == this) s_current = nullptr;
    if (m_client) avahi_client_free(m_client);
  }

  static void stateChanged(AvahiClient*, AvahiClientState state, void* userdata) {
    if (state == AVAHI_CLIENT_FAILURE) static_cast<ZAvahiSession*>(userdata)->m_failed = true;
  }

  static inline ZAvahiSession* s_current = nullptr;
  ZAvahiMainLoopPoll m_poll;
  AvahiClient* m_client = nullptr;
  bool m_failed = false;
};

// A service an Avahi browser reported, resolved through the daemon.
class ZNetServiceAvahi final : public ZNetService {
 public:
  static constexpr char kClassName[] = "ZNetServiceAvahi";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetServiceAvahi, ZNetService>(this, name); }

  ZNetServiceAvahi(ZAvahiSession* session, AvahiIfIndex interface, AvahiProtocol protocol, const char* name,
                   const char* type, const char* domain)
      : ZNetService(zString(name).get(), zString(dotted(type)).get(), zString(dotted(domain)).get()),
        m_session(session),
        m_interface(interface),
        m_protocol(protocol) {}

  void resolveWithTimeout(double seconds) override {
    stop();
    AvahiClient* client = m_session ? m_session->client() : nullptr;
    if (client) {
      m_resolver = avahi_service_resolver_new(client, m_interface, m_protocol, zUTF8(m_name.get()).c_str(),
                                              withoutTrailingDot(m_type.get()).c_str(),
                                              withoutTrailingDot(m_domain.get()).c_str(), AVAHI_PROTO_UNSPEC,
                                              AvahiLookupFlags(0), &ZNetServiceAvahi::resolverEvent, this);
    }
    m_timer = ZTimer::create(ZSelectorMethod<void(ZTimer*)>::create(this, &ZNetServiceAvahi::timedOut).get(), false,
                             nullptr, seconds);
    if (!m_resolver) finish(false);
  }

  void stop() override {
    if (m_timer) m_timer->invalidate();
    m_timer = nullptr;
    if (m_resolver) avahi_service_resolver_free(m_resolver);
    m_resolver = nullptr;
    for (AvahiRecordBrowser*& browser : m_recordBrowsers) {
      if (browser) avahi_record_browser_free(browser);
      browser = nullptr;
    }
  }

 private:
  ~ZNetServiceAvahi() override { stop(); }

  static void resolverEvent(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char*,
                            const char*, const char*, const char* host, const AvahiAddress* address, uint16_t port,
                            AvahiStringList* txt, AvahiLookupResultFlags, void* userdata) {
    auto* service = static_cast<ZNetServiceAvahi*>(userdata);
    const ZSmartPtr<ZNetServiceAvahi> held(service);
    avahi_service_resolver_free(service->m_resolver);
    service->m_resolver = nullptr;
    if (event != AVAHI_RESOLVER_FOUND || !host) {
      service->finish(false);
      return;
    }
    service->m_host = host;
    service->m_port = port;
    const size_t size = avahi_string_list_serialize(txt, nullptr, 0);
    std::vector<uint8_t> wire(size);
    avahi_string_list_serialize(txt, wire.data(), wire.size());
    service->m_txt = std::move(wire);
    if (address) service->m_resolverAddress = *address;
    service->m_haveResolverAddress = address != nullptr;
    service->browseAddresses();
  }

  // The host's A and AAAA records, each kind until the daemon has nothing
  // more for now.
  void browseAddresses() {
    AvahiClient* client = m_session ? m_session->client() : nullptr;
    const uint16_t kinds[2] = {AVAHI_DNS_TYPE_A, AVAHI_DNS_TYPE_AAAA};
    for (int index = 0; index < 2; ++index) {
      m_recordBrowsers[index] =
          client ? avahi_record_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, m_host.c_str(),
                                            AVAHI_DNS_CLASS_IN, kinds[index], AvahiLookupFlags(0),
                                            &ZNetServiceAvahi::recordEvent, this)
                 : nullptr;
      m_recordsDone[index] = m_recordBrowsers[index] == nullptr;
    }
    checkRecordsDone();
  }

  static void recordEvent(AvahiRecordBrowser* browser, AvahiIfIndex interface, AvahiProtocol, AvahiBrowserEvent event,
                          const char*, uint16_t, uint16_t type, const void* rdata, size_t size, AvahiLookupResultFlags,
                          void* userdata) {
    auto* service = static_cast<ZNetServiceAvahi*>(userdata);
    const ZSmartPtr<ZNetServiceAvahi> held(service);
    const int index = browser == service->m_recordBrowsers[0] ? 0 : 1;
    switch (event) {
      case AVAHI_BROWSER_NEW:
        if (type == AVAHI_DNS_TYPE_A && size == 4) service->addAddress(AF_INET, rdata, interface);
        if (type == AVAHI_DNS_TYPE_AAAA && size == 16) service->addAddress(AF_INET6, rdata, interface);
        break;
      case AVAHI_BROWSER_ALL_FOR_NOW:
      case AVAHI_BROWSER_FAILURE:
        service->m_recordsDone[index] = true;
        service->checkRecordsDone();
        break;
      default: break;
    }
  }

  // One socket address record per address, each seen once whatever
  // interface or protocol reported it.
  void addAddress(int family, const void* bytes, AvahiIfIndex interface) {
    const std::string key(static_cast<const char*>(bytes), family == AF_INET ? 4 : 16);
    if (!m_seen.insert(key).second) return;
    if (family == AF_INET) {
      sockaddr_in record{};
      record.sin_family = AF_INET;
      record.sin_port = htons(m_port);
      std::memcpy(&record.sin_addr, bytes, 4);
      m_records.push_back(ZData::createWithBytes(&record, sizeof(record)));
    } else {
      sockaddr_in6 record{};
      record.sin6_family = AF_INET6;
      record.sin6_port = htons(m_port);
      std::memcpy(&record.sin6_addr, bytes, 16);
      if (IN6_IS_ADDR_LINKLOCAL(&record.sin6_addr) && interface > 0) {
        record.sin6_scope_id = static_cast<uint32_t>(interface);
      }
      m_records.push_back(ZData::createWithBytes(&record, sizeof(record)));
    }
  }

  void checkRecordsDone() {
    if (!m_recordsDone[0] || !m_recordsDone[1]) return;
    // Without address records the resolver's own address stands.
    if (m_records.empty() && m_haveResolverAddress) {
      if (m_resolverAddress.proto == AVAHI_PROTO_INET) {
        addAddress(AF_INET, &m_resolverAddress.data.ipv4, AVAHI_IF_UNSPEC);
      } else {
        addAddress(AF_INET6, &m_resolverAddress.data.ipv6, AVAHI_IF_UNSPEC);
      }
    }
    finish(true);
  }

  void timedOut(ZTimer* timer) {
    if (timer != m_timer.get()) return;
    m_timer = nullptr;
    finish(false);
  }

  // Reports on a later turn: a resolution never ends inside the call that
  // began it.
  void finish(bool resolved) {
    const ZSmartPtr<ZNetServiceAvahi> held(this);
    stop();
    if (resolved) {
      m_hostName = zString(m_host);
      ZSmartPtr<ZMutableArray> addresses = ZMutableArray::create();
      for (const ZSmartPtr<ZData>& record : m_records) addresses->addObject(record);
      m_addresses = addresses;
      m_txtRecord = ZData::createWithBytes(m_txt.data(), m_txt.size());
    }
    const uint64_t generation = ++m_generation;
    ZRunLoop::perform(ZSelectorMethod<void()>::createPlatform(this,
                                                              [held, resolved, generation] {
                                                                ZNetServiceDelegate* delegate = held->delegate();
                                                                if (!delegate || generation != held->m_generation)
                                                                  return;
                                                                if (resolved) {
                                                                  delegate->serviceResolved(held.get());
                                                                } else {
                                                                  delegate->serviceNotResolved(held.get());
                                                                }
                                                              })
                          .get(),
                      nullptr);
  }

  const ZSmartPtr<ZAvahiSession> m_session;
  const AvahiIfIndex m_interface;
  const AvahiProtocol m_protocol;
  AvahiServiceResolver* m_resolver = nullptr;
  AvahiRecordBrowser* m_recordBrowsers[2] = {nullptr, nullptr};
  bool m_recordsDone[2] = {false, false};
  ZSmartPtr<ZTimer> m_timer;
  std::string m_host;
  uint16_t m_port = 0;
  std::vector<uint8_t> m_txt;
  AvahiAddress m_resolverAddress{};
  bool m_haveResolverAddress = false;
  std::set<std::string> m_seen;
  std::vector<ZSmartPtr<ZData>> m_records;
  uint64_t m_generation = 0;
};

ZNetServiceBrowserAvahi::~ZNetServiceBrowserAvahi() { stop(); }

void ZNetServiceBrowserAvahi::searchForBrowsableDomains() {
  if (m_stopped || m_domainBrowser || m_serviceBrowser) return;
  const ZSmartPtr<ZNetServiceBrowserAvahi> held(this);
  ZRunLoop::perform(
      ZSelectorMethod<void()>::createPlatform(this, [held] { held->reportDomain(kLocalDomain, true); }).get(), nullptr);
  m_session = ZAvahiSession::shared();
  AvahiClient* client = m_session ? m_session->client() : nullptr;
  if (!client) return;
  m_domainBrowser =
      avahi_domain_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, nullptr, AVAHI_DOMAIN_BROWSER_BROWSE,
                               AvahiLookupFlags(0), &ZNetServiceBrowserAvahi::domainEvent, this);
}

void ZNetServiceBrowserAvahi::searchForServicesOfType(const ZString* type, const ZString* domain) {
  if (m_stopped || m_domainBrowser || m_serviceBrowser) return;
  m_session = ZAvahiSession::shared();
  AvahiClient* client = m_session ? m_session->client() : nullptr;
  if (!client) return;
  m_serviceBrowser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                               withoutTrailingDot(type).c_str(), withoutTrailingDot(domain).c_str(),
                                               AvahiLookupFlags(0), &ZNetServiceBrowserAvahi::serviceEvent, this);
}

void ZNetServiceBrowserAvahi::stop() {
  m_stopped = true;
  if (m_domainBrowser) avahi_domain_browser_free(m_domainBrowser);
  m_domainBrowser = nullptr;
  if (m_serviceBrowser) avahi_service_browser_free(m_serviceBrowser);
  m_serviceBrowser = nullptr;
  for (auto& [key, found] : m_services) found.service->stop();
  m_services.clear();
  m_domains.clear();
}

void ZNetServiceBrowserAvahi::domainEvent(AvahiDomainBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                                          const char* domain, AvahiLookupResultFlags, void* userdata) {
  auto* browser = static_cast<ZNetServiceBrowserAvahi*>(userdata);
  if (!domain || (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)) return;
  const std::string name = dotted(domain);
  // "local." is reported once, from the start, and stays.
  if (name == kLocalDomain) return;
  int& reports = browser->m_domains[name];
  if (event == AVAHI_BROWSER_NEW) {
    if (reports++ == 0) browser->reportDomain(name, true);
  } else if (reports > 0 && --reports == 0) {
    browser->m_domains.erase(name);
    browser->reportDomain(name, false);
  }
}

void ZNetServiceBrowserAvahi::reportDomain(const std::string& domain, bool found) {
  if (m_stopped || !m_delegate) return;
  const ZSmartPtr<ZNetServiceBrowserAvahi> held(this);
  ZSmartPtr<ZString> text = zString(domain);
  if (found) {
    m_delegate->browserFoundDomain(this, text.get(), false);
  } else {
    m_delegate->browserRemovedDomain(this, text.get(), false);
  }
}

void ZNetServiceBrowserAvahi::serviceEvent(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                                           AvahiBrowserEvent event, const char* name, const char* type,
                                           const char* domain, AvahiLookupResultFlags, void* userdata) {
  auto* browser = static_cast<ZNetServiceBrowserAvahi*>(userdata);
  if (!name || !type || !domain || (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)) return;
  const ZSmartPtr<ZNetServiceBrowserAvahi> held(browser);
  const auto key = std::make_tuple(std::string(name), dotted(type), dotted(domain));
  if (event == AVAHI_BROWSER_NEW) {
    Found& found = browser->m_services[key];
    if (found.reports++ > 0) return;
    found.service =
        ZSmartPtr<ZNetService>(new ZNetServiceAvahi(browser->m_session.get(), interface, protocol, name, type, domain));
    const ZSmartPtr<ZNetService> service = found.service;
    if (browser->m_delegate) browser->m_delegate->browserFoundService(browser, service.get(), false);
    return;
  }
  auto found = browser->m_services.find(key);
  if (found == browser->m_services.end() || --found->second.reports > 0) return;
  const ZSmartPtr<ZNetService> service = found->second.service;
  browser->m_services.erase(found);
  service->stop();
  if (browser->m_delegate) browser->m_delegate->browserRemovedService(browser, service.get(), false);
}
