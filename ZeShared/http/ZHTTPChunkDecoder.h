#pragma once
// The framing of a body sent with the chunked transfer coding, one byte at a
// time: the one decoder behind both readers of chunked bodies (the message
// parser, fed bytes, and the chunked input stream, which reads them). The
// reader copies chunk data itself, never past dataRemaining(), so nothing
// beyond the body is ever taken.
//
// A chunk-size line is hexadecimal digits that end at the first other
// character; the rest of the line (a chunk extension) is skipped. Trailer
// fields after the last chunk are skipped. Every line may end in CR LF or in
// LF alone, as head lines may; a CR must be followed by LF. Bounded, so a peer
// cannot keep the reader busy or its numbers overflowing: a chunk above
// kLargestChunk fails with kZResultOverflow, a size line over
// kMaximumLineLength or a trailer over kMaximumTrailerLength with
// kZResultHTTPLineTooLong; other malformed framing with kZResultFail.

#include <cstdint>

class ZHTTPChunkDecoder {
 public:
  static constexpr int64_t kLargestChunk = 0x7FFFFFFF;
  static constexpr uint64_t kMaximumLineLength = 16384;
  static constexpr uint64_t kMaximumTrailerLength = 65536;

  // Runs one framing byte through the decoder: 0, or a failure code. Only
  // while !inData() and !ended().
  int32_t takeFramingByte(uint8_t byte);
  // Whether the next bytes are chunk data, dataRemaining() of them.
  bool inData() const { return m_state == State::kData; }
  int64_t dataRemaining() const { return m_remaining; }
  // The reader took count bytes of chunk data (at most dataRemaining()).
  void takeData(uint64_t count);
  // The last chunk and the trailer's end have been read.
  bool ended() const { return m_state == State::kEnded; }

 private:
  enum class State {
    kSize,          // digits of a chunk-size line
    kExtension,     // the rest of the size line, skipped
    kSizeLF,        // LF after a CR that ends the size line
    kData,          // chunk data, copied by the reader
    kDataEnd,       // CR or LF after the data
    kDataLF,        // LF after that CR
    kTrailerStart,  // after the last chunk: the end of the body, or a trailer field
    kTrailer,       // a trailer field, skipped
    kTrailerLF,     // LF after a CR in the trailer
    kEnded,
  };

  // The size line has ended: its chunk's data follows, or the trailer.
  void endSizeLine();
  int32_t countLineByte();

  State m_state = State::kSize;
  State m_afterLF = State::kSize;
  bool m_sawDigit = false;
  int64_t m_size = 0;
  int64_t m_remaining = 0;
  // Bytes of the current size line, or of the whole trailer.
  uint64_t m_lineLength = 0;
};
