// xhelper: what the tests need done on an X display, through Xlib alone, so
// that what a VNC client shows can be compared with the X server's own
// pixels. The display is the one in DISPLAY, or the one after -d.
//
//   pattern SEED            the test pattern as the root window's background
//   snap [FILE]             the root window as raw BGRX rows, top row first
//   cursor                  the current cursor image as one JSON line
//   blankcursor             an invisible cursor on the root window
//   fontcursor SHAPE        the cursor font's shape SHAPE on the root window
//   warp X Y                the pointer to (X, Y)
//   events                  input on a full-screen focused window, JSON lines
//   selection get           the CLIPBOARD text on standard output
//   selection set TEXT      owns CLIPBOARD with TEXT until another client takes it
//   bell                    rings the bell
//   copyarea N [X Y W H]    scrolls the area (the whole screen) up by N rows
//   workload NAME SEED      draws frame 0, then one frame per line read,
//                           answering each with its number once drawn
//
// Exit status 0 on success, 1 on a failure (with a line on standard error),
// 2 for a usage error.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tests/xhelper/XHelperPictures.h"

namespace {

using xhelper::Picture;
using xhelper::Random;

int fail(const std::string& message) {
  std::fprintf(stderr, "xhelper: %s\n", message.c_str());
  return 1;
}

int usage() {
  std::fprintf(stderr,
               "usage: xhelper [-d DISPLAY] pattern SEED | snap [FILE] | cursor | blankcursor | fontcursor SHAPE |\n"
               "       warp X Y | events | selection get | selection set TEXT | bell | copyarea N [X Y W H] |\n"
               "       workload NAME SEED\n");
  return 2;
}

bool parseInt(const char* text, long* value) {
  char* end = nullptr;
  *value = std::strtol(text, &end, 10);
  return end != text && *end == '\0';
}

struct Target {  // the display and its root window
  Display* display = nullptr;
  Window root = 0;
  Visual* visual = nullptr;
  int width = 0;
  int height = 0;
  int depth = 0;
};

// The pictures are 0x00RRGGBB words: only a 24-bit true-colour screen with
// that layout shows them without conversion.
bool hasPlainTrueColor(const Target& screen) {
  return screen.depth == 24 && screen.visual->c_class == TrueColor && screen.visual->red_mask == 0xFF0000 &&
         screen.visual->green_mask == 0x00FF00 && screen.visual->blue_mask == 0x0000FF;
}

XImage* imageOf(const Target& screen, const Picture& picture) {
  const size_t bytes = picture.pixels.size() * 4;
  char* data = static_cast<char*>(std::malloc(bytes));
  if (!data) return nullptr;
  std::memcpy(data, picture.pixels.data(), bytes);
  XImage* image = XCreateImage(screen.display, screen.visual, 24, ZPixmap, 0, data, picture.width, picture.height, 32,
                               0);
  if (!image) {
    std::free(data);
    return nullptr;
  }
  // The words are in this machine's order.
  image->byte_order = LSBFirst;
  return image;
}

void putPicture(const Target& screen, Drawable target, const Picture& picture, int x, int y) {
  XImage* image = imageOf(screen, picture);
  if (!image) return;
  GC gc = XCreateGC(screen.display, target, 0, nullptr);
  XPutImage(screen.display, target, gc, image, 0, 0, x, y, picture.width, picture.height);
  XFreeGC(screen.display, gc);
  XDestroyImage(image);
}

int pattern(const Target& screen, uint64_t seed) {
  const Picture picture = xhelper::testPattern(screen.width, screen.height, seed);
  // As the background, the pattern outlives this client and comes back after
  // anything that exposes the root window.
  Pixmap pixmap = XCreatePixmap(screen.display, screen.root, screen.width, screen.height, 24);
  putPicture(screen, pixmap, picture, 0, 0);
  XSetWindowBackgroundPixmap(screen.display, screen.root, pixmap);
  XFreePixmap(screen.display, pixmap);
  XClearWindow(screen.display, screen.root);
  XSync(screen.display, False);
  return 0;
}

int snap(const Target& screen, const char* path) {
  XImage* image = XGetImage(screen.display, screen.root, 0, 0, screen.width, screen.height, AllPlanes, ZPixmap);
  if (!image) return fail("XGetImage failed");
  std::vector<uint8_t> rows(static_cast<size_t>(screen.width) * screen.height * 4);
  size_t at = 0;
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x, at += 4) {
      const unsigned long pixel = XGetPixel(image, x, y);
      rows[at] = static_cast<uint8_t>(pixel);
      rows[at + 1] = static_cast<uint8_t>(pixel >> 8);
      rows[at + 2] = static_cast<uint8_t>(pixel >> 16);
      rows[at + 3] = 0;
    }
  }
  XDestroyImage(image);
  FILE* out = path ? std::fopen(path, "wb") : stdout;
  if (!out) return fail(std::string("cannot write ") + path);
  const bool written = std::fwrite(rows.data(), 1, rows.size(), out) == rows.size();
  const bool closed = (path ? std::fclose(out) : std::fflush(out)) == 0;
  return written && closed ? 0 : fail("short write");
}

