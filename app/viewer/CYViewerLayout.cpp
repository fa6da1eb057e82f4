// The viewer's sizes, its view tree and how rotation, the keyboard and full
// screen change the area the desktop is drawn in.

#include <algorithm>
#include <cmath>

#include "app/app-settings/CYAppSettings.h"
#include "app/viewer-scene/CYGLRenderer.h"
#include "app/viewer/CYViewer.h"
#include "app/viewer/MCYViewResize.h"
#include "foundation/ZStringUTF8.h"
#include "graphics/ZGLButton.h"
#include "platform/UIKit/UIHostSettings.h"
#include "platform/UIKit/UIKeyboard.h"
#include "platform/UIKit/UINotificationCenter.h"
#include "platform/UIKit/UIPerform.h"
#include "platform/UIKit/UISafeArea.h"
#include "platform/UIKit/UIScreen.h"

namespace {

constexpr double kPanelFade = 0.25;
constexpr double kAreaAnimation = 0.25;
// The home indicator's and the sensor housing's share of the full screen.
constexpr double kNotchMargin = 44;

bool isPad() { return UIHostSettings::current().idiom == kUIUserInterfaceIdiomPad; }

ZRect sceneFrame(UIViewController* sceneRoot) {
  if (sceneRoot && sceneRoot->isViewLoaded()) return sceneRoot->viewIfLoaded()->frame();
  return UIScreen::mainScreen()->bounds();
}

bool hasRetina() { return UIScreen::mainScreen()->scale() > 1.5; }

}  // namespace

// --- Sizes

int64_t CYViewer::viewerPanelHeight() { return uisafearea::hasBottomInset() ? 60 : viewerPanelHeightNoIphoneX(); }

ZIntSize CYViewer::fitInto(ZIntSize size, ZIntSize box) {
  const auto divide = [](int64_t a, int64_t b) { return b == 0 ? 0 : a / b; };
  if (size.height * box.width < size.width * box.height) {
    return {box.width, divide(size.height * box.width, size.width)};
  }
  return {divide(size.width * box.height, size.height), box.height};
}

ZIntSize CYViewer::initialSizeForFramebufferSize(ZIntSize frameBufferSize, UIViewController* sceneRoot) {
  const ZRect frame = sceneFrame(sceneRoot);
  ZIntSize box{static_cast<int64_t>(frame.width), static_cast<int64_t>(frame.height) - viewerPanelHeight()};
  if (hasRetina()) {
    const double scale = UIScreen::mainScreen()->scale();
    box = {static_cast<int64_t>(double(box.width) * scale), static_cast<int64_t>(double(box.height) * scale)};
  }
  return fitInto(frameBufferSize, box);
}

ZIntSize CYViewer::viewerSizeWithSettings(RFBServerSettings*, UIViewController* sceneRoot) {
  const ZRect frame = sceneFrame(sceneRoot);
  double width = frame.width;
  double height = frame.height;
  if (uisafearea::hasBottomInset()) {
    const UIEdgeInsets insets = uisafearea::insets();
    width -= insets.left + insets.right;
    if (!isPad()) height -= insets.top;
  }
  height -= double(viewerPanelHeight());
  return {static_cast<int64_t>(width), static_cast<int64_t>(height)};
}

ZIntSize CYViewer::fullscreenSizeForOrientation(int64_t orientation, RFBServerSettings*) {
  if (isPad()) {
    const ZSize points = deviceSizeInOrientation(orientation);
    return {static_cast<int64_t>(points.width), static_cast<int64_t>(points.height) - viewerPanelHeight()};
  }
  const double scale = UIScreen::mainScreen()->scale();
  ZIntSize pixels = deviceSizeInOrientationRetina(orientation);
  if (uisafearea::hasBottomInset()) {
    const auto margin = static_cast<int64_t>(kNotchMargin * scale);
    if (isPortrait(orientation)) {
      pixels.height -= margin;
    } else {
      pixels.width -= 2 * margin;
    }
  }
  pixels.height -= static_cast<int64_t>(double(viewerPanelHeight()) * scale);
  return pixels;
}

