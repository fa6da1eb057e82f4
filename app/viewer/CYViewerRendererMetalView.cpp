#include "app/viewer/CYViewerRendererMetalView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/viewer-scene/CYGLRenderer.h"
#include "app/viewer-scene/CYGLScrollRenderer.h"
#include "app/viewer/CYScrollGestureRecognizer.h"
#include "app/viewer/CYTapGestureRecognizer.h"
#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZResourceLoader.h"
#include "foundation/ZString.h"
#include "graphics/ZGLButton.h"
#include "graphics/ZGLEngineClock.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMultiTouchEvent.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLTouch.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZImageDecoder.h"
#include "metal/ZGLMetalContext.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/QuartzCore/CAMetalLayer.h"
#include "platform/QuartzCore/CAPresentationSink.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIPerform.h"

namespace {
enum ScrollDirection : int32_t { kScrollUp, kScrollDown, kScrollLeft, kScrollRight };

ZSmartPtr<ZString> text(const char* utf8) { return ZString::createWithUTF8String(utf8); }

// The style the notifiers take: the picture behind the text.
ZSmartPtr<ZDictionary> backgroundStyle(ZBitmap* background) {
  if (!background) return ZDictionary::create();
  return ZDictionary::createWithObjectForKey(background, text("background").get());
}

void removeRendererListeners(CYGLRenderer* r, const void* target) {
  const ZSelectorTarget t(target);
  r->showDockListeners().removeTarget(t);
  r->moveCursorListeners().removeTarget(t);
  r->leftClickListeners().removeTarget(t);
  r->rightClickListeners().removeTarget(t);
  r->mouseButtonListeners().removeTarget(t);
  r->scrolledLeftListeners().removeTarget(t);
  r->scrolledRightListeners().removeTarget(t);
  r->scrolledUpListeners().removeTarget(t);
  r->scrolledDownListeners().removeTarget(t);
  r->gestureRecognizingListeners().removeTarget(t);
  r->scaleChangedListeners().removeTarget(t);
}

// Recognizer states to engine gesture states: began, changed, anything else
// ended.
int32_t convertState(UIGestureRecognizerState state) {
  if (state == kUIGestureRecognizerStateBegan) return ZGLHiLevelEvent::kStateBegan;
  if (state == kUIGestureRecognizerStateChanged) return ZGLHiLevelEvent::kStateChanged;
  return ZGLHiLevelEvent::kStateEnded;
}
}  // namespace

ZSmartPtr<CYViewerRendererMetalView> CYViewerRendererMetalView::create(const ZRect& frame, MCYPRenderer* renderer,
                                                                       bool observe) {
  ZSmartPtr<CYViewerRendererMetalView> view(new CYViewerRendererMetalView(frame, observe));
  view->attachRenderer(renderer);
  view->setMultipleTouchEnabled(true);
  view->addRecognizers();
  return view;
}

CYViewerRendererMetalView::CYViewerRendererMetalView(const ZRect& frame, bool observe)
    : UIView(frame), m_isObserve(observe) {
  // A device that cannot be made leaves the view without one; nothing is
  // drawn then, and nothing is shown about it.
  const ZSmartPtr<MTLDevice> device = MTLCreateSystemDefaultDevice();
  m_metalView = zNew<MTKView>(device.get(), frame.width, frame.height, contentScaleFactor());
  m_metalView->setColorPixelFormat(MTLPixelFormat::BGRA8Unorm);
  m_metalView->setDelegate(this);
}

CYViewerRendererMetalView::~CYViewerRendererMetalView() {
  m_touches.clear();
  clean();
  m_metalView->setDelegate(nullptr);
}

