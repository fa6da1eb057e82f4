#include "platform/UIKitSDL/UISDLHost.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "foundation/ZClassFactory.h"
#include "foundation/ZLogger.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Foundation/ZMainLoop.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIHostSettings.h"
#include "platform/UIKit/UIPasteboard.h"
#include "platform/UIKit/UISceneHost.h"
#include "platform/UIKit/UITextField.h"
#include "platform/UIKit/UITextView.h"
#include "platform/UIKitSDL/UISDLKeyboard.h"
#include "platform/UIKitSDL/UISDLText.h"

// Last: Xlib's macros would change what the headers above declare.
#include <X11/Xlib.h>

namespace {

constexpr char kTag[] = "UISDLHost";
ZClassRegistration<UISDLHost> s_registration(MUIWindowHost::kClassName, 1, 0);

// The keys a text field handles itself, by HID usage.
constexpr uint32_t kUsageReturn = 0x28;
constexpr uint32_t kUsageBackspace = 0x2A;
constexpr uint32_t kUsageV = 0x19;
constexpr uint32_t kUsageKeypadEnter = 0x58;

// The desktop's scale: the resolution it asks programs to draw at over the
// 96 dots per inch of a desktop at scale 1, to the nearest quarter, from 1
// to 4. The resolution is the one the desktop's settings give fonts
// (Xft.dpi), else the X screen's own.
double desktopScale() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  double dpi = 0;
  if (const char* setting = XGetDefault(display, "Xft", "dpi")) dpi = std::strtod(setting, nullptr);
  const int screen = DefaultScreen(display);
  if ((!std::isfinite(dpi) || dpi <= 0) && DisplayWidthMM(display, screen) > 0)
    dpi = DisplayWidth(display, screen) * 25.4 / DisplayWidthMM(display, screen);
  XCloseDisplay(display);
  if (!std::isfinite(dpi) || dpi <= 0) return 1;
  return std::clamp(std::round(dpi / 96 * 4) / 4, 1.0, 4.0);
}

// The focused text field or text view of the window, else null.
ZSmartPtr<UIResponder> textTarget(const UIWindow* window) {
  if (!window) return nullptr;
  ZSmartPtr<UIResponder> responder = window->firstResponder();
  if (responder && (responder->castTo(UITextField::kClassName) || responder->castTo(UITextView::kClassName)))
    return responder;
  return nullptr;
}

}  // namespace

ZSmartPtr<UIScrollWheelEvent> uiSDLApplicationWheelEvent(const SDL_MouseWheelEvent& wheel) {
  ZSmartPtr<UIScrollWheelEvent> event = uiSDLScrollWheelEvent(wheel);
  std::swap(event->acceleratedDelta.x, event->acceleratedDelta.y);
  std::swap(event->nonAcceleratedDelta.x, event->nonAcceleratedDelta.y);
  return event;
}

UISDLHost::~UISDLHost() {
  if (m_display) ZRunLoop::mainLoop()->removeSource(m_display.get(), kZRunLoopModeRead);
  m_windows.clear();
  if (m_open) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int32_t UISDLHost::open(std::string& reason) {
  if (m_open) return kZResultOK;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) {
    reason = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    return kUIWindowHostNoDisplay;
  }
  // The program ends on its own signals; a Wayland desktop is reached through
  // XWayland, whose connection the main loop can wait on.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // The drawing is the CPU's: no GL context behind the window's pixels,
  // which would also make SDL create each window a second time.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    reason = std::string("cannot open the display \"") + (display ? display : wayland) + "\": " + SDL_GetError();
    return kUIWindowHostNoDisplay;
  }
  m_open = true;
  SDL_StopTextInput();
  m_displayScale = desktopScale();
  UIHostSettings settings = UIHostSettings::pad();
  settings.screenScale = m_displayScale;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    // A screen smaller than the pad's gets a window that fits on it.
    settings.screenBounds.width = std::min(settings.screenBounds.width, std::floor(usable.w / m_displayScale));
    settings.screenBounds.height = std::min(settings.screenBounds.height, std::floor(usable.h / m_displayScale));
  }
  UIHostSettings::setCurrent(settings);
  m_clipboard = std::make_unique<UISDLClipboard>(UIPasteboard::generalPasteboard());
  m_clipboard->desktopChanged();
  return kZResultOK;
}

