#pragma once
// The engine's server-message step on a hostile server's bytes, shared by
// the server-message and update targets: an engine over a real frame-buffer
// layer (64 × 48 after a ServerInit the harness writes), a delegate that
// resizes the frame buffer as the session does, and the message step run
// until it fails. Whatever arrives, every step ends with a result code,
// nothing is read or written outside a buffer (the sanitizers watch), and
// the same bytes cut into other read sizes give the same codes and picture.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzWire.h"
#include "app/screen/CYPLayer.h"
#include "app/vnc/MRFBClientDelegate.h"
#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBNetworkSource.h"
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

// bitsPerPixel 8, 16 or 32.
inline Outcome run(int bitsPerPixel, const std::string& messages, uint64_t seed) {
  std::string wire;
  const uint8_t init[24] = {0, 64, 0, 48, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0};
  wire.append(reinterpret_cast<const char*>(init), sizeof init);
  wire += messages;
  ZSmartPtr<ScriptedInputStream> input = ScriptedInputStream::create(fuzzPiecesOf(wire, seed, 64));
  input->setTimeout(1);
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<HeadlessLayer> layer = vnc_test::frameBufferLayer();
  ZSmartPtr<HeadlessRenderer> renderer(new HeadlessRenderer());
  ZSmartPtr<RFBClient> client(new RFBClient(3, 2, layer->frameBuffer().get(), layer.get(), renderer.get(), nullptr));
  client->attachStreams(input.get(), output.get());
  ZSmartPtr<Delegate> delegate(new Delegate(layer.get(), renderer.get()));
  client->setDelegate(delegate.get());
  Outcome outcome;
  bool select = false;
  check(client->readServerInit(&select, nullptr, nullptr) == 0);
  check(client->setPixelFormat(bitsPerPixel) == 0);
  client->applyFramebufferPixelFormat(bitsPerPixel);
  // The picture is compared whole: it starts black, not uninitialised.
  const uint32_t black = 0;
  layer->frameBuffer()->fillRect(&black, {0, 0, 64, 48});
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
  const int64_t rowBytes = size.width * (bitsPerPixel == 16 ? 2 : 4);
  for (int64_t y = 0; y < size.height; ++y) {
    const uint8_t* row = bitmap->rowPointer(y);
    outcome.picture.insert(outcome.picture.end(), row, row + rowBytes);
  }
  outcome.reports = delegate->reports;
  client->setDelegate(nullptr);
  client->stop();
  return outcome;
}

// Input: byte 0 picks the pixel size (low two bits: 8, 16, 32, 32); bytes
// 1-8 seed the read sizes; then what the server sends after ServerInit,
// behind `prefix`.
inline int fuzzOne(const uint8_t* data, size_t size, const std::string& prefix) {
  if (size < 9) return 0;
  static constexpr int kBits[] = {8, 16, 32, 32};
  const int bits = kBits[data[0] & 3];
  const uint64_t seed = fuzzSeedOf(data + 1);
  const std::string messages = prefix + std::string(reinterpret_cast<const char*>(data) + 9, size - 9);
  const Outcome first = run(bits, messages, seed);
  const Outcome second = run(bits, messages, ~seed);
  check(first == second);
  return 0;
}

}  // namespace fuzz_rfb