void CYViewerRendererMetalView::attachRenderer(MCYPRenderer* renderer) {
  m_context = ZGLMetalContext::create(m_metalView.get());
  m_context->setAttributes(CYGLRenderer::viewerContextAttributes());

  m_renderer.reset(renderer ? zCastBorrowed<CYGLRenderer>(renderer) : nullptr);
  if (!m_renderer) return;
  CYGLRenderer* r = m_renderer.get();
  r->attach(m_context.get());
  r->setScrollBarImage(loadImageWithName("scroll.png").get());
  r->setInfoPanelImages(loadImageWithName("info_panel_bg.png").get(), nullptr, nullptr, nullptr);
  r->setSpinnerImage(loadImageWithName("spinner.png").get());
  r->setBorderImage(loadImageWithName("viewer_border.png").get());
  r->showDockListeners().addSelector(this, [this](CYGLRenderer*, int32_t edge) {
    if (auto delegate = viewerDelegate()) delegate->rendererViewDockBounce(this, edge);
  });
  auto frames = [this](const char* prefix, int count) {
    ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
    for (int i = 1; i <= count; ++i) {
      const std::string name = std::string(prefix) + std::to_string(i) + ".png";
      // A frame that cannot be loaded is left out; the animation runs on
      // the others.
      if (ZSmartPtr<ZBitmap> frame = loadImageWithName(name.c_str())) list->addObject(frame.get());
    }
    return list;
  };
  r->setLeftClickFrames(frames("left2_click_frame_", 14).get());
  r->setRightClickFrames(frames("right2_click_frame_", 16).get());
  bindRendererCallbacks();
  const ZSmartPtr<ZBitmap> exitImage = loadImageWithName("exit_fullscreen.png");
  if (const ZSmartPtr<ZGLButton> button = r->exitFullscreenButton()) {
    ZGLButton::setNormalImage(button.get(), exitImage.get(), false);
    ZGLButton::setPressedImage(button.get(), exitImage.get(), false);
  }
  r->setObserveMode(m_isObserve);
}

void CYViewerRendererMetalView::bindRendererCallbacks() {
  CYGLRenderer* r = m_renderer.get();
  r->moveCursorListeners().addSelector(this, [this](CYGLRenderer*, int64_t x, int64_t y) {
    if (auto delegate = viewerDelegate()) delegate->rendererViewMoveCursor(this, {x, y});
  });
  r->leftClickListeners().addSelector(this, [this](CYGLRenderer*, int64_t x, int64_t y) { leftClickCB({x, y}); });
  r->rightClickListeners().addSelector(this, [this](CYGLRenderer*, int64_t x, int64_t y) {
    if (auto delegate = viewerDelegate()) delegate->rendererViewRightClick(this, {x, y}, false);
  });
  r->mouseButtonListeners().addSelector(
      this, [this](CYGLRenderer*, int64_t x, int64_t y, int32_t button, bool pressed, bool physical) {
        mouseButton({x, y}, button, pressed, physical);
      });
  auto scrollTo = [this](int32_t direction) {
    return [this, direction](CYGLRenderer*, int64_t x, int64_t y, int64_t times) {
      scrolled({x, y}, times, direction);
    };
  };
  r->scrolledLeftListeners().addSelector(this, scrollTo(kScrollLeft));
  r->scrolledRightListeners().addSelector(this, scrollTo(kScrollRight));
  r->scrolledUpListeners().addSelector(this, scrollTo(kScrollUp));
  r->scrolledDownListeners().addSelector(this, scrollTo(kScrollDown));
  r->gestureRecognizingListeners().addSelector(
      this, [this](CYGLRenderer*, bool enabled) { setGestureRecognizingEnabled(enabled); });
  // The scale arrives from inside the renderer's frame or gesture; the
  // viewer hears of it once that has returned.
  r->scaleChangedListeners().addSelector(this, [this](CYGLRenderer*, float scale) {
    UIWeakPtr<CYViewerRendererMetalView> weak(this);
    uiRunAfterDelay(0, [weak, scale] {
      if (ZSmartPtr<CYViewerRendererMetalView> view = weak.lock()) view->scaleChanged(scale);
    });
  });
}

