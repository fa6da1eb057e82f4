#include "app/viewer-scene/CYGLReconnectScreen.h"

#include "foundation/ZString.h"
#include "graphics2d/ZBitmap.h"

ZSmartPtr<CYGLReconnectScreen> CYGLReconnectScreen::create(ZGLRenderManager* manager) {
  ZSmartPtr<CYGLReconnectScreen> screen(new CYGLReconnectScreen());
  screen->attach(manager);
  screen->setVisible(false);
  return screen;
}

void CYGLReconnectScreen::layout(const ZRect& rect) {
  if (isDrawable()) applyFrame(rect);
}
