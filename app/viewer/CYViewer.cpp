#include "app/viewer/CYViewer.h"

#include <algorithm>

#include "app/app-settings/CYAppSettings.h"
#include "app/viewer-scene/CYGLRenderer.h"
#include "app/viewer/CYViewerCheatNav.h"
#include "app/viewer/MCYTabletEvents.h"
#include "app/viewer/MCYViewResize.h"
#include "app/vnc/MCYAppleRFBFeatures.h"
#include "app/vnc/MCYScreenLocking.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZLogger.h"
#include "foundation/ZResourceLoader.h"
#include "foundation/ZStringUTF8.h"
#include "graphics/ZGLButton.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZImageDecoder.h"
#include "graphics2d/ZImageEncoder.h"
#include "platform/UIKit/UIActivityViewController.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIImageData.h"
#include "platform/UIKit/UINotificationCenter.h"
#include "platform/UIKit/UIPerform.h"
#include "platform/UIKit/UIPrintInteractionController.h"
#include "platform/UIKit/UIScreen.h"
#include "platform/UIKit/UISystemSound.h"
#include "platform/UIKit/UITimer.h"

namespace {

constexpr char kTag[] = "CYViewer";
constexpr double kTooltipFade = 0.25;
constexpr double kTooltipShow = 1.0;
constexpr double kConnectionInfoInterval = 1.0;
constexpr char kRDPPrinterJobData[] = "kRDPPrinterJobData";

ZSmartPtr<CYAppSettings> appSettings() { return CYAppSettings::appSettings(); }

ZSmartPtr<ZResourceLoader>& resourcesSlot() {
  static ZSmartPtr<ZResourceLoader> loader;
  return loader;
}

}  // namespace

ZSmartPtr<CYViewer> CYViewer::create(CYRemoteConnection* connection, CYRemoteConnectionInfo* info,
                                     UIViewController* sceneRoot) {
  return ZSmartPtr<CYViewer>(new CYViewer(connection, info, sceneRoot));
}

CYViewer::CYViewer(CYRemoteConnection* connection, CYRemoteConnectionInfo* info, UIViewController* sceneRoot)
    : m_connection(connection), m_connectionInfo(info), m_sceneRoot(sceneRoot) {
  setModalPresentationStyle(kUIModalPresentationFullScreen);
  m_viewResize = zCastBorrowed<MCYViewResize>(connection);
  m_tabletEvents = zCastBorrowed<MCYTabletEvents>(connection);
  m_isObserving = connection->isObserving();
  attachRenderer();
  observeKeyboard();
  const ZSmartPtr<ZNotificationCenter> center = ZNotificationCenter::defaultCenter();
  const UIWeakPtr<CYViewer> weak(this);
  const auto call = [weak](void (CYViewer::*method)(ZNotification*)) {
    return [weak, method](ZNotification* notification) {
      if (const ZSmartPtr<CYViewer> self = weak.lock()) (self.get()->*method)(notification);
    };
  };
  center->addObserverWithTargetSelector(this, call(&CYViewer::appSettingChanged), kCYiOSAppSettingDidChangeNotification,
                                        nullptr);
  center->addObserverWithTargetSelector(this, call(&CYViewer::rdpPrinterJobData), zString(kRDPPrinterJobData).get(),
                                        nullptr);
  // A missing or unreadable sound leaves the bell silent.
  if (const ZSmartPtr<ZString> bell = pathToResourceForName("Bell.aiff")) {
    uisystemsound::create(bell.get(), &m_bellSoundID);
  }
  m_tooltipBackground = loadImageWithName("tooltip_bg.png");
  createMouseManager();
  m_clipboard = CYViewerClipboard::create(this, connection);
}

CYViewer::~CYViewer() {
  m_clipboard->stop();
  detachMouse();
  m_view->clean();
  uiCancelPreviousPerformRequests(this);
  if (m_connectionInfoTimer) m_connectionInfoTimer->invalidate();
  UINotificationCenter::defaultCenter()->removeObserver(this);
  if (m_bellSoundID != 0) uisystemsound::dispose(m_bellSoundID);
  ZNotificationCenter::defaultCenter()->removeObserver(this, nullptr, nullptr);
}

