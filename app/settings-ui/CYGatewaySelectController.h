#pragma once
// The choice of the stored SSH server a connection tunnels through, or of
// the RD gateway an RDP connection goes through, with those records managed
// in the same place (see CYStoredItemChooser). One class serves both lists;
// which one is fixed at creation, and a change of the other kind of record
// does not reach it.

#include "app/settings-ui/CYStoredItemChooser.h"

class CYGatewaySelectController;

class MCYGatewaySelectControllerDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYGatewaySelectControllerDelegate";
  using InterfaceParent = MObject;

  // The uid chosen, or null for none.
  virtual void gatewaySelectControllerSelectedValue(CYGatewaySelectController* controller, ZString* uid) = 0;
};

class CYGatewaySelectController final : public CYStoredItemChooser {
 public:
  static constexpr char kClassName[] = "CYGatewaySelectController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYGatewaySelectController, CYStoredItemChooser>(this, name);
  }

  // The uid chosen now, or null; SSH servers when isSSH, else RD gateways.
  // The opener sets the title.
  static ZSmartPtr<CYGatewaySelectController> create(const ZString* uid, CYServerList* serverList, bool isSSH);

  bool isSSH() const { return m_isSSH; }
  ZSmartPtr<MCYGatewaySelectControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MCYGatewaySelectControllerDelegate* delegate) {
    m_delegate = UIWeakPtr<MCYGatewaySelectControllerDelegate>(delegate);
  }

 private:
  CYGatewaySelectController(const ZString* uid, CYServerList* serverList, bool isSSH);

  ZSmartPtr<ZArray> records() const override;
  ZSmartPtr<ZString> uidOf(ZObject* record) const override;
  ZSmartPtr<ZString> titleOf(ZObject* record) const override;
  ZSmartPtr<CYSettingsModel> newRecord() const override;
  void save(CYSettingsModel* record) override;
  void remove(const ZString* uid) override;
  void reportChoice(ZString* uid) override;

  const bool m_isSSH;
  UIWeakPtr<MCYGatewaySelectControllerDelegate> m_delegate;
};
