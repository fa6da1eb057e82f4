#include "app/viewer-scene/CYGLConnectionInfoPanel.h"

#include <cmath>

#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "graphics/ZGLButton.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics2d/ZBitmap.h"

ZSmartPtr<CYGLConnectionInfoPanel> CYGLConnectionInfoPanel::create(ZGLRenderManager* manager) {
  ZSmartPtr<CYGLConnectionInfoPanel> panel(new CYGLConnectionInfoPanel());
  panel->attach(manager);
  panel->m_button = ZGLButton::create(manager);
  panel->addChild(panel->m_button.get());
  panel->setVisible(false);
  return panel;
}

void CYGLConnectionInfoPanel::setBackgroundImage(ZBitmap* image) {
  m_background.reset(image);
  setBitmap(image);
}

void CYGLConnectionInfoPanel::setButtonImages(ZBitmap* normal, ZBitmap*, ZBitmap*) { m_button->setBitmap(normal); }

void CYGLConnectionInfoPanel::show(float seconds) {
  setVisible(true);
  if (ZGLRenderManager* manager = renderManager()) {
    manager->setPropertyAnimated(this, ZNumber::numberWithFloat(0).get(), ZNumber::numberWithFloat(1).get(), kKeyAlpha,
                                 true, true, seconds, 0);
  }
}

void CYGLConnectionInfoPanel::hide(float seconds) {
  if (ZGLRenderManager* manager = renderManager()) {
    manager->setPropertyAnimated(this, ZNumber::numberWithFloat(1).get(), ZNumber::numberWithFloat(0).get(), kKeyAlpha,
                                 true, true, seconds, 0);
  }
}

void CYGLConnectionInfoPanel::layout(const ZRect& rect, int32_t) {
  if (!m_background) return;
  const double scale = contentScale() > 0 ? contentScale() : 1.0;
  const double width = std::trunc(double(m_background->size().width) / scale);
  const double height = std::trunc(double(m_background->size().height) / scale);
  setFrame({rect.x + rect.width - width - kRightMargin, rect.y + kBottomMargin, width, height});
}
