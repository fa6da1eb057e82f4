// The viewer's keyboard input. The on-screen keyboards type into a hidden
// field whose every change is turned into BackSpaces and text for the remote
// computer; the panels and the extended keyboard send named keys through the
// connection's key map and latch modifiers; a hardware keyboard's keys go as
// keysyms, with the viewer's own repeat on the main loop's clock. Nothing is
// typed while the connection reconnects.

#include "app/connection/CYKeyCodeTables.h"
#include "app/settings/RFBSettings.h"
#include "app/viewer/CYViewer.h"
#include "app/viewer/CYViewerPanel.h"
#include "app/viewer/CYViewerTextDiff.h"
#include "foundation/ZLogger.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIAlertController.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIHardwareEvents.h"
#include "platform/UIKit/UIHostSettings.h"
#include "platform/UIKit/UIPerform.h"
#include "platform/UIKit/UIScreen.h"
#include "platform/UIKit/UITextInputMode.h"
#include "platform/UIKit/UIWindow.h"

namespace {

constexpr char kTag[] = "CYViewer";
constexpr char kRepeatSelector[] = "hwKeyRepeat";
constexpr char kTurnOnInputSelector[] = "turnOnInput";
constexpr double kRepeatDelay = 0.5;
constexpr double kRepeatInterval = 0.1;
// How long the field ignores what the platform types into it for a hardware
// key, which the key itself has already sent.
constexpr double kHardwareTypingWindow = 0.1;
constexpr char kBlank[] = " ";

constexpr uint32_t kUsageReturn = 40;
constexpr uint32_t kUsageSpace = 44;
constexpr uint32_t kUsageCapsLock = 57;
constexpr uint32_t kKeysymReturn = 0xFF0D;
constexpr uint32_t kKeysymSpace = 0x20;

using Modifier = CYViewer::Modifier;

struct Latch {
  const char* name;  // the connection's modifier name
  const char* tag;   // the panel button of the pair
  const char* tooltip;
};
// In the order of Modifier: each left latch, then its right one.
constexpr Latch kLatches[CYViewer::kModifierCount] = {
    {"modifier_shift", "shift", "Shift activated"}, {"modifier_shift_right", "shift", "Right shift activated"},
    {"modifier_alt", "alt", "Alt activated"},       {"modifier_alt_right", "alt", "Right Alt activated"},
    {"modifier_ctrl", "ctrl", "Ctrl activated"},    {"modifier_ctrl_right", "ctrl", "Right ctrl activated"},
    {"modifier_cmd", "cmd", "Cmd activated"},       {"modifier_cmd_right", "cmd", "Right cmd activated"},
    {"modifier_win", "win", "Win key activated"},   {"modifier_win_right", "win", "Right win key activated"},
};
constexpr Modifier kLeftLatches[] = {Modifier::kShift, Modifier::kAlt, Modifier::kCtrl, Modifier::kCmd, Modifier::kWin};

size_t indexOf(Modifier modifier) { return static_cast<size_t>(modifier); }
Modifier partnerOf(Modifier modifier) { return static_cast<Modifier>(indexOf(modifier) ^ 1); }

// The panels' modifier tags: the left latch with its tooltip.
struct PanelModifier {
  const char* tag;
  Modifier modifier;
};
constexpr PanelModifier kPanelModifiers[] = {{"shift", Modifier::kShift},
                                             {"ctrl", Modifier::kCtrl},
                                             {"alt", Modifier::kAlt},
                                             {"cmd", Modifier::kCmd},
                                             {"win", Modifier::kWin}};

bool isClipboardKey(const ZString* key) {
  for (const char* name : {"copy", "paste", "cut", "send_clipboard", "get_clipboard"}) {
    if (zIsText(key, name)) return true;
  }
  return false;
}

ZSmartPtr<ZString> inputLanguage() { return UITextInputMode::currentInputMode()->primaryLanguage(); }

// The characters a hardware key types; the platform's names of special keys
// ("UIKeyInputUpArrow" ...) type none.
ZSmartPtr<ZString> typedCharacters(const ZString* withShift, const ZString* withModifiers) {
  const ZString* chars = withShift && withShift->length() > 0 ? withShift : withModifiers;
  if (!chars) return nullptr;
  if (chars->length() > 5 && zUTF8(chars).starts_with("UIKey")) return nullptr;
  return ZSmartPtr<ZString>(const_cast<ZString*>(chars));
}

// The hardware modifier keys (HID usages) and the latch each moves; the GUI
// keys are Cmd on a Mac and Win elsewhere.
struct HardwareModifier {
  uint32_t usage;
  Modifier modifier;
  Modifier otherHost;
};
constexpr HardwareModifier kHardwareModifiers[] = {
    {224, Modifier::kCtrl, Modifier::kCtrl},
    {225, Modifier::kShift, Modifier::kShift},
    {226, Modifier::kAlt, Modifier::kAlt},
    {227, Modifier::kCmd, Modifier::kWin},
    {228, Modifier::kCtrlRight, Modifier::kCtrlRight},
    {229, Modifier::kShiftRight, Modifier::kShiftRight},
    {230, Modifier::kAltRight, Modifier::kAltRight},
    {231, Modifier::kCmdRight, Modifier::kWinRight},
};

const HardwareModifier* hardwareModifier(uint32_t usage) {
  for (const HardwareModifier& entry : kHardwareModifiers) {
    if (entry.usage == usage) return &entry;
  }
  return nullptr;
}

}  // namespace

