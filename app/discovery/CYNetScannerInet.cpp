#include "app/discovery/CYNetScannerInet.h"

#include "foundation/ZClassFactory.h"

ZSmartPtr<CYNetScannerInet> CYNetScannerInet::create(MCYNetScannerOwner* serverList) {
  ZSmartPtr<CYNetScannerInet> scanner = ZClassFactory::shared()->createInstanceOf<CYNetScannerInet>();
  if (scanner) scanner->m_serverList = serverList;
  return scanner;
}

ZSmartPtr<ZString> CYNetScannerInet::statusText(int32_t code) {
  switch (code) {
    case kStatusWrongLogin: return ZString::localized("Wrong login");
    case kStatusLoadingList:
    case kStatusLoggingIn:
    case kStatusConnecting: return ZString::localized("Connecting...");
    case kStatusLoggingOut: return ZString::localized("Logging out...");
    case kStatusUpdateRequired: return ZString::localized("Update required");
    case kStatusServerError: return ZString::localized("Server error");
    case kStatusSSLError: return ZString::localized("SSL error");
    case kStatusProxyError: return ZString::localized("Proxy error");
    case kStatusWaitingForNetwork: return ZString::localized("Waiting for network...");
    default: return nullptr;
  }
}

bool CYNetScannerInet::isAccountInUseForStatus(int32_t code) {
  return code == kStatusLoadingList || code == kStatusListed || code == kStatusLoggingIn ||
         code == kStatusWaitingForNetwork;
}
