#include "app/discovery/ZICMPQueryLinux.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/ZResult.h"
#include "foundation/ZResultCodes.h"

ZSmartPtr<ZICMPQueryLinux> ZICMPQueryLinux::create() { return ZSmartPtr<ZICMPQueryLinux>(new ZICMPQueryLinux()); }

ZICMPQueryLinux::ZICMPQueryLinux() : m_icmpSocket(ZSocket::createReusable(kZSocketFamilyIPv4, kZSocketKindICMP)) {}

void ZICMPQueryLinux::setTimestamps(bool on) { m_useTimestamps = on; }

uint16_t ZICMPQueryLinux::internetChecksum(const uint8_t* bytes, uint64_t length) {
  uint32_t sum = 0;
  for (uint64_t index = 0; index + 1 < length; index += 2) {
    uint16_t word = 0;
    std::memcpy(&word, bytes + index, 2);
    sum += word;
  }
  if (length % 2) sum += bytes[length - 1];
  sum = (sum >> 16) + (sum & 0xffff);
  sum += sum >> 16;
  return static_cast<uint16_t>(~sum);
}

uint64_t ZICMPQueryLinux::buildEchoRequest(uint8_t* packet) const {
  const uint64_t length = m_useTimestamps ? kTimestampedRequestLength : kRequestLength;
  std::memset(packet, 0, length);
  packet[0] = 8;
  const uint16_t identifier = static_cast<uint16_t>(getpid());
  std::memcpy(packet + 4, &identifier, 2);
  if (m_useTimestamps) {
    timeval now{};
    gettimeofday(&now, nullptr);
    const uint32_t milliseconds = htonl(static_cast<uint32_t>((now.tv_sec % 86400) * 1000 + now.tv_usec / 1000));
    const uint32_t seconds = htonl(static_cast<uint32_t>(now.tv_sec));
    const uint32_t microseconds = htonl(static_cast<uint32_t>(now.tv_usec));
    std::memcpy(packet + 8, &milliseconds, 4);
    std::memcpy(packet + 20, &seconds, 4);
    std::memcpy(packet + 24, &microseconds, 4);
  }
  const uint16_t checksum = internetChecksum(packet, length);
  std::memcpy(packet + 2, &checksum, 2);
  return length;
}

int32_t ZICMPQueryLinux::sendEchoRequest(uint32_t address) {
  const uint64_t length = buildEchoRequest(m_packet);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  const int descriptor = m_icmpSocket ? m_icmpSocket->nativeDescriptor() : -1;
  if (descriptor < 0) return kZResultNotReady;
  if (sendto(descriptor, m_packet, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
    return zResultFromErrno();
  return kZResultOK;
}

int32_t ZICMPQueryLinux::receiveReply(uint32_t* address) {
  if (!m_icmpSocket) return kZResultNotReady;
  const int32_t readable = m_icmpSocket->waitReadable(0);
  if (readable != kZResultOK) return readable;
  const int descriptor = m_icmpSocket->nativeDescriptor();
  if (m_useTimestamps) {
    const int on = 1;
    if (setsockopt(descriptor, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on) != 0) return kZResultFail;
  }
  // Replies are at most one datagram of 64 KiB.
  static thread_local uint8_t data[65535];
  sockaddr_in from{};
  alignas(cmsghdr) uint8_t control[64];
  iovec vector{data, sizeof data};
  msghdr message{};
  message.msg_name = &from;
  message.msg_namelen = sizeof from;
  message.msg_iov = &vector;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  errno = 0;
  // An empty read leaves errno 0, which must not read as success.
  if (recvmsg(descriptor, &message, MSG_DONTWAIT) <= 0) return errno ? zResultFromErrno() : kZResultFail;
  if (address) *address = from.sin_addr.s_addr;
  return kZResultOK;
}
