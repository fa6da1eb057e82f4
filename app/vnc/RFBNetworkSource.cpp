#include "app/vnc/RFBNetworkSource.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "app/vnc/RFBAppleEncryptedInputStream.h"
#include "foundation/ZResultCodes.h"
#include "network/ZSocket.h"
#include "network/ZSocketStream.h"

namespace {
// No scratch buffer grows past this: every server length that could ask for
// more is capped well below it.
constexpr uint64_t kLargestBuffer = uint64_t{1} << 31;
}  // namespace

namespace {

// What was read ahead of the switch to decryption, then the stream beneath:
// the decrypting stream reads its first frame's bytes from here.
class RFBReadAheadStream final : public ZInputStream {
 public:
  RFBReadAheadStream(ZInputStream* source, const uint8_t* bytes, uint64_t length)
      : m_source(source), m_bytes(bytes, bytes + length) {
    m_timeout = source->timeout();
  }

  int32_t waitForDataWithTimeout(double seconds) override {
    if (m_taken < m_bytes.size()) return 0;
    return m_source->waitForDataWithTimeout(seconds);
  }
  int32_t read(void* buffer, uint64_t size, uint64_t* count) override {
    if (m_taken >= m_bytes.size()) return m_source->read(buffer, size, count);
    const uint64_t taken = std::min<uint64_t>(size, m_bytes.size() - m_taken);
    std::memcpy(buffer, m_bytes.data() + m_taken, taken);
    m_taken += taken;
    if (count) *count = taken;
    return 0;
  }
  void setTimeout(double seconds) override {
    ZInputStream::setTimeout(seconds);
    m_source->setTimeout(seconds);
  }
  void cancel() override {
    ZInputStream::cancel();
    m_source->cancel();
  }

 private:
  ~RFBReadAheadStream() override = default;

  const ZSmartPtr<ZInputStream> m_source;
  const std::vector<uint8_t> m_bytes;
  uint64_t m_taken = 0;  // read by the decrypting stream under its own mutex
};

}  // namespace

RFBNetworkSource::RFBNetworkSource(ZInputStream* wrapped)
    : m_wrapped(wrapped), m_input(kInitialBufferSize), m_work(kInitialBufferSize), m_ahead(kReadAheadSize) {
  if (wrapped) m_timeout = wrapped->timeout();
}

ZSmartPtr<ZInputStream> RFBNetworkSource::wrapped() {
  std::lock_guard lock(m_mutex);
  return m_wrapped;
}

int32_t RFBNetworkSource::reserve(std::vector<uint8_t>& buffer, uint64_t n) {
  if (buffer.size() >= n) return 0;
  if (n > kLargestBuffer) return kZResultFail;
  uint64_t capacity = 8;
  while (capacity < n) capacity *= 2;
  buffer.resize(capacity);
  return 0;
}

int32_t RFBNetworkSource::reserveInputBuffer(uint64_t n) { return reserve(m_input, n); }
int32_t RFBNetworkSource::reserveWorkBuffer(uint64_t n) { return reserve(m_work, n); }

uint64_t RFBNetworkSource::takeReadAhead(uint8_t* to, uint64_t n) {
  const uint64_t taken = std::min(n, readAheadLength());
  if (taken == 0) return 0;
  std::memcpy(to, m_ahead.data() + m_aheadBegin, taken);
  m_aheadBegin += taken;
  if (m_aheadBegin == m_aheadEnd) m_aheadBegin = m_aheadEnd = 0;
  return taken;
}

int32_t RFBNetworkSource::fillReadAhead(ZInputStream* stream) {
  if (m_verdict) return m_verdict;
  for (;;) {
    // Usually the bytes are there already: one read takes them.
    uint64_t got = 0;
    const uint64_t size = m_largeTookAhead ? kReadAheadAfterLargeSize : m_ahead.size();
    const int32_t result = stream->read(m_ahead.data(), size, &got);
    got = std::min<uint64_t>(got, size);
    if (got > 0) {
      m_aheadBegin = 0;
      m_aheadEnd = got;
      m_largeTookAhead = false;
      // An end or failure that came behind bytes is reported once they are
      // handed out.
      if (result < 0 && result != kZResultWouldBlock) m_verdict = result;
      return 0;
    }
    if (result < 0 && result != kZResultWouldBlock) return isCancelled() ? kZResultCancelled : result;
    // Otherwise a wait by the blocking read's rules, then one read of
    // whatever has come.
    if (const int32_t waited = waitOn(stream); waited < 0) return waited;
  }
}

