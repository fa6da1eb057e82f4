#include "graphics/ZGLButton.h"

#include <utility>

#include "foundation/ZNumber.h"
#include "graphics/ZGLEvent.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMultiTouchEvent.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLTouch.h"
#include "graphics2d/ZBitmap.h"

ZSmartPtr<ZGLButton> ZGLButton::create(ZGLRenderManager* manager) {
  ZSmartPtr<ZGLButton> button(new ZGLButton());
  button->attach(manager);
  return button;
}

ZGLButton::~ZGLButton() {
  for (ZSmartPtr<ZGLTexture>& slotTexture : m_textures) releaseDeviceObject(std::move(slotTexture));
}

void ZGLButton::writeImage(ZGLButton* button, Look look, ZBitmap* bitmap, bool selected) {
  button->writeProperty(bitmap, kKeyNormalSelectedImage + slotOf(look, selected));
}

void ZGLButton::setNormalImage(ZGLButton* button, ZBitmap* bitmap, bool selected) {
  writeImage(button, kLookNormal, bitmap, selected);
  if (!selected) button->writeProperty(bitmap, kKeyBitmap);
}

void ZGLButton::setPressedImage(ZGLButton* button, ZBitmap* bitmap, bool selected) {
  writeImage(button, kLookPressed, bitmap, selected);
}

void ZGLButton::setHoverImage(ZGLButton* button, ZBitmap* bitmap, bool selected) {
  writeImage(button, kLookHovered, bitmap, selected);
}

