#include "graphics/ZGLNotifierRenderer.h"

#include <algorithm>
#include <cmath>

#include "foundation/ZNumber.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLControl.h"
#include "graphics/ZGLEasingCurve.h"
#include "graphics/ZGLMarginValue.h"
#include "graphics/ZGLRectValue.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLTextLabel.h"
#include "graphics/ZGLZPointValue.h"
#include "graphics2d/ZBitmap.h"
#include "graphics2d/ZBitmapCanvas.h"
#include "graphics2d/ZColor.h"
#include "graphics2d/ZFont.h"

namespace {

// Seconds after a hidden hint during which the next shows at once.
constexpr float kHintGracePeriod = 0.5f;
// A pale yellow.
constexpr uint8_t kHintBackground[4] = {255, 255, 199, 255};
// The hint label is measured within half the tree's width and this height.
constexpr double kUnboundedHintHeight = 9999;
// A pulse's thresholds count 65535ths of the animation.
constexpr float kPulseSteps = 65535.0f;
// Points between the message label and the tree's left and top edges.
constexpr double kCornerInset = 10;
constexpr double kCornerTop = 15;
constexpr double kCornerPadding = 10;

float floatOf(ZObject* value) {
  const auto* number = zCastBorrowed<ZNumber>(value);
  return number ? number->floatValue() : 0.0f;
}

}  // namespace

ZGLNotifierRenderer::ZGLNotifierRenderer()
    : m_hintBackgroundColor(
          ZColor::create(kHintBackground[0], kHintBackground[1], kHintBackground[2], kHintBackground[3])) {}

ZGLNotifierRenderer::~ZGLNotifierRenderer() = default;

ZSmartPtr<ZGLNotifierRenderer> ZGLNotifierRenderer::create(ZGLRenderManager* manager) {
  ZSmartPtr<ZGLNotifierRenderer> notifier(new ZGLNotifierRenderer());
  notifier->attach(manager);
  return notifier;
}

bool ZGLNotifierRenderer::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyHintLabel: m_hintLabel.reset(zCastBorrowed<ZGLTextLabel>(value)); return true;
    case kKeyHintFadeIn: m_hintFadeIn = floatOf(value); return true;
    case kKeyHintDuration: m_hintDuration = floatOf(value); return true;
    case kKeyHintFadeOut: m_hintFadeOut = floatOf(value); return true;
    case kKeySpacing: m_spacing = floatOf(value); return true;
    case kKeyMargins: {
      const auto* margins = zCastBorrowed<ZGLMarginValue>(value);
      m_margins = margins ? margins->values() : std::array<double, 4>{};
      return true;
    }
    case kKeyHintedControl: applyHintedControl(value); return true;
    // Only the grace period's animation entry carries it.
    case kKeyHintGrace: return true;
    case kKeyScreenRect: {
      const auto* rect = zCastBorrowed<ZGLRectValue>(value);
      m_screenRect = rect ? rect->value() : ZRect{};
      return true;
    }
    case kKeyDrawableViewport: {
      const auto* rect = zCastBorrowed<ZGLRectValue>(value);
      if (!rect) return true;
      m_drawableViewport = rect->value();
      if (ZGLStateManager* manager = stateManager()) {
        manager->setViewport(int32_t(m_drawableViewport.x), int32_t(m_drawableViewport.y),
                             int32_t(m_drawableViewport.width), int32_t(m_drawableViewport.height));
      }
      return true;
    }
    case kKeyPointerPosition: {
      const auto* point = zCastBorrowed<ZGLZPointValue>(value);
      m_pointerPosition = point ? point->value() : ZPoint{};
      return true;
    }
    default: return ZGLRenderTree::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> ZGLNotifierRenderer::getPropertyValue(int32_t key) {
  switch (key) {
    case kKeyHintLabel: return m_hintLabel;
    case kKeyHintFadeIn: return ZNumber::numberWithFloat(m_hintFadeIn);
    case kKeyHintDuration: return ZNumber::numberWithFloat(m_hintDuration);
    case kKeyHintFadeOut: return ZNumber::numberWithFloat(m_hintFadeOut);
    case kKeySpacing: return ZNumber::numberWithFloat(m_spacing);
    case kKeyMargins: return ZGLMarginValue::create(m_margins);
    case kKeyHintedControl: return m_hintedControl;
    case kKeyHintGrace: return ZNumber::numberWithBool(false);
    case kKeyScreenRect: return ZGLRectValue::create(m_screenRect);
    case kKeyDrawableViewport: return ZGLRectValue::create(m_drawableViewport);
    case kKeyPointerPosition: return ZGLZPointValue::create(m_pointerPosition);
    default: return ZGLRenderTree::getPropertyValue(key);
  }
}

