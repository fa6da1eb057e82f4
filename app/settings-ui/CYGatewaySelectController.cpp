#include "app/settings-ui/CYGatewaySelectController.h"

#include "app/settings/RDGServerSettings.h"
#include "app/settings/SSHServerSettings.h"

CYGatewaySelectController::CYGatewaySelectController(const ZString* uid, CYServerList* serverList, bool isSSH)
    : CYStoredItemChooser(uid, serverList, isSSH ? serverList->m_sshServersChanged : serverList->m_rdGatewaysChanged,
                          isSSH ? "Add new SSH Server" : "Add new RD Gateway",
                          isSSH ? "Add SSH Server" : "Add RD Gateway"),
      m_isSSH(isSSH) {}

ZSmartPtr<CYGatewaySelectController> CYGatewaySelectController::create(const ZString* uid, CYServerList* serverList,
                                                                       bool isSSH) {
  if (!serverList) return nullptr;
  ZSmartPtr<CYGatewaySelectController> list(new CYGatewaySelectController(uid, serverList, isSSH));
  list->listen();
  return list;
}

ZSmartPtr<ZArray> CYGatewaySelectController::records() const {
  ZSmartPtr<ZMutableArray> records = m_isSSH ? serverList()->sshServers() : serverList()->rdGateways();
  return records ? ZSmartPtr<ZArray>(records) : ZArray::create();
}

ZSmartPtr<ZString> CYGatewaySelectController::uidOf(ZObject* record) const {
  auto* gateway = zCastBorrowed<CYGatewaySettings>(record);
  return gateway ? gateway->uid() : nullptr;
}

ZSmartPtr<ZString> CYGatewaySelectController::titleOf(ZObject* record) const {
  auto* gateway = zCastBorrowed<CYGatewaySettings>(record);
  return gateway ? ZSmartPtr<ZString>(gateway->displayText()) : nullptr;
}

ZSmartPtr<CYSettingsModel> CYGatewaySelectController::newRecord() const {
  ZKeychain* keychain = serverList()->scannerKeychain();
  if (m_isSSH) return SSHServerSettings::create(keychain);
  return RDGServerSettings::create(keychain);
}

void CYGatewaySelectController::save(CYSettingsModel* record) {
  if (m_isSSH) {
    if (auto* server = zCastBorrowed<SSHServerSettings>(record)) serverList()->saveSSHServer(server);
  } else if (auto* gateway = zCastBorrowed<RDGServerSettings>(record)) {
    serverList()->saveRDGateway(gateway);
  }
}

void CYGatewaySelectController::remove(const ZString* uid) {
  if (m_isSSH) {
    serverList()->deleteSSHServer(uid);
  } else {
    serverList()->deleteRDGateway(uid);
  }
}

void CYGatewaySelectController::reportChoice(ZString* uid) {
  if (ZSmartPtr<MCYGatewaySelectControllerDelegate> delegate = this->delegate())
    delegate->gatewaySelectControllerSelectedValue(this, uid);
}
