// The input operations of the VNC session: keys, pointer, wheel, typed text,
// caps lock, the remote scale and the Apple gestures. Each runs under the
// connection's mutex and writes its one message at once through the
// session's writer, whose own mutex keeps it whole.
//
// How a key reaches the server depends on the server: a plain KeyEvent, an
// Apple encrypted event carrying the Mac key code once Apple authentication
// gave the session a cipher, a Unicode keysym for servers that take them, or
// the key map's sequence for the remote layout. No encrypted event is ever
// written without the cipher.

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "app/connection/CYKeyCodeTables.h"
#include "app/connection/CYKeymap.h"
#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBClipboard.h"
#include "app/vnc/RFBConnection.h"
#include "app/vnc/RFBNetworkDest.h"
#include "foundation/ZDate.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZThread.h"
#include "network/ZSocket.h"
#include "security/ZAESCryptor.h"

namespace {

constexpr uint32_t kKeysymCapsLock = 0xFFE5;
constexpr uint32_t kKeysymShiftL = 0xFFE1;
constexpr uint32_t kKeysymShiftR = 0xFFE2;
constexpr uint32_t kKeysymHome = 0xFF50;
constexpr uint32_t kKeysymBegin = 0xFF58;
constexpr uint32_t kKeysymInsert = 0xFF63;
constexpr uint32_t kKeysymHelp = 0xFF6A;
// The keyboard type that marks a Mac virtual key code in an Apple key event.
constexpr uint16_t kAppleKeyboardTypeMac = 44;
constexpr uint8_t kButtonWheelUp = 8;
constexpr uint8_t kButtonWheelDown = 16;
constexpr float kScrollUnitsPerStep = 10;
// A click's release reaches the server at least this long after its press.
constexpr double kClickReleasePause = 0.01;
// How long a click's release waits at most for the press to leave.
constexpr double kFlushPoll = 0.001;
constexpr int kFlushPolls = 100;
constexpr double kSmallestScaleChange = 0.00001;
constexpr uint32_t kAppleFeatureGestures = 23;

bool equals(const ZString* string, const char* text) { return string && zUTF8(string) == text; }

// The microseconds from the last input time to now, which becomes the last
// input time.
uint64_t microsecondsSince(double* lastInputTime) {
  const double now = ZDate::timeIntervalSinceReferenceDate();
  const double elapsed = std::max(0.0, now - *lastInputTime);
  *lastInputTime = now;
  return static_cast<uint64_t>(std::llround(elapsed * 1e6));
}

}  // namespace

void RFBConnection::takeInputStateFrom(RFBClient* engine) {
  ZSmartPtr<RFBClient> held(engine);
  ZSmartPtr<ZAESCryptorECB> cipher = unlocked([&] { return held->sessionCryptor(); });
  const bool gestures = unlocked([&] { return held->isFeatureBitSet(kAppleFeatureGestures); });
  m_inputWriter = m_writer;
  m_inputCipher = cipher;
  m_inputStreamEncrypted = m_inputWriter && m_inputWriter->isEncrypting();
  m_gesturesAnnounced = gestures;
  m_noDelayPending = true;
}

void RFBConnection::followInputCipher(RFBClient* engine) {
  if (!m_inputWriter || m_inputStreamEncrypted || !m_inputWriter->isEncrypting()) return;
  ZSmartPtr<RFBClient> held(engine);
  ZSmartPtr<ZAESCryptorECB> cipher = unlocked([&] { return held->sessionCryptor(); });
  m_inputCipher = cipher;
  m_inputStreamEncrypted = true;
}

RFBSettings* RFBConnection::inputSettings() const {
  return m_vncSettings ? m_vncSettings.get() : zCastBorrowed<RFBSettings>(m_settings.get());
}

bool RFBConnection::isAppleSession() const {
  RFBSettings* settings = inputSettings();
  return settings && settings->isAppleServer();
}

bool RFBConnection::isServerType(const char* type) const {
  RFBSettings* settings = inputSettings();
  return settings && equals(settings->serverType().get(), type);
}

int32_t RFBConnection::currentInputWriter(ZSmartPtr<RFBNetworkDest>* writer) {
  // Until the session is set up the writer carries the handshake, where an
  // input event has no place.
  if (!m_inputWriter || m_inputWriter != m_writer) return kZResultNotConnected;
  // From the first input on, each event goes out when it is made: without
  // this the kernel holds a click's press back until the server has
  // acknowledged earlier bytes and sends it together with the release.
  if (m_noDelayPending && m_statisticsSocket) m_statisticsSocket->enableNoDelay();
  m_noDelayPending = false;
  *writer = m_inputWriter;
  return kZResultOK;
}

