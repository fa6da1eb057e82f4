// The chunked-body decoder on arbitrary bytes that arrive in random pieces,
// with "nothing yet" between some of them, read through buffers of random
// sizes. The first byte seeds the piece and buffer sizes; the rest is the
// stream. Besides running clean under the sanitizers, every way of cutting the
// same bytes must decode alike (same data, same final code) and leave the same
// bytes unread in the source, and a finished body never reads past its end.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzPieces.h"
#include "http/ZHTTPChunkedInputStream.h"

namespace {

struct Outcome {
  std::string data;
  int32_t result = 0;
  size_t unread = 0;
};

Outcome decode(const uint8_t* bytes, size_t size, Dice* dice) {
  ZSmartPtr<PieceStream> source(new PieceStream(bytes, size, dice, 16));
  ZSmartPtr<ZHTTPChunkedInputStream> body = ZHTTPChunkedInputStream::create();
  body->setSourceStream(source.get());
  Outcome outcome;
  outcome.result = drainInPieces(body.get(), dice, &outcome.data);
  outcome.unread = size - source->position();
  if (outcome.data.size() > size) std::abort();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  Dice dice(input[0]);
  const Outcome whole = decode(input + 1, size - 1, nullptr);
  const Outcome pieces = decode(input + 1, size - 1, &dice);
  if (whole.data != pieces.data || whole.result != pieces.result || whole.unread != pieces.unread) std::abort();
  // Only the end of the source makes a body that never ended fail with -6,
  // and only a finished body leaves bytes in the source.
  if (whole.result == -6 && whole.unread != 0) std::abort();
  if (whole.result != -103 && whole.result != -6 && whole.result != -1 && whole.result != -4 && whole.result != -602) {
    std::abort();
  }
  return 0;
}