bool ZGLButton::setPropertyValue(ZObject* value, int32_t key) {
  if (key >= kKeyNormalSelectedImage && key <= kKeyHoverImage) {
    const int32_t slot = key - kKeyNormalSelectedImage;
    const bool selectedSet = slot < kLookCount;
    ZBitmap* image = zCastBorrowed<ZBitmap>(value);
    switch (Look(slot % kLookCount)) {
      case kLookNormal: applyNormalImage(image, selectedSet); break;
      case kLookPressed: applyPressedImage(image, selectedSet); break;
      case kLookDisabled: applyDisabledImage(image, selectedSet); break;
      case kLookHovered: applyHoverImage(image, selectedSet); break;
    }
    return true;
  }
  const auto* number = zCastBorrowed<ZNumber>(value);
  const bool flag = number && number->boolValue();
  switch (key) {
    case kKeyPressed: m_pressed = flag; return true;
    case kKeySelected: m_selected = flag; return true;
    case kKeyToggles: m_toggles = flag; return true;
    case kKeyHovered: m_hovered = flag; return true;
    default: return ZGLControl::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> ZGLButton::getPropertyValue(int32_t key) {
  if (key >= kKeyNormalSelectedImage && key <= kKeyHoverImage) return m_images[key - kKeyNormalSelectedImage];
  switch (key) {
    case kKeyPressed: return ZNumber::numberWithBool(m_pressed);
    case kKeySelected: return ZNumber::numberWithBool(m_selected);
    case kKeyToggles: return ZNumber::numberWithBool(m_toggles);
    case kKeyHovered: return ZNumber::numberWithBool(m_hovered);
    default: return ZGLControl::getPropertyValue(key);
  }
}

ZGLMatrix ZGLButton::updateTransform(ZGLPrepareInfo* info) {
  if (!info->secondPass()) replaceTexture(ZSmartPtr<ZGLTexture>(chosenTexture()));
  return ZGLControl::updateTransform(info);
}

void ZGLButton::applyTextureFilter(int32_t filter) {
  ZGLControl::applyTextureFilter(filter);
  for (const ZSmartPtr<ZGLTexture>& slotTexture : m_textures) {
    if (slotTexture) slotTexture->setFilter(filter);
  }
}

void ZGLButton::setControlEnabled(bool enabled) {
  ZGLControl::setControlEnabled(enabled);
  if (!enabled) m_hovered = false;
}

void ZGLButton::handleMultiTouchEvent(ZGLMultiTouchEvent* event) {
  if (!isControlEnabled()) return;
  ZGLTouch* touch = firstTouch(event);
  if (!touch) return;
  switch (touch->phase()) {
    case ZGLTouch::kPhaseBegan:
      if (m_tracking) return;
      setPressed(true);
      m_tracking = true;
      pressedListeners().fire(this);
      return;
    case ZGLTouch::kPhaseMoved: {
      if (!m_tracking) return;
      const bool inside = hitTestTouch(touch);
      if (inside != isPressed()) setPressed(inside);
      return;
    }
    case ZGLTouch::kPhaseEnded:
      if (!m_tracking) return;
      setPressed(false);
      m_tracking = false;
      completePress(hitTestTouch(touch));
      return;
    default: return;
  }
}

void ZGLButton::handleMouseEvent(ZGLMouseEvent* event) {
  if (!isControlEnabled() || !isPrimaryButtonEvent(event)) return;
  if (event->isPressed()) {
    beginPointerPress();
  } else if (m_tracking) {
    endPointerPress(hitTestMouseEvent(event));
  }
}

void ZGLButton::handleTabletEvent(ZGLTabletEvent* event) {
  if (!isControlEnabled() || !event) return;
  if (event->isPressed() && !m_tracking) {
    beginPointerPress();
  } else if (!event->isPressed() && m_tracking) {
    endPointerPress(hitTestTabletEvent(event));
  }
}

void ZGLButton::handleHiLevelEvent(ZGLHiLevelEvent* event) {
  ZGLControl::handleHiLevelEvent(event);
  if (!event || !isControlEnabled()) return;
  if (zCastBorrowed<ZGLHoverEvent>(event)) {
    if (event->state() == ZGLHiLevelEvent::kStateChanged) return;
    const bool entered = event->state() == ZGLHiLevelEvent::kStateBegan;
    if (m_tracking) setPressed(entered);
    writeFlag(entered, kKeyHovered);
    return;
  }
  if (zCastBorrowed<ZGLMouseOverWindowEvent>(event) && m_tracking) {
    // A press cut short by the pointer leaving the view gives the capture up
    // too, or every later click anywhere would come to this button.
    releaseMouseCapture();
    setPressed(false);
    m_tracking = false;
    cancelledListeners().fire(this);
  }
  const auto* tap = zCastBorrowed<ZGLTapEvent>(event);
  if (tap && tap->tapCount() == 2) m_doubleTapListeners.fire(this);
}

void ZGLButton::completePress(bool inside) {
  if (!inside) {
    cancelledListeners().fire(this);
    return;
  }
  if (togglesSelection()) setSelected(!isSelected());
  performClick();
}

void ZGLButton::beginPointerPress() {
  hideHint();
  // Held while the button is down, so the release reaches this button
  // wherever the pointer is then.
  if (ZGLRenderManager* manager = renderManager()) manager->setMouseCapture(this);
  setPressed(true);
  m_tracking = true;
  pressedListeners().fire(this);
}

void ZGLButton::releaseMouseCapture() {
  ZGLRenderManager* manager = renderManager();
  if (manager && manager->mouseCapture() == this) manager->setMouseCapture(nullptr);
}

void ZGLButton::endPointerPress(bool inside) {
  releaseMouseCapture();
  setPressed(false);
  m_tracking = false;
  completePress(inside);
}

void ZGLButton::performClick() {
  clickedListeners().fire(this);
  m_actionListeners.fire(this);
}

void ZGLButton::applyNormalImage(ZBitmap* image, bool selectedSet) {
  applyImage(kLookNormal, image, selectedSet);
  if (!selectedSet) replaceTexture(m_textures[slotOf(kLookNormal, false)]);
}

void ZGLButton::applyPressedImage(ZBitmap* image, bool selectedSet) { applyImage(kLookPressed, image, selectedSet); }

void ZGLButton::applyDisabledImage(ZBitmap* image, bool selectedSet) { applyImage(kLookDisabled, image, selectedSet); }

void ZGLButton::applyHoverImage(ZBitmap* image, bool selectedSet) { applyImage(kLookHovered, image, selectedSet); }

void ZGLButton::applyImage(Look look, ZBitmap* image, bool selectedSet) {
  const int32_t slot = slotOf(look, selectedSet);
  m_images[slot].reset(image);
  ZSmartPtr<ZGLTexture>& slotTexture = m_textures[slot];
  if (!slotTexture) {
    ZGLRenderManager* manager = renderManager();
    ZGLStateManager* stateManager = manager ? manager->stateManager() : nullptr;
    if (stateManager) slotTexture = stateManager->newTextureWithFilter(textureFilter());
  }
  // A null image empties the texture, so the look falls back as if it had
  // never been given.
  if (slotTexture) slotTexture->setBitmap(image);
}

bool ZGLButton::isPressed() { return readFlag(kKeyPressed); }

bool ZGLButton::isSelected() { return readFlag(kKeySelected); }

bool ZGLButton::togglesSelection() { return readFlag(kKeyToggles); }

void ZGLButton::setPressed(bool flag) { writeFlag(flag, kKeyPressed); }

void ZGLButton::setSelected(bool flag) { writeFlag(flag, kKeySelected); }

ZGLTexture* ZGLButton::imageTexture(Look look, bool selectedSet) const {
  ZGLTexture* slotTexture = m_textures[slotOf(look, selectedSet)].get();
  return slotTexture && slotTexture->hasContent() ? slotTexture : nullptr;
}

ZGLTexture* ZGLButton::chosenTexture() const {
  auto firstOf = [](ZGLTexture* preferred, ZGLTexture* fallback) { return preferred ? preferred : fallback; };
  if (!controlEnabled()) {
    return m_selected ? firstOf(imageTexture(kLookDisabled, true), imageTexture(kLookDisabled, false))
                      : imageTexture(kLookDisabled, false);
  }
  if (m_selected) {
    if (m_pressed) return firstOf(imageTexture(kLookPressed, true), imageTexture(kLookPressed, false));
    if (m_hovered) {
      return firstOf(imageTexture(kLookHovered, true),
                     firstOf(imageTexture(kLookHovered, false), imageTexture(kLookNormal, true)));
    }
    return imageTexture(kLookNormal, true);
  }
  if (m_pressed) return firstOf(imageTexture(kLookPressed, false), imageTexture(kLookNormal, false));
  if (m_hovered) return firstOf(imageTexture(kLookHovered, false), imageTexture(kLookNormal, false));
  return imageTexture(kLookNormal, false);
}
