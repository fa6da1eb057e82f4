// The viewer's pointer input: taps, buttons, moves, scrolls, zoom and the
// pencil from the Metal view, the hardware wheel from the application
// object and a Bluetooth mouse, turned into the connection's pointer
// operations, with the panel's right/middle and touchpad modes.

#include <algorithm>
#include <cmath>

#include "app/app-settings/CYAppSettings.h"
#include "app/viewer-scene/CYGLRenderer.h"
#include "app/viewer/CYViewer.h"
#include "app/viewer/MCYTabletEvents.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZDate.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr uint8_t kLeftBit = 1;
constexpr uint8_t kMiddleBit = 2;
constexpr uint8_t kRightBit = 4;
constexpr int32_t kPhaseBegan = 0;
constexpr int32_t kPhaseMoved = 1;
constexpr int32_t kPhaseEnded = 2;
// A Bluetooth wheel step is worth ten scroll units; its touch surface zooms
// by one unit per this many points.
constexpr int64_t kMouseWheelUnits = 10;
constexpr double kMouseZoomPoints = 5000;
constexpr double kMouseZoomThreshold = 0.01;

ZSmartPtr<CYAppSettings> appSettings() { return CYAppSettings::appSettings(); }
double mouseSensitivity() {
  const ZSmartPtr<CYAppSettings> settings = appSettings();
  return settings ? settings->mouseSensitivity() : 1.0;
}
double mouseScrollSensitivity() {
  const ZSmartPtr<CYAppSettings> settings = appSettings();
  return settings ? settings->mouseScrollSensitivity() : 1.0;
}

}  // namespace

// --- Panel modes

void CYViewer::rightMiddleClickItem() {
  m_rightMiddleMode = (m_rightMiddleMode + 1) % 3;
  for (CYViewerPanel* panel : {m_toolbar.get(), m_keyboardToolbar.get()}) {
    if (panel) panel->setRightMiddleMode(m_rightMiddleMode);
  }
  setItemState(m_rightMiddleMode != kRightMiddleNormal, zString("rightmiddle").get());
  m_view->setRightMiddleMode(m_rightMiddleMode);
  if (m_rightMiddleMode == kRightMiddleRight) {
    showTooltip(ZString::localized("Right click mode").get());
  } else if (m_rightMiddleMode == kRightMiddleMiddle) {
    showTooltip(ZString::localized("Middle click mode").get());
  }
}

void CYViewer::resetRightMiddle() {
  m_rightMiddleMode = kRightMiddleNormal;
  setItemState(false, zString("rightmiddle").get());
  m_view->setRightMiddleMode(m_rightMiddleMode);
}

void CYViewer::touchpadModeItem() {
  m_isTouchpadModePressed = !m_isTouchpadModePressed;
  if (const ZSmartPtr<CYAppSettings> settings = appSettings()) settings->setIsTouchpadMode(m_isTouchpadModePressed);
  updateTouchpadMode();
  showTooltip(ZString::localized(m_isTouchpadModePressed ? "Touchpad Mode" : "Touch Mode").get());
}

void CYViewer::updateTouchpadMode() {
  setItemState(m_isTouchpadModePressed, zString("touchpad_mode").get());
  m_view->setTouchpadMode(m_isTouchpadModePressed);
}

// --- Metal view callbacks

void CYViewer::rendererViewLeftClick(CYViewerRendererMetalView*, ZIntPoint point) {
  if (m_isVisualizingClicks && m_renderer) m_renderer->animateLeftClick(point);
  m_connection->click(kLeftBit, point.x, point.y);
  m_connection->click(0, point.x, point.y);
}

void CYViewer::rendererViewRightClick(CYViewerRendererMetalView*, ZIntPoint point, bool usingToolbar) {
  if (m_isVisualizingClicks && m_renderer) m_renderer->animateRightClick(point);
  m_connection->click(kRightBit, point.x, point.y);
  m_connection->click(0, point.x, point.y);
  if (usingToolbar) resetRightMiddle();
}

void CYViewer::rendererViewMiddleClick(CYViewerRendererMetalView*, ZIntPoint point, bool usingToolbar) {
  if (m_isVisualizingClicks && m_renderer) m_renderer->animateRightClick(point);
  m_connection->click(kMiddleBit, point.x, point.y);
  m_connection->click(0, point.x, point.y);
  if (usingToolbar) resetRightMiddle();
}

void CYViewer::rendererViewScrollUp(CYViewerRendererMetalView*, ZIntPoint point, int64_t times) {
  m_connection->sendScroll(point.x, point.y, 0, 0, static_cast<float>(times));
}

