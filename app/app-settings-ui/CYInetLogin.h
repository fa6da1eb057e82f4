#pragma once
// The cloud account's login: the service's login page, opened over a
// presenting screen, and what the browser hands back from it. The page's
// address carries the value of the one login the application waits for
// (CYCloudLoginRedirect), so only the redirect that answers it reaches
// gotLogin through the scene. A reply logs the session in only when it says
// "status" 0 and carries both tokens as non-empty texts; any other reply
// changes nothing and leaves the page up, from which Cancel gives the login
// up.
//
// Main thread only.

#include "app/serverlist/CYServerList.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZURL.h"
#include "platform/UIKit/UIViewController.h"

// The login page on screen: its address, and Cancel.
class CYInetLoginPage final : public UIViewController {
 public:
  static constexpr char kClassName[] = "CYInetLoginPage";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYInetLoginPage, UIViewController>(this, name); }

  static ZSmartPtr<CYInetLoginPage> create(ZURL* url);

  ZSmartPtr<ZURL> URL() const { return m_url; }
  // No redirect is taken any more; the page goes.
  void cancelClicked();

 private:
  explicit CYInetLoginPage(ZURL* url);

  const ZSmartPtr<ZURL> m_url;
};

class CYInetLogin final : public UIObject {
 public:
  static constexpr char kClassName[] = "CYInetLogin";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYInetLogin, UIObject>(this, name); }

  static ZSmartPtr<CYInetLogin> create(CYServerList* serverList);

  // Opens the login page over the presenter, or an error alert when the
  // account session knows no login page. Nothing while the page is up.
  void presentCloudLogin(UIViewController* presenter);
  // The redirect's parameters, or null.
  void gotLogin(const ZDictionary* reply);

  // The page while it is presented.
  ZSmartPtr<CYInetLoginPage> page() const { return m_page.lock(); }

  // Whether the reply is a successful login with both tokens.
  static bool isSuccessfulLogin(const ZDictionary* reply);

 private:
  explicit CYInetLogin(CYServerList* serverList);
  ZSmartPtr<ZURL> loginPageURL();

  const ZSmartPtr<CYServerList> m_serverList;
  UIWeakPtr<CYInetLoginPage> m_page;
};
