// sm-view: the viewer's renderer on the software Metal device in an SDL2
// window, fed by a synthetic desktop that moves, for a person to look at.
// A feeder thread writes into the frame buffer and marks what it changed, as
// a connection's thread does; a drag or the wheel moves the picture and
// ctrl+wheel zooms it about the pointer (CYSmViewInput).
//
//   sm-view                               a window until it is closed
//   sm-view --screenshot FILE --frames N  N frames fed in step with the
//                                         drawing, then the window's pixels
//                                         as a PNG, and exit

#include <SDL.h>
#include <png.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/screen/RFBFramebuffer.h"
#include "app/viewer-scene/CYGLFrameBufferLayer.h"
#include "platform/Metal/MTLTexture.h"
#include "platform/QuartzCore/CAMetalLayer.h"
#include "platform/QuartzCore/CAPresentationSink.h"
#include "platform/UIKitSDL/UISDLPointer.h"
#include "tests/viewer-scene/RendererTestSupport.h"
#include "tools/sm-view/CYSmViewInput.h"

namespace {

constexpr int64_t kDesktopWidth = 800, kDesktopHeight = 500;
constexpr int kWindowWidth = 640, kWindowHeight = 400;
constexpr int64_t kSquare = 64;

// Presented drawables go to the window's surface.
class SDLWindowSink final : public ZObject, public MCAPresentationSink {
 public:
  static constexpr char kClassName[] = "SDLWindowSink";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<SDLWindowSink, ZObject, MCAPresentationSink>(this, name); }

  explicit SDLWindowSink(SDL_Window* window) : m_window(window) {}

  void presentTexture(const MTLTexture* texture) override {
    const int64_t width = texture->width(), height = texture->height();
    m_pixels.resize(size_t(width * height));
    texture->getBytes(m_pixels.data(), width * 4, MTLRegionMake2D(0, 0, width, height), 0);
    // BGRA bytes are ARGB words on a little-endian machine.
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(m_pixels.data(), int(width), int(height), 32,
                                                              int(width * 4), SDL_PIXELFORMAT_ARGB8888);
    if (!picture) return;
    SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(picture, nullptr, SDL_GetWindowSurface(m_window), nullptr);
    SDL_FreeSurface(picture);
    SDL_UpdateWindowSurface(m_window);
  }

 private:
  SDL_Window* m_window;
  std::vector<uint32_t> m_pixels;
};

// The synthetic desktop: a fixed pattern, and a square that moves a step
// each frame and leaves a trail of its colours. Step n depends on n alone.
class SyntheticDesktop {
 public:
  explicit SyntheticDesktop(RFBFramebuffer* frameBuffer) : m_frameBuffer(frameBuffer) {}

  void paintBackground() {
    std::vector<uint32_t> row(static_cast<size_t>(kDesktopWidth));
    for (int64_t y = 0; y < kDesktopHeight; ++y) {
      for (int64_t x = 0; x < kDesktopWidth; ++x) {
        const uint32_t red = uint32_t(x * 255 / kDesktopWidth), green = uint32_t(y * 255 / kDesktopHeight);
        const uint32_t blue = ((x / 32 + y / 32) % 2) ? 0xC0 : 0x40;
        row[size_t(x)] = 0xFF000000u | (red << 16) | (green << 8) | blue;
      }
      m_frameBuffer->copyPixels32(row.data(), {0, y, kDesktopWidth, 1});
    }
    m_frameBuffer->addDirtyRect({0, 0, kDesktopWidth, kDesktopHeight});
  }

  void step(int64_t n) {
    const int64_t travelX = kDesktopWidth - kSquare, travelY = kDesktopHeight - kSquare;
    const int64_t x = bounce(n * 7, travelX), y = bounce(n * 5, travelY);
    const uint32_t colour = 0xFF000000u | uint32_t((n * 0x3D1F7Bu) & 0xFFFFFFu);
    const ZIntRect rect{x, y, kSquare, kSquare};
    m_frameBuffer->fillRect(&colour, rect);
    m_frameBuffer->addDirtyRect(rect);
  }

