#pragma once
// The datagrams of the reliable UDP transport, and the record a packet lives
// in while the sender holds it or the receive queue waits to deliver it.
//
// Wire format (every multi-byte field big-endian, payload last, no trailer):
//   connect, accept, refuse, close (0, 1, 2, 5):
//     type, magic "ZUDP102\0", transmission number u16, reserved u8, and for
//     connect and accept the receive window u32: 16 bytes, or 12 without it.
//   data (3):       type, sequence u16, transmission u16, channel u8, payload.
//   ack (4):        type, cumulative sequence u16, echoed transmission u16,
//                   receive time u32, send time u32, free window u32, then
//                   selective ranges {first u16, last u16}.
//   fragments (6 first, 7 middle, 8 last, 9 single message):
//                   type, sequence u16, transmission u16, stream id u16, payload.
//   skip (10):      type, skip-to sequence u16, transmission u16: 5 bytes.
//
// With a session key the payload of every non-empty data packet and of every
// fragment travels encrypted: AES-128-CBC, restarted at the fixed packet IV
// for each packet, over {inner length u16, one random byte, payload, zeros up
// to a multiple of 16}. Everything else travels in clear.

#include <cstdint>

#include "foundation/ZObject.h"

class ZAESCryptorCBC;
class ZData;

// Transport constants both ends agree on.
inline constexpr uint64_t kZUDPMaximumPacketSize = 1372;
// What the receiver reads at once.
inline constexpr uint64_t kZUDPReceiveBufferSize = 2048;
// The largest payload a packet record holds; a longer one is refused.
inline constexpr uint64_t kZUDPPayloadCapacity = 1500;
// The receive window every queue starts with and connect and accept announce.
inline constexpr uint64_t kZUDPReceiveWindow = 1048576;
inline constexpr uint64_t kZUDPMessageBufferCapacity = 32768;
inline constexpr uint64_t kZUDPChannelRingCapacity = 131072;

// Packet types, byte 0 of every datagram.
inline constexpr uint8_t kZUDPPacketConnect = 0;
inline constexpr uint8_t kZUDPPacketAccept = 1;
inline constexpr uint8_t kZUDPPacketRefuse = 2;
inline constexpr uint8_t kZUDPPacketData = 3;
inline constexpr uint8_t kZUDPPacketAck = 4;
inline constexpr uint8_t kZUDPPacketClose = 5;
inline constexpr uint8_t kZUDPPacketFirstFragment = 6;
inline constexpr uint8_t kZUDPPacketMiddleFragment = 7;
inline constexpr uint8_t kZUDPPacketLastFragment = 8;
inline constexpr uint8_t kZUDPPacketSingleMessage = 9;
inline constexpr uint8_t kZUDPPacketSkip = 10;

// Header sizes in front of a payload.
inline constexpr uint64_t kZUDPDataHeaderSize = 6;
inline constexpr uint64_t kZUDPFragmentHeaderSize = 7;
inline constexpr uint64_t kZUDPAckHeaderSize = 17;
inline constexpr uint64_t kZUDPAckRangeSize = 4;
inline constexpr uint64_t kZUDPSkipSize = 5;
inline constexpr uint64_t kZUDPControlSize = 12;
inline constexpr uint64_t kZUDPControlWithWindowSize = 16;
// Room enough for any datagram a record can encode into, encrypted or not.
inline constexpr uint64_t kZUDPDatagramCapacity = kZUDPAckHeaderSize + kZUDPPayloadCapacity;

// The control packets' magic.
inline constexpr uint8_t kZUDPMagic[8] = {'Z', 'U', 'D', 'P', '1', '0', '2', 0};
// The vector every packet's encryption restarts at; both ends use the same.
inline constexpr uint8_t kZUDPPacketIV[16] = {0x3c, 0x91, 0x5e, 0x07, 0xa2, 0x4d, 0xf8, 0x16,
                                              0x6b, 0xe0, 0x29, 0xc4, 0x73, 0x0a, 0xbd, 0x58};

// The packet cipher of a session key: AES-128-CBC over its first 16 bytes,
// restarted at the packet IV. Null for a key shorter than 16 bytes (it would
// be read past its end) or a cipher that cannot be had.
ZSmartPtr<ZAESCryptorCBC> zUDPPacketCryptor(const ZData* key);

// Orders two wrapping 16-bit numbers: positive when a is after b, negative
// when before, 0 when equal. Within half the number space this is the plain
// difference; beyond it the order flips, so at a distance of exactly 32,767
// the later one counts as before (32,768 against 1 gives -32,767).
int32_t zUDPSequenceCompare(uint16_t a, uint16_t b);

