#include "network/ZProxyInfo.h"

ZSmartPtr<ZProxyInfo> ZProxyInfo::create(ZString* type, ZString* host, int64_t port, ZString* user, ZString* password) {
  return ZSmartPtr<ZProxyInfo>(new ZProxyInfo(type, host, port, user, password));
}

ZSmartPtr<ZString> ZProxyInfo::description() const {
  return ZString::createWithCFormat("<ZProxyInfo: %s %s %d %s %s>\n", m_type ? m_type->utf8String() : "(null)",
                                    m_host ? m_host->utf8String() : "(null)", m_port, m_user ? "has user" : "(null)",
                                    m_password ? "has pass" : "(null)");
}
