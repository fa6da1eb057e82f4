// The desktop window host in a real X server started by the test: the
// calyra program's command line and window, and the host in this process
// with a window of the toolkit's, driven by XTest as a person would, its
// pixels compared with the toolkit's own drawing, and the clipboard both
// ways with another X client.

#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZStringUTF8.h"
#include "platform/Foundation/ZMainLoop.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIPasteboard.h"
#include "platform/UIKit/UIPresentedPicture.h"
#include "platform/UIKit/UISceneHost.h"
#include "platform/UIKit/UIScreen.h"
#include "platform/UIKit/UIScrollView.h"
#include "platform/UIKit/UITextField.h"
#include "platform/UIKit/UITransitionCoordinator.h"
#include "platform/UIKit/UIViewController.h"
#include "platform/UIKit/UIViewRenderer.h"
#include "platform/UIKit/UIWindow.h"
#include "platform/UIKitSDL/UISDLHost.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/XHelper.h"

// Last: Xlib's macros would change what the headers above declare.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;

// An Xvfb for the whole program: the shared one at 96 dots per inch (scale
// 1), and a large one at 192 (scale 2).
class XServer {
 public:
  static XServer& shared() {
    static XServer server("1280x1024x24", "96");
    return server;
  }
  static XServer& doubleScale() {
    static XServer server("2560x1600x24", "192");
    return server;
  }
  bool ready() const { return m_display >= 0; }
  std::string name() const { return ":" + std::to_string(m_display); }

 private:
  XServer(const std::string& screen, const std::string& dpi) {
    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty() || !ensureX11SocketFolder()) return;
    const fs::path log =
        fs::temp_directory_path() / ("calyra-sdlhost-xvfb-" + dpi + "-" + std::to_string(getpid()) + ".log");
    for (int attempt = 0; attempt < 5 && m_display < 0; ++attempt) {
      const int candidate = freeXDisplay();
      if (candidate < 0) return;
      if (!m_server.start(
              {xvfb, ":" + std::to_string(candidate), "-screen", "0", screen, "-dpi", dpi, "-nolisten", "tcp"},
              log.string()))
        continue;
      for (int i = 0; i < 1000 && m_server.running() && !abstractXSocketTaken(candidate); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (abstractXSocketTaken(candidate) && m_server.running()) m_display = candidate;
    }
  }

  PeerProcess m_server;
  int m_display = -1;
};

// The environment of a calyra of its own: the test's display, its own
// folders, the sealed-file keychain, no leak report for SDL's D-Bus use.
std::map<std::string, std::string> programEnvironment(const fs::path& home, const XServer& server = XServer::shared()) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {{"DISPLAY", server.name()},
          {"HOME", home.string()},
          {"XDG_CONFIG_HOME", (home / "config").string()},
          {"XDG_DATA_HOME", (home / "data").string()},
          {"XDG_CACHE_HOME", (home / "cache").string()},
          {"XDG_RUNTIME_DIR", (home / "run").string()},
          {"CALYRA_KEYCHAIN", "file"},
          {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}};
}