// One selective range of an ack: the first and last sequence numbers of a run
// of packets the receiver holds beyond the cumulative number. On the wire
// {first u16, last u16}, big-endian, kZUDPAckRangeSize bytes.
struct ZUDPAckRange {
  uint16_t m_first;
  uint16_t m_last;

  friend constexpr bool operator==(const ZUDPAckRange&, const ZUDPAckRange&) = default;
};

// One packet. A plain record: the sender's and the receive queue's pools own
// them and reuse them without construction.
struct ZUDPPacket {
  // Sender side: covered by a selective range (the cumulative number removes
  // the packet from the send queue altogether).
  bool m_acknowledged;
  // Sender side: sent and neither acknowledged nor declared lost.
  bool m_inFlight;
  // Seconds on the sender's clock; -1 before the first send.
  double m_lastSendTime;
  uint64_t m_lossCount;
  uint32_t m_payloadLength;
  // Receiver side: handed to the reader.
  bool m_delivered;
  uint8_t m_type;
  // In an ack the cumulative sequence number; in a skip its transmission
  // number.
  uint16_t m_sequenceNumber;
  // In an ack the echoed transmission number; in a skip the skip-to sequence
  // number.
  uint16_t m_transmissionNumber;
  // Data packets.
  uint8_t m_channel;
  // Fragments.
  uint16_t m_streamID;
  // Acks: milliseconds on the acknowledging side's clock, and its free window.
  uint32_t m_receiveTime;
  uint32_t m_sendTime;
  uint32_t m_freeWindow;
  // Control packets. The transmission number of a connect travels here.
  uint8_t m_magic[8];
  uint16_t m_controlTransmissionNumber;
  uint8_t m_reserved;
  uint32_t m_window;
  // An ack's selective ranges are its payload, in wire order (ackRange).
  uint8_t m_payload[kZUDPPayloadCapacity];

  // Writes the datagram into output (capacity bytes; kZUDPDatagramCapacity
  // always suffices) and its length into length. 0, or -1 for a type above
  // 10, a payload longer than a record holds or an output too small (nothing
  // is written then).
  static int32_t encode(const ZUDPPacket& packet, uint8_t* output, uint64_t capacity, uint64_t* length);
  // The same with the payload of a non-empty data packet or of any fragment
  // encrypted under the cryptor; other packets are encoded as they are. -1
  // also when the encrypted block would not fit a record's payload, or the
  // cryptor or the random source fails. The record is not changed.
  static int32_t encodeEncrypted(const ZUDPPacket& packet, uint8_t* output, uint64_t capacity, uint64_t* length,
                                 ZAESCryptorCBC* cryptor);
  // Fills the record from one datagram. 0; -1 for a datagram shorter than 3
  // bytes, an unknown type, a control packet without the "ZUDP" magic or of
  // the wrong length, or a skip that is not 5 bytes; -12 for a data, ack or
  // fragment packet too short for its header or with more payload than
  // payloadCapacity (at most kZUDPPayloadCapacity). On failure the record
  // holds nothing of use.
  static int32_t decode(ZUDPPacket* packet, const uint8_t* datagram, uint64_t length, uint64_t payloadCapacity);
  // Replaces the encrypted payload of a data or fragment packet by the plain
  // one. 0, also for other packet types and for an empty data packet (those
  // travel in clear); -1 when the payload is not whole blocks or its inner
  // length does not fit, leaving the payload unusable.
  static int32_t decryptPayload(ZUDPPacket* packet, ZAESCryptorCBC* cryptor);

  // A record with every field at its starting value: nothing sent, nothing
  // delivered, last send time -1.
  void clear();
  // Acks: adds a selective range behind those in the payload. False, with
  // nothing added, when the payload would grow beyond maximumLength bytes or
  // beyond a record's capacity.
  bool appendAckRange(ZUDPAckRange range, uint64_t maximumLength);
  // Acks: whether the payload is a whole number of ranges. A peer that sends
  // a broken one has none of its ranges believed.
  bool hasWholeAckRanges() const { return m_payloadLength % kZUDPAckRangeSize == 0; }
  uint64_t ackRangeCount() const { return m_payloadLength / kZUDPAckRangeSize; }
  // The range at index, which must be below ackRangeCount().
  ZUDPAckRange ackRange(uint64_t index) const;

  bool isFragment() const { return m_type >= kZUDPPacketFirstFragment && m_type <= kZUDPPacketSingleMessage; }
  // Data packets and fragments: the packets that take a sequence number.
  bool isSequenced() const { return m_type == kZUDPPacketData || isFragment(); }
};
