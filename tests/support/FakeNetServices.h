#pragma once
// A scripted service-discovery network in place of the system's service
// browser: a test announces domains and services (with host, addresses and
// TXT record) and takes them back, and every browser made through the class
// registry reports what it sees, as the system's does: later, on the main
// loop, never inside the call that caused it, nothing after stop or once its
// delegate is cleared. A service resolves, fails at once, or never answers
// (its resolution then ends at its time limit, on the main loop's clock).
//
// Register it ahead of the system's browser in a test program:
//   ZClassRegistration<test_doubles::FakeNetServiceBrowser> s(ZNetServiceBrowser::kClassName, 0);

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/ZRunLoop.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZTimer.h"
#include "platform/Foundation/ZNetServiceBrowser.h"

namespace test_doubles {

struct Announcement {
  std::string name;
  std::string type;    // dotted: "_rfb._tcp."
  std::string domain;  // dotted: "local."
  std::string host;
  uint16_t port = 0;
  std::vector<std::string> addresses;  // numeric texts, in the order resolved
  std::vector<uint8_t> txt;            // wire form; empty: no TXT record
  enum class Outcome { kResolves, kFails, kSilent } outcome = Outcome::kResolves;
};

class FakeNetServiceBrowser;

// The network every fake browser sees; the test's to script.
class FakeNetwork {
 public:
  static FakeNetwork& shared() {
    static FakeNetwork network;
    return network;
  }

  // Back to one domain, "local.", and no services.
  void reset() {
    m_domains = {"local."};
    m_services.clear();
    m_resolutions = 0;
  }
  void addDomain(const std::string& domain);
  void removeDomain(const std::string& domain);
  void publish(const Announcement& announcement);
  void unpublish(const std::string& name, const std::string& type, const std::string& domain);

  const std::vector<std::string>& domains() const { return m_domains; }
  const std::vector<Announcement>& services() const { return m_services; }
  const Announcement* find(const std::string& name, const std::string& type, const std::string& domain) const {
    for (const Announcement& each : m_services) {
      if (each.name == name && each.type == type && each.domain == domain) return &each;
    }
    return nullptr;
  }
  int resolutions() const { return m_resolutions; }
  void noteResolution() { ++m_resolutions; }
  // Browsers alive, searching or not.
  std::vector<FakeNetServiceBrowser*>& browsers() { return m_browsers; }

 private:
  FakeNetwork() { reset(); }

  std::vector<std::string> m_domains;
  std::vector<Announcement> m_services;
  std::vector<FakeNetServiceBrowser*> m_browsers;
  int m_resolutions = 0;
};

class FakeNetService final : public ZNetService {
 public:
  static constexpr char kClassName[] = "FakeNetService";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FakeNetService, ZNetService>(this, name); }

  static ZSmartPtr<FakeNetService> create(const Announcement& announcement) {
    return ZSmartPtr<FakeNetService>(new FakeNetService(announcement));
  }

  void resolveWithTimeout(double seconds) override {
    stop();
    FakeNetwork::shared().noteResolution();
    const uint64_t generation = ++m_generation;
    const ZSmartPtr<FakeNetService> held(this);
    const Announcement* current =
        FakeNetwork::shared().find(zUTF8(m_name.get()), zUTF8(m_type.get()), zUTF8(m_domain.get()));
    if (current && current->outcome == Announcement::Outcome::kSilent) {
      m_timer = ZTimer::create(ZSelectorMethod<void(ZTimer*)>::createPlatform(
                                   this, [held, generation](ZTimer*) { held->report(false, generation); })
                                   .get(),
                               false, nullptr, seconds);
      return;
    }
    const bool resolves = current && current->outcome == Announcement::Outcome::kResolves;
    if (resolves) take(*current);
    ZRunLoop::perform(ZSelectorMethod<void()>::createPlatform(
                          this, [held, resolves, generation] { held->report(resolves, generation); })
                          .get(),
                      nullptr);
  }

  void stop() override {
    ++m_generation;
    if (m_timer) m_timer->invalidate();
    m_timer = nullptr;
  }

 private:
  explicit FakeNetService(const Announcement& announcement)
      : ZNetService(zString(announcement.name).get(), zString(announcement.type).get(),
                    zString(announcement.domain).get()) {}

  void take(const Announcement& announcement) {
    m_hostName = zString(announcement.host);
    ZSmartPtr<ZMutableArray> addresses = ZMutableArray::create();
    for (const std::string& text : announcement.addresses) {
      sockaddr_in v4{};
      sockaddr_in6 v6{};
      if (inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(announcement.port);
        addresses->addObject(ZData::createWithBytes(&v4, sizeof(v4)));
      } else if (inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(announcement.port);
        addresses->addObject(ZData::createWithBytes(&v6, sizeof(v6)));
      }
    }
    m_addresses = addresses;
    m_txtRecord =
        announcement.txt.empty() ? nullptr : ZData::createWithBytes(announcement.txt.data(), announcement.txt.size());
  }

