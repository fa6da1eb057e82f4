#pragma once
// The credentials of one VELA login as the user gave them: the
// authentication type, the user name (system logon only), the password or
// access code, and whether to store them. A copy never asks to be stored.

#include <cstdint>

#include "foundation/ZObject.h"
#include "foundation/ZString.h"

class CYPClientAuthCredentials : public ZObject {
 public:
  static constexpr char kClassName[] = "CYPClientAuthCredentials";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYPClientAuthCredentials, ZObject>(this, name); }

  static ZSmartPtr<CYPClientAuthCredentials> create(int32_t authType);
  ZSmartPtr<ZObject> copy() const override;

  int32_t authType() const { return m_authType; }
  ZString* userName() const { return m_userName.get(); }
  void setUserName(ZString* userName) { m_userName.reset(userName); }
  ZString* password() const { return m_password.get(); }
  void setPassword(ZString* password) { m_password.reset(password); }
  ZObject* attachment() const { return m_attachment.get(); }
  void setAttachment(ZObject* attachment) { m_attachment.reset(attachment); }
  bool storeCredentials() const { return m_storeCredentials; }
  void setStoreCredentials(bool store) { m_storeCredentials = store; }

 private:
  explicit CYPClientAuthCredentials(int32_t authType) : m_authType(authType) {}

  int32_t m_authType;
  ZSmartPtr<ZString> m_userName;
  ZSmartPtr<ZString> m_password;
  ZSmartPtr<ZObject> m_attachment;
  bool m_storeCredentials = false;
};
