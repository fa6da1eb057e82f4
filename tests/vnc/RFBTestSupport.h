#pragma once
// What the VNC engine's tests share: a settings record, an engine connected
// over loopback to a port (with the scene stand-ins), and text as bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/settings/RFBServerSettings.h"
#include "app/settings/RFBSettings.h"
#include "app/vnc/RFBClient.h"
#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocket.h"
#include "network/ZSocketEndpoint.h"
#include "network/ZSocketStream.h"
#include "tests/vnc/RFBSceneStandIns.h"

namespace vnc_test {

using Bytes = std::vector<uint8_t>;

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
        layer(frameBufferLayer()),
        renderer(new HeadlessRenderer()) {
    socket = ZSocket::createTCP(kZSocketFamilyIPv4);
    ZSmartPtr<ZSocketEndpoint> endpoint = ZSocketEndpoint::createWithString(zString("127.0.0.1").get(), port);
    connected = socket->connectWithTimeout(endpoint.get(), 10) == 0;
    input = ZSocketInputStream::create(socket.get());
    output = ZSocketOutputStream::create(socket.get());
    input->setTimeout(20);
    client = ZSmartPtr<RFBClient>(
        new RFBClient(choice16, choice32, layer->frameBuffer().get(), layer.get(), renderer.get(), settings.get()));
    client->attachStreams(input.get(), output.get());
  }
  ~LoopbackEngine() {
    client->stop();
    socket->cancel();
  }

  ZSmartPtr<RFBSettings> settings;
  ZSmartPtr<HeadlessLayer> layer;
  ZSmartPtr<HeadlessRenderer> renderer;
  ZSmartPtr<ZSocket> socket;
  ZSmartPtr<ZSocketInputStream> input;
  ZSmartPtr<ZSocketOutputStream> output;
  ZSmartPtr<RFBClient> client;
  bool connected = false;
};

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace vnc_test
