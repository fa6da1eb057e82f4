#include "network/ZSocketPosix.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

#include "foundation/ZDate.h"
#include "foundation/ZLogger.h"
#include "foundation/ZResult.h"
#include "foundation/ZWaitHandle.h"
#include "network/ZNetworkResults.h"

namespace {

constexpr char kLogTag[] = "ZSocketPosix";
constexpr int32_t kProtocolTCP = IPPROTO_TCP;

// Whole milliseconds, truncated; negative seconds wait without limit.
int pollMilliseconds(double seconds) {
  if (std::isnan(seconds)) return 0;
  if (seconds < 0) return -1;
  const double milliseconds = seconds * 1000.0;
  return milliseconds >= INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
}

// What a failed receive or send gives: the code for "would block" (with a
// count of 0) when the socket had nothing or no room, else the mapped errno.
int32_t callFailure(uint64_t* count, int32_t wouldBlock) {
  if (errno != EAGAIN && errno != EWOULDBLOCK) return zResultFromErrno();
  if (count) *count = 0;
  return wouldBlock;
}

}  // namespace

// --- Creation.

ZSmartPtr<ZSocket> ZSocket::create(int32_t family, int32_t kind, bool reuseAddress) {
  switch (family) {
    case kZSocketFamilyIPv4:
      if (kind == kZSocketKindTCP) return ZSocketPosix::create(AF_INET, SOCK_STREAM, IPPROTO_TCP, reuseAddress);
      if (kind == kZSocketKindUDP) return ZSocketPosix::create(AF_INET, SOCK_DGRAM, IPPROTO_UDP, false);
      // A Linux ping socket: no raw-socket privilege needed.
      if (kind == kZSocketKindICMP) return ZSocketPosix::create(AF_INET, SOCK_DGRAM, IPPROTO_ICMP, false);
      return nullptr;
    case kZSocketFamilyIPv6:
      if (kind == kZSocketKindTCP) return ZSocketPosix::create(AF_INET6, SOCK_STREAM, IPPROTO_TCP, reuseAddress);
      if (kind == kZSocketKindUDP) return ZSocketPosix::create(AF_INET6, SOCK_DGRAM, IPPROTO_UDP, false);
      return nullptr;
    case kZSocketFamilyLocal: return ZSocketPosix::create(AF_UNIX, SOCK_STREAM, 0, reuseAddress);
    default: return nullptr;
  }
}

ZSmartPtr<ZSocketPosix> ZSocketPosix::create(int domain, int type, int protocol, bool reuseAddress) {
  const int descriptor = ::socket(domain, type | SOCK_CLOEXEC, protocol);
  const int error = errno;
  ZSmartPtr<ZSocketPosix> socket(new ZSocketPosix(descriptor, protocol));
  if (descriptor < 0) {
    zLog(kLogTag, socket.get(), 2, "socket creation failed %s", strerror(error));
    return socket;
  }
  int on = 1;
  if (ioctl(descriptor, FIONBIO, &on) != 0) zLog(kLogTag, socket.get(), 2, "socket non-blocking failed");
  // Linux has no per-socket SIGPIPE switch: every send passes MSG_NOSIGNAL.
  if (type != SOCK_DGRAM && reuseAddress && setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
    zLog(kLogTag, socket.get(), 2, "reuse address error %s", strerror(errno));
  return socket;
}

ZSocketPosix::ZSocketPosix(int32_t descriptor, int32_t protocol) : m_descriptor(descriptor), m_protocol(protocol) {}

ZSocketPosix::~ZSocketPosix() {
  std::lock_guard lock(m_mutex);
  closeLocked();
  if (m_closeWhenUnused >= 0) ::close(m_closeWhenUnused);
  if (m_wakeRead >= 0) ::close(m_wakeRead);
  if (m_wakeWrite >= 0) ::close(m_wakeWrite);
  dropAcceptRegistration();
  dropConnectRegistration();
}

void ZSocketPosix::closeLocked() {
  if (m_descriptor < 0) return;
  const int descriptor = m_descriptor;
  m_descriptor = -1;
  if (m_detached) return;
  if (m_protocol == kProtocolTCP) shutdown(descriptor, SHUT_RDWR);
  if (m_users > 0) {
    m_closeWhenUnused = descriptor;
  } else {
    ::close(descriptor);
  }
}

void ZSocketPosix::cancel() {
  std::lock_guard lock(m_mutex);
  m_cancelled = true;
  if (m_wakeWrite >= 0) {
    const char zero = 0;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeWrite, &zero, 1);
  }
  closeLocked();
}