// --- The hidden field

void CYViewer::setUpTextField() {
  m_textField->setText(zString(kBlank).get());
  m_previousText = zString(kBlank);
  m_textField->setDelegate(this);
  m_textField->setAutocorrectionType(UITextAutocorrectionType::kNo);
  m_textField->setAutocapitalizationType(UITextAutocapitalizationType::kNone);
  m_textField->addTarget(this, &CYViewer::textFieldValueChanged,
                         "textFieldValueChanged:", kUIControlEventEditingChanged);
}

// Text set here tells no one, so nothing is typed.
void CYViewer::resetTextField() {
  m_previousText = zString(kBlank);
  if (m_textField) m_textField->setText(m_previousText.get());
}

void CYViewer::textFieldValueChanged(UITextField* field) {
  const ZSmartPtr<ZString> typed = field->text();
  ZSmartPtr<ZString> now = typed;
  // The field is never empty, so deleting its last character still changes
  // it: the space comes back without being typed.
  if (now->length() == 0) {
    now = zString(kBlank);
    field->setText(now.get());
  }
  // What comes in while typing is off (what the platform types for a
  // hardware key, or anything while reconnecting) is taken as seen, so no
  // later change types it after all.
  if (m_isIgnoringEntry || m_isReconnect) {
    m_previousText = now;
    return;
  }
  const CYViewerTextDiff diff(m_previousText.get(), typed.get());
  // Any failure is told, not only the last send's.
  int32_t result = 0;
  const auto keep = [&result](int32_t sent) {
    if (result == 0) result = sent;
  };
  for (int64_t i = 0; i < diff.backspaces(); ++i) keep(m_connection->sendNamedKey(zString("backspace").get(), nullptr));
  if (diff.added()) keep(sendUnicodeString(diff.added().get()));
  m_previousText = now;
  if (result != 0) {
    showKeySendFailedTooltip();
    return;
  }
  // Cmd-space typed with the Cmd latch keeps it latched.
  const bool cmdSpace = isModifierLatched(Modifier::kCmd) && zIsText(diff.added().get(), kBlank);
  if (!cmdSpace) releaseModifiers();
}

int32_t CYViewer::sendUnicodeString(ZString* text) { return m_connection->sendText(text, inputLanguage().get()); }

bool CYViewer::textFieldShouldReturn(UITextField*) {
  if (m_isIgnoringEntry || m_isReconnect) return false;
  if (m_connection->sendNamedKey(zString("enter").get(), nullptr) != 0) showKeySendFailedTooltip();
  return false;
}