fs::path freshHome(const std::string& name) {
  const fs::path home = fs::temp_directory_path() / ("calyra-sdlhost-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(home);
  for (const char* sub : {"config", "data", "cache", "run"}) fs::create_directories(home / sub);
  fs::permissions(home / "run", fs::perms::owner_all);
  return home;
}

struct CommandLineCase {
  std::string name;
  std::vector<std::string> arguments;
  bool withDisplay;
  int status;
  std::string output;
};

class SDLHostCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(SDLHostCommandLine, ExitsWithItsStatusAndMessage) {
  const CommandLineCase& c = GetParam();
  std::map<std::string, std::string> variables = programEnvironment(freshHome("cli"));
  if (!c.withDisplay) {
    variables["DISPLAY"] = "";
    variables["WAYLAND_DISPLAY"] = "";
  }
  ProgramRun run(CALYRA_PROGRAM, c.arguments, variables);
  ASSERT_TRUE(run.started());
  EXPECT_TRUE(run.waitForOutput(c.output, 60)) << run.output();
  EXPECT_EQ(run.waitForExit(60), c.status) << run.output();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SDLHostCommandLine,
    ::testing::Values(CommandLineCase{"Help", {"--help"}, false, 0, "usage: calyra"},
                      CommandLineCase{"Version", {"--version"}, false, 0, "Calyra "},
                      CommandLineCase{"UnknownOption", {"--bogus"}, false, 2, "unknown option --bogus\nusage: calyra"},
                      CommandLineCase{"NotALink", {"not a link"}, false, 2, "not a link: not a link\nusage: calyra"},
                      CommandLineCase{"NoDisplay", {}, false, 1, "no display"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

// The top-level windows named Calyra on the display.
std::vector<Window> calyraWindows(Display* display) {
  std::vector<Window> found;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (std::strcmp(name, "Calyra") == 0) found.push_back(children[i]);
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

bool waitFor(const std::function<bool()>& condition, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(SDLHostProgram, OpensAPadSizedWindowAndEndsWhenItIsClosed) {
  if (!XServer::shared().ready()) GTEST_SKIP() << "no Xvfb";
  Display* display = XOpenDisplay(XServer::shared().name().c_str());
  ASSERT_NE(display, nullptr);
  ProgramRun run(CALYRA_PROGRAM, {}, programEnvironment(freshHome("program")));
  ASSERT_TRUE(run.started());
  std::vector<Window> windows;
  ASSERT_TRUE(waitFor([&] { return !(windows = calyraWindows(display)).empty(); }, 120)) << run.output();
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(display, windows[0], &attributes));
  EXPECT_EQ(attributes.width, 1024);
  EXPECT_EQ(attributes.height, 768);
  // The window manager's close: the scene disconnects and, as the last,
  // ends the program.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = windows[0];
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, windows[0], False, NoEventMask, &close);
  XFlush(display);
  EXPECT_EQ(run.waitForExit(60), 0) << run.output();
  EXPECT_NE(run.output().find("sceneDidDisconnect"), std::string::npos) << run.output();
  XCloseDisplay(display);
}

TEST(SDLHostProgram, OnADisplayOfDoubleScaleTheWindowHasTwiceThePixels) {
  const XServer& server = XServer::doubleScale();
  if (!server.ready()) GTEST_SKIP() << "no Xvfb";
  Display* display = XOpenDisplay(server.name().c_str());
  ASSERT_NE(display, nullptr);
  ProgramRun run(CALYRA_PROGRAM, {}, programEnvironment(freshHome("hidpi"), server));
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.waitForOutput("the window is drawn.", 120)) << run.output();
  std::vector<Window> windows = calyraWindows(display);
  ASSERT_EQ(windows.size(), 1u);
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(display, windows[0], &attributes));
  EXPECT_EQ(attributes.width, 2048);
  EXPECT_EQ(attributes.height, 1536);
  run.terminate();
  EXPECT_EQ(run.waitForExit(60), 0) << run.output();
  XCloseDisplay(display);
}

// A view that records the touches it gets, in its own coordinates.
class RecordingView final : public UIView {
 public:
  static constexpr char kClassName[] = "RecordingView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RecordingView, UIView>(this, name); }
  explicit RecordingView(const ZRect& frame) : UIView(frame) {}

  void touchesBegan(const UITouchSet& touches, UIEvent*) override {
    for (UITouch* touch : touches) began.push_back({touch->locationInView(this), touch->type()});
  }
  struct Began {
    ZPoint point;
    UITouchType type;
  };
  std::vector<Began> began;
};

// A view that presents pictures of its own, as the Metal view does: a
// gradient whose every pixel differs from its neighbours.
class PresentingView final : public UIView, public MUIPresentsPicture {
 public:
  static constexpr char kClassName[] = "PresentingView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<PresentingView, UIView, MUIPresentsPicture>(this, name); }
  explicit PresentingView(const ZRect& frame) : UIView(frame) {}

  void present(uint8_t seed) {
    m_picture.width = int64_t(frame().width);
    m_picture.height = int64_t(frame().height);
    m_picture.bytes.clear();
    for (int64_t y = 0; y < m_picture.height; ++y) {
      for (int64_t x = 0; x < m_picture.width; ++x) {
        m_picture.bytes.insert(m_picture.bytes.end(), {uint8_t(x * 3 + seed), uint8_t(y * 5), uint8_t(x + y), 0xFF});
      }
    }
    ++m_count;
  }
  int64_t presentedPictureCount() const override { return m_count; }
  UIPresentedPicture presentedPicture() const override { return m_picture; }

 private:
  UIPresentedPicture m_picture;
  int64_t m_count = 0;
};

// A root screen that follows size transitions, recording their sizes.
class FollowingController final : public UIViewController, public MUIContentContainer {
 public:
  static constexpr char kClassName[] = "FollowingController";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<FollowingController, UIViewController, MUIContentContainer>(this, name);
  }
  void viewWillTransitionToSize(const ZSize& size, UIViewControllerTransitionCoordinator*) override {
    sizes.push_back(size);
  }
  std::vector<ZSize> sizes;
};

class SDLHostWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::shared().ready()) GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", XServer::shared().name().c_str(), 1);
    m_x = XOpenDisplay(XServer::shared().name().c_str());
    ASSERT_NE(m_x, nullptr);
    std::string reason;
    m_host = sharedHost();
    ASSERT_EQ(m_host->open(reason), 0) << reason;
    // As the host set them up, whatever an earlier test resized.
    static const UIHostSettings opened = UIHostSettings::current();
    UIHostSettings::setCurrent(opened);
    m_window = UIWindow::create(UIScreen::mainScreen()->bounds());
    m_controller = zNew<FollowingController>();
    m_window->setRootViewController(m_controller.get());
    m_controller->view()->setBackgroundColor(UIColor::create(0.9, 0.9, 0.95, 1).get());
    m_view = zNew<RecordingView>(ZRect{100, 120, 300, 200});
    m_view->setBackgroundColor(UIColor::create(0.2, 0.4, 0.8, 1).get());
    m_controller->view()->addSubview(m_view.get());
    m_window->makeKeyAndVisible();
    // What the application leaves to the toolkit, the host handles.
    UIApplication::sharedApplication()->setEventHandler([this](UIObject* event) {
      m_events.emplace_back(event);
      m_host->handleToolkitEvent(event);
    });
    ASSERT_TRUE(run([&] { return shown() && shown()->presentCount() > 0; }));
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(shown()->sdlWindow(), &info));
    m_xWindow = info.info.x11.window;
  }
  void TearDown() override {
    UIApplication::sharedApplication()->setEventHandler(nullptr);
    if (m_window) m_window->setRootViewController(nullptr);
    m_window = nullptr;
    // The desktop window goes with the toolkit's.
    if (m_host) run([] { return true; });
    if (m_x) XCloseDisplay(m_x);
  }

  UISDLWindow* shown() const { return m_host->windowFor(m_window.get()); }
  bool run(const std::function<bool()>& predicate, double seconds = 30) {
    return m_host->runUntil(m_scenes, predicate, seconds);
  }
  // The window's pixels from the X server, as cairo's native ARGB words.
  std::vector<uint32_t> xPixels(int width, int height) {
    XImage* image = XGetImage(m_x, m_xWindow, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    std::vector<uint32_t> pixels;
    if (!image) return pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y)) | 0xFF000000u);
    XDestroyImage(image);
    return pixels;
  }
  // The window's drawing by the toolkit at scale 1, as native ARGB words.
  std::vector<uint32_t> toolkitPixels(bool withPictures) {
    const ZSmartPtr<UIImage> image = ui_renderer::render(m_window.get(), 1, withPictures);
    std::vector<uint32_t> pixels;
    if (!image) return pixels;
    cairo_surface_t* surface = image->surface();
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) + y * stride);
      pixels.insert(pixels.end(), row, row + cairo_image_surface_get_width(surface));
    }
    return pixels;
  }
  // Where a window point lies on the screen.
  void moveTo(double x, double y) {
    Window child = 0;
    int rootX = 0, rootY = 0;
    XTranslateCoordinates(m_x, m_xWindow, DefaultRootWindow(m_x), int(x), int(y), &rootX, &rootY, &child);
    XTestFakeMotionEvent(m_x, -1, rootX, rootY, CurrentTime);
    XFlush(m_x);
  }

  // One host for the program, kept to its end: SDL unloads the display's
  // libraries when it closes, and what they keep would then read as leaks.
  static UISDLHost* sharedHost() {
    static UISDLHost* host = zNew<UISDLHost>().detach();
    return host;
  }

  UISDLHost* m_host = nullptr;
  UISceneHost m_scenes;
  Display* m_x = nullptr;
  Window m_xWindow = 0;
  ZSmartPtr<UIWindow> m_window;
  ZSmartPtr<FollowingController> m_controller;
  ZSmartPtr<RecordingView> m_view;
  std::vector<ZSmartPtr<UIObject>> m_events;
};