void ZGLNotifierRenderer::setRenderManager(ZGLRenderManager* manager) {
  ZGLRenderTree::setRenderManager(manager);
  // Drawn over the other trees, which it must not wipe out.
  m_clearMask = 0;
}

void ZGLNotifierRenderer::attach(ZGLRenderManager* manager) { setRenderManager(manager); }

void ZGLNotifierRenderer::showHint(ZGLNotifierRenderer* notifier, ZGLControl* control) {
  ZGLRenderManager* manager = notifier ? notifier->renderManager() : nullptr;
  if (!manager || !control) return;
  // No wait while a hint is up, or just after one went.
  const ZSmartPtr<ZGLTextLabel> label = manager->getProperty<ZGLTextLabel>(notifier, kKeyHintLabel);
  const ZSmartPtr<ZNumber> grace = manager->getProperty<ZNumber>(notifier, kKeyHintGrace);
  const bool immediate = (label && label->currentAlpha() > 0) || (grace && grace->boolValue());
  manager->setPropertyAnimated(notifier, nullptr, control, kKeyHintedControl, false, true, 0,
                               immediate ? 0.0f : kHintDelay);
}

void ZGLNotifierRenderer::hideHint(ZGLNotifierRenderer* notifier, ZGLControl* control) {
  ZGLRenderManager* manager = notifier ? notifier->renderManager() : nullptr;
  if (!manager || !control) return;
  if (manager->getProperty<ZGLControl>(notifier, kKeyHintedControl).get() != control) return;
  manager->setPropertyAnimated(notifier, nullptr, ZNumber::numberWithBool(true).get(), kKeyHintedControl, false, true,
                               0, 0);
}

void ZGLNotifierRenderer::applyHintedControl(ZObject* value) {
  ZGLRenderManager* manager = renderManager();
  if (auto* control = zCastBorrowed<ZGLControl>(value)) {
    m_hintedControl.reset(control);
    if (!manager) return;
    if (!m_hintLabel) makeHintLabel();
    layoutHint(control);
    // In, held, out: the pulse runs from the end value (0) to the start
    // value (1) by the first threshold and back after the second.
    const float total = m_hintFadeIn + m_hintDuration + m_hintFadeOut;
    const float first = total > 0 ? m_hintFadeIn / total * kPulseSteps : 0.0f;
    const float second =
        total > 0 ? (m_hintFadeIn + m_hintDuration) / total * kPulseSteps : 0.0f;
    manager->animateProperty(m_hintLabel.get(), ZNumber::numberWithFloat(1.0f).get(),
                             ZNumber::numberWithFloat(0.0f).get(), ZGLSprite::kKeyAlpha, true,
                             ZGLEasingCurve::makePulse(uint16_t(first), uint16_t(second)), total, 0);
    return;
  }
  m_hintedControl = nullptr;
  if (!m_hintLabel || !manager) return;
  // A hint hidden by its control lets the next one show without the delay
  // for a moment, so moving along a row of controls keeps hints coming.
  const auto* hidden = zCastBorrowed<ZNumber>(value);
  if (hidden && hidden->boolValue()) {
    manager->animateProperty(this, nullptr, ZNumber::numberWithBool(true).get(), kKeyHintGrace, false,
                             ZGLEasingCurve{}, 0, kHintGracePeriod);
  }
  manager->animateProperty(m_hintLabel.get(), nullptr, ZNumber::numberWithFloat(0.0f).get(), ZGLSprite::kKeyAlpha,
                           false, ZGLEasingCurve{}, 0, 0);
}