void CYViewerRendererMetalView::addRecognizers() {
  auto configure = [this](UIGestureRecognizer* recognizer, bool directOnly) {
    recognizer->setCancelsTouchesInView(false);
    recognizer->setDelegate(this);
    if (directOnly) recognizer->setAllowedTouchTypes({kUITouchTypeDirect});
    addGestureRecognizer(recognizer);
  };
  configure(
      UIPinchGestureRecognizer::create(UITargetAction::make(this, &CYViewerRendererMetalView::pinch, "pinch:")).get(),
      false);
  if (!m_isObserve) {
    const ZSmartPtr<CYLongPressGestureRecognizer> press = CYLongPressGestureRecognizer::create(
        UITargetAction::make(this, &CYViewerRendererMetalView::longPress, "longPress:"));
    press->setNumberOfTouchesRequired(1);
    press->setMinimumPressDuration(kLongPressSeconds);
    configure(press.get(), true);
    const ZSmartPtr<CYTapGestureRecognizer> tap =
        CYTapGestureRecognizer::create(UITargetAction::make(this, &CYViewerRendererMetalView::leftClick, "leftClick:"));
    tap->setNumberOfTouchesRequired(1);
    tap->setNumberOfTapsRequired(1);
    configure(tap.get(), true);
    const ZSmartPtr<UITapGestureRecognizer> twoFinger = UITapGestureRecognizer::create(
        UITargetAction::make(this, &CYViewerRendererMetalView::rightClickTap, "rightClickTap:"));
    twoFinger->setNumberOfTouchesRequired(2);
    twoFinger->setNumberOfTapsRequired(1);
    configure(twoFinger.get(), true);
    configure(
        CYScrollGestureRecognizer::create(UITargetAction::make(this, &CYViewerRendererMetalView::scroll, "scroll:"))
            .get(),
        false);
  }
  // Hover came with system 13.
  if (std::atoi(UIHostSettings::current().systemVersion.c_str()) >= 13)
    configure(
        UIHoverGestureRecognizer::create(UITargetAction::make(this, &CYViewerRendererMetalView::hover, "hover:")).get(),
        false);
}

// --- Resources.

ZSmartPtr<ZString> CYViewerRendererMetalView::pathToResourceForName(const char* name) const {
  static ZSmartPtr<ZResourceLoader> loader = ZClassFactory::shared()->createInstanceOf<ZResourceLoader>();
  if (!loader || !name) return nullptr;
  const ZSmartPtr<ZString> full = text(name);
  const std::string base = full->stringByDeletingPathExtension()->utf8String();
  const std::string extension = full->pathExtension()->utf8String();
  std::vector<std::string> candidates;
  if (contentScaleFactor() >= 2) {
    candidates.push_back(base + "@2x." + extension);
  } else if (UIDevice::currentDevice()->userInterfaceIdiom() == kUIUserInterfaceIdiomPad) {
    candidates.push_back(base + "@ipad." + extension);
  }
  candidates.push_back(name);
  for (const std::string& candidate : candidates)
    if (ZSmartPtr<ZString> path = loader->pathForResource(text(candidate.c_str()).get())) return path;
  return nullptr;
}

ZSmartPtr<ZBitmap> CYViewerRendererMetalView::loadImageWithName(const char* name) const {
  const ZSmartPtr<ZString> path = pathToResourceForName(name);
  if (!path) return nullptr;
  const ZSmartPtr<ZData> data = ZData::createWithContentsOfFile(path.get());
  if (!data) return nullptr;
  ZSmartPtr<ZBitmap> bitmap = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  if (ZImageDecoder::decode(data.get(), bitmap.get()) != 0) return nullptr;
  return bitmap;
}

// --- The viewer's side.

ZSmartPtr<CYGLRenderer> CYViewerRendererMetalView::renderer() const { return m_renderer; }

int64_t CYViewerRendererMetalView::presentedPictureCount() const {
  const auto* sink = zCastBorrowed<CAHeadlessPresentationSink>(m_metalView->layer()->presentationSink());
  return sink ? sink->presentCount() : 0;
}

UIPresentedPicture CYViewerRendererMetalView::presentedPicture() const {
  const auto* sink = zCastBorrowed<CAHeadlessPresentationSink>(m_metalView->layer()->presentationSink());
  if (!sink) return {};
  CAPresentedImage image = sink->presentedImage();
  // The layer's drawables are BGRA, the picture's order.
  return {image.width, image.height, std::move(image.bytes)};
}

