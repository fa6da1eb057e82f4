// The settings editor's taps and the answers of the screens they open.

#include "app/discovery/CYNetScannerStored.h"
#include "app/settings-ui/CYSettingsController.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UINavigationController.h"

namespace {

ZSmartPtr<ZString> localized(const char* text) { return ZString::localized(text); }

}  // namespace

void CYSettingsController::didSelectRowAtIndexPath(UITableView*, UIIndexPath indexPath) {
  if (indexPath.section < 0 || indexPath.row < 0) return;
  ZObject* row = m_sections.rowAt(static_cast<uint64_t>(indexPath.section), static_cast<uint64_t>(indexPath.row));
  if (!row) return;
  // The row's item is held: a change rebuilds the rows, which drops it.
  const ZSmartPtr<ZObject> held(row);
  const CYSettingsRowFacts facts = cySettingsRowFacts(m_settings.get(), row);
  if (facts.isDisabled) return;
  const ZString* type = facts.type.get();
  if (zIsText(type, "select") || zIsText(type, "multiselect")) {
    openChoice(facts);
  } else if (zIsText(type, "selectInPlaceItem")) {
    if (!facts.key) return;
    m_settings->setObjectForKey(facts.value.get(), facts.key.get());
    finishOrReload();
  } else if (zIsText(type, "privatekey")) {
    askKeySource(facts);
  } else if (zIsText(type, "imageSelect")) {
    openPictureChooser(facts);
  } else if (zIsText(type, "serverListCategory") || zIsText(type, "serverListCategories")) {
    openGroupChoice(facts);
  } else if (zIsText(type, "sshServer") || zIsText(type, "rdGatewayUID") || zIsText(type, "commonCredentialUID")) {
    openStoredItemChooser(facts);
  } else if (zIsText(type, "submodel")) {
    openNestedEditor(facts);
  } else if (zIsText(type, "button")) {
    if (ZSmartPtr<MCYSettingsControllerDelegate> delegate = this->delegate())
      delegate->settingsControllerButton(this, facts.key.get());
  }
  // Any other row opens nothing.
}

void CYSettingsController::openChoice(const CYSettingsRowFacts& facts) {
  if (zIsText(facts.type.get(), "select")) {
    ZSmartPtr<ZArray> values = facts.fieldAs<ZArray>("values");
    if (!values || values->count() < 2) return;
    const uint64_t current = facts.value ? values->indexOfObject(facts.value.get()) : ZArray::kNotFound;
    ZSmartPtr<CYSettingsSelectController> list = CYSettingsSelectController::create(
        facts.title.get(), facts.key.get(), values.get(), facts.fieldAs<ZArray>("friendlyValues").get(), current, true);
    list->setDelegate(this);
    push(list.get());
    return;
  }
  m_activeSelectorKey = facts.key;
  ZSmartPtr<CYSettingsMultiSelectController> list =
      CYSettingsMultiSelectController::create(translateKey(facts.key.get()).get(), zCast<ZArray>(facts.value).get());
  list->setDelegate(this);
  push(list.get());
}

void CYSettingsController::openGroupChoice(const CYSettingsRowFacts& facts) {
  if (zIsText(facts.type.get(), "serverListCategories")) {
    m_activeSelectorKey = facts.key;
    ZSmartPtr<CYSettingsGroupsController> list =
        CYSettingsGroupsController::create(zCast<ZArray>(facts.value).get(), m_serverList.get());
    list->setDelegate(this);
    push(list.get());
    return;
  }
  // One group, the list of all computers first, as the server list holds them.
  ZSmartPtr<ZMutableArray> uids = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> names = ZMutableArray::create();
  ZArrayIterator groups(m_serverList ? m_serverList->groups().get() : nullptr);
  while (ZSmartPtr<CYNetScanner> group = groups.nextAs<CYNetScanner>()) {
    ZSmartPtr<ZString> uid = group->uid();
    ZSmartPtr<CYNetScannerStored> stored = zCast<CYNetScannerStored>(group);
    ZSmartPtr<ZString> name = stored ? stored->groupName() : nullptr;
    uids->addObject(uid ? uid : zString(""));
    names->addObject(name ? name : zString(""));
  }
  const uint64_t current = facts.value ? uids->indexOfObject(facts.value.get()) : ZArray::kNotFound;
  ZSmartPtr<CYSettingsSelectController> list = CYSettingsSelectController::create(
      translateKey(facts.key.get()).get(), facts.key.get(), uids.get(), names.get(), current, true);
  list->setDelegate(this);
  push(list.get());
}

void CYSettingsController::openStoredItemChooser(const CYSettingsRowFacts& facts) {
  if (!m_serverList) return;
  m_activeSelectorKey = facts.key;
  ZSmartPtr<ZString> uid = zCast<ZString>(facts.value);
  if (zIsText(facts.type.get(), "commonCredentialUID")) {
    ZSmartPtr<CYCommonCredController> list = CYCommonCredController::create(uid.get(), m_serverList.get());
    list->setTitle(localized("Select credentials").get());
    list->setDelegate(this);
    push(list.get());
    return;
  }
  const bool isSSH = zIsText(facts.type.get(), "sshServer");
  ZSmartPtr<CYGatewaySelectController> list = CYGatewaySelectController::create(uid.get(), m_serverList.get(), isSSH);
  list->setTitle(localized(isSSH ? "Select SSH Server" : "Select RD Gateway").get());
  list->setDelegate(this);
  push(list.get());
}

