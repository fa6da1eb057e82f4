// The HTTP message input stream on arbitrary bytes arriving in random pieces
// on a hand-turned run loop: it must always report (never stall), agree with
// the parser fed the same bytes at once, and hand out exactly the bytes after
// the head, none lost or doubled.
//
// Input: byte 0 picks request or response and whether the body is read too,
// bytes 1-8 seed the piece sizes, the rest is the wire, followed by the end
// of the stream.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzWire.h"

#include "http/ZHTTPMessageInputStream.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

class Events : public ZObject {
 public:
  static constexpr char kClassName[] = "FuzzMessageStreamEvents";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Events, ZObject>(this, name); }

  void head(ZHTTPMessageInputStream*, int32_t result) { heads.push_back(result); }
  void message(ZHTTPMessageInputStream*, int32_t result) { messages.push_back(result); }

  std::vector<int32_t> heads;
  std::vector<int32_t> messages;
};

// What the parser makes of the whole wire at once: its result (the end of the
// stream included) and how many bytes it took.
struct Expected {
  int32_t result = 0;
  uint64_t consumed = 0;
};

Expected parseWhole(bool request, const std::string& wire, bool headOnly) {
  ZSmartPtr<ZHTTPMessage> message =
      request ? ZHTTPMessage::createIncomingRequest() : ZHTTPMessage::createIncomingResponse();
  Expected expected;
  expected.result = message->appendBytes(wire.data(), wire.size(), &expected.consumed, headOnly);
  if (expected.result == 0 && !(headOnly ? message->isHeadComplete() : message->isComplete()))
    expected.result = message->appendEndOfStream();
  return expected;
}

// Turns the loop until an event count grows; false when it never does.
bool turnUntil(ScriptedRunLoop* loop, const Events* events, size_t heads, size_t messages, size_t turns) {
  for (size_t i = 0; i < turns; ++i) {
    if (events->heads.size() > heads || events->messages.size() > messages) return true;
    loop->turn();
  }
  return events->heads.size() > heads || events->messages.size() > messages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 9) return 0;
  const bool request = input[0] & 1;
  const bool readBody = input[0] & 2;
  const std::string wire(reinterpret_cast<const char*>(input + 9), size - 9);
  const std::vector<ScriptedRead> reads = fuzzPiecesOf(wire, fuzzSeedOf(input + 1), 12000);
  const size_t turns = 4 * reads.size() + 16;

  ZSmartPtr<ScriptedRunLoop> loop = ScriptedRunLoop::create();
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create(reads);
  ZSmartPtr<ZHTTPMessageInputStream> stream = ZHTTPMessageInputStream::create(source.get(), request);
  ZSmartPtr<Events> events = zNew<Events>();
  stream->headListeners().addMethod(events.get(), &Events::head);
  stream->messageListeners().addMethod(events.get(), &Events::message);

  stream->start(loop.get());
  check(turnUntil(loop.get(), events.get(), 0, 0, turns));
  const Expected head = parseWhole(request, wire, true);
  check(events->heads.size() == 1 && events->messages.empty());
  check(events->heads[0] == head.result);

  if (head.result == 0 && !readBody) {
    check(fuzzReadRest(stream.get()) == wire.substr(head.consumed));
  } else if (head.result == 0) {
    stream->start(loop.get());
    check(turnUntil(loop.get(), events.get(), 1, 0, turns));
    const Expected whole = parseWhole(request, wire, false);
    if (whole.result == 0) {
      check(events->messages.size() == 1 && events->heads.size() == 1);
      check(fuzzReadRest(stream.get()) == wire.substr(whole.consumed));
    } else {
      check(events->messages.empty() && events->heads.size() == 2 && events->heads[1] == whole.result);
    }
  }
  stream->stop();
  return 0;
}