ZSmartPtr<CYViewer> CYViewer::currentViewer() { return zCast<CYViewer>(CYCurrentViewer::current()); }

// --- Events

template <class List, class Handler>
void CYViewer::bind(List& list, Handler handler) {
  const UIWeakPtr<CYViewer> weak(this);
  list.addScreen(this, [weak, handler](auto /*sender*/, auto... args) {
    if (const ZSmartPtr<CYViewer> self = weak.lock()) handler(self.get(), args...);
  });
}

void CYViewer::attachRenderer() {
  CYRemoteConnection* connection = m_connection.get();
  bind(connection->didChangeDisplayConfig(),
       [](CYViewer* self, ZIntSize) { self->adjustSizeAnimated(false, false, false); });
  m_view = CYViewerRendererMetalView::create({0, 0, 100, 100}, connection->renderer().get(), m_isObserving);
  m_renderer = m_view->renderer();
  const UIWeakPtr<CYViewer> weak(this);
  if (m_renderer) {
    if (const ZSmartPtr<ZGLButton> exit = m_renderer->exitFullscreenButton()) {
      exit->actionListeners().addSelector(this, [weak](auto...) {
        if (const ZSmartPtr<CYViewer> self = weak.lock()) self->exitFullScreen();
      });
    }
  }
  const ZSmartPtr<RFBServerSettings> settings = connection->currentSettings();
  updateDockImages(settings ? settings->hostOS().get() : nullptr);
  bindEvents();
}

void CYViewer::bindEvents() {
  CYRemoteConnection* connection = m_connection.get();
  bind(connection->didChangePointerPosition(), [](CYViewer* self, ZIntPoint point) {
    if (self->m_renderer) self->m_renderer->setCursorPosition(point.x, point.y, false);
  });
  bind(connection->didUpdateCursorBitmap(), [](CYViewer* self, ZBitmap* bitmap, ZIntPoint hotSpot, double scale) {
    self->cursorBitmapUpdated(bitmap, hotSpot, scale);
  });
  bind(connection->cursorStateChanged(), [](CYViewer* self, bool visible) {
    self->m_isAppleCursorHidden = !visible;
    self->updateCursorState();
  });
  bind(connection->settingsChanged(), [](CYViewer* self) { self->settingsChanged(); });
  bind(connection->didReceiveBell(), [](CYViewer* self) { self->bell(); });
  bind(connection->willReconnect(), [](CYViewer* self, ZString* reason) { self->willReconnect(reason); });
  bind(connection->didReconnect(), [](CYViewer* self) { self->didReconnect(); });
  if (auto* locking = zCastBorrowed<MCYScreenLocking>(connection)) {
    bind(locking->screenLockStateChanged(), [](CYViewer* self, bool locked) { self->m_isAppleScreenLocked = locked; });
  }
  if (auto* apple = zCastBorrowed<MCYAppleRFBFeatures>(connection)) {
    bind(apple->displaySleepStateChanged(), [](CYViewer* self, bool sleeping) { self->displaySleepChanged(sleeping); });
  }
}

void CYViewer::cursorBitmapUpdated(ZBitmap* bitmap, ZIntPoint hotSpot, double scale) {
  if (!m_renderer) return;
  if (!m_isCursorHidden) {
    m_renderer->setCursorImage(bitmap, hotSpot.x, hotSpot.y);
    const ZSmartPtr<CYAppSettings> settings = appSettings();
    const double userScale = settings ? settings->viewerCursorScale() : 1;
    if (scale > 0) m_renderer->setCursorScale(static_cast<float>(userScale / scale));
  }
  const ZIntPoint position = m_connection->cursorPosition();
  m_renderer->setCursorPosition(position.x, position.y, false);
}