int cursor(const Target& screen) {
  int eventBase = 0, errorBase = 0;
  if (!XFixesQueryExtension(screen.display, &eventBase, &errorBase)) return fail("no XFIXES");
  XFixesCursorImage* image = XFixesGetCursorImage(screen.display);
  if (!image) return fail("XFixesGetCursorImage failed");
  std::printf("{\"width\":%d,\"height\":%d,\"xhot\":%d,\"yhot\":%d,\"x\":%d,\"y\":%d,\"argb\":\"", image->width,
              image->height, image->xhot, image->yhot, image->x, image->y);
  // Each pixel as eight hex digits AARRGGBB (the library hands out longs).
  for (int i = 0; i < image->width * image->height; ++i)
    std::printf("%08lx", static_cast<unsigned long>(image->pixels[i]) & 0xFFFFFFFFul);
  std::printf("\"}\n");
  XFree(image);
  return 0;
}

int blankCursor(const Target& screen) {
  const char nothing[1] = {0};
  Pixmap bitmap = XCreateBitmapFromData(screen.display, screen.root, nothing, 1, 1);
  XColor black{};
  Cursor blank = XCreatePixmapCursor(screen.display, bitmap, bitmap, &black, &black, 0, 0);
  // The window keeps the cursor after this client has gone.
  XDefineCursor(screen.display, screen.root, blank);
  XFreeCursor(screen.display, blank);
  XFreePixmap(screen.display, bitmap);
  XSync(screen.display, False);
  return 0;
}

int fontCursor(const Target& screen, unsigned shape) {
  Cursor cursor = XCreateFontCursor(screen.display, shape);
  if (!cursor) return fail("no such cursor shape");
  XDefineCursor(screen.display, screen.root, cursor);
  XFreeCursor(screen.display, cursor);
  XSync(screen.display, False);
  return 0;
}

int warp(const Target& screen, int x, int y) {
  XWarpPointer(screen.display, None, screen.root, 0, 0, 0, 0, x, y);
  XSync(screen.display, False);
  return 0;
}

// The text as a JSON string body.
std::string jsonEscaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

volatile sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

