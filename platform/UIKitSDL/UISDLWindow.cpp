#include "platform/UIKitSDL/UISDLWindow.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/ZLogger.h"
#include "platform/UIKit/UIHostSettings.h"
#include "platform/UIKit/UIPresentedPicture.h"
#include "platform/UIKit/UIScrollView.h"
#include "platform/UIKit/UITransitionCoordinator.h"
#include "platform/UIKit/UIViewController.h"
#include "platform/UIKit/UIViewRenderer.h"

namespace {

constexpr char kTag[] = "UISDLWindow";
// How long after input the drawing is made afresh at every turn: long
// enough for the toolkit's transitions and animations (at most 0.3 s).
constexpr double kLiveSeconds = 0.5;
// How often a busy main loop has the drawing made again anyway, for a view
// whose own content changed without a change of geometry.
constexpr double kRefreshSeconds = 1;
// How far one step of the wheel moves a scroll view's content, in points.
constexpr double kPointsPerWheelStep = 40;

uint64_t mix(uint64_t hash, uint64_t value) { return (hash ^ value) * 1099511628211ull; }

uint64_t mix(uint64_t hash, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return mix(hash, bits);
}

uint64_t signatureOf(UIView* view, uint64_t hash) {
  hash = mix(hash, uint64_t(reinterpret_cast<uintptr_t>(view)));
  const ZRect frame = view->presentationFrame();
  const ZRect bounds = view->bounds();
  for (double value : {frame.x, frame.y, frame.width, frame.height, bounds.x, bounds.y, view->alpha()})
    hash = mix(hash, value);
  hash = mix(hash, uint64_t(view->isHidden()));
  hash = mix(hash, uint64_t(reinterpret_cast<uintptr_t>(view->backgroundColor())));
  hash = mix(hash, uint64_t(view->sublayers().size()));
  if (view->isHidden()) return hash;
  if (const auto* presenting = zCastBorrowed<MUIPresentsPicture>(view))
    hash = mix(hash, uint64_t(presenting->presentedPictureCount()));
  for (const ZSmartPtr<UIView>& subview : view->subviews()) hash = signatureOf(subview.get(), hash);
  return hash;
}

}  // namespace

std::unique_ptr<UISDLWindow> UISDLWindow::create(UIWindow* window, double displayScale, std::string& error) {
  const ZRect bounds = window->bounds();
  const int width = std::max(1, int(std::lround(bounds.width * displayScale)));
  const int height = std::max(1, int(std::lround(bounds.height * displayScale)));
  SDL_Window* sdlWindow = SDL_CreateWindow("Calyra", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                           SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
  if (!sdlWindow) {
    error = SDL_GetError();
    return nullptr;
  }
  // The drawing is made on the CPU and shown unscaled, which the software
  // renderer does through the display's shared memory without a GL driver's
  // threads.
  SDL_Renderer* renderer = SDL_CreateRenderer(sdlWindow, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    error = SDL_GetError();
    SDL_DestroyWindow(sdlWindow);
    return nullptr;
  }
  return std::unique_ptr<UISDLWindow>(new UISDLWindow(window, sdlWindow, renderer, displayScale));
}

UISDLWindow::UISDLWindow(UIWindow* window, SDL_Window* sdlWindow, SDL_Renderer* renderer, double displayScale)
    : m_window(window),
      m_sdlWindow(sdlWindow),
      m_renderer(renderer),
      m_windowID(SDL_GetWindowID(sdlWindow)),
      m_displayScale(displayScale) {
  updateScale();
}

UISDLWindow::~UISDLWindow() {
  if (m_touch != 0) sendPointer(kUITouchPhaseCancelled, {}, 0);
  if (m_texture) SDL_DestroyTexture(m_texture);
  SDL_DestroyRenderer(m_renderer);
  SDL_DestroyWindow(m_sdlWindow);
}

void UISDLWindow::updateScale() {
  int width = 0, height = 0, pixelWidth = 0, pixelHeight = 0;
  SDL_GetWindowSize(m_sdlWindow, &width, &height);
  SDL_GetRendererOutputSize(m_renderer, &pixelWidth, &pixelHeight);
  m_scale = uiSDLWindowScale({width, height}, {pixelWidth, pixelHeight}, m_displayScale);
}

bool UISDLWindow::handle(const SDL_Event& event) {
  if (!m_window.lock()) return false;
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) return true;
      windowEvent(event.window);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: mouseButton(event.button); break;
    case SDL_MOUSEMOTION: mouseMotion(event.motion); break;
    case SDL_MOUSEWHEEL: wheel(event.wheel); break;
    default: break;
  }
  m_liveUntil = std::max(m_liveUntil, double(SDL_GetTicks64()) / 1000 + kLiveSeconds);
  return false;
}

void UISDLWindow::windowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED: resized(); break;
    case SDL_WINDOWEVENT_EXPOSED: m_needsDrawing = true; break;
    case SDL_WINDOWEVENT_LEAVE:
      if (m_touch == 0) m_window.lock()->sendHoverExit();
      break;
    default: break;
  }
}

void UISDLWindow::resized() {
  const ZSmartPtr<UIWindow> window = m_window.lock();
  updateScale();
  int width = 0, height = 0;
  SDL_GetWindowSize(m_sdlWindow, &width, &height);
  const ZPoint corner = m_scale.pointAt(width, height);
  const ZSize size{std::round(corner.x), std::round(corner.y)};
  m_needsDrawing = true;
  if (size.width == window->bounds().width && size.height == window->bounds().height) return;
  // The screen is the window: screens that size themselves after the
  // screen see the window's size.
  UIHostSettings settings = UIHostSettings::current();
  settings.screenBounds = {0, 0, size.width, size.height};
  settings.screenScale = m_scale.scale;
  UIHostSettings::setCurrent(settings);
  if (UIViewController* root = window->rootViewController()) uitransition::transitionToSize(root, size);
  window->setFrame({0, 0, size.width, size.height});
  window->setNeedsLayout();
}