void CYViewer::settingsChanged() {
  const ZSmartPtr<RFBServerSettings> settings = m_connection->currentSettings();
  const int32_t keymapType = settings && zIsText(settings->hostOS().get(), "macosx") ? 0 : 1;
  for (CYViewerPanel* panel : {m_toolbar.get(), m_keyboardToolbar.get()}) {
    if (!panel) continue;
    panel->setKeymapType(keymapType);
    reassignActions(panel);
  }
  if (m_extKeyboard) m_extKeyboard->setKeymapType(keymapType);
  updateDockImages(settings ? settings->hostOS().get() : nullptr);
  updateCursorState();
}

void CYViewer::bell() {
  if (m_bellSoundID != 0) uisystemsound::play(m_bellSoundID);
  showTooltip(ZString::localized("Bell").get());
}

void CYViewer::willReconnect(ZString* reason) {
  if (m_renderer) {
    m_renderer->showReconnectScreen(reason ? reason : ZString::localized("Reconnecting...").get(), true);
  }
  m_isReconnect = true;
  // The key's release will not be heard while reconnecting.
  cancelHWKeysRepeat();
  disableControls();
}

void CYViewer::didReconnect() {
  enableControls();
  m_isReconnect = false;
  if (m_renderer) m_renderer->showReconnectScreen(nullptr, false);
  if (m_connectionInfo) m_connectionInfo->markActivity();
}

void CYViewer::displaySleepChanged(bool sleeping) {
  if (!m_renderer) return;
  // Not reconnecting: the sleep picture without a spinner, and no text.
  m_renderer->showReconnectScreen(sleeping ? zString("").get() : nullptr, false);
}

void CYViewer::appSettingChanged(ZNotification* notification) {
  auto* info = zCastBorrowed<ZDictionary>(notification->userInfo());
  const ZSmartPtr<ZString> key = info ? info->stringForKey(kCYiOSAppSettingKey) : nullptr;
  const ZSmartPtr<CYAppSettings> settings = appSettings();
  if (zIsText(key.get(), "kCYAppSettingCursorScale")) {
    applyCursorScale();
  } else if (zIsText(key.get(), "displayOnInViewer") && settings) {
    UIApplication::sharedApplication()->setIdleTimerDisabled(settings->isViewerDisplayAlwaysOn());
  } else if (zIsText(key.get(), "kCYAppSettingScrollInverted") && settings) {
    m_view->setScrollInverted(settings->isViewerScrollInverted());
  } else if (zIsText(key.get(), "kCYAppSettingTouchpadMode") && settings) {
    m_isTouchpadModePressed = settings->isTouchpadMode();
    updateTouchpadMode();
  }
}

void CYViewer::rdpPrinterJobData(ZNotification* notification) {
  // Printing is not offered: the job is asked about and dropped.
  auto* job = notification ? zCastBorrowed<ZData>(notification->object()) : nullptr;
  if (job && !uiprint::canPrintData(job)) zLog(kTag, nullptr, 3, "a printer job cannot be printed here.");
}

void CYViewer::applyCursorScale() {
  if (!m_renderer) return;
  const ZSmartPtr<CYAppSettings> settings = appSettings();
  const double userScale = settings ? settings->viewerCursorScale() : 1;
  const double remoteScale = m_connection->cursorScale();
  if (remoteScale > 0) m_renderer->setCursorScale(static_cast<float>(userScale / remoteScale));
}

// --- Overlays

void CYViewer::updateCursorState() {
  const ZSmartPtr<RFBServerSettings> settings = m_connection->currentSettings();
  m_isCursorHidden = (settings && settings->hideLocalCursor()) || m_isAppleCursorHidden;
  if (!m_renderer) return;
  if (m_isCursorHidden) {
    m_renderer->setCursorImage(nullptr, 0, 0);
  } else {
    const ZIntPoint hotSpot = m_connection->cursorHotspot();
    m_renderer->setCursorImage(m_connection->cursorBitmap().get(), hotSpot.x, hotSpot.y);
    // Not known yet: the cursor stays where it is.
    const ZIntPoint position = m_connection->cursorPosition();
    if (position.x >= 0 && position.y >= 0) m_renderer->setCursorPosition(position.x, position.y, false);
  }
  applyCursorScale();
}

