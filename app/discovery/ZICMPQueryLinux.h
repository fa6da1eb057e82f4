#pragma once
// ICMP echo requests and their replies over a Linux ping socket (AF_INET,
// SOCK_DGRAM, IPPROTO_ICMP), which needs no privilege where the namespace's
// net.ipv4.ping_group_range admits the caller's group. The kernel puts its
// own identifier and checksum on what goes out and hands the socket only the
// replies to its own requests. When the system refuses the socket every send
// and receive fails.

#include <cstdint>

#include "foundation/ZObject.h"
#include "network/ZSocket.h"

class ZICMPQueryLinux final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZICMPQueryLinux";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZICMPQueryLinux, ZObject>(this, name); }

  static constexpr uint64_t kRequestLength = 64;
  static constexpr uint64_t kTimestampedRequestLength = 76;

  static ZSmartPtr<ZICMPQueryLinux> create();

  // Requests carry the time they were sent, and replies ask for the
  // kernel's receive time (which nothing reads yet).
  virtual void setTimestamps(bool on);
  // Builds an echo request and sends it to the IPv4 address (network byte
  // order); 0, or the code of the send's errno.
  int32_t sendEchoRequest(uint32_t address);
  // One reply, without waiting: 0 with its sender's IPv4 address (network
  // order); -102 when none is there, or the failure.
  int32_t receiveReply(uint32_t* address);

  // The request as sendEchoRequest builds it: type 8, code 0, the
  // identifier, sequence 0, the Internet checksum; with timestamps the
  // milliseconds since midnight UTC at 8 and the seconds and microseconds
  // at 20 and 24.
  uint64_t buildEchoRequest(uint8_t* packet) const;
  // The Internet checksum (RFC 1071) of the bytes.
  static uint16_t internetChecksum(const uint8_t* bytes, uint64_t length);

 private:
  ZICMPQueryLinux();

  bool m_useTimestamps = false;
  uint8_t m_packet[kTimestampedRequestLength] = {};
  const ZSmartPtr<ZSocket> m_icmpSocket;
};
