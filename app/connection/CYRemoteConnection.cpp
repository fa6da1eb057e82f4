#include "app/connection/CYRemoteConnection.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "app/discovery/ZARPQuery.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketStream.h"

namespace {

// The interface name of the optional connection-info reporter.
constexpr char kConnectionInfoReporterName[] = "CYConnInfoGS";

constexpr uint32_t kKeysymCapsLock = 0xFFE5;

// The modifiers that turn a key into a shortcut, in the order they are
// tested; Shift only changes the character.
constexpr const char* kShortcutModifiers[] = {
    "modifier_alt", "modifier_alt_right", "modifier_ctrl", "modifier_ctrl_right",
    "modifier_win", "modifier_win_right", "modifier_cmd",  "modifier_cmd_right",
};

// The keysym of a sequence element, or 0 when it is none.
uint32_t keysymOf(ZObject* element) {
  const ZNumber* number = zCastBorrowed<ZNumber>(element);
  return number ? number->unsignedIntValue() : 0;
}

int64_t indexOfKeysym(const ZArray* keys, uint32_t keysym) {
  for (uint64_t i = 0; i < keys->count(); ++i) {
    if (keysymOf(keys->objectAtIndexNoRetain(i)) == keysym) return static_cast<int64_t>(i);
  }
  return -1;
}

}  // namespace

ZSmartPtr<CYRemoteConnectionInitArgs> CYRemoteConnectionInitArgs::create(
    RFBServerSettings* settings, CYCommonCredential* credential, SSHServerSettings* sshServer,
    RDGServerSettings* gateway, ZDictionary* options, uint32_t flags, ZObject* extra) {
  ZSmartPtr<CYRemoteConnectionInitArgs> args(new CYRemoteConnectionInitArgs());
  args->m_settings.reset(settings);
  args->m_credential.reset(credential);
  args->m_sshServer.reset(sshServer);
  args->m_gateway.reset(gateway);
  args->m_options.reset(options);
  args->m_flags = flags;
  args->m_extra.reset(extra);
  return args;
}

CYRemoteConnection::CYRemoteConnection()
    : m_pressedModifiers(ZMutableArray::create()), m_pressedKeys(ZMutableArray::create()), m_keymap(CYKeymap::create()) {}

void* CYRemoteConnection::castTo(ZClassName name) {
  if (name == kClassName) return this;
  if (void* found = ZObject::castTo(name)) return found;
  if (name == MCYRemoteConnectionInfo::kClassName) return static_cast<MCYRemoteConnectionInfo*>(this);
  return nullptr;
}

ZSmartPtr<CYRemoteConnection> CYRemoteConnection::createImplementation(uint64_t index) {
  return ZClassFactory::shared()->createInstanceOf<CYRemoteConnection>(index);
}

ZSmartPtr<CYRemoteConnection> CYRemoteConnection::createForSettings(CYRemoteConnectionInitArgs* args) {
  if (!args) return nullptr;
  const uint64_t count = ZClassFactory::shared()->implementationCount(kZClassFactoryByPointer, kClassName);
  for (uint64_t index = 0; index < count; ++index) {
    ZSmartPtr<CYRemoteConnection> connection = createImplementation(index);
    if (!connection || !connection->canHandleSettings(args->settings())) continue;
    connection->setup(args);
    return connection;
  }
  return nullptr;
}

void CYRemoteConnection::setup(CYRemoteConnectionInitArgs* args) {
  std::lock_guard lock(m_mutex);
  m_flags = args->flags();
  m_settings = args->settings() ? zCast<RFBServerSettings>(args->settings()->copy()) : nullptr;
  m_credential.reset(args->credential());
  m_sshServer.reset(args->sshServer());
  m_gateway.reset(args->gateway());
  m_options.reset(args->options());
  m_extra.reset(args->extra());
  m_connector = CYRemoteConnector::create(m_settings.get(), m_sshServer.get(), m_options.get(), m_flags);
  if (m_flags & kFlagNoConnectionInfo) return;
  const ZSmartPtr<ZString> type = m_settings ? m_settings->connectionType() : nullptr;
  if (type && type->utf8String() == std::string_view(RFBServerSettings::kConnectionTypeCYP)) return;
  m_connectionInfoReporter = ZClassFactory::shared()->createInstance(0, kConnectionInfoReporterName, 0);
}

