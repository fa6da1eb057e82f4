#include "tools/sm-view/CYSmViewInput.h"

#include <cmath>

#include "app/viewer-scene/CYGLRenderer.h"
#include "app/viewer-scene/CYGLScrollRenderer.h"
#include "foundation/ZNumber.h"
#include "graphics/ZGLEvent.h"
#include "graphics/ZGLRenderManager.h"
#include "platform/UIKitSDL/UISDLKeyboard.h"

CYSmViewInput::CYSmViewInput(CYGLRenderer* renderer, const UISDLWindowScale& scale)
    : m_renderer(renderer), m_scale(scale) {
  if (ZGLRenderManager* manager = renderer->renderManager())
    manager->setProperty(renderer->scrollRenderer(), ZNumber::numberWithBool(true).get(),
                         CYGLScrollRenderer::kKeyMouseDragScrollsView);
}

void CYSmViewInput::handle(const SDL_Event& event, uint16_t modifiers) {
  switch (event.type) {
    case SDL_MOUSEMOTION: pointer(event.motion.x, event.motion.y, uiSDLButtonMaskForState(event.motion.state)); break;
    case SDL_MOUSEBUTTONDOWN:
      pointer(event.button.x, event.button.y, m_buttonMask | uiSDLButtonMask(event.button.button));
      break;
    case SDL_MOUSEBUTTONUP:
      pointer(event.button.x, event.button.y, m_buttonMask & ~uiSDLButtonMask(event.button.button));
      break;
    case SDL_MOUSEWHEEL: wheel(event.wheel, modifiers); break;
    default: break;
  }
}

void CYSmViewInput::pointer(double x, double y, UIEventButtonMask buttonMask) {
  const ZPoint location = m_scale.pointAt(x, y);
  const ZPoint p = m_renderer->convertLocation(location);
  const UIEventButtonMask previous = m_buttonMask;
  const bool moved = location.x != m_location.x || location.y != m_location.y;
  m_location = location;
  m_buttonMask = buttonMask;
  // A move first, so a press lands where the pointer is.
  if (moved) m_renderer->handleEvent(ZGLMouseEvent::createMove(p.x, p.y).get());
  // Mask bit 0 primary, bit 1 secondary, bit 2 middle.
  constexpr int32_t kEngineButtons[] = {ZGLMouseEvent::kButtonPrimary, ZGLMouseEvent::kButtonSecondary,
                                        ZGLMouseEvent::kButtonMiddle};
  for (int bit = 0; bit < 3; ++bit) {
    const bool now = (buttonMask >> bit) & 1, before = (previous >> bit) & 1;
    if (now != before) m_renderer->handleEvent(ZGLMouseEvent::createButton(kEngineButtons[bit], now, p.x, p.y).get());
  }
}

void CYSmViewInput::wheel(const SDL_MouseWheelEvent& wheel, uint16_t modifiers) {
  const ZPoint delta = uiSDLScrollWheelEvent(wheel)->acceleratedDelta;
  const ZPoint p = m_renderer->convertLocation(m_scale.pointAt(wheel.mouseX, wheel.mouseY));
  if (uiSDLModifierFlags(modifiers) & kUIKeyModifierControl) {
    // A pinch about the pointer: rolling away from the user zooms in.
    m_renderer->pinchZoomBegan(p);
    m_renderer->pinchZoomChanged(p, float(std::pow(kZoomPerWheelStep, delta.y)), 0);
    m_renderer->pinchZoomEnded(p);
    return;
  }
  // A two-finger pan by the content's move.
  m_renderer->pinchPanBegan(p);
  m_renderer->pinchPanChanged(p, {delta.x * kPointsPerWheelStep, delta.y * kPointsPerWheelStep}, {0, 0});
  m_renderer->pinchPanEnded(p);
}