int32_t UISDLHost::run(UISceneHost& scenes, const std::function<bool()>& stop) {
  ZMainLoop* loop = ZMainLoop::main();
  bool over = false;
  while (!over) {
    loop->runUntil(
        [&] {
          over = afterTurn(scenes) || stop();
          return over;
        },
        3600);
    // The loop runs on one thread only: on another it returns at once.
    if (!over && !loop->isMainThread()) return kZResultFail;
  }
  return kZResultOK;
}

bool UISDLHost::runUntil(UISceneHost& scenes, const std::function<bool()>& predicate, double seconds) {
  return ZMainLoop::main()->runUntil(
      [&] {
        afterTurn(scenes);
        return predicate();
      },
      seconds);
}

bool UISDLHost::afterTurn(UISceneHost& scenes) {
  if (!m_open) return true;
  handleQueued(scenes);
  syncWindows();
  m_clipboard->pasteboardChanged();
  updateTextInput();
  // Drawing talks to the display, which may read events into SDL's side of
  // the connection where the loop's wait no longer sees them: they are
  // handled before the loop waits again.
  for (int round = 0; round < 8; ++round) {
    const double now = double(SDL_GetTicks64()) / 1000;
    for (const std::unique_ptr<UISDLWindow>& window : m_windows) window->redrawIfNeeded(now);
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) break;
    handleQueued(scenes);
    syncWindows();
  }
  return scenes.scenes().empty();
}

void UISDLHost::handleQueued(UISceneHost& scenes) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) dispatch(event, scenes);
}

UISDLWindow* UISDLHost::windowWithID(uint32_t windowID) const {
  for (const std::unique_ptr<UISDLWindow>& window : m_windows)
    if (window->windowID() == windowID) return window.get();
  return nullptr;
}

UISDLWindow* UISDLHost::windowFor(const UIWindow* window) const {
  for (const std::unique_ptr<UISDLWindow>& each : m_windows)
    if (each->window().get() == window) return each.get();
  return nullptr;
}

void UISDLHost::dispatch(const SDL_Event& event, UISceneHost& scenes) {
  UIApplication* application = UIApplication::sharedApplication();
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (const ZSmartPtr<UIPhysicalKeyEvent> key = uiSDLKeyEvent(event.key)) application->sendEvent(key.get());
      return;
    case SDL_MOUSEWHEEL:
      if (event.wheel.which != SDL_TOUCH_MOUSEID) application->sendEvent(uiSDLApplicationWheelEvent(event.wheel).get());
      break;
    case SDL_TEXTINPUT: typeText(event.text); return;
    case SDL_CLIPBOARDUPDATE: m_clipboard->desktopChanged(); return;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        m_clipboard->desktopChanged();
        if (UISDLWindow* window = windowWithID(event.window.windowID))
          if (const ZSmartPtr<UIWindow> shown = window->window()) shown->makeKeyAndVisible();
      }
      break;
    default: break;
  }
  uint32_t windowID = 0;
  switch (event.type) {
    case SDL_WINDOWEVENT: windowID = event.window.windowID; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: windowID = event.button.windowID; break;
    case SDL_MOUSEMOTION: windowID = event.motion.windowID; break;
    case SDL_MOUSEWHEEL: windowID = event.wheel.windowID; break;
    default: return;
  }
  if (UISDLWindow* window = windowWithID(windowID); window && window->handle(event)) close(window, scenes);
}

void UISDLHost::close(UISDLWindow* window, UISceneHost& scenes) {
  const ZSmartPtr<UIWindow> shown = window->window();
  if (shown) m_closed.emplace_back(shown.get());
  std::erase_if(m_windows, [window](const std::unique_ptr<UISDLWindow>& each) { return each.get() == window; });
  if (!shown) return;
  if (UIWindowScene* scene = scenes.sceneOfWindow(shown.get())) {
    zLog(kTag, nullptr, 2, "the window of %Z was closed: the scene disconnects", scene->session());
    scenes.disconnect(scene);
  }
}