TEST_F(SDLHostWindow, ShowsTheToolkitsOwnDrawingPixelForPixel) {
  const int width = 1024, height = 768;
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(m_x, m_xWindow, &attributes));
  EXPECT_EQ(attributes.width, width);
  EXPECT_EQ(attributes.height, height);
  const std::vector<uint32_t> expected = toolkitPixels(false);
  ASSERT_EQ(expected.size(), size_t(width * height));
  EXPECT_TRUE(waitFor(
      [&] {
        run([] { return true; }, 0.1);
        return xPixels(width, height) == expected;
      },
      30))
      << "the window differs from the toolkit's drawing";
}

TEST_F(SDLHostWindow, WhereTheDrawingIsTranslucentTheWindowsBlackShowsThrough) {
  m_controller->view()->setBackgroundColor(UIColor::create(1, 0, 0, 0.5).get());
  const std::vector<uint32_t> drawing = toolkitPixels(false);
  const uint32_t translucent = drawing[size_t(10 * 1024 + 10)];
  ASSERT_LT(translucent >> 24, 0xFFu) << "a translucent pixel";
  // Its colour is premultiplied: over black it shows as it is.
  EXPECT_TRUE(waitFor(
      [&] {
        run([] { return true; }, 0.1);
        return xPixels(1024, 768)[size_t(10 * 1024 + 10)] == (translucent | 0xFF000000u);
      },
      30))
      << std::hex << xPixels(1024, 768)[size_t(10 * 1024 + 10)] << " for " << translucent;
}

