#include "foundation/ZStream.h"

#include <mutex>

#include "foundation/ZClock.h"
#include "foundation/ZDate.h"
#include "foundation/ZResultCodes.h"

namespace {

// readToEnd grows its data by this much for every read.
constexpr uint64_t kReadToEndStep = 2048;

}  // namespace

int32_t ZInputStream::pollEvents(int32_t mode) {
  if (!(mode & kZRunLoopModeRead)) return kZRunLoopEventError;
  switch (waitForDataWithTimeout(0)) {
    case 0: return kZRunLoopEventReadable;
    case kZResultWouldBlock: return 0;
    case kZResultEndOfStream: return kZRunLoopEventEndOfStream;
    default: return kZRunLoopEventError;
  }
}

void ZInputStream::setTimeout(double seconds) {
  std::lock_guard lock(m_mutex);
  m_timeout = seconds;
}

int32_t ZInputStream::waitForData() { return waitForDataWithTimeout(timeout()); }

int32_t ZInputStream::readFully(void* buffer, uint64_t size, uint64_t* total) {
  return readFullyUntil(-1, buffer, size, total);
}

int32_t ZInputStream::readFullyBefore(double deadline, void* buffer, uint64_t size, uint64_t* total) {
  return readFullyUntil(deadline < 0 ? 0 : deadline, buffer, size, total);
}

int32_t ZInputStream::waitForDataBefore(double deadline) {
  const double left = deadline - ZClock::monotonic()->now();
  return left > 0 ? waitForDataWithTimeout(left) : kZResultTimeout;
}

int32_t ZInputStream::readFullyUntil(double deadline, void* buffer, uint64_t size, uint64_t* total) {
  // The monotonic clock: a change of the wall clock must neither cut a read
  // short nor stretch it.
  const int64_t start = zMonotonicMicroseconds();
  const double limit = timeout();
  auto* at = static_cast<uint8_t*>(buffer);
  uint64_t remaining = size;
  uint64_t done = 0;
  int32_t result = 0;
  while (remaining > 0) {
    uint64_t count = 0;
    result = read(at, remaining, &count);
    if (result >= 0) {
      at += count;
      remaining -= count;
      done += count;
      continue;
    }
    if (result == kZResultEndOfStream) {
      done += count;
      break;
    }
    if (result != kZResultWouldBlock) {
      // A cancel may have closed what the read was reading (a file stream
      // closes its handle): the failure that follows is the cancel's.
      if (isCancelled()) result = kZResultCancelled;
      break;
    }
    // Without a deadline every wait gets the whole time-out and the overall
    // limit is checked only after a wait that timed out, so a slow but steady
    // sender never fails.
    const int32_t waited = deadline < 0 ? waitForDataWithTimeout(limit) : waitForDataBefore(deadline);
    if (isCancelled()) return kZResultCancelled;
    if (waited == kZResultWouldBlock) {
      const double elapsed = static_cast<double>(zMonotonicMicroseconds() - start) / 1e6;
      if (deadline < 0 && elapsed > limit) {
        result = kZResultTimeout;
        break;
      }
      continue;
    }
    if (waited < 0) {
      result = waited;
      break;
    }
  }
  // A cancelled read reports no total, whether the cancel ended a wait or a
  // read saw it first.
  if (total && result != kZResultCancelled) *total = done;
  return result;
}

void ZInputStream::cancel() {
  std::lock_guard lock(m_mutex);
  m_cancelled = true;
}

ZSmartPtr<ZMutableData> ZInputStream::readToEnd() {
  ZSmartPtr<ZMutableData> data = ZMutableData::create();
  for (;;) {
    const int32_t waited = waitForData();
    if (waited == kZResultEndOfStream) return data;
    if (waited < 0) return nullptr;
    const uint64_t oldLength = data->length();
    if (data->setLength(oldLength + kReadToEndStep) < 0) return nullptr;
    uint64_t count = 0;
    const int32_t result = read(data->mutableBytes() + oldLength, kReadToEndStep, &count);
    // Data after a wait may still give nothing to read (a compressed stream
    // whose new bytes inflate to nothing): wait again, as readFully does.
    if (result == kZResultWouldBlock) {
      data->setLength(oldLength);
      continue;
    }
    if (result < 0 && result != kZResultEndOfStream) return nullptr;
    // Bytes that came together with the end are kept, as readFully keeps them.
    data->setLength(oldLength + count);
    if (result == kZResultEndOfStream) return data;
  }
}

double ZInputStream::timeout() const {
  std::lock_guard lock(m_mutex);
  return m_timeout;
}

bool ZInputStream::isCancelled() const {
  std::lock_guard lock(m_mutex);
  return m_cancelled;
}

void ZOutputStream::cancel() {
  std::lock_guard lock(m_mutex);
  m_cancelled = true;
}

void ZOutputStream::setTimeout(double seconds) {
  std::lock_guard lock(m_mutex);
  m_timeout = seconds;
}

uint64_t ZOutputStream::totalBytesWritten() const {
  std::lock_guard lock(m_mutex);
  return m_totalBytesWritten;
}

double ZOutputStream::timeout() const {
  std::lock_guard lock(m_mutex);
  return m_timeout;
}

bool ZOutputStream::isCancelled() const {
  std::lock_guard lock(m_mutex);
  return m_cancelled;
}

void ZOutputStream::addBytesWritten(uint64_t count) {
  std::lock_guard lock(m_mutex);
  m_totalBytesWritten += count;
}

ZSmartPtr<ZDataOutputStream> ZDataOutputStream::create(ZMutableData* data) {
  if (!data) return nullptr;
  return ZSmartPtr<ZDataOutputStream>(new ZDataOutputStream(data));
}

ZDataOutputStream::ZDataOutputStream(ZMutableData* data) : m_data(data) {}

ZDataOutputStream::~ZDataOutputStream() = default;

int32_t ZDataOutputStream::write(const void* bytes, uint64_t length) { return m_data->appendBytes(bytes, length); }
