#pragma once
// Packet records and datagrams for the reliable UDP tests.

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/ZData.h"
#include "rudp/ZUDPPacket.h"
#include "security/ZAESCryptor.h"

namespace rudp_test {

inline ZUDPPacket dataPacket(uint16_t sequence, const std::vector<uint8_t>& payload, uint8_t channel = 0,
                             uint16_t transmission = 0) {
  ZUDPPacket packet;
  packet.clear();
  packet.m_type = kZUDPPacketData;
  packet.m_sequenceNumber = sequence;
  packet.m_transmissionNumber = transmission ? transmission : sequence;
  packet.m_channel = channel;
  packet.m_payloadLength = static_cast<uint32_t>(payload.size());
  if (!payload.empty()) std::memcpy(packet.m_payload, payload.data(), payload.size());
  return packet;
}

inline ZUDPPacket fragmentPacket(uint8_t type, uint16_t sequence, uint16_t stream,
                                 const std::vector<uint8_t>& payload) {
  ZUDPPacket packet = dataPacket(sequence, payload);
  packet.m_type = type;
  packet.m_channel = 0;
  packet.m_streamID = stream;
  return packet;
}

// The record of a skip as decoded: skip-to in the transmission number field.
inline ZUDPPacket skipPacket(uint16_t skipTo, uint16_t transmission) {
  ZUDPPacket packet;
  packet.clear();
  packet.m_type = kZUDPPacketSkip;
  packet.m_transmissionNumber = skipTo;
  packet.m_sequenceNumber = transmission;
  return packet;
}

inline std::vector<uint8_t> payloadOf(const ZUDPPacket& packet) {
  return std::vector<uint8_t>(packet.m_payload, packet.m_payload + packet.m_payloadLength);
}

// {first, last} pairs of an ack's selective ranges.
inline std::vector<std::pair<uint16_t, uint16_t>> rangesOf(const ZUDPPacket& ack) {
  std::vector<std::pair<uint16_t, uint16_t>> ranges;
  for (uint32_t at = 0; at + 4 <= ack.m_payloadLength; at += 4) {
    const uint8_t* p = ack.m_payload + at;
    ranges.emplace_back(static_cast<uint16_t>(p[0] << 8 | p[1]), static_cast<uint16_t>(p[2] << 8 | p[3]));
  }
  return ranges;
}

inline std::vector<uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

inline const uint8_t kSessionKey[32] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xa9, 0xba,
                                        0xcb, 0xdc, 0xed, 0xfe, 0x0f, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                        0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10};

inline ZSmartPtr<ZAESCryptorCBC> sessionCryptor(const uint8_t* key = kSessionKey) {
  return ZAESCryptorCBC::create(key, 128, kZUDPPacketIV);
}

inline ZSmartPtr<ZData> sessionKeyData(const uint8_t* key = kSessionKey) { return ZData::createWithBytes(key, 32); }

}  // namespace rudp_test