bool RFBNetworkSource::setLowWatermark(ZInputStream* stream, uint64_t bytes) {
  // Only a socket read directly: beneath a tunnel or a decrypting stream
  // the bytes that come are not the bytes asked for.
  auto* plain = zCastBorrowed<ZSocketInputStream>(stream);
  ZSmartPtr<ZSocket> socket = plain ? plain->socket() : nullptr;
  return socket && socket->setReceiveLowWatermark(static_cast<int32_t>(bytes)) == 0;
}

int32_t RFBNetworkSource::waitOn(ZInputStream* stream, uint64_t watermark) {
  if (watermark > 1 && setLowWatermark(stream, watermark)) {
    // Most of a large read's bytes come within moments. When they do not,
    // the wait goes on as any other and ends at the first byte, so a slow
    // link is never timed out while its bytes still come. The watermark is
    // put back at once: no other wait or read ever holds out for it.
    const int32_t waited = stream->waitForDataWithTimeout(kRaisedWaitSeconds);
    setLowWatermark(stream, 1);
    if (isCancelled()) return kZResultCancelled;
    if (waited != kZResultWouldBlock) return waited;
  }
  // Once, for the whole time-out, and a cancel ends the wait.
  const int32_t waited = stream->waitForDataWithTimeout(stream->timeout());
  if (isCancelled()) return kZResultCancelled;
  return waited == kZResultWouldBlock ? kZResultTimeout : waited;
}

int32_t RFBNetworkSource::readExactlyThrough(void* buffer, uint64_t n) {
  auto* to = static_cast<uint8_t*>(buffer);
  uint64_t done = takeReadAhead(to, n);
  int32_t result = 0;
  if (done < n) {
    ZSmartPtr<ZInputStream> stream = wrapped();
    if (!stream) return kZResultFail;
    while (done < n && result == 0) {
      const uint64_t left = n - done;
      if (left >= kDirectReadSize && !m_verdict) {
        // Large payloads (Raw rows) go straight to their place.
        m_largeTookAhead = true;
        uint64_t got = 0;
        result = stream->readFully(to + done, left, &got);
        done += got;
        break;
      }
      result = fillReadAhead(stream.get());
      if (result == 0) done += takeReadAhead(to + done, left);
    }
  }
  addBytesRead(done);
  return result;
}

int32_t RFBNetworkSource::readIntoInputBuffer(uint64_t n, bool grow) {
  if (n <= m_input.size()) return readExactly(m_input.data(), n);
  if (!grow || n > kLargestBuffer) return kZResultFail;
  // Fill what the buffer holds, then double it, so memory follows the bytes
  // that came and a length nobody sends costs nothing.
  uint64_t done = 0;
  while (done < n) {
    const uint64_t upTo = std::min(n, std::max<uint64_t>(m_input.size(), 2 * done));
    if (reserve(m_input, upTo) < 0) return kZResultFail;
    if (const int32_t result = readExactly(m_input.data() + done, upTo - done); result != 0) return result;
    done = upTo;
  }
  return 0;
}

void RFBNetworkSource::releaseBuffersPast(uint64_t largest) {
  for (std::vector<uint8_t>* buffer : {&m_input, &m_work}) {
    if (buffer->size() > largest) std::vector<uint8_t>(kInitialBufferSize).swap(*buffer);
  }
}

int32_t RFBNetworkSource::skip(uint64_t n) {
  while (n > 0) {
    const uint64_t segment = std::min<uint64_t>(n, m_input.size());
    if (const int32_t result = readExactly(m_input.data(), segment); result < 0) return result;
    n -= segment;
  }
  return 0;
}

int32_t RFBNetworkSource::readAvailable(void* buffer, uint64_t n, uint64_t* count) {
  *count = 0;
  m_drained = false;
  auto* to = static_cast<uint8_t*>(buffer);
  if (const uint64_t taken = takeReadAhead(to, n); taken > 0) {
    // The rest of a large payload comes straight here.
    if (n - taken >= kDirectReadSize) m_largeTookAhead = true;
    addBytesRead(taken);
    *count = taken;
    return 0;
  }
  if (m_verdict) return m_verdict;
  ZSmartPtr<ZInputStream> stream = wrapped();
  if (!stream) return kZResultFail;
  uint64_t got = 0;
  const int32_t result = stream->read(to, n, &got);
  // Only a plain socket's short read says that nothing more has come: a
  // decrypting or tunnelled stream may give one frame a read with more behind.
  const bool drained = got < n && zCastBorrowed<ZSocketInputStream>(stream.get());
  return tookFromStream(result, drained, std::min(got, n), count);
}

