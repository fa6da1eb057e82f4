#include "network/ZGUnZipStream.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "network/ZNetworkResults.h"

namespace {

// Compressed bytes asked of the source per read.
constexpr uint64_t kSourceReadSize = 2048;

}  // namespace

ZSmartPtr<ZGUnZipStream> ZGUnZipStream::create(int32_t format) {
  return ZSmartPtr<ZGUnZipStream>(new ZGUnZipStream(format));
}

ZGUnZipStream::ZGUnZipStream(int32_t format)
    : m_format(format),
      m_helper(ZZLibHelper::create()),
      m_pendingInput(ZMutableData::createWithCapacity(kSourceReadSize)) {}

ZGUnZipStream::~ZGUnZipStream() = default;

int32_t ZGUnZipStream::setSourceStream(ZInputStream* source) {
  std::lock_guard lock(m_mutex);
  m_source.reset(source);
  return 0;
}

void ZGUnZipStream::setCompressedLength(int64_t length) {
  std::lock_guard lock(m_mutex);
  m_compressedLength = length;
  m_compressedRead = 0;
  m_ended = false;
}

bool ZGUnZipStream::allCompressedRead() const {
  return m_compressedLength >= 0 && m_compressedRead >= m_compressedLength;
}

int32_t ZGUnZipStream::waitForDataWithTimeout(double seconds) {
  ZSmartPtr<ZInputStream> source;
  {
    std::lock_guard lock(m_mutex);
    if (m_cancelled) return kZResultCancelled;
    if (m_ended) return kZResultEndOfStream;
    // Output, or a verdict, is there for the next read.
    if (m_outputPending || m_failure || inputExhausted()) return 0;
    if (!m_source) return kZResultNotReady;
    source = m_source;
  }
  const int32_t result = source->waitForDataWithTimeout(seconds);
  // The source's end before the compressed stream's end is what the next read
  // reports, as the error it is.
  return result == kZResultEndOfStream ? 0 : result;
}

int32_t ZGUnZipStream::inflatePending(uint8_t** output, uint64_t space) {
  const uint8_t* input = m_pendingInput->bytes() + m_pendingStart;
  auto inputLength = static_cast<uint32_t>(m_pendingInput->length() - m_pendingStart);
  auto outputSpace = static_cast<uint32_t>(std::min<uint64_t>(space, std::numeric_limits<uint32_t>::max()));
  const int32_t result = m_helper->decompressBufferPart(&input, &inputLength, output, &outputSpace,
                                                        m_compressedRead == m_compressedLength, m_format);
  m_pendingStart = m_pendingInput->length() - inputLength;
  if (m_pendingStart == m_pendingInput->length()) {
    m_pendingInput->setLength(0);
    m_pendingStart = 0;
  }
  // Output space left over means the inflater took all it could.
  m_outputPending = outputSpace == 0;
  return result;
}

int32_t ZGUnZipStream::fetchInput() {
  uint64_t wanted = kSourceReadSize;
  if (m_compressedLength >= 0)
    wanted = std::min<uint64_t>(wanted, static_cast<uint64_t>(m_compressedLength - m_compressedRead));
  // What is already inflated goes first, so the pending input only grows.
  if (m_pendingStart > 0) {
    m_pendingInput->deleteBytesInRange(0, m_pendingStart);
    m_pendingStart = 0;
  }
  const uint64_t held = m_pendingInput->length();
  if (const int32_t grown = m_pendingInput->setLength(held + wanted)) return grown;
  uint64_t count = 0;
  const int32_t result = m_source->read(m_pendingInput->mutableBytes() + held, wanted, &count);
  m_pendingInput->setLength(held + count);
  m_compressedRead += static_cast<int64_t>(count);
  if (count > 0) m_outputPending = true;
  // A source that answers success without bytes has nothing now.
  return result == 0 && count == 0 ? kZResultWouldBlock : result;
}

int32_t ZGUnZipStream::read(void* buffer, uint64_t size, uint64_t* count) {
  if (count) *count = 0;
  std::lock_guard lock(m_mutex);
  if (m_cancelled) return kZResultCancelled;
  if (m_ended) return kZResultEndOfStream;
  if (m_failure) return m_failure;
  if (size == 0) return 0;
  if (!m_source) return kZResultNotReady;
  auto* const start = static_cast<uint8_t*>(buffer);
  uint8_t* output = start;
  int32_t result = 0;
  while (output < start + size) {
    if (m_outputPending) {
      const int32_t step = inflatePending(&output, size - static_cast<uint64_t>(output - start));
      m_memberEnded = step == kZResultEndOfStream;
      if (m_memberEnded && m_format == kZLibFormatGZip) {
        // Another member may follow: only the input's end ends the stream.
        m_outputPending = false;
      } else if (m_memberEnded) {
        m_ended = true;
        result = kZResultEndOfStream;
        break;
      } else if (step < 0 && step != kZResultZLibNoProgress) {
        m_failure = step;
        break;
      }
      if (output == start + size) break;
    }
    if (inputExhausted()) {
      if (m_memberEnded) {
        m_ended = true;
        result = kZResultEndOfStream;
        break;
      }
      // Everything that can come has been inflated and the end has not: the
      // compressed data stopped short.
      result = kZResultFail;
      break;
    }
    const int32_t fetched = fetchInput();
    if (fetched == 0) continue;
    if (fetched == kZResultEndOfStream) {
      m_sourceEnded = true;
      continue;
    }
    if (fetched == kZResultWouldBlock) {
      result = kZResultWouldBlock;
    } else {
      m_failure = fetched;
    }
    break;
  }
  const auto produced = static_cast<uint64_t>(output - start);
  if (count) *count = produced;
  addBytesRead(produced);
  if (produced > 0) return 0;
  return m_failure ? m_failure : result;
}

void ZGUnZipStream::cancel() {
  ZSmartPtr<ZInputStream> source;
  {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    source = m_source;
  }
  if (source) source->cancel();
}

ZSmartPtr<MRunLoopSource> ZGUnZipStream::runLoopSource() {
  std::lock_guard lock(m_mutex);
  return m_source ? m_source->runLoopSource() : nullptr;
}
