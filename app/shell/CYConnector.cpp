// The connector's taps, the choice of the session, its alerts and the
// delete confirmation.

#include "app/shell/CYConnector.h"

#include "app/shell/CYConnectorSupport.h"
#include "foundation/ZArray.h"
#include "foundation/ZLogger.h"

using cy_connector::formatted;
using cy_connector::isText;
using cy_connector::localized;

namespace {
constexpr char kTag[] = "CYConnector";
}  // namespace

ZSmartPtr<CYConnector> CYConnector::create(CYDispatcher* dispatcher, MCYDispatcherScene* scene) {
  const UIWeakPtr<CYDispatcher> weak(dispatcher);
  return create(dispatcher->serverList().get(), scene, [weak](RFBServerSettings* settings, uint32_t options) {
    if (const ZSmartPtr<CYDispatcher> target = weak.lock()) target->connect(settings, options);
  });
}

ZSmartPtr<CYConnector> CYConnector::create(CYServerList* serverList, MCYDispatcherScene* scene, Connect connect) {
  return ZSmartPtr<CYConnector>(new CYConnector(serverList, scene, std::move(connect)));
}

CYConnector::CYConnector(CYServerList* serverList, MCYDispatcherScene* scene, Connect connect)
    : m_serverList(serverList), m_scene(scene), m_connect(std::move(connect)) {}

// --- Entries

bool CYConnector::isStored(CYCommonSettings* settings) const {
  const ZSmartPtr<ZString> uid = settings->serverUid();
  return uid && m_serverList->indexOfServerWithUID(uid.get()) != ZArray::kNotFound;
}

ZSmartPtr<CYCommonSettings> CYConnector::storedTwin(CYCommonSettings* settings) const {
  const ZSmartPtr<CYServerInfoConnection> connection = settings->scannedServerInfoConnection();
  const ZSmartPtr<ZString> uid = connection ? connection->storedServerUid() : nullptr;
  return uid ? m_serverList->serverWithUID(uid.get()) : nullptr;
}

ZSmartPtr<ZArray> CYConnector::connectionsOf(CYCommonSettings* settings) const {
  const ZSmartPtr<CYServerInfo> info = settings->scannedServerInfo();
  if (!info) return ZArray::create();
  return info->connectionTypes();
}

bool CYConnector::offersSeveral(CYCloudSettings* cloud, const ZArray* connections) {
  const ZSmartPtr<CYServerInfo> info = cloud->scannedServerInfo();
  return connections->count() > 1 || (info && info->hasCYP() && info->hasCYPFileTransfer());
}

std::vector<CYConnector::Choice> CYConnector::choices(CYCommonSettings* settings) const {
  const bool cloud = zCastBorrowed<CYCloudSettings>(settings) != nullptr;
  const ZSmartPtr<CYServerInfo> info = settings->scannedServerInfo();
  const ZSmartPtr<ZArray> connections = connectionsOf(settings);
  std::vector<Choice> result;
  for (uint64_t i = 0; i < connections->count(); ++i) {
    ZSmartPtr<CYServerInfoConnection> connection = connections->objectAtIndexAs<CYServerInfoConnection>(i);
    const ZSmartPtr<ZString> type = connection ? connection->type() : nullptr;
    if (isText(type.get(), RFBServerSettings::kConnectionTypeVNC)) {
      result.push_back({"Remote Control (VNC)", connection, kOptionsRemoteControl});
    } else if (isText(type.get(), kConnectionTypeSSH)) {
      result.push_back({"SSH Terminal", connection, kOptionsRemoteControl});
    } else if (isText(type.get(), RFBServerSettings::kConnectionTypeRDP)) {
      result.push_back({"Desktop Session (RDP)", connection, kOptionsRemoteControl});
    } else if (isText(type.get(), RFBServerSettings::kConnectionTypeCYP)) {
      if (!cloud || (info && info->hasCYP()))
        result.push_back({"Remote Control (VELA)", connection, kOptionsRemoteControl});
      if (!cloud || (info && info->hasCYPFileTransfer()))
        result.push_back({"File Transfer (VELA)", connection, kOptionsFileTransfer});
    }
  }
  return result;
}

