// The settings editor's buttons, the keyboard and the SSH key import.

#include "app/settings-ui/CYSettingsCells.h"
#include "app/settings-ui/CYSettingsController.h"
#include "foundation/ZFileHandle.h"
#include "foundation/ZFileManager.h"
#include "foundation/ZSystemDirectories.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UIPasteboard.h"
#include "ssh/ZSSHSession.h"

namespace {

ZSmartPtr<ZString> localized(const char* text) { return ZString::localized(text); }

// The bytes of a regular file of at most the cap, or null. Links and other
// kinds of item are refused unopened: a pipe would block the screen, and a
// link could lead out of the folder the user was shown.
ZSmartPtr<ZData> readKeyFile(const ZString* path, int64_t cap) {
  ZSmartPtr<ZFileManager> files = ZFileManager::defaultManager();
  ZSmartPtr<ZMutableDictionary> attributes = files ? files->attributesOfItemAtPath(path, nullptr) : nullptr;
  ZSmartPtr<ZString> kind = attributes ? attributes->objectForKeyAs<ZString>(kZFileManagerFileType) : nullptr;
  if (!kind || !kind->isEqual(kZFileManagerFileTypeRegular)) return nullptr;
  ZSmartPtr<ZFileHandle> handle;
  if (ZFileHandle::openForReading(path, &handle) != 0) return nullptr;
  // One byte more than the cap tells a file that grew past it.
  ZSmartPtr<ZMutableData> data = ZMutableData::createWithLength(static_cast<uint64_t>(cap) + 1);
  int64_t filled = 0;
  while (filled <= cap) {
    int64_t count = 0;
    const int32_t result = handle->read(data->mutableBytes() + filled, static_cast<uint64_t>(cap + 1 - filled), &count);
    if (result == kZResultEndOfStream) break;
    if (result != 0) return nullptr;
    filled += count;
  }
  if (filled > cap) return nullptr;
  data->setLength(static_cast<uint64_t>(filled));
  return data;
}

bool holdsSupportedKey(const ZData* bytes) {
  ZSmartPtr<ZString> text = bytes ? ZString::createWithData(bytes, kZStringEncodingUTF8) : nullptr;
  return text && ZSSHSession::isSupportedPrivateKey(text.get()) == 0;
}

}  // namespace

// --- Done, Cancel, Delete

void CYSettingsController::done(UIBarButtonItem*) {
  resignResponder();
  ZSmartPtr<ZMutableArray> errors = m_settings->validate();
  // The model decides the order; the first error alone is shown.
  if (errors && errors->count() > 0) {
    ZSmartPtr<CYSettingsModelValidateError> error = errors->objectAtIndexAs<CYSettingsModelValidateError>(0);
    ZSmartPtr<ZString> message = error ? translateKey(error->message()) : nullptr;
    ZSmartPtr<UIAlertController> alert =
        UIAlertController::create(localized("Error").get(), message.get(), kUIAlertControllerStyleAlert);
    alert->addAction(UIAlertAction::create(localized("OK").get(), kUIAlertActionStyleCancel, nullptr).get());
    present(alert.get());
    return;
  }
  if (ZSmartPtr<MCYSettingsControllerDelegate> delegate = this->delegate()) delegate->settingsControllerDidFinish(this);
}

void CYSettingsController::back(UIBarButtonItem*) {
  resignResponder();
  if (ZSmartPtr<MCYSettingsControllerDelegate> delegate = this->delegate()) delegate->settingsControllerDidCancel(this);
}

