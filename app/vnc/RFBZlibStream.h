#pragma once
// One zlib stream that runs across rectangles: each rectangle hands it the
// compressed bytes it carries, and they continue where the last ones
// stopped. The inflate state lives in a ZZLibHelper made with the stream,
// and a reset starts it afresh.
//
// A server's compressed bytes must all go through the stream, even when the
// pixels they hold fill the destination exactly and only the flush marker is
// left: a byte left out would break every later rectangle.
//
// The stream runs for the whole session and never reaches the check value
// at a zlib stream's end (inflate and step take an end for a failure,
// whatever that value says), so the running Adler-32 sum over every inflated
// byte is not kept: bad data before the end fails exactly as it would with
// the sum.

#include <cstdint>

#include "foundation/ZObject.h"
#include "network/ZZLibHelper.h"

class RFBNetworkSource;

class RFBZlibStream {
 public:
  RFBZlibStream() : m_helper(ZZLibHelper::create(false)) {}

  // Reads a BE32 length and that many bytes into the input buffer: 0 with the
  // length, -1 for a length past `largest`, or the read's code.
  static int32_t readCompressed(RFBNetworkSource* source, uint64_t largest, uint32_t* length);

  // Inflates all `length` bytes at `input` into `output`, which holds
  // `capacity` bytes: 0 with the count produced; -1 when the bytes hold more
  // than fits (their rest is still inflated into a sink so the stream stays
  // whole, but never more than `capacity` again); -130 for bad data or a
  // stream that failed before.
  int32_t inflate(const uint8_t* input, uint32_t length, uint8_t* output, uint64_t capacity, uint64_t* produced);

  // One inflate step with a sync flush over the caller's cursors, which are
  // moved past what was consumed and produced: 0, -131 without progress
  // (more input or more room needed), -130 for bad data, a failed set-up or
  // the stream's end.
  int32_t step(const uint8_t** input, uint32_t* length, uint8_t** output, uint32_t* space);
  // As step, but the stream's end is -103, after what it produced: for an
  // encoding whose server may end a stream and then reset it.
  int32_t stepToEnd(const uint8_t** input, uint32_t* length, uint8_t** output, uint32_t* space);

  // Ends the stream: the bytes that follow start a new one, which refers to
  // nothing inflated before; a failure before is forgotten.
  void reset() { m_helper->resetInflate(); }

 private:
  ZSmartPtr<ZZLibHelper> m_helper;
};
