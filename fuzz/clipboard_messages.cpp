// What a hostile server says of its clipboard, through the engine's readers
// and the session's handlers: cut text in both forms, the Apple clipboard and
// state messages, and the pasteboard messages 131 to 133, one after another
// until a step fails. Every step ends with a result code, nothing is read or
// written outside a buffer (the sanitizers watch), every clipboard an event
// carries exists, promises carry no data, and without the clipboard flag no
// clipboard data is reported at all.
//
// Input: byte 0 sets the session (bit 0 clipboard allowed, bit 1 auto-sync,
// bit 2 an Apple server); bytes 1-8 seed the read sizes; then what the server
// sends after ServerInit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzWire.h"
#include "app/connection/CYRemoteConnection.h"
#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBClipboard.h"
#include "app/vnc/RFBConnection.h"
#include "foundation/ZLogger.h"
#include "foundation/ZStringUTF8.h"
#include "tests/vnc/RFBSceneStandIns.h"
#include "tests/vnc/RFBTestSupport.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Checks what each clipboard event carries.
class Listener final : public ZObject {
 public:
  static constexpr char kClassName[] = "FuzzClipboardListener";
  ZClassName className() const override { return kClassName; }
  explicit Listener(bool allowed) : m_allowed(allowed) {}
  void bind(RFBConnection* connection) {
    connection->didReceiveClipboard().addMethod(this, &Listener::received);
    connection->didReceiveClipboardPromises().addMethod(this, &Listener::promised);
    connection->requestClipboard().addMethod(this, &Listener::requested);
    connection->willReceiveClipboard().addMethod(this, &Listener::announced);
  }

 private:
  void received(MCYClipboardOperations*, CYClipboard* clipboard, ZResultValue result) {
    check(m_allowed && clipboard && result.m_code <= 0);
    clipboard->text();
    clipboard->appleData();
  }
  void promised(MCYClipboardOperations*, CYClipboard* clipboard) { check(m_allowed && clipboard); }
  void requested(MCYClipboardOperations*, CYClipboard* clipboard) { check(!clipboard || clipboard->hasNoData()); }
  void announced(MCYClipboardOperations*) { check(m_allowed); }
  const bool m_allowed;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZLogger::shared()->setDefaultOutput(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  const bool allowed = data[0] & 1;
  const bool apple = data[0] & 4;
  // A settings record is costly to build; the one of each kind is reused,
  // with what the handlers may change set back.
  static const ZSmartPtr<RFBSettings> records[2] = {vnc_test::vncSettings(), vnc_test::vncSettings("apple")};
  RFBSettings* settings = records[apple].get();
  settings->setServerType(apple ? zString("apple").get() : nullptr);
  settings->setHostOS(nullptr);
  settings->setClipboardAutoSyncEnabled(data[0] & 2);
  ZSmartPtr<RFBConnection> session(new RFBConnection());
  // The engine's calls come from this thread, as the session's would.
  session->adoptCallingThreadAsSessionThread();
  session->setup(
      CYRemoteConnectionInitArgs::create(settings, nullptr, nullptr, nullptr, nullptr, allowed ? 0x1 : 0x0, nullptr)
          .get());
  ZSmartPtr<Listener> listener(new Listener(allowed));
  listener->bind(session.get());

  std::string wire;
  const uint8_t init[24] = {0, 64, 0, 48, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0};
  wire.append(reinterpret_cast<const char*>(init), sizeof init);
  wire.append(reinterpret_cast<const char*>(data) + 9, size - 9);
  ZSmartPtr<ScriptedInputStream> input = ScriptedInputStream::create(fuzzPiecesOf(wire, fuzzSeedOf(data + 1), 64));
  input->setTimeout(1);
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<HeadlessLayer> layer = vnc_test::frameBufferLayer();
  ZSmartPtr<HeadlessRenderer> renderer(new HeadlessRenderer());
  ZSmartPtr<RFBClient> client(new RFBClient(3, 2, layer->frameBuffer().get(), layer.get(), renderer.get(), settings));
  client->attachStreams(input.get(), output.get());
  client->setDelegate(session.get());
  bool select = false;
  check(client->readServerInit(&select, nullptr, nullptr) == 0);
  for (int i = 0; i < 64; ++i) {
    const int32_t result = client->readServerMessage(nullptr, nullptr);
    check(result <= 0);
    if (result != 0) break;
  }
  client->setDelegate(nullptr);
  client->stop();
  session->disconnectCallbacks();
  return 0;
}
