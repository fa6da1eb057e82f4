// What the VNC session does for the server it talks to, above all for Apple
// Screen Sharing: the start-up after ServerInit, the encodings and depth
// chosen from the quality level, server-side scaling, settings changed while
// the session runs, the display list, the server's pointer, cursor, lock and
// state reports, and screen locking.
//
// The session thread runs these with the connection mutex held and lets it
// go around every engine call and every write of its own; the handlers run
// inside the engine's read, so they write through the writer and never call
// the engine.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/connection/CYAppleDrag.h"
#include "app/screen/CYPLayer.h"
#include "app/screen/RFBFramebuffer.h"
#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBConnection.h"
#include "app/vnc/RFBDecoderCursor.h"
#include "app/vnc/RFBNetworkDest.h"
#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "graphics2d/ZBitmapGeneric.h"

namespace {

constexpr char kTag[] = "RFBConnection";
constexpr uint32_t kFlagSecondDisplayMode = 1u << 6;
// Scales closer than this are the same scale.
constexpr double kSameScale = 0.0001;

bool keyIs(const ZString* value, const char* text) { return value && value->isEqual(zString(text).get()); }

// The encodings an Apple server is asked for at each quality level.
struct QualityLevel {
  const char* name;
  std::vector<int32_t> encodings;
  int32_t depth;
};
const std::vector<QualityLevel>& qualityLevels() {
  static const std::vector<QualityLevel> levels = {
      {"apple.qualityLevelBlackAndWhite", {RFBEncoding::kAppleBlackAndWhite, RFBEncoding::kZlib}, 16},
      {"apple.qualityLevelGrayscale", {RFBEncoding::kAppleGray4, RFBEncoding::kZlib}, 16},
      {"apple.qualityLevelMedium", {RFBEncoding::kZlib, RFBEncoding::kZRLE}, 16},
      {"apple.qualityLevelHigh",
       {RFBEncoding::kMVS, RFBEncoding::kAppleBigEndian555, RFBEncoding::kZlib, RFBEncoding::kZRLE},
       32},
      {"apple.qualityLevelHighest", {RFBEncoding::kZlib, RFBEncoding::kZRLE, RFBEncoding::kMVS}, 32},
  };
  return levels;
}
const QualityLevel* qualityLevel(const ZString* name) {
  for (const QualityLevel& level : qualityLevels())
    if (keyIs(name, level.name)) return &level;
  return nullptr;
}

int32_t preferredBpp(RFBSettings* settings) {
  ZSmartPtr<ZNumber> bpp = settings->preferredBpp();
  return bpp ? bpp->intValue() : 32;
}

ZSmartPtr<ZObject> valueOf(RFBServerSettings* settings, const char* key) {
  return settings ? settings->objectForKey(zString(key).get()) : nullptr;
}

// Copies the key's value (or its absence) from one record into the other.
void copyKey(RFBServerSettings* from, RFBServerSettings* to, const char* key) {
  ZSmartPtr<ZObject> value = valueOf(from, key);
  to->setObjectForKey(value.get(), zString(key).get());
}

bool hasDisplay(const ZArray* displays, uint32_t displayID) {
  for (uint64_t i = 0; displays && i < displays->count(); ++i) {
    const ZDictionary* display = zCastBorrowed<ZDictionary>(displays->objectAtIndexNoRetain(i));
    ZSmartPtr<ZObject> id = display ? display->objectForKey(zString("displayId").get()) : nullptr;
    const ZNumber* number = zCastBorrowed<ZNumber>(id.get());
    if (number && static_cast<uint32_t>(number->longLongValue()) == displayID) return true;
  }
  return false;
}

// The bitmap shrunk by the scale (nearest pixel), in its own format.
ZSmartPtr<ZBitmap> shrunk(ZBitmap* bitmap, double scale) {
  const ZIntSize size = bitmap->size();
  const auto width = std::max<int64_t>(1, static_cast<int64_t>(size.width / scale));
  const auto height = std::max<int64_t>(1, static_cast<int64_t>(size.height / scale));
  ZSmartPtr<ZBitmapGeneric> result = ZBitmapGeneric::create(bitmap->pixelFormat());
  if (!result || result->resize(width, height) < 0 || !bitmap->data()) return nullptr;
  const int64_t pixelBytes = bitmap->bytesPerPixel();
  for (int64_t y = 0; y < height; ++y) {
    const int64_t sourceY = std::min(size.height - 1, static_cast<int64_t>(y * scale));
    for (int64_t x = 0; x < width; ++x) {
      const int64_t sourceX = std::min(size.width - 1, static_cast<int64_t>(x * scale));
      std::memcpy(result->rowPointer(y) + x * pixelBytes, bitmap->rowPointer(sourceY) + sourceX * pixelBytes,
                  static_cast<size_t>(pixelBytes));
    }
  }
  return ZSmartPtr<ZBitmap>(result.get());
}

ZSmartPtr<ZBitmap> copied(ZBitmap* bitmap) { return bitmap ? shrunk(bitmap, 1.0) : nullptr; }

}  // namespace

