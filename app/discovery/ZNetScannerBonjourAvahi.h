#pragma once
// The Bonjour scanner over the system's service browser (Avahi here): it
// searches every browsable domain for the configured types, resolves each
// service it finds (10 seconds at most) and reports one record per host.
//
// The browsing is done by a delegate object the scanner owns; the delegate
// refers back by a plain pointer, and destroying the scanner stops all
// browsing first, so no report reaches a destroyed scanner. Main thread
// only: the browsers report there.

#include <memory>

#include "app/discovery/ZNetScannerBonjour.h"
#include "foundation/ZDictionary.h"
#include "platform/Foundation/ZNetServiceBrowser.h"

class ZNetScannerServer;

class ZNetScannerBonjourAvahi final : public ZNetScannerBonjour {
 public:
  static constexpr char kClassName[] = "ZNetScannerBonjourAvahi";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override;

  // How long a resolution may take.
  static constexpr double kResolveTimeout = 10.0;

  ZNetScannerBonjourAvahi();

  bool isAvailable() const override { return true; }
  void start() override;
  bool isScanning() const override;
  void stop() override;
  // The union restarts Bonjour with start instead.
  void refresh() override {}

  // The last list reported, or null.
  ZSmartPtr<ZArray> lastServers() const;

 private:
  class Browser;
  ~ZNetScannerBonjourAvahi() override;

  void report(ZArray* servers) { reportServers(servers); }

  std::unique_ptr<Browser> m_browser;
};
