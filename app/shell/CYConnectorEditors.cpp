// The connector's settings editors: editing a stored or discovered computer,
// adding one, the application settings, and the editors' results.

#include "app/app-settings-ui/CYAppSettingsController.h"
#include "app/app-settings/CYAppSettings.h"
#include "app/shell/CYConnector.h"
#include "app/shell/CYConnectorSupport.h"
#include "app/settings/CYSettingsModel.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UINavigationController.h"

using cy_connector::formatted;
using cy_connector::isText;
using cy_connector::localized;

namespace {

constexpr char kTag[] = "CYConnector";
// The application settings screen, made by this name.

bool isPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == kUIUserInterfaceIdiomPad; }

}  // namespace

ZSmartPtr<ZDictionary> CYConnector::modelOptions() const {
  const bool phoneWithoutGroups = !isPad() && !CYAppSettings::appSettings()->organizeByGroups();
  const ZSmartPtr<ZMutableArray> groups = m_serverList->groups();
  if (!phoneWithoutGroups && !(groups && groups->count() == 1)) return nullptr;
  return ZDictionary::createWithObjectForKey(ZNumber::numberWithBool(true).get(),
                                             zString(CYSettingsModel::kOptionHideCategorySelector).get());
}

void CYConnector::presentModally(UIViewController* controller, UIViewController* on) {
  const ZSmartPtr<UINavigationController> navigation = UINavigationController::createWithRootViewController(controller);
  navigation->setModalTransitionStyle(kUIModalTransitionStyleCoverVertical);
  if (isPad()) navigation->setModalPresentationStyle(kUIModalPresentationFormSheet);
  if (!on) {
    zLog(kTag, nullptr, 1, "no controller to present the editor on.");
    return;
  }
  on->presentViewController(navigation.get(), true, nullptr);
}

void CYConnector::proceedWithAddEdit(CYCommonSettings* settings, CYNetScanner*) {
  if (!settings) return;
  const bool stored = isStored(settings);
  ZSmartPtr<CYCommonSettings> edited(settings);
  if (!stored) {
    edited = zCast<CYCommonSettings>(settings->copy());
    if (!edited) return;
    edited->setName(m_serverList->uniqueServerName(settings->name().get(), settings->serverUid().get()).get());
  }
  const ZSmartPtr<CYSettingsController> editor = CYSettingsController::create(
      edited.get(), zString(CYSettingsModel::kModelKindIOS).get(), modelOptions().get(), m_serverList.get());
  if (!editor) return;
  editor->setDelegate(this);
  if (stored) {
    editor->setTitle(formatted("Edit %@", edited->name().get()).get());
    editor->setShowsDeleteButton(true);
    editor->setDeleteButtonTitle(deleteConfirmTitle(edited.get()).get());
    editor->setDeleteConfirmMessage(deleteConfirmMessage(edited.get()).get());
  } else {
    editor->setTitle(formatted("Add %@", edited->name().get()).get());
  }
  const ZSmartPtr<UIViewController> list = m_callingController.lock();
  if (isPad()) {
    m_isSettingsModal = true;
    presentModally(editor.get(), list.get());
    return;
  }
  m_isSettingsModal = false;
  UINavigationController* navigation = list ? list->navigationController() : nullptr;
  if (!navigation) {
    zLog(kTag, nullptr, 1, "the list screen has no navigation controller to push the editor on.");
    return;
  }
  list->navigationItem()->setBackBarButtonItem(
      UIBarButtonItem::createWithTitle(localized("Back").get(), kUIBarButtonItemStylePlain,
                                       UITargetAction::make(this, &CYConnector::backWithoutAction, "back"))
          .get());
  navigation->pushViewController(editor.get(), true);
}

// --- Adding

void CYConnector::addClicked(UIViewController* list, CYNetScanner* scanner) {
  m_callingController = UIWeakPtr<UIViewController>(list);
  m_categoryUID = scanner ? scanner->uid() : zString(CYServerList::kAllServersUID);
  addManuallyConnSelection();
}