void UISDLHost::syncWindows() {
  std::erase_if(m_closed, [](const UIWeakPtr<UIWindow>& closed) { return !closed.lock(); });
  std::erase_if(m_windows, [](const std::unique_ptr<UISDLWindow>& each) {
    const ZSmartPtr<UIWindow> shown = each->window();
    return !shown || !shown->isVisible();
  });
  for (const ZSmartPtr<UIWindow>& shown : UIApplication::sharedApplication()->windows()) {
    if (!shown->isVisible() || windowFor(shown.get())) continue;
    if (std::any_of(m_closed.begin(), m_closed.end(),
                    [&](const UIWeakPtr<UIWindow>& closed) { return closed.refersTo(shown.get()); }))
      continue;
    std::string error;
    std::unique_ptr<UISDLWindow> window = UISDLWindow::create(shown.get(), m_displayScale, error);
    if (!window) {
      zLog(kTag, nullptr, 1, "no desktop window: %s", error.c_str());
      m_closed.emplace_back(shown.get());
      continue;
    }
    if (!m_display) watchDisplay(window->sdlWindow());
    zLog(kTag, nullptr, 3, "window %u for %p", window->windowID(), static_cast<void*>(shown.get()));
    m_windows.push_back(std::move(window));
  }
}

void UISDLHost::watchDisplay(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    zLog(kTag, nullptr, 1, "the display's connection cannot be waited on: %s", SDL_GetError());
    return;
  }
  m_display = ZFileHandlePosix::createWithDescriptor(ConnectionNumber(info.info.x11.display), false);
  // Reading is SDL's: the turn this wakes ends with the host handling what
  // came in.
  m_displayListener = ZRunLoopSourceListener::createPlatform(this, [](MRunLoopSource*, int32_t) {});
  if (ZRunLoop::mainLoop()->addSource(m_display.get(), m_displayListener.get(), kZRunLoopModeRead, "SDL display") < 0)
    zLog(kTag, nullptr, 1, "the main loop does not watch the display's connection");
}

void UISDLHost::updateTextInput() {
  UIWindow* key = UIApplication::sharedApplication()->keyWindow();
  const ZSmartPtr<UIResponder> target = textTarget(key);
  const bool typing = target != nullptr;
  if (typing == m_typing) return;
  m_typing = typing;
  if (!typing) {
    SDL_StopTextInput();
    return;
  }
  // The input method puts what it composes beside the field.
  const UISDLWindow* window = windowFor(key);
  if (const auto* field = zCastBorrowed<UIView>(target.get()); window && field) {
    const ZRect bounds = field->bounds();
    const ZPoint origin = field->convertPointToWindow({bounds.x, bounds.y});
    const double units = window->scale().scale / window->scale().pixelsPerUnit;
    SDL_Rect rect{int(origin.x * units), int(origin.y * units), int(bounds.width * units), int(bounds.height * units)};
    SDL_SetTextInputRect(&rect);
  }
  SDL_StartTextInput();
}

void UISDLHost::typeText(const SDL_TextInputEvent& event) {
  const ZSmartPtr<ZString> text = uiSDLCommittedText(event);
  const ZSmartPtr<UIResponder> target = textTarget(UIApplication::sharedApplication()->keyWindow());
  if (!text || !target) return;
  if (auto* field = zCastBorrowed<UITextField>(target.get())) {
    field->insertText(text.get());
  } else if (auto* view = zCastBorrowed<UITextView>(target.get())) {
    view->insertText(text.get());
  }
}

void UISDLHost::handleToolkitEvent(UIObject* event) {
  const UIPhysicalKeyEvent* key = zCastBorrowed<UIPhysicalKeyEvent>(event);
  if (!key || !key->isKeyDown) return;
  const ZSmartPtr<UIResponder> target = textTarget(UIApplication::sharedApplication()->keyWindow());
  if (!target) return;
  const bool shortcut = (key->modifierFlags & (kUIKeyModifierControl | kUIKeyModifierCommand)) != 0;
  if (auto* field = zCastBorrowed<UITextField>(target.get())) {
    if (key->keyCode == kUsageBackspace) field->deleteBackward();
    if (key->keyCode == kUsageReturn || key->keyCode == kUsageKeypadEnter) field->pressReturn();
    if (shortcut && key->keyCode == kUsageV) field->paste();
  } else if (auto* view = zCastBorrowed<UITextView>(target.get())) {
    if (key->keyCode == kUsageBackspace) view->deleteBackward();
    if (key->keyCode == kUsageReturn || key->keyCode == kUsageKeypadEnter) view->insertText(zString("\n").get());
  }
}
