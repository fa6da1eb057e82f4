// The property-list message stream on arbitrary bytes, as a peer could send
// them: read in segments whose size the first byte chooses, message after
// message until the stream ends. Every message must be answered (an object,
// or a clear failure), the stream must come to its end instead of hanging,
// and nothing may be read or allocated beyond what arrived.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ZObject.h"
#include "network/ZIOLoop.h"
#include "network/ZIOStream.h"
#include "tests/foundation/StreamTestSupport.h"

namespace {

// Reads messages one after the other until reading fails with anything but
// -1 (a body that is no property list, or a length refused), then stops the
// loop.
class Reader : public ZObject {
 public:
  static constexpr char kClassName[] = "Reader";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Reader, ZObject>(this, name); }

  Reader(ZIOLoop* loop, ZIOPlistStream* stream) : m_loop(loop), m_stream(stream) {}

  void start() { m_stream->setMessageHandler(ZIOPlistMessageHandler::create(this, &Reader::message).get()); }
  bool finished() const { return m_finished; }

 private:
  void message(ZIOPlistStream* stream, ZObject* object, int32_t result) {
    if ((result == 0) != (object != nullptr)) __builtin_trap();
    if (result == 0 || result == -1) {
      start();
      return;
    }
    m_finished = true;
    m_loop->stop();
  }

  ZIOLoop* m_loop;
  ZIOPlistStream* m_stream;
  bool m_finished = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t segment = std::max<size_t>(data[0], 1);
  std::vector<ScriptedRead> reads = scriptedSegments(data + 1, size - 1, segment);

  ZSmartPtr<ZIOLoop> loop = zCast<ZIOLoop>(ZRunLoop::create());
  ZSmartPtr<ScriptedInputStream> input = ScriptedInputStream::create(std::move(reads));
  ZSmartPtr<ZIOPlistStream> stream = ZIOPlistStream::create(loop.get(), input.get(), nullptr, "fuzz");
  // Small enough that announced lengths past it are common.
  stream->setMaximumMessageLength(1 << 16);
  ZSmartPtr<Reader> reader(new Reader(loop.get(), stream.get()));
  reader->start();
  loop->run(10.0);
  // Every input ends: a stream still waiting would be a hang.
  if (!reader->finished()) __builtin_trap();
  stream->close();
  return 0;
}