TEST_F(SDLHostWindow, APresentedPictureIsShownInItsViewAndEachNewOneAgain) {
  const ZSmartPtr<PresentingView> view = zNew<PresentingView>(ZRect{40, 300, 320, 180});
  m_controller->view()->addSubview(view.get());
  view->present(0);
  ASSERT_TRUE(run([&] { return true; }));
  const std::vector<uint32_t> first = toolkitPixels(true);
  EXPECT_NE(first, toolkitPixels(false)) << "the picture is drawn over the view";
  EXPECT_EQ(first[size_t(300 * 1024 + 40)], 0xFF000000u) << "its first pixel";
  EXPECT_EQ(first[size_t(301 * 1024 + 42)], 0xFF030506u);
  EXPECT_TRUE(waitFor(
      [&] {
        run([] { return true; }, 0.1);
        return xPixels(1024, 768) == first;
      },
      30));
  // Only its count changes: the host shows the new picture too.
  const int64_t shown = this->shown()->presentCount();
  view->present(100);
  const std::vector<uint32_t> second = toolkitPixels(true);
  ASSERT_NE(first, second);
  ASSERT_TRUE(run([&] { return this->shown()->presentCount() > shown; }));
  EXPECT_EQ(xPixels(1024, 768), second);
}

TEST_F(SDLHostWindow, AClickIsAnIndirectPointerTouchAtItsPoint) {
  moveTo(150, 170);
  XTestFakeButtonEvent(m_x, 1, True, CurrentTime);
  XTestFakeButtonEvent(m_x, 1, False, CurrentTime);
  XFlush(m_x);
  ASSERT_TRUE(run([&] { return !m_view->began.empty(); }));
  EXPECT_EQ(m_view->began[0].point.x, 50);
  EXPECT_EQ(m_view->began[0].point.y, 50);
  EXPECT_EQ(m_view->began[0].type, kUITouchTypeIndirectPointer);
  EXPECT_TRUE(run([&] { return m_window->activeTouches().empty(); })) << "the release ends the touch";
}

TEST_F(SDLHostWindow, AKeyIsItsHIDUsageAndTheWheelScrollsVertically) {
  moveTo(200, 200);
  const KeyCode a = XKeysymToKeycode(m_x, XK_a);
  XTestFakeKeyEvent(m_x, a, True, CurrentTime);
  XTestFakeKeyEvent(m_x, a, False, CurrentTime);
  // Rolled away from the user: the remote side scrolls up.
  XTestFakeButtonEvent(m_x, 4, True, CurrentTime);
  XTestFakeButtonEvent(m_x, 4, False, CurrentTime);
  XFlush(m_x);
  const auto count = [&](ZClassName name) {
    return std::count_if(m_events.begin(), m_events.end(), [&](const auto& e) { return e->castTo(name); });
  };
  ASSERT_TRUE(
      run([&] { return count(UIPhysicalKeyEvent::kClassName) >= 2 && count(UIScrollWheelEvent::kClassName) >= 1; }));
  const auto* down = zCastBorrowed<UIPhysicalKeyEvent>(m_events[0].get());
  ASSERT_TRUE(down);
  EXPECT_TRUE(down->isKeyDown);
  EXPECT_EQ(down->keyCode, 0x04u);
  for (const auto& event : m_events) {
    if (const auto* wheel = zCastBorrowed<UIScrollWheelEvent>(event.get())) {
      EXPECT_GT(wheel->acceleratedDelta.x, 0) << "the application reads the vertical amount first";
      EXPECT_EQ(wheel->acceleratedDelta.y, 0);
    }
  }
}

