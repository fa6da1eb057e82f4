#pragma once
// What the server-message tests share: a delegate that writes every call as
// one line of text, and an engine that has done a plain start with the
// scripted server, which then sends the test's messages.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/screen/CYPLayer.h"
#include "app/screen/RFBFramebuffer.h"
#include "app/vnc/MRFBClientDelegate.h"
#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBNetworkDest.h"
#include "app/vnc/RFBNetworkSource.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "graphics2d/ZBitmap.h"
#include "tests/fakerfb/FakeRFBMessages.h"
#include "tests/vnc/RFBEveryEncoding.h"
#include "tests/vnc/RFBTestSupport.h"

namespace vnc_test {

inline std::string textOf(const ZString* text) { return text ? text->utf8String() : "-"; }
inline std::string textOf(const ZData* data) {
  return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : "-";
}
inline std::string rectText(const ZIntRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// Every delegate call as a line. A size change resizes the frame buffer and
// the renderer's desktop as the session does.
class RecordingDelegate : public ZObject, public MRFBClientDelegate {
 public:
  static constexpr char kClassName[] = "RecordingDelegate";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<RecordingDelegate, ZObject, MRFBClientDelegate>(this, name);
  }

  RecordingDelegate(CYPLayer* layer, HeadlessRenderer* renderer) : m_layer(layer), m_renderer(renderer) {}

  std::vector<std::string> events;
  // How many payload bytes extendedClipboardDidArrive reads itself.
  uint32_t extendedBytesToRead = 0;
  std::string extendedRead;
  ZSmartPtr<ZArray> lastDisplays;
  ZSmartPtr<ZBitmap> lastIcon;

  void framebufferDidUpdate(RFBClient*, const ZIntRect& dirty, bool complete) override {
    events.push_back(std::string(complete ? "complete " : "progress ") + rectText(dirty));
  }
  int32_t desktopSizeDidChange(RFBClient*, int64_t width, int64_t height, int64_t scaledWidth,
                               int64_t scaledHeight) override {
    events.push_back("size " + std::to_string(width) + "x" + std::to_string(height) + " " +
                     std::to_string(scaledWidth) + "x" + std::to_string(scaledHeight));
    ZSmartPtr<RFBFramebuffer> frameBuffer = zCast<MCYPFrameBufferLayer>(m_layer.get())->frameBuffer();
    CYPLayerLock lock(m_layer.get());
    m_renderer->setDesktopRect({0, 0, width, height});
    return frameBuffer->resize(width, height);
  }
  void pointerPositionDidChange(RFBClient*, int64_t x, int64_t y) override {
    events.push_back("pointer " + std::to_string(x) + "," + std::to_string(y));
  }
  void displayConfigurationDidChange(RFBClient*, int64_t width, int64_t height, ZArray* displays, int64_t scaledWidth,
                                     int64_t scaledHeight, bool extended, uint32_t current) override {
    lastDisplays = ZSmartPtr<ZArray>(displays);
    events.push_back("displays " + std::to_string(width) + "x" + std::to_string(height) + " " +
                     std::to_string(scaledWidth) + "x" + std::to_string(scaledHeight) + (extended ? " ext " : " ") +
                     std::to_string(static_cast<int32_t>(current)) + " n" + std::to_string(displays->count()));
  }
  void userNameAndIconDidArrive(RFBClient*, ZString* name, ZBitmap* icon) override {
    lastIcon = ZSmartPtr<ZBitmap>(icon);
    events.push_back("user " + textOf(name) + (icon ? " icon" : " no-icon"));
  }
  void appleClipboardWillArrive(RFBClient*) override { events.push_back("clipboard-will"); }
  void appleClipboardDidArrive(RFBClient*, uint32_t number, ZData* data) override {
    events.push_back("clipboard " + std::to_string(number) + " " + textOf(data));
  }
  void dragDataDidArrive(RFBClient*, uint32_t value, ZData* data) override {
    events.push_back("drag " + std::to_string(value) + " " + textOf(data));
  }
  void cutTextDidArrive(RFBClient*, ZString* text) override { events.push_back("cut " + textOf(text)); }
  int32_t extendedClipboardDidArrive(RFBClient*, uint32_t flags, RFBNetworkSource* source,
                                     uint32_t payloadLength) override {
    events.push_back("extended " + std::to_string(flags) + " " + std::to_string(payloadLength));
    std::string bytes(extendedBytesToRead, '\0');
    const int32_t result = source->readExactly(bytes.data(), bytes.size());
    extendedRead = bytes;
    return result;
  }
  void clipboardTypesDidArrive(RFBClient*, uint32_t number, ZString* pasteboard, ZArray* types) override {
    std::string list = types ? "" : "-";
    for (uint64_t i = 0; types && i < types->count(); ++i)
      list += (i ? "|" : "") + textOf(zCastBorrowed<ZString>(types->objectAtIndexNoRetain(i)));
    events.push_back("types " + std::to_string(number) + " " + textOf(pasteboard) + " " + list);
  }
  void clipboardDataRequested(RFBClient*, uint32_t number, ZString* pasteboard, ZString* type) override {
    events.push_back("data-request " + std::to_string(number) + " " + textOf(pasteboard) + " " + textOf(type));
  }
  void clipboardDataDidArrive(RFBClient*, ZString* pasteboard, ZString* type, ZData* data) override {
    events.push_back("data " + textOf(pasteboard) + " " + textOf(type) + " " + textOf(data));
  }
  void bellDidRing(RFBClient*) override { events.push_back("bell"); }
  void remoteSessionDidClose(RFBClient*) override { events.push_back("closed"); }
  void appleStateNotice(RFBClient*) override { events.push_back("notice"); }
  void displaySleepStateDidChange(RFBClient*, bool asleep) override { events.push_back(asleep ? "asleep" : "awake"); }
  void sendAppleClipboardRequestMessage(RFBClient*) override { events.push_back("clipboard-request"); }
  void requestLocalClipboard(RFBClient*) override { events.push_back("local-clipboard"); }
  void cursorVisibilityDidChange(RFBClient*, bool visible) override {
    events.push_back(visible ? "cursor-shown" : "cursor-hidden");
  }
  void screenLockStateDidChange(RFBClient*, bool locked) override { events.push_back(locked ? "locked" : "unlocked"); }
  void dropDestinationDidArrive(RFBClient*, ZString* folder) override { events.push_back("drop " + textOf(folder)); }
  void fileCopyMessageDidArrive(RFBClient*, uint32_t value, uint16_t kind, ZData* payload) override {
    events.push_back("file-copy " + std::to_string(value) + " " + std::to_string(kind) + " " + textOf(payload));
  }

 private:
  ZSmartPtr<CYPLayer> m_layer;
  ZSmartPtr<HeadlessRenderer> m_renderer;
};

// Version 3.8 without authentication up to ServerInit, then the delegate;
// with announce, every encoding is announced (with the Apple display and
// user pseudo-encodings).
inline void plainHandshake(RFBClient* engine, MRFBClientDelegate* delegate, bool announce = true) {
  ZSmartPtr<ZString> version;
  EXPECT_EQ(engine->readProtocolVersion(&version), 0);
  EXPECT_EQ(engine->writer()->writeProtocolVersion(3, 8), 0);
  std::vector<int32_t> types;
  bool ultra = false, tls = false, veNCrypt = false;
  EXPECT_EQ(engine->readSecurityTypes(&types, &ultra, &tls, &veNCrypt), 0);
  EXPECT_EQ(engine->writer()->writeUInt8(1), 0);
  int32_t status = 1;
  EXPECT_EQ(engine->readSecurityResult(&status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(engine->writer()->writeClientInit(1), 0);
  bool select = false;
  EXPECT_EQ(engine->readServerInit(&select, nullptr, nullptr), 0);
  if (announce) {
    EXPECT_EQ(engine->setEncodings(everyEncoding().get(), true), 0);
  }
  engine->setDelegate(delegate);
}

// Who the scripted server of a message session is, and what the engine
// announced to it.
struct MessageServer {
  // Version 3.889 (an Apple server) instead of 3.8, without authentication.
  bool apple = false;
  // Every encoding announced, else no SetEncodings at all.
  bool announce = true;
  // The server ends its side after the messages, so the engine meets the
  // end of the stream where they stop.
  bool endAfter = false;
};
// An Apple server, which may send every message and encoding once they are
// announced, ending its side after the messages: for cases that stop where
// a promised payload would start.
inline constexpr MessageServer kEndingAppleServer{.apple = true, .announce = true, .endAfter = true};

// The scripted server does a plain start at the size and sends `messages`;
// the engine has read ServerInit and has the recording delegate.
class MessageSession {
 public:
  MessageSession(const fakerfb::Bytes& messages, uint16_t width = 64, uint16_t height = 48,
                 RFBSettings* settings = nullptr, MessageServer server = {})
      : m_server([messages, width, height, server](fakerfb::Peer& peer) {
          const bool started = server.apple
                                   ? fakerfb::appleStart(peer, fakerfb::serverInit(width, height, fakerfb::Bytes{'f'}))
                                   : fakerfb::plainStart(peer, width, height);
          if (!started) return;
          peer.write(messages);
          if (server.endAfter) peer.shutdownWrite();
          fakerfb::drainUntilClosed(peer);
        }) {
    m_engine = std::make_unique<LoopbackEngine>(m_server.port(), settings);
    RFBClient* engine = m_engine->client.get();
    delegate = ZSmartPtr<RecordingDelegate>(new RecordingDelegate(m_engine->layer.get(), m_engine->renderer.get()));
    EXPECT_TRUE(m_engine->connected);
    plainHandshake(engine, delegate.get(), server.announce);
  }
  ~MessageSession() { EXPECT_TRUE(finish().empty()); }

  RFBClient* client() { return m_engine->client.get(); }
  RFBFramebuffer* frameBuffer() { return m_engine->layer->frameBuffer().get(); }
  HeadlessRenderer* renderer() { return m_engine->renderer.get(); }
  int32_t next(bool* isUpdate = nullptr, bool* displayInformation = nullptr) {
    return client()->readServerMessage(isUpdate, displayInformation);
  }
  // The next byte on the wire, read past the engine: shows where a message
  // step stopped.
  int nextByte() {
    uint8_t byte = 0;
    return client()->source()->readExactly(&byte, 1) == 0 ? byte : -1;
  }
  // Closes the client's end and collects what the server noted.
  std::vector<std::string> finish() {
    if (m_engine) m_engine.reset();
    if (m_finished) return {};
    m_finished = true;
    return m_server.join();
  }

  ZSmartPtr<RecordingDelegate> delegate;

 private:
  fakerfb::FakeRFBServer m_server;
  std::unique_ptr<LoopbackEngine> m_engine;
  bool m_finished = false;
};

}  // namespace vnc_test
