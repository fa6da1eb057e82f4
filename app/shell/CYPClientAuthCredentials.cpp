#include "app/shell/CYPClientAuthCredentials.h"

ZSmartPtr<CYPClientAuthCredentials> CYPClientAuthCredentials::create(int32_t authType) {
  return ZSmartPtr<CYPClientAuthCredentials>(new CYPClientAuthCredentials(authType));
}

ZSmartPtr<ZObject> CYPClientAuthCredentials::copy() const {
  ZSmartPtr<CYPClientAuthCredentials> copied = create(m_authType);
  copied->m_userName = m_userName;
  copied->m_password = m_password;
  copied->m_attachment = m_attachment;
  return copied;
}
