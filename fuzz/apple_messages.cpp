// What a hostile Apple server says of its screen, through the engine's
// readers and the session's handlers: display information and display
// configurations (the display list and the resize they ask for), cursor
// shapes and positions, the user's name and icon, the Apple state messages
// and drag data, one message after another until a step fails. Every step
// ends with a result code, nothing is read or written outside a buffer (the
// sanitizers watch), the frame buffer never leaves the caps, and every
// cursor and drag the session reports exists.
//
// Input: byte 0 picks the pixel format (low two bits: 8, 16, 32, 32 bits per
// pixel) and whether ServerInit carries the Apple capability block (bit 2);
// bytes 1-8 seed the read sizes; then what the server sends after
// ServerInit, as chunks (see FuzzDeflate.h), so that deflated cursors,
// icons and drag data inflate. A drag is under way, and the bytes "DRAG"
// stand for its number, which the session draws at random.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzDeflate.h"
#include "FuzzWire.h"
#include "app/connection/CYAppleDrag.h"
#include "app/connection/CYRemoteConnection.h"
#include "app/vnc/MRFBClientDelegate.h"
#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBConnection.h"
#include "foundation/ZLogger.h"
#include "foundation/ZStringUTF8.h"
#include "graphics2d/ZBitmap.h"
#include "tests/vnc/RFBEveryEncoding.h"
#include "tests/vnc/RFBSceneStandIns.h"
#include "tests/vnc/RFBTestSupport.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr int64_t kAffordableSide = 256;

bool withinCaps(int64_t width, int64_t height) {
  return width <= RFBClient::kLargestScreenSide && height <= RFBClient::kLargestScreenSide &&
         width * height <= RFBClient::kLargestScreenArea;
}

// A resize the fuzzer can afford (both sides at most 256) or one beyond the
// caps, which the session must refuse without allocating. Sizes between are
// legitimate and would only spend the run's memory.
bool worthResizing(int64_t width, int64_t height) {
  return (width <= kAffordableSide && height <= kAffordableSide) || !withinCaps(width, height);
}

// Hands the engine's calls on to the session, but for resizes that are
// legitimate and too large for the fuzzer.
class Forwarder final : public ZObject, public MRFBClientDelegate {
 public:
  static constexpr char kClassName[] = "FuzzAppleForwarder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Forwarder, ZObject, MRFBClientDelegate>(this, name); }

  explicit Forwarder(MRFBClientDelegate* session) : m_session(session) {}

  void framebufferDidUpdate(RFBClient* c, const ZIntRect& dirty, bool complete) override {
    m_session->framebufferDidUpdate(c, dirty, complete);
  }
  int32_t desktopSizeDidChange(RFBClient* c, int64_t width, int64_t height, int64_t scaledWidth,
                               int64_t scaledHeight) override {
    if (!worthResizing(width, height) || !worthResizing(scaledWidth, scaledHeight)) return -1;
    return m_session->desktopSizeDidChange(c, width, height, scaledWidth, scaledHeight);
  }
  void pointerPositionDidChange(RFBClient* c, int64_t x, int64_t y) override {
    m_session->pointerPositionDidChange(c, x, y);
  }
  void cursorShapeDidChange(RFBClient* c, ZBitmap* bitmap, int64_t x, int64_t y, bool rich) override {
    m_session->cursorShapeDidChange(c, bitmap, x, y, rich);
  }
  void displayConfigurationDidChange(RFBClient* c, int64_t width, int64_t height, ZArray* displays, int64_t scaledWidth,
                                     int64_t scaledHeight, bool extended, uint32_t currentDisplay) override {
    if (!worthResizing(width, height) || !worthResizing(scaledWidth, scaledHeight)) return;
    m_session->displayConfigurationDidChange(c, width, height, displays, scaledWidth, scaledHeight, extended,
                                             currentDisplay);
  }
  void userNameAndIconDidArrive(RFBClient* c, ZString* name, ZBitmap* icon) override {
    m_session->userNameAndIconDidArrive(c, name, icon);
  }
  void dragDataDidArrive(RFBClient* c, uint32_t value, ZData* data) override {
    m_session->dragDataDidArrive(c, value, data);
  }
  void remoteSessionDidClose(RFBClient* c) override { m_session->remoteSessionDidClose(c); }
  void appleStateNotice(RFBClient* c) override { m_session->appleStateNotice(c); }
  void displaySleepStateDidChange(RFBClient* c, bool asleep) override {
    m_session->displaySleepStateDidChange(c, asleep);
  }
  void cursorVisibilityDidChange(RFBClient* c, bool visible) override {
    m_session->cursorVisibilityDidChange(c, visible);
  }
  void screenLockStateDidChange(RFBClient* c, bool locked) override { m_session->screenLockStateDidChange(c, locked); }
  void dropDestinationDidArrive(RFBClient* c, ZString* folder) override {
    m_session->dropDestinationDidArrive(c, folder);
  }

