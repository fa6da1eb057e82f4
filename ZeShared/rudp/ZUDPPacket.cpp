#include "rudp/ZUDPPacket.h"

#include <cstddef>
#include <cstring>

#include "foundation/ZData.h"
#include "foundation/ZRandom.h"
#include "network/ZNetworkResults.h"
#include "security/ZAESCryptor.h"

namespace {

// The block in front of an encrypted payload: inner length u16, random byte.
constexpr uint64_t kCipherPrefixSize = 3;

uint16_t readU16(const uint8_t* at) { return static_cast<uint16_t>((at[0] << 8) | at[1]); }

uint32_t readU32(const uint8_t* at) {
  return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | uint32_t{at[3]};
}

uint8_t* writeU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
  return at + 2;
}

uint8_t* writeU32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
  return at + 4;
}

bool isControl(uint8_t type) {
  return type == kZUDPPacketConnect || type == kZUDPPacketAccept || type == kZUDPPacketRefuse ||
         type == kZUDPPacketClose;
}

bool carriesWindow(uint8_t type) { return type == kZUDPPacketConnect || type == kZUDPPacketAccept; }

// The header of a packet that fits its type, or 0 for a type above 10.
uint64_t headerSize(uint8_t type) {
  if (isControl(type)) return carriesWindow(type) ? kZUDPControlWithWindowSize : kZUDPControlSize;
  switch (type) {
    case kZUDPPacketData: return kZUDPDataHeaderSize;
    case kZUDPPacketAck: return kZUDPAckHeaderSize;
    case kZUDPPacketSkip: return kZUDPSkipSize;
    default: return type <= kZUDPPacketSingleMessage ? kZUDPFragmentHeaderSize : 0;
  }
}

// Whether a packet's payload travels encrypted when a key is set; keep-alives
// (empty data packets) stay readable so they need no key to be answered.
bool encryptsPayload(const ZUDPPacket& packet) {
  return (packet.m_type == kZUDPPacketData && packet.m_payloadLength > 0) || packet.isFragment();
}

uint64_t encryptedSize(uint64_t payloadLength) {
  return (payloadLength + kCipherPrefixSize + kZAESBlockSize - 1) / kZAESBlockSize * kZAESBlockSize;
}

// The header of the packet at output; the header size.
uint64_t writeHeader(const ZUDPPacket& packet, uint8_t* output) {
  uint8_t* at = output;
  *at++ = packet.m_type;
  if (isControl(packet.m_type)) {
    std::memcpy(at, packet.m_magic, sizeof packet.m_magic);
    at = writeU16(at + sizeof packet.m_magic, packet.m_controlTransmissionNumber);
    *at++ = packet.m_reserved;
    if (carriesWindow(packet.m_type)) at = writeU32(at, packet.m_window);
    return static_cast<uint64_t>(at - output);
  }
  if (packet.m_type == kZUDPPacketSkip) {
    // A skip record keeps its skip-to number in the transmission number field.
    at = writeU16(at, packet.m_transmissionNumber);
    at = writeU16(at, packet.m_sequenceNumber);
    return static_cast<uint64_t>(at - output);
  }
  at = writeU16(at, packet.m_sequenceNumber);
  at = writeU16(at, packet.m_transmissionNumber);
  if (packet.m_type == kZUDPPacketData) {
    *at++ = packet.m_channel;
  } else if (packet.m_type == kZUDPPacketAck) {
    at = writeU32(at, packet.m_receiveTime);
    at = writeU32(at, packet.m_sendTime);
    at = writeU32(at, packet.m_freeWindow);
  } else if (packet.isFragment()) {
    at = writeU16(at, packet.m_streamID);
  }
  return static_cast<uint64_t>(at - output);
}

// Types that carry a payload; control packets and skips have none.
bool hasPayload(uint8_t type) {
  return type == kZUDPPacketData || type == kZUDPPacketAck ||
         (type >= kZUDPPacketFirstFragment && type <= kZUDPPacketSingleMessage);
}

}  // namespace

ZSmartPtr<ZAESCryptorCBC> zUDPPacketCryptor(const ZData* key) {
  constexpr uint64_t kKeyBytes = 16;
  if (!key || key->length() < kKeyBytes) return nullptr;
  return ZAESCryptorCBC::create(key->bytes(), 128, kZUDPPacketIV);
}

int32_t zUDPSequenceCompare(uint16_t a, uint16_t b) {
  const int32_t difference = static_cast<int32_t>(a) - static_cast<int32_t>(b);
  if (difference < 32767 && difference > -32767) return difference;
  return static_cast<int32_t>(b) - static_cast<int32_t>(a);
}

void ZUDPPacket::clear() {
  // The payload is left alone: only its first m_payloadLength bytes count.
  std::memset(this, 0, offsetof(ZUDPPacket, m_payload));
  m_lastSendTime = -1;
}

bool ZUDPPacket::appendAckRange(ZUDPAckRange range, uint64_t maximumLength) {
  const uint64_t length = uint64_t{m_payloadLength} + kZUDPAckRangeSize;
  if (length > maximumLength || length > kZUDPPayloadCapacity) return false;
  writeU16(writeU16(m_payload + m_payloadLength, range.m_first), range.m_last);
  m_payloadLength = static_cast<uint32_t>(length);
  return true;
}