void CYRemoteConnection::disconnectCallbacks() {
  std::lock_guard lock(m_mutex);
  m_error.removeAllListeners();
  m_authResult.removeAllListeners();
  m_framebufferProgress.removeAllListeners();
  m_didValidateFramebuffer.removeAllListeners();
  m_didChangeDisplayConfig.removeAllListeners();
  m_didChangePointerPosition.removeAllListeners();
  m_didUpdateCursorBitmap.removeAllListeners();
  m_cursorStateChanged.removeAllListeners();
  m_settingsChanged.removeAllListeners();
  m_didReceiveBell.removeAllListeners();
  m_willReconnect.removeAllListeners();
  m_didReconnect.removeAllListeners();
  m_fileClientReady.removeAllListeners();
}

void CYRemoteConnection::setRenderer(MCYPRenderer* renderer) {
  std::lock_guard lock(m_mutex);
  m_renderer.reset(renderer);
}

ZSmartPtr<MCYPRenderer> CYRemoteConnection::renderer() {
  std::lock_guard lock(m_mutex);
  return m_renderer;
}

// No lock of its own: a session releases the mutex during the pause before a
// click's release, which it could not do under a second hold.
int32_t CYRemoteConnection::click(uint32_t buttonMask, int64_t x, int64_t y) {
  return sendPointerEvent(buttonMask, x, y, true);
}

ZSmartPtr<ZBitmap> CYRemoteConnection::cursorBitmap() {
  std::lock_guard lock(m_mutex);
  return m_cursorBitmap;
}

ZIntPoint CYRemoteConnection::cursorPosition() {
  std::lock_guard lock(m_mutex);
  return m_cursorPosition;
}

ZIntPoint CYRemoteConnection::cursorHotspot() {
  std::lock_guard lock(m_mutex);
  return m_cursorHotspot;
}

double CYRemoteConnection::cursorScale() {
  std::lock_guard lock(m_mutex);
  return m_cursorScale;
}

bool CYRemoteConnection::hasFlag(uint32_t bit) {
  std::lock_guard lock(m_mutex);
  return (m_flags & bit) != 0;
}

bool CYRemoteConnection::isClipboardAllowed() { return hasFlag(kFlagClipboardAllowed); }
bool CYRemoteConnection::hasFlagBit1() { return hasFlag(kFlagBit1); }
bool CYRemoteConnection::isFileTransferAllowed() { return hasFlag(kFlagFileTransferAllowed); }
bool CYRemoteConnection::isClipboardAutoSyncAvailable() { return !hasFlag(kFlagNoClipboardAutoSync); }
bool CYRemoteConnection::hasNoFlagBit9() { return !hasFlag(kFlagBit9); }

uint32_t CYRemoteConnection::flags() {
  std::lock_guard lock(m_mutex);
  return m_flags;
}

ZSmartPtr<RFBServerSettings> CYRemoteConnection::settings() {
  std::lock_guard lock(m_mutex);
  return m_settings;
}

ZSmartPtr<CYRemoteConnector> CYRemoteConnection::connector() {
  std::lock_guard lock(m_mutex);
  return m_connector;
}

ZSmartPtr<ZObject> CYRemoteConnection::connectionInfoReporter() {
  std::lock_guard lock(m_mutex);
  return m_connectionInfoReporter;
}

void CYRemoteConnection::storePeerMacAddress(const ZSocketAddress* peer) {
  const ZSmartPtr<ZData> hardwareAddress = ZARPQuery::hardwareAddressOf(peer);
  if (!hardwareAddress) return;
  std::lock_guard lock(m_mutex);
  if (m_settings) m_settings->setMacAddress(hardwareAddress.get());
}

ZSmartPtr<ZString> CYRemoteConnection::transportName() {
  ZSmartPtr<CYRemoteConnector> connector = this->connector();
  ZSmartPtr<CYHyperConnection> link = connector ? connector->cloudLink() : nullptr;
  if (!link) return nullptr;
  switch (link->transportKind()) {
    case CYHyperConnection::kTransportTCP:
      return zString("TCP");
    case CYHyperConnection::kTransportUDP:
      return zString("UDP");
    case CYHyperConnection::kTransportRelay:
      return zString("Relay");
    default:
      return nullptr;
  }
}

ZSmartPtr<ZSocket> CYRemoteConnection::findSocketInputStream(ZInputStream* stream) {
  ZSmartPtr<ZInputStream> current(stream);
  while (current) {
    if (ZSocketInputStream* socketStream = zCastBorrowed<ZSocketInputStream>(current.get()))
      return socketStream->socket();
    MSubstreamInfo* layered = zCastBorrowed<MSubstreamInfo>(current.get());
    if (!layered) return nullptr;
    current = zCast<ZInputStream>(layered->substream());
  }
  return nullptr;
}

// --- Keys and pointer

