#include "graphics/ZGLTextLabel.h"

#include <cmath>

#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "graphics/ZGLRectValue.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics2d/ZBitmap.h"
#include "graphics2d/ZBitmapCanvas.h"
#include "graphics2d/ZColor.h"
#include "graphics2d/ZFont.h"

ZSmartPtr<ZGLTextLabel> ZGLTextLabel::create(ZGLRenderManager* manager) {
  ZSmartPtr<ZGLTextLabel> label(new ZGLTextLabel());
  label->attach(manager);
  return label;
}

ZGLTextLabel::ZGLTextLabel()
    : m_font(ZFont::createDefaultFont(kDefaultFontSize)), m_textColor(ZColor::create(0, 0, 0, 255)) {
  setContentDirty();
}

ZGLTextLabel::~ZGLTextLabel() = default;

namespace {

// Stores the object unless it is the one already stored; answers whether it
// changed.
template <class T>
bool replaceObject(ZSmartPtr<T>& field, T* value) {
  if (field.get() == value) return false;
  field.reset(value);
  return true;
}

template <class T>
bool replaceValue(T& field, T value) {
  if (field == value) return false;
  field = value;
  return true;
}

int32_t intOf(ZObject* value) {
  const auto* number = zCastBorrowed<ZNumber>(value);
  return number ? number->intValue() : 0;
}

}  // namespace

bool ZGLTextLabel::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyText: applyText(this, zCastBorrowed<ZString>(value)); return true;
    case kKeyFont: setFont(this, zCastBorrowed<ZFont>(value)); return true;
    case kKeyTextColor: setTextColor(this, zCastBorrowed<ZColor>(value)); return true;
    case kKeyAlignment: setAlignment(this, intOf(value)); return true;
    case kKeyLineBreakMode: setLineBreakMode(this, intOf(value)); return true;
    case kKeyBackgroundBitmap: applyBackgroundBitmap(this, zCastBorrowed<ZBitmap>(value)); return true;
    case kKeyBackgroundColor: applyBackgroundColor(this, zCastBorrowed<ZColor>(value)); return true;
    case kKeyTextRect: {
      const auto* rect = zCastBorrowed<ZGLRectValue>(value);
      applyTextRect(this, rect ? rect->value() : ZRect{});
      return true;
    }
    case kKeyTextOption: {
      const auto* number = zCastBorrowed<ZNumber>(value);
      setTextOption(this, number && number->boolValue());
      return true;
    }
    default: return ZGLLayer::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> ZGLTextLabel::getPropertyValue(int32_t key) {
  switch (key) {
    case kKeyText: return m_text;
    case kKeyFont: return m_font;
    case kKeyScaledFont: return m_scaledFont;
    case kKeyTextColor: return m_textColor;
    case kKeyAlignment: return ZNumber::numberWithInt(m_alignment);
    case kKeyLineBreakMode: return ZNumber::numberWithInt(m_lineBreakMode);
    case kKeyBackgroundBitmap: return m_backgroundBitmap;
    case kKeyBackgroundColor: return m_backgroundColor;
    case kKeyTextRect: return ZGLRectValue::create(m_textRect);
    case kKeyTextOption: return ZNumber::numberWithBool(m_textOption);
    default: return ZGLLayer::getPropertyValue(key);
  }
}

void ZGLTextLabel::setRenderManager(ZGLRenderManager* manager) {
  ZGLLayer::setRenderManager(manager);
  updateScaledFont();
}

void ZGLTextLabel::applyContentScale(float scale) {
  ZGLLayer::applyContentScale(scale);
  updateScaledFont();
}

void ZGLTextLabel::applyTextScale(float scale) {
  ZGLLayer::applyTextScale(scale);
  updateScaledFont();
}

void ZGLTextLabel::updateScaledFont() {
  m_scaledFont = ZGLRenderManager::scaledFont(m_font.get(), contentScale(), textScale());
  m_scaledFrom = m_font;
}