ZSize CYViewer::deviceSizeInOrientation(int64_t orientation) {
  // The screen's own bounds stand upright.
  const ZRect bounds = UIScreen::mainScreen()->bounds();
  const double shortSide = std::min(bounds.width, bounds.height);
  const double longSide = std::max(bounds.width, bounds.height);
  return isPortrait(orientation) ? ZSize{shortSide, longSide} : ZSize{longSide, shortSide};
}

ZIntSize CYViewer::deviceSizeInOrientationRetina(int64_t orientation) {
  const ZSize points = deviceSizeInOrientation(orientation);
  const double scale = UIScreen::mainScreen()->scale();
  return {static_cast<int64_t>(std::lround(points.width * scale)),
          static_cast<int64_t>(std::lround(points.height * scale))};
}

// --- The view tree

void CYViewer::loadView() {
  const ZRect frame = sceneFrame(m_sceneRoot.lock().get());
  const ZSize size{frame.width, frame.height};
  if (!m_container) {
    const ZSmartPtr<CYAppSettings> settings = CYAppSettings::appSettings();
    if (settings) m_view->setScrollInverted(settings->isViewerScrollInverted());
    if (settings && !m_isObserving) {
      m_isTouchpadModePressed = settings->isTouchpadMode();
      updateTouchpadMode();
    }
    updateCursorState();
    m_view->setAutoresizingMask(kUIViewAutoresizingNone);
    m_view->setViewerDelegate(this);
    m_toolbar = newPanel(false);
    m_keyboardToolbar = newPanel(true);
    setItemState(m_isTouchpadModePressed, zString("touchpad_mode").get());
    m_textField = UITextField::create({-100, -100, 50, 30});
    m_textField->setHidden(true);
    setUpTextField();
    m_container = CYViewerContainerView::create({0, 0, size.width, size.height}, m_view.get(), m_textField.get(),
                                                m_toolbar.get(), nullptr);
  }
  setView(m_container.get());
  // The renderer is laid out before the first frame is drawn.
  m_container->setNeedsLayout();
  m_container->layoutIfNeeded();
  adjustSize(size, false, false, false);
}

UIEdgeInsets CYViewer::safeAreaInsets() const { return uisafearea::insets(); }

void CYViewer::setPanelHidden(bool hidden) {
  if (m_toolbar) m_toolbar->setHidden(hidden);
}

void CYViewer::adjustSizeAnimated(bool animated, bool keepPosition, bool rotate) {
  if (!isViewLoaded()) return;
  const ZRect bounds = viewIfLoaded()->bounds();
  adjustSize({bounds.width, bounds.height}, animated, keepPosition, rotate);
}

void CYViewer::adjustSize(ZSize size, bool animated, bool keepPosition, bool rotate) {
  const UIEdgeInsets insets = safeAreaInsets();
  const double width = size.width - insets.left - insets.right;
  double height = 0;
  if (m_isKeybFrameActive) {
    setPanelHidden(true);
    if (rotate) {
      m_needsAdjustSize = false;
      return;
    }
    keepPosition = false;
    height = m_keybFrame.y - insets.top;
  } else {
    const double diff = size.height - insets.top;
    const bool editing = m_textField && m_textField->isFirstResponder();
    if (editing || m_isToolbarHidden) {
      setPanelHidden(true);
      height = diff - insets.bottom;
    } else {
      const double panelHeight = double(viewerPanelHeight());
      setPanelHidden(false);
      if (m_toolbar) m_toolbar->setFrame({0, size.height - panelHeight, size.width, panelHeight});
      height = diff - panelHeight;
    }
    if (rotate) {
      m_needsAdjustSize = false;
      return;
    }
  }
  m_activeArea = {insets.left, insets.top, width, height};
  m_view->setActiveArea(m_activeArea, animated ? kAreaAnimation : 0, keepPosition);
  m_needsAdjustSize = false;
}

void CYViewer::updateSize() {
  if (!isViewLoaded()) return;
  const UIEdgeInsets insets = safeAreaInsets();
  const ZRect bounds = viewIfLoaded()->bounds();
  const bool panelHidden = !m_toolbar || m_toolbar->isHidden();
  const double below = panelHidden ? insets.bottom : double(viewerPanelHeight());
  const auto width = static_cast<int64_t>(bounds.width) - static_cast<int64_t>(insets.left + insets.right);
  const auto height = static_cast<int64_t>(bounds.height - insets.top - below);
  if (m_viewResize) m_viewResize->viewDidResize(width, height);
}