ZIntPoint CYViewerRendererMetalView::convertPointToLogical(const ZPoint& point) const {
  return m_renderer ? m_renderer->convertPointToLogical(point) : ZIntPoint{0, 0};
}

ZPoint CYViewerRendererMetalView::convertDistanceToLogical(const ZPoint& distance) const {
  return m_renderer ? m_renderer->convertDistanceToLogical(distance) : ZPoint{0, 0};
}

ZPoint CYViewerRendererMetalView::convertLocation(const ZPoint& point) const {
  return m_renderer ? m_renderer->convertLocation(point) : ZPoint{0, 0};
}

ZRect CYViewerRendererMetalView::visibleRect() const {
  if (!m_renderer) return {};
  // The desktop pixels under the view's corners, the far one exclusive,
  // kept to the desktop where it leaves a margin.
  const ZRect b = bounds();
  const ZIntPoint first = m_renderer->convertPointToLogical({b.x, b.y});
  const ZIntPoint end = m_renderer->convertPointToLogical({b.x + b.width, b.y + b.height});
  const ZIntRect desktop = m_renderer->desktopRect();
  const int64_t x0 = std::max(first.x, desktop.x);
  const int64_t y0 = std::max(first.y, desktop.y);
  const int64_t x1 = std::min(end.x, desktop.x + desktop.width);
  const int64_t y1 = std::min(end.y, desktop.y + desktop.height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {double(x0), double(y0), double(x1 - x0), double(y1 - y0)};
}

void CYViewerRendererMetalView::setActiveArea(const ZRect& rect, double duration, bool keepPosition) {
  if (m_renderer) m_renderer->setActiveArea(rect, duration, keepPosition);
}

void CYViewerRendererMetalView::showTooltip(ZBitmap* background, ZString* text, double fadeIn) {
  if (m_renderer) m_renderer->showTooltip(text, backgroundStyle(background).get(), float(fadeIn));
}

void CYViewerRendererMetalView::hideTooltip(double fadeOut) {
  if (m_renderer) m_renderer->hideTooltip(float(fadeOut));
}

void CYViewerRendererMetalView::showTooltipAutohide(ZBitmap* background, ZString* text, double fadeIn, double showTime,
                                                    double fadeOut) {
  if (m_renderer)
    m_renderer->showTooltipAutohide(text, backgroundStyle(background).get(), float(fadeIn), float(showTime),
                                    float(fadeOut));
}

void CYViewerRendererMetalView::showPermanentNotifier(ZBitmap* background, ZString* text) {
  if (m_renderer) m_renderer->showPermanentNotifier(text, backgroundStyle(background).get());
}

void CYViewerRendererMetalView::hidePermanentNotifier() {
  if (m_renderer) m_renderer->hidePermanentNotifier();
}

void CYViewerRendererMetalView::setRendererBackground(ZBitmap* image) {
  if (m_renderer) m_renderer->setBackgroundImage(image);
}

void CYViewerRendererMetalView::setRendererBackgroundColor(ZColor* color) {
  if (m_renderer) m_renderer->setBackgroundColor(color);
}

void CYViewerRendererMetalView::setZoom1to1() {
  if (m_renderer) m_renderer->setZoom1to1(true);
}

void CYViewerRendererMetalView::setScreenMode(int32_t mode) {
  if (m_renderer) m_renderer->setScreenMode(mode);
}

bool CYViewerRendererMetalView::touchpadMode() const { return m_renderer && m_renderer->isTouchpadMode(); }

void CYViewerRendererMetalView::setTouchpadMode(bool on) {
  if (m_renderer) m_renderer->setTouchpadMode(on, true);
}

void CYViewerRendererMetalView::setImmediateDrag(bool on) {
  if (m_renderer && m_renderer->scrollRenderer()) m_renderer->scrollRenderer()->setImmediateDrag(on);
}

ZSmartPtr<ZBitmap> CYViewerRendererMetalView::captureScreenshot(ZIntSize pixels) {
  return m_renderer ? m_renderer->captureScreenshot(pixels.width, pixels.height) : nullptr;
}

void CYViewerRendererMetalView::pauseRendering() {
  m_metalView->setPaused(true);
  m_isRenderingEnabled = false;
}

void CYViewerRendererMetalView::resumeRendering() {
  m_metalView->setPaused(false);
  m_isRenderingEnabled = true;
}

void CYViewerRendererMetalView::clean() {
  m_isRenderingEnabled = false;
  if (m_renderer) {
    // The renderer's lists hold this view without a reference.
    removeRendererListeners(m_renderer.get(), this);
    m_renderer->clean();
    m_renderer = nullptr;
  }
  setUserInteractionEnabled(false);
}

// --- Frames and layout.

void CYViewerRendererMetalView::drawInMTKView(MTKView*) {
  if (!m_isRenderingEnabled || !m_renderer) return;
  const ZSmartPtr<ZGLContext> context = m_renderer->graphicsContext();
  if (!context) return;
  // Whoever else locks the context waits for the whole frame.
  context->lock();
  m_renderer->drawFrame();
  context->unlock();
}

void CYViewerRendererMetalView::setFrame(const ZRect& frame) {
  UIView::setFrame(frame);
  m_metalView->setFrameSize(frame.width, frame.height);
}

void CYViewerRendererMetalView::layoutSubviews() {
  m_metalView->setFrameSize(bounds().width, bounds().height);
  m_metalView->setContentScale(contentScaleFactor());
  if (!m_isRenderingEnabled || !m_renderer) return;
  const ZRect b = bounds();
  m_renderer->layout(b, float(contentScaleFactor()), 1.0f, 1.0f);
  if (auto delegate = viewerDelegate()) delegate->rendererViewLayoutChanged(this, b);
  if (ZGLRenderManager* manager = m_renderer->renderManager()) manager->commitTransactions();
}

// --- Touches.

void CYViewerRendererMetalView::touchesBegan(const UITouchSet& touches, UIEvent* event) {
  UIView::touchesBegan(touches, event);
  handleTouches(touches, event, kUITouchPhaseBegan);
}

void CYViewerRendererMetalView::touchesMoved(const UITouchSet& touches, UIEvent* event) {
  UIView::touchesMoved(touches, event);
  handleTouches(touches, event, kUITouchPhaseMoved);
}

void CYViewerRendererMetalView::touchesEnded(const UITouchSet& touches, UIEvent* event) {
  UIView::touchesEnded(touches, event);
  handleTouches(touches, event, kUITouchPhaseEnded);
}

void CYViewerRendererMetalView::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
  UIView::touchesCancelled(touches, event);
  handleTouches(touches, event, kUITouchPhaseCancelled);
}