bool CYRemoteConnection::isSpecialKeysym(uint32_t keysym) {
  switch (keysym) {
    case 0x0020:  // space
    case 0xFF08:  // BackSpace
    case 0xFF09:  // Tab
    case 0xFF0D:  // Return
    case 0xFF13:  // Pause
    case 0xFF14:  // Scroll_Lock
    case 0xFF1B:  // Escape
    case 0xFF61:  // Print
    case 0xFF63:  // Insert
    case 0xFF6A:  // Help
    case 0xFF7F:  // Num_Lock
    case 0xFF8D:  // KP_Enter
    case 0xFFFF:  // Delete
      return true;
    default:
      // Home to Begin, and F1 to F24.
      return (keysym >= 0xFF50 && keysym <= 0xFF58) || (keysym >= 0xFFBE && keysym <= 0xFFD5);
  }
}

bool CYRemoteConnection::isKeyPressed(uint32_t keysym) const { return indexOfKeysym(m_pressedKeys.get(), keysym) >= 0; }

void CYRemoteConnection::markKeyPressed(uint32_t keysym, bool pressed) {
  const int64_t index = indexOfKeysym(m_pressedKeys.get(), keysym);
  if (pressed && index < 0) m_pressedKeys->addObject(ZNumber::numberWithUnsignedInt(keysym));
  if (!pressed && index >= 0) m_pressedKeys->removeObjectAtIndex(static_cast<uint64_t>(index));
}

uint32_t CYRemoteConnection::modifierKeysym(const ZString* name) {
  const ZArray* entry = m_keymap ? m_keymap->keysForName(name, usesPCKeyboard() ? kCYKeyboardKindPC : kCYKeyboardKindMac)
                                 : nullptr;
  return entry && entry->count() > 0 ? keysymOf(entry->objectAtIndexNoRetain(0)) : 0;
}

int32_t CYRemoteConnection::sendKeySequence(const ZArray* sequence) {
  if (!sequence || sequence->count() == 0) return kZResultFail;
  // The first failure is the answer; a later success does not hide it.
  int32_t result = kZResultOK;
  for (uint64_t i = 0; i < sequence->count(); ++i) {
    ZObject* element = sequence->objectAtIndexNoRetain(i);
    if (const ZArray* nested = zCastBorrowed<ZArray>(element)) {
      const int32_t nestedResult = sendKeySequence(nested);
      if (result == kZResultOK) result = nestedResult;
      continue;
    }
    const uint32_t keysym = keysymOf(element);
    if (keysym == 0) {
      if (result == kZResultOK) result = kZResultFail;
      continue;
    }
    if (isKeyPressed(keysym)) continue;
    const int32_t sent = sendKeyEvent(keysym, true, 0, 0);
    if (sent < 0) {
      // What went down before stays down on the remote side: remember it, so
      // that the next sync or releaseAllKeys lets it go.
      for (uint64_t j = 0; j < i; ++j) {
        if (const uint32_t held = keysymOf(sequence->objectAtIndexNoRetain(j))) markKeyPressed(held, true);
      }
      return sent;
    }
  }
  for (uint64_t i = sequence->count(); i-- > 0;) {
    const uint32_t keysym = keysymOf(sequence->objectAtIndexNoRetain(i));
    if (keysym == 0 || isKeyPressed(keysym)) continue;
    const int32_t sent = sendKeyEvent(keysym, false, 0, 0);
    if (sent < 0) {
      for (uint64_t j = 0; j <= i; ++j) {
        if (const uint32_t held = keysymOf(sequence->objectAtIndexNoRetain(j))) markKeyPressed(held, true);
      }
      return sent;
    }
  }
  return result;
}

bool CYRemoteConnection::isModifierPressed(const ZString* name) {
  const uint32_t keysym = modifierKeysym(name);
  return keysym != 0 && isKeyPressed(keysym);
}

bool CYRemoteConnection::isAnyModifierPressed() {
  for (const char* name : kShortcutModifiers) {
    if (isModifierPressed(zString(name).get())) return true;
  }
  return false;
}