// --- Rotation

void CYViewer::viewWillTransitionToSize(const ZSize& size, UIViewControllerTransitionCoordinator* coordinator) {
  const UIWeakPtr<CYViewer> weak(this);
  coordinator->animateAlongsideTransition(
      [weak, size] {
        const ZSmartPtr<CYViewer> self = weak.lock();
        if (!self) return;
        self->pauseRender();
        self->m_isRotating = true;
        self->adjustSize(size, false, false, true);
      },
      [weak, size] {
        const ZSmartPtr<CYViewer> self = weak.lock();
        if (!self) return;
        self->m_isRotating = false;
        self->m_currentOrientation = size.width > size.height ? 4 : 1;
        if (self->isViewLoaded()) self->viewIfLoaded()->setFrame({0, 0, size.width, size.height});
        self->updateSize();
        self->resumeRender();
        // The area follows the view's new size.
        self->adjustSizeAnimated(false, false, false);
      });
}

// --- The keyboard

void CYViewer::observeKeyboard() {
  UINotificationCenter* center = UINotificationCenter::defaultCenter();
  center->addObserver(this, &CYViewer::keyboardWillShow, zString(kUIKeyboardWillShowNotification).get(), nullptr);
  center->addObserver(this, &CYViewer::keyboardWillHide, zString(kUIKeyboardWillHideNotification).get(), nullptr);
  center->addObserver(this, &CYViewer::keyboardDidHide, zString(kUIKeyboardDidHideNotification).get(), nullptr);
}

void CYViewer::keyboardWillShow(ZNotification* notification) {
  const UIKeyboardInfo* info = UIKeyboardInfo::of(notification);
  if (!info) return;
  // The container fills the screen, so screen and container coordinates
  // agree.
  m_keybFrame = info->endFrame();
  // A hardware keyboard's on-screen part lies below the screen.
  if (m_keybFrame.y >= deviceSizeInOrientation(m_currentOrientation).height) return;
  m_isKeybFrameActive = true;
  if (!m_isRotating) adjustSizeAnimated(true, false, false);
}

void CYViewer::keyboardWillHide(ZNotification*) {
  if (m_isRotating) return;
  m_isKeybFrameActive = false;
  m_needsAdjustSize = true;
  uiPerformAfterDelay(this, "adjustSizeDelayed", 0, [](CYViewer* self) {
    if (self->m_needsAdjustSize) self->adjustSizeAnimated(true, false, false);
  });
}

void CYViewer::keyboardDidHide(ZNotification*) {
  if (!m_disconnectCompletion) return;
  const std::function<void()> completion = std::move(m_disconnectCompletion);
  m_disconnectCompletion = nullptr;
  completion();
}

// --- Full screen

void CYViewer::enterFullscreen() {
  if (m_renderer) {
    if (const ZSmartPtr<ZGLButton> exit = m_renderer->exitFullscreenButton()) exit->setVisible(true);
  }
  if (m_textField && m_textField->isFirstResponder()) {
    // The keyboard and the panel go at once.
    m_isToolbarHidden = true;
    m_textField->resignFirstResponder();
    setPanelHidden(true);
    return;
  }
  hideToolbarAnimated();
}

void CYViewer::exitFullScreen() {
  if (m_renderer) {
    if (const ZSmartPtr<ZGLButton> exit = m_renderer->exitFullscreenButton()) exit->setVisible(false);
  }
  if (m_isToolbarHidden) showToolbarAnimated();
}

void CYViewer::hideToolbarAnimated() {
  if (m_isToolbarHidden) return;
  m_isToolbarHidden = true;
  if (m_toolbar) m_toolbar->setAlpha(0);
  uiPerformAfterDelay(this, "panelHidden", kPanelFade, [](CYViewer* self) {
    self->adjustSizeAnimated(true, true, false);
    self->updateSize();
  });
}

void CYViewer::showToolbarAnimated() {
  if (!m_isToolbarHidden) return;
  m_isToolbarHidden = false;
  adjustSizeAnimated(true, true, false);
  if (m_toolbar) m_toolbar->setAlpha(1);
  uiPerformAfterDelay(this, "panelShown", kPanelFade, [](CYViewer* self) { self->updateSize(); });
}