int events(const Target& screen) {
  std::setlocale(LC_ALL, "C.UTF-8");
  XSetLocaleModifiers("@im=none");
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = 0;
  attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                          ExposureMask | StructureNotifyMask;
  Window window = XCreateWindow(screen.display, screen.root, 0, 0, screen.width, screen.height, 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask,
                                &attributes);
  XMapRaised(screen.display, window);
  XIM method = XOpenIM(screen.display, nullptr, nullptr, nullptr);
  XIC context = method ? XCreateIC(method, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                                   window, XNFocusWindow, window, nullptr)
                       : nullptr;
  signal(SIGTERM, onSignal);
  signal(SIGINT, onSignal);
  bool ready = false;
  const int fd = ConnectionNumber(screen.display);
  while (!g_stop) {
    if (!XPending(screen.display)) {
      pollfd wait{fd, POLLIN, 0};
      poll(&wait, 1, 100);
      continue;
    }
    XEvent event;
    XNextEvent(screen.display, &event);
    if (XFilterEvent(&event, None)) continue;
    switch (event.type) {
      case MapNotify:
        if (!ready) {
          XSetInputFocus(screen.display, window, RevertToParent, CurrentTime);
          XSync(screen.display, False);
          std::printf("{\"type\":\"Ready\"}\n");
          ready = true;
        }
        break;
      case MappingNotify:
        // x11vnc gives a spare keycode a keysym the keyboard lacks just
        // before it types it; without the new mapping that key reads as
        // no symbol.
        XRefreshKeyboardMapping(&event.xmapping);
        break;
      case KeyPress:
      case KeyRelease: {
        char text[64] = {};
        KeySym keysym = NoSymbol;
        int length = 0;
        if (event.type == KeyPress && context) {
          Status status = 0;
          length = Xutf8LookupString(context, &event.xkey, text, sizeof text - 1, &keysym, &status);
          if (status != XLookupChars && status != XLookupBoth) length = 0;
          if (status != XLookupKeySym && status != XLookupBoth) keysym = XLookupKeysym(&event.xkey, 0);
        } else {
          length = XLookupString(&event.xkey, text, sizeof text - 1, &keysym, nullptr);
          // Release text would be Latin-1; only presses carry text.
          if (event.type == KeyRelease) length = 0;
        }
        const char* name = keysym != NoSymbol ? XKeysymToString(keysym) : nullptr;
        std::printf("{\"type\":\"%s\",\"keycode\":%u,\"keysym\":%lu,\"name\":\"%s\",\"text\":\"%s\",\"state\":%u}\n",
                    event.type == KeyPress ? "KeyPress" : "KeyRelease", event.xkey.keycode,
                    static_cast<unsigned long>(keysym), name ? name : "",
                    jsonEscaped(std::string(text, static_cast<size_t>(std::max(0, length)))).c_str(),
                    event.xkey.state);
        break;
      }
      case ButtonPress:
      case ButtonRelease:
        std::printf("{\"type\":\"%s\",\"button\":%u,\"x\":%d,\"y\":%d,\"state\":%u}\n",
                    event.type == ButtonPress ? "ButtonPress" : "ButtonRelease", event.xbutton.button,
                    event.xbutton.x, event.xbutton.y, event.xbutton.state);
        break;
      case MotionNotify:
        std::printf("{\"type\":\"Motion\",\"x\":%d,\"y\":%d,\"state\":%u}\n", event.xmotion.x, event.xmotion.y,
                    event.xmotion.state);
        break;
      default: break;
    }
    std::fflush(stdout);
  }
  if (context) XDestroyIC(context);
  if (method) XCloseIM(method);
  return 0;
}

// Waits up to the time for an event of the type on the window.
bool waitForEvent(Display* display, Window window, int type, XEvent* event, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (XCheckTypedWindowEvent(display, window, type, event)) return true;
    pollfd wait{ConnectionNumber(display), POLLIN, 0};
    poll(&wait, 1, 20);
  }
  return false;
}

int selectionGet(const Target& screen) {
  Display* display = screen.display;
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom property = XInternAtom(display, "XHELPER_SELECTION", False);
  if (XGetSelectionOwner(display, clipboard) == None) return fail("CLIPBOARD has no owner");
  Window window = XCreateSimpleWindow(display, screen.root, 0, 0, 1, 1, 0, 0, 0);
  for (Atom target : {XInternAtom(display, "UTF8_STRING", False), XA_STRING}) {
    XConvertSelection(display, clipboard, target, property, window, CurrentTime);
    XEvent event;
    if (!waitForEvent(display, window, SelectionNotify, &event, 5)) return fail("no answer from the CLIPBOARD owner");
    if (event.xselection.property == None) continue;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count, &left,
                       &data);
    if (type == XInternAtom(display, "INCR", False)) {
      if (data) XFree(data);
      return fail("incremental transfers are not read");
    }
    if (data && format == 8) std::fwrite(data, 1, count, stdout);
    if (data) XFree(data);
    return 0;
  }
  return fail("the CLIPBOARD owner has no text");
}

int selectionSet(const Target& screen, const std::string& text) {
  Display* display = screen.display;
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom targets = XInternAtom(display, "TARGETS", False);
  const Atom textAtom = XInternAtom(display, "TEXT", False);
  Window window = XCreateSimpleWindow(display, screen.root, 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, clipboard, window, CurrentTime);
  if (XGetSelectionOwner(display, clipboard) != window) return fail("could not own CLIPBOARD");
  std::printf("ready\n");
  std::fflush(stdout);
  signal(SIGTERM, onSignal);
  while (!g_stop) {
    if (!XPending(display)) {
      pollfd wait{ConnectionNumber(display), POLLIN, 0};
      poll(&wait, 1, 100);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionClear) return 0;
    if (event.type != SelectionRequest) continue;
    const XSelectionRequestEvent& request = event.xselectionrequest;
    XSelectionEvent answer{};
    answer.type = SelectionNotify;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    answer.time = request.time;
    answer.property = request.property != None ? request.property : request.target;
    if (request.target == targets) {
      const Atom offered[] = {targets, utf8, XA_STRING, textAtom};
      XChangeProperty(display, request.requestor, answer.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 4);
    } else if (request.target == utf8 || request.target == XA_STRING || request.target == textAtom) {
      XChangeProperty(display, request.requestor, answer.property, request.target == textAtom ? utf8 : request.target,
                      8, PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
    } else {
      answer.property = None;
    }
    XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&answer));
    XFlush(display);
  }
  return 0;
}

