#pragma once
// The cloud account's web page: the service's start page for the current
// session, which Refresh loads again (the session, and so the address, may
// have changed since). Nothing draws web pages here, so the screen carries
// the address it shows and how many times it loaded it.

#include <cstdint>

#include "app/serverlist/CYServerList.h"
#include "foundation/ZURL.h"
#include "platform/UIKit/UIViewController.h"

class CYInetController final : public UIViewController {
 public:
  static constexpr char kClassName[] = "CYInetController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYInetController, UIViewController>(this, name); }

  static ZSmartPtr<CYInetController> create(CYServerList* serverList);

  void viewDidLoad() override;
  // Loads the page again, from the address the account session gives now.
  void refreshClicked();

  // Null while the account session knows no start page.
  ZSmartPtr<ZURL> URL() const { return m_url; }
  int64_t loads() const { return m_loads; }

 private:
  explicit CYInetController(CYServerList* serverList);
  void load();

  const ZSmartPtr<CYServerList> m_serverList;
  ZSmartPtr<ZURL> m_url;
  int64_t m_loads = 0;
};