void ZGLNotifierRenderer::makeHintLabel() {
  ZGLRenderManager* manager = renderManager();
  ZSmartPtr<ZGLTextLabel> label = ZGLTextLabel::create(manager);
  ZGLTextLabel::setFont(label.get(), ZFont::createDefaultFont(kHintFontSize).get());
  label->applyAlpha(0);
  ZGLTextLabel::setLineBreakMode(label.get(), 2);
  ZGLTextLabel::setAlignment(label.get(), 0);
  insertChild(label.get());
  manager->setPropertyDirect(this, label.get(), kKeyHintLabel);
}

void ZGLNotifierRenderer::layoutHint(ZGLControl* control) {
  ZGLTextLabel* label = m_hintLabel.get();
  const ZRect tree = currentFrame();
  ZGLTextLabel::applyText(label, control->committedHint());
  const ZSize text = ZGLTextLabel::committedSizeThatFits(label, {tree.width * 0.5, kUnboundedHintHeight});
  const double labelWidth = std::trunc(text.width + kHintPadding);
  const double labelHeight = std::trunc(text.height + kHintPadding);

  const double scale = contentScale();
  ZGLStateManager* stateManager = renderManager()->stateManager();
  ZSmartPtr<ZBitmap> background =
      ZBitmap::createPlatform(kZBitmapFormatBGRA32, stateManager ? stateManager->context() : nullptr);
  background->lockPixels();
  // A refused size leaves the bitmap empty, and the hint then has no
  // background rather than a broken one.
  if (background->resize(int64_t(scale * labelWidth), int64_t(scale * labelHeight)) == 0 && background->data()) {
    ZBitmapCanvas::create(background.get())->clear(m_hintBackgroundColor.get());
  }
  ZGLTextLabel::applyBackgroundBitmap(label, background.get());
  background->unlockPixels();

  // Near the pointer, close to the control, inside the screen.
  const ZRect near = control->worldFrame();
  double x = std::min(std::max(m_pointerPosition.x, near.x), near.x + near.width);
  if (x + labelWidth > tree.width) x = tree.width - labelWidth;
  double y = m_pointerPosition.y - labelHeight - kHintPointerGap;
  y = std::min(std::max(y, near.y - 2 * labelHeight), near.y + near.height + labelHeight);
  if (y + labelHeight > tree.height) y = tree.height - labelHeight;
  label->applyFrame({std::trunc(x), std::trunc(y), labelWidth, labelHeight});
  ZGLTextLabel::applyTextRect(label, {std::trunc((labelWidth - text.width) * 0.5),
                                      std::trunc((labelHeight - text.height) * 0.5), std::trunc(text.width),
                                      kUnboundedHintHeight});
}

void ZGLNotifierRenderer::applyFrame(const ZRect& frame) {
  const ZRect old = currentFrame();
  ZGLRenderTree::applyFrame(frame);
  if (m_hintLabel && !ZRect::isEqual(frame, old)) {
    // The hint's place belongs to the old size.
    m_hintedControl = nullptr;
    m_hintLabel->finishAllAnimations();
    m_hintLabel->applyAlpha(0);
  }
  if (m_messageLabel) layoutCornerLabel(m_messageLabel.get());
  if (auto* fps = zCastBorrowed<ZGLTextLabel>(m_fpsLabel.get())) layoutCornerLabel(fps);
}

