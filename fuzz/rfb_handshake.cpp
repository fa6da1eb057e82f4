// The RFB handshake steps on a hostile server's bytes: whatever arrives, each
// step ends with a result code, never reads or writes outside its buffers
// (the sanitizers watch), keeps a ServerInit only within the size caps, and
// the same bytes cut differently give the same outcome.
//
// Input: byte 0 picks the steps (low three bits): 0 the plain road (version,
// types, result, ServerInit, session selection), 1 the Apple logon, 2
// MS-Logon, 3 VNC authentication, 4 the session-select answer, 5 type 34;
// bytes 1-8 seed the piece sizes; the rest is what the server sends.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzWire.h"
#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBNetworkSource.h"
#include "foundation/ZStringUTF8.h"
#include "tests/vnc/RFBSceneStandIns.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

struct Outcome {
  std::vector<int32_t> results;
  std::string sentHead;  // what was written, without the random parts
  bool operator==(const Outcome&) const = default;
};

Outcome run(uint8_t path, const std::string& wire, uint64_t seed) {
  ZSmartPtr<ScriptedInputStream> input = ScriptedInputStream::create(fuzzPiecesOf(wire, seed, 64));
  input->setTimeout(1);
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<HeadlessLayer> layer = vnc_test::frameBufferLayer();
  ZSmartPtr<HeadlessRenderer> renderer(new HeadlessRenderer());
  ZSmartPtr<RFBClient> client(new RFBClient(0, 1, layer->frameBuffer().get(), layer.get(), renderer.get(), nullptr));
  client->attachStreams(input.get(), output.get());
  Outcome outcome;
  auto note = [&](int32_t result) {
    outcome.results.push_back(result);
    return result;
  };
  switch (path) {
    case 0: {
      if (note(client->readProtocolVersion(nullptr)) != 0) break;
      std::vector<int32_t> types;
      bool ultra = false, tls = false, veNCrypt = false;
      const int32_t listed = note(client->readSecurityTypes(&types, &ultra, &tls, &veNCrypt));
      for (int32_t type : types) check(type == 1 || type == 2 || type == 19 || (type >= 30 && type <= 32) || type == 113);
      if (listed == -2003) check(client->failureReason() != nullptr);
      if (listed != 0) break;
      int32_t status = 0;
      if (note(client->readSecurityResult(&status)) != 0) break;
      note(status);
      bool select = false;
      bool wouldAsk = false;
      ZSmartPtr<ZString> user;
      if (note(client->readServerInit(&select, &user, &wouldAsk)) != 0) break;
      const ZIntSize size = client->remoteScreenSize();
      check(size.width > 0 && size.height > 0 && size.width <= 16384 && size.height <= 16384);
      check(renderer->desktopRect() == (ZIntRect{0, 0, size.width, size.height}));
      if (select) {
        uint8_t answer = 0;
        note(client->readSessionSelectResult(&answer));
      }
      break;
    }
    case 1: note(client->performAppleAuthentication(zString("user").get(), zString("password").get())); break;
    case 2: note(client->performMSLogonAuthentication(zString("user").get(), zString("password").get())); break;
    case 3: note(client->performVNCAuthentication(zString("password").get())); break;
    case 4: {
      uint8_t answer = 0;
      note(client->readSessionSelectResult(&answer));
      break;
    }
    default: {
      RFBType34Constants constants{};
      client->setType34Constants(constants);
      note(client->performType34Authentication());
      break;
    }
  }
  for (int32_t result : outcome.results) check(result <= 0);
  // The Apple and MS-Logon answers carry fresh random values; their length
  // is what must not depend on the cutting.
  const std::string sent = output->text();
  outcome.sentHead = path == 1 || path == 2 ? std::to_string(sent.size()) : sent;
  client->stop();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  const uint8_t path = data[0] & 7;
  const uint64_t seed = fuzzSeedOf(data + 1);
  const std::string wire(reinterpret_cast<const char*>(data) + 9, size - 9);
  const Outcome first = run(path, wire, seed);
  const Outcome whole = run(path, wire, ~seed);
  check(first == whole);
  return 0;
}