 private:
  // 0 to `travel` and back.
  static int64_t bounce(int64_t distance, int64_t travel) {
    const int64_t phase = distance % (2 * travel);
    return phase <= travel ? phase : 2 * travel - phase;
  }

  RFBFramebuffer* m_frameBuffer;
};

// The window's pixels as an RGBA PNG; an error message, or empty.
std::string writeScreenshot(SDL_Window* window, const std::string& path) {
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(SDL_GetWindowSurface(window), SDL_PIXELFORMAT_ABGR8888, 0);
  if (!rgba) return SDL_GetError();
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(rgba->w);
  png.height = png_uint_32(rgba->h);
  png.format = PNG_FORMAT_RGBA;
  const bool written = png_image_write_to_file(&png, path.c_str(), 0, rgba->pixels, rgba->pitch, nullptr) != 0;
  SDL_FreeSurface(rgba);
  return written ? std::string() : std::string(png.message);
}

}  // namespace

int main(int argc, char** argv) {
  std::string screenshot;
  int64_t frames = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--screenshot" && i + 1 < argc) {
      screenshot = argv[++i];
    } else if (argument == "--frames" && i + 1 < argc) {
      frames = std::strtoll(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: sm-view [--screenshot FILE --frames N]\n");
      return 2;
    }
  }
  if (!screenshot.empty() && frames <= 0) {
    std::fprintf(stderr, "sm-view: --screenshot needs --frames N with N > 0\n");
    return 2;
  }

  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "sm-view: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("sm-view", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWindowWidth, kWindowHeight, 0);
  if (!window || !SDL_GetWindowSurface(window)) {
    std::fprintf(stderr, "sm-view: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }

  int result = 0;
  {
    // The viewer tests' host does what the viewer's Metal view does with
    // its renderer; here it presents into the window.
    const ZSmartPtr<CYGLRenderer> renderer = renderer_test::rendererFromRegistry();
    const ZSmartPtr<renderer_test::ViewerHost> host =
        zNew<renderer_test::ViewerHost>(double(kWindowWidth), double(kWindowHeight), 1.0);
    host->view()->layer()->setPresentationSink(zNew<SDLWindowSink>(window).get());
    host->attachRenderer(renderer.get());

    const ZSmartPtr<RFBFramebuffer> frameBuffer = zNew<RFBFramebuffer>(0);
    frameBuffer->setPixelFormat(kZBitmapFormatBGRA32);
    if (frameBuffer->resize(kDesktopWidth, kDesktopHeight) != 0) {
      std::fprintf(stderr, "sm-view: no frame buffer\n");
      result = 1;
    } else {
      SyntheticDesktop desktop(frameBuffer.get());
      desktop.paintBackground();
      const ZSmartPtr<CYGLFrameBufferLayer> layer =
          renderer_test::showWholeFrameBuffer(renderer.get(), frameBuffer.get());

      if (!screenshot.empty()) {
        // In step with the drawing, so the picture is the same every run.
        for (int64_t n = 0; n < frames; ++n) {
          desktop.step(n);
          host->frame();
        }
        const std::string error = writeScreenshot(window, screenshot);
        if (!error.empty()) {
          std::fprintf(stderr, "sm-view: %s: %s\n", screenshot.c_str(), error.c_str());
          result = 1;
        }
      } else {
        std::atomic<bool> running{true};
        std::thread feeder([&] {
          for (int64_t n = 0; running.load(); ++n) {
            desktop.step(n);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
          }
        });
        int width = 0, height = 0, pixelWidth = 0, pixelHeight = 0;
        SDL_GetWindowSize(window, &width, &height);
        SDL_GetWindowSizeInPixels(window, &pixelWidth, &pixelHeight);
        CYSmViewInput input(renderer.get(), uiSDLWindowScale({width, height}, {pixelWidth, pixelHeight}, 1.0));
        for (bool open = true; open;) {
          SDL_Event event;
          while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) open = false;
            input.handle(event, uint16_t(SDL_GetModState()));
          }
          host->frame();
          SDL_Delay(16);
        }
        running = false;
        feeder.join();
      }
    }
    renderer->clean();
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return result;
}
