#include "http/ZHTTPChunkedInputStream.h"

#include <algorithm>
#include <mutex>

#include "foundation/ZAllocation.h"

namespace {

constexpr int32_t kResultMalformed = -1;
constexpr int32_t kResultOverflow = -4;
constexpr int32_t kResultTruncated = -6;
constexpr int32_t kResultNoSource = -120;

}  // namespace

ZSmartPtr<ZHTTPChunkedInputStream> ZHTTPChunkedInputStream::create() {
  return ZSmartPtr<ZHTTPChunkedInputStream>(new ZHTTPChunkedInputStream());
}

ZHTTPChunkedInputStream::ZHTTPChunkedInputStream() = default;

ZHTTPChunkedInputStream::~ZHTTPChunkedInputStream() = default;

int32_t ZHTTPChunkedInputStream::setSourceStream(ZInputStream* source) {
  std::lock_guard lock(m_decoderMutex);
  m_source.reset(source);
  m_state = State::kSize;
  m_ended = false;
  m_sawDigit = false;
  m_size = 0;
  m_remaining = 0;
  m_failure = 0;
  return 0;
}

int32_t ZHTTPChunkedInputStream::waitForDataWithTimeout(double seconds) {
  ZSmartPtr<ZInputStream> source;
  {
    std::lock_guard lock(m_decoderMutex);
    if (!m_source) return kResultNoSource;
    if (m_ended) return -103;
    if (m_failure) return 0;
    source = m_source;
  }
  if (isCancelled()) return -3;
  // The wait runs without the decoder's mutex, so a cancel can reach it.
  const int32_t waited = source->waitForDataWithTimeout(seconds);
  if (isCancelled()) return -3;
  // The source ending before the body did is for the read to report.
  return waited == -103 ? 0 : waited;
}

int32_t ZHTTPChunkedInputStream::read(void* buffer, uint64_t size, uint64_t* count) {
  if (count) *count = 0;
  if (isCancelled()) return -3;
  std::lock_guard lock(m_decoderMutex);
  if (!m_source) return kResultNoSource;
  if (m_ended) return -103;
  if (m_failure) return m_failure;
  if (size == 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t delivered = 0;
  while (delivered < size) {
    uint64_t got = 0;
    int32_t result = 0;
    if (m_state == State::kData) {
      // Straight into the caller's buffer, never past the chunk's end.
      const uint64_t wanted = std::min(static_cast<uint64_t>(m_remaining), size - delivered);
      result = m_source->read(out + delivered, wanted, &got);
      got = std::min(got, wanted);
      delivered += got;
      m_remaining -= static_cast<int64_t>(got);
      if (m_remaining == 0) m_state = State::kDataCR;
    } else {
      uint8_t byte = 0;
      result = m_source->read(&byte, 1, &got);
      if (got > 0) {
        if (const int32_t decoded = decodeFramingByte(byte); decoded < 0) return finishRead(decoded, delivered, count);
        if (m_ended) return finishRead(0, delivered, count);
      }
    }
    if (result == -102 || (result >= 0 && got == 0)) return finishRead(0, delivered, count);
    if (result == -103) return finishRead(kResultTruncated, delivered, count);
    if (result < 0) return finishRead(result, delivered, count);
  }
  return finishRead(0, delivered, count);
}

int32_t ZHTTPChunkedInputStream::finishRead(int32_t failure, uint64_t delivered, uint64_t* count) {
  if (failure < 0) m_failure = failure;
  if (delivered > 0) {
    addBytesRead(delivered);
    if (count) *count = delivered;
    return 0;
  }
  if (failure < 0) return failure;
  return m_ended ? -103 : -102;
}

int32_t ZHTTPChunkedInputStream::decodeFramingByte(uint8_t byte) {
  switch (m_state) {
    case State::kSize:
      if (zIsHexDigit(byte)) {
        m_size = m_size * 16 + zDigitValue(byte);
        m_sawDigit = true;
        return m_size > kLargestChunk ? kResultOverflow : 0;
      }
      if (!m_sawDigit || byte == '\n') return kResultMalformed;
      m_state = byte == '\r' ? State::kSizeLF : State::kExtension;
      return 0;
    case State::kExtension:
      if (byte == '\n') return kResultMalformed;
      if (byte == '\r') m_state = State::kSizeLF;
      return 0;
    case State::kSizeLF:
      if (byte != '\n') return kResultMalformed;
      m_remaining = m_size;
      m_state = m_size > 0 ? State::kData : State::kTrailerStart;
      return 0;
    case State::kData:
      // Data is copied by read, never decoded byte by byte.
      return kResultMalformed;
    case State::kDataCR:
      if (byte != '\r') return kResultMalformed;
      m_state = State::kDataLF;
      return 0;
    case State::kDataLF:
      if (byte != '\n') return kResultMalformed;
      m_state = State::kSize;
      m_size = 0;
      m_sawDigit = false;
      return 0;
    case State::kTrailerStart:
    case State::kTrailer:
      if (byte == '\n') return kResultMalformed;
      if (byte == '\r') m_state = m_state == State::kTrailerStart ? State::kEndLF : State::kTrailerLF;
      else m_state = State::kTrailer;
      return 0;
    case State::kTrailerLF:
      if (byte != '\n') return kResultMalformed;
      m_state = State::kTrailerStart;
      return 0;
    case State::kEndLF:
      if (byte != '\n') return kResultMalformed;
      m_ended = true;
      return 0;
  }
  return kResultMalformed;
}

void ZHTTPChunkedInputStream::cancel() {
  ZInputStream::cancel();
  ZSmartPtr<ZInputStream> source;
  {
    std::lock_guard lock(m_decoderMutex);
    source = m_source;
  }
  if (source) source->cancel();
}

ZSmartPtr<MRunLoopSource> ZHTTPChunkedInputStream::runLoopSource() {
  std::lock_guard lock(m_decoderMutex);
  return m_source ? m_source->runLoopSource() : nullptr;
}
