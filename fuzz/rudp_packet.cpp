// Reliable UDP datagram decoding: every datagram that decodes encodes back to
// the same bytes; the selective ranges read out of an ack write back into the
// same payload bytes; the payload of a decoded data or fragment packet is put
// through decryption, and one that decrypts goes through encryption and back
// unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "network/ZNetworkResults.h"
#include "rudp/ZUDPPacket.h"
#include "security/ZAESCryptor.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

ZAESCryptorCBC* cryptor() {
  static const uint8_t key[16] = {0x6a, 0x11, 0x3f, 0x80, 0x5c, 0xe2, 0x07, 0x9d,
                                  0x41, 0xb8, 0x2e, 0xf5, 0x13, 0x76, 0xca, 0x08};
  static ZSmartPtr<ZAESCryptorCBC> shared = ZAESCryptorCBC::create(key, 128, kZUDPPacketIV);
  return shared.get();
}

void checkAckRanges(const ZUDPPacket& ack) {
  static ZUDPPacket rebuilt;
  rebuilt.clear();
  rebuilt.m_type = kZUDPPacketAck;
  for (uint64_t index = 0; index < ack.ackRangeCount(); ++index)
    check(rebuilt.appendAckRange(ack.ackRange(index), ack.m_payloadLength));
  check(rebuilt.m_payloadLength == ack.m_payloadLength - ack.m_payloadLength % kZUDPAckRangeSize);
  check(ack.hasWholeAckRanges() == (rebuilt.m_payloadLength == ack.m_payloadLength));
  check(std::memcmp(rebuilt.m_payload, ack.m_payload, rebuilt.m_payloadLength) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  static ZUDPPacket packet;
  static ZUDPPacket again;
  static uint8_t wire[kZUDPDatagramCapacity];

  const int32_t result = ZUDPPacket::decode(&packet, input, size, kZUDPPayloadCapacity);
  check(result == 0 || result == kZResultFail || result == kZResultUDPPacketLength);
  if (result != 0) return 0;
  check(packet.m_payloadLength <= kZUDPPayloadCapacity);
  if (packet.m_type == kZUDPPacketAck) checkAckRanges(packet);

  uint64_t length = 0;
  check(ZUDPPacket::encode(packet, wire, sizeof wire, &length) == 0);
  check(length == size && std::memcmp(wire, input, size) == 0);

  const int32_t decrypted = ZUDPPacket::decryptPayload(&packet, cryptor());
  check(decrypted == 0 || decrypted == kZResultFail);
  if (decrypted != 0 || !packet.isSequenced()) return 0;
  check(packet.m_payloadLength <= kZUDPPayloadCapacity);

  check(ZUDPPacket::encodeEncrypted(packet, wire, sizeof wire, &length, cryptor()) == 0);
  check(ZUDPPacket::decode(&again, wire, length, kZUDPPayloadCapacity) == 0);
  check(ZUDPPacket::decryptPayload(&again, cryptor()) == 0);
  check(again.m_type == packet.m_type && again.m_sequenceNumber == packet.m_sequenceNumber);
  check(again.m_payloadLength == packet.m_payloadLength);
  check(std::memcmp(again.m_payload, packet.m_payload, packet.m_payloadLength) == 0);
  return 0;
}