void CYSettingsController::openNestedEditor(const CYSettingsRowFacts& facts) {
  m_activeSelectorKey = facts.key;
  // Kind and server list go on; the options are the item's, and neither
  // the delete button, the footer nor immediateClose.
  ZSmartPtr<CYSettingsController> nested = create(facts.value.get(), m_modelKind.get(),
                                                  facts.fieldAs<ZDictionary>("modelOptions").get(), m_serverList.get());
  if (!nested) return;
  if (ZSmartPtr<ZString> title = facts.fieldAs<ZString>("localizedTitle")) nested->setTitle(title.get());
  nested->setDelegate(this);
  push(nested.get());
}

void CYSettingsController::openPictureChooser(const CYSettingsRowFacts& facts) {
  m_activeSelectorKey = facts.key;
  ZSmartPtr<ZArray> values = facts.fieldAs<ZArray>("values");
  const uint64_t current = values && facts.value ? values->indexOfObject(facts.value.get()) : ZArray::kNotFound;
  // A value that is not among the choices starts on the first one.
  ZSmartPtr<CYSettingsImageController> chooser =
      CYSettingsImageController::create(values.get(), current == ZArray::kNotFound ? 0 : static_cast<int64_t>(current));
  chooser->setDelegate(this);
  push(chooser.get());
}

void CYSettingsController::askKeySource(const CYSettingsRowFacts& facts) {
  m_activeSelectorKey = facts.key;
  ZSmartPtr<UIAlertController> alert = UIAlertController::create(
      zString("").get(), localized("Import SSH key from:").get(), kUIAlertControllerStyleAlert);
  UIWeakPtr<CYSettingsController> weak(this);
  alert->addAction(
      UIAlertAction::create(localized("Pasteboard").get(), kUIAlertActionStyleDefault, [weak](UIAlertAction*) {
        if (ZSmartPtr<CYSettingsController> editor = weak.lock()) editor->importKeyFromPasteboard();
      }).get());
  alert->addAction(
      UIAlertAction::create(localized("iTunes File Sharing").get(), kUIAlertActionStyleDefault, [weak](UIAlertAction*) {
        if (ZSmartPtr<CYSettingsController> editor = weak.lock()) editor->importKeyFromFile();
      }).get());
  alert->addAction(UIAlertAction::create(localized("Cancel").get(), kUIAlertActionStyleCancel, nullptr).get());
  present(alert.get());
}

// --- Answers

void CYSettingsController::storeActive(ZObject* value) {
  if (!m_activeSelectorKey) return;
  const ZSmartPtr<ZObject> held(value);
  m_settings->setObjectForKey(held.get(), m_activeSelectorKey.get());
}

void CYSettingsController::selectControllerSelectedValue(CYSettingsSelectController* list, ZObject* value) {
  ZSmartPtr<ZString> key = list->key();
  if (!key) return;
  const ZSmartPtr<ZObject> held(value);
  m_settings->setObjectForKey(held.get(), key.get());
  updateOrClose();
}

void CYSettingsController::selectControllerDidFinish(CYSettingsMultiSelectController*, ZArray* values) {
  // The list goes on editing its own entries; the model keeps them as they
  // were on Done.
  storeActive(ZArray::createWithArray(values).get());
  updateOrClose();
}

void CYSettingsController::groupsControllerSelectedGroups(CYSettingsGroupsController*, ZArray* groups) {
  storeActive(groups);
  reloadModel(true);
}

void CYSettingsController::gatewaySelectControllerSelectedValue(CYGatewaySelectController*, ZString* uid) {
  storeActive(uid);
  reloadModel(true);
}

void CYSettingsController::commonCredControllerSelectedValue(CYCommonCredController*, ZString* uid) {
  storeActive(uid);
  reloadModel(true);
}

void CYSettingsController::imageControllerSelectedImage(CYSettingsImageController* chooser, int32_t index) {
  // The choice is the one the chooser showed on that page: the row's own
  // values, whether the row is a bare key or an item of its own.
  const ZArray* values = chooser->images();
  if (index < 0 || static_cast<uint64_t>(index) >= values->count()) return;
  storeActive(values->objectAtIndex(static_cast<uint64_t>(index)).get());
  updateOrClose();
}

void CYSettingsController::imageControllerDidCancel(CYSettingsImageController*) { popTop(); }

void CYSettingsController::settingsControllerDidFinish(CYSettingsController* nested) {
  storeActive(nested->settings().get());
  reloadModel(true);
  popTop();
}

void CYSettingsController::settingsControllerDidCancel(CYSettingsController*) { popTop(); }

void CYSettingsController::updateOrClose() {
  const bool closes = m_immediateClose;
  finishOrReload();
  if (!closes) popTop();
}

void CYSettingsController::finishOrReload() {
  if (m_immediateClose) {
    if (ZSmartPtr<MCYSettingsControllerDelegate> delegate = this->delegate())
      delegate->settingsControllerDidFinish(this);
    return;
  }
  reloadModel(true);
}

void CYSettingsController::push(UIViewController* screen) {
  if (UINavigationController* navigation = navigationController()) navigation->pushViewController(screen, true);
}

void CYSettingsController::popTop() {
  if (UINavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void CYSettingsController::present(UIViewController* alert) { presentViewController(alert, true, nullptr); }
