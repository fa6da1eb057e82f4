#pragma once
// The form of an RDP login: user name and domain as the record holds them,
// an empty password and the "Store Credentials" switch.

#include "app/settings/CYAuthModel.h"

class CYAuthModelRDP : public CYAuthModel {
 public:
  static constexpr char kClassName[] = "CYAuthModelRDP";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYAuthModelRDP, CYAuthModel>(this, name); }

  // The form of the record, null without one.
  static ZSmartPtr<CYAuthModelRDP> create(RFBServerSettings* settings, CYAppSettings* appSettings);

  ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options) override;
  // A user name is required; password and domain may be empty.
  ZSmartPtr<ZMutableArray> validate() override;
  // User name, password and domain (an absent one removes the record's),
  // then the switch, into the RDP record.
  int32_t applyToRecord(RFBServerSettings* record) override;

 private:
  CYAuthModelRDP(RFBServerSettings* settings, CYAppSettings* appSettings);
};
