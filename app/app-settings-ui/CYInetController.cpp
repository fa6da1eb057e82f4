#include "app/app-settings-ui/CYInetController.h"

#include "app/discovery/CYNetScannerInet.h"
#include "platform/UIKit/UIBarButtonItem.h"
#include "platform/UIKit/UINavigationItem.h"

ZSmartPtr<CYInetController> CYInetController::create(CYServerList* serverList) {
  return ZSmartPtr<CYInetController>(new CYInetController(serverList));
}

CYInetController::CYInetController(CYServerList* serverList) : m_serverList(serverList) {
  navigationItem()->setRightBarButtonItem(
      UIBarButtonItem::createWithTitle(ZString::localized("Refresh", "").get(), kUIBarButtonItemStylePlain,
                                       UITargetAction::make(this, &CYInetController::refreshClicked, "refreshClicked"))
          .get());
}

void CYInetController::viewDidLoad() {
  UIViewController::viewDidLoad();
  load();
}

void CYInetController::refreshClicked() { load(); }

void CYInetController::load() {
  const ZSmartPtr<CYNetScannerInet> account = m_serverList ? m_serverList->cloudScanner() : nullptr;
  const ZSmartPtr<ZString> address = account ? account->startPageURL(nullptr) : nullptr;
  m_url = address ? ZURL::createWithString(address.get()) : nullptr;
  if (m_url) ++m_loads;
}
