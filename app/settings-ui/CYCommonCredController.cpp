#include "app/settings-ui/CYCommonCredController.h"

#include "app/settings/CYCommonCredential.h"

CYCommonCredController::CYCommonCredController(const ZString* uid, CYServerList* serverList)
    : CYStoredItemChooser(uid, serverList, serverList->m_commonCredentialsChanged, "Add new credential",
                          "Add credential") {}

ZSmartPtr<CYCommonCredController> CYCommonCredController::create(const ZString* uid, CYServerList* serverList) {
  if (!serverList) return nullptr;
  ZSmartPtr<CYCommonCredController> list(new CYCommonCredController(uid, serverList));
  list->listen();
  return list;
}

ZSmartPtr<ZArray> CYCommonCredController::records() const {
  ZSmartPtr<ZMutableArray> credentials = serverList()->commonCredentials();
  return credentials ? ZSmartPtr<ZArray>(credentials) : ZArray::create();
}

ZSmartPtr<ZString> CYCommonCredController::uidOf(ZObject* record) const {
  auto* credential = zCastBorrowed<CYCommonCredential>(record);
  return credential ? credential->uid() : nullptr;
}

ZSmartPtr<ZString> CYCommonCredController::titleOf(ZObject* record) const {
  auto* credential = zCastBorrowed<CYCommonCredential>(record);
  return credential ? credential->name() : nullptr;
}

ZSmartPtr<CYSettingsModel> CYCommonCredController::newRecord() const {
  return CYCommonCredential::create(serverList()->scannerKeychain());
}

void CYCommonCredController::save(CYSettingsModel* record) {
  if (auto* credential = zCastBorrowed<CYCommonCredential>(record)) serverList()->saveCommonCredential(credential);
}

void CYCommonCredController::remove(const ZString* uid) { serverList()->deleteCommonCredential(uid); }

void CYCommonCredController::reportChoice(ZString* uid) {
  if (ZSmartPtr<MCYCommonCredControllerDelegate> delegate = this->delegate())
    delegate->commonCredControllerSelectedValue(this, uid);
}