 private:
  MRFBClientDelegate* m_session;
};

// Checks what the session reports.
class Listener final : public ZObject {
 public:
  static constexpr char kClassName[] = "FuzzAppleListener";
  ZClassName className() const override { return kClassName; }
  void bind(RFBConnection* session) {
    session->didUpdateCursorBitmap().addMethod(this, &Listener::cursor);
    session->userNameAndIcon().addMethod(this, &Listener::user);
    session->dragDataReceived().addMethod(this, &Listener::drag);
  }

 private:
  void cursor(CYRemoteConnection*, ZBitmap* bitmap, ZIntPoint, double) {
    check(bitmap != nullptr);
    const ZIntSize size = bitmap->size();
    check(size.width > 0 && size.height > 0 && size.width <= 1024 && size.height <= 1024);
  }
  void user(MCYAppleRFBFeatures*, ZString* name, ZBitmap* icon) {
    check(name != nullptr);
    if (icon) check(icon->size().width <= 1024 && icon->size().height <= 1024);
  }
  void drag(MCYAppleRFBFeatures*, CYAppleDrag* drag) { check(drag != nullptr); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZLogger::shared()->setDefaultOutput(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  static constexpr int kBits[] = {8, 16, 32, 32};
  const int bits = kBits[data[0] & 3];
  // A settings record is costly to build; the session works on a copy of
  // the one.
  static const ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings("apple");
  ZSmartPtr<RFBConnection> session(new RFBConnection());
  // The engine's calls come from this thread, as the session's would.
  session->adoptCallingThreadAsSessionThread();
  session->setup(
      CYRemoteConnectionInitArgs::create(settings.get(), nullptr, nullptr, nullptr, nullptr, 0x1, nullptr).get());
  ZSmartPtr<HeadlessLayer> layer = vnc_test::frameBufferLayer();
  ZSmartPtr<HeadlessRenderer> renderer(new HeadlessRenderer());
  session->setRenderer(renderer.get());
  session->adoptSetUp(layer->frameBuffer().get(), layer.get());
  ZSmartPtr<Listener> listener(new Listener());
  listener->bind(session.get());
  ZSmartPtr<Forwarder> forwarder(new Forwarder(session.get()));

  std::string wire;
  const uint8_t init[24] = {0, 64, 0, 48, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0};
  wire.append(reinterpret_cast<const char*>(init), sizeof init);
  if (data[0] & 4) {
    // The Apple form: a zero byte, the flags word and the capability set
    // ahead of the name, every capability on.
    std::string name(2, '\0');
    name += std::string(4, '\0') + std::string(16, '\xFF') + "fuzz";
    wire[23] = static_cast<char>(name.size());
    wire += name;
  }
  FuzzDeflater deflater;
  std::string messages = deflater.wireOf(data + 9, size - 9);
  const auto drag = static_cast<uint32_t>(session->dragObject()->begin());
  const std::string number{static_cast<char>(drag >> 24), static_cast<char>(drag >> 16), static_cast<char>(drag >> 8),
                           static_cast<char>(drag)};
  for (size_t at = messages.find("DRAG"); at != std::string::npos; at = messages.find("DRAG", at + 4))
    messages.replace(at, 4, number);
  wire += messages;
  ZSmartPtr<ScriptedInputStream> input = ScriptedInputStream::create(fuzzPiecesOf(wire, fuzzSeedOf(data + 1), 64));
  input->setTimeout(1);
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<RFBClient> client(new RFBClient(kZBitmapFormatRGB565, kZBitmapFormatBGRA32, layer->frameBuffer().get(),
                                            layer.get(), renderer.get(), settings.get()));
  client->attachStreams(input.get(), output.get());
  client->setDelegate(forwarder.get());
  bool select = false;
  check(client->readServerInit(&select, nullptr, nullptr) == 0);
  check(client->setPixelFormat(bits) == 0);
  check(client->setEncodings(vnc_test::everyEncoding().get(), true) == 0);
  client->applyFramebufferPixelFormat(bits);
  for (int i = 0; i < 64; ++i) {
    const int32_t result = client->readServerMessage(nullptr, nullptr);
    check(result <= 0);
    if (result != 0) break;
  }
  const ZIntSize frame = layer->frameBuffer()->bitmapSize();
  check(withinCaps(frame.width, frame.height));
  client->setDelegate(nullptr);
  client->stop();
  session->disconnectCallbacks();
  return 0;
}