int32_t ZSocketPosix::nativeDescriptor() {
  std::lock_guard lock(m_mutex);
  return m_descriptor;
}

int32_t ZSocketPosix::holdDescriptor() {
  std::lock_guard lock(m_mutex);
  if (m_descriptor >= 0) ++m_users;
  return m_descriptor;
}

void ZSocketPosix::releaseDescriptor(int32_t descriptor) {
  if (descriptor < 0) return;
  std::lock_guard lock(m_mutex);
  if (--m_users == 0 && m_closeWhenUnused >= 0) {
    ::close(m_closeWhenUnused);
    m_closeWhenUnused = -1;
  }
}

// --- Connecting and moving bytes.

int32_t ZSocketPosix::bind(const ZSocketEndpoint* endpoint) {
  if (!endpoint) return kZResultFail;
  sockaddr_storage record;
  uint64_t length = 0;
  if (endpoint->getSockaddr(&record, sizeof record, &length) != 0) return kZResultFail;
  const ZHeldDescriptor use(this);
  if (use.descriptor() < 0) return kZResultNotReady;
  if (::bind(use.descriptor(), reinterpret_cast<const sockaddr*>(&record), static_cast<socklen_t>(length)) != 0)
    return zResultFromErrno();
  return 0;
}

int32_t ZSocketPosix::connect(const ZSocketEndpoint* endpoint) {
  std::lock_guard lock(m_mutex);
  if (m_descriptor < 0) return kZResultNotReady;
  if (!endpoint) return kZResultFail;
  m_remote = zCopyAs<ZSocketEndpoint>(endpoint);
  sockaddr_storage record;
  uint64_t length = 0;
  if (endpoint->getSockaddr(&record, sizeof record, &length) != 0) return kZResultFail;
  if (::connect(m_descriptor, reinterpret_cast<const sockaddr*>(&record), static_cast<socklen_t>(length)) != 0)
    return zResultFromErrno();
  return 0;
}

template <typename SystemCall>
int32_t ZSocketPosix::receiveWith(uint64_t capacity, uint64_t* length, SystemCall call) {
  const ZHeldDescriptor use(this);
  if (use.descriptor() < 0) return kZResultNotReady;
  ssize_t count;
  do {
    count = call(use.descriptor());
  } while (count < 0 && errno == EINTR);
  if (count < 0) return callFailure(length, kZResultWouldBlock);
  if (length) *length = static_cast<uint64_t>(count);
  addBytesRead(static_cast<uint64_t>(count));
  // An empty datagram is a message like any other; only a stream ends (and
  // only when there was room to read into).
  if (count == 0 && capacity > 0 && !isDatagram()) return kZResultEndOfStream;
  return 0;
}