ZSmartPtr<RFBServerSettings> CYConnector::settingsForChoice(CYCommonSettings* settings,
                                                            CYServerInfoConnection* connection) {
  if (CYCloudSettings* cloud = zCastBorrowed<CYCloudSettings>(settings))
    return cloud->settingsForConnection(connection);
  const ZSmartPtr<CYServerInfo> info = settings->scannedServerInfo();
  return info ? info->createConnectionSettings(connection, false, m_serverList->scannerKeychain()) : nullptr;
}

// --- Alerts

void CYConnector::present(UIAlertController* alert, UIViewController* on) {
  if (!on) {
    zLog(kTag, nullptr, 1, "no list screen to present the alert on.");
    return;
  }
  on->presentViewController(alert, true, nullptr);
}

void CYConnector::addAction(UIAlertController* alert, const ZString* title, UIAlertActionStyle style,
                            std::function<void(CYConnector*)> step) {
  const UIWeakPtr<CYConnector> weak(this);
  alert->addAction(UIAlertAction::create(title, style, [weak, step = std::move(step)](UIAlertAction*) {
                     const ZSmartPtr<CYConnector> self = weak.lock();
                     if (self && step) step(self.get());
                   }).get());
}

void CYConnector::errorAlert() {
  const ZSmartPtr<UIAlertController> alert = UIAlertController::create(
      localized("Error").get(), localized("No supported connection types.").get(), kUIAlertControllerStyleAlert);
  addAction(alert.get(), localized("OK").get(), kUIAlertActionStyleDefault, nullptr);
  present(alert.get(), m_callingController.lock().get());
}

// --- Tap

void CYConnector::serverScreenClicked(UIViewController* list, CYCommonSettings* settings) {
  m_callingController = UIWeakPtr<UIViewController>(list);
  if (!settings) return;
  if (!isStored(settings)) {
    if (const ZSmartPtr<CYCommonSettings> twin = storedTwin(settings)) {
      serverScreenClicked(list, twin.get());
    } else {
      chooseConnectionTypeAndConnect(settings);
    }
    return;
  }
  RFBServerSettings* record = zCastBorrowed<RFBServerSettings>(settings);
  if (!record) {
    chooseConnectionTypeAndConnect(settings);
  } else if (isText(record->connectionType().get(), RFBServerSettings::kConnectionTypeCYP)) {
    selectRCorFT(record);
  } else {
    m_connect(record, kOptionsRemoteControl);
  }
}

void CYConnector::chooseConnectionTypeAndConnect(CYCommonSettings* settings) {
  if (CYCloudSettings* cloud = zCastBorrowed<CYCloudSettings>(settings)) {
    const ZSmartPtr<ZArray> connections = connectionsOf(settings);
    if (!cloud->scannedServerInfo() || connections->count() == 0) {
      errorAlert();
    } else if (offersSeveral(cloud, connections.get())) {
      showConnectionTypeAlert(settings);
    } else {
      m_connect(cloud->settingsForConnection(connections->objectAtIndexAs<CYServerInfoConnection>(0).get()).get(),
                kOptionsRemoteControl);
    }
    return;
  }
  RFBServerSettings* record = zCastBorrowed<RFBServerSettings>(settings);
  const ZSmartPtr<ZString> type = record ? record->connectionType() : nullptr;
  if (isText(type.get(), RFBServerSettings::kConnectionTypeCYP)) {
    showConnectionTypeAlert(settings);
  } else if (!record || isText(type.get(), kConnectionTypeUnknown)) {
    errorAlert();
  } else {
    m_connect(record, kOptionsRemoteControl);
  }
}

void CYConnector::showConnectionTypeAlert(CYCommonSettings* settings) {
  const ZSmartPtr<UIAlertController> alert =
      UIAlertController::create(localized("Select Action").get(), nullptr, kUIAlertControllerStyleAlert);
  const ZSmartPtr<CYCommonSettings> entry(settings);
  for (const Choice& choice : choices(settings)) {
    addAction(alert.get(), localized(choice.title).get(), kUIAlertActionStyleDefault,
              [entry, connection = choice.connection, options = choice.options](CYConnector* self) {
                if (const ZSmartPtr<RFBServerSettings> chosen = self->settingsForChoice(entry.get(), connection.get()))
                  self->m_connect(chosen.get(), options);
              });
  }
  addAction(alert.get(), localized("Cancel").get(), kUIAlertActionStyleCancel, nullptr);
  present(alert.get(), m_callingController.lock().get());
}