namespace {

// The frame and text rectangle of a label at the top left of a tree of the
// height, for the label's text size and font descent.
struct CornerPlace {
  ZRect frame;
  ZRect textRect;
};

CornerPlace cornerPlace(double treeHeight, const ZSize& text, const ZFont* font) {
  const double descent = font ? font->descent() : 0;
  const double width = std::trunc(text.width + kCornerPadding);
  const double height = std::trunc(text.height + kCornerPadding);
  return {{kCornerInset, std::trunc(treeHeight - text.height - kCornerTop), width, height},
          {0, std::trunc(descent + kCornerPadding / 2), width, height}};
}

}  // namespace

void ZGLNotifierRenderer::layoutCornerLabel(ZGLTextLabel* label) {
  const CornerPlace place =
      cornerPlace(currentFrame().height, ZGLTextLabel::textSize(label), label->committedFont());
  label->applyFrame(place.frame);
  ZGLTextLabel::applyTextRect(label, place.textRect);
}

void ZGLNotifierRenderer::showMessage(ZString* text) {
  ZGLRenderManager* manager = renderManager();
  if (!manager) return;
  if (!m_messageLabel) {
    ZSmartPtr<ZGLTextLabel> label = ZGLTextLabel::create(manager);
    ZGLTextLabel::setBackgroundColor(label.get(), ZColor::white().get());
    addChild(label.get());
    m_messageLabel = label;
  }
  ZGLTextLabel* label = m_messageLabel.get();
  ZGLTextLabel::setText(label, text);
  const ZSmartPtr<ZFont> font = ZGLTextLabel::font(label);
  const CornerPlace place = cornerPlace(this->frame().height, ZGLTextLabel::currentTextSize(label), font.get());
  label->setFrame(place.frame);
  ZGLTextLabel::setTextRect(label, place.textRect);
}

namespace {

// The newest value of the key through the notifier's manager; the committed
// one without a manager.
template <class Value, class Record>
Record readKey(ZGLNotifierRenderer* notifier, int32_t key, const Record& committed) {
  ZGLRenderManager* manager = notifier->renderManager();
  if (!manager) return committed;
  const ZSmartPtr<Value> value = manager->getProperty<Value>(notifier, key);
  return value ? value->value() : Record{};
}

template <class Value, class Record>
void writeKey(ZGLNotifierRenderer* notifier, int32_t key, const Record& record) {
  if (!notifier || !notifier->renderManager()) return;
  notifier->renderManager()->setProperty(notifier, Value::create(record).get(), key);
}

}  // namespace

ZRect ZGLNotifierRenderer::screenRect(ZGLNotifierRenderer* notifier) {
  return notifier ? readKey<ZGLRectValue>(notifier, kKeyScreenRect, notifier->m_screenRect) : ZRect{};
}

void ZGLNotifierRenderer::setScreenRect(ZGLNotifierRenderer* notifier, const ZRect& rect) {
  writeKey<ZGLRectValue>(notifier, kKeyScreenRect, rect);
}

void ZGLNotifierRenderer::setDrawableViewport(ZGLNotifierRenderer* notifier, const ZRect& rect) {
  writeKey<ZGLRectValue>(notifier, kKeyDrawableViewport, rect);
}

ZPoint ZGLNotifierRenderer::pointerPosition(ZGLNotifierRenderer* notifier) {
  return notifier ? readKey<ZGLZPointValue>(notifier, kKeyPointerPosition, notifier->m_pointerPosition) : ZPoint{};
}

void ZGLNotifierRenderer::setPointerPosition(ZGLNotifierRenderer* notifier, const ZPoint& point) {
  writeKey<ZGLZPointValue>(notifier, kKeyPointerPosition, point);
}

void ZGLNotifierRenderer::showFPS(ZGLNotifierRenderer* notifier, float framesPerSecond) {
  if (!notifier || !notifier->m_fpsLabel) return;
  notifier->m_fpsText = ZString::createWithCFormat("FPS: %.1f", double(framesPerSecond));
  if (auto* label = zCastBorrowed<ZGLTextLabel>(notifier->m_fpsLabel.get())) {
    ZGLTextLabel::applyText(label, notifier->m_fpsText.get());
    notifier->layoutCornerLabel(label);
  }
}
