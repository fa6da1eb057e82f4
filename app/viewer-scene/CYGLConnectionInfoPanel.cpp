#include "app/viewer-scene/CYGLConnectionInfoPanel.h"

#include <algorithm>
#include <cmath>

#include "app/viewer-scene/CYGLMetalShaderCreator.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "graphics/ZGLButton.h"
#include "graphics/ZGLMarginValue.h"
#include "graphics/ZGLNumberValue.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLTextLabel.h"
#include "graphics/ZGLVertexRepo.h"
#include "graphics2d/ZBitmap.h"
#include "graphics2d/ZBitmapCanvas.h"
#include "graphics2d/ZColor.h"
#include "graphics2d/ZFont.h"

namespace {

constexpr int32_t kAlignLeft = 0;
constexpr int32_t kDetailGrey = 127;

double numberOr(ZObject* value, double fallback) {
  const auto* number = zCastBorrowed<ZNumber>(value);
  return number ? number->doubleValue() : fallback;
}

ZSmartPtr<ZGLTextLabel> makeLabel(ZGLRenderManager* manager, float size, ZColor* color) {
  ZSmartPtr<ZGLTextLabel> label = ZGLTextLabel::create(manager);
  ZGLTextLabel::setFont(label.get(), ZFont::createDefaultFont(size).get());
  ZGLTextLabel::setTextColor(label.get(), color);
  return label;
}

void animateAlpha(CYGLConnectionInfoPanel* panel, float from, float to, float seconds) {
  if (ZGLRenderManager* manager = panel->renderManager()) {
    manager->setPropertyAnimated(panel, ZNumber::numberWithFloat(from).get(), ZNumber::numberWithFloat(to).get(),
                                 ZGLSprite::kKeyAlpha, true, true, seconds, 0);
  }
}

}  // namespace

ZSmartPtr<CYGLConnectionInfoPanel> CYGLConnectionInfoPanel::create(ZGLRenderManager* manager) {
  ZSmartPtr<CYGLConnectionInfoPanel> panel(new CYGLConnectionInfoPanel());
  panel->attach(manager);
  return panel;
}

CYGLConnectionInfoPanel::~CYGLConnectionInfoPanel() {
  m_button.reset();
  m_detailLabel.reset();
  m_subtitleLabel.reset();
  m_titleLabel.reset();
  m_icon.reset();
  m_backgroundImage.reset();
}

bool CYGLConnectionInfoPanel::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyBackground:
      m_backgroundImage.reset(zCastBorrowed<ZBitmap>(value));
      setContentDirty();
      return true;
    case kKeyMargins: {
      const auto* margins = zCastBorrowed<ZGLMarginValue>(value);
      m_margins = margins ? margins->values() : std::array<double, 4>{};
      return true;
    }
    case kKeyIconSize: m_iconSize = numberOr(value, 0); return true;
    case kKeySpacing: m_spacing = numberOr(value, 0); return true;
    default: return ZGLLayer::setPropertyValue(value, key);
  }
}

void CYGLConnectionInfoPanel::attach(ZGLRenderManager* manager) {
  ZGLLayer::attach(manager);
  m_icon = ZGLSprite::create();
  m_icon->attach(manager);
  m_icon->setModelId(ZGLVertexRepo::kFlippedQuadModelId);
  m_icon->setEffectId(CYGLMetalShaderCreator::kEffectFace);
  insertChild(m_icon.get());
  const ZSmartPtr<ZColor> white = ZColor::white();
  m_titleLabel = makeLabel(manager, kTitleFontSize, white.get());
  insertChild(m_titleLabel.get());
  m_subtitleLabel = makeLabel(manager, kTextFontSize, white.get());
  insertChild(m_subtitleLabel.get());
  m_detailLabel = makeLabel(manager, kTextFontSize, ZColor::create(kDetailGrey, kDetailGrey, kDetailGrey, 255).get());
  ZGLTextLabel::setAlignment(m_detailLabel.get(), kAlignLeft);
  insertChild(m_detailLabel.get());
  m_button = ZGLButton::create(manager);
  insertChild(m_button.get());
  applyVisible(false);
  applyAlpha(0.0f);
}

void CYGLConnectionInfoPanel::render(ZGLRenderInfo* info) {
  ZGLLayer::render(info);
  if (!hasAnimationForKey(kKeyAlpha) && m_alpha == 0) applyVisible(false);
}

