// Every file-copy command a hostile server can send, in any order, to a
// receiving or a transmitting session writing into a scratch folder. The
// input is a mode byte (bit 0: transmitting) and then commands, each a
// command byte (an index into the commands, or a raw number past them), a
// 16-bit length and that many payload bytes, every payload in a buffer of
// exactly its size.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <string>

#include "app/vnc/RFBAppleFileTransferManager.h"
#include "app/vnc/RFBAppleFileTransferSession.h"
#include "app/vnc/RFBNetworkDest.h"
#include "foundation/ZData.h"
#include "foundation/ZFileManager.h"
#include "foundation/ZStream.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZThread.h"
#include "platform/Foundation/ZMainLoop.h"

namespace {

class DiscardStream : public ZOutputStream {
 public:
  static constexpr char kClassName[] = "DiscardStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<DiscardStream, ZOutputStream>(this, name); }
  int32_t write(const void*, uint64_t length) override {
    addBytesWritten(length);
    return 0;
  }
};

const std::string& scratchFolder() {
  static const std::string folder = [] {
    static std::string pattern = "/tmp/calyra-fuzz-aft-XXXXXX";
    mkdtemp(pattern.data());
    // Emptied after every input; gone with the process.
    std::atexit([] { rmdir(pattern.c_str()); });
    return pattern;
  }();
  return folder;
}

constexpr uint16_t kCommands[] = {1, 2, 5, 100, 101, 102, 103, 104, 200, 300};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  ZSmartPtr<ZFileManager> files = ZFileManager::defaultManager();
  ZSmartPtr<ZString> folder = zString(scratchFolder() + "/in");
  files->createDirectoryAtPath(folder.get(), true, nullptr);
  ZSmartPtr<DiscardStream> output(new DiscardStream());
  ZSmartPtr<RFBNetworkDest> writer(new RFBNetworkDest(output.get()));
  ZSmartPtr<RFBAppleFileTransferManager> manager(new RFBAppleFileTransferManager(writer.get(), nullptr));
  ZSmartPtr<RFBAppleFileTransferSession> session = manager->createSession();
  if (data[0] & 1) {
    session->startAsTransmitter(zString(scratchFolder() + "/absent").get(), zString("/").get());
    session->senderThread()->join();
  } else {
    session->startAsReceiver(folder.get(), zString("/server/item").get());
  }
  size_t at = 1;
  while (at + 3 <= size) {
    const uint8_t pick = data[at];
    const uint16_t command = pick < std::size(kCommands) ? kCommands[pick] : pick;
    const size_t length = std::min<size_t>(static_cast<size_t>(data[at + 1]) << 8 | data[at + 2], size - at - 3);
    at += 3;
    ZSmartPtr<ZData> payload = ZData::createWithBytes(data + at, length);
    manager->handleCommand(0, command, payload.get());
    at += length;
  }
  manager->stopAllSessions();
  files->removeItemAtPath(folder.get());
  // The state notifications wait for the main loop; delivered (to no one),
  // they do not pile up from one input to the next.
  ZMainLoop::main()->runFor(0);
  return 0;
}
