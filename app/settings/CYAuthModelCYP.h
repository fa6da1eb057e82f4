#pragma once
// The form of a VELA login: the authentication type out of those the server
// offered (stored in the record's "cyp.allowedAuthTypes" before the prompt),
// shown as a choice in place, the credentials of that type and the "Store
// Credentials" switch.
//
// Types shown, in this order: 0 "No Authentication", 2 "Ask for observe", 3
// "Ask for control", 8 "Ask for file transfer", 5 "Access Code", 6 "System
// Logon". Type 6 asks for a user name and password, type 5 for the access
// code (kept as the password); 2, 3 and 8 ask the remote user and carry no
// credentials, so they show no switch. Nor does a record that is never saved
// ("settings.doNotSaveSettings").

#include <cstdint>

#include "app/settings/CYAuthModel.h"

class CYAuthModelCYP : public CYAuthModel {
 public:
  static constexpr char kClassName[] = "CYAuthModelCYP";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYAuthModelCYP, CYAuthModel>(this, name); }

  // The form of the record, null without one. It starts at the record's
  // type unless that is absent or -1; then at "Ask for control" when
  // offered, else "Ask for file transfer" when offered, else the first
  // offered type, else (nothing offered) -1. It copies the stored user name,
  // never the password.
  static ZSmartPtr<CYAuthModelCYP> create(RFBServerSettings* settings, CYAppSettings* appSettings);

  // The types of the choice that the list offers, in the choice's order;
  // empty for a null list.
  static ZSmartPtr<ZArray> choiceValues(const ZArray* allowedAuthTypes);

  ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options) override;
  // System Logon needs a user name, Access Code a code.
  ZSmartPtr<ZMutableArray> validate() override;
  // The type, user name and password (an absent one removes the record's),
  // then the switch, into the VELA record.
  int32_t applyToRecord(RFBServerSettings* record) override;

  // The choice of the offered types. Its value is the form's type when the
  // choice has it; otherwise the first type of the choice, which then
  // becomes the form's type too, so a type the server no longer offers is
  // replaced. An empty choice has no value and leaves the type.
  void addAuthTypeItem(ZMutableArray* items);

 private:
  CYAuthModelCYP(RFBServerSettings* settings, CYAppSettings* appSettings);

  // The form's "cyp.authType"; -1 when absent.
  int64_t authType();

  // The numbers of the record's offered list; null when it has none.
  ZSmartPtr<ZArray> m_allowedAuthTypes;
};
