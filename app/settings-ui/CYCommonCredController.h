#pragma once
// The choice of the shared credential a computer logs on with, and the
// shared credentials managed in the same place (see CYStoredItemChooser):
// "No", the credentials by name, "Add new credential".

#include "app/settings-ui/CYStoredItemChooser.h"

class CYCommonCredController;

class MCYCommonCredControllerDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYCommonCredControllerDelegate";
  using InterfaceParent = MObject;

  // The uid chosen, or null for none.
  virtual void commonCredControllerSelectedValue(CYCommonCredController* controller, ZString* uid) = 0;
};

class CYCommonCredController final : public CYStoredItemChooser {
 public:
  static constexpr char kClassName[] = "CYCommonCredController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYCommonCredController, CYStoredItemChooser>(this, name); }

  // The uid chosen now, or null.
  static ZSmartPtr<CYCommonCredController> create(const ZString* uid, CYServerList* serverList);

  ZSmartPtr<MCYCommonCredControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MCYCommonCredControllerDelegate* delegate) {
    m_delegate = UIWeakPtr<MCYCommonCredControllerDelegate>(delegate);
  }

 private:
  CYCommonCredController(const ZString* uid, CYServerList* serverList);

  ZSmartPtr<ZArray> records() const override;
  ZSmartPtr<ZString> uidOf(ZObject* record) const override;
  ZSmartPtr<ZString> titleOf(ZObject* record) const override;
  ZSmartPtr<CYSettingsModel> newRecord() const override;
  void save(CYSettingsModel* record) override;
  void remove(const ZString* uid) override;
  void reportChoice(ZString* uid) override;

  UIWeakPtr<MCYCommonCredControllerDelegate> m_delegate;
};
