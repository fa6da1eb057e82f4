#include "app/viewer-scene/CYGLNotifier.h"

#include "graphics/ZGLRenderManager.h"

namespace {

template <class T>
ZSmartPtr<T> attachedHidden(ZSmartPtr<T> notifier, ZGLRenderManager* manager) {
  notifier->attach(manager);
  notifier->setVisible(false);
  return notifier;
}

}  // namespace

ZSmartPtr<CYGLNotifier> CYGLNotifier::create(ZGLRenderManager* manager) {
  return attachedHidden(ZSmartPtr<CYGLNotifier>(new CYGLNotifier()), manager);
}

void CYGLNotifier::layout(const ZRect& screen) { m_layoutRect = screen; }

void CYGLNotifier::show(float fadeIn) {
  setVisible(true);
  setAlphaAnimated(1.0f, fadeIn, 0);
}

void CYGLNotifier::hide(float fadeOut) {
  setAlphaAnimated(0.0f, fadeOut, 0);
  if (fadeOut <= 0) setVisible(false);
}

ZSmartPtr<CYGLBlinkNotifier> CYGLBlinkNotifier::create(ZGLRenderManager* manager) {
  return attachedHidden(ZSmartPtr<CYGLBlinkNotifier>(new CYGLBlinkNotifier()), manager);
}
