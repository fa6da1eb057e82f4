// The server list's connectivity check: a check of another URL with the
// list's own identity.

#include "app/serverlist/CYGSConnectivityCheck.h"
#include "app/serverlist/CYServerList.h"

ZSmartPtr<CYGSConnectivityCheck> CYServerList::createConnectivityCheck(const ZURL* url) {
  ZSmartPtr<CYGSConnectivityCheck> check = zNew<CYGSConnectivityCheck>();
  if (check->setup(url, m_bundleID.get(), m_productName.get(), m_appVersion.get(), 0, nullptr) != 0) return nullptr;
  return check;
}