  void report(bool resolved, uint64_t generation) {
    if (generation != m_generation || !m_delegate) return;
    m_timer = nullptr;
    if (resolved) {
      m_delegate->serviceResolved(this);
    } else {
      m_delegate->serviceNotResolved(this);
    }
  }

  ZSmartPtr<ZTimer> m_timer;
  uint64_t m_generation = 0;
};

class FakeNetServiceBrowser final : public ZNetServiceBrowser {
 public:
  static constexpr char kClassName[] = "FakeNetServiceBrowser";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FakeNetServiceBrowser, ZNetServiceBrowser>(this, name); }

  FakeNetServiceBrowser() { FakeNetwork::shared().browsers().push_back(this); }

  void searchForBrowsableDomains() override {
    m_kind = Kind::kDomains;
    for (const std::string& domain : FakeNetwork::shared().domains()) post(domain, nullptr, true);
  }
  void searchForServicesOfType(const ZString* type, const ZString* domain) override {
    m_kind = Kind::kServices;
    m_type = dotted(zUTF8(type));
    m_domain = dotted(zUTF8(domain));
    for (const Announcement& each : FakeNetwork::shared().services()) {
      if (each.type == m_type && each.domain == m_domain) post("", &each, true);
    }
  }
  void stop() override {
    m_kind = Kind::kNone;
    ++m_generation;
  }

  bool searchesDomains() const { return m_kind == Kind::kDomains; }
  bool searches(const std::string& type, const std::string& domain) const {
    return m_kind == Kind::kServices && m_type == type && m_domain == domain;
  }

  // What the network tells its browsers.
  void domainChanged(const std::string& domain, bool found) {
    if (m_kind == Kind::kDomains) post(domain, nullptr, found);
  }
  void serviceChanged(const Announcement& announcement, bool found) {
    if (searches(announcement.type, announcement.domain)) post("", &announcement, found);
  }

 private:
  enum class Kind { kNone, kDomains, kServices };

  // The system's browser takes type and domain texts with or without their
  // trailing dot.
  static std::string dotted(std::string text) {
    if (text.empty() || text.back() != '.') text.push_back('.');
    return text;
  }

  ~FakeNetServiceBrowser() override {
    auto& all = FakeNetwork::shared().browsers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
  }

  void post(const std::string& domain, const Announcement* announcement, bool found) {
    const ZSmartPtr<FakeNetServiceBrowser> held(this);
    const uint64_t generation = m_generation;
    ZSmartPtr<ZNetService> service = announcement ? FakeNetService::create(*announcement) : nullptr;
    ZRunLoop::perform(ZSelectorMethod<void()>::createPlatform(this,
                                                              [held, generation, domain, service, found] {
                                                                held->deliver(generation, domain, service.get(), found);
                                                              })
                          .get(),
                      nullptr);
  }

  void deliver(uint64_t generation, const std::string& domain, ZNetService* service, bool found) {
    if (generation != m_generation || !m_delegate) return;
    if (service) {
      if (found) {
        m_delegate->browserFoundService(this, service, false);
      } else {
        m_delegate->browserRemovedService(this, service, false);
      }
      return;
    }
    ZSmartPtr<ZString> text = zString(domain);
    if (found) {
      m_delegate->browserFoundDomain(this, text.get(), false);
    } else {
      m_delegate->browserRemovedDomain(this, text.get(), false);
    }
  }

  Kind m_kind = Kind::kNone;
  std::string m_type;
  std::string m_domain;
  uint64_t m_generation = 0;
};

inline void FakeNetwork::addDomain(const std::string& domain) {
  m_domains.push_back(domain);
  for (FakeNetServiceBrowser* browser : std::vector<FakeNetServiceBrowser*>(m_browsers))
    browser->domainChanged(domain, true);
}

inline void FakeNetwork::removeDomain(const std::string& domain) {
  m_domains.erase(std::remove(m_domains.begin(), m_domains.end(), domain), m_domains.end());
  for (FakeNetServiceBrowser* browser : std::vector<FakeNetServiceBrowser*>(m_browsers))
    browser->domainChanged(domain, false);
}

inline void FakeNetwork::publish(const Announcement& announcement) {
  m_services.push_back(announcement);
  for (FakeNetServiceBrowser* browser : std::vector<FakeNetServiceBrowser*>(m_browsers))
    browser->serviceChanged(announcement, true);
}

inline void FakeNetwork::unpublish(const std::string& name, const std::string& type, const std::string& domain) {
  const Announcement* found = find(name, type, domain);
  if (!found) return;
  const Announcement gone = *found;
  m_services.erase(m_services.begin() + (found - m_services.data()));
  for (FakeNetServiceBrowser* browser : std::vector<FakeNetServiceBrowser*>(m_browsers))
    browser->serviceChanged(gone, false);
}

}  // namespace test_doubles