void CYViewer::rendererViewScrollDown(CYViewerRendererMetalView*, ZIntPoint point, int64_t times) {
  m_connection->sendScroll(point.x, point.y, 0, 0, -static_cast<float>(times));
}

void CYViewer::rendererViewScrollLeft(CYViewerRendererMetalView*, ZIntPoint point, int64_t times) {
  m_connection->sendScroll(point.x, point.y, 0, static_cast<float>(times), 0);
}

void CYViewer::rendererViewScrollRight(CYViewerRendererMetalView*, ZIntPoint point, int64_t times) {
  m_connection->sendScroll(point.x, point.y, 0, -static_cast<float>(times), 0);
}

void CYViewer::rendererViewDockBounce(CYViewerRendererMetalView*, int32_t edge) {
  m_connection->movePointerToEdge(edge);
}

void CYViewer::rendererViewScaleChange(CYViewerRendererMetalView*, double scale) { updateScale(scale); }

void CYViewer::updateScale(double scale) { m_connection->setRemoteScale(scale); }

void CYViewer::rendererViewMoveCursor(CYViewerRendererMetalView*, ZIntPoint point) {
  m_connection->sendPointerEvent(m_buttonState, point.x, point.y, false);
}

void CYViewer::rendererViewMouseButton(CYViewerRendererMetalView*, int32_t button, ZIntPoint point, bool pressed,
                                       bool physicalMouse) {
  handleMouseButton(button, point, pressed, !physicalMouse && m_isVisualizingClicks);
}

void CYViewer::handleMouseButton(int32_t button, ZIntPoint point, bool pressed, bool animate) {
  uint8_t bit = 0;
  switch (button) {
    case kCYViewerButtonLeft: bit = kLeftBit; break;
    case kCYViewerButtonRight: bit = kRightBit; break;
    case kCYViewerButtonMiddle: bit = kMiddleBit; break;
    default: return;
  }
  if (pressed) {
    m_buttonState |= bit;
    if (animate && m_renderer && button == kCYViewerButtonLeft) m_renderer->animateLeftClick(point);
    if (animate && m_renderer && button == kCYViewerButtonRight) m_renderer->animateRightClick(point);
  } else {
    m_buttonState &= static_cast<uint8_t>(~bit);
  }
  m_connection->click(m_buttonState, point.x, point.y);
}

// --- The hardware wheel

void CYViewer::sendVerticalScroll(ZIntPoint point, int64_t amount) {
  const int64_t signedAmount = m_view->isScrollInverted() ? -amount : amount;
  m_connection->sendScroll(point.x, point.y, 0, 0, static_cast<float>(signedAmount));
}

void CYViewer::didReceiveScrollEvent(ZPoint accelerated, ZPoint /*nonAccelerated*/) {
  const auto amount = static_cast<int64_t>(accelerated.x * mouseScrollSensitivity());
  sendVerticalScroll(m_connection->cursorPosition(), amount);
}

// --- The pencil

void CYViewer::rendererViewPenEvent(CYViewerRendererMetalView*, int32_t phase, ZIntPoint point, double force,
                                    double altitude, double azimuth) {
  if (!m_tabletEvents || !m_tabletEvents->isTabletSupported()) {
    pencilEmulateMouse(phase, point);
    return;
  }
  const double time = ZDate::timeIntervalSinceReferenceDate();
  CYTabletProximity proximity;
  proximity.time = time;
  proximity.flags = kCYTabletPositionPresent;
  proximity.unnamed = 1;
  proximity.x = point.x;
  proximity.y = point.y;
  if (phase == kPhaseBegan) {
    proximity.entering = 1;
    m_tabletEvents->sendTabletProximity(proximity);
  }
  CYTabletPoint sample;
  sample.time = time;
  sample.x = point.x;
  sample.y = point.y;
  sample.flags = kCYTabletPositionPresent | kCYTabletTiltYPresent | kCYTabletTiltXPresent | kCYTabletPressurePresent;
  sample.unnamed = 1;
  sample.touching = (phase == kPhaseBegan || phase == kPhaseMoved) ? 1 : 0;
  sample.touchingAgain = sample.touching;
  sample.tiltX = std::cos(altitude) * std::cos(azimuth);
  sample.tiltY = -std::cos(altitude) * std::sin(azimuth);
  sample.pressure = force;
  m_tabletEvents->sendTabletPoint(sample);
  if (m_renderer) m_renderer->setCursorPosition(point.x, point.y, false);
  if (phase == kPhaseEnded) {
    proximity.entering = 0;
    m_tabletEvents->sendTabletProximity(proximity);
  }
}