bool RFBConnection::usesPCKeyboard() {
  std::lock_guard lock(m_mutex);
  if (m_settings && equals(m_settings->hostOS().get(), "macosx")) return false;
  return !isAppleSession();
}

bool RFBConnection::isKeyboardTypeANSI() {
  std::lock_guard lock(m_mutex);
  ZSmartPtr<ZObject> type = m_settings ? m_settings->objectForKey(zString("vnc.keyboardType").get()) : nullptr;
  return equals(zCastBorrowed<ZString>(type.get()), "vnc.keyboardTypeANSI");
}

int32_t RFBConnection::sendKeyEvent(uint32_t keysym, bool down, int32_t keyboardType, int32_t keyCode) {
  std::lock_guard lock(m_mutex);
  if (m_reconnecting) return kRFBResultReconnecting;
  ZSmartPtr<RFBNetworkDest> writer;
  if (int32_t result = currentInputWriter(&writer); result < 0) return result;
  if (!m_inputCipher) return writer->writeKeyEvent(keysym, down);
  const uint64_t microseconds = microsecondsSince(&m_inputClock);
  if (keyboardType == 0) {
    uint16_t macKeyCode = 0;
    const bool known = keysym <= 0xFFFF && keysymToMacKeyCode(static_cast<uint16_t>(keysym), macKeyCode) == 0;
    keyboardType = known ? kAppleKeyboardTypeMac : 0;
    keyCode = known ? macKeyCode : 0;
  }
  return writer->writeEncryptedKeyEvent(m_inputCipher.get(), down, keysym, static_cast<uint16_t>(keyboardType),
                                        static_cast<uint16_t>(keyCode), microseconds);
}

int32_t RFBConnection::sendPointerEvent(uint32_t buttonMask, int64_t x, int64_t y, bool isClick) {
  std::lock_guard lock(m_mutex);
  if (m_reconnecting) return kRFBResultReconnecting;
  m_pointerUntouchedSinceReconnect = false;
  const ZIntRect desktop = m_renderer ? m_renderer->desktopRect() : ZIntRect{};
  x = std::clamp<int64_t>(x, 0, std::max<int64_t>(0, desktop.width - 1));
  y = std::clamp<int64_t>(y, 0, std::max<int64_t>(0, desktop.height - 1));
  m_cursorPosition = {x, y};
  m_lastButtonMask = static_cast<uint8_t>(buttonMask);
  uint8_t mask = static_cast<uint8_t>(buttonMask);
  // An Apple server has the middle and right buttons the other way round.
  if (isAppleSession()) mask = (mask & ~6) | ((mask >> 1) & 2) | ((mask << 1) & 4);
  if (mask == 0 && isClick) {
    // The pause counts from when the press has left the buffered writer.
    ZSmartPtr<RFBNetworkDest> pending = m_inputWriter;
    m_mutex.unlock();
    for (int poll = 0; pending && poll < kFlushPolls && !pending->isOutputFlushed(); ++poll)
      ZThread::sleep(kFlushPoll);
    ZThread::sleep(kClickReleasePause);
    m_mutex.lock();
  }
  ZSmartPtr<RFBNetworkDest> writer;
  if (int32_t result = currentInputWriter(&writer); result < 0) return result;
  RFBSettings* settings = inputSettings();
  // Asking to observe gives the session cipher, but the pointer goes in plain.
  const bool plainPointer = settings && settings->securityType() == RFBSecurityType::kAppleAskObserve;
  if (!m_inputCipher || plainPointer) return writer->writePointerEvent(mask, x, y);
  return writer->writeEncryptedPointerEvent(m_inputCipher.get(), mask, x, y, microsecondsSince(&m_inputClock));
}

int32_t RFBConnection::sendScroll(int64_t x, int64_t y, int32_t, float, float deltaY) {
  std::lock_guard lock(m_mutex);
  if (m_reconnecting) return kRFBResultReconnecting;
  if (!std::isfinite(deltaY)) return kZResultOK;
  // Ten units make one wheel step; the rest waits for the next call.
  const double sum = static_cast<double>(m_scrollAccumulator) + deltaY;
  const double wholeSteps = std::trunc(sum / kScrollUnitsPerStep);
  const int64_t steps = static_cast<int64_t>(std::clamp(wholeSteps, -2147483647.0, 2147483647.0));
  m_scrollAccumulator = static_cast<float>(sum - wholeSteps * kScrollUnitsPerStep);
  if (steps == 0) return kZResultOK;
  const uint8_t held = m_lastButtonMask;
  const uint8_t wheel = held | (steps > 0 ? kButtonWheelUp : kButtonWheelDown);
  int32_t result = kZResultOK;
  for (int64_t step = 0; step < std::abs(steps); ++step) {
    if ((result = sendPointerEvent(wheel, x, y, false)) < 0) return result;
    if ((result = sendPointerEvent(held, x, y, false)) < 0) return result;
  }
  return result;
}

