#include "http/ZHTTPChunkedInputStream.h"

#include <algorithm>
#include <mutex>

#include "http/ZHTTPResults.h"

ZSmartPtr<ZHTTPChunkedInputStream> ZHTTPChunkedInputStream::create() {
  return ZSmartPtr<ZHTTPChunkedInputStream>(new ZHTTPChunkedInputStream());
}

ZHTTPChunkedInputStream::ZHTTPChunkedInputStream() = default;

ZHTTPChunkedInputStream::~ZHTTPChunkedInputStream() = default;

int32_t ZHTTPChunkedInputStream::setSourceStream(ZInputStream* source) {
  std::lock_guard lock(m_decoderMutex);
  m_source.reset(source);
  m_decoder = ZHTTPChunkDecoder();
  m_failure = 0;
  return 0;
}

int32_t ZHTTPChunkedInputStream::waitForDataWithTimeout(double seconds) {
  ZSmartPtr<ZInputStream> source;
  {
    std::lock_guard lock(m_decoderMutex);
    if (!m_source) return kZResultNotReady;
    if (m_decoder.ended()) return kZResultEndOfStream;
    if (m_failure) return 0;
    source = m_source;
  }
  if (isCancelled()) return kZResultCancelled;
  // The wait runs without the decoder's mutex, so a cancel can reach it.
  const int32_t waited = source->waitForDataWithTimeout(seconds);
  if (isCancelled()) return kZResultCancelled;
  // The source ending before the body did is for the read to report.
  return waited == kZResultEndOfStream ? kZResultOK : waited;
}

int32_t ZHTTPChunkedInputStream::read(void* buffer, uint64_t size, uint64_t* count) {
  if (count) *count = 0;
  if (isCancelled()) return kZResultCancelled;
  std::lock_guard lock(m_decoderMutex);
  if (!m_source) return kZResultNotReady;
  if (m_decoder.ended()) return kZResultEndOfStream;
  if (m_failure) return m_failure;
  if (size == 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t delivered = 0;
  while (delivered < size) {
    uint64_t got = 0;
    int32_t result = 0;
    if (m_decoder.inData()) {
      // Straight into the caller's buffer, never past the chunk's end.
      const uint64_t wanted = std::min(static_cast<uint64_t>(m_decoder.dataRemaining()), size - delivered);
      result = m_source->read(out + delivered, wanted, &got);
      got = std::min(got, wanted);
      delivered += got;
      m_decoder.takeData(got);
    } else {
      uint8_t byte = 0;
      result = m_source->read(&byte, 1, &got);
      if (got > 0) {
        if (const int32_t decoded = m_decoder.takeFramingByte(byte); decoded < 0) {
          return finishRead(decoded, delivered, count);
        }
        if (m_decoder.ended()) return finishRead(kZResultOK, delivered, count);
      }
    }
    if (result == kZResultWouldBlock || (result >= 0 && got == 0)) return finishRead(kZResultOK, delivered, count);
    if (result == kZResultEndOfStream) return finishRead(kZResultIncomplete, delivered, count);
    if (result < 0) return finishRead(result, delivered, count);
  }
  return finishRead(kZResultOK, delivered, count);
}

int32_t ZHTTPChunkedInputStream::finishRead(int32_t failure, uint64_t delivered, uint64_t* count) {
  if (failure < 0) m_failure = failure;
  if (delivered > 0) {
    addBytesRead(delivered);
    if (count) *count = delivered;
    return 0;
  }
  if (failure < 0) return failure;
  return m_decoder.ended() ? kZResultEndOfStream : kZResultWouldBlock;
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