int32_t ZSocketPosix::receive(void* buffer, uint64_t capacity, uint64_t* length, ZSmartPtr<ZSocketEndpoint>* endpoint) {
  return receiveWith(capacity, length, [&](int descriptor) {
    sockaddr_storage from;
    socklen_t fromLength = sizeof from;
    const ssize_t count = recvfrom(descriptor, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (count >= 0 && endpoint && fromLength > 0) {
      const auto* record = reinterpret_cast<const sockaddr*>(&from);
      if (*endpoint) {
        (*endpoint)->setFromSockaddr(record, fromLength);
      } else {
        *endpoint = ZSocketEndpoint::createWithSockaddr(record, fromLength);
      }
    }
    return count;
  });
}

int32_t ZSocketPosix::receiveSegments(const ZSocketSegment* segments, uint64_t count, uint64_t* length) {
  *length = 0;
  iovec vectors[kMaxSegments];
  const uint64_t used = std::min(count, kMaxSegments);
  uint64_t capacity = 0;
  for (uint64_t index = 0; index < used; ++index) {
    vectors[index] = {segments[index].m_bytes, static_cast<size_t>(segments[index].m_length)};
    capacity += segments[index].m_length;
  }
  msghdr header{};
  header.msg_iov = vectors;
  header.msg_iovlen = static_cast<size_t>(used);
  return receiveWith(capacity, length, [&](int descriptor) { return recvmsg(descriptor, &header, 0); });
}

int32_t ZSocketPosix::send(const void* bytes, uint64_t length, uint64_t* sent, const ZSocketEndpoint* endpoint) {
  const ZHeldDescriptor use(this);
  if (use.descriptor() < 0) return kZResultNotReady;
  sockaddr_storage record;
  uint64_t recordLength = 0;
  if (endpoint) {
    const int32_t result = endpoint->getSockaddr(&record, sizeof record, &recordLength);
    if (result != 0) return result;
  }
  ssize_t count;
  do {
    count = endpoint ? sendto(use.descriptor(), bytes, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&record),
                              static_cast<socklen_t>(recordLength))
                     : ::send(use.descriptor(), bytes, length, MSG_NOSIGNAL);
  } while (count < 0 && errno == EINTR);
  if (count < 0) return callFailure(sent, kZResultInProgress);
  if (sent) *sent = static_cast<uint64_t>(count);
  addBytesWritten(static_cast<uint64_t>(count));
  // Sending an empty datagram moves nothing and is no end of stream.
  if (count == 0 && length > 0) return kZResultEndOfStream;
  return 0;
}

// The system takes a batch of at most this many datagrams per call; longer
// batches go in several.
constexpr uint64_t kBatchLimit = 64;

int32_t ZSocketPosix::receiveBatch(ZSocketDatagramIn* datagrams, uint64_t count, uint64_t* received) {
  if (!isDatagram()) return ZSocket::receiveBatch(datagrams, count, received);
  *received = 0;
  const ZHeldDescriptor use(this);
  if (use.descriptor() < 0) return kZResultNotReady;
  while (*received < count) {
    const uint64_t batch = std::min(count - *received, kBatchLimit);
    ZSocketDatagramIn* first = datagrams + *received;
    mmsghdr headers[kBatchLimit];
    iovec segments[kBatchLimit];
    sockaddr_storage sources[kBatchLimit];
    std::memset(headers, 0, sizeof(mmsghdr) * batch);
    for (uint64_t index = 0; index < batch; ++index) {
      segments[index] = {first[index].m_buffer, first[index].m_capacity};
      headers[index].msg_hdr.msg_name = &sources[index];
      headers[index].msg_hdr.msg_namelen = sizeof sources[index];
      headers[index].msg_hdr.msg_iov = &segments[index];
      headers[index].msg_hdr.msg_iovlen = 1;
    }
    int done;
    do {
      done = recvmmsg(use.descriptor(), headers, static_cast<unsigned>(batch), MSG_DONTWAIT, nullptr);
    } while (done < 0 && errno == EINTR);
    if (done < 0) {
      if (*received > 0) return 0;
      uint64_t none = 0;
      return callFailure(&none, kZResultWouldBlock);
    }
    uint64_t bytes = 0;
    for (int index = 0; index < done; ++index) {
      ZSocketDatagramIn& datagram = first[index];
      const msghdr& header = headers[index].msg_hdr;
      // The length the system reports is what was copied: a longer datagram
      // is cut to the buffer, as recvfrom cuts it.
      datagram.m_length = headers[index].msg_len;
      bytes += datagram.m_length;
      if (header.msg_namelen > 0) {
        const auto* record = reinterpret_cast<const sockaddr*>(header.msg_name);
        if (datagram.m_sender) {
          datagram.m_sender->setFromSockaddr(record, header.msg_namelen);
        } else {
          datagram.m_sender = ZSocketEndpoint::createWithSockaddr(record, header.msg_namelen);
        }
      }
    }
    *received += static_cast<uint64_t>(done);
    addBytesRead(bytes);
    if (static_cast<uint64_t>(done) < batch) break;
  }
  return 0;
}

