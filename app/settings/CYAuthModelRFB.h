#pragma once
// The form of a VNC login: the security type out of those the server
// offered (which the VNC client stores in the record before it asks), the
// credentials of that type and the "Store Credentials" switch.
//
// Credential rows by type: 2 the VNC password; 30 the macOS user name and
// password; 113 the Ultra user name and password; any other none. Types 31
// and 32 ask the remote user and have nothing to store, so they show no
// switch either.

#include <cstdint>

#include "app/settings/CYAuthModel.h"

class CYAuthModelRFB : public CYAuthModel {
 public:
  static constexpr char kClassName[] = "CYAuthModelRFB";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYAuthModelRFB, CYAuthModel>(this, name); }

  // The form of the record, null without one. It starts at the record's
  // security type when the server offers it again, else at the first
  // offered type, else (nothing offered) at -1; it copies the stored user
  // name of that type, never a password.
  static ZSmartPtr<CYAuthModelRFB> create(RFBServerSettings* settings, CYAppSettings* appSettings);

  // The numbers of the record's "supportedSecurityTypes" in the server's
  // order; empty when the record has none or is no VNC record.
  static ZSmartPtr<ZArray> offeredSecurityTypes(RFBServerSettings* settings);

  ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options) override;
  // Types 30 and 113 need a user name; passwords may be empty.
  ZSmartPtr<ZMutableArray> validate() override;
  // The security type, the credentials of that type and the switch, into
  // the VNC record.
  int32_t applyToRecord(RFBServerSettings* record) override;

  // The choice of the offered types, each labelled; a type without a label
  // of its own shows as "Security type <n>", so every value has its label
  // at the same position.
  void addSecurityTypeItem(ZMutableArray* items);
  // The form's "securityType".
  int32_t securityType();

 private:
  explicit CYAuthModelRFB(RFBServerSettings* settings, CYAppSettings* appSettings);

  ZSmartPtr<ZArray> m_supportedSecurityTypes;
};