void CYSettingsController::deleteClicked(UIControl*) {
  ZSmartPtr<MCYSettingsControllerDelegate> delegate = this->delegate();
  if (delegate && delegate->responds(MCYSettingsControllerDelegate::Optional::askDelete)) {
    delegate->settingsControllerAskDelete(this);
    return;
  }
  ZSmartPtr<UIAlertController> alert =
      UIAlertController::create(m_deleteButtonTitle.get(), m_deleteConfirmMessage.get(), kUIAlertControllerStyleAlert);
  alert->addAction(UIAlertAction::create(localized("Cancel").get(), kUIAlertActionStyleCancel, nullptr).get());
  UIWeakPtr<CYSettingsController> weak(this);
  alert->addAction(
      UIAlertAction::create(localized("Delete").get(), kUIAlertActionStyleDestructive, [weak](UIAlertAction*) {
        ZSmartPtr<CYSettingsController> editor = weak.lock();
        ZSmartPtr<MCYSettingsControllerDelegate> told = editor ? editor->delegate() : nullptr;
        if (told) told->settingsControllerDidDelete(editor.get());
      }).get());
  present(alert.get());
}

void CYSettingsController::showErrorAlert(const ZString* message) {
  ZSmartPtr<UIAlertController> alert =
      UIAlertController::create(localized("Error").get(), message, kUIAlertControllerStyleAlert);
  alert->addAction(UIAlertAction::create(localized("Cancel").get(), kUIAlertActionStyleCancel, nullptr).get());
  present(alert.get());
}

// --- The keyboard

void CYSettingsController::activateResponder() {
  if (m_isResponderActivated) return;
  m_isResponderActivated = true;
  if (m_responderField) m_responderField->becomeFirstResponder();
}

void CYSettingsController::resignResponder() {
  if (!isViewLoaded()) return;
  UITableView* table = tableView();
  for (int64_t section = 0; section < table->numberOfSections(); ++section) {
    for (int64_t row = 0; row < table->numberOfRowsInSection(section); ++row) {
      UITableViewCell* cell = table->cellForRowAtIndexPath({section, row});
      UIResponder* field = nullptr;
      if (auto* edit = zCastBorrowed<CYTextAndEditCell>(cell)) field = edit->textField();
      // A text view gives the keyboard up too, so Done never leaves it open.
      if (auto* text = zCastBorrowed<CYTextViewCell>(cell)) field = text->textView();
      if (field && field->isFirstResponder()) {
        field->resignFirstResponder();
        return;
      }
    }
  }
}

// --- SSH key import

void CYSettingsController::importKeyFromPasteboard() {
  UIPasteboard* board = UIPasteboard::generalPasteboard();
  ZSmartPtr<ZString> text;
  ZArrayIterator types(board->pasteboardTypes().get());
  while (ZSmartPtr<ZString> type = types.nextAs<ZString>()) {
    if (!zIsText(type.get(), UIPasteboard::kTypeUTF8PlainText) && !zIsText(type.get(), UIPasteboard::kTypeText))
      continue;
    // The last plain text wins.
    if (ZSmartPtr<ZString> value = zCast<ZString>(board->valueForPasteboardType(type.get()))) text = value;
  }
  if (!text) {
    showErrorAlert(localized("Pasteboard does not contain SSH private key.").get());
    return;
  }
  if (ZSSHSession::isSupportedPrivateKey(text.get()) != 0) {
    showErrorAlert(
        localized("Failed to import SSH private key from pasteboard. Please make sure it's in the supported format.")
            .get());
    return;
  }
  storeActive(text->dataUsingEncoding(kZStringEncodingUTF8).get());
  reloadModel(true);
}

void CYSettingsController::importKeyFromFile() {
  ZSmartPtr<ZSystemDirectories> directories = ZSystemDirectories::create();
  ZSmartPtr<ZString> documents = directories ? directories->documentsDirectory() : nullptr;
  ZSmartPtr<CYSettingsFileController> list =
      CYSettingsFileController::create(translateKey(m_activeSelectorKey.get()).get(), documents.get(), nullptr);
  list->setDelegate(this);
  push(list.get());
}

void CYSettingsController::fileControllerSelectedPath(CYSettingsFileController* list, ZString* path) {
  ZSmartPtr<ZData> bytes = readKeyFile(path, kMaxKeyFileSize);
  if (!holdsSupportedKey(bytes.get())) {
    showErrorAlert(localized("Wrong private key file").get());
    list->resetSelection();
    return;
  }
  storeActive(bytes.get());
  updateOrClose();
}