int bell(const Target& screen) {
  XBell(screen.display, 0);
  XSync(screen.display, False);
  return 0;
}

// Scrolls the area up by `rows` and paints the rows it uncovers with new
// text, as a terminal does.
void scrollUp(const Target& screen, int x, int y, int w, int h, int rows, Random* random) {
  GC gc = XCreateGC(screen.display, screen.root, 0, nullptr);
  XSetSubwindowMode(screen.display, gc, IncludeInferiors);
  XCopyArea(screen.display, screen.root, screen.root, gc, x, y + rows, w, h - rows, x, y);
  XFreeGC(screen.display, gc);
  Picture line(w, rows);
  for (int top = 0; top < rows; top += xhelper::kTextLineHeight) xhelper::drawTextLine(&line, top, random);
  putPicture(screen, screen.root, line, x, y + h - rows);
}

int copyArea(const Target& screen, int rows, int x, int y, int w, int h) {
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > screen.width || y + h > screen.height || rows <= 0 || rows >= h)
    return fail("area or row count outside the screen");
  Random random(static_cast<uint64_t>(rows));
  scrollUp(screen, x, y, w, h, rows, &random);
  XSync(screen.display, False);
  return 0;
}

// The benchmark's workloads: frame 0 and every later frame, from the seed.
class Workload {
 public:
  Workload(const Target& screen, const std::string& name, uint64_t seed)
      : m_screen(screen), m_name(name), m_seed(seed), m_random(seed) {}

  static bool known(const std::string& name) {
    return name == "desktop" || name == "scroll" || name == "photo" || name == "video" || name == "tiles";
  }

  void draw(int frame) {
    const int w = m_screen.width, h = m_screen.height;
    if (m_name == "desktop") {
      // A different desktop each frame: every frame repaints the screen.
      putPicture(m_screen, m_screen.root, xhelper::testPattern(w, h, m_seed + frame), 0, 0);
    } else if (m_name == "scroll") {
      if (frame == 0) {
        Picture page(w, h);
        for (int y = 0; y + xhelper::kTextLineHeight <= h; y += xhelper::kTextLineHeight)
          xhelper::drawTextLine(&page, y, &m_random);
        putPicture(m_screen, m_screen.root, page, 0, 0);
      } else {
        scrollUp(m_screen, 0, 0, w, h - h % xhelper::kTextLineHeight, xhelper::kTextLineHeight, &m_random);
      }
    } else if (m_name == "photo") {
      Picture photo(w, h);
      xhelper::drawPhoto(&photo, 0, 0, w, h, m_seed + frame, 0);
      putPicture(m_screen, m_screen.root, photo, 0, 0);
    } else if (m_name == "video") {
      if (frame == 0) putPicture(m_screen, m_screen.root, xhelper::testPattern(w, h, m_seed), 0, 0);
      const int vw = std::min(640, w), vh = std::min(360, h);
      Picture video(vw, vh);
      xhelper::drawPhoto(&video, 0, 0, vw, vh, m_seed, frame * 4);
      // Moving noise over a part of the picture.
      for (int i = 0; i < vw * vh / 8; ++i) {
        const int px = static_cast<int>(m_random.below(static_cast<uint32_t>(vw)));
        const int py = static_cast<int>(m_random.below(static_cast<uint32_t>(vh)));
        video.at(px, py) = static_cast<uint32_t>(m_random.next()) & 0xFFFFFF;
      }
      putPicture(m_screen, m_screen.root, video, (w - vw) / 2, (h - vh) / 2);
    } else {  // tiles
      constexpr int kTile = 64;
      constexpr int kColors[] = {2, 3, 4, 8, 16, 32, 64, 128, 200, 256};
      const int columns = (w + kTile - 1) / kTile, rows = (h + kTile - 1) / kTile;
      const int count = frame == 0 ? columns * rows : std::max(1, columns * rows / 8);
      for (int i = 0; i < count; ++i) {
        const int index = frame == 0 ? i : static_cast<int>(m_random.below(static_cast<uint32_t>(columns * rows)));
        Picture tile(kTile, kTile);
        xhelper::drawPaletteTile(&tile, 0, 0, kTile, kTile, kColors[m_random.below(10)], &m_random);
        putPicture(m_screen, m_screen.root, tile, (index % columns) * kTile, (index / columns) * kTile);
      }
    }
    XSync(m_screen.display, False);
  }

