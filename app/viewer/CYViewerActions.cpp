// The in-session settings sheet: the settings that can change while
// connected, a few of the viewer's application settings among them, and the
// session's action buttons. The session is paused while the sheet is up, and
// every way out resumes it.

#include "app/app-settings/CYAppSettings.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings-ui/CYSettingsController.h"
#include "app/viewer-scene/CYGLRenderer.h"
#include "app/viewer/CYViewer.h"
#include "app/viewer/CYViewerCheatNav.h"
#include "app/vnc/MCYScreenLocking.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"

namespace {

// The application settings the sheet edits beside the session's own.
constexpr char kDisplayOn[] = "displayOnInViewer";
constexpr char kScrollInverted[] = "kCYAppSettingScrollInverted";
constexpr char kCursorScale[] = "kCYAppSettingCursorScale";
constexpr char kMouseSensitivity[] = "kCYAppSettingMouseSensitivity";
constexpr char kMouseScrollSensitivity[] = "kCYAppSettingMouseScrollSensitivity";

void addAppSettings(RFBServerSettings* record, CYAppSettings* settings) {
  record->setBoolForKey(settings->isViewerDisplayAlwaysOn(), zString(kDisplayOn).get());
  record->setBoolForKey(settings->isViewerScrollInverted(), zString(kScrollInverted).get());
  record->setIntForKey(settings->viewerCursorScale(), zString(kCursorScale).get());
  record->setObjectForKey(ZNumber::numberWithDouble(settings->mouseSensitivity()).get(),
                          zString(kMouseSensitivity).get());
  record->setObjectForKey(ZNumber::numberWithDouble(settings->mouseScrollSensitivity()).get(),
                          zString(kMouseScrollSensitivity).get());
}

void storeAppSettings(CYSettingsModel* record, CYAppSettings* settings) {
  settings->setIsViewerDisplayAlwaysOn(record->boolForKey(zString(kDisplayOn).get()));
  settings->setIsViewerScrollInverted(record->boolForKey(zString(kScrollInverted).get()));
  settings->setViewerCursorScale(record->intForKey(zString(kCursorScale).get()));
  settings->setMouseSensitivity(record->doubleForKey(zString(kMouseSensitivity).get()));
  settings->setMouseScrollSensitivity(record->doubleForKey(zString(kMouseScrollSensitivity).get()));
}

void offer(ZMutableDictionary* actions, const char* key) {
  actions->setObjectForKey(ZNumber::trueNumber().get(), zString(key).get());
}

}  // namespace

ZSmartPtr<ZDictionary> CYViewer::settingsActionModel() {
  const ZSmartPtr<ZMutableDictionary> actions = ZMutableDictionary::create();
  auto* locking = zCastBorrowed<MCYScreenLocking>(m_connection.get());
  if (locking && locking->supportsScreenLocking() && locking->isLockStateKnown() && !m_isObserving) {
    offer(actions.get(), m_isAppleScreenLocked ? "unlockRemoteScreen" : "lockRemoteScreen");
  }
  const ZSmartPtr<RFBServerSettings> settings = m_connection->currentSettings();
  if (settings && settings->clipboardCanUserSend()) offer(actions.get(), "sendClipboard");
  if (settings && settings->clipboardCanUserRequest()) offer(actions.get(), "recvClipboard");
  if (!m_isReconnect) {
    for (const char* key : {"takeScreenshot", "zoom11", "fullscreen"}) offer(actions.get(), key);
  }
  offer(actions.get(), isConnInfoShown() ? "hideConnInfo" : "showConnInfo");
  return actions;
}