int32_t CYRemoteConnection::syncPressedModifiers() {
  std::vector<uint32_t> target;
  for (uint64_t i = 0; i < m_pressedModifiers->count(); ++i) {
    const uint32_t keysym = modifierKeysym(zCastBorrowed<ZString>(m_pressedModifiers->objectAtIndexNoRetain(i)));
    if (keysym == 0) return kZResultFail;
    if (std::find(target.begin(), target.end(), keysym) == target.end()) target.push_back(keysym);
  }
  // The pressed-key list follows every event that went through, so that a
  // failure half-way leaves it saying what the remote side holds.
  for (uint32_t keysym : target) {
    if (isKeyPressed(keysym)) continue;
    const int32_t sent = sendKeyEvent(keysym, true, 0, 0);
    if (sent < 0) return sent;
    markKeyPressed(keysym, true);
  }
  for (uint64_t i = m_pressedKeys->count(); i-- > 0;) {
    const uint32_t keysym = keysymOf(m_pressedKeys->objectAtIndexNoRetain(i));
    if (std::find(target.begin(), target.end(), keysym) != target.end()) continue;
    const int32_t sent = sendKeyEvent(keysym, false, 0, 0);
    if (sent < 0) return sent;
    m_pressedKeys->removeObjectAtIndex(i);
  }
  m_pressedKeys->removeAllObjects();
  for (uint32_t keysym : target) m_pressedKeys->addObject(ZNumber::numberWithUnsignedInt(keysym));
  return kZResultOK;
}

int32_t CYRemoteConnection::setModifierPressed(ZString* name, bool pressed) {
  std::lock_guard lock(m_mutex);
  const uint64_t index = name ? m_pressedModifiers->indexOfObject(name) : ZArray::kNotFound;
  if (pressed && name && index == ZArray::kNotFound) m_pressedModifiers->addObject(name->copy().get());
  if (!pressed && index != ZArray::kNotFound) m_pressedModifiers->removeObjectAtIndex(index);
  return syncPressedModifiers();
}

int32_t CYRemoteConnection::setPressedModifiers(ZArray* names) {
  std::lock_guard lock(m_mutex);
  m_pressedModifiers->removeAllObjects();
  m_pressedModifiers->addObjectsFromArray(names);
  return syncPressedModifiers();
}

int32_t CYRemoteConnection::setCapsLock(bool down, bool locked, bool force) {
  if (force) return sendKeyEvent(kKeysymCapsLock, down, 0, 0);
  if (locked == m_capsLock) return kZResultOK;
  m_capsLock = locked;
  const int32_t result = sendKeyEvent(kKeysymCapsLock, true, 0, 0);
  if (result < 0) return result;
  return sendKeyEvent(kKeysymCapsLock, false, 0, 0);
}

int32_t CYRemoteConnection::sendNamedKey(ZString* name, ZString* keyboardLayout) {
  std::lock_guard lock(m_mutex);
  if (!m_keymap) return kZResultFail;
  ZSmartPtr<ZArray> sequence = m_keymap->keySequenceForName(
      name, keyboardLayout, usesPCKeyboard() ? kCYKeyboardKindPC : kCYKeyboardKindMac);
  if (!sequence) return kZResultFail;
  return sendKeySequence(ZArray::createWithObject(sequence.get()).get());
}

int32_t CYRemoteConnection::sendAndroidKey(int32_t androidKeyCode, int32_t scanCode, ZString* characters, bool down) {
  std::lock_guard lock(m_mutex);
  uint16_t keysym = 0;
  const int converted = androidKeyToKeysym(androidKeyCode, scanCode, &keysym);
  if (converted < 0) return converted;
  return typeKeysym(keysym, characters, down, false);
}

int32_t CYRemoteConnection::movePointerToEdge(int32_t edge) {
  std::lock_guard lock(m_mutex);
  const ZIntRect desktop = m_renderer ? m_renderer->desktopRect() : ZIntRect{};
  const int64_t w = desktop.width;
  const int64_t h = desktop.height;
  std::vector<ZIntPoint> points;
  switch (edge) {
    case 0:
      points = {{w / 2, 0}};
      break;
    case 1:
      points = {{0, h / 2}};
      break;
    case 3:
      // Down, a step back up and down again: the Dock shows on a push
      // against the edge, not on arriving there.
      points = {{w / 2, h - 1}, {w / 2, h - 2}, {w / 2, h - 1}};
      break;
    default:
      points = {{w - 1, h / 2}};
      break;
  }
  for (const ZIntPoint& point : points) {
    const int32_t result = click(0, point.x, point.y);
    if (result < 0) return result;
  }
  return kZResultOK;
}

void CYRemoteConnection::releaseAllKeys() {
  std::lock_guard lock(m_mutex);
  for (uint64_t i = 0; i < m_pressedKeys->count(); ++i)
    sendKeyEvent(keysymOf(m_pressedKeys->objectAtIndexNoRetain(i)), false, 0, 0);
  m_pressedModifiers->removeAllObjects();
  m_pressedKeys->removeAllObjects();
}

ZSmartPtr<ZArray> CYRemoteConnection::pressedModifiers() {
  std::lock_guard lock(m_mutex);
  return ZArray::createWithArray(m_pressedModifiers.get());
}