int32_t RFBNetworkSource::tookFromStream(int32_t result, bool drained, uint64_t got, uint64_t* count) {
  addBytesRead(got);
  *count = got;
  m_drained = drained;
  if (result >= 0 || result == kZResultWouldBlock) return 0;
  if (got > 0) {
    // Reported once the bytes that came before it are used.
    m_verdict = result;
    return 0;
  }
  return isCancelled() ? kZResultCancelled : result;
}

int32_t RFBNetworkSource::readAvailableRows(uint8_t* row, uint64_t offset, int64_t stride, uint64_t rowBytes,
                                            uint64_t rows, uint64_t* count) {
  *count = 0;
  if (readAheadLength() > 0) {
    const int32_t result = readAvailable(row + offset, rowBytes - offset, count);
    // As for one large payload: the rows that follow come straight here.
    if (rows * rowBytes - offset - *count >= kDirectReadSize) m_largeTookAhead = true;
    return result;
  }
  ZSmartPtr<ZInputStream> stream;
  if (rows > 1 && !m_verdict) stream = wrapped();
  auto* plain = zCastBorrowed<ZSocketInputStream>(stream.get());
  if (!plain) return readAvailable(row + offset, rowBytes - offset, count);
  // One receive for many rows rather than one a row: narrow rectangles of
  // a few kilobytes a row otherwise cost a system call each.
  ZSocketSegment segments[kRowsPerRead];
  const uint64_t used = std::min(rows, kRowsPerRead);
  segments[0] = {row + offset, rowBytes - offset};
  for (uint64_t index = 1; index < used; ++index)
    segments[index] = {row + static_cast<int64_t>(index) * stride, rowBytes};
  uint64_t got = 0;
  const int32_t result = plain->readSegments(segments, used, &got);
  const uint64_t asked = used * rowBytes - offset;
  return tookFromStream(result, got < asked, std::min(asked, got), count);
}

int32_t RFBNetworkSource::waitForBytes(uint64_t needed) {
  if (readAheadLength() > 0) return 0;
  if (m_verdict) return m_verdict;
  ZSmartPtr<ZInputStream> stream = wrapped();
  if (!stream) return kZResultFail;
  // The bytes are then read where they belong.
  return waitOn(stream.get(), std::clamp<uint64_t>(needed, 1, kWakeBytes));
}

void RFBNetworkSource::enableDecryption(ZAESCryptorCBC* cryptor) {
  std::lock_guard lock(m_mutex);
  if (!m_wrapped) return;
  ZSmartPtr<ZInputStream> beneath = m_wrapped;
  if (readAheadLength() > 0) {
    // Everything read ahead follows the switch, so it is ciphertext.
    beneath = ZSmartPtr<ZInputStream>(
        new RFBReadAheadStream(m_wrapped.get(), m_ahead.data() + m_aheadBegin, readAheadLength()));
    m_aheadBegin = m_aheadEnd = 0;
  }
  m_wrapped = ZSmartPtr<ZInputStream>(new RFBAppleEncryptedInputStream(beneath.get(), cryptor));
}

int32_t RFBNetworkSource::waitForDataWithTimeout(double seconds) {
  ZSmartPtr<ZInputStream> stream = wrapped();
  if (stream && readAheadLength() > 0) return 0;
  return stream ? stream->waitForDataWithTimeout(seconds) : kZResultFail;
}

int32_t RFBNetworkSource::read(void* buffer, uint64_t size, uint64_t* count) {
  if (count) *count = 0;
  ZSmartPtr<ZInputStream> stream = wrapped();
  if (!stream) return kZResultFail;
  if (const uint64_t taken = takeReadAhead(static_cast<uint8_t*>(buffer), size); taken > 0) {
    addBytesRead(taken);
    if (count) *count = taken;
    return 0;
  }
  uint64_t got = 0;
  const int32_t result = stream->read(buffer, size, &got);
  if (got > 0) addBytesRead(got);
  if (count) *count = got;
  return result;
}

void RFBNetworkSource::setTimeout(double seconds) {
  ZInputStream::setTimeout(seconds);
  if (ZSmartPtr<ZInputStream> stream = wrapped()) stream->setTimeout(seconds);
}

void RFBNetworkSource::cancel() {
  ZInputStream::cancel();
  if (ZSmartPtr<ZInputStream> stream = wrapped()) stream->cancel();
}