void CYViewer::showKeySendFailedTooltip() {
  const ZSmartPtr<RFBServerSettings> settings = m_connection->currentSettings();
  auto* vnc = zCastBorrowed<RFBSettings>(settings.get());
  const char* text = vnc && vnc->isAppleServer() ? "Failed to send key to server, please check keyboard layout in "
                                                   "server settings or use keyboard through clipboard mode"
                                                 : "Failed to send key to the server";
  showTooltip(ZString::localized(text).get());
}

void CYViewer::textFieldDidBeginEditing(UITextField*) {
  if (m_isKeybToggleState) return;
  if (m_isKeyboard) setItemState(true, zString("show_keyb").get());
  if (m_isExtKeyboard) setItemState(true, zString("show_extkeyb").get());
  m_isKeybActive = true;
  if (!m_isKeybInBecomeFR) adjustSizeAnimated(false, false, false);
}

void CYViewer::textFieldDidEndEditing(UITextField*) {
  if (m_isKeybToggleState) return;
  if (m_isKeyboard) setItemState(false, zString("show_keyb").get());
  if (m_isExtKeyboard) setItemState(false, zString("show_extkeyb").get());
  for (const Modifier shift : {Modifier::kShift, Modifier::kShiftRight}) {
    if (isModifierLatched(shift)) toggleModifier(shift, false);
  }
  m_isKeybFrameActive = false;
  m_isKeybActive = false;
  if (!m_isKeybInResignFR) adjustSizeAnimated(false, false, false);
}

// --- Which keyboard

bool CYViewer::isKeyboardActive() const { return m_textField && m_textField->isFirstResponder(); }

void CYViewer::makeFieldWindowKey() {
  if (UIWindow* window = m_textField->window()) UIApplication::sharedApplication()->setKeyWindow(window);
}

void CYViewer::toggleKeyboard() {
  if (!m_textField) return;
  makeFieldWindowKey();
  if (isKeyboardActive()) {
    if (m_isExtKeyboard) {
      m_isKeybToggleState = true;
      m_isKeyboard = true;
      m_isExtKeyboard = false;
      activateTextField();
      m_isKeybToggleState = false;
    } else {
      m_isKeyboard = false;
      deactivateTextField();
    }
  } else {
    m_isKeyboard = true;
    m_isExtKeyboard = false;
    activateTextField();
  }
  updateKeyboardButtons();
}

void CYViewer::toggleExtKeyboard() {
  if (!m_textField) return;
  makeFieldWindowKey();
  if (!isKeyboardActive()) {
    m_isKeyboard = false;
    m_isExtKeyboard = true;
    extKeyboard();
    activateTextField();
  } else if (m_isKeyboard) {
    m_isKeybToggleState = true;
    extKeyboard();
    m_isKeyboard = false;
    m_isExtKeyboard = true;
    activateTextField();
    m_isKeybToggleState = false;
  } else {
    m_isExtKeyboard = false;
    deactivateTextField();
  }
  updateKeyboardButtons();
}

void CYViewer::updateKeyboardButtons() {
  setItemState(m_isKeyboard, zString("show_keyb").get());
  setItemState(m_isExtKeyboard, zString("show_extkeyb").get());
}

CYExtKeyboardView* CYViewer::extKeyboard() {
  if (!m_extKeyboard) {
    m_extKeyboard = CYExtKeyboardView::create(extKeybFrame(m_currentOrientation));
    m_extKeyboard->setShiftHighlight(isModifierLatched(Modifier::kShift) || isModifierLatched(Modifier::kShiftRight));
    m_extKeyboard->setKeymapType(isMacHost() ? 0 : 1);
    m_extKeyboard->setDelegate(this);
    m_extKeyboard->setAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  }
  return m_extKeyboard.get();
}

ZRect CYViewer::extKeybFrame(int64_t orientation) {
  const ZRect bounds = UIScreen::mainScreen()->bounds();
  const bool pad = UIHostSettings::current().idiom == kUIUserInterfaceIdiomPad;
  return {0, 0, isPortrait(orientation) ? bounds.width : bounds.height, pad ? 250.0 : 150.0};
}

void CYViewer::activateTextField() {
  m_isKeybInBecomeFR = true;
  m_textField->becomeFirstResponder();
  m_isKeybInBecomeFR = false;
  adjustSizeAnimated(true, false, false);
}

