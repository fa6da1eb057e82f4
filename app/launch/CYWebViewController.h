#pragma once
// A web page shown in its own screen: the address it shows and whether it
// was opened modally. Nothing draws pages here, so the screen carries only
// its address and title.

#include "foundation/ZURL.h"
#include "platform/UIKit/UIViewController.h"

class CYWebViewController final : public UIViewController {
 public:
  static constexpr char kClassName[] = "CYWebViewController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYWebViewController, UIViewController>(this, name); }

  static ZSmartPtr<CYWebViewController> create(const ZURL* url, bool isModal) {
    return ZSmartPtr<CYWebViewController>(new CYWebViewController(url, isModal));
  }

  ZSmartPtr<ZURL> URL() const { return m_url; }
  bool isModal() const { return m_isModal; }

  // The page that tells what this version brings.
  static ZSmartPtr<ZURL> whatsNewLink();

 private:
  CYWebViewController(const ZURL* url, bool isModal) : m_url(const_cast<ZURL*>(url)), m_isModal(isModal) {}

  const ZSmartPtr<ZURL> m_url;
  const bool m_isModal;
};
