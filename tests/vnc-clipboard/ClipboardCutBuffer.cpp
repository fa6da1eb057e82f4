// The Xlib side of the clipboard tests, kept apart so that Xlib's macros meet
// no other header.

// Xlib's macros (None, Bool, Status...) come last.
#include "tests/vnc-clipboard/ClipboardTestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace clipboard_test {

bool readCutBuffer(const std::string& display, std::string* bytes, std::string* type) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return false;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(connection, DefaultRootWindow(connection), XA_CUT_BUFFER0, 0, 1 << 20, False,
                                        AnyPropertyType, &actual, &format, &count, &left, &data);
  const bool found = status == Success && actual != 0 && format == 8;
  if (found) {
    bytes->assign(reinterpret_cast<const char*>(data), count);
    char* name = XGetAtomName(connection, actual);
    *type = name ? name : "";
    if (name) XFree(name);
  }
  if (data) XFree(data);
  XCloseDisplay(connection);
  return found;
}

bool writeCutBuffer(const std::string& display, const std::string& utf8) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return false;
  XChangeProperty(connection, DefaultRootWindow(connection), XA_CUT_BUFFER0,
                  XInternAtom(connection, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  XCloseDisplay(connection);
  return true;
}

bool pointerPosition(const std::string& display, int* x, int* y) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return false;
  Window root = 0, child = 0;
  int windowX = 0, windowY = 0;
  unsigned int mask = 0;
  const bool found =
      XQueryPointer(connection, DefaultRootWindow(connection), &root, &child, x, y, &windowX, &windowY, &mask);
  XCloseDisplay(connection);
  return found;
}

}  // namespace clipboard_test
