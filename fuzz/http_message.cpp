// The HTTP message parser on arbitrary bytes: fed whole and fed in random
// splits, a message must reach the same result, state, head and body; a
// message that completes must write itself out again; a stream that ends must
// never turn a cut-short body into a complete one. Read from a stream, byte
// by byte or in random pieces through a buffer, it must reach the same
// result, state, head and body, and leave the same bytes unread.
//
// Input: byte 0 picks request or response and headOnly, bytes 1-8 seed the
// split sizes, the rest is the wire.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "FuzzPieces.h"
#include "http/ZHTTPMessage.h"
#include "network/ZBufferedInputStream.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

struct Outcome {
  int32_t result = 0;
  uint64_t consumed = 0;
};

ZSmartPtr<ZHTTPMessage> make(bool request) {
  return request ? ZHTTPMessage::createIncomingRequest() : ZHTTPMessage::createIncomingResponse();
}

Outcome feedWhole(ZHTTPMessage* message, const uint8_t* wire, size_t size, bool headOnly) {
  Outcome outcome;
  outcome.result = message->appendBytes(wire, size, &outcome.consumed, headOnly);
  check(outcome.consumed <= size);
  return outcome;
}

Outcome feedSplit(ZHTTPMessage* message, const uint8_t* wire, size_t size, bool headOnly, uint64_t seed) {
  std::mt19937_64 random(seed);
  Outcome outcome;
  size_t at = 0;
  while (at < size) {
    const size_t piece = std::min<size_t>(size - at, 1 + random() % 64);
    uint64_t taken = 0;
    outcome.result = message->appendBytes(wire + at, piece, &taken, headOnly);
    check(taken <= piece);
    outcome.consumed += taken;
    at += piece;
    if (outcome.result < 0 || taken < piece || message->isComplete()) break;
  }
  return outcome;
}

std::string bodyOf(const ZHTTPMessage* message) {
  ZSmartPtr<ZMutableData> body = message->body();
  return body && body->length() ? std::string(reinterpret_cast<const char*>(body->bytes()), body->length())
                                : std::string();
}

int32_t readFrom(ZHTTPMessage* message, ZInputStream* stream, bool headOnly) {
  return headOnly ? message->readHeadFromStream(stream) : message->readFromStream(stream);
}

void compareStreamReads(const uint8_t* wire, size_t size, bool request, bool headOnly, uint32_t seed) {
  ZSmartPtr<PieceStream> plain(new PieceStream(wire, size, nullptr, 1));
  Dice dice(seed);
  ZSmartPtr<PieceStream> pieces(new PieceStream(wire, size, &dice, 64));
  ZSmartPtr<ZBufferedInputStream> buffered = ZBufferedInputStream::create(pieces.get());
  ZSmartPtr<ZHTTPMessage> bytewise = make(request);
  ZSmartPtr<ZHTTPMessage> piecewise = make(request);
  const int32_t a = readFrom(bytewise.get(), plain.get(), headOnly);
  const int32_t b = readFrom(piecewise.get(), buffered.get(), headOnly);
  check(a == b);
  check(bytewise->state() == piecewise->state());
  check(bodyOf(bytewise.get()) == bodyOf(piecewise.get()));
  if (bytewise->isHeadComplete())
    check(ZObject::isEqualObjects(bytewise->headString().get(), piecewise->headString().get()));
  if (a == 0) check(plain->position() == pieces->position() - buffered->bufferedLength());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 9) return 0;
  const bool request = input[0] & 1;
  const bool headOnly = input[0] & 2;
  uint64_t seed = 0;
  for (int i = 1; i <= 8; ++i) seed = seed << 8 | input[i];
  const uint8_t* wire = input + 9;
  const size_t wireSize = size - 9;

  ZSmartPtr<ZHTTPMessage> whole = make(request);
  ZSmartPtr<ZHTTPMessage> split = make(request);
  const Outcome a = feedWhole(whole.get(), wire, wireSize, headOnly);
  const Outcome b = feedSplit(split.get(), wire, wireSize, headOnly, seed);

  check(a.result == b.result);
  check(whole->state() == split->state());
  if (a.result == 0) {
    check(a.consumed == b.consumed);
    check(bodyOf(whole.get()) == bodyOf(split.get()));
  }
  if (whole->isHeadComplete()) {
    ZSmartPtr<ZMutableString> head = whole->headString();
    check(head != nullptr);
    check(ZObject::isEqualObjects(head.get(), split->headString().get()));
    // However the bytes came, the head decides the body alike.
    check(whole->framing() == split->framing() && whole->contentLength() == split->contentLength());
    check(whole->contentCoding() == split->contentCoding());
  }
  if (whole->isComplete()) check(whole->serialize() != nullptr);
  (void)whole->description();

  compareStreamReads(wire, wireSize, request, headOnly, static_cast<uint32_t>(seed));

  if (a.result == 0) {
    const bool wasComplete = whole->isComplete();
    const ZHTTPMessage::Framing framing = whole->framing();
    const int32_t ended = whole->appendEndOfStream();
    if (wasComplete || framing == ZHTTPMessage::Framing::kUntilClose) {
      check(ended == 0 && whole->isComplete());
    } else {
      check(ended == kZResultEndOfStream && !whole->isComplete());
    }
  }
  return 0;
}