void CYConnector::selectRCorFT(RFBServerSettings* settings) {
  const ZSmartPtr<UIAlertController> alert =
      UIAlertController::create(localized("Select Action").get(), nullptr, kUIAlertControllerStyleAlert);
  const ZSmartPtr<RFBServerSettings> record(settings);
  addAction(alert.get(), localized("Remote Control").get(), kUIAlertActionStyleDefault,
            [record](CYConnector* self) { self->m_connect(record.get(), kOptionsRemoteControl); });
  addAction(alert.get(), localized("File Transfer").get(), kUIAlertActionStyleDefault,
            [record](CYConnector* self) { self->m_connect(record.get(), kOptionsFileTransfer); });
  addAction(alert.get(), localized("Cancel").get(), kUIAlertActionStyleCancel, nullptr);
  present(alert.get(), m_callingController.lock().get());
}

// --- Disclosure button

void CYConnector::serverDisclosureClicked(UIViewController* list, CYCommonSettings* settings, CYNetScanner* scanner) {
  m_callingController = UIWeakPtr<UIViewController>(list);
  if (!settings) return;
  if (isStored(settings)) {
    proceedWithAddEdit(settings, scanner);
  } else if (storedTwin(settings)) {
    showConnectToStoredOrNewAlert(settings);
  }
}

void CYConnector::showConnectToStoredOrNewAlert(CYCommonSettings* settings) {
  const ZSmartPtr<CYCommonSettings> twin = storedTwin(settings);
  if (!twin) return;
  const ZSmartPtr<ZString> twinName = twin->name();
  const ZSmartPtr<UIAlertController> alert = UIAlertController::create(
      localized("Select Action").get(),
      formatted("You already have stored computer %@ with the same address.", twinName.get()).get(),
      kUIAlertControllerStyleAlert);
  addAction(alert.get(), formatted("Connect to stored %@", twinName.get()).get(), kUIAlertActionStyleDefault,
            [twin](CYConnector* self) { self->chooseConnectionTypeAndConnect(twin.get()); });
  // The address tells the two choices apart; the name is in the message.
  const ZSmartPtr<CYCommonSettings> entry(settings);
  addAction(alert.get(), formatted("New connection to %@", settings->agentAddressText().get()).get(),
            kUIAlertActionStyleDefault,
            [entry](CYConnector* self) { self->chooseConnectionTypeAndConnect(entry.get()); });
  addAction(alert.get(), localized("Cancel").get(), kUIAlertActionStyleCancel, nullptr);
  present(alert.get(), m_callingController.lock().get());
}

// --- Delete

ZSmartPtr<ZString> CYConnector::deleteConfirmTitle(CYCommonSettings* settings) const {
  return localized(zCastBorrowed<CYCloudSettings>(settings) ? "Delete From Hub" : "Delete Connection");
}

ZSmartPtr<ZString> CYConnector::deleteConfirmMessage(CYCommonSettings* settings) const {
  if (zCastBorrowed<CYCloudSettings>(settings)) {
    return formatted(
        "Your Calyra Cloud account will be removed from Trusted Users list on this machine. You will not be able to "
        "connect remotely without the Access Code.",
        settings->name().get());
  }
  return formatted("Do you really want to delete %@?", settings->name().get());
}

void CYConnector::askDelete(CYCommonSettings* settings, UIViewController* controller) {
  if (!settings) return;
  const ZSmartPtr<UIAlertController> alert = UIAlertController::create(
      deleteConfirmTitle(settings).get(), deleteConfirmMessage(settings).get(), kUIAlertControllerStyleAlert);
  addAction(alert.get(), localized("Cancel").get(), kUIAlertActionStyleCancel, nullptr);
  addAction(alert.get(), localized("Delete").get(), kUIAlertActionStyleDestructive,
            [uid = settings->serverUid()](CYConnector* self) { self->m_serverList->deleteServer(uid.get()); });
  present(alert.get(), controller);
}