TEST_F(SDLHostWindow, TypedTextAndBackspaceEditTheFocusedTextField) {
  const ZSmartPtr<UITextField> field = UITextField::create({40, 20, 300, 30});
  m_controller->view()->addSubview(field.get());
  ASSERT_TRUE(field->becomeFirstResponder());
  ASSERT_TRUE(run([] { return SDL_IsTextInputActive(); })) << "typing starts with the field's focus";
  const auto type = [&](KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(m_x, symbol);
    XTestFakeKeyEvent(m_x, code, True, CurrentTime);
    XTestFakeKeyEvent(m_x, code, False, CurrentTime);
  };
  type(XK_h);
  type(XK_i);
  type(XK_x);
  type(XK_BackSpace);
  XFlush(m_x);
  ASSERT_TRUE(run([&] { return zUTF8(field->text().get()) == "hi"; })) << zUTF8(field->text().get());
  field->resignFirstResponder();
  EXPECT_TRUE(run([] { return !SDL_IsTextInputActive(); })) << "and ends with it";
}

TEST_F(SDLHostWindow, TheWheelScrollsTheScrollViewUnderThePointer) {
  const ZSmartPtr<UIScrollView> list = UIScrollView::create({500, 100, 300, 400});
  list->setContentSize({300, 2000});
  m_controller->view()->addSubview(list.get());
  moveTo(600, 300);
  // Towards the user: the content moves up, the offset down.
  for (int step = 0; step < 3; ++step) {
    XTestFakeButtonEvent(m_x, 5, True, CurrentTime);
    XTestFakeButtonEvent(m_x, 5, False, CurrentTime);
  }
  XFlush(m_x);
  ASSERT_TRUE(run([&] { return list->contentOffset().y >= 120; })) << list->contentOffset().y;
  // Away from the user at the top: the content springs back to its edge.
  for (int step = 0; step < 6; ++step) {
    XTestFakeButtonEvent(m_x, 4, True, CurrentTime);
    XTestFakeButtonEvent(m_x, 4, False, CurrentTime);
  }
  XFlush(m_x);
  EXPECT_TRUE(run([&] { return list->contentOffset().y == 0 && !list->isScrollingByItself(); }))
      << list->contentOffset().y;
}

TEST_F(SDLHostWindow, AResizeIsTheWindowsNewSize) {
  XResizeWindow(m_x, m_xWindow, 800, 600);
  XFlush(m_x);
  ASSERT_TRUE(run([&] { return m_window->bounds().width == 800 && m_window->bounds().height == 600; }))
      << m_window->bounds().width << "x" << m_window->bounds().height;
  EXPECT_EQ(UIScreen::mainScreen()->bounds().width, 800);
  ASSERT_EQ(m_controller->sizes.size(), 1u) << "one size transition";
  EXPECT_EQ(m_controller->sizes[0].width, 800);
  EXPECT_EQ(m_controller->sizes[0].height, 600);
}

TEST_F(SDLHostWindow, TheClipboardGoesBothWaysWithTheXClipboard) {
  UIPasteboard::generalPasteboard()->setString(zString("from calyra").get());
  ASSERT_TRUE(run([] { return true; }));
  xhelper_test::Outcome got;
  std::atomic<bool> done{false};
  // The X client's request is answered by the host's turns.
  std::thread reader([&] {
    got = xhelper_test::run(XServer::shared().name(), {"selection", "get"}, 30);
    done = true;
    // Wakes the loop, which may be waiting with nothing to do.
    static int wake = 0;
    ZMainLoop::main()->perform(ZSelectorMethod<void()>::createPlatform(&wake, [] {}).get());
  });
  run([&] { return done.load(); }, 30);
  reader.join();
  EXPECT_EQ(got.status, 0) << got.errors;
  EXPECT_EQ(got.output.substr(0, 11), "from calyra");

  xhelper_test::Process owner;
  ASSERT_TRUE(owner.start(XServer::shared().name(), {"selection", "set", "from X"}));
  ASSERT_TRUE(run([] {
    const ZSmartPtr<ZString> text = UIPasteboard::generalPasteboard()->string();
    return text && zUTF8(text.get()) == "from X";
  }));
  owner.stop();
}

}  // namespace