void CYViewerRendererMetalView::handleTouches(const UITouchSet& touches, UIEvent* event, UITouchPhase callPhase) {
  if (touches.empty() || !event) return;
  const ZSmartPtr<CYViewerRendererMetalView> self(this);
  UITouch* touch = touches.front();
  if (callPhase != kUITouchPhaseCancelled) {
    if (touch->type() == kUITouchTypeIndirectPointer) {
      const ZPoint location = convertLocation(touch->locationInView(this));
      mouseEvent(location, callPhase == kUITouchPhaseEnded ? 0 : event->buttonMask());
      return;
    }
    if (touch->type() == kUITouchTypePencil && m_sendPencilEvents) {
      // Every point of a stroke carries its force against the greatest
      // possible, the first one too, so a stroke never starts with a
      // pressure above 1.
      const int32_t phase = callPhase == kUITouchPhaseBegan ? 0 : callPhase == kUITouchPhaseMoved ? 1 : 2;
      if (auto delegate = viewerDelegate())
        delegate->rendererViewPenEvent(this, phase, convertPointToLogical(touch->locationInView(this)),
                                       cyNormalisedForce(touch), touch->altitudeAngle(),
                                       touch->azimuthAngleInView(this));
      return;
    }
  }
  dispatchTouches(event->allTouches());
}