// --- What set-up asks of the server

ZSmartPtr<ZString> RFBConnection::effectiveAppleQualityLevel(RFBSettings* settings, bool localCloudLink) {
  ZSmartPtr<ZString> level = settings->appleQualityLevel();
  // A link inside the same network has the bandwidth, not the latency, of
  // the level High's encodings in mind: the lighter Medium serves it better.
  if (localCloudLink && keyIs(level.get(), "apple.qualityLevelHigh")) return zString("apple.qualityLevelMedium");
  return level;
}

ZSmartPtr<ZMutableArray> RFBConnection::encodingsForSettings(RFBSettings* settings, bool clipboardAllowed,
                                                             bool localCloudLink) {
  ZSmartPtr<ZMutableArray> encodings = ZMutableArray::create();
  // Nothing is announced that the engine cannot take: the server would
  // answer with rectangles that end the session.
  auto add = [&](int32_t number) {
    if (RFBClient::canReceiveEncoding(number)) encodings->addObject(ZNumber::numberWithInt(number).get());
  };
  if (settings->isAppleServer()) {
    ZSmartPtr<ZString> name = effectiveAppleQualityLevel(settings, localCloudLink);
    if (const QualityLevel* level = qualityLevel(name.get()))
      for (const int32_t number : level->encodings) add(number);
    if (settings->wantsCursorBitmap()) add(RFBPseudoEncoding::kAppleCursor);
    if (settings->wantsCursorPosition()) add(RFBPseudoEncoding::kApplePointerPosition);
  } else {
    // Pairs of encoding (name or number) and enabled flag.
    ZSmartPtr<ZArray> preferred = settings->preferredEncodings();
    for (uint64_t i = 0; preferred && i < preferred->count(); ++i) {
      const ZArray* pair = zCastBorrowed<ZArray>(preferred->objectAtIndexNoRetain(i));
      if (!pair || pair->count() < 2) continue;
      const ZNumber* enabled = zCastBorrowed<ZNumber>(pair->objectAtIndexNoRetain(1));
      if (!enabled || !enabled->boolValue()) continue;
      ZObject* encoding = pair->objectAtIndexNoRetain(0);
      if (const ZNumber* number = zCastBorrowed<ZNumber>(encoding)) {
        add(number->intValue());
      } else if (const ZString* encodingName = zCastBorrowed<ZString>(encoding)) {
        add(RFBSettings::encodingNumber(encodingName));
      }
    }
    if (settings->wantsCursorPosition()) add(RFBPseudoEncoding::kPointerPosition);
    add(RFBPseudoEncoding::kLastRect);
    add(RFBPseudoEncoding::kDesktopSize);
  }
  if (settings->wantsCursorBitmap()) add(RFBPseudoEncoding::kRichCursor);
  // x11vnc announces the extended clipboard (its library answers the
  // pseudo-encoding) but drops the text provided that way; its plain cut
  // text works both ways.
  if (clipboardAllowed && !keyIs(settings->serverType().get(), "x11vnc")) add(RFBPseudoEncoding::kExtendedClipboard);
  return encodings;
}

int32_t RFBConnection::requestedColorDepth(RFBSettings* settings, bool localCloudLink) {
  if (settings->isAppleServer()) {
    ZSmartPtr<ZString> name = effectiveAppleQualityLevel(settings, localCloudLink);
    if (const QualityLevel* level = qualityLevel(name.get())) return level->depth;
  }
  return preferredBpp(settings);
}

int32_t RFBConnection::framebufferBitsPerPixel(RFBSettings* settings, bool localCloudLink) {
  // The level High's leading encodings write the frame buffer in its own
  // format, so it stays as the settings have it while the server is asked
  // for 32-bit pixels.
  if (settings->isAppleServer() &&
      !keyIs(effectiveAppleQualityLevel(settings, localCloudLink).get(), "apple.qualityLevelHigh"))
    return requestedColorDepth(settings, localCloudLink);
  return preferredBpp(settings) == 32 ? 32 : 16;
}

