#include "foundation/ZFileHandlePosix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <mutex>

#include "foundation/ZClassFactory.h"
#include "foundation/ZDate.h"
#include "foundation/ZResult.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"

namespace {

ZClassRegistration<ZFileHandlePosix> s_registration(ZFileHandle::kClassName);

// The longest wait of one poll: a close that could not signal the wake-up
// descriptor is still seen within this time.
constexpr int64_t kPollStepMicroseconds = 500000;

}  // namespace

bool zFileSystemPath(const ZString* path, std::string* bytes) {
  if (!path) return false;
  const char* form = path->fileSystemRepresentation();
  if (!form) return false;
  bytes->assign(form);
  return true;
}

// --- Creation.

int32_t ZFileHandlePosix::open(const ZString* path, int flags, uint32_t mode, ZSmartPtr<ZFileHandle>* handle) {
  std::string bytes;
  if (!zFileSystemPath(path, &bytes)) return kZResultInvalidArguments;
  int descriptor;
  do {
    descriptor = ::open(bytes.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return zResultFromErrno();
  ZSmartPtr<ZFileHandle> opened = createWithDescriptor(descriptor, true);
  if (handle) *handle = std::move(opened);
  return 0;
}

ZSmartPtr<ZFileHandlePosix> ZFileHandlePosix::createWithDescriptor(int32_t descriptor, bool closeOnDestroy) {
  return ZSmartPtr<ZFileHandlePosix>(new ZFileHandlePosix(descriptor, closeOnDestroy));
}

ZFileHandlePosix::~ZFileHandlePosix() {
  if (m_descriptor >= 0 && m_closeOnDestroy) ::close(m_descriptor);
  if (m_wakeDescriptor >= 0) ::close(m_wakeDescriptor);
}

// The abstract class's creators open through this implementation.

ZSmartPtr<ZFileHandle> ZFileHandle::fileHandleForReading(const ZString* path) {
  ZSmartPtr<ZFileHandle> handle;
  openForReading(path, &handle);
  return handle;
}

ZSmartPtr<ZFileHandle> ZFileHandle::fileHandleForWriting(const ZString* path) {
  ZSmartPtr<ZFileHandle> handle;
  openForWriting(path, &handle);
  return handle;
}

int32_t ZFileHandle::openForReading(const ZString* path, ZSmartPtr<ZFileHandle>* handle) {
  return ZFileHandlePosix::open(path, O_RDONLY, 0, handle);
}

int32_t ZFileHandle::openForWriting(const ZString* path, ZSmartPtr<ZFileHandle>* handle) {
  return ZFileHandlePosix::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644, handle);
}

int32_t ZFileHandle::openForAppending(const ZString* path, ZSmartPtr<ZFileHandle>* handle) {
  return ZFileHandlePosix::open(path, O_WRONLY | O_APPEND, 0, handle);
}

ZSmartPtr<ZFileHandle> ZFileHandle::standardOutput() {
  return ZFileHandlePosix::createWithDescriptor(STDOUT_FILENO, false);
}

// --- Operations.

int32_t ZFileHandlePosix::waitReadable(double seconds) {
  std::unique_lock lock(m_mutex);
  if (m_descriptor < 0) return kZResultNotReady;
  const int64_t limit = std::isnan(seconds) || seconds <= 0 ? 0 : zSecondsToMicroseconds(seconds);
  // A poll that does not wait needs no waking, and a stream polls every file
  // before each read: the descriptor is spent only on real waits.
  if (limit > 0 && m_wakeDescriptor < 0) m_wakeDescriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  const int descriptor = m_descriptor;
  const int wake = m_wakeDescriptor;
  const int64_t start = zMonotonicMicroseconds();
  for (;;) {
    const int64_t remaining = std::max<int64_t>(limit - (zMonotonicMicroseconds() - start), 0);
    const int stepMilliseconds = static_cast<int>(std::min(remaining, kPollStepMicroseconds) / 1000);
    pollfd descriptors[2] = {{descriptor, POLLIN, 0}, {wake, POLLIN, 0}};
    // Without the mutex while polling, so another thread can close the handle.
    lock.unlock();
    const int ready = ::poll(descriptors, wake >= 0 ? 2 : 1, stepMilliseconds);
    const int error = errno;
    lock.lock();
    // The number may already name another file: whatever the poll said about
    // it no longer counts.
    if (m_descriptor < 0) return kZResultCancelled;
    if (ready < 0) {
      if (error == EINTR) continue;
      return zResultFromErrnoValue(error);
    }
    const short events = descriptors[0].revents;
    if (events == 0) {
      if (zMonotonicMicroseconds() - start >= limit) return kZResultWouldBlock;
      continue;
    }
    if (events & POLLIN) return 0;
    if (events & (POLLERR | POLLNVAL)) return kZResultFail;
    if (events & POLLHUP) return kZResultEndOfStream;
    return 0;
  }
}

int32_t ZFileHandlePosix::read(void* buffer, uint64_t size, int64_t* count) {
  std::lock_guard lock(m_mutex);
  if (m_descriptor < 0) return kZResultFail;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, SSIZE_MAX));
  ssize_t done;
  do {
    done = ::read(m_descriptor, buffer, wanted);
  } while (done < 0 && errno == EINTR);
  if (count) *count = done;
  if (done == 0) return kZResultEndOfStream;
  if (done < 0) return zResultFromErrno();
  return 0;
}

int32_t ZFileHandlePosix::write(const void* bytes, uint64_t length, int64_t* count) {
  std::lock_guard lock(m_mutex);
  if (m_descriptor < 0) return kZResultFail;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(length, SSIZE_MAX));
  ssize_t done;
  do {
    done = ::write(m_descriptor, bytes, wanted);
  } while (done < 0 && errno == EINTR);
  if (done < 0) return kZResultFail;
  if (count) *count = done;
  return 0;
}

int64_t ZFileHandlePosix::seekToEnd() {
  std::lock_guard lock(m_mutex);
  if (m_descriptor < 0) return kZResultFail;
  return lseek(m_descriptor, 0, SEEK_END);
}

int32_t ZFileHandlePosix::seek(int64_t offset) {
  std::lock_guard lock(m_mutex);
  if (m_descriptor < 0) return kZResultFail;
  return lseek(m_descriptor, offset, SEEK_SET) < 0 ? kZResultFail : 0;
}

int64_t ZFileHandlePosix::position() {
  std::lock_guard lock(m_mutex);
  if (m_descriptor < 0) return kZResultFail;
  return lseek(m_descriptor, 0, SEEK_CUR);
}

int32_t ZFileHandlePosix::synchronize() {
  std::lock_guard lock(m_mutex);
  if (m_descriptor < 0) return kZResultFail;
  return fsync(m_descriptor) == 0 ? 0 : zResultFromErrno();
}

int32_t ZFileHandlePosix::close() {
  std::lock_guard lock(m_mutex);
  if (m_descriptor < 0) return kZResultFail;
  // Linux releases the descriptor even when close reports an error, so the
  // handle forgets it either way: keeping the number would later close
  // whatever file the process opened under it next.
  const int32_t result = ::close(m_descriptor) == 0 ? 0 : zResultFromErrno();
  m_descriptor = -1;
  if (m_wakeDescriptor >= 0) eventfd_write(m_wakeDescriptor, 1);
  return result;
}

int32_t ZFileHandlePosix::fileDescriptor() {
  std::lock_guard lock(m_mutex);
  return m_descriptor;
}