int32_t ZSocketPosix::sendBatch(const ZSocketDatagramOut* datagrams, uint64_t count, uint64_t* sent) {
  if (!isDatagram()) return ZSocket::sendBatch(datagrams, count, sent);
  *sent = 0;
  const ZHeldDescriptor use(this);
  if (use.descriptor() < 0) return kZResultNotReady;
  while (*sent < count) {
    uint64_t batch = std::min(count - *sent, kBatchLimit);
    const ZSocketDatagramOut* first = datagrams + *sent;
    mmsghdr headers[kBatchLimit];
    iovec segments[kBatchLimit];
    sockaddr_storage targets[kBatchLimit];
    std::memset(headers, 0, sizeof(mmsghdr) * batch);
    for (uint64_t index = 0; index < batch; ++index) {
      segments[index] = {const_cast<void*>(first[index].m_bytes), first[index].m_length};
      headers[index].msg_hdr.msg_iov = &segments[index];
      headers[index].msg_hdr.msg_iovlen = 1;
      if (!first[index].m_to) continue;
      uint64_t length = 0;
      const int32_t result = first[index].m_to->getSockaddr(&targets[index], sizeof targets[index], &length);
      // A destination that has no address ends the batch before it.
      if (result != 0) {
        if (index == 0) return *sent > 0 ? 0 : result;
        batch = index;
        break;
      }
      headers[index].msg_hdr.msg_name = &targets[index];
      headers[index].msg_hdr.msg_namelen = static_cast<socklen_t>(length);
    }
    int done;
    do {
      done = sendmmsg(use.descriptor(), headers, static_cast<unsigned>(batch), MSG_NOSIGNAL);
    } while (done < 0 && errno == EINTR);
    if (done < 0) {
      if (*sent > 0) return 0;
      uint64_t none = 0;
      return callFailure(&none, kZResultInProgress);
    }
    uint64_t bytes = 0;
    for (int index = 0; index < done; ++index) bytes += headers[index].msg_len;
    *sent += static_cast<uint64_t>(done);
    addBytesWritten(bytes);
    if (static_cast<uint64_t>(done) < batch) break;
  }
  return 0;
}

// --- Waits.

int32_t ZSocketPosix::socketFailure(int descriptor) {
  int failure = 0;
  socklen_t size = sizeof failure;
  if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) return zResultFromErrno();
  return failure == 0 ? kZResultFail : zResultFromErrnoValue(failure);
}

int32_t ZSocketPosix::wait(Wait kind, double seconds, bool* readable, bool* writable, int32_t beside,
                           bool* besideReady) {
  int wake;
  {
    std::lock_guard lock(m_mutex);
    if (m_descriptor < 0) return kZResultNotReady;
    if (m_wakeRead < 0) {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return zResultFromErrno();
      m_wakeRead = ends[0];
      m_wakeWrite = ends[1];
    }
    wake = m_wakeRead;
  }
  const ZHeldDescriptor use(this);
  if (use.descriptor() < 0) return kZResultNotReady;
  short asked = 0;
  switch (kind) {
    case Wait::kConnect:
    case Wait::kWritable: asked = POLLOUT; break;
    case Wait::kReadable: asked = POLLIN; break;
    case Wait::kReady: asked = POLLIN | POLLOUT; break;
  }
  const int32_t timeoutCode = kind == Wait::kReadable ? kZResultWouldBlock : kZResultInProgress;
  // poll passes over an entry with a negative descriptor.
  pollfd entries[3] = {{use.descriptor(), asked, 0}, {wake, POLLIN, 0}, {beside, POLLIN, 0}};
  const int limit = pollMilliseconds(seconds);
  const int64_t start = zMonotonicMicroseconds();
  int ready;
  for (;;) {
    int remaining = limit;
    if (limit > 0) {
      const int64_t elapsed = (zMonotonicMicroseconds() - start) / 1000;
      remaining = elapsed >= limit ? 0 : static_cast<int>(limit - elapsed);
    }
    ready = poll(entries, 3, remaining);
    if (ready >= 0 || errno != EINTR) break;
  }
  const int error = errno;
  {
    std::lock_guard lock(m_mutex);
    if (m_cancelled) return kZResultCancelled;
  }
  if (ready < 0) return zResultFromErrnoValue(error);
  if (besideReady) *besideReady = entries[2].revents != 0;
  const short events = entries[0].revents;
  if (ready == 0 || events == 0) return besideReady && *besideReady ? 0 : timeoutCode;
  switch (kind) {
    case Wait::kConnect:
    case Wait::kWritable:
      if (events & (POLLERR | POLLHUP | POLLNVAL)) return socketFailure(use.descriptor());
      return 0;
    case Wait::kReadable:
      if (events & POLLIN) return 0;
      if (events & (POLLERR | POLLNVAL)) return socketFailure(use.descriptor());
      if (events & POLLHUP) return kZResultEndOfStream;
      return 0;
    case Wait::kReady:
      if (events & POLLERR) return socketFailure(use.descriptor());
      if (events & POLLHUP) return kZResultEndOfStream;
      if (readable) *readable = (events & POLLIN) != 0;
      if (writable) *writable = (events & POLLOUT) != 0;
      return 0;
  }
  return 0;
}