void CYViewer::toggleConnInfo() {
  if (m_connectionInfoTimer) {
    m_connectionInfoTimer->invalidate();
    m_connectionInfoTimer = nullptr;
    if (m_renderer) m_renderer->toggleConnectionInfo();
    return;
  }
  m_connectionInfoTimer = uiScheduledTimer(this, kConnectionInfoInterval, true,
                                           [](CYViewer* self, ZTimer*) { self->updateConnectionInfo(); });
  updateConnectionInfo();
}

void CYViewer::updateConnectionInfo() {
  if (!m_connectionInfoTimer || !m_connectionInfo) return;
  m_connectionInfo->updateRates();
  if (!m_renderer) return;
  const ZSmartPtr<ZObject> icon = m_connectionInfo->icon();
  m_renderer->updateConnectionInfo(zCastBorrowed<ZBitmap>(icon.get()), m_connectionInfo->title().get(),
                                   m_connectionInfo->subtitle().get(), m_connectionInfo->infoText().get());
}

void CYViewer::updateDockImages(const ZString* hostOS) {
  struct Dock {
    const char* hostOS;
    const char* names[4];
  };
  static constexpr Dock kDocks[] = {
      {"macosx", {"dock_mac_left.png", "dock_mac_right.png", "dock_mac_down.png", "dock_mac_toolbar.png"}},
      {"linux", {"dock_linux_left.png", "dock_linux_right.png", "dock_linux_down.png", "dock_linux_up.png"}},
      {nullptr, {"dock_win_left.png", "dock_win_right.png", "dock_win_down.png", "dock_win_up.png"}},
  };
  const Dock* dock = &kDocks[2];
  for (const Dock& candidate : kDocks) {
    if (candidate.hostOS && zIsText(hostOS, candidate.hostOS)) dock = &candidate;
  }
  m_dockNames = {dock->names[0], dock->names[1], dock->names[2], dock->names[3]};
  if (!m_renderer) return;
  m_renderer->updateDockImages(loadImageWithName(dock->names[0]).get(), loadImageWithName(dock->names[1]).get(),
                               loadImageWithName(dock->names[2]).get(), loadImageWithName(dock->names[3]).get());
}

void CYViewer::showTooltip(ZString* text, bool autohide) {
  if (autohide) {
    m_view->showTooltipAutohide(m_tooltipBackground.get(), text, kTooltipFade, kTooltipShow, kTooltipFade);
  } else {
    m_view->showTooltip(m_tooltipBackground.get(), text, kTooltipFade);
  }
}

void CYViewer::hideTooltip(bool animated) { m_view->hideTooltip(animated ? kTooltipFade : 0); }

void CYViewer::disableControls() {
  if (m_toolbar) m_toolbar->setControlsEnabled(false);
}

void CYViewer::enableControls() {
  if (m_toolbar) m_toolbar->setControlsEnabled(true);
}

void CYViewer::setResources(ZResourceLoader* loader) { resourcesSlot() = ZSmartPtr<ZResourceLoader>(loader); }

ZSmartPtr<ZString> CYViewer::pathToResourceForName(const char* name) {
  const ZSmartPtr<ZResourceLoader> loader =
      resourcesSlot() ? resourcesSlot() : ZClassFactory::shared()->createInstanceOf<ZResourceLoader>();
  if (!loader || !name) return nullptr;
  const std::string file(name);
  const size_t dot = file.rfind('.');
  const std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : file.substr(dot + 1);
  const double scale = UIScreen::mainScreen()->scale();
  std::string suffixed;
  if (scale >= 2) {
    suffixed = stem + "@2x." + extension;
  } else if (UIHostSettings::current().idiom == kUIUserInterfaceIdiomPad) {
    suffixed = stem + "@ipad." + extension;
  }
  if (!suffixed.empty()) {
    if (ZSmartPtr<ZString> path = loader->pathForResource(zString(suffixed.c_str()).get())) return path;
  }
  return loader->pathForResource(zString(name).get());
}

