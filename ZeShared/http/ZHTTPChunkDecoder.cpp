#include "http/ZHTTPChunkDecoder.h"

#include "foundation/ZAllocation.h"
#include "http/ZHTTPResults.h"

namespace {

constexpr uint8_t kCR = '\r';
constexpr uint8_t kLF = '\n';

}  // namespace

int32_t ZHTTPChunkDecoder::countLineByte() {
  ++m_lineLength;
  const bool trailer = m_state == State::kTrailerStart || m_state == State::kTrailer || m_state == State::kTrailerLF;
  return m_lineLength > (trailer ? kMaximumTrailerLength : kMaximumLineLength) ? kZResultHTTPLineTooLong : kZResultOK;
}

void ZHTTPChunkDecoder::endSizeLine() {
  m_remaining = m_size;
  m_lineLength = 0;
  m_state = m_size > 0 ? State::kData : State::kTrailerStart;
}

void ZHTTPChunkDecoder::takeData(uint64_t count) {
  m_remaining -= static_cast<int64_t>(count);
  if (m_remaining <= 0) {
    m_remaining = 0;
    m_state = State::kDataEnd;
  }
}

int32_t ZHTTPChunkDecoder::takeFramingByte(uint8_t byte) {
  if (m_state != State::kData && m_state != State::kEnded) {
    if (const int32_t counted = countLineByte(); counted < 0) return counted;
  }
  switch (m_state) {
    case State::kSize:
      if (zIsHexDigit(byte)) {
        m_size = m_size * 16 + zDigitValue(byte);
        m_sawDigit = true;
        return m_size > kLargestChunk ? kZResultOverflow : kZResultOK;
      }
      if (!m_sawDigit) return kZResultFail;
      if (byte == kLF) {
        endSizeLine();
      } else {
        m_state = byte == kCR ? State::kSizeLF : State::kExtension;
      }
      return kZResultOK;
    case State::kExtension:
      if (byte == kLF) endSizeLine();
      if (byte == kCR) m_state = State::kSizeLF;
      return kZResultOK;
    case State::kSizeLF:
      if (byte != kLF) return kZResultFail;
      endSizeLine();
      return kZResultOK;
    case State::kDataEnd:
      if (byte == kCR) {
        m_state = State::kDataLF;
        return kZResultOK;
      }
      [[fallthrough]];
    case State::kDataLF:
      if (byte != kLF) return kZResultFail;
      m_state = State::kSize;
      m_size = 0;
      m_sawDigit = false;
      m_lineLength = 0;
      return kZResultOK;
    case State::kTrailerStart:
    case State::kTrailer:
      if (byte == kLF) {
        m_state = m_state == State::kTrailerStart ? State::kEnded : State::kTrailerStart;
      } else if (byte == kCR) {
        m_afterLF = m_state == State::kTrailerStart ? State::kEnded : State::kTrailerStart;
        m_state = State::kTrailerLF;
      } else {
        m_state = State::kTrailer;
      }
      return kZResultOK;
    case State::kTrailerLF:
      if (byte != kLF) return kZResultFail;
      m_state = m_afterLF;
      return kZResultOK;
    case State::kData:
    case State::kEnded:
      // Data is copied by the reader, and nothing follows the end.
      break;
  }
  return kZResultFail;
}
