#pragma once
// The service browser over avahi-daemon, reached on the system bus through
// the Avahi client library and driven from the main loop.
//
// Avahi differs from the browser the callers expect in three ways, which
// this layer hides: its domain browser never reports "local.", so that
// domain is reported first; it reports a service once per interface and
// protocol, so a service is found at its first report and removed at its
// last; and its resolver gives one address, so the host's address records
// are collected as well, until the daemon has nothing more for now or the
// time limit ends the resolution.
//
// When the daemon cannot be reached a browser reports nothing, as a
// browser on a network without announcements does.

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/ZTimer.h"
#include "platform/Foundation/ZNetServiceBrowser.h"

class ZAvahiSession;

class ZNetServiceBrowserAvahi final : public ZNetServiceBrowser {
 public:
  static constexpr char kClassName[] = "ZNetServiceBrowserAvahi";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetServiceBrowserAvahi, ZNetServiceBrowser>(this, name); }

  // The domain reported before any other.
  static constexpr char kLocalDomain[] = "local.";

  ZNetServiceBrowserAvahi() = default;

  void searchForBrowsableDomains() override;
  void searchForServicesOfType(const ZString* type, const ZString* domain) override;
  void stop() override;

 private:
  ~ZNetServiceBrowserAvahi() override;

  static void domainEvent(AvahiDomainBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event, const char* domain,
                          AvahiLookupResultFlags, void* userdata);
  static void serviceEvent(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                           AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                           AvahiLookupResultFlags, void* userdata);
  void reportDomain(const std::string& domain, bool found);

  ZSmartPtr<ZAvahiSession> m_session;
  AvahiDomainBrowser* m_domainBrowser = nullptr;
  AvahiServiceBrowser* m_serviceBrowser = nullptr;
  bool m_stopped = false;
  // How many interface and protocol pairs report each domain or service.
  std::map<std::string, int> m_domains;
  struct Found {
    int reports = 0;
    ZSmartPtr<ZNetService> service;
  };
  std::map<std::tuple<std::string, std::string, std::string>, Found> m_services;
};