void CYViewer::deactivateTextField() {
  m_isKeybInResignFR = true;
  m_textField->resignFirstResponder();
  m_isKeybInResignFR = false;
  adjustSizeAnimated(true, false, false);
}

int32_t CYViewer::hideKeyboard() {
  if (!isKeyboardActive()) return 0;
  int32_t shown = 0;
  if (m_isKeyboard) {
    toggleKeyboard();
    shown = 1;
  } else if (m_isExtKeyboard) {
    toggleExtKeyboard();
    shown = 2;
  }
  m_textField->resignFirstResponder();
  return shown;
}

void CYViewer::restoreKeyboard(int32_t keyboard) {
  if (keyboard == 1) toggleKeyboard();
  if (keyboard == 2) toggleExtKeyboard();
}

bool CYViewer::isMacHost() {
  const ZSmartPtr<RFBServerSettings> settings = m_connection->currentSettings();
  return settings && zIsText(settings->hostOS().get(), "macosx");
}

// --- Modifier latches

void CYViewer::toggleModifier(Modifier modifier, bool showTooltip) {
  bool& latched = m_latches[indexOf(modifier)];
  latched = !latched;
  const Latch& latch = kLatches[indexOf(modifier)];
  m_connection->setModifierPressed(zString(latch.name).get(), latched);
  const bool pairLatched = latched || isModifierLatched(partnerOf(modifier));
  setItemState(pairLatched, zString(latch.tag).get());
  if (modifier == Modifier::kShift || modifier == Modifier::kShiftRight) {
    if (m_extKeyboard) m_extKeyboard->setShiftHighlight(pairLatched);
  }
  if (latched && showTooltip) this->showTooltip(ZString::localized(latch.tooltip).get());
}

void CYViewer::releaseModifiers() {
  for (const Modifier modifier : kLeftLatches) {
    if (isModifierLatched(modifier)) toggleModifier(modifier, false);
  }
}

void CYViewer::setItemState(bool selected, const ZString* tag) {
  for (CYViewerPanel* panel : {m_toolbar.get(), m_keyboardToolbar.get()}) {
    if (CYViewerPanelButton* button = panel ? panel->buttonWithTag(tag) : nullptr) button->setSelected(selected);
  }
}

// --- Panels and the extended keyboard

void CYViewer::panelKeyEvent(const ZString* tag) {
  if (zIsText(tag, "show_keyb")) {
    toggleKeyboard();
  } else if (zIsText(tag, "show_extkeyb")) {
    toggleExtKeyboard();
  } else if (zIsText(tag, "rightmiddle")) {
    rightMiddleClickItem();
  } else if (zIsText(tag, "settings")) {
    showSettings();
  } else if (zIsText(tag, "touchpad_mode")) {
    touchpadModeItem();
  } else {
    for (const PanelModifier& entry : kPanelModifiers) {
      if (zIsText(tag, entry.tag)) return toggleModifier(entry.modifier, true);
    }
    m_connection->sendNamedKey(const_cast<ZString*>(tag), nullptr);
  }
}

void CYViewer::extKeyboardViewKeyPressed(CYExtKeyboardView*, const ZString* key) {
  if (isClipboardKey(key)) {
    const ZSmartPtr<RFBServerSettings> settings = m_connection->currentSettings();
    auto* vnc = zCastBorrowed<RFBSettings>(settings.get());
    if (vnc && vnc->appleKeyboardModeSendClipboard()) {
      const ZSmartPtr<UIAlertController> alert = UIAlertController::create(
          ZString::localized("Clipboard keys").get(),
          ZString::localized("You are using keyboard through clipboard mode. In this mode, keyboard buttons which "
                             "correspond to international characters are sent via clipboard, so system clipboard is "
                             "unavailable")
              .get(),
          kUIAlertControllerStyleAlert);
      alert->addAction(
          UIAlertAction::create(ZString::localized("Cancel").get(), kUIAlertActionStyleCancel, nullptr).get());
      presentViewController(alert.get(), true, nullptr);
      return;
    }
  }
  if (zIsText(key, "shift")) return toggleModifier(Modifier::kShift, true);
  if (zIsText(key, "send_clipboard")) return m_clipboard->sendClipboard(false);
  if (zIsText(key, "get_clipboard")) return m_clipboard->requestRemoteClipboard();
  m_connection->sendNamedKey(const_cast<ZString*>(key), inputLanguage().get());
  // Cmd-Tab, Alt-Tab and the like switch on with the latch still held.
  const bool switching = isModifierLatched(Modifier::kCmd) || isModifierLatched(Modifier::kAlt) ||
                         isModifierLatched(Modifier::kWin) || isModifierLatched(Modifier::kShift);
  if (!(zIsText(key, "tab") && switching)) releaseModifiers();
}

