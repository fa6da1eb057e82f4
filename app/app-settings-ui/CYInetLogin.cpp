#include "app/app-settings-ui/CYInetLogin.h"

#include "app/app-settings-ui/CYCloudLoginRedirect.h"
#include "app/discovery/CYNetScannerInet.h"
#include "app/serverlist/MCYGSSession.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UIBarButtonItem.h"
#include "platform/UIKit/UINavigationController.h"
#include "platform/UIKit/UINavigationItem.h"

namespace {

ZSmartPtr<ZString> localized(const char* text) { return ZString::localized(text, ""); }

// A reply's value of the key when it is a non-empty text.
ZSmartPtr<ZString> textFor(const ZDictionary* reply, const char* key) {
  ZSmartPtr<ZString> value = zCast<ZString>(reply->objectForKey(zString(key).get()));
  return value && value->length() > 0 ? value : nullptr;
}

// "status" 0: a number, or the text "0" a redirect's parameters carry.
bool isStatusZero(const ZDictionary* reply) {
  const ZSmartPtr<ZObject> status = reply->objectForKey(zString("status").get());
  if (const ZNumber* number = zCastBorrowed<ZNumber>(status.get())) return number->doubleValue() == 0;
  const ZString* text = zCastBorrowed<ZString>(status.get());
  return text && zUTF8(text) == "0";
}

}  // namespace

ZSmartPtr<CYInetLoginPage> CYInetLoginPage::create(ZURL* url) {
  return ZSmartPtr<CYInetLoginPage>(new CYInetLoginPage(url));
}

CYInetLoginPage::CYInetLoginPage(ZURL* url) : m_url(url) {
  setTitle(localized("Log In").get());
  navigationItem()->setLeftBarButtonItem(
      UIBarButtonItem::createWithSystemItem(
          kUIBarButtonSystemItemCancel, UITargetAction::make(this, &CYInetLoginPage::cancelClicked, "cancelClicked"))
          .get());
}

void CYInetLoginPage::cancelClicked() {
  CYCloudLoginRedirect::cancel();
  dismissViewControllerAnimated(true, nullptr);
}

ZSmartPtr<CYInetLogin> CYInetLogin::create(CYServerList* serverList) {
  return ZSmartPtr<CYInetLogin>(new CYInetLogin(serverList));
}

CYInetLogin::CYInetLogin(CYServerList* serverList) : m_serverList(serverList) {}

ZSmartPtr<ZURL> CYInetLogin::loginPageURL() {
  const ZSmartPtr<CYNetScannerInet> account = m_serverList ? m_serverList->cloudScanner() : nullptr;
  if (!account) return nullptr;
  const std::string state = CYCloudLoginRedirect::begin();
  // Without the value no redirect could be taken: no page then.
  if (state.empty()) return nullptr;
  const ZSmartPtr<ZDictionary> extras =
      ZDictionary::createWithObjectForKey(zString(state).get(), zString(CYCloudLoginRedirect::kStateKey).get());
  const ZSmartPtr<ZString> address = account->authorizeURL(extras.get());
  ZSmartPtr<ZURL> url = address ? ZURL::createWithString(address.get()) : nullptr;
  if (!url) CYCloudLoginRedirect::cancel();
  return url;
}

void CYInetLogin::presentCloudLogin(UIViewController* presenter) {
  if (!presenter || m_page.lock()) return;
  const ZSmartPtr<ZURL> url = loginPageURL();
  if (!url) {
    const ZSmartPtr<UIAlertController> alert =
        UIAlertController::create(localized("Error").get(), localized("The cloud login page is not available.").get(),
                                  kUIAlertControllerStyleAlert);
    alert->addAction(UIAlertAction::create(localized("OK").get(), kUIAlertActionStyleDefault, nullptr).get());
    presenter->presentViewController(alert.get(), true, nullptr);
    return;
  }
  const ZSmartPtr<CYInetLoginPage> page = CYInetLoginPage::create(url.get());
  m_page = UIWeakPtr<CYInetLoginPage>(page.get());
  presenter->presentViewController(UINavigationController::createWithRootViewController(page.get()).get(), true,
                                   nullptr);
}

bool CYInetLogin::isSuccessfulLogin(const ZDictionary* reply) {
  return reply && isStatusZero(reply) && textFor(reply, "access_token") && textFor(reply, "refresh_token");
}

void CYInetLogin::gotLogin(const ZDictionary* reply) {
  if (!isSuccessfulLogin(reply)) return;
  if (MCYGSSession* session = m_serverList ? m_serverList->cloudSession() : nullptr) {
    session->loginWithTokens(textFor(reply, "access_token").get(), textFor(reply, "refresh_token").get());
  }
  CYCloudLoginRedirect::cancel();
  if (const ZSmartPtr<CYInetLoginPage> page = m_page.lock()) page->dismissViewControllerAnimated(true, nullptr);
}
