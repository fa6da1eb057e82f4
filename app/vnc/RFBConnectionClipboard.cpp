// Clipboard sharing of the VNC session: the pending clipboard the screens
// hand over, the four ways of sending it (Apple pasteboard, promises,
// extended clipboard, plain cut text) and of asking for the server's.

#include <mutex>
#include <vector>

#include "app/settings/RFBServerSettings.h"
#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBClipboard.h"
#include "app/vnc/RFBConnection.h"
#include "app/vnc/RFBNetworkDest.h"
#include "app/vnc/RFBNetworkSource.h"
#include "foundation/ZArray.h"
#include "foundation/ZLogger.h"
#include "foundation/ZRandom.h"
#include "network/ZNetworkResults.h"

namespace {

constexpr char kTag[] = "RFBConnection";
constexpr char kGeneralPasteboard[] = "Apple CFPasteboard general";
// The server types and host system a promise announcement reveals.
constexpr char kServerTypeVine[] = "serverType.vine";
constexpr char kHostOSMac[] = "macosx";
// The Apple capability of servers that take the clipboard-sync mode, and
// its two modes.
constexpr uint32_t kAppleFeatureClipboardSync = 21;
constexpr uint16_t kAppleClipboardAutomatic = 1;
constexpr uint16_t kAppleClipboardManual = 2;
// What an Apple server is asked with when no request of its own is open.
constexpr uint32_t kAppleUnpromptedRequest = 0x12345678;

// Plain cut text: ISO-8859-1 when every character has a byte there (what
// servers without the extended clipboard read), else UTF-8; empty when the
// text has no UTF-8 form.
std::vector<uint8_t> cutTextBytes(const ZString* text) {
  std::vector<uint8_t> bytes;
  const int64_t length = text->length();
  bool latin1 = true;
  for (int64_t i = 0; i < length && latin1; ++i) latin1 = text->characterAtIndex(i) < 0x100;
  if (latin1) {
    bytes.reserve(length);
    for (int64_t i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(text->characterAtIndex(i)));
    return bytes;
  }
  if (ZSmartPtr<ZData> utf8 = text->dataUsingEncoding(kZStringEncodingUTF8)) {
    bytes.assign(utf8->bytes(), utf8->bytes() + utf8->length());
  }
  return bytes;
}

}  // namespace

ZSmartPtr<CYClipboard> RFBConnection::remoteClipboard() {
  std::lock_guard lock(m_mutex);
  if (!isClipboardAllowed()) return nullptr;
  ZSmartPtr<RFBClipboard> clipboard = RFBClipboard::create();
  if (m_serverExtendedClipboard && !m_serverClipboard.typesAnnounced) {
    clipboard->setServerCapabilities(m_serverClipboardFlags, m_serverClipboardSizes[0], m_serverClipboardSizes[1],
                                     m_serverClipboardSizes[2], m_serverClipboardSizes[3]);
  }
  return clipboard;
}

int32_t RFBConnection::syncClipboard(CYClipboard* clipboard) {
  const bool observing = isObserving();
  std::lock_guard lock(m_mutex);
  RFBServerSettings* settings = m_settings.get();
  if (isClipboardAllowed() && settings && settings->isClipboardAutoSyncEnabled() && !observing) handOver(clipboard);
  return kZResultOK;
}

int32_t RFBConnection::setClipboard(CYClipboard* clipboard) {
  const bool observing = isObserving();
  std::lock_guard lock(m_mutex);
  if (isClipboardAllowed() && !observing) handOver(clipboard);
  return kZResultOK;
}

void RFBConnection::handOver(CYClipboard* clipboard) {
  m_pendingClipboard = zCast<RFBClipboard>(clipboard);
  if (m_pendingClipboard) m_wait.wake();
}

ZSmartPtr<RFBClipboard> RFBConnection::takePendingClipboard() {
  std::lock_guard lock(m_mutex);
  ZSmartPtr<RFBClipboard> clipboard = std::move(m_pendingClipboard);
  m_pendingClipboard = nullptr;
  return clipboard;
}