// --- Apple start-up

int32_t RFBConnection::appleStartUp() {
  ZSmartPtr<RFBClient> engine = m_engine;
  ZSmartPtr<RFBNetworkDest> writer = m_writer;
  bool capabilities = false, displayMode = false, locking = false, dragStart = false, dragData = false;
  unlocked([&] {
    capabilities = engine->isFeatureBitSet(33);
    displayMode = engine->isFeatureBitSet(10);
    locking = engine->isFeatureBitSet(12);
    dragStart = engine->isFeatureBitSet(14);
    dragData = engine->isFeatureBitSet(32);
    return 0;
  });
  m_serverCanLock = locking;
  int32_t result = 0;
  if (capabilities) {
    std::vector<int32_t> announced = {0, 1, 2, 3, 20};
    if (isClipboardAllowed()) announced.push_back(31);
    if (hasFlagBit1()) announced.push_back(32);
    if (isFileTransferAllowed()) announced.insert(announced.end(), {30, 34});
    result = checked(
        unlocked([&] { return writer->writeClientCapabilities(1, 2, 1, 3, 0, 10, 9, 2, announced); }));
    if (result < 0) return result;
  }
  if (keyIs(m_vncSettings->appleEncryptionMode().get(), "apple.encryptionMode.allData")) {
    // The switch itself arrives with the server's new key in an update.
    result = checked(unlocked([&] { return writer->writeEncryptionRequest(1, 1); }));
    if (result < 0) return result;
  }
  if (displayMode) {
    const uint16_t mode = (m_flags & kFlagSecondDisplayMode) ? 2 : 1;
    result = checked(unlocked([&] { return writer->writeType10Message(mode); }));
    if (result < 0) return result;
  }
  if (hasFlagBit1() && dragStart && dragData) m_vncSettings->setDraggingAvailable(true);
  m_lockStateKnown = false;
  return 0;
}

// --- Scaling and unasked updates

int32_t RFBConnection::applyRemoteScale(double scale) {
  m_scalePending = false;
  if (scale > 0.95) scale = 1.0;
  ZSmartPtr<RFBNetworkDest> writer = m_writer;
  if (!writer) return kZResultNotConnected;
  if (m_vncSettings->isAppleServer10_4()) {
    m_autoUpdateOn = false;
    return unlocked([&] { return writer->writeAppleScale(scale); });
  }
  // UltraVNC takes one factor whatever the scale.
  if (keyIs(m_vncSettings->serverType().get(), "ultra")) return unlocked([&] { return writer->writeUltraScale(2); });
  double current = 1.0;
  if (m_frameBuffer) {
    CYPLayerLock lock(*m_frameBuffer);
    current = m_frameBuffer->scale();
  }
  if (std::fabs(scale - current) <= kSameScale && !(scale == 1.0 && current < 1.0)) return 0;
  const int32_t result = unlocked([&] { return writer->writeAppleScale(scale); });
  // The server answers with its new size; a request before it would be for
  // the old one.
  if (result == 0) m_waitingForResize = true;
  return result;
}

int32_t RFBConnection::startAutoUpdate() {
  const bool wanted = m_vncSettings->isAppleServer() && m_vncSettings->appleAutoUpdateFramebuffer();
  if (m_waitingForResize || m_autoUpdateOn || !wanted || !m_fullFrameSeen || !m_frameBuffer) return 0;
  ZSmartPtr<RFBNetworkDest> writer = m_writer;
  const ZIntSize size = m_frameBuffer->bitmapSize();
  const int32_t result =
      unlocked([&] { return writer->writeType9Message(1, ZIntRect{0, 0, size.width, size.height}); });
  if (result == 0) m_autoUpdateOn = true;
  return result;
}

int32_t RFBConnection::stopAutoUpdate() {
  if (!m_autoUpdateOn) return 0;
  m_autoUpdateOn = false;
  ZSmartPtr<RFBNetworkDest> writer = m_writer;
  const ZIntSize size = m_frameBuffer ? m_frameBuffer->bitmapSize() : ZIntSize{};
  return unlocked([&] { return writer->writeType9Message(0, ZIntRect{0, 0, size.width, size.height}); });
}

// --- Settings changed while the session runs

