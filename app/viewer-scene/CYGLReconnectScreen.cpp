#include "app/viewer-scene/CYGLReconnectScreen.h"

#include <cmath>

#include "app/viewer-scene/CYGLSpinner.h"
#include "graphics/ZGLNotifierRenderer.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLTextLabel.h"
#include "graphics2d/ZColor.h"
#include "graphics2d/ZFont.h"

namespace {

// The dimmer's grey, drawn dimmed.
constexpr int32_t kGrey = 48;

}  // namespace

ZSmartPtr<CYGLReconnectScreen> CYGLReconnectScreen::create(ZGLRenderManager* manager) {
  ZSmartPtr<CYGLReconnectScreen> screen(new CYGLReconnectScreen());
  screen->attach(manager);
  screen->setVisible(false);
  return screen;
}

CYGLReconnectScreen::~CYGLReconnectScreen() {
  m_label.reset();
  m_background.reset();
  m_spinner.reset();
}

void CYGLReconnectScreen::attach(ZGLRenderManager* manager) {
  CYGLDimmer::attach(manager);
  setDimmed(true);
  applyColor(ZColor::create(kGrey, kGrey, kGrey, 255).get());
  setBlocksEvents(true);

  m_spinner = CYGLSpinner::create();
  m_spinner->attach(manager);
  m_spinner->applyVisible(false);
  insertChild(m_spinner.get());

  m_background = ZGLSprite::create();
  m_background->attach(manager);
  m_background->applyVisible(false);
  insertChild(m_background.get());

  m_label = ZGLTextLabel::create(manager);
  ZGLTextLabel::setFont(m_label.get(), ZFont::createDefaultFont(kFontSize).get());
  ZGLTextLabel::setTextColor(m_label.get(), ZColor::white().get());
  insertChild(m_label.get());
}

void CYGLReconnectScreen::layout(const ZRect& r) {
  if (!isDrawable() || !m_label) return;
  const ZSize text = ZGLTextLabel::textSize(m_label.get());
  const double tw = text.width, th = text.height;
  ZGLSprite* picture = m_spinner->visibleCommitted() ? static_cast<ZGLSprite*>(m_spinner.get()) : m_background.get();
  const ZIntSize pictureSize = picture->scaledBitmapSize();
  const double bw = double(pictureSize.width), bh = double(pictureSize.height);
  // The y axis points up: the picture sits on top of the text.
  picture->applyFrame(
      {std::trunc(r.x + (r.width - bw) * 0.5), std::trunc(th + r.y + (r.height - bh - th) * 0.5), bw, bh});
  m_label->applyFrame({std::trunc(r.x + (r.width - tw) * 0.5), std::trunc(r.y + (r.height - bh - th) * 0.5),
                       std::trunc(tw), std::trunc(th)});
  if (ZGLNotifierRenderer* mainTree = renderManager() ? renderManager()->mainTree() : nullptr) {
    applyFrame(mainTree->currentFrame());
  }
}
