#include "app/viewer-scene/CYGLNotifier.h"

#include <algorithm>
#include <cmath>

#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "graphics/ZGLEasingCurve.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMarginValue.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLTextLabel.h"
#include "graphics/ZGLTexture.h"
#include "graphics2d/ZBitmap.h"
#include "graphics2d/ZBitmapCanvas.h"
#include "graphics2d/ZColor.h"
#include "graphics2d/ZFont.h"
#include "graphics2d/ZPixelConversion.h"

namespace {

constexpr int32_t kLineBreakWordWrap = 2;
constexpr int32_t kTextOption = 1;
constexpr float kThresholdScale = 65535.0f;

template <class T>
ZSmartPtr<T> styleValue(ZDictionary* style, const char* key) {
  return style->objectForKeyAs<T>(zString(key).get());
}

void styleDouble(ZDictionary* style, const char* key, double& field) {
  if (const ZSmartPtr<ZNumber> number = styleValue<ZNumber>(style, key)) field = number->doubleValue();
}

void animateAlpha(CYGLNotifier* notifier, float from, float to, float duration) {
  if (ZGLRenderManager* manager = notifier->renderManager()) {
    manager->setPropertyAnimated(notifier, ZNumber::numberWithFloat(from).get(), ZNumber::numberWithFloat(to).get(),
                                 ZGLSprite::kKeyAlpha, true, true, duration, 0);
  }
}

ZRect truncatedRect(double x, double y, double width, double height) {
  return {std::trunc(x), std::trunc(y), std::trunc(width), std::trunc(height)};
}

}  // namespace

ZSmartPtr<CYGLNotifier> CYGLNotifier::create(ZGLRenderManager* manager) {
  ZSmartPtr<CYGLNotifier> notifier(new CYGLNotifier());
  notifier->attach(manager);
  return notifier;
}

// The label and the icon go before the background, then the sprite's part.
CYGLNotifier::~CYGLNotifier() {
  m_textLabel.reset();
  m_iconSprite.reset();
  m_backgroundImage.reset();
}

bool CYGLNotifier::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyBackground: m_backgroundImage.reset(zCastBorrowed<ZBitmap>(value)); return true;
    case kKeyPosition: {
      const auto* number = zCastBorrowed<ZNumber>(value);
      m_position = number ? number->intValue() : 0;
      return true;
    }
    case kKeyMargins: {
      const auto* margins = zCastBorrowed<ZGLMarginValue>(value);
      const std::array<double, 4> values = margins ? margins->values() : std::array<double, 4>{};
      m_marginLeft = values[0];
      m_marginRight = values[1];
      m_marginBottom = values[2];
      m_marginTop = values[3];
      return true;
    }
    case kKeyStyle:
      if (auto* style = zCastBorrowed<ZDictionary>(value)) applyStyle(style);
      return true;
    default: return ZGLSprite::setPropertyValue(value, key);
  }
}

void CYGLNotifier::applyStyle(ZDictionary* style) {
  if (ZSmartPtr<ZBitmap> background = styleValue<ZBitmap>(style, "background")) m_backgroundImage = background;
  if (ZSmartPtr<ZColor> color = styleValue<ZColor>(style, "textColor"); color && m_textLabel) {
    ZGLTextLabel::setTextColor(m_textLabel.get(), color.get());
  }
  const ZSmartPtr<ZNumber> position = styleValue<ZNumber>(style, "position");
  m_position = position ? position->intValue() : kPositionBottomRight;
  styleDouble(style, "paddingLeft", m_paddingLeft);
  styleDouble(style, "paddingRight", m_paddingRight);
  styleDouble(style, "paddingBottom", m_paddingBottom);
  styleDouble(style, "paddingTop", m_paddingTop);
  styleDouble(style, "marginLeft", m_marginLeft);
  styleDouble(style, "marginRight", m_marginRight);
  styleDouble(style, "marginBottom", m_marginBottom);
  styleDouble(style, "marginTop", m_marginTop);
}

