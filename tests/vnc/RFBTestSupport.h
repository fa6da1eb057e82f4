#pragma once
// What the VNC engine's tests share: a frame-buffer layer and a renderer
// standing in for the viewer scene's, a settings record, an engine connected
// over loopback to a port, and the bytes of a capture as a vector.

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/settings/RFBServerSettings.h"
#include "app/settings/RFBSettings.h"
#include "app/viewer-scene/RFBFramebuffer.h"
#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBSceneInterfaces.h"
#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocket.h"
#include "network/ZSocketEndpoint.h"
#include "network/ZSocketStream.h"

namespace vnc_test {

using Bytes = std::vector<uint8_t>;

class StandInRenderer : public ZObject, public MRFBRenderer {
 public:
  static constexpr char kClassName[] = "StandInRenderer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<StandInRenderer, ZObject, MRFBRenderer>(this, name); }
  ZIntRect desktopRect() override {
    std::lock_guard lock(m_mutex);
    return m_rect;
  }
  void setDesktopRect(const ZIntRect& rect) override {
    std::lock_guard lock(m_mutex);
    m_rect = rect;
  }

 private:
  ZMutexInline m_mutex;
  ZIntRect m_rect;
};

class StandInLayer : public ZObject, public MRFBFrameBufferLayer {
 public:
  static constexpr char kClassName[] = "StandInLayer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<StandInLayer, ZObject, MRFBFrameBufferLayer>(this, name); }
  StandInLayer() : m_framebuffer(new RFBFramebuffer(0)) { m_framebuffer->setPixelFormat(kZBitmapFormatBGRA32); }
  ZSmartPtr<RFBFramebuffer> frameBuffer() override { return m_framebuffer; }
  void lock() override { m_mutex.lock(); }
  void unlock() override { m_mutex.unlock(); }
  ZIntRect frameRect() override {
    std::lock_guard lock(m_mutex);
    return m_frame;
  }
  void setFrameRect(const ZIntRect& rect) override {
    std::lock_guard lock(m_mutex);
    m_frame = rect;
  }
  ZIntRect sourceRect() override {
    std::lock_guard lock(m_mutex);
    return m_source;
  }
  void setSourceRect(const ZIntRect& rect) override {
    std::lock_guard lock(m_mutex);
    m_source = rect;
  }

 private:
  ZMutexInline m_mutex;
  ZSmartPtr<RFBFramebuffer> m_framebuffer;
  ZIntRect m_frame;
  ZIntRect m_source;
};

inline ZSmartPtr<RFBSettings> vncSettings(const char* serverType = nullptr) {
  ZSmartPtr<ZMutableDictionary> values = ZMutableDictionary::create();
  values->setObjectForKey(zString("connectionTypeVNC"), zString("connectionType"));
  values->setObjectForKey(zString("vnc-test"), zString("serverUid"));
  values->setObjectForKey(zString("127.0.0.1"), zString("address"));
  if (serverType) values->setObjectForKey(zString(serverType), zString("serverType"));
  ZSmartPtr<RFBServerSettings> made = RFBServerSettings::createWithDictionary(values.get(), nullptr, true);
  return zCast<RFBSettings>(made);
}

inline std::vector<int32_t> intsOf(const ZArray* array) {
  std::vector<int32_t> values;
  for (uint64_t i = 0; array && i < array->count(); ++i)
    values.push_back(zCastBorrowed<ZNumber>(array->objectAtIndexNoRetain(i))->intValue());
  return values;
}

inline std::vector<int32_t> supportedEncodings(RFBSettings* settings) {
  return intsOf(zCast<ZArray>(settings->objectForKey(zString("supportedEncodings").get())).get());
}

inline std::string stringValue(RFBSettings* settings, const char* key) {
  ZSmartPtr<ZString> value = zCast<ZString>(settings->objectForKey(zString(key).get()));
  return value ? value->utf8String() : "";
}

// An engine with a stand-in layer and renderer, its streams on a loopback
// connection to the port.
struct LoopbackEngine {
  explicit LoopbackEngine(int port, RFBSettings* record = nullptr, int32_t choice16 = 0, int32_t choice32 = 1)
      : settings(record ? ZSmartPtr<RFBSettings>(record) : vncSettings()),
        layer(new StandInLayer()),
        renderer(new StandInRenderer()) {
    socket = ZSocket::createTCP(kZSocketFamilyIPv4);
    ZSmartPtr<ZSocketEndpoint> endpoint = ZSocketEndpoint::createWithString(zString("127.0.0.1").get(), port);
    connected = socket->connectWithTimeout(endpoint.get(), 10) == 0;
    input = ZSocketInputStream::create(socket.get());
    output = ZSocketOutputStream::create(socket.get());
    input->setTimeout(20);
    client = ZSmartPtr<RFBClient>(new RFBClient(choice16, choice32, layer.get(), renderer.get(), settings.get()));
    client->attachStreams(input.get(), output.get());
  }
  ~LoopbackEngine() {
    client->stop();
    socket->cancel();
  }

  ZSmartPtr<RFBSettings> settings;
  ZSmartPtr<StandInLayer> layer;
  ZSmartPtr<StandInRenderer> renderer;
  ZSmartPtr<ZSocket> socket;
  ZSmartPtr<ZSocketInputStream> input;
  ZSmartPtr<ZSocketOutputStream> output;
  ZSmartPtr<RFBClient> client;
  bool connected = false;
};

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace vnc_test
