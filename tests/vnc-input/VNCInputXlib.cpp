// The Xlib side of the input tests, kept apart so that Xlib's macros meet no
// other header.

// Xlib's macros (None, Bool, Status...) come last.
#include "tests/vnc-input/VNCInputTestSupport.h"

#include <poll.h>

#include <chrono>

#include <X11/Xlib.h>

namespace vnc_input_test {

bool anyKeyDown(const std::string& display) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return true;
  char keys[32] = {};
  XQueryKeymap(connection, keys);
  XCloseDisplay(connection);
  for (char byte : keys) {
    if (byte) return true;
  }
  return false;
}

int64_t keysymAtKeycode(const std::string& display, int64_t keycode) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return -1;
  int perKeycode = 0;
  KeySym* keysyms = XGetKeyboardMapping(connection, static_cast<KeyCode>(keycode), 1, &perKeycode);
  const int64_t keysym = keysyms && perKeycode > 0 ? static_cast<int64_t>(keysyms[0]) : -1;
  if (keysyms) XFree(keysyms);
  XCloseDisplay(connection);
  return keysym;
}

ButtonWatch::~ButtonWatch() {
  if (m_display) XCloseDisplay(static_cast<Display*>(m_display));
}

bool ButtonWatch::start(const std::string& display) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return false;
  m_display = connection;
  const int screen = DefaultScreen(connection);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.event_mask = ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
  m_window = XCreateWindow(connection, RootWindow(connection, screen), 0, 0, DisplayWidth(connection, screen),
                           DisplayHeight(connection, screen), 0, CopyFromParent, InputOnly, CopyFromParent,
                           CWOverrideRedirect | CWEventMask, &attributes);
  XMapRaised(connection, m_window);
  XFlush(connection);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    XEvent event;
    if (XCheckTypedWindowEvent(connection, m_window, MapNotify, &event)) {
      XSync(connection, False);
      return true;
    }
    pollfd wait{ConnectionNumber(connection), POLLIN, 0};
    poll(&wait, 1, 20);
  }
  return false;
}

std::optional<ButtonWatch::Button> ButtonWatch::next(double seconds) {
  Display* connection = static_cast<Display*>(m_display);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    XEvent event;
    if (XCheckWindowEvent(connection, m_window, ButtonPressMask | ButtonReleaseMask, &event)) {
      return Button{event.type == ButtonPress, event.xbutton.button, event.xbutton.x, event.xbutton.y,
                    event.xbutton.time};
    }
    pollfd wait{ConnectionNumber(connection), POLLIN, 0};
    poll(&wait, 1, 20);
  }
  return std::nullopt;
}

}  // namespace vnc_input_test
