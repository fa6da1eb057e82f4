// The WebSocket frame reader on arbitrary bytes arriving in random pieces,
// with "nothing yet" between some of them, read through buffers of random
// sizes; and, for inputs whose first byte has its top bit set, the rest of
// the input written through the masking frame writer in random chunks and
// read back. Besides running clean under the sanitizers: every way of cutting
// the same bytes must read alike (same binary, text and control payloads,
// same final code), the final code is the end, a bad frame or a truncation,
// and a round trip gives back exactly what was written.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzPieces.h"
#include "foundation/ZData.h"
#include "websocket/ZWebSocketStream.h"

namespace {

struct Outcome {
  std::string binary;
  std::string text;
  std::string control;
  int32_t result = 0;

  bool operator==(const Outcome&) const = default;
};

Outcome decode(const uint8_t* bytes, size_t size, Dice* dice) {
  ZSmartPtr<PieceStream> source(new PieceStream(bytes, size, dice, 48));
  const ZSmartPtr<ZWebSocketInputStream> reader = ZWebSocketInputStream::create(source.get());
  Outcome outcome;
  char buffer[4096];
  for (;;) {
    const uint64_t wanted = dice ? 1 + dice->roll(64) : sizeof buffer;
    uint64_t count = 0;
    const int32_t result = reader->read(buffer, wanted, &count);
    if (count > wanted) std::abort();
    if (result == 0 || result == -102) {
      if ((result == 0) != (count > 0)) std::abort();
      outcome.binary.append(buffer, count);
    } else if (result == kZWebSocketReadText) {
      outcome.text.append(buffer, count);
    } else if (result == kZWebSocketReadControl) {
      outcome.control.append(buffer, count);
    } else {
      if (count != 0) std::abort();
      // The end and the failures stay.
      if (reader->read(buffer, sizeof buffer, &count) != result || count != 0) std::abort();
      outcome.result = result;
      break;
    }
  }
  if (outcome.binary.size() + outcome.text.size() + outcome.control.size() > size) std::abort();
  return outcome;
}

void roundTrip(const uint8_t* bytes, size_t size, Dice* dice) {
  const ZSmartPtr<ZMutableData> wire = ZMutableData::create();
  const ZSmartPtr<ZWebSocketOutputStream> writer =
      ZWebSocketOutputStream::create(ZDataOutputStream::create(wire.get()).get(), true);
  writeInPieces(writer.get(), bytes, size, dice, 70000, 0, 300);
  const Outcome back = decode(wire->bytes(), wire->length(), dice);
  if (back.result != -103 || !back.text.empty() || !back.control.empty() || back.binary.size() != size ||
      std::memcmp(back.binary.data(), bytes, size) != 0)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  return fuzzStreamDecoder(input, size, decode, roundTrip, {-103, kZWebSocketBadFrame, kZWebSocketTruncated});
}