void CYGLNotifier::attach(ZGLRenderManager* manager) {
  ZGLSprite::attach(manager);
  m_iconSprite = ZGLSprite::create();
  m_iconSprite->attach(manager);
  insertChild(m_iconSprite.get());
  m_textLabel = ZGLTextLabel::create(manager);
  ZGLTextLabel::setTextColor(m_textLabel.get(), ZColor::white().get());
  ZGLTextLabel::setFont(m_textLabel.get(), ZFont::createDefaultBoldFont(kFontSize).get());
  ZGLTextLabel::setLineBreakMode(m_textLabel.get(), kLineBreakWordWrap);
  ZGLTextLabel::setTextOption(m_textLabel.get(), kTextOption);
  insertChild(m_textLabel.get());
  // Hidden and transparent: a fade that starts from the current alpha then
  // fades in the first time too, instead of starting at full opacity.
  applyAlpha(0.0f);
  applyVisible(false);
}

void CYGLNotifier::render(ZGLRenderInfo* info) {
  ZGLSprite::render(info);
  if (!hasAnimationForKey(kKeyAlpha) && m_alpha == 0) applyVisible(false);
}

void CYGLNotifier::applyAlpha(float alpha) {
  ZGLSprite::applyAlpha(alpha);
  if (m_iconSprite) m_iconSprite->applyAlpha(alpha);
  if (m_textLabel) m_textLabel->applyAlpha(alpha);
}

void CYGLNotifier::setStyle(CYGLNotifier* notifier, ZDictionary* style) {
  if (ZGLRenderManager* manager = notifier ? notifier->renderManager() : nullptr) {
    manager->setProperty(notifier, style, kKeyStyle);
  }
}

void CYGLNotifier::show(float fadeIn) {
  setVisible(true);
  animateAlpha(this, 0.0f, 1.0f, fadeIn);
}

void CYGLNotifier::hide(float fadeOut) { animateAlpha(this, 1.0f, 0.0f, fadeOut); }

void CYGLNotifier::flash(float fadeIn, float hold, float fadeOut) {
  ZGLRenderManager* manager = renderManager();
  if (!manager) return;
  setVisible(true);
  const float total = fadeIn + hold + fadeOut;
  // A flash of no length has no phases: it ends at once, transparent.
  const float first = total > 0 ? fadeIn / total : 0.0f;
  const float second = total > 0 ? (fadeIn + hold) / total : 0.0f;
  const ZGLEasingCurve curve = ZGLEasingCurve::makePulse(uint16_t(first * kThresholdScale),
                                                         uint16_t(second * kThresholdScale));
  manager->setPropertyAnimatedWithCurve(this, ZNumber::numberWithFloat(1.0f).get(),
                                        ZNumber::numberWithFloat(0.0f).get(), kKeyAlpha, true, true, curve, total, 0);
}

void CYGLNotifier::drawBackground(double& width, double& height, bool& fitsWidth, bool& fitsHeight) {
  fitsWidth = fitsHeight = true;
  if (!m_backgroundImage) return;
  const ZIntSize backgroundSize = m_backgroundImage->size();
  const double scale = double(imageScale()) / double(contentScale());
  if (!m_canvas) m_canvas = ZBitmap::createPlatform(kZBitmapFormatBGRA32, nullptr);
  if (!m_canvas) return;
  const int64_t canvasWidth = std::max<int64_t>(backgroundSize.width, int64_t(width / scale));
  const int64_t canvasHeight = std::max<int64_t>(backgroundSize.height, int64_t(height / scale));
  if (m_canvas->size().width != canvasWidth || m_canvas->size().height != canvasHeight) {
    if (m_canvas->resize(canvasWidth, canvasHeight) != 0) return;
  }
  fitsWidth = width >= scale * double(backgroundSize.width);
  fitsHeight = height >= scale * double(backgroundSize.height);
  width = std::max(width, scale * double(backgroundSize.width));
  height = std::max(height, scale * double(backgroundSize.height));
  m_canvas->lockPixels();
  m_backgroundImage->lockPixels();
  ZBitmapCanvas::create(m_canvas.get())->drawBitmapStretched(m_backgroundImage.get(), 0.5, 0.5, 0, 0);
  if (!texture()) {
    ZGLRenderManager* manager = renderManager();
    if (ZGLStateManager* stateManager = manager ? manager->stateManager() : nullptr) {
      replaceTexture(stateManager->newTextureWithFilter(textureFilter()));
    }
  }
  if (ZGLTexture* canvasTexture = texture()) canvasTexture->setBitmap(m_canvas.get());
  m_backgroundImage->unlockPixels();
  m_canvas->unlockPixels();
}