void CYViewer::showSettings() {
  m_savedKeybState = hideKeyboard();
  m_connection->pause();
  const ZSmartPtr<RFBServerSettings> current = m_connection->currentSettings();
  const ZSmartPtr<RFBServerSettings> record = current ? zCast<RFBServerSettings>(current->copy()) : nullptr;
  if (record) {
    if (const ZSmartPtr<CYAppSettings> settings = CYAppSettings::appSettings())
      addAppSettings(record.get(), settings.get());
  }
  const ZSmartPtr<MCYSessionScreenOwner> owner = m_owner.lock();
  const ZSmartPtr<CYSettingsController> editor =
      record ? CYSettingsController::create(record.get(), zString(CYSettingsModel::kModelKindIOSLive).get(),
                                            settingsActionModel().get(), owner ? owner->sessionServerList() : nullptr)
             : nullptr;
  if (!editor) {
    // Nothing to edit: the session goes on as it was.
    m_connection->resume();
    restoreKeyboard(m_savedKeybState);
    return;
  }
  editor->setTitle(ZString::localized("Settings").get());
  editor->setDelegate(this);
  editor->setImmediateClose(true);
  const ZSmartPtr<CYViewerCheatNav> sheet = CYViewerCheatNav::create(editor.get(), this);
  CYViewerPanelButton* button = m_toolbar ? m_toolbar->buttonWithTag(zString("settings").get()) : nullptr;
  sheet->setPopoverSource(m_toolbar.get(), button ? button->frame() : (m_toolbar ? m_toolbar->bounds() : ZRect{}));
  presentViewController(sheet.get(), true, nullptr);
}

void CYViewer::settingsControllerDidFinish(CYSettingsController* editor) { closeSettings(true, editor); }

void CYViewer::settingsControllerDidCancel(CYSettingsController* editor) { closeSettings(false, editor); }

void CYViewer::closeSettings(bool save, CYSettingsController* editor) {
  const ZSmartPtr<CYSettingsModel> edited = save && editor ? editor->settings() : nullptr;
  auto* record = zCastBorrowed<RFBServerSettings>(edited.get());
  if (record) {
    if (const ZSmartPtr<CYAppSettings> settings = CYAppSettings::appSettings()) {
      storeAppSettings(record, settings.get());
    }
    applyCursorScale();
    m_connection->applySettings(record);
  }
  m_connection->resume();
  if (record) {
    const ZSmartPtr<MCYSessionScreenOwner> owner = m_owner.lock();
    if (CYServerList* list = owner ? owner->sessionServerList() : nullptr) list->saveServerSettings(record);
  }
  dismissViewControllerAnimated(true, nullptr);
  restoreKeyboard(m_savedKeybState);
}

void CYViewer::settingsControllerDidDismiss() {
  m_connection->resume();
  restoreKeyboard(m_savedKeybState);
}

void CYViewer::settingsControllerButton(CYSettingsController*, ZString* key) {
  const ZSmartPtr<ZString> action = key ? zCopyAs<ZString>(key) : nullptr;
  const UIWeakPtr<CYViewer> weak(this);
  dismissViewControllerAnimated(true, [weak, action] {
    const ZSmartPtr<CYViewer> self = weak.lock();
    if (!self) return;
    self->m_connection->resume();
    self->performSettingsAction(action.get());
  });
}

void CYViewer::performSettingsAction(const ZString* key) {
  if (zIsText(key, "disconnect")) {
    close();
  } else if (zIsText(key, "takeScreenshot")) {
    takeScreenshot();
  } else if (zIsText(key, "zoom11")) {
    m_view->setZoom1to1();
  } else if (zIsText(key, "fullscreen")) {
    enterFullscreen();
  } else if (zIsText(key, "lockRemoteScreen")) {
    setScreenLocked(true);
  } else if (zIsText(key, "unlockRemoteScreen")) {
    setScreenLocked(false);
  } else if (zIsText(key, "showConnInfo") || zIsText(key, "hideConnInfo")) {
    toggleConnInfo();
  } else if (zIsText(key, "sendClipboard")) {
    if (m_clipboard) m_clipboard->sendClipboard(false);
  } else if (zIsText(key, "recvClipboard")) {
    if (m_clipboard) m_clipboard->requestRemoteClipboard();
  }
}

void CYViewer::setScreenLocked(bool locked) {
  auto* locking = zCastBorrowed<MCYScreenLocking>(m_connection.get());
  if (!locking) return;
  // The message is for the person at the remote screen.
  locking->setScreenLocked(locked, locked ? ZString::localized("Screen is locked by Calyra").get() : nullptr);
}