int32_t RFBConnection::sendClipboard(RFBClipboard* clipboard) {
  std::lock_guard lock(m_mutex);
  if (!clipboard || clipboard->isEmpty()) {
    zLog(kTag, this, 1, "empty clipboard in sendClipboard.");
    return kZResultFail;
  }
  ZSmartPtr<RFBClipboard> held(clipboard);
  ZSmartPtr<RFBNetworkDest> writer = m_writer;
  if (!writer) return kZResultNotConnected;
  const bool promisesOnly = clipboard->hasNoData();
  int32_t result = kZResultFail;
  RFBSettings* settings = inputSettings();
  if (settings && settings->isAppleServer()) {
    ZSmartPtr<ZData> data = clipboard->appleData();
    result = unlocked([&] { return writer->writeDeflated(data.get(), promisesOnly ? 1 : 0); });
  } else if (m_serverClipboard.promiseMode) {
    if (promisesOnly) {
      ++m_promiseCounter;
      result = writer->writeClipboardTypes(m_promiseCounter, zString(kGeneralPasteboard).get(),
                                           clipboard->types().get());
    } else if (m_serverClipboard.requestOutstanding) {
      m_serverClipboard.requestOutstanding = false;
      ZSmartPtr<ZString> type = std::move(m_serverClipboard.requestType);
      ZSmartPtr<ZString> pasteboard = std::move(m_serverClipboard.requestPasteboard);
      m_serverClipboard.requestType = nullptr;
      m_serverClipboard.requestPasteboard = nullptr;
      if (ZSmartPtr<ZData> data = type ? clipboard->dataForType(type.get()) : nullptr) {
        const uint32_t counter = m_promiseCounter;
        result = unlocked(
            [&] { return writer->writeClipboardData(counter, pasteboard.get(), type.get(), data.get()); });
      }
    }
  } else if (m_serverExtendedClipboard) {
    result = sendExtendedProvide(clipboard, true);
  } else if (ZSmartPtr<ZString> text = clipboard->text()) {
    const std::vector<uint8_t> bytes = cutTextBytes(text.get());
    if (!bytes.empty()) {
      result = unlocked([&] { return writer->writeClientCutText(bytes.data(), static_cast<uint32_t>(bytes.size())); });
    }
  }
  if (!promisesOnly && didSendClipboard().count() > 0) didSendClipboard().fire(this, ZResultValue(result));
  return result;
}

int32_t RFBConnection::sendExtendedProvide(RFBClipboard* clipboard, bool announce) {
  ZSmartPtr<RFBClipboard> held(clipboard);
  ZSmartPtr<RFBNetworkDest> writer = m_writer;
  if (!writer) return kZResultNotConnected;
  uint32_t flags = 0;
  ZSmartPtr<ZData> payload;
  int32_t result = clipboard->extendedProvidePayload(&flags, &payload);
  // A server that takes notifications hands data on only after one (Xvnc
  // drops an unannounced provide) and asks for it when a program there
  // pastes: the clipboard stays to answer that request.
  const uint32_t offered = flags & ~kRFBClipboardActionProvide;
  if (result == 0 && announce && (m_serverClipboardFlags & kRFBClipboardActionNotify) && offered != 0) {
    m_serverClipboard.provided = held;
    result = unlocked([&] { return writer->writeExtendedCutText(kRFBClipboardActionNotify | offered, nullptr); });
  }
  if (result == 0) result = unlocked([&] { return writer->writeExtendedCutText(flags, payload.get()); });
  return result;
}

void RFBConnection::answerClipboardRequest() {
  if (!m_serverClipboardRequested.exchange(false)) return;
  if (ZSmartPtr<RFBClipboard> clipboard = m_serverClipboard.provided) sendExtendedProvide(clipboard.get(), false);
}

