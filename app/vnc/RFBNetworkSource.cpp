#include "app/vnc/RFBNetworkSource.h"

#include <algorithm>
#include <mutex>

#include "app/vnc/RFBAppleEncryptedInputStream.h"
#include "foundation/ZResultCodes.h"
#include "network/ZBufferedInputStream.h"

namespace {
// No scratch buffer grows past this: every server length that could ask for
// more is capped well below it.
constexpr uint64_t kLargestBuffer = uint64_t{1} << 31;
}  // namespace

RFBNetworkSource::RFBNetworkSource(ZInputStream* wrapped)
    : m_input(kInitialBufferSize), m_work(kInitialBufferSize) {
  if (!wrapped) return;
  m_timeout = wrapped->timeout();
  // The engine reads headers of a few bytes at a time; without a buffer each
  // of them would be a system call. The decrypting stream, once switched on,
  // reads through this buffer too, so no byte read ahead is lost.
  ZSmartPtr<ZBufferedInputStream> buffered = ZBufferedInputStream::create(wrapped);
  m_wrapped = buffered ? ZSmartPtr<ZInputStream>(buffered.get()) : ZSmartPtr<ZInputStream>(wrapped);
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

int32_t RFBNetworkSource::readExactly(void* buffer, uint64_t n) {
  if (n == 0) return 0;
  ZSmartPtr<ZInputStream> stream = wrapped();
  if (!stream) return kZResultFail;
  uint64_t got = 0;
  const int32_t result = stream->readFully(buffer, n, &got);
  if (got > 0) addBytesRead(got);
  return result;
}

int32_t RFBNetworkSource::readIntoInputBuffer(uint64_t n, bool grow) {
  if (grow && reserveInputBuffer(n) < 0) return kZResultFail;
  if (n > m_input.size()) return kZResultFail;
  return readExactly(m_input.data(), n);
}

int32_t RFBNetworkSource::skip(uint64_t n) {
  while (n > 0) {
    const uint64_t piece = std::min<uint64_t>(n, m_input.size());
    if (const int32_t result = readExactly(m_input.data(), piece); result < 0) return result;
    n -= piece;
  }
  return 0;
}

void RFBNetworkSource::enableDecryption(ZAESCryptorCBC* cryptor) {
  std::lock_guard lock(m_mutex);
  if (!m_wrapped) return;
  m_wrapped = ZSmartPtr<ZInputStream>(new RFBAppleEncryptedInputStream(m_wrapped.get(), cryptor));
}

int32_t RFBNetworkSource::waitForDataWithTimeout(double seconds) {
  ZSmartPtr<ZInputStream> stream = wrapped();
  return stream ? stream->waitForDataWithTimeout(seconds) : kZResultFail;
}

int32_t RFBNetworkSource::read(void* buffer, uint64_t size, uint64_t* count) {
  if (count) *count = 0;
  ZSmartPtr<ZInputStream> stream = wrapped();
  if (!stream) return kZResultFail;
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