int32_t RFBConnection::applyPendingSettings() {
  ZSmartPtr<RFBServerSettings> pending = m_pendingSettings;
  m_pendingSettings.reset();
  RFBSettings* vnc = zCastBorrowed<RFBSettings>(pending.get());
  RFBSettings* session = m_vncSettings.get();
  for (const char* key : {"name", "serverKeyboardLayout", "droid.keyboardType", "hostOS", "macAddress", "categories"})
    copyKey(pending.get(), session, key);

  const bool apple = session->isAppleServer();
  ZSmartPtr<ZMutableArray> oldEncodings = encodingsForSettings(session, isClipboardAllowed(), m_localCloudLink);
  const int32_t oldDepth = requestedColorDepth(session, m_localCloudLink);
  const int32_t oldBitsPerPixel = framebufferBitsPerPixel(session, m_localCloudLink);
  ZSmartPtr<ZString> oldDisplayType = session->appleDisplayType();
  const bool oldScaling = session->appleServerScalingEnabled();
  const bool oldAutoUpdate = session->appleAutoUpdateFramebuffer();

  if (vnc) {
    copyKey(vnc, session, apple ? "apple.qualityLevel" : "generic.preferredEncodings");
    for (const char* key : {"name", "generic.preferredBpp", "apple.displayType", "apple.serverScalingEnabled",
                            "apple.autoUpdateFramebuffer", "privacy.storeThumbnail", "hideLocalCursor",
                            "alwaysShowCursor"})
      copyKey(vnc, session, key);
  }

  int32_t result = 0;
  ZSmartPtr<ZMutableArray> newEncodings = encodingsForSettings(session, isClipboardAllowed(), m_localCloudLink);
  if (!newEncodings->isEqual(oldEncodings.get()) && (result = checked(sendEncodings())) < 0) return result;
  if (session->appleAutoUpdateFramebuffer() != oldAutoUpdate && (result = checked(stopAutoUpdate())) < 0)
    return result;
  if (requestedColorDepth(session, m_localCloudLink) != oldDepth && (result = checked(sendPixelDepth())) < 0)
    return result;
  if (stopped()) return kZResultCancelled;
  if (const int32_t bitsPerPixel = framebufferBitsPerPixel(session, m_localCloudLink); bitsPerPixel != oldBitsPerPixel) {
    m_fullUpdateNeeded = true;
    ZSmartPtr<RFBClient> engine = m_engine;
    if ((result = checked(unlocked([&] { return engine->applyFramebufferPixelFormat(bitsPerPixel); }))) < 0)
      return result;
  }
  ZSmartPtr<RFBNetworkDest> writer = m_writer;
  ZSmartPtr<ZString> displayType = session->appleDisplayType();
  if (!ZObject::isEqualObjects(displayType.get(), oldDisplayType.get())) {
    m_autoUpdateOn = false;
    const uint16_t hardware = keyIs(displayType.get(), "apple.hardwareDisplay") ? 1 : 0;
    if ((result = checked(unlocked([&] { return writer->writeType20Message(hardware); }))) < 0) return result;
  }
  if (vnc && session->activeDisplayID() != vnc->activeDisplayID()) {
    m_fullUpdateNeeded = true;
    m_waitingForResize = true;
    session->setActiveDisplayID(vnc->activeDisplayID());
    if ((result = checked(selectDisplay(vnc->activeDisplayID()))) < 0) return result;
  }
  if (session->appleServerScalingEnabled() != oldScaling) {
    const bool scaling = session->isModernAppleServer() && session->appleServerScalingEnabled();
    if ((result = checked(applyRemoteScale(scaling ? m_remoteScale : 1.0))) < 0) return result;
  }
  if (stopped()) return kZResultCancelled;
  const bool autoSyncBefore = session->isClipboardAutoSyncEnabled();
  const bool keyboardSendsBefore = session->appleKeyboardModeSendClipboard();
  copyKey(pending.get(), session, "clipboard.isAutoSyncEnabled");
  if (vnc) copyKey(vnc, session, "apple.keyboardModeSendClipboard");
  const bool autoSync = session->isClipboardAutoSyncEnabled();
  if (isClipboardAllowed() &&
      (autoSync != autoSyncBefore || session->appleKeyboardModeSendClipboard() != keyboardSendsBefore)) {
    if ((result = checked(configureClipboard(false))) < 0) return result;
    if (!autoSync && (result = checked(sendAppleClipboardMode())) < 0) return result;
  }
  ZSmartPtr<ZObject> appSettings = valueOf(pending.get(), "generic.appSpecificSettings");
  ZSmartPtr<ZObject> ownAppSettings = valueOf(session, "generic.appSpecificSettings");
  if (!ZObject::isEqualObjects(appSettings.get(), ownAppSettings.get()))
    session->setObjectForKey(appSettings.get(), zString("generic.appSpecificSettings").get());
  if (settingsChanged().count()) settingsChanged().fire(this);
  return 0;
}

