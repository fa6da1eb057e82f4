// The virtual-socket dispatcher reading arbitrary bytes as a peer could send
// them, in reads whose sizes the first byte's dice chooses, with one socket
// listening on port 80 and one connecting (channel 1). Whatever arrives, the
// reader must come to an end instead of hanging, every socket must end with a
// clear code, and everything the dispatcher writes back must be well-formed
// frames. Inputs stay small: a few frames reach every state, and each input
// costs the dispatcher's threads anyway.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzPieces.h"
#include "network/ZSocketDispatcherVirtual.h"
#include "network/ZSocketVirtual.h"
#include "tests/foundation/StreamTestSupport.h"
#include "tests/vsocket/VirtualSocketTestSupport.h"

namespace {

// Far below one channel's buffer, so no delivery waits for a reader.
constexpr size_t kMaximumInput = 4096;

// Every whole frame written must be one the peer can take; the last may be cut
// short by the close.
void checkWritten(const std::string& bytes) {
  size_t at = 0;
  while (at + ZSocketDispatcherVirtual::kHeaderSize <= bytes.size()) {
    const auto type = static_cast<uint8_t>(bytes[at]);
    const size_t length = static_cast<uint8_t>(bytes[at + 3]) | static_cast<uint8_t>(bytes[at + 4]) << 8;
    if (type > kZVirtualFrameAbort) __builtin_trap();
    if (type == kZVirtualFrameOpen && length != 2) __builtin_trap();
    if (type == kZVirtualFrameData && (length == 0 || length > ZSocketDispatcherVirtual::kMaximumData))
      __builtin_trap();
    if (type != kZVirtualFrameOpen && type != kZVirtualFrameData && length != 0) __builtin_trap();
    at += ZSocketDispatcherVirtual::kHeaderSize + length;
  }
}

// Takes whatever the socket has; false once it has ended.
bool drain(ZSocket* socket) {
  char buffer[4096];
  while (true) {
    uint64_t length = 0;
    const int32_t result = socket->receive(buffer, sizeof buffer, &length, nullptr);
    if (result == -102) return true;
    if (result != 0) return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaximumInput) return 0;
  Dice dice(data[0]);
  std::vector<ScriptedRead> reads;
  for (size_t at = 1; at < size;) {
    const size_t piece = std::min<size_t>(size - at, 1 + dice.roll(64));
    reads.push_back({0, std::string(reinterpret_cast<const char*>(data) + at, piece)});
    at += piece;
  }
  reads.push_back({-103, ""});

  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<ZSocketDispatcherVirtual> dispatcher =
      ZSocketDispatcherVirtual::create(ScriptedInputStream::create(std::move(reads)).get(), output.get());
  ZSmartPtr<ZSocketVirtual> listener = dispatcher->createSocket();
  if (listener->bind(vsocket_test::port(80).get()) != 0 || listener->listen(4) != 0) __builtin_trap();
  ZSmartPtr<ZSocketVirtual> connecting = dispatcher->createSocket();
  if (connecting->connect(vsocket_test::port(80).get()) != -101) __builtin_trap();
  dispatcher->start();

  std::vector<ZSmartPtr<ZSocket>> accepted;
  while (true) {
    ZSmartPtr<ZSocket> socket;
    while (listener->accept(&socket) == 0) accepted.push_back(socket);
    drain(connecting.get());
    for (const ZSmartPtr<ZSocket>& each : accepted) drain(each.get());
    // Wakes for an offer, or once the reader has stopped and failed the
    // listener with its reason; a wait this long is a hang.
    const int32_t waited = listener->waitReadable(20);
    if (waited == -102) __builtin_trap();
    if (waited != 0) break;
  }
  dispatcher->close();
  checkWritten(output->text());
  return 0;
}
