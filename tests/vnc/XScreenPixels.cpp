#include "tests/vnc/XScreenPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vnc_test {

std::vector<uint32_t> paintAndReadRoot(const std::string& display, int width, int height) {
  std::vector<uint32_t> pixels;
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return pixels;
  const Window root = DefaultRootWindow(x);
  GC gc = XCreateGC(x, root, 0, nullptr);
  const unsigned long colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFEDCBA, 0xFFFFFF};
  for (int band = 0; band < 6; ++band) {
    XSetForeground(x, gc, colours[band]);
    XFillRectangle(x, root, gc, band * width / 6, 0, width / 6 + 1, height);
  }
  XSetForeground(x, gc, 0x808080);
  XFillRectangle(x, root, gc, 100, 100, 300, 200);
  XSync(x, False);
  XImage* image = XGetImage(x, root, 0, 0, width, height, AllPlanes, ZPixmap);
  if (image) {
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column)
        pixels.push_back(static_cast<uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF);
    XDestroyImage(image);
  }
  XFreeGC(x, gc);
  XCloseDisplay(x);
  return pixels;
}

}  // namespace vnc_test