void CYConnector::addManuallyConnSelection() {
  const ZSmartPtr<UIAlertController> alert =
      UIAlertController::create(localized("Add New Connection").get(), nullptr, kUIAlertControllerStyleAlert);
  // The protocols' own names, in every language.
  addAction(alert.get(), zString("RDP").get(), kUIAlertActionStyleDefault,
            [](CYConnector* self) { self->addManually(RFBServerSettings::kConnectionTypeRDP); });
  addAction(alert.get(), zString("VNC").get(), kUIAlertActionStyleDefault,
            [](CYConnector* self) { self->addManually(RFBServerSettings::kConnectionTypeVNC); });
  addAction(alert.get(), zString("VELA").get(), kUIAlertActionStyleDefault,
            [](CYConnector* self) { self->addManually(RFBServerSettings::kConnectionTypeCYP); });
  addAction(alert.get(), localized("Cancel").get(), kUIAlertActionStyleCancel, nullptr);
  present(alert.get(), m_callingController.lock().get());
}

void CYConnector::addManually(const char* connectionType) {
  const ZSmartPtr<ZString> type = zString(connectionType);
  const ZSmartPtr<ZString> name = m_serverList->uniqueServerName(localized("New Connection").get(), nullptr);
  ZKeychain* keychain = m_serverList->scannerKeychain();
  const ZSmartPtr<RFBServerSettings> record =
      isText(type.get(), RFBServerSettings::kConnectionTypeCYP)
          ? RFBServerSettings::createForCloudComputer(type.get(), name.get(), nullptr, keychain)
          : RFBServerSettings::createWithType(type.get(), name.get(), nullptr, keychain);
  if (!record) return;
  if (m_categoryUID && !isText(m_categoryUID.get(), CYServerList::kAllServersUID)) {
    const ZSmartPtr<ZArray> groups = ZArray::createWithObject(m_categoryUID.get());
    record->setCategories(groups.get());
  }
  const ZSmartPtr<CYSettingsController> editor = CYSettingsController::create(
      record.get(), zString(CYSettingsModel::kModelKindIOS).get(), modelOptions().get(), m_serverList.get());
  if (!editor) return;
  editor->setDelegate(this);
  editor->setTitle(formatted("Add New Connection", name.get()).get());
  m_isSettingsModal = true;
  const ZSmartPtr<MCYDispatcherScene> scene = m_scene.lock();
  presentModally(editor.get(), scene ? scene->mainController().get() : nullptr);
}

void CYConnector::settingsClicked() {
  const ZSmartPtr<CYAppSettingsController> settings = CYAppSettingsController::create(m_serverList.get());
  const ZSmartPtr<MCYDispatcherScene> scene = m_scene.lock();
  presentModally(settings.get(), scene ? scene->mainController().get() : nullptr);
}

// --- The editors' results

void CYConnector::closeEditor(bool dismissFromList) {
  if (m_isSettingsModal) {
    const ZSmartPtr<MCYDispatcherScene> scene = m_scene.lock();
    const ZSmartPtr<UIViewController> from =
        dismissFromList ? m_callingController.lock() : (scene ? scene->mainController() : nullptr);
    if (from) from->dismissViewControllerAnimated(true, nullptr);
    return;
  }
  const ZSmartPtr<UIViewController> list = m_callingController.lock();
  if (UINavigationController* navigation = list ? list->navigationController() : nullptr)
    navigation->popViewControllerAnimated(true);
}

void CYConnector::settingsControllerDidFinish(CYSettingsController* editor) {
  if (const ZSmartPtr<CYCommonSettings> edited = zCast<CYCommonSettings>(editor->settings()))
    m_serverList->saveServerSettings(edited.get());
  closeEditor(false);
}

void CYConnector::settingsControllerDidCancel(CYSettingsController*) { closeEditor(false); }

void CYConnector::settingsControllerDidDelete(CYSettingsController* editor) {
  if (const ZSmartPtr<CYCommonSettings> edited = zCast<CYCommonSettings>(editor->settings()))
    m_serverList->deleteServer(edited->serverUid().get());
  closeEditor(true);
}