int32_t RFBConnection::requestRemoteClipboard(CYClipboard* clipboard) {
  std::lock_guard lock(m_mutex);
  if (m_reconnecting) return kRFBResultReconnecting;
  ZSmartPtr<RFBNetworkDest> writer;
  if (const int32_t result = currentInputWriter(&writer); result < 0) return result;
  RFBSettings* settings = inputSettings();
  if (settings && settings->isAppleServer()) {
    const uint32_t number = m_serverClipboard.appleRequestNumber == 0 ? kAppleUnpromptedRequest : 0;
    m_serverClipboard.appleRequestNumber = 0;
    return writer->writeAppleClipboardRequest(0, number);
  }
  if (m_serverClipboard.promiseMode) {
    if (!m_serverClipboard.typesAnnounced) return writer->writeClipboardDataRequest(0xFFFFFFFFu, nullptr, nullptr);
    ZSmartPtr<ZMutableArray> types = clipboard ? clipboard->types() : nullptr;
    ZSmartPtr<ZString> type = types && types->count() > 0 ? types->objectAtIndexAs<ZString>(0) : nullptr;
    if (!type) return kZResultFail;
    return writer->writeClipboardDataRequest(0xFFFFFFFFu, m_serverClipboard.announcedPasteboard.get(), type.get());
  }
  if (m_serverExtendedClipboard) {
    uint32_t flags = kRFBClipboardActionRequest;
    if (!clipboard) {
      flags |= kRFBClipboardFormatText;
    } else {
      if (clipboard->hasText()) flags |= kRFBClipboardFormatText;
      if (clipboard->hasRTF()) flags |= kRFBClipboardFormatRTF;
      if (clipboard->hasHTML()) flags |= kRFBClipboardFormatHTML;
      if (clipboard->hasDIB()) flags |= kRFBClipboardFormatDIB;
    }
    return writer->writeExtendedCutText(flags, nullptr);
  }
  return kZResultFail;
}

void RFBConnection::sendAppleClipboardRequestMessage(RFBClient*) {
  std::lock_guard lock(m_mutex);
  if (!isClipboardAllowed() || !m_writer) return;
  uint32_t number = 0;
  while (number == 0) number = static_cast<uint32_t>(zRandom());
  m_serverClipboard.appleRequestNumber = number;
  if (const int32_t result = m_writer->writeAppleClipboardRequest(1, number); result != 0) {
    zLog(kTag, this, 1, "sendAppleClipboardRequestMessage() failed: %s (%d).", zResultCodeMessage(result), result);
  }
}

void RFBConnection::requestLocalClipboard(RFBClient*) {
  std::lock_guard lock(m_mutex);
  if (isClipboardAllowed() && requestClipboard().count() > 0) requestClipboard().fire(this, nullptr);
}

// --- Set-up

int32_t RFBConnection::setUpClipboard(RFBClient* engine) {
  ZSmartPtr<RFBClient> held(engine);
  const bool appleSync = m_vncSettings && m_vncSettings->isAppleServer() &&
                         unlocked([&] { return held->isFeatureBitSet(kAppleFeatureClipboardSync); });
  m_serverClipboard.appleSyncMode = appleSync;
  if (RFBServerSettings* settings = m_settings.get()) {
    if (isClipboardAutoSyncAvailable()) settings->setClipboardAutoSyncAvailable(true);
    settings->setClipboardCanSendPromises(false);
    settings->setClipboardCanUserRequest(false);
    settings->setClipboardCanUserSend(true);
  }
  return configureClipboard(false);
}

int32_t RFBConnection::configureClipboard(bool announce) {
  RFBServerSettings* settings = m_settings.get();
  RFBSettings* vnc = inputSettings();
  if (!settings || !vnc) return kZResultFail;
  const bool syncAvailable = isClipboardAutoSyncAvailable();
  const bool syncEnabled = settings->isClipboardAutoSyncEnabled();
  auto keys = [&](bool available, bool canRequest, bool canSend, bool canSendPromises) {
    settings->setClipboardAutoSyncAvailable(available);
    settings->setClipboardCanUserRequest(canRequest);
    settings->setClipboardCanUserSend(canSend);
    settings->setClipboardCanSendPromises(canSendPromises);
  };
  ZSmartPtr<RFBNetworkDest> writer = m_writer;
  int32_t result = kZResultOK;
  if (vnc->isAppleServer()) {
    const bool keyboardSends = vnc->appleKeyboardModeSendClipboard();
    if (m_serverClipboard.appleSyncMode && syncAvailable) {
      uint16_t mode = kAppleClipboardManual;
      if (keyboardSends) {
        keys(false, false, false, false);
      } else {
        keys(true, !syncEnabled, !syncEnabled, true);
        if (syncEnabled) mode = kAppleClipboardAutomatic;
      }
      result = writer ? checked(unlocked([&] { return writer->writeClipboardSyncMode(mode); })) : kZResultNotConnected;
    } else {
      keys(false, !keyboardSends, !keyboardSends, false);
    }
  } else if (m_serverExtendedClipboard) {
    if (syncAvailable) {
      keys(true, !syncEnabled, !syncEnabled, false);
    } else {
      keys(false, true, true, false);
    }
    ZSmartPtr<ZData> payload;
    const uint32_t flags = RFBClipboard::extendedCapsPayload(&payload, syncEnabled);
    result = writer ? checked(unlocked([&] { return writer->writeExtendedCutText(flags, payload.get()); }))
                    : kZResultNotConnected;
  } else if (m_serverClipboard.promiseMode) {
    if (syncAvailable) {
      keys(true, !syncEnabled, !syncEnabled, true);
    } else {
      keys(false, true, true, false);
    }
  }
  if (announce) settingsChanged().fire(this);
  return result;
}