bool CYViewerRendererMetalView::isTrackingTouch(const UITouch* touch) const {
  for (const auto& [key, engineTouch] : m_touches)
    if (key == touch) return true;
  return false;
}

std::vector<const UITouch*> CYViewerRendererMetalView::trackedTouches() const {
  std::vector<const UITouch*> keys;
  for (const auto& [key, engineTouch] : m_touches) keys.push_back(key);
  return keys;
}

void CYViewerRendererMetalView::dispatchTouches(const UITouchSet& touches) {
  if (!m_renderer) return;
  const ZSmartPtr<ZMutableArray> engineTouches = ZMutableArray::create();
  auto find = [this](const UITouch* touch) {
    return std::find_if(m_touches.begin(), m_touches.end(),
                        [touch](const auto& entry) { return entry.first == touch; });
  };
  for (UITouch* touch : touches) {
    const ZPoint location = convertLocation(touch->locationInView(this));
    auto known = find(touch);
    switch (touch->phase()) {
      case kUITouchPhaseBegan: {
        ZSmartPtr<ZGLTouch> fresh = ZGLTouch::create(ZGLTouch::kPhaseBegan, location.x, location.y);
        engineTouches->addObject(fresh.get());
        if (known != m_touches.end()) {
          known->second = std::move(fresh);
        } else {
          m_touches.emplace_back(touch, std::move(fresh));
        }
        break;
      }
      case kUITouchPhaseMoved:
      case kUITouchPhaseStationary:
        if (known != m_touches.end()) {
          known->second->moveTo(location.x, location.y);
          known->second->setPhase(ZGLTouch::kPhaseMoved);
          engineTouches->addObject(known->second.get());
        } else {
          // A touch first seen moving starts here.
          ZSmartPtr<ZGLTouch> fresh = ZGLTouch::create(ZGLTouch::kPhaseBegan, location.x, location.y);
          engineTouches->addObject(fresh.get());
          m_touches.emplace_back(touch, std::move(fresh));
        }
        break;
      case kUITouchPhaseEnded:
      case kUITouchPhaseCancelled:
        // An end never seen begin is not reported.
        if (known != m_touches.end()) {
          known->second->moveTo(location.x, location.y);
          known->second->setPhase(ZGLTouch::kPhaseEnded);
          engineTouches->addObject(known->second.get());
          m_touches.erase(known);
        }
        break;
      default: break;
    }
  }
  // Touches the system stopped reporting without an end.
  std::erase_if(m_touches, [&](const auto& entry) {
    return std::find(touches.begin(), touches.end(), entry.first) == touches.end();
  });
  const ZSmartPtr<CYGLRenderer> renderer = m_renderer;
  sendEvent(renderer.get(), ZGLMultiTouchEvent::createWithTouches(engineTouches.get()).get());
}

void CYViewerRendererMetalView::mouseEvent(const ZPoint& scenePoint, int64_t buttonMask) {
  const ZSmartPtr<CYGLRenderer> renderer = m_renderer;
  const int64_t previous = m_buttonMaskPrev;
  m_buttonMaskPrev = buttonMask;
  const ZPoint previousLocation = m_locationPrev;
  m_locationPrev = scenePoint;
  if (!renderer) return;
  // Bit 0 primary, bit 1 secondary, bit 2 middle.
  constexpr int32_t kEngineButtons[] = {ZGLMouseEvent::kButtonPrimary, ZGLMouseEvent::kButtonSecondary,
                                        ZGLMouseEvent::kButtonMiddle};
  for (int bit = 0; bit < 3; ++bit) {
    const bool now = (buttonMask >> bit) & 1;
    const bool before = (previous >> bit) & 1;
    if (now != before)
      sendEvent(renderer.get(),
                ZGLMouseEvent::createButton(kEngineButtons[bit], now, scenePoint.x, scenePoint.y).get());
  }
  if (scenePoint.x != previousLocation.x || scenePoint.y != previousLocation.y)
    sendEvent(renderer.get(), ZGLMouseEvent::createMove(scenePoint.x, scenePoint.y).get());
}