int32_t RFBConnection::typeKeysym(uint32_t keysym, ZString* characters, bool down, bool charactersHandled) {
  std::lock_guard lock(m_mutex);
  if (m_reconnecting) return kRFBResultReconnecting;
  RFBSettings* settings = inputSettings();
  const bool unicodeMode = isServerType("x11vnc") || isServerType("realvnc") ||
                           (settings && equals(settings->keyboardMode().get(), "vnc.keyboardModeUnicode"));
  if (isAppleSession()) {
    // A Mac keyboard has Help where a PC has Insert, and no Home of its own.
    if (keysym == kKeysymInsert) keysym = kKeysymHelp;
    if (keysym == kKeysymHome) keysym = kKeysymBegin;
  } else if (isServerType("ultra")) {
    char16_t shifted = 0;
    if (keysym < 128 && (isKeyPressed(kKeysymShiftL) || isKeyPressed(kKeysymShiftR)) &&
        shiftedCharacterUS(static_cast<char16_t>(keysym), &shifted) == 0)
      keysym = shifted;
    keysym &= 0xFFFF;
  } else if (characters && characters->length() > 0 && unicodeMode) {
    if (charactersHandled) return kZResultOK;
    uint16_t unicodeKeysym = 0;
    if (unicodeToKeysym(characters->characterAtIndex(0), &unicodeKeysym) == 0) keysym = unicodeKeysym;
  }
  return sendKeyEvent(keysym, down, 0, 0);
}

int32_t RFBConnection::typeCharacters(const ZString* text, bool shiftedUS, bool* sentAny) {
  for (int64_t i = 0; i < text->length(); ++i) {
    char16_t character = text->characterAtIndex(i);
    char16_t shifted = 0;
    if (shiftedUS && character < 128 && (isKeyPressed(kKeysymShiftL) || isKeyPressed(kKeysymShiftR)) &&
        shiftedCharacterUS(character, &shifted) == 0)
      character = shifted;
    uint16_t keysym = 0;
    if (unicodeToKeysym(character, &keysym) != 0) continue;
    int32_t result = sendKeyEvent(keysym, true, 0, 0);
    if (result >= 0) result = sendKeyEvent(keysym, false, 0, 0);
    if (result < 0) return result;
    *sentAny = true;
  }
  return kZResultOK;
}

int32_t RFBConnection::sendText(ZString* text, ZString* keyboardLayout) {
  std::lock_guard lock(m_mutex);
  if (m_reconnecting) return kRFBResultReconnecting;
  ZSmartPtr<ZString> layout(keyboardLayout);
  if (!layout || layout->length() == 0) layout = m_settings ? m_settings->serverKeyboardLayout() : nullptr;
  const int32_t kind = usesPCKeyboard() ? kCYKeyboardKindPC : kCYKeyboardKindMac;
  if (isAppleSession()) {
    // The clipboard typing mode pastes the text, unless a held key would
    // turn the paste shortcut into something else: then it is typed.
    RFBSettings* settings = inputSettings();
    if (settings && settings->appleKeyboardModeSendClipboard() && !isAnyKeyPressed()) {
      return pasteText(text, layout.get());
    }
    // Typed through the key map in the server's layout.
    return sendKeySequence(m_keymap ? m_keymap->keySequencesForNames(text, layout.get(), kind).get() : nullptr);
  }
  bool sentAny = false;
  if (isServerType("x11vnc") || isServerType("realvnc")) return text ? typeCharacters(text, false, &sentAny) : 0;
  if (text) {
    if (int32_t result = typeCharacters(text, true, &sentAny); result < 0) return result;
  }
  if (sentAny) return kZResultOK;
  // Nothing had a keysym of its own: the PC key map may still know how to
  // type it.
  return sendKeySequence(m_keymap ? m_keymap->keySequencesForNames(text, layout.get(), kCYKeyboardKindPC).get()
                                  : nullptr);
}

int32_t RFBConnection::pasteText(ZString* text, ZString* layout) {
  ZSmartPtr<RFBNetworkDest> writer;
  if (int32_t result = currentInputWriter(&writer); result < 0) return result;
  ZSmartPtr<RFBClipboard> clipboard = RFBClipboard::create();
  clipboard->setText(text ? text : zString("").get());
  ZSmartPtr<ZData> data = clipboard->appleData();
  if (int32_t result = writer->writeDeflated(data.get(), 0); result < 0) return result;
  return sendNamedKey(zString("paste").get(), layout);
}

