#pragma once
// The engine's server-message step on a hostile server's bytes, shared by
// the server-message and update targets: an engine over a real frame-buffer
// layer (of the input's size, after a ServerInit the harness writes) in any
// of the pixel formats a session asks for, a delegate that resizes the frame
// buffer as the session does, and the message step run until it fails. The
// wire comes in chunks, some deflated here (see FuzzDeflate.h), so the
// compressed encodings reach their decoding. Whatever arrives, every step
// ends with a result code, nothing is read or written outside a buffer (the
// sanitizers watch), and the same bytes cut into other read sizes give the
// same codes and picture.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzDeflate.h"
#include "FuzzWire.h"
#include "app/screen/CYPLayer.h"
#include "app/vnc/MRFBClientDelegate.h"
#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBNetworkSource.h"
#include "tests/vnc/RFBEveryEncoding.h"
#include "tests/vnc/RFBSceneStandIns.h"

namespace fuzz_rfb {

inline void check(bool condition) {
  if (!condition) std::abort();
}

// Resizes as the session does, up to a size the fuzzer can afford; takes
// part of an extended-clipboard payload itself, as a handler may.
class Delegate : public ZObject, public MRFBClientDelegate {
 public:
  static constexpr char kClassName[] = "FuzzRFBDelegate";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Delegate, ZObject, MRFBClientDelegate>(this, name); }

  Delegate(CYPLayer* layer, HeadlessRenderer* renderer) : m_layer(layer), m_renderer(renderer) {}

  int32_t desktopSizeDidChange(RFBClient*, int64_t width, int64_t height, int64_t, int64_t) override {
    if (width > 256 || height > 256) return -1;
    ZSmartPtr<RFBFramebuffer> frameBuffer = zCast<MCYPFrameBufferLayer>(m_layer.get())->frameBuffer();
    CYPLayerLock lock(m_layer.get());
    m_renderer->setDesktopRect({0, 0, width, height});
    const int32_t result = frameBuffer->resize(width, height);
    // A resized bitmap starts uninitialised; the picture is compared whole.
    const uint32_t black = 0;
    frameBuffer->fillRect(&black, {0, 0, width, height});
    return result;
  }
  int32_t extendedClipboardDidArrive(RFBClient*, uint32_t flags, RFBNetworkSource* source,
                                     uint32_t payloadLength) override {
    std::string bytes(std::min<uint32_t>(payloadLength, flags & 0xFF), '\0');
    return source->readExactly(bytes.data(), bytes.size());
  }
  void framebufferDidUpdate(RFBClient*, const ZIntRect& dirty, bool complete) override { ++reports; }

  int reports = 0;

 private:
  ZSmartPtr<CYPLayer> m_layer;
  ZSmartPtr<HeadlessRenderer> m_renderer;
};

struct Outcome {
  std::vector<int32_t> results;
  std::vector<uint8_t> picture;
  int reports = 0;
  bool operator==(const Outcome&) const = default;
};

// The session's side of the run: the frame buffer's size and the pixel
// format the client asks for.
struct Setup {
  int64_t width = 64;
  int64_t height = 48;
  int bitsPerPixel = 32;
  // The frame buffer's format for 16 bits (555 or 565) and for 32 (red or
  // blue in the low byte), as a session chooses them.
  int32_t choice16 = kZBitmapFormatRGB565;
  int32_t choice32 = kZBitmapFormatBGRA32;
  // The server says it is an Apple server (version 3.889) before ServerInit.
  bool apple = false;
  // Every encoding announced, the Apple display and user ones too, as a
  // session does; without, the engine's refusals of what it never asked for.
  bool announce = true;
};

