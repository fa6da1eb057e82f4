#pragma once
// A hand-driven reliable UDP peer for the tests: a plain UDP socket on
// loopback that reads, decodes and writes single packets, so a test can play
// the other end packet by packet (stay silent, refuse, ack selectively).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/ZClock.h"
#include "foundation/ZThread.h"
#include "network/ZSocket.h"
#include "network/ZSocketEndpoint.h"
#include "rudp/ZUDPPacket.h"
#include "security/ZAESCryptor.h"
#include "tests/network/SocketTestSupport.h"

namespace rudp_test {

class RawPeer {
 public:
  RawPeer() : m_socket(loopbackEndpoint(kZSocketFamilyIPv4, 0)->createBoundUDPSocket()) {}
  ~RawPeer() {
    if (m_socket) m_socket->cancel();
  }

  ZSocket* socket() const { return m_socket.get(); }
  ZSmartPtr<ZSocketEndpoint> endpoint() const { return m_socket->localEndpoint(); }
  // Where the last packet came from.
  ZSocketEndpoint* source() const { return m_source.get(); }

  // The next packet that decodes, within the time; false when none came.
  bool receive(ZUDPPacket* packet, double seconds = 10, ZAESCryptorCBC* cryptor = nullptr) {
    uint8_t datagram[kZUDPReceiveBufferSize];
    const double deadline = ZClock::monotonic()->now() + seconds;
    for (;;) {
      const double left = deadline - ZClock::monotonic()->now();
      if (left <= 0) return false;
      const int32_t waited = m_socket->waitReadable(left);
      if (waited != 0) continue;
      uint64_t length = 0;
      if (m_socket->receiveBytes(datagram, sizeof datagram, &length, &m_source) != 0) continue;
      if (ZUDPPacket::decode(packet, datagram, length, kZUDPPayloadCapacity) != 0) continue;
      if (cryptor && ZUDPPacket::decryptPayload(packet, cryptor) != 0) continue;
      return true;
    }
  }

  // The next packet of the type, passing over others (acks, keep-alives).
  bool receiveType(uint8_t type, ZUDPPacket* packet, double seconds = 10) {
    const double deadline = ZClock::monotonic()->now() + seconds;
    for (;;) {
      const double left = deadline - ZClock::monotonic()->now();
      if (left <= 0 || !receive(packet, left)) return false;
      if (packet->m_type == type) return true;
    }
  }

  // Nothing of the type arrives within the time.
  bool quietFor(uint8_t type, double seconds) {
    ZUDPPacket packet;
    return !receiveType(type, &packet, seconds);
  }

  int32_t send(const ZUDPPacket& packet, const ZSocketEndpoint* to) {
    uint8_t datagram[kZUDPDatagramCapacity];
    uint64_t length = 0;
    const int32_t encoded = ZUDPPacket::encode(packet, datagram, sizeof datagram, &length);
    if (encoded != 0) return encoded;
    return sendRaw(datagram, length, to);
  }

  int32_t sendRaw(const void* bytes, uint64_t length, const ZSocketEndpoint* to) {
    uint64_t sent = 0;
    return m_socket->sendBytes(bytes, length, &sent, to);
  }

 private:
  ZSmartPtr<ZSocket> m_socket;
  ZSmartPtr<ZSocketEndpoint> m_source;
};

inline ZUDPPacket controlPacket(uint8_t type, uint32_t window = 0) {
  ZUDPPacket packet;
  packet.clear();
  packet.m_type = type;
  std::memcpy(packet.m_magic, kZUDPMagic, sizeof kZUDPMagic);
  packet.m_window = window;
  return packet;
}

// An ack as the peer's receive queue would build it.
inline ZUDPPacket ackPacket(uint16_t cumulative, uint16_t echo, uint32_t window,
                            const std::vector<std::pair<uint16_t, uint16_t>>& ranges = {}) {
  ZUDPPacket ack;
  ack.clear();
  ack.m_type = kZUDPPacketAck;
  ack.m_sequenceNumber = cumulative;
  ack.m_transmissionNumber = echo;
  ack.m_freeWindow = window;
  uint32_t at = 0;
  for (const auto& [first, last] : ranges) {
    ack.m_payload[at++] = static_cast<uint8_t>(first >> 8);
    ack.m_payload[at++] = static_cast<uint8_t>(first);
    ack.m_payload[at++] = static_cast<uint8_t>(last >> 8);
    ack.m_payload[at++] = static_cast<uint8_t>(last);
  }
  ack.m_payloadLength = at;
  return ack;
}

}  // namespace rudp_test