void CYViewerRendererMetalView::sendEvent(CYGLRenderer* renderer, ZGLEvent* event) {
  if (m_eventObserver) m_eventObserver(event);
  renderer->handleEvent(event);
}

// --- Gesture actions.

void CYViewerRendererMetalView::leftClick(CYTapGestureRecognizer* recognizer) {
  if (!m_renderer) return;
  const UITouchType type = recognizer->touchType();
  if (type == kUITouchTypePencil || type == kUITouchTypeIndirectPointer) return;
  const ZPoint p = convertLocation(recognizer->locationInView(this));
  // A hard press is the secondary (two-finger) tap.
  const int64_t kind = recognizer->force() > kSecondaryTapForce ? 2 : 1;
  sendEvent(m_renderer.get(), ZGLTapEvent::create(kind, 1, p.x, p.y).get());
}

void CYViewerRendererMetalView::rightClickTap(UITapGestureRecognizer* recognizer) {
  if (!m_renderer) return;
  const ZPoint p = convertLocation(recognizer->locationInView(this));
  sendEvent(m_renderer.get(), ZGLTapEvent::create(2, 1, p.x, p.y).get());
}

void CYViewerRendererMetalView::longPress(CYLongPressGestureRecognizer* recognizer) {
  if (!m_renderer) return;
  const ZPoint p = convertLocation(recognizer->locationInView(this));
  sendEvent(m_renderer.get(),
            ZGLLongPressEvent::create(convertState(recognizer->state()), 1, p.x, p.y, float(recognizer->force()), 1.0f)
                .get());
}

void CYViewerRendererMetalView::pinch(UIPinchGestureRecognizer* recognizer) {
  const ZSmartPtr<CYGLRenderer> renderer = m_renderer;
  if (!renderer) return;
  const ZPoint inView = recognizer->locationInView(this);
  const ZPoint p = convertLocation(inView);
  const UIGestureRecognizerState state = recognizer->state();
  if (state == kUIGestureRecognizerStateBegan) {
    renderer->pinchPanBegan(p);
    renderer->pinchZoomBegan(p);
    m_pinchFirstTranslation = inView;
  } else if (state == kUIGestureRecognizerStateChanged && recognizer->numberOfTouches() == 2) {
    const ZPoint translation{inView.x - m_pinchFirstTranslation.x, inView.y - m_pinchFirstTranslation.y};
    renderer->pinchPanChanged(p, translation, {0, 0});
    renderer->pinchZoomChanged(p, float(recognizer->scale()), float(recognizer->velocity()));
  } else if (state == kUIGestureRecognizerStateEnded || recognizer->numberOfTouches() != 2) {
    renderer->pinchPanEnded(p);
    renderer->pinchZoomEnded(p);
  }
}

void CYViewerRendererMetalView::scroll(CYScrollGestureRecognizer* recognizer) {
  if (!m_renderer) return;
  const UIGestureRecognizerState state = recognizer->state();
  if (state == kUIGestureRecognizerStateBegan) {
    m_scrollBeginPoint = m_renderer->isTouchpadMode() ? m_renderer->cursorPosition()
                                                      : convertPointToLogical(recognizer->locationInView(this));
    m_scrollLastDistance = {0, 0};
    return;
  }
  if (state != kUIGestureRecognizerStateChanged) return;
  const ZPoint d = convertDistanceToLogical(recognizer->distanceInView(this));
  ZPoint& last = m_scrollLastDistance;
  // Whole steps only; the fraction is dropped with every step sent.
  if (const int64_t n = int64_t(std::trunc(last.y - d.y)); n >= 1) {
    last.y = d.y;
    scrolled(m_scrollBeginPoint, n, kScrollDown);
  } else if (const int64_t n = int64_t(std::trunc(d.y - last.y)); n >= 1) {
    last.y = d.y;
    scrolled(m_scrollBeginPoint, n, kScrollUp);
  } else if (const int64_t n = int64_t(std::trunc(d.x - last.x)); n >= 1) {
    last.x = d.x;
    scrolled(m_scrollBeginPoint, n, kScrollLeft);
  } else if (const int64_t n = int64_t(std::trunc(last.x - d.x)); n >= 1) {
    last.x = d.x;
    scrolled(m_scrollBeginPoint, n, kScrollRight);
  }
}