int32_t RFBConnection::sendAppleClipboardMode() {
  if (!m_serverClipboard.appleSyncMode || !isAppleSession()) return kZResultOK;
  ZSmartPtr<CYClipboard> clipboard = remoteClipboard();
  ZSmartPtr<RFBNetworkDest> writer = m_writer;
  if (!clipboard || !writer) return kZResultOK;
  ZSmartPtr<ZData> data = clipboard->appleData();
  return unlocked([&] { return writer->writeDeflated(data.get(), 1); });
}

// --- What the server sends

void RFBConnection::cutTextDidArrive(RFBClient*, ZString* text) {
  std::lock_guard lock(m_mutex);
  RFBServerSettings* settings = m_settings.get();
  if (!text || !isClipboardAllowed() || !settings || !settings->isClipboardAutoSyncEnabled()) return;
  ZSmartPtr<RFBClipboard> clipboard = RFBClipboard::create();
  if (clipboard->setText(text) < 0) return;
  if (didReceiveClipboard().count() > 0) didReceiveClipboard().fire(this, clipboard.get(), ZResultValue(0));
}

void RFBConnection::appleClipboardWillArrive(RFBClient*) {
  std::lock_guard lock(m_mutex);
  if (isClipboardAllowed() && willReceiveClipboard().count() > 0) willReceiveClipboard().fire(this);
}

void RFBConnection::clipboardDataWillArrive(RFBClient* engine) { appleClipboardWillArrive(engine); }

void RFBConnection::appleClipboardDidArrive(RFBClient*, uint32_t requestNumber, ZData* data) {
  std::lock_guard lock(m_mutex);
  if (!isClipboardAllowed()) return;
  ZSmartPtr<RFBClipboard> clipboard = RFBClipboard::create();
  if (clipboard->loadAppleData(data) < 0) return;
  // The answer to our own request for the server's types; 0 is no request
  // at all (the number is cleared once the user asked), so an answer
  // carrying 0 is the clipboard the user asked for.
  const uint32_t open = m_serverClipboard.appleRequestNumber;
  if (open != 0 && requestNumber == open) {
    if (didReceiveClipboardPromises().count() > 0) didReceiveClipboardPromises().fire(this, clipboard.get());
  } else if (didReceiveClipboard().count() > 0) {
    didReceiveClipboard().fire(this, clipboard.get(), ZResultValue(0));
  }
}

void RFBConnection::clipboardTypesDidArrive(RFBClient*, uint32_t number, ZString* pasteboard, ZArray* types) {
  std::lock_guard lock(m_mutex);
  // Only one kind of server sends these messages.
  if (RFBSettings* settings = inputSettings()) {
    settings->setServerType(zString(kServerTypeVine).get());
    settings->setHostOS(zString(kHostOSMac).get());
  }
  if (!isClipboardAllowed()) return;
  if (!pasteboard || !types) {
    m_serverClipboard.promiseMode = true;
    configureClipboard(true);
    return;
  }
  ZSmartPtr<RFBClipboard> clipboard = RFBClipboard::create();
  if (clipboard->addPromisedTypes(types) == 0) {
    m_serverClipboard.typesAnnounced = true;
    m_serverClipboard.announcedPasteboard = ZSmartPtr<ZString>(pasteboard);
    m_serverClipboard.announcedTypes = ZSmartPtr<ZArray>(types);
    m_serverClipboard.announcedNumber = static_cast<int32_t>(number);
  }
  if (didReceiveClipboardPromises().count() > 0) didReceiveClipboardPromises().fire(this, clipboard.get());
}