// --- Displays

int32_t RFBConnection::selectDisplay(uint32_t displayID) {
  ZSmartPtr<RFBNetworkDest> writer = m_writer;
  if (!writer) return kZResultNotConnected;
  const bool all = displayID == RFBSettings::kAllDisplays;
  return writer->writeType13Message(all ? 0 : displayID, all ? 1 : 0);
}

void RFBConnection::updateDisplayList(ZArray* displays, uint32_t displayNumber) {
  if (!displays) return;
  ZSmartPtr<ZArray> stored = m_vncSettings->displayList();
  const bool changed = !stored || !stored->isEqual(displays);
  const uint32_t chosen = m_vncSettings->activeDisplayID();
  m_vncSettings->setDisplayList(displays);
  if (chosen != displayNumber) {
    // The server is asked back to the display the user chose while it still
    // has it.
    if (chosen == RFBSettings::kAllDisplays || hasDisplay(displays, chosen)) {
      selectDisplay(chosen);
    } else {
      m_vncSettings->setActiveDisplayID(displayNumber);
    }
  }
  if ((changed || chosen != displayNumber) && m_state != kNotRunning && settingsChanged().count())
    settingsChanged().fire(this);
}

void RFBConnection::displayConfigurationDidChange(RFBClient*, int64_t width, int64_t height, ZArray* displays,
                                                  int64_t scaledWidth, int64_t scaledHeight, bool,
                                                  uint32_t currentDisplay) {
  std::lock_guard lock(m_mutex);
  assertSessionThread();
  updateDisplayList(displays, currentDisplay);
  m_autoUpdateOn = false;
  resizeFramebuffer(width, height, scaledWidth, scaledHeight, true, displays, currentDisplay);
  m_waitingForResize = false;
}

// --- Pointer, cursor and state reports

void RFBConnection::pointerPositionDidChange(RFBClient*, int64_t x, int64_t y) {
  std::lock_guard lock(m_mutex);
  if (keyIs(m_vncSettings->serverType().get(), "ultra")) return;
  // A reconnected server reports the origin before it knows where the
  // pointer is; the user's own pointer stays until they move it.
  if (x == 0 && y == 0 && m_pointerUntouchedSinceReconnect) return;
  const double scale = m_frameBuffer && m_frameBuffer->scale() > 0 ? m_frameBuffer->scale() : 1.0;
  m_cursorPosition = ZIntPoint{static_cast<int64_t>(x / scale), static_cast<int64_t>(y / scale)};
  if (didChangePointerPosition().count()) didChangePointerPosition().fire(this, m_cursorPosition);
}

void RFBConnection::cursorShapeDidChange(RFBClient*, ZBitmap* bitmap, int64_t hotspotX, int64_t hotspotY,
                                         bool rich) {
  std::lock_guard lock(m_mutex);
  if (!bitmap) return;
  ZSmartPtr<ZBitmap> shape;
  ZIntPoint hotspot{hotspotX, hotspotY};
  const double scale = m_frameBuffer ? m_frameBuffer->scale() : 1.0;
  if (rich && scale >= 1.0) {
    // In frame-buffer pixels: shown at the size of the remote screen's.
    shape = shrunk(bitmap, scale);
    hotspot = ZIntPoint{static_cast<int64_t>(hotspotX / scale), static_cast<int64_t>(hotspotY / scale)};
  } else if (rich) {
    // Shown larger than the screen it was drawn for, it would cover what it
    // points at; the standard arrow stands in.
    shape = m_builtInCursors->predefinedCursorBitmap(0, &hotspot);
  } else {
    shape = copied(bitmap);
  }
  if (!shape) return;
  m_cursorBitmap = shape;
  m_cursorHotspot = hotspot;
  if (didUpdateCursorBitmap().count()) didUpdateCursorBitmap().fire(this, shape.get(), hotspot, 1.0);
}

void RFBConnection::userNameAndIconDidArrive(RFBClient*, ZString* name, ZBitmap* icon) {
  std::lock_guard lock(m_mutex);
  if (userNameAndIcon().count()) userNameAndIcon().fire(this, name, icon);
}