ZUDPAckRange ZUDPPacket::ackRange(uint64_t index) const {
  const uint8_t* at = m_payload + index * kZUDPAckRangeSize;
  return {readU16(at), readU16(at + 2)};
}

int32_t ZUDPPacket::encode(const ZUDPPacket& packet, uint8_t* output, uint64_t capacity, uint64_t* length) {
  const uint64_t header = headerSize(packet.m_type);
  if (header == 0) return kZResultFail;
  const uint64_t payload = hasPayload(packet.m_type) ? packet.m_payloadLength : 0;
  if (payload > kZUDPPayloadCapacity || header + payload > capacity) return kZResultFail;
  writeHeader(packet, output);
  if (payload > 0) std::memcpy(output + header, packet.m_payload, payload);
  *length = header + payload;
  return 0;
}

int32_t ZUDPPacket::encodeEncrypted(const ZUDPPacket& packet, uint8_t* output, uint64_t capacity, uint64_t* length,
                                    ZAESCryptorCBC* cryptor) {
  if (!cryptor || !encryptsPayload(packet)) return encode(packet, output, capacity, length);
  const uint64_t header = headerSize(packet.m_type);
  const uint64_t plain = packet.m_payloadLength;
  if (plain > kZUDPPayloadCapacity) return kZResultFail;
  const uint64_t block = encryptedSize(plain);
  // The peer decodes into a record of the same capacity.
  if (block > kZUDPPayloadCapacity || header + block > capacity) return kZResultFail;
  writeHeader(packet, output);
  uint8_t* at = output + header;
  writeU16(at, static_cast<uint16_t>(plain));
  if (zRandomBytes(at + 2, 1) != 0) return kZResultFail;
  std::memcpy(at + kCipherPrefixSize, packet.m_payload, plain);
  std::memset(at + kCipherPrefixSize + plain, 0, block - kCipherPrefixSize - plain);
  cryptor->resetIV(kZUDPPacketIV);
  // Never let a failing cipher put the plain payload on the wire.
  if (cryptor->encryptBytes(at, block, nullptr) != kZCryptorSuccess) return kZResultFail;
  *length = header + block;
  return 0;
}

int32_t ZUDPPacket::decode(ZUDPPacket* packet, const uint8_t* datagram, uint64_t length, uint64_t payloadCapacity) {
  if (length < 3) return kZResultFail;
  if (payloadCapacity > kZUDPPayloadCapacity) payloadCapacity = kZUDPPayloadCapacity;
  const uint8_t type = datagram[0];
  const uint64_t header = headerSize(type);
  if (header == 0) return kZResultFail;
  packet->clear();
  packet->m_type = type;
  if (isControl(type)) {
    // Only "ZUDP" is compared: a peer of another version still gets its
    // accept or refuse.
    if (length != header || std::memcmp(datagram + 1, kZUDPMagic, 4) != 0) return kZResultFail;
    std::memcpy(packet->m_magic, datagram + 1, sizeof packet->m_magic);
    packet->m_controlTransmissionNumber = readU16(datagram + 9);
    packet->m_reserved = datagram[11];
    if (carriesWindow(type)) packet->m_window = readU32(datagram + 12);
    return 0;
  }
  if (type == kZUDPPacketSkip) {
    if (length != kZUDPSkipSize) return kZResultFail;
    // The record keeps the skip-to number in the transmission number field
    // and the transmission number in the sequence field.
    packet->m_transmissionNumber = readU16(datagram + 1);
    packet->m_sequenceNumber = readU16(datagram + 3);
    return 0;
  }
  if (length < header || length - header > payloadCapacity) return kZResultUDPPacketLength;
  packet->m_sequenceNumber = readU16(datagram + 1);
  packet->m_transmissionNumber = readU16(datagram + 3);
  if (type == kZUDPPacketData) {
    packet->m_channel = datagram[5];
  } else if (type == kZUDPPacketAck) {
    packet->m_receiveTime = readU32(datagram + 5);
    packet->m_sendTime = readU32(datagram + 9);
    packet->m_freeWindow = readU32(datagram + 13);
  } else {
    packet->m_streamID = readU16(datagram + 5);
  }
  packet->m_payloadLength = static_cast<uint32_t>(length - header);
  std::memcpy(packet->m_payload, datagram + header, packet->m_payloadLength);
  return 0;
}

int32_t ZUDPPacket::decryptPayload(ZUDPPacket* packet, ZAESCryptorCBC* cryptor) {
  if (!encryptsPayload(*packet)) return 0;
  const uint64_t block = packet->m_payloadLength;
  // The smallest encrypted payload is one block: it must hold the inner length.
  if (block == 0 || block % kZAESBlockSize != 0 || !cryptor) return kZResultFail;
  cryptor->resetIV(kZUDPPacketIV);
  if (cryptor->decryptBytes(packet->m_payload, block, nullptr) != kZCryptorSuccess) return kZResultFail;
  const uint64_t inner = readU16(packet->m_payload);
  if (inner > block - kCipherPrefixSize) return kZResultFail;
  std::memmove(packet->m_payload, packet->m_payload + kCipherPrefixSize, inner);
  packet->m_payloadLength = static_cast<uint32_t>(inner);
  return 0;
}