inline Outcome run(const Setup& setup, const std::string& messages, uint64_t seed) {
  std::string wire = setup.apple ? "RFB 003.889\n" : "RFB 003.008\n";
  uint8_t init[24] = {0, 0, 0, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0};
  init[0] = static_cast<uint8_t>(setup.width >> 8);
  init[1] = static_cast<uint8_t>(setup.width);
  init[2] = static_cast<uint8_t>(setup.height >> 8);
  init[3] = static_cast<uint8_t>(setup.height);
  wire.append(reinterpret_cast<const char*>(init), sizeof init);
  wire += messages;
  ZSmartPtr<ScriptedInputStream> input = ScriptedInputStream::create(fuzzPiecesOf(wire, seed, 64));
  input->setTimeout(1);
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<HeadlessLayer> layer = vnc_test::frameBufferLayer();
  ZSmartPtr<HeadlessRenderer> renderer(new HeadlessRenderer());
  ZSmartPtr<RFBClient> client(
      new RFBClient(setup.choice16, setup.choice32, layer->frameBuffer().get(), layer.get(), renderer.get(), nullptr));
  client->attachStreams(input.get(), output.get());
  ZSmartPtr<Delegate> delegate(new Delegate(layer.get(), renderer.get()));
  client->setDelegate(delegate.get());
  Outcome outcome;
  bool select = false;
  check(client->readProtocolVersion(nullptr) == 0);
  check(client->readServerInit(&select, nullptr, nullptr) == 0);
  check(client->setPixelFormat(setup.bitsPerPixel) == 0);
  if (setup.announce) check(client->setEncodings(vnc_test::everyEncoding().get(), true) == 0);
  client->applyFramebufferPixelFormat(setup.bitsPerPixel);
  // The picture is compared whole: it starts black, not uninitialised.
  const uint32_t black = 0;
  layer->frameBuffer()->fillRect(&black, {0, 0, setup.width, setup.height});
  for (int i = 0; i < 64; ++i) {
    bool isUpdate = false;
    const int32_t result = client->readServerMessage(&isUpdate, nullptr);
    outcome.results.push_back(result);
    check(result <= 0);
    if (result != 0) break;
  }
  RFBFramebuffer* frameBuffer = layer->frameBuffer().get();
  const ZIntSize size = frameBuffer->bitmapSize();
  check(size.width <= 256 && size.height <= 256);
  ZBitmap* bitmap = frameBuffer->bitmap();
  const int64_t rowBytes = size.width * zBitmapBytesPerPixel(frameBuffer->pixelFormat());
  for (int64_t y = 0; y < size.height; ++y) {
    const uint8_t* row = bitmap->rowPointer(y);
    outcome.picture.insert(outcome.picture.end(), row, row + rowBytes);
  }
  outcome.reports = delegate->reports;
  client->setDelegate(nullptr);
  client->stop();
  return outcome;
}

// Input: byte 0 picks the pixel format (low two bits: 8, 16, 32, 32 bits
// per pixel; bit 2 the 555 frame buffer for 16 bits, bit 3 red in the low
// byte for 32; bit 4 an Apple server; bit 5 nothing announced); bytes 1 and 2 the frame buffer's width and height less
// one, modulo 128; bytes 3-10 seed the read sizes; then what the server sends after ServerInit, behind `prefix`, as
// chunks (see FuzzDeflate.h).
inline int fuzzOne(const uint8_t* data, size_t size, const std::string& prefix) {
  if (size < 11) return 0;
  static constexpr int kBits[] = {8, 16, 32, 32};
  Setup setup;
  setup.bitsPerPixel = kBits[data[0] & 3];
  setup.choice16 = data[0] & 4 ? kZBitmapFormatRGB555 : kZBitmapFormatRGB565;
  setup.choice32 = data[0] & 8 ? kZBitmapFormatRGBA32 : kZBitmapFormatBGRA32;
  setup.apple = (data[0] & 0x10) != 0;
  setup.announce = (data[0] & 0x20) == 0;
  setup.width = 1 + data[1] % 128;
  setup.height = 1 + data[2] % 128;
  const uint64_t seed = fuzzSeedOf(data + 3);
  FuzzDeflater deflater;
  const std::string messages = prefix + deflater.wireOf(data + 11, size - 11);
  const Outcome first = run(setup, messages, seed);
  const Outcome second = run(setup, messages, ~seed);
  check(first == second);
  return 0;
}

}  // namespace fuzz_rfb