void CYViewer::pencilEmulateMouse(int32_t phase, ZIntPoint point) {
  if (phase == kPhaseBegan || phase == kPhaseMoved) {
    m_buttonState |= kLeftBit;
  } else {
    m_buttonState &= static_cast<uint8_t>(~kLeftBit);
    resetRightMiddle();
  }
  m_connection->sendPointerEvent(m_buttonState, point.x, point.y, false);
  if (m_renderer) m_renderer->setCursorPosition(point.x, point.y, false);
}

// --- The Bluetooth mouse

void CYViewer::createMouseManager() {
  m_mouseManager = ZClassFactory::shared()->createInstanceOf<MCYBluetoothMouseManager>();
  if (m_mouseManager) m_mouseManager->setDelegate(this);
}

void CYViewer::detachMouse() {
  if (m_mouse) m_mouse->setDelegate(nullptr);
  m_mouse = nullptr;
  if (m_mouseManager) {
    m_mouseManager->stopDiscovery();
    m_mouseManager->setDelegate(nullptr);
  }
}

void CYViewer::restartMouseDiscovery() {
  if (!m_stopped && m_mouseManager && m_mouseManager->state() == MCYBluetoothMouseManager::kStateReady) {
    m_mouseManager->startDiscovery(MCYBluetoothMouseManager::kDiscoverMice);
  }
}

void CYViewer::bluetoothManagerStateChanged(MCYBluetoothMouseManager*) { restartMouseDiscovery(); }

void CYViewer::bluetoothManagerDiscovered(MCYBluetoothMouseManager* manager, MCYBluetoothMouse* mouse) {
  manager->stopDiscovery();
  manager->connect(mouse);
}

void CYViewer::bluetoothManagerConnected(MCYBluetoothMouseManager*, MCYBluetoothMouse* mouse) {
  showTooltip(ZString::localized("Mouse connected").get());
  m_mouse.reset(mouse);
  mouse->setDelegate(this);
}

void CYViewer::bluetoothManagerFailedToConnect(MCYBluetoothMouseManager*, MCYBluetoothMouse*) {
  restartMouseDiscovery();
}

void CYViewer::bluetoothManagerLost(MCYBluetoothMouseManager*, MCYBluetoothMouse* mouse) {
  if (mouse) mouse->setDelegate(nullptr);
  m_mouse = nullptr;
  showTooltip(ZString::localized("Mouse disconnected").get());
  restartMouseDiscovery();
}

void CYViewer::bluetoothMouseMoved(MCYBluetoothMouse*, int32_t dx, int32_t dy) {
  const ZIntPoint position = m_connection->cursorPosition();
  const double sensitivity = mouseSensitivity();
  const auto x = static_cast<int64_t>(sensitivity * dx + static_cast<double>(position.x));
  const auto y = static_cast<int64_t>(sensitivity * dy + static_cast<double>(position.y));
  if (m_renderer) m_renderer->setCursorPosition(x, y, true);
  m_connection->sendPointerEvent(m_buttonState, x, y, false);
}

void CYViewer::bluetoothMouseButton(MCYBluetoothMouse*, int32_t button, bool pressed) {
  handleMouseButton(button, m_connection->cursorPosition(), pressed, false);
}

void CYViewer::bluetoothMouseWheel(MCYBluetoothMouse*, int32_t amount) {
  const auto units = static_cast<int64_t>(mouseScrollSensitivity() * static_cast<double>(amount * kMouseWheelUnits));
  sendVerticalScroll(m_connection->cursorPosition(), units);
}

void CYViewer::bluetoothMouseTouchBegan(MCYBluetoothMouse*, ZPoint point) {
  m_mouseTouchBegan = point;
  if (m_renderer) m_mouseZoomInitial = m_renderer->zoomScale();
}

void CYViewer::bluetoothMouseTouchMoved(MCYBluetoothMouse*, ZPoint point) {
  if (!m_renderer) return;
  const double zoom = std::clamp(m_mouseZoomInitial - (point.y - m_mouseTouchBegan.y) / kMouseZoomPoints,
                                 m_renderer->minZoomScale(), m_renderer->maxZoomScale());
  if (std::abs(zoom - m_renderer->zoomScale()) > kMouseZoomThreshold) {
    m_renderer->setZoomScale(static_cast<float>(zoom), false, true);
  }
}
