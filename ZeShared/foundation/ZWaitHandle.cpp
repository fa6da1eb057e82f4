#include "foundation/ZWaitHandle.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "foundation/ZMutex.h"
#include "foundation/ZResult.h"
#include "foundation/ZResultCodes.h"

namespace {

ZClassRegistration<ZMultipleHandleWaitPosix> s_multipleHandleWait(ZMultipleHandleWait::kClassName);

// What is left from now until the deadline; zero once it has passed.
timespec timeUntil(const timespec& deadline) {
  const timespec now = zMonotonicNow();
  timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
  if (left.tv_nsec < 0) {
    left.tv_sec -= 1;
    left.tv_nsec += 1'000'000'000;
  }
  if (left.tv_sec < 0) return timespec{0, 0};
  return left;
}

// ppoll until something is ready or the deadline (none: no limit) has passed.
// A signal arriving in between does not end the wait early.
int pollUntil(pollfd* descriptors, nfds_t count, const std::optional<timespec>& deadline) {
  for (;;) {
    std::optional<timespec> left;
    if (deadline) left = timeUntil(*deadline);
    const int ready = ppoll(descriptors, count, left ? &*left : nullptr, nullptr);
    if (ready >= 0 || errno != EINTR) return ready;
  }
}

}  // namespace

ZSmartPtr<ZWaitHandle> ZWaitHandle::create() {
  ZSmartPtr<ZWaitHandle> handle(new ZWaitHandlePosix());
  if (handle->open() != 0) return nullptr;
  return handle;
}

ZWaitHandlePosix::~ZWaitHandlePosix() {
  if (m_descriptor >= 0) close(m_descriptor);
}

int32_t ZWaitHandlePosix::open() {
  std::lock_guard lock(m_mutex);
  if (m_descriptor >= 0) return 0;
  const int descriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (descriptor < 0) return zResultFromErrno();
  m_descriptor = descriptor;
  return 0;
}

void ZWaitHandlePosix::signal() {
  std::lock_guard lock(m_mutex);
  if (m_signalled || m_descriptor < 0) return;
  m_signalled = true;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(m_descriptor, &one, sizeof one);
}

void ZWaitHandlePosix::reset() {
  std::lock_guard lock(m_mutex);
  if (!m_signalled) return;
  m_signalled = false;
  uint64_t count;
  [[maybe_unused]] const ssize_t read = ::read(m_descriptor, &count, sizeof count);
}

int32_t ZWaitHandlePosix::wait(double seconds) {
  const int32_t descriptor = nativeDescriptor();
  if (descriptor < 0) return kZResultFail;
  pollfd watched{descriptor, POLLIN, 0};
  const int ready = pollUntil(&watched, 1, zTimeAfter(zMonotonicNow(), seconds));
  if (ready < 0) return kZResultFail;
  if (ready == 0) return kZResultTimeout;
  return (watched.revents & POLLIN) ? 0 : kZResultFail;
}

int32_t ZWaitHandlePosix::nativeDescriptor() {
  std::lock_guard lock(m_mutex);
  return m_descriptor;
}

ZSmartPtr<ZMultipleHandleWait> ZMultipleHandleWait::create() {
  return ZClassFactory::shared()->createInstanceOf<ZMultipleHandleWait>();
}

int32_t ZMultipleHandleWaitPosix::waitForHandles(const int64_t* readHandles, uint64_t readCount,
                                                 const int64_t* writeHandles, uint64_t writeCount,
                                                 int64_t timeoutMicroseconds) {
  std::vector<pollfd> descriptors;
  auto watch = [&](const int64_t* handles, uint64_t count, short events) {
    for (uint64_t i = 0; i < count; ++i) {
      const auto descriptor = static_cast<int32_t>(static_cast<uint32_t>(handles[i]));
      if (descriptor < 0) continue;
      bool merged = false;
      for (pollfd& entry : descriptors) {
        if (entry.fd == descriptor) {
          entry.events |= events;
          merged = true;
        }
      }
      if (!merged) descriptors.push_back({descriptor, events, 0});
    }
  };
  watch(readHandles, readCount, POLLIN);
  watch(writeHandles, writeCount, POLLOUT);
  // Nothing to wait for. Descriptor 0 is a descriptor like any other and is
  // waited for.
  if (descriptors.empty()) return 0;
  if (timeoutMicroseconds < 0) return kZResultFail;

  const timespec timeout{static_cast<time_t>(timeoutMicroseconds / 1'000'000),
                         static_cast<long>(timeoutMicroseconds % 1'000'000 * 1000)};
  timespec deadline = zMonotonicNow();
  deadline.tv_sec += timeout.tv_sec;
  deadline.tv_nsec += timeout.tv_nsec;
  if (deadline.tv_nsec >= 1'000'000'000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000;
  }
  const int ready = pollUntil(descriptors.data(), descriptors.size(), deadline);
  if (ready < 0) return kZResultFail;
  if (ready == 0) return kZResultTimeout;
  // select reports a closed descriptor as an error, poll as an event.
  for (const pollfd& entry : descriptors)
    if (entry.revents & POLLNVAL) return kZResultFail;
  return 0;
}
