#pragma once
// The form that asks for the RD Gateway's login: user name, password and
// domain as the gateway holds them, and a "Store Credentials" switch that
// starts off and decides whether the prompt saves the gateway once the login
// has succeeded.

#include "app/settings/CYAuthModel.h"
#include "app/settings/RDGServerSettings.h"

class CYAuthModelRDGateway : public CYAuthModel {
 public:
  static constexpr char kClassName[] = "CYAuthModelRDGateway";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYAuthModelRDGateway, CYAuthModel>(this, name); }

  // The form of the record's gateway; null without either.
  static ZSmartPtr<CYAuthModelRDGateway> create(RFBServerSettings* settings, RDGServerSettings* gateway);

  RDGServerSettings* gateway() const { return m_gateway.get(); }

  // Kind and options make no difference.
  ZSmartPtr<ZMutableArray> buildItems(const ZString* kind, const ZDictionary* options) override;
  // Nothing is required, not even a user name: an empty list.
  ZSmartPtr<ZMutableArray> validate() override;

  // The read-back after Done: writes user name, password and domain, in
  // this order, into the gateway of the running connection (an absent value
  // removes the gateway's) and answers whether the prompt saves that gateway
  // once the login has succeeded. A null gateway gets nothing and is never
  // saved.
  bool applyToGateway(RDGServerSettings* gateway);

 protected:
  RDGServerSettings* copiedGateway() const override { return m_gateway.get(); }

 private:
  CYAuthModelRDGateway(RFBServerSettings* settings, RDGServerSettings* gateway);

  ZSmartPtr<RDGServerSettings> m_gateway;
};