void RFBConnection::clipboardDataRequested(RFBClient*, uint32_t, ZString* pasteboard, ZString* type) {
  std::lock_guard lock(m_mutex);
  if (requestClipboard().count() == 0) return;
  m_serverClipboard.requestOutstanding = true;
  m_serverClipboard.requestPasteboard = ZSmartPtr<ZString>(pasteboard);
  m_serverClipboard.requestType = ZSmartPtr<ZString>(type);
  if (!type) return;
  // Only the types a promise may name can be asked for: never a file.
  ZSmartPtr<ZMutableArray> wanted = ZMutableArray::create();
  wanted->addObject(type);
  ZSmartPtr<RFBClipboard> clipboard = RFBClipboard::create();
  if (clipboard->addPromisedTypes(wanted.get()) == 0) requestClipboard().fire(this, clipboard.get());
}

void RFBConnection::clipboardDataDidArrive(RFBClient*, ZString*, ZString* type, ZData* data) {
  std::lock_guard lock(m_mutex);
  if (!isClipboardAllowed() || !type) return;
  ZSmartPtr<RFBClipboard> clipboard = RFBClipboard::create();
  clipboard->setSingleItem(type, data);
  if (didReceiveClipboard().count() > 0) didReceiveClipboard().fire(this, clipboard.get(), ZResultValue(0));
}

int32_t RFBConnection::extendedClipboardDidArrive(RFBClient*, uint32_t flags, RFBNetworkSource* source,
                                                  uint32_t payloadLength) {
  if (!source) return kZResultFail;
  ZSmartPtr<RFBNetworkSource> input(source);
  std::lock_guard lock(m_mutex);
  assertSessionThread();
  if (flags & kRFBClipboardActionCaps) {
    // One largest size for each format it lists, in format order; the rest
    // of the payload (sizes of formats not known here) is dropped.
    uint32_t sizes[4] = {};
    uint32_t left = payloadLength;
    for (int format = 0; format < 4; ++format) {
      if (!(flags & (1u << format)) || left < 4) continue;
      uint8_t word[4];
      if (const int32_t result = source->readExactly(word, sizeof word); result < 0) return result;
      left -= 4;
      sizes[format] = static_cast<uint32_t>(word[0]) << 24 | word[1] << 16 | word[2] << 8 | word[3];
    }
    if (const int32_t result = source->skip(left); result < 0) return result;
    for (size_t i = 0; i < m_serverClipboardSizes.size(); ++i) m_serverClipboardSizes[i] = sizes[i];
    m_serverClipboardFlags = flags;
    if (!m_serverExtendedClipboard.exchange(true)) configureClipboard(true);
    return kZResultOK;
  }
  if (flags & kRFBClipboardActionRequest) {
    // The server wants the clipboard announced last: it goes again, as a
    // provide, on the session thread's next turn.
    m_serverClipboardRequested = true;
    return source->skip(payloadLength);
  }
  if (flags & kRFBClipboardActionNotify) {
    RFBServerSettings* settings = m_settings.get();
    if (isClipboardAllowed() && settings && settings->isClipboardAutoSyncEnabled() &&
        didReceiveClipboardPromises().count() > 0) {
      ZSmartPtr<RFBClipboard> clipboard = RFBClipboard::create();
      if (flags & kRFBClipboardFormatText) clipboard->setText(nullptr);
      if (flags & kRFBClipboardFormatRTF) clipboard->setRTFData(nullptr);
      if (flags & kRFBClipboardFormatHTML) clipboard->setHTML(nullptr);
      if (flags & kRFBClipboardFormatDIB) clipboard->setDIB(nullptr);
      didReceiveClipboardPromises().fire(this, clipboard.get());
    }
    return source->skip(payloadLength);
  }
  if (!(flags & kRFBClipboardActionProvide)) return source->skip(payloadLength);
  if (!isClipboardAllowed()) return source->skip(payloadLength);
  if (willReceiveClipboard().count() > 0) willReceiveClipboard().fire(this);
  ZSmartPtr<RFBClipboard> clipboard = RFBClipboard::create();
  // A server may dribble a large payload: the screens and stop must not wait
  // for it behind the connection mutex.
  const int32_t result = unlocked([&] { return clipboard->readExtendedProvide(flags, input.get(), payloadLength); });
  if (didReceiveClipboard().count() > 0) didReceiveClipboard().fire(this, clipboard.get(), ZResultValue(result));
  // A payload that does not hold what its flags say has still been read
  // whole; only a failing stream ends the session.
  return result == kZResultFail || result == kZResultZLibError ? kZResultOK : result;
}