 private:
  const Target& m_screen;
  std::string m_name;
  uint64_t m_seed;
  Random m_random;
};

int workload(const Target& screen, const std::string& name, uint64_t seed) {
  if (!Workload::known(name)) return fail("unknown workload " + name + " (desktop, scroll, photo, video, tiles)");
  Workload frames(screen, name, seed);
  int frame = 0;
  frames.draw(frame);
  std::printf("%d\n", frame);
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    frames.draw(++frame);
    std::printf("%d\n", frame);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const char* displayName = nullptr;
  if (args.size() >= 2 && args[0] == "-d") {
    displayName = argv[2];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return usage();
  Target screen;
  screen.display = XOpenDisplay(displayName);
  if (!screen.display) return fail("cannot open the display");
  const int number = DefaultScreen(screen.display);
  screen.root = RootWindow(screen.display, number);
  screen.visual = DefaultVisual(screen.display, number);
  screen.width = DisplayWidth(screen.display, number);
  screen.height = DisplayHeight(screen.display, number);
  screen.depth = DefaultDepth(screen.display, number);
  // The screen size may have changed since the display was opened elsewhere.
  XWindowAttributes rootAttributes;
  if (XGetWindowAttributes(screen.display, screen.root, &rootAttributes)) {
    screen.width = rootAttributes.width;
    screen.height = rootAttributes.height;
  }

  const std::string& command = args[0];
  long a = 0, b = 0, c = 0, d = 0, e = 0;
  int result = 2;
  const bool drawing = command == "pattern" || command == "copyarea" || command == "workload";
  if (drawing && !hasPlainTrueColor(screen)) {
    result = fail("the screen is not 24-bit true colour with 0xRRGGBB pixels");
  } else if (command == "pattern" && args.size() == 2 && parseInt(args[1].c_str(), &a)) {
    result = pattern(screen, static_cast<uint64_t>(a));
  } else if (command == "snap" && args.size() <= 2) {
    result = snap(screen, args.size() == 2 ? args[1].c_str() : nullptr);
  } else if (command == "cursor" && args.size() == 1) {
    result = cursor(screen);
  } else if (command == "blankcursor" && args.size() == 1) {
    result = blankCursor(screen);
  } else if (command == "fontcursor" && args.size() == 2 && parseInt(args[1].c_str(), &a) && a >= 0 && a < 154) {
    result = fontCursor(screen, static_cast<unsigned>(a));
  } else if (command == "warp" && args.size() == 3 && parseInt(args[1].c_str(), &a) && parseInt(args[2].c_str(), &b)) {
    result = warp(screen, static_cast<int>(a), static_cast<int>(b));
  } else if (command == "events" && args.size() == 1) {
    result = events(screen);
  } else if (command == "selection" && args.size() == 2 && args[1] == "get") {
    result = selectionGet(screen);
  } else if (command == "selection" && args.size() == 3 && args[1] == "set") {
    result = selectionSet(screen, args[2]);
  } else if (command == "bell" && args.size() == 1) {
    result = bell(screen);
  } else if (command == "copyarea" && args.size() == 2 && parseInt(args[1].c_str(), &a)) {
    result = copyArea(screen, static_cast<int>(a), 0, 0, screen.width, screen.height);
  } else if (command == "copyarea" && args.size() == 6 && parseInt(args[1].c_str(), &a) &&
             parseInt(args[2].c_str(), &b) && parseInt(args[3].c_str(), &c) && parseInt(args[4].c_str(), &d) &&
             parseInt(args[5].c_str(), &e)) {
    result = copyArea(screen, static_cast<int>(a), static_cast<int>(b), static_cast<int>(c), static_cast<int>(d),
                      static_cast<int>(e));
  } else if (command == "workload" && args.size() == 3 && parseInt(args[2].c_str(), &a)) {
    result = workload(screen, args[1], static_cast<uint64_t>(a));
  } else {
    result = usage();
  }
  XCloseDisplay(screen.display);
  return result;
}