int32_t ZSocketPosix::waitForConnect(double seconds) { return wait(Wait::kConnect, seconds, nullptr, nullptr); }

int32_t ZSocketPosix::waitReadable(double seconds) { return wait(Wait::kReadable, seconds, nullptr, nullptr); }

int32_t ZSocketPosix::waitWritable(double seconds) { return wait(Wait::kWritable, seconds, nullptr, nullptr); }

int32_t ZSocketPosix::waitReadableOrSignalled(double seconds, ZWaitHandle* handle, bool* signalled) {
  *signalled = false;
  const int32_t descriptor = handle ? handle->nativeDescriptor() : -1;
  return wait(Wait::kReadable, seconds, nullptr, nullptr, descriptor, signalled);
}

int32_t ZSocketPosix::waitReady(double seconds, bool* readable, bool* writable) {
  return wait(Wait::kReady, seconds, readable, writable);
}

// --- Endpoints.

ZSmartPtr<ZSocketEndpoint> ZSocketPosix::localEndpoint() {
  const ZHeldDescriptor use(this);
  if (use.descriptor() < 0) return nullptr;
  sockaddr_storage record;
  socklen_t length = sizeof record;
  if (getsockname(use.descriptor(), reinterpret_cast<sockaddr*>(&record), &length) != 0) return nullptr;
  return ZSocketEndpoint::createWithSockaddr(reinterpret_cast<const sockaddr*>(&record), length);
}

ZSmartPtr<ZSocketEndpoint> ZSocketPosix::remoteEndpoint() {
  std::lock_guard lock(m_mutex);
  return m_remote;
}

// --- Listening.

int32_t ZSocketPosix::listen(int32_t backlog) {
  const ZHeldDescriptor use(this);
  if (use.descriptor() < 0) return kZResultNotReady;
  return ::listen(use.descriptor(), backlog) == 0 ? 0 : zResultFromErrno();
}