void CYGLNotifier::layout(const ZRect& screen) {
  if (!m_textLabel || !m_iconSprite) return;
  const double ts = textScale();
  const double pl = m_paddingLeft * ts, pr = m_paddingRight * ts, pb = m_paddingBottom * ts, pt = m_paddingTop * ts;
  const ZSize text = ZGLTextLabel::committedSizeThatFits(m_textLabel.get(), {screen.width * 2 / 3, 1000000});
  const ZIntSize icon = m_iconSprite->scaledBitmapSize();
  const double tw = text.width, th = text.height, iw = icon.width, ih = icon.height;

  double width = std::max(tw, iw) + pl + pr;
  double height = th + ih + pb + pt + (ih > 0 && th > 0 ? pt : 0);
  bool fitsWidth = true, fitsHeight = true;
  drawBackground(width, height, fitsWidth, fitsHeight);

  const double iconX = tw > iw && fitsWidth ? pl : (width - iw) / 2;
  const double iconY = th > 0 ? height - pt - ih : fitsHeight ? pb : (height - ih) / 2;
  m_iconSprite->applyFrame(truncatedRect(iconX, iconY, iw, ih));

  const double labelX = tw < iw && fitsWidth ? pl : (width - tw) / 2;
  const double labelY = ih >= 1 ? height - 2 * pt - ih - th : fitsHeight ? pb : (height - th) / 2;
  m_textLabel->applyFrame(truncatedRect(labelX, labelY, tw, th));

  const double rw = screen.width, rh = screen.height;
  double x = 0, y = 0;
  switch (m_position) {
    case kPositionCentre: x = (rw - width) / 2, y = (rh - height) / 2; break;
    case kPositionBottomRight: x = rw - width - m_marginRight, y = m_marginBottom; break;
    case kPositionTopRight: x = rw - width - m_marginRight, y = rh - height - m_marginTop; break;
    case kPositionBottomLeft: x = m_marginLeft, y = m_marginBottom; break;
    case kPositionTopLeft: x = m_marginLeft, y = rh - height - m_marginTop; break;
    case kPositionBottomCentre: x = (rw - width) / 2, y = m_marginBottom; break;
    case kPositionTopCentre: x = (rw - width) / 2, y = rh - height - m_marginTop; break;
    default: return;
  }
  applyFrame(truncatedRect(x, y, width, height));
}

ZSmartPtr<CYGLBlinkNotifier> CYGLBlinkNotifier::create(ZGLRenderManager* manager) {
  ZSmartPtr<CYGLBlinkNotifier> notifier(new CYGLBlinkNotifier());
  notifier->attach(manager);
  return notifier;
}

void CYGLBlinkNotifier::attach(ZGLRenderManager* manager) {
  CYGLNotifier::attach(manager);
  m_iconSprite->setUserInteractionEnabled(false);
  m_textLabel->setUserInteractionEnabled(false);
}

ZGLMatrix CYGLBlinkNotifier::updateTransform(ZGLPrepareInfo* info) {
  const ZGLMatrix transform = ZGLSprite::updateTransform(info);
  m_blinkTime += info->elapsed();
  if (m_blinkTime > kBlinkHalfPeriod) {
    m_blinkTime = 0;
    m_iconSprite->applyVisible(!m_iconSprite->visibleCommitted());
  }
  info->setRedrawRequested(true);
  return transform;
}

void CYGLBlinkNotifier::render(ZGLRenderInfo* info) { ZGLSprite::render(info); }

void CYGLBlinkNotifier::handleMouseEvent(ZGLMouseEvent*) {}

void CYGLBlinkNotifier::handleTabletEvent(ZGLTabletEvent*) {}

void CYGLBlinkNotifier::handleHiLevelEvent(ZGLHiLevelEvent* event) {
  if (!zCastBorrowed<ZGLHoverEvent>(event)) return;
  if (event->state() == 0) m_iconSprite->setAlpha(kHoverAlpha);
  if (event->state() == 2) m_iconSprite->setAlpha(1.0f);
}