void UISDLWindow::mouseButton(const SDL_MouseButtonEvent& event) {
  if (event.which == SDL_TOUCH_MOUSEID) return;
  const ZPoint point = m_scale.pointAt(event.x, event.y);
  const UIEventButtonMask buttons = uiSDLButtonMaskForState(SDL_GetMouseState(nullptr, nullptr));
  if (event.type == SDL_MOUSEBUTTONDOWN) {
    if (m_touch == 0) {
      m_touch = m_nextTouch++;
      sendPointer(kUITouchPhaseBegan, point, buttons | uiSDLButtonMask(event.button));
    } else {
      sendPointer(kUITouchPhaseMoved, point, buttons | uiSDLButtonMask(event.button));
    }
    return;
  }
  if (m_touch == 0) return;
  const UIEventButtonMask held = buttons & ~uiSDLButtonMask(event.button);
  sendPointer(held == 0 ? kUITouchPhaseEnded : kUITouchPhaseMoved, point, held);
}

void UISDLWindow::mouseMotion(const SDL_MouseMotionEvent& event) {
  if (event.which == SDL_TOUCH_MOUSEID) return;
  const ZPoint point = m_scale.pointAt(event.x, event.y);
  const UIEventButtonMask buttons = uiSDLButtonMaskForState(event.state);
  if (m_touch != 0) {
    sendPointer(kUITouchPhaseMoved, point, buttons);
  } else {
    m_window.lock()->sendHover(point, buttons);
  }
}

void UISDLWindow::wheel(const SDL_MouseWheelEvent& event) {
  if (event.which == SDL_TOUCH_MOUSEID) return;
  const ZSmartPtr<UIWindow> window = m_window.lock();
  UIView* view = window->hitTest(m_scale.pointAt(event.mouseX, event.mouseY));
  while (view && !view->castTo(UIScrollView::kClassName)) view = view->superview();
  auto* scrollView = static_cast<UIScrollView*>(view ? view->castTo(UIScrollView::kClassName) : nullptr);
  if (!scrollView || scrollView->isDragging() || !scrollView->panBegan()) return;
  const ZPoint delta = uiSDLScrollWheelEvent(event)->acceleratedDelta;
  scrollView->panMoved({delta.x * kPointsPerWheelStep, delta.y * kPointsPerWheelStep});
  scrollView->panEnded();
}

void UISDLWindow::sendPointer(UITouchPhase phase, ZPoint point, UIEventButtonMask buttons) {
  const ZSmartPtr<UIWindow> window = m_window.lock();
  if (!window) {
    m_touch = 0;
    return;
  }
  UITouchInput input;
  input.id = m_touch;
  input.type = kUITouchTypeIndirectPointer;
  input.sample.phase = phase;
  input.sample.location = point;
  if (phase == kUITouchPhaseCancelled) {
    if (const auto found = window->activeTouches().find(m_touch); found != window->activeTouches().end())
      input.sample.location = found->second->locationInView(nullptr);
  }
  const bool ends = phase == kUITouchPhaseEnded || phase == kUITouchPhaseCancelled;
  if (ends) m_touch = 0;
  window->sendTouches({input}, buttons);
}

void UISDLWindow::redrawIfNeeded(double now) {
  const ZSmartPtr<UIWindow> window = m_window.lock();
  if (!window) return;
  const uint64_t signature = signatureOf(window.get(), 14695981039346656037ull);
  const bool due =
      m_needsDrawing || signature != m_signature || now < m_liveUntil || now - m_lastDrawing >= kRefreshSeconds;
  if (!due) return;
  m_needsDrawing = false;
  m_signature = signature;
  m_lastDrawing = now;
  const ZSmartPtr<UIImage> image = ui_renderer::render(window.get(), m_scale.scale, true);
  if (!image) return;
  cairo_surface_t* surface = image->surface();
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const uint8_t* pixels = cairo_image_surface_get_data(surface);
  const size_t size = size_t(stride) * size_t(height);
  if (width == m_textureWidth && height == m_textureHeight && m_shown.size() == size &&
      std::memcmp(m_shown.data(), pixels, size) == 0)
    return;
  m_shown.assign(pixels, pixels + size);
  present(pixels, width, height, stride);
}

void UISDLWindow::present(const uint8_t* pixels, int width, int height, int stride) {
  if (!m_texture || width != m_textureWidth || height != m_textureHeight) {
    if (m_texture) SDL_DestroyTexture(m_texture);
    // Cairo's ARGB32 is a 32-bit value per pixel in native order, which is
    // SDL's ARGB8888.
    m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!m_texture) {
      zLog(kTag, nullptr, 1, "no texture of %dx%d: %s", width, height, SDL_GetError());
      m_textureWidth = m_textureHeight = 0;
      return;
    }
    // The drawing is premultiplied, and over the window's black it is
    // already what shows: copied as it is, never blended again.
    SDL_SetTextureBlendMode(m_texture, SDL_BLENDMODE_NONE);
    m_textureWidth = width;
    m_textureHeight = height;
  }
  SDL_UpdateTexture(m_texture, nullptr, pixels, stride);
  SDL_RenderClear(m_renderer);
  const SDL_Rect target{0, 0, width, height};
  SDL_RenderCopy(m_renderer, m_texture, nullptr, &target);
  SDL_RenderPresent(m_renderer);
  if (m_presentCount++ == 0) zLog(kTag, nullptr, 2, "the window is drawn.");
}