int32_t ZSocketPosix::accept(ZSmartPtr<ZSocket>* socket) {
  std::lock_guard lock(m_mutex);
  if (m_descriptor < 0) return kZResultNotReady;
  sockaddr_storage from;
  socklen_t length = sizeof from;
  int descriptor;
  do {
    length = sizeof from;
    descriptor = accept4(m_descriptor, reinterpret_cast<sockaddr*>(&from), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return zResultFromErrno();
  ZSmartPtr<ZSocketPosix> accepted(new ZSocketPosix(descriptor, kProtocolTCP));
  accepted->m_remote = ZSocketEndpoint::createWithSockaddr(reinterpret_cast<const sockaddr*>(&from), length);
  if (socket) *socket = accepted;
  return 0;
}

// --- Options.

int32_t ZSocketPosix::setIntOption(int level, int name, int value) {
  const ZHeldDescriptor use(this);
  if (use.descriptor() < 0) return kZResultNotReady;
  return setsockopt(use.descriptor(), level, name, &value, sizeof value) == 0 ? 0 : zResultFromErrno();
}

int32_t ZSocketPosix::intOption(int level, int name, int32_t fallback) {
  const ZHeldDescriptor use(this);
  if (use.descriptor() < 0) return fallback;
  int value = 0;
  socklen_t size = sizeof value;
  if (getsockopt(use.descriptor(), level, name, &value, &size) != 0) return fallback;
  return value;
}

int32_t ZSocketPosix::setBufferSize(int name, int32_t size) {
  if (setIntOption(SOL_SOCKET, name, size) != 0) return kZResultFail;
  return intOption(SOL_SOCKET, name, -1) >= size ? 0 : kZResultFail;
}

int32_t ZSocketPosix::setTimeoutOption(int name, double seconds) {
  const ZHeldDescriptor use(this);
  if (use.descriptor() < 0) return kZResultNotReady;
  timeval value{};
  const double whole = std::floor(seconds);
  value.tv_sec = static_cast<time_t>(whole);
  value.tv_usec = static_cast<suseconds_t>((seconds - whole) * 1000000.0);
  return setsockopt(use.descriptor(), SOL_SOCKET, name, &value, sizeof value) == 0 ? 0 : zResultFromErrno();
}

int32_t ZSocketPosix::setMembership(int name, uint32_t group, uint32_t interface) {
  const ZHeldDescriptor use(this);
  if (use.descriptor() < 0) return kZResultNotReady;
  ip_mreq request{};
  request.imr_multiaddr.s_addr = group;
  request.imr_interface.s_addr = interface;
  return setsockopt(use.descriptor(), IPPROTO_IP, name, &request, sizeof request) == 0 ? 0 : zResultFromErrno();
}

int64_t ZSocketPosix::queueLength(unsigned long request) {
  const ZHeldDescriptor use(this);
  if (use.descriptor() < 0) return -1;
  int value = 0;
  return ioctl(use.descriptor(), request, &value) == 0 ? value : -1;
}

int32_t ZSocketPosix::setBroadcast(int32_t on) { return setIntOption(SOL_SOCKET, SO_BROADCAST, on); }
int32_t ZSocketPosix::setMulticastTTL(int32_t ttl) { return setIntOption(IPPROTO_IP, IP_MULTICAST_TTL, ttl); }
int32_t ZSocketPosix::joinMulticastGroup(uint32_t group, uint32_t interface) {
  return setMembership(IP_ADD_MEMBERSHIP, group, interface);
}
int32_t ZSocketPosix::leaveMulticastGroup(uint32_t group, uint32_t interface) {
  return setMembership(IP_DROP_MEMBERSHIP, group, interface);
}
int32_t ZSocketPosix::receiveBufferSize() { return intOption(SOL_SOCKET, SO_RCVBUF, 0); }
int32_t ZSocketPosix::setReceiveBufferSize(int32_t size) { return setBufferSize(SO_RCVBUF, size); }
int32_t ZSocketPosix::sendBufferSize() { return intOption(SOL_SOCKET, SO_SNDBUF, 0); }
int32_t ZSocketPosix::setSendBufferSize(int32_t size) { return setBufferSize(SO_SNDBUF, size); }
bool ZSocketPosix::keepAlive() { return intOption(SOL_SOCKET, SO_KEEPALIVE, 0) != 0; }
int32_t ZSocketPosix::setKeepAlive(int32_t on) {
  return setIntOption(SOL_SOCKET, SO_KEEPALIVE, on) == 0 ? 0 : kZResultFail;
}
int32_t ZSocketPosix::keepAliveIdle() { return intOption(IPPROTO_TCP, TCP_KEEPIDLE, 0); }
int32_t ZSocketPosix::setKeepAliveIdle(int32_t seconds) { return setIntOption(IPPROTO_TCP, TCP_KEEPIDLE, seconds); }
int32_t ZSocketPosix::keepAliveInterval() { return intOption(IPPROTO_TCP, TCP_KEEPINTVL, 0); }
int32_t ZSocketPosix::setKeepAliveInterval(int32_t seconds) {
  return setIntOption(IPPROTO_TCP, TCP_KEEPINTVL, seconds);
}
int32_t ZSocketPosix::keepAliveCount() { return intOption(IPPROTO_TCP, TCP_KEEPCNT, 0); }
int32_t ZSocketPosix::setKeepAliveCount(int32_t count) { return setIntOption(IPPROTO_TCP, TCP_KEEPCNT, count); }
int32_t ZSocketPosix::receiveLowWatermark() { return intOption(SOL_SOCKET, SO_RCVLOWAT, 0); }
int32_t ZSocketPosix::setReceiveLowWatermark(int32_t bytes) {
  return setIntOption(SOL_SOCKET, SO_RCVLOWAT, std::max(bytes, 1));
}
int32_t ZSocketPosix::sendLowWatermark() { return intOption(SOL_SOCKET, SO_SNDLOWAT, 0); }

int32_t ZSocketPosix::detachDescriptor() {
  std::lock_guard lock(m_mutex);
  m_detached = true;
  return 0;
}

int32_t ZSocketPosix::setBlocking(bool on) {
  const ZHeldDescriptor use(this);
  if (use.descriptor() < 0) return kZResultNotReady;
  int nonBlocking = on ? 0 : 1;
  return ioctl(use.descriptor(), FIONBIO, &nonBlocking) == 0 ? 0 : zResultFromErrno();
}

int32_t ZSocketPosix::setReceiveTimeout(double seconds) { return setTimeoutOption(SO_RCVTIMEO, seconds); }
int32_t ZSocketPosix::setSendTimeout(double seconds) { return setTimeoutOption(SO_SNDTIMEO, seconds); }
int32_t ZSocketPosix::enableNoDelay() { return setIntOption(IPPROTO_TCP, TCP_NODELAY, 1); }

int32_t ZSocketPosix::noDelay(bool* on) {
  const ZHeldDescriptor use(this);
  if (use.descriptor() < 0) return kZResultNotReady;
  int value = 0;
  socklen_t size = sizeof value;
  if (getsockopt(use.descriptor(), IPPROTO_TCP, TCP_NODELAY, &value, &size) != 0) return zResultFromErrno();
  if (on) *on = value != 0;
  return 0;
}

int64_t ZSocketPosix::bytesAvailable() { return queueLength(FIONREAD); }
int64_t ZSocketPosix::bytesUnsent() { return queueLength(SIOCOUTQ); }
int32_t ZSocketPosix::setTTL(int32_t ttl) { return setIntOption(IPPROTO_IP, IP_TTL, ttl); }

int32_t ZSocketPosix::ttl(int32_t* ttl) {
  const ZHeldDescriptor use(this);
  if (use.descriptor() < 0) return kZResultNotReady;
  int value = 0;
  socklen_t size = sizeof value;
  if (getsockopt(use.descriptor(), IPPROTO_IP, IP_TTL, &value, &size) != 0) return zResultFromErrno();
  if (ttl) *ttl = value;
  return 0;
}

ZSmartPtr<ZString> ZSocketPosix::description() const {
  auto* self = const_cast<ZSocketPosix*>(this);
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  text->appendCFormat("<ZSocketPosix[tr %llu tw %llu]", static_cast<unsigned long long>(totalBytesRead()),
                      static_cast<unsigned long long>(totalBytesWritten()));
  if (const ZSmartPtr<ZSocketEndpoint> peer = self->remoteEndpoint()) {
    text->appendUTF8String("[peer ");
    text->appendString(peer->description().get());
    text->appendUTF8String("]");
  }
  if (const ZSmartPtr<ZSocketEndpoint> name = self->localEndpoint()) {
    text->appendUTF8String("[name ");
    text->appendString(name->description().get());
    text->appendUTF8String("]");
  }
  text->appendCFormat("[wp %lld]>", static_cast<long long>(self->bytesUnsent()));
  return text;
}
