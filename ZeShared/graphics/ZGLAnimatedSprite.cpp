#include "graphics/ZGLAnimatedSprite.h"

#include <cmath>

#include "foundation/ZNumber.h"
#include "graphics/ZGLEngineClock.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLZPointValue.h"
#include "graphics2d/ZBitmap.h"

ZSmartPtr<ZGLAnimatedSprite> ZGLAnimatedSprite::create() {
  return ZSmartPtr<ZGLAnimatedSprite>(new ZGLAnimatedSprite());
}

ZGLAnimatedSprite::~ZGLAnimatedSprite() { releaseFrameTextures(); }

void ZGLAnimatedSprite::releaseFrameTextures() {
  if (!m_frameTextures) return;
  // A frame in flight may still sample them: they leave through the
  // manager's release queue.
  for (uint64_t i = 0; i < m_frameTextures->count(); ++i) releaseDeviceObject(m_frameTextures->objectAtIndex(i));
  m_frameTextures->removeAllObjects();
}

bool ZGLAnimatedSprite::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyFrames: applyFrames(zCastBorrowed<ZArray>(value)); return true;
    case kKeyFramesPerSecond: {
      const auto* number = zCastBorrowed<ZNumber>(value);
      m_framesPerSecond = number ? number->intValue() : 0;
      return true;
    }
    case kKeyAnchor: {
      const auto* point = zCastBorrowed<ZGLZPointValue>(value);
      m_anchor = point ? point->value() : ZPoint{};
      return true;
    }
    case kKeyPlaying: {
      const auto* number = zCastBorrowed<ZNumber>(value);
      applyPlaying(number && number->boolValue());
      return true;
    }
    default: return ZGLSprite::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> ZGLAnimatedSprite::getPropertyValue(int32_t key) {
  switch (key) {
    case kKeyFrames: return m_frames;
    case kKeyFramesPerSecond: return ZNumber::numberWithInt(m_framesPerSecond);
    case kKeyAnchor: return ZGLZPointValue::create(m_anchor);
    case kKeyPlaying: return ZNumber::numberWithBool(m_playing);
    default: return ZGLSprite::getPropertyValue(key);
  }
}

void ZGLAnimatedSprite::applyFrames(ZArray* frames) {
  m_frames.reset(frames);
  m_currentFrame = 0;
  releaseFrameTextures();
  if (!m_frameTextures) m_frameTextures = ZMutableArray::create();
  ZGLRenderManager* manager = renderManager();
  ZGLStateManager* stateManager = manager ? manager->stateManager() : nullptr;
  if (!frames || !stateManager) return;
  // Every frame is uploaded once, here; playback only switches textures.
  for (uint64_t i = 0; i < frames->count(); ++i) {
    auto* image = zCastBorrowed<ZBitmap>(frames->objectAtIndexNoRetain(i));
    if (!image) continue;
    if (ZSmartPtr<ZGLTexture> frameTexture = stateManager->newTextureFromBitmap(image, textureFilter())) {
      m_frameTextures->addObject(frameTexture.get());
    }
  }
}

void ZGLAnimatedSprite::applyPlaying(bool playing) {
  m_playing = playing;
  m_currentFrame = 0;
  // The first frame's picture sizes the sprite (its preferred size).
  if (m_frames && m_frames->count() > 0) {
    if (auto* first = zCastBorrowed<ZBitmap>(m_frames->objectAtIndexNoRetain(0))) applyBitmap(first);
  }
  m_startTime = ZGLEngineClock::now();
}

ZGLMatrix ZGLAnimatedSprite::updateTransform(ZGLPrepareInfo* info) {
  // The local transform is applied when drawing, around the anchor.
  m_worldTransform = info->parentTransform();
  m_viewMatrix = info->viewMatrix();
  if (model() && effect() && m_frameTextures && m_playing) {
    // In doubles, so that a long pause or a strange rate cannot overflow the
    // frame index before it is compared.
    const double elapsedFrames = std::trunc((ZGLEngineClock::now() - m_startTime) * double(m_framesPerSecond));
    if (!(elapsedFrames < double(m_frameTextures->count()))) {
      m_currentFrame = 0;
      m_playing = false;
      applyVisible(false);
      return info->parentTransform();
    }
    m_currentFrame = elapsedFrames > 0 ? int32_t(elapsedFrames) : 0;
  }
  if (m_playing) info->setRedrawRequested(true);
  publishWorldTransform();
  return m_worldTransform;
}

void ZGLAnimatedSprite::render(ZGLRenderInfo* info) {
  if (!visibleCommitted() || !model() || !effect() || !m_frameTextures) return;
  if (m_currentFrame < 0 || uint64_t(m_currentFrame) >= m_frameTextures->count()) return;
  const ZRect rect = currentFrame();
  // The unit quad scaled to the frame's size and centred on the anchor.
  const ZGLMatrix frameMatrix =
      makeScaleTranslateMatrix4(float(rect.width), float(rect.height), 1.0f, float(m_anchor.x - rect.width / 2),
                                float(m_anchor.y - rect.height / 2), 0.0f);
  const ZGLMatrix placed = multiplyMatrix4(multiplyMatrix4(m_worldTransform, m_localTransform), frameMatrix);
  drawQuad(info, placed, zCastBorrowed<ZGLTexture>(m_frameTextures->objectAtIndexNoRetain(uint64_t(m_currentFrame))));
}

void ZGLAnimatedSprite::applyTextureFilter(int32_t filter) {
  ZGLSprite::applyTextureFilter(filter);
  if (!m_frameTextures) return;
  for (uint64_t i = 0; i < m_frameTextures->count(); ++i) {
    if (auto* frameTexture = zCastBorrowed<ZGLTexture>(m_frameTextures->objectAtIndexNoRetain(i))) {
      frameTexture->setFilter(filter);
    }
  }
}

void ZGLAnimatedSprite::setFrames(ZArray* frames) {
  if (ZGLRenderManager* manager = renderManager()) manager->setProperty(this, frames, kKeyFrames);
}

void ZGLAnimatedSprite::setPlaying(bool playing) {
  if (ZGLRenderManager* manager = renderManager()) {
    manager->setProperty(this, ZNumber::numberWithBool(playing).get(), kKeyPlaying);
  }
}

void ZGLAnimatedSprite::setAnchor(const ZPoint& anchor) {
  if (ZGLRenderManager* manager = renderManager()) {
    manager->setProperty(this, ZGLZPointValue::create(anchor).get(), kKeyAnchor);
  }
}

uint64_t ZGLAnimatedSprite::frameTextureCount() const { return m_frameTextures ? m_frameTextures->count() : 0; }

ZGLTexture* ZGLAnimatedSprite::frameTexture(uint64_t index) const {
  if (!m_frameTextures || index >= m_frameTextures->count()) return nullptr;
  return zCastBorrowed<ZGLTexture>(m_frameTextures->objectAtIndexNoRetain(index));
}