int32_t RFBConnection::setCapsLock(bool down, bool locked, bool) {
  std::lock_guard lock(m_mutex);
  if (m_reconnecting) return kRFBResultReconnecting;
  if (!isAppleSession()) {
    m_capsLock = locked;
    return sendKeyEvent(kKeysymCapsLock, down, 0, 0);
  }
  // An Apple server takes caps lock as a state: down locks, up unlocks.
  if (locked == m_capsLock) return kZResultOK;
  m_capsLock = locked;
  return sendKeyEvent(kKeysymCapsLock, locked, 0, 0);
}

int32_t RFBConnection::setRemoteScale(double scale) {
  std::lock_guard lock(m_mutex);
  RFBSettings* settings = inputSettings();
  if (!settings || !settings->isModernAppleServer()) return kZResultOK;
  scale = std::min(scale, 1.0);
  const bool changed = std::fabs(scale - m_remoteScale) > kSmallestScaleChange;
  const bool backToFull = m_remoteScale < 1.0 && scale == 1.0;
  if ((settings->appleServerScalingEnabled() && changed) || backToFull) {
    m_remoteScale = scale;
    m_requestedScale = scale;
    m_scalePending = true;
    m_wait.wake();
  }
  return kZResultOK;
}

int32_t RFBConnection::reservedOperation() { return kZResultOK; }

// --- MCYAppleGestures

bool RFBConnection::supportsGestures() {
  std::lock_guard lock(m_mutex);
  return m_engine && m_gesturesAnnounced;
}

int32_t RFBConnection::sendGesture(uint16_t subtype, std::initializer_list<int64_t> integers,
                                   std::initializer_list<float> floats, double value) {
  std::lock_guard lock(m_mutex);
  if (m_reconnecting) return kRFBResultReconnecting;
  if (!m_engine || !m_gesturesAnnounced) return kZResultFail;
  ZSmartPtr<RFBNetworkDest> writer;
  if (int32_t result = currentInputWriter(&writer); result < 0) return result;
  return writer->writeGesture(subtype, std::span<const int64_t>(integers.begin(), integers.size()),
                              std::span<const float>(floats.begin(), floats.size()), value);
}

int32_t RFBConnection::sendAppleGesture1(int32_t a, int16_t b, int16_t c) { return sendGesture(1, {a, b, c}, {}, 0); }

int32_t RFBConnection::sendAppleGesture7(int16_t a, int16_t b) { return sendGesture(7, {a, b}, {}, 0); }

int32_t RFBConnection::sendAppleGesture3(int16_t a, int16_t b, double value) {
  return sendGesture(3, {a, b}, {}, value);
}

int32_t RFBConnection::sendAppleGesture6(int32_t a, int32_t b, int32_t c, int32_t d, int16_t e, int16_t f, float f1,
                                         float f2, float f3, float f4, float f5, float f6) {
  return sendGesture(6, {a, b, c, d, e, f}, {f1, f2, f3, f4, f5, f6}, 0);
}

int32_t RFBConnection::sendAppleGesture5(int16_t a, int16_t b, double value) {
  return sendGesture(5, {a, b}, {}, value);
}

int32_t RFBConnection::sendAppleGesture8(int32_t a, int32_t b, int32_t c, int16_t d, int16_t e, float f1, float f2,
                                         float f3) {
  return sendGesture(8, {a, b, c, d, e}, {f1, f2, f3}, 0);
}

int32_t RFBConnection::sendAppleGesture11(int16_t a, int16_t b, int16_t c, int32_t d, int32_t e, int32_t f,
                                          int32_t g, int64_t h, int64_t i, int64_t j, int32_t k) {
  // The 64-bit values go as two 32-bit halves and the last 32-bit value as
  // two 16-bit halves, high first, which is the message's field layout.
  const auto high = [](int64_t v) { return static_cast<int64_t>(static_cast<uint64_t>(v) >> 32); };
  const auto low = [](int64_t v) { return static_cast<int64_t>(static_cast<uint64_t>(v) & 0xFFFFFFFF); };
  const uint32_t last = static_cast<uint32_t>(k);
  return sendGesture(11, {a, b, c, d, e, f, g, high(h), low(h), high(i), low(i), high(j), low(j), last >> 16, last & 0xFFFF},
                     {}, 0);
}

int32_t RFBConnection::sendAppleGesture4(int16_t a, int16_t b) { return sendGesture(4, {a, b}, {}, 0); }

int32_t RFBConnection::sendAppleGesture2(int32_t a, int16_t b, int16_t c) { return sendGesture(2, {a, b, c}, {}, 0); }