void ZGLTextLabel::drawContent(const ZRect& rect, ZBitmapCanvas* canvas) {
  (void)rect;
  const double scale = contentScale();
  const ZRect frame = currentFrame();
  const ZRect textArea = ZRect::isEqual(m_textRect, ZRect{})
                             ? ZRect{0, 0, frame.width * scale, frame.height * scale}
                             : ZRect{m_textRect.x * scale, m_textRect.y * scale, m_textRect.width * scale,
                                     m_textRect.height * scale};
  if (m_backgroundBitmap) {
    // Unscaled at the origin, over whatever the canvas holds: the bitmap is
    // the background.
    m_backgroundBitmap->lockPixels();
    canvas->drawBitmap(m_backgroundBitmap.get(), 0, 0);
    m_backgroundBitmap->unlockPixels();
  } else if (m_backgroundColor) {
    canvas->clear(m_backgroundColor.get());
  } else {
    canvas->clear(ZColor::clear().get());
  }
  if (!m_text || !m_scaledFont) return;
  canvas->setColor(m_textColor.get());
  canvas->setTextOption(m_textOption);
  canvas->drawTextInRect(m_text.get(), m_scaledFont.get(), m_alignment, m_lineBreakMode, textArea);
}

void ZGLTextLabel::setText(ZGLTextLabel* label, ZString* text) {
  if (label && label->renderManager()) label->renderManager()->setProperty(label, text, kKeyText);
}

void ZGLTextLabel::setBackgroundColor(ZGLTextLabel* label, ZColor* color) {
  if (label && label->renderManager()) label->renderManager()->setProperty(label, color, kKeyBackgroundColor);
}

void ZGLTextLabel::setTextRect(ZGLTextLabel* label, const ZRect& rect) {
  if (label && label->renderManager()) {
    label->renderManager()->setProperty(label, ZGLRectValue::create(rect).get(), kKeyTextRect);
  }
}

ZSmartPtr<ZFont> ZGLTextLabel::font(ZGLTextLabel* label) {
  if (!label) return nullptr;
  ZGLRenderManager* manager = label->renderManager();
  return manager ? manager->getProperty<ZFont>(label, kKeyFont) : label->m_font;
}

int32_t ZGLTextLabel::lineBreakMode(ZGLTextLabel* label) {
  if (!label) return 0;
  ZGLRenderManager* manager = label->renderManager();
  if (!manager) return label->m_lineBreakMode;
  const ZSmartPtr<ZNumber> mode = manager->getProperty<ZNumber>(label, kKeyLineBreakMode);
  return mode ? mode->intValue() : 0;
}

void ZGLTextLabel::applyText(ZGLTextLabel* label, ZString* text) {
  // Compared by value: an equal string in another object changes nothing.
  if (!label || ZObject::isEqualObjects(label->m_text.get(), text)) return;
  label->m_text.reset(text);
  label->setContentDirty();
}

void ZGLTextLabel::setFont(ZGLTextLabel* label, ZFont* font) {
  if (!label || !replaceObject(label->m_font, font)) return;
  label->updateScaledFont();
  label->setContentDirty();
}

void ZGLTextLabel::setTextColor(ZGLTextLabel* label, ZColor* color) {
  if (label && replaceObject(label->m_textColor, color)) label->setContentDirty();
}

void ZGLTextLabel::setAlignment(ZGLTextLabel* label, int32_t alignment) {
  if (label && replaceValue(label->m_alignment, alignment)) label->setContentDirty();
}

void ZGLTextLabel::setLineBreakMode(ZGLTextLabel* label, int32_t mode) {
  if (label && replaceValue(label->m_lineBreakMode, mode)) label->setContentDirty();
}

void ZGLTextLabel::setTextOption(ZGLTextLabel* label, int32_t option) {
  if (label && replaceValue(label->m_textOption, option != 0)) label->setContentDirty();
}

void ZGLTextLabel::applyBackgroundBitmap(ZGLTextLabel* label, ZBitmap* bitmap) {
  if (label && replaceObject(label->m_backgroundBitmap, bitmap)) label->setContentDirty();
}