// --- The hardware keyboard

bool CYViewer::didReceivePhysicalKeyboardEvent(bool keyDown, uint32_t keyCode, uint32_t flags,
                                               const ZString* charsWithModifiers, const ZString*,
                                               const ZString* charsWithShift) {
  if (m_isReconnect) return false;
  uiCancelPreviousPerformRequests(this, kTurnOnInputSelector);
  if (!isKeyboardActive()) toggleKeyboard();
  m_isIgnoringEntry = true;
  if (keyCode == kUsageCapsLock) {
    m_connection->setCapsLock(keyDown, (flags & kUIKeyModifierAlphaShift) != 0, true);
  } else if (const HardwareModifier* entry = hardwareModifier(keyCode)) {
    toggleHardwareModifier(isMacHost() ? entry->modifier : entry->otherHost, keyDown);
  } else {
    const ZSmartPtr<ZString> chars = typedCharacters(charsWithShift, charsWithModifiers);
    handleHWKeyEvent(keyCode, keyDown, chars.get());
    if (keyDown) {
      // One repeat at a time, even when the same key comes down again.
      cancelHWKeysRepeat();
      m_hwKeyKeycode = static_cast<int32_t>(keyCode);
      m_hwKeyChars = chars;
      uiPerformAfterDelay(this, kRepeatSelector, kRepeatDelay, [](CYViewer* self) { self->hwKeyRepeat(); });
    } else if (static_cast<int32_t>(keyCode) == m_hwKeyKeycode) {
      zLog(kTag, nullptr, 3, "stopping key repeat");
      cancelHWKeysRepeat();
    }
  }
  resetTextField();
  m_isIgnoringEntry = true;
  uiPerformAfterDelay(this, kTurnOnInputSelector, kHardwareTypingWindow, [](CYViewer* self) { self->turnOnInput(); });
  return false;
}

void CYViewer::toggleHardwareModifier(Modifier modifier, bool down) {
  if (down != isModifierLatched(modifier)) toggleModifier(modifier, false);
}

void CYViewer::handleHWKeyEvent(uint32_t keyCode, bool down, ZString* chars) {
  if (keyCode == kUsageSpace) {
    // Ctrl-space stays on this side.
    if (!isModifierLatched(Modifier::kCtrl) && !isModifierLatched(Modifier::kCtrlRight)) {
      m_connection->typeKeysym(kKeysymSpace, nullptr, down, false);
    }
    return;
  }
  if (keyCode == kUsageReturn) {
    m_connection->typeKeysym(kKeysymReturn, nullptr, down, false);
    return;
  }
  uint16_t keysym = 0;
  if (keyCode <= 0xFFFF && hidUsageToKeysym(static_cast<uint16_t>(keyCode), keysym) == 0) {
    m_connection->typeKeysym(keysym, chars, down, false);
  }
}

void CYViewer::hwKeyRepeat() {
  const auto keyCode = static_cast<uint32_t>(m_hwKeyKeycode);
  handleHWKeyEvent(keyCode, false, m_hwKeyChars.get());
  handleHWKeyEvent(keyCode, true, m_hwKeyChars.get());
  uiPerformAfterDelay(this, kRepeatSelector, kRepeatInterval, [](CYViewer* self) { self->hwKeyRepeat(); });
}

void CYViewer::cancelHWKeysRepeat() { uiCancelPreviousPerformRequests(this, kRepeatSelector); }

void CYViewer::turnOnInput() { m_isIgnoringEntry = false; }
