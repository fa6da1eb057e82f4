#include "app/launch/CYWebViewController.h"

#include "app/shell/CYAppIdentity.h"
#include "app/launch/ZeOSVersion.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZStringUTF8.h"

ZSmartPtr<ZURL> CYWebViewController::whatsNewLink() {
  const ZSmartPtr<ZDictionary> query =
      ZDictionary::createWithObjectForKey(ZeOSVersion::bundleVersionString().get(), zString("version").get());
  const std::string address =
      std::string(kCYWhatsNewPage) + "?" + zUTF8(ZURL::queryStringFromDictionary(query.get()).get());
  return ZURL::createWithString(zString(address).get());
}