void ZGLTextLabel::applyBackgroundColor(ZGLTextLabel* label, ZColor* color) {
  if (label && replaceObject(label->m_backgroundColor, color)) label->setContentDirty();
}

void ZGLTextLabel::applyTextRect(ZGLTextLabel* label, const ZRect& rect) {
  if (!label || ZRect::isEqual(label->m_textRect, rect)) return;
  label->m_textRect = rect;
  label->setContentDirty();
}

ZSmartPtr<ZFont> ZGLTextLabel::currentScaledFont(ZGLTextLabel* label) {
  if (!label) return nullptr;
  ZGLRenderManager* manager = label->renderManager();
  if (!manager) return label->m_scaledFont;
  const ZSmartPtr<ZFont> font = manager->getProperty<ZFont>(label, kKeyFont);
  if (!font) return nullptr;
  ZSmartPtr<ZFont> cached = manager->getProperty<ZFont>(label, kKeyScaledFont);
  const float contentScale = label->currentContentScale();
  const float textScale = label->currentTextScale();
  if (cached && ZGLRenderManager::fontsMatch(cached.get(), font.get(), contentScale, textScale)) return cached;
  // A font made at another size takes the name and traits of the platform
  // font it was matched to ("DejaVuSans" for "Helvetica"), so a scaled form
  // of the label's own font is recognised by the name of the one the label
  // made, and by its size.
  const ZFont* made = label->m_scaledFont.get();
  if (cached && made && font.get() == label->m_scaledFrom.get() && cached->traits() == made->traits() &&
      ZObject::isEqualObjects(cached->name().get(), made->name().get()) &&
      std::fabs(cached->pointSize() - font->pointSize() * contentScale * textScale) < 0.1f) {
    return cached;
  }
  return ZGLRenderManager::scaledFont(font.get(), contentScale, textScale);
}

ZSize ZGLTextLabel::measure(ZString* text, ZFont* font, float contentScale, int32_t mode, const ZSize* maximum) {
  ZGLRenderManager* manager = renderManager();
  if (!text || !font || !manager || !(contentScale > 0)) return {};
  const double scale = contentScale;
  const ZSize size = maximum ? manager->measureTextInBox(text, font, mode, nullptr, maximum->width * scale,
                                                         maximum->height * scale)
                             : manager->measureText(text, font);
  return {std::ceil(size.width / scale), std::ceil(size.height / scale)};
}

ZSize ZGLTextLabel::textSize(ZGLTextLabel* label) {
  if (!label) return {};
  return label->measure(label->m_text.get(), label->m_scaledFont.get(), label->contentScale(), 0, nullptr);
}

ZSize ZGLTextLabel::currentTextSize(ZGLTextLabel* label) {
  ZGLRenderManager* manager = label ? label->renderManager() : nullptr;
  if (!manager) return {};
  const ZSmartPtr<ZString> text = manager->getProperty<ZString>(label, kKeyText);
  const ZSmartPtr<ZFont> font = currentScaledFont(label);
  return label->measure(text.get(), font.get(), label->currentContentScale(), 0, nullptr);
}

ZSize ZGLTextLabel::sizeThatFits(ZGLTextLabel* label, const ZSize& maximum) {
  ZGLRenderManager* manager = label ? label->renderManager() : nullptr;
  if (!manager) return {};
  const ZSmartPtr<ZString> text = manager->getProperty<ZString>(label, kKeyText);
  const ZSmartPtr<ZFont> font = currentScaledFont(label);
  return label->measure(text.get(), font.get(), label->currentContentScale(), lineBreakMode(label), &maximum);
}

ZSize ZGLTextLabel::committedSizeThatFits(ZGLTextLabel* label, const ZSize& maximum) {
  if (!label) return {};
  return label->measure(label->m_text.get(), label->m_scaledFont.get(), label->contentScale(),
                        label->m_lineBreakMode, &maximum);
}