void RFBConnection::remoteSessionDidClose(RFBClient*) {
  std::lock_guard lock(m_mutex);
  if (remoteSessionClosed().count()) remoteSessionClosed().fire(this);
}

void RFBConnection::displaySleepStateDidChange(RFBClient*, bool asleep) {
  std::lock_guard lock(m_mutex);
  if (hasNoFlagBit9() && displaySleepStateChanged().count()) displaySleepStateChanged().fire(this, asleep);
}

void RFBConnection::cursorVisibilityDidChange(RFBClient*, bool visible) {
  std::lock_guard lock(m_mutex);
  if (cursorStateChanged().count()) cursorStateChanged().fire(this, visible);
}

// --- Dragging

ZSmartPtr<CYAppleDrag> RFBConnection::dragObject() {
  std::lock_guard lock(m_mutex);
  return m_drag;
}

int32_t RFBConnection::dragStart() {
  std::lock_guard lock(m_mutex);
  if (m_reconnecting) return kRFBResultReconnecting;
  ZSmartPtr<RFBNetworkDest> writer = m_writer;
  if (!m_vncSettings || !m_vncSettings->isDraggingAvailable() || !writer) return 0;
  const auto number = static_cast<uint32_t>(m_drag->begin());
  return writer->writeDragStart(number);
}

int32_t RFBConnection::dragEnd() {
  std::lock_guard lock(m_mutex);
  if (m_reconnecting) return kRFBResultReconnecting;
  ZSmartPtr<RFBNetworkDest> writer = m_writer;
  if (!m_vncSettings || !m_vncSettings->isDraggingAvailable() || !writer) return 0;
  return writer->writeDragData(static_cast<uint32_t>(m_drag->identifier()), nullptr);
}

void RFBConnection::dragDataDidArrive(RFBClient*, uint32_t dragNumber, ZData* data) {
  std::lock_guard lock(m_mutex);
  if (m_drag->receiveItems(static_cast<int32_t>(dragNumber), data) != 0) {
    zLog(kTag, this, 2, "drag data for drag %u not taken.", dragNumber);
    return;
  }
  if (dragDataReceived().count()) dragDataReceived().fire(this, m_drag.get());
}

// A drop destination asks for files to upload into the server's folder.
// Only files the local user dragged could go there, and this client offers
// none for dragging; whatever the server named in its own drag data is never
// read or sent.
void RFBConnection::dropDestinationDidArrive(RFBClient*, ZString*) {
  zLog(kTag, this, 2, "drop destination ignored: no local drag.");
}

// --- Screen locking

bool RFBConnection::supportsScreenLocking() {
  std::lock_guard lock(m_mutex);
  return m_engine && m_serverCanLock;
}

bool RFBConnection::isLockStateKnown() {
  std::lock_guard lock(m_mutex);
  return m_lockStateKnown;
}

bool RFBConnection::isScreenLocked() {
  std::lock_guard lock(m_mutex);
  return m_screenLocked;
}

int32_t RFBConnection::setScreenLocked(bool locked, ZString* message) {
  std::lock_guard lock(m_mutex);
  if (m_engine && !m_serverCanLock) return kZResultFail;
  // A request still waiting counts as the state asked for.
  const bool wanted = m_lockReapply ? m_lockStateToReapply : m_screenLocked;
  if (m_vncSettings && locked == wanted) return 0;
  m_lockMessage.reset(message);
  if (m_state != kRunning || !m_writer) {
    m_lockReapply = true;
    m_lockStateToReapply = locked;
    return 0;
  }
  m_lockReapply = false;
  m_screenLocked = locked;
  m_lockStateKnown = false;
  return m_writer->writeScreenLock(locked ? 0 : 1, message);
}

void RFBConnection::screenLockStateDidChange(RFBClient*, bool locked) {
  std::lock_guard lock(m_mutex);
  if (m_lockReapply && m_lockStateToReapply != locked && m_writer) {
    m_lockReapply = false;
    m_lockStateKnown = false;
    m_screenLocked = m_lockStateToReapply;
    m_writer->writeScreenLock(m_lockStateToReapply ? 0 : 1, m_lockMessage.get());
    return;
  }
  m_lockReapply = false;
  m_lockStateKnown = true;
  m_screenLocked = locked;
  if (screenLockStateChanged().count()) screenLockStateChanged().fire(this, locked);
}
