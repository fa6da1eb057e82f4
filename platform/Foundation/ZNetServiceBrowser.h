#pragma once
// DNS service discovery as the platform's service browser offers it: a
// browser searches for the browsable domains or for the services of one type
// in one domain, and reports what appears and goes to its delegate; a service
// it reports can be resolved to its host name, addresses and TXT record.
//
// Type and domain texts carry their trailing dot ("_rfb._tcp.", "local."),
// host names do not. Reports reach the delegates on the main thread, later,
// never inside the call that caused them, and none arrives after stop or
// after the delegate was cleared. Delegates are not retained.
//
// Created through the class registry by this class's name, so a test puts a
// scripted browser in place of the system's.

#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

class ZNetService;
class ZNetServiceBrowser;

class ZNetServiceBrowserDelegate {
 public:
  virtual void browserFoundDomain(ZNetServiceBrowser* browser, ZString* domain, bool moreComing) = 0;
  virtual void browserRemovedDomain(ZNetServiceBrowser* browser, ZString* domain, bool moreComing) = 0;
  virtual void browserFoundService(ZNetServiceBrowser* browser, ZNetService* service, bool moreComing) = 0;
  virtual void browserRemovedService(ZNetServiceBrowser* browser, ZNetService* service, bool moreComing) = 0;

 protected:
  ~ZNetServiceBrowserDelegate() = default;
};

class ZNetServiceDelegate {
 public:
  virtual void serviceResolved(ZNetService* service) = 0;
  virtual void serviceNotResolved(ZNetService* service) = 0;

 protected:
  ~ZNetServiceDelegate() = default;
};

// One announced service. Two records are equal when name, type and domain
// are: a removal may come with another object than the one found.
class ZNetService : public ZObject {
 public:
  static constexpr char kClassName[] = "ZNetService";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetService, ZObject>(this, name); }

  ZSmartPtr<ZString> name() const { return m_name; }
  ZSmartPtr<ZString> type() const { return m_type; }
  ZSmartPtr<ZString> domain() const { return m_domain; }
  // Known once a resolution succeeded; null before.
  ZSmartPtr<ZString> hostName() const { return m_hostName; }
  // ZData objects, each a socket address record with the service's port.
  ZSmartPtr<ZArray> addresses() const { return m_addresses; }
  // The TXT record in wire form, or null.
  ZSmartPtr<ZData> txtRecordData() const { return m_txtRecord; }

  void setDelegate(ZNetServiceDelegate* delegate) { m_delegate = delegate; }
  ZNetServiceDelegate* delegate() const { return m_delegate; }
  // Resolves once, giving up after that many seconds (the delegate then
  // hears serviceNotResolved).
  virtual void resolveWithTimeout(double seconds) = 0;
  // Ends a pending resolution without a report.
  virtual void stop() = 0;

  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override;

 protected:
  ZNetService(const ZString* name, const ZString* type, const ZString* domain);
  ~ZNetService() override = default;

  const ZSmartPtr<ZString> m_name;
  const ZSmartPtr<ZString> m_type;
  const ZSmartPtr<ZString> m_domain;
  ZSmartPtr<ZString> m_hostName;
  ZSmartPtr<ZArray> m_addresses;
  ZSmartPtr<ZData> m_txtRecord;
  ZNetServiceDelegate* m_delegate = nullptr;
};

class ZNetServiceBrowser : public ZObject {
 public:
  static constexpr char kClassName[] = "ZNetServiceBrowser";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetServiceBrowser, ZObject>(this, name); }

  // A new browser of the first registered implementation, or null.
  static ZSmartPtr<ZNetServiceBrowser> create() {
    return ZClassFactory::shared()->createInstanceOf<ZNetServiceBrowser>();
  }

  void setDelegate(ZNetServiceBrowserDelegate* delegate) { m_delegate = delegate; }
  ZNetServiceBrowserDelegate* delegate() const { return m_delegate; }
  // One search per browser: the domains, or the services of a type in a
  // domain. A browser that cannot search reports nothing.
  virtual void searchForBrowsableDomains() = 0;
  virtual void searchForServicesOfType(const ZString* type, const ZString* domain) = 0;
  virtual void stop() = 0;

 protected:
  ZNetServiceBrowser() = default;
  ~ZNetServiceBrowser() override = default;

  ZNetServiceBrowserDelegate* m_delegate = nullptr;
};