void CYViewerRendererMetalView::hover(UIHoverGestureRecognizer* recognizer) {
  if (recognizer->state() != kUIGestureRecognizerStateChanged) return;
  mouseEvent(convertLocation(recognizer->locationInView(this)), recognizer->buttonMask());
}

// --- Renderer callbacks.

void CYViewerRendererMetalView::leftClickCB(ZIntPoint point) {
  if (m_renderer) m_renderer->setCursorPosition(point.x, point.y, false);
  const ZSmartPtr<MCYViewerRendererViewDelegate> delegate = viewerDelegate();
  if (m_rightMiddleMode == kRightMiddleMiddle) {
    if (delegate) delegate->rendererViewMiddleClick(this, point, true);
    return;
  }
  if (m_rightMiddleMode == kRightMiddleRight) {
    if (delegate) delegate->rendererViewRightClick(this, point, true);
    return;
  }
  const double now = ZGLEngineClock::now();
  const double distance =
      std::hypot(double(point.x - m_lastLeftClickPoint.x), double(point.y - m_lastLeftClickPoint.y));
  if (now - m_lastLeftClick < kDoubleClickSeconds && distance < kDoubleClickPixels) {
    // The second click lands on the first, so the remote side sees a double
    // click; the record stays that of the first.
    if (delegate) delegate->rendererViewLeftClick(this, m_lastLeftClickPoint);
    return;
  }
  m_lastLeftClick = now;
  m_lastLeftClickPoint = point;
  if (delegate) delegate->rendererViewLeftClick(this, point);
}

void CYViewerRendererMetalView::mouseButton(ZIntPoint point, int32_t button, bool pressed, bool physical) {
  int32_t mapped = -1;
  if (button == ZGLMouseEvent::kButtonSecondary) {
    mapped = kCYViewerButtonRight;
  } else if (button == ZGLMouseEvent::kButtonMiddle) {
    mapped = kCYViewerButtonMiddle;
  } else if (button == ZGLMouseEvent::kButtonPrimary && physical) {
    mapped = kCYViewerButtonLeft;
  } else if (button == ZGLMouseEvent::kButtonPrimary) {
    if (m_rightMiddleMode == kRightMiddleMiddle) mapped = kCYViewerButtonMiddle;
    if (m_rightMiddleMode == kRightMiddleRight) mapped = kCYViewerButtonRight;
    if (m_rightMiddleMode == kRightMiddleNormal) mapped = kCYViewerButtonLeft;
  }
  if (mapped < 0) return;
  if (auto delegate = viewerDelegate()) delegate->rendererViewMouseButton(this, mapped, point, pressed, physical);
}

void CYViewerRendererMetalView::scrolled(ZIntPoint point, int64_t times, int32_t direction) {
  if (m_isScrollInverted) {
    constexpr int32_t kOpposite[] = {kScrollDown, kScrollUp, kScrollRight, kScrollLeft};
    direction = kOpposite[direction];
  }
  const ZSmartPtr<MCYViewerRendererViewDelegate> delegate = viewerDelegate();
  if (!delegate) return;
  switch (direction) {
    case kScrollUp: delegate->rendererViewScrollUp(this, point, times); break;
    case kScrollDown: delegate->rendererViewScrollDown(this, point, times); break;
    case kScrollLeft: delegate->rendererViewScrollLeft(this, point, times); break;
    default: delegate->rendererViewScrollRight(this, point, times); break;
  }
}

void CYViewerRendererMetalView::setGestureRecognizingEnabled(bool enabled) {
  for (const ZSmartPtr<UIGestureRecognizer>& recognizer : gestureRecognizers()) recognizer->setEnabled(enabled);
}

void CYViewerRendererMetalView::scaleChanged(double scale) {
  if (auto delegate = viewerDelegate()) delegate->rendererViewScaleChange(this, scale);
}