ZSmartPtr<ZBitmap> CYViewer::loadImageWithName(const char* name) {
  const ZSmartPtr<ZString> path = pathToResourceForName(name);
  const ZSmartPtr<ZData> data = path ? ZData::createWithContentsOfFile(path.get()) : nullptr;
  if (!data) return nullptr;
  const ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  if (ZImageDecoder::decode(data.get(), bitmap.get()) != 0) return nullptr;
  return bitmap;
}

// --- Thumbnail and screenshot

ZSmartPtr<ZData> CYViewer::generateThumbnail(ZIntSize size) {
  // The picture is the laid-out view's with what was last set, on screen
  // or not.
  view()->layoutIfNeeded();
  if (m_view->isRenderingEnabled()) m_view->metalView()->drawNow();
  const ZSmartPtr<ZBitmap> picture = m_view->captureScreenshot(size);
  if (!picture) return nullptr;
  const ZSmartPtr<ZImageEncoder> encoder = ZImageEncoder::createForType(kZImageTypePNG);
  const ZSmartPtr<ZMutableData> png = ZMutableData::create();
  if (!encoder || encoder->encodeBitmap(picture.get(), png.get()) < 0) return nullptr;
  return png;
}

void CYViewer::takeScreenshot() {
  const ZSmartPtr<ZData> png = generateThumbnail({0, 0});
  const ZSmartPtr<UIImage> image = png ? uiImageWithPNGData(png.get()) : nullptr;
  if (!image) return;
  const ZSmartPtr<UIActivityViewController> share = UIActivityViewController::create({image});
  if (UIHostSettings::current().idiom == kUIUserInterfaceIdiomPad && m_toolbar) {
    CYViewerPanelButton* settings = m_toolbar->buttonWithTag(zString("settings").get());
    share->setPopoverSource(m_toolbar.get(), settings ? settings->frame() : m_toolbar->bounds());
  }
  presentViewController(share.get(), true, nullptr);
}

// --- The flow

void CYViewer::close() {
  if (const ZSmartPtr<MCYSessionScreenOwner> owner = m_owner.lock()) owner->viewerRequestStop();
}

// Away in the background, the pasteboard is left alone until the viewer has
// been back for a while.
void CYViewer::pauseRender() {
  m_view->pauseRendering();
  m_clipboard->viewerDidDisappear();
}

void CYViewer::resumeRender() {
  m_view->resumeRendering();
  m_clipboard->viewerDidAppear();
  m_view->setNeedsLayout();
}

void CYViewer::rendererViewLayoutChanged(CYViewerRendererMetalView*, const ZRect&) {
  adjustSizeAnimated(false, false, false);
}

void CYViewer::stop(std::function<void()> completion) {
  m_stopped = true;
  // The settings sheet of a session that has ended offers nothing that still
  // works, and it holds the viewer while it is up.
  if (zCastBorrowed<CYViewerCheatNav>(presentedViewController())) dismissViewControllerAnimated(false, nullptr);
  m_clipboard->stop();
  detachMouse();
  uiCancelPreviousPerformRequests(this);
  if (m_connectionInfoTimer) {
    m_connectionInfoTimer->invalidate();
    m_connectionInfoTimer = nullptr;
  }
  if (m_textField) m_textField->setDelegate(nullptr);
  if (m_textField && m_textField->isFirstResponder()) {
    // The keyboard goes down first; its did-hide runs the completion.
    m_disconnectCompletion = std::move(completion);
    m_textField->resignFirstResponder();
    return;
  }
  if (completion) completion();
}

// The application object hands the hardware keys and wheel to the viewer on
// screen.
void CYViewer::viewWillAppear(bool) { CYCurrentViewer::set(this); }

void CYViewer::viewDidAppear(bool) {
  m_clipboard->viewerDidAppear();
  const ZSmartPtr<CYAppSettings> settings = appSettings();
  if (settings && settings->isViewerDisplayAlwaysOn()) UIApplication::sharedApplication()->setIdleTimerDisabled(true);
}

void CYViewer::viewWillDisappear(bool) {
  CYCurrentViewer::clear(this);
  cancelHWKeysRepeat();
  m_clipboard->viewerDidDisappear();
}

void CYViewer::viewDidDisappear(bool) { UIApplication::sharedApplication()->setIdleTimerDisabled(false); }