void CYGLConnectionInfoPanel::applyAlpha(float alpha) {
  ZGLLayer::applyAlpha(alpha);
  for (ZGLSprite* child : {m_icon.get(), static_cast<ZGLSprite*>(m_titleLabel.get()),
                           static_cast<ZGLSprite*>(m_subtitleLabel.get()),
                           static_cast<ZGLSprite*>(m_detailLabel.get()), static_cast<ZGLSprite*>(m_button.get())}) {
    if (child) child->applyAlpha(alpha);
  }
}

void CYGLConnectionInfoPanel::drawContent(const ZRect&, ZBitmapCanvas* canvas) {
  if (!m_backgroundImage) return;
  m_backgroundImage->lockPixels();
  canvas->drawBitmapStretched(m_backgroundImage.get(), 0.5, 0.5, 0, 0);
  m_backgroundImage->unlockPixels();
}

void CYGLConnectionInfoPanel::setBackgroundImage(ZBitmap* image) {
  if (ZGLRenderManager* manager = renderManager()) manager->setProperty(this, image, kKeyBackground);
}

void CYGLConnectionInfoPanel::setIcon(ZBitmap* icon) { m_icon->setBitmap(icon); }

void CYGLConnectionInfoPanel::setTitle(ZString* text) { ZGLTextLabel::setText(m_titleLabel.get(), text); }

void CYGLConnectionInfoPanel::setSubtitle(ZString* text) { ZGLTextLabel::setText(m_subtitleLabel.get(), text); }

void CYGLConnectionInfoPanel::setDetail(ZString* text) { ZGLTextLabel::setText(m_detailLabel.get(), text); }

void CYGLConnectionInfoPanel::show(float seconds) {
  setVisible(true);
  animateAlpha(this, 0.0f, 1.0f, seconds);
}

void CYGLConnectionInfoPanel::hide(float seconds) { animateAlpha(this, 1.0f, 0.0f, seconds); }

void CYGLConnectionInfoPanel::layout(const ZRect& r) {
  if (!m_backgroundImage) return;
  const double s = m_spacing;
  const double t = textScale();
  const double ts = std::trunc(s);
  const bool hasIcon = m_icon->committedBitmap() != nullptr;
  const double icon = hasIcon ? m_iconSize * t : 0;
  const ZSize title = ZGLTextLabel::textSize(m_titleLabel.get());
  const ZSize subtitle = ZGLTextLabel::textSize(m_subtitleLabel.get());
  const ZSize detail = ZGLTextLabel::textSize(m_detailLabel.get());
  const ZIntSize buttonSize = m_button->scaledBitmapSize();
  const double bw = double(buttonSize.width), bh = double(buttonSize.height);

  // Without an icon the header is as tall as the lines it holds.
  double header = 0;
  if (hasIcon || (title.height > 0 && subtitle.height > 0)) {
    header = m_iconSize * t;
  } else if (title.height > 0) {
    header = title.height;
  } else if (subtitle.height > 0) {
    header = subtitle.height;
  }
  m_headerHeight = header;

  // The y axis points up: the detail at the bottom, the header above it.
  const double detailHeight = std::trunc(detail.height);
  const ZRect detailFrame = {ts, ts, std::trunc(detail.width), detailHeight};
  const double y1 = std::trunc(detailHeight + ts + (detailHeight > 0 ? s : 0));
  const double iconSide = std::trunc(icon);
  const ZRect iconFrame = {ts, y1, iconSide, iconSide};
  const double iconGap = iconSide > 0 ? s * 0.5 : 0;
  const double x1 = std::trunc(iconSide + ts + iconGap);
  const ZRect subtitleFrame = {x1, y1, std::trunc(subtitle.width), std::trunc(subtitle.height)};
  const ZRect titleFrame = {x1, std::trunc(header + y1 - title.height), std::trunc(title.width),
                            std::trunc(title.height)};

  double width = 2 * s + std::max(detail.width + (bw > 0 ? s + bw : 0),
                                  std::max(title.width, subtitle.width) + icon + iconGap);
  double height = 2 * s + header + detail.height + (detail.height > 0 ? s : 0);
  const double scale = contentScale() > 0 ? double(contentScale()) : 1.0;
  const ZIntSize backgroundSize = m_backgroundImage->size();
  width = std::max(width, std::round(double(backgroundSize.width) / scale));
  height = std::max(height, std::round(double(backgroundSize.height) / scale));
  const ZRect buttonFrame = {std::trunc(width - bw - s), ts, bw, bh};

  m_icon->applyFrame(iconFrame);
  m_titleLabel->applyFrame(titleFrame);
  m_subtitleLabel->applyFrame(subtitleFrame);
  m_detailLabel->applyFrame(detailFrame);
  m_button->applyFrame(buttonFrame);
  applyFrame({r.x + r.width - width - m_margins[1], r.y + m_margins[2], width, height});
}
