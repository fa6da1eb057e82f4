#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rudp/ZUDPPacket.h"
#include "tests/rudp/RUDPTestSupport.h"

namespace {

using rudp_test::bytes;
using rudp_test::dataPacket;
using rudp_test::payloadOf;

std::vector<uint8_t> encoded(const ZUDPPacket& packet) {
  uint8_t out[kZUDPDatagramCapacity];
  uint64_t length = 0;
  EXPECT_EQ(ZUDPPacket::encode(packet, out, sizeof out, &length), 0);
  return std::vector<uint8_t>(out, out + length);
}

int32_t decode(ZUDPPacket* packet, const std::vector<uint8_t>& datagram) {
  return ZUDPPacket::decode(packet, datagram.data(), datagram.size(), kZUDPPayloadCapacity);
}

struct CompareCase {
  uint16_t a;
  uint16_t b;
  int sign;
};

TEST(ZUDPSequenceCompare, OrdersAcrossTheWrap) {
  const CompareCase cases[] = {
      {1, 65535, 1}, {65535, 0, -1}, {0, 65535, 1},    {5, 5, 0},        {7, 3, 1},       {3, 7, -1}, {32768, 1, -1},
      {1, 32768, 1}, {32767, 1, 1},  {100, 32866, -1}, {65000, 200, -1}, {200, 65000, 1}, {0, 0, 0},
  };
  for (const CompareCase& c : cases) {
    const int32_t result = zUDPSequenceCompare(c.a, c.b);
    const int sign = result > 0 ? 1 : result < 0 ? -1 : 0;
    EXPECT_EQ(sign, c.sign) << c.a << " against " << c.b;
  }
  EXPECT_EQ(zUDPSequenceCompare(32768, 1), -32767);
}

TEST(ZUDPPacketEncode, ControlPacketsCarryMagicAndWindow) {
  ZUDPPacket connect;
  connect.clear();
  connect.m_type = kZUDPPacketConnect;
  std::memcpy(connect.m_magic, kZUDPMagic, 8);
  connect.m_controlTransmissionNumber = 0x0102;
  connect.m_window = 1048576;
  EXPECT_EQ(encoded(connect), bytes({0, 'Z', 'U', 'D', 'P', '1', '0', '2', 0, 1, 2, 0, 0, 0x10, 0, 0}));

  ZUDPPacket close = connect;
  close.m_type = kZUDPPacketClose;
  close.m_controlTransmissionNumber = 0;
  EXPECT_EQ(encoded(close), bytes({5, 'Z', 'U', 'D', 'P', '1', '0', '2', 0, 0, 0, 0}));
}

TEST(ZUDPPacketEncode, SequencedAckAndSkipLayouts) {
  EXPECT_EQ(encoded(dataPacket(0x1234, {0xaa, 0xbb}, 7, 0x5678)), bytes({3, 0x12, 0x34, 0x56, 0x78, 7, 0xaa, 0xbb}));

  ZUDPPacket fragment = rudp_test::fragmentPacket(kZUDPPacketLastFragment, 9, 0x0203, {1});
  fragment.m_transmissionNumber = 10;
  EXPECT_EQ(encoded(fragment), bytes({8, 0, 9, 0, 10, 2, 3, 1}));

  ZUDPPacket ack;
  ack.clear();
  ack.m_type = kZUDPPacketAck;
  ack.m_sequenceNumber = 2;
  ack.m_transmissionNumber = 3;
  ack.m_receiveTime = 0x01020304;
  ack.m_sendTime = 0x05060708;
  ack.m_freeWindow = 0x00100000;
  ack.m_payloadLength = 4;
  const uint8_t range[] = {0, 5, 0, 6};
  std::memcpy(ack.m_payload, range, 4);
  EXPECT_EQ(encoded(ack), bytes({4, 0, 2, 0, 3, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0x10, 0, 0, 0, 5, 0, 6}));

  EXPECT_EQ(encoded(rudp_test::skipPacket(0x0a0b, 0x0c0d)), bytes({10, 0x0a, 0x0b, 0x0c, 0x0d}));
}

TEST(ZUDPPacketEncode, RefusesWhatCannotTravel) {
  uint8_t out[kZUDPDatagramCapacity];
  uint64_t length = 99;
  ZUDPPacket packet = dataPacket(1, {1, 2, 3});
  packet.m_type = 11;
  EXPECT_EQ(ZUDPPacket::encode(packet, out, sizeof out, &length), -1);
  packet.m_type = 255;
  EXPECT_EQ(ZUDPPacket::encode(packet, out, sizeof out, &length), -1);
  packet = dataPacket(1, {1, 2, 3});
  EXPECT_EQ(ZUDPPacket::encode(packet, out, 8, &length), -1);
  packet.m_payloadLength = kZUDPPayloadCapacity + 1;
  EXPECT_EQ(ZUDPPacket::encode(packet, out, sizeof out, &length), -1);
  EXPECT_EQ(length, 99u);
}

TEST(ZUDPPacketDecode, RoundTripsEveryType) {
  std::vector<ZUDPPacket> packets;
  for (uint8_t type : {kZUDPPacketConnect, kZUDPPacketAccept, kZUDPPacketRefuse, kZUDPPacketClose}) {
    ZUDPPacket control;
    control.clear();
    control.m_type = type;
    std::memcpy(control.m_magic, kZUDPMagic, 8);
    control.m_controlTransmissionNumber = 77;
    control.m_window = (type <= kZUDPPacketAccept) ? 524288 : 0;
    packets.push_back(control);
  }
  packets.push_back(dataPacket(65535, {9, 8, 7}, 255, 4));
  for (uint8_t type = kZUDPPacketFirstFragment; type <= kZUDPPacketSingleMessage; ++type)
    packets.push_back(rudp_test::fragmentPacket(type, 40000, 65534, std::vector<uint8_t>(100, type)));
  packets.push_back(rudp_test::skipPacket(17, 18));
  for (const ZUDPPacket& packet : packets) {
    ZUDPPacket decoded;
    ASSERT_EQ(decode(&decoded, encoded(packet)), 0) << int(packet.m_type);
    EXPECT_EQ(decoded.m_type, packet.m_type);
    EXPECT_EQ(encoded(decoded), encoded(packet)) << int(packet.m_type);
    EXPECT_FALSE(decoded.m_delivered);
    EXPECT_EQ(decoded.m_lastSendTime, -1);
  }
}

std::vector<uint8_t> controlDatagram(uint8_t type, uint64_t length, const char* magic = "ZUDP102") {
  std::vector<uint8_t> datagram(length, 0);
  datagram[0] = type;
  for (uint64_t i = 0; i < 7 && 1 + i < length; ++i) datagram[1 + i] = static_cast<uint8_t>(magic[i]);
  return datagram;
}

std::vector<uint8_t> sized(uint8_t type, uint64_t length) {
  std::vector<uint8_t> datagram(length, 0x5a);
  if (length > 0) datagram[0] = type;
  return datagram;
}

struct DecodeCase {
  const char* name;
  std::vector<uint8_t> datagram;
  int32_t result;
};

TEST(ZUDPPacketDecode, RefusalTable) {
  const DecodeCase cases[] = {
      {"empty", {}, -1},
      {"one byte", sized(3, 1), -1},
      {"two bytes", sized(3, 2), -1},
      {"connect of 13 bytes", controlDatagram(0, 13), -1},
      {"connect of 12 bytes", controlDatagram(0, 12), -1},
      {"accept of 17 bytes", controlDatagram(1, 17), -1},
      {"refuse of 16 bytes", controlDatagram(2, 16), -1},
      {"close of 11 bytes", controlDatagram(5, 11), -1},
      {"connect with a wrong fourth magic byte", controlDatagram(0, 16, "ZUDQ102"), -1},
      {"connect of another version", controlDatagram(0, 16, "ZUDP999"), 0},
      {"connect", controlDatagram(0, 16), 0},
      {"refuse", controlDatagram(2, 12), 0},
      {"close", controlDatagram(5, 12), 0},
      {"skip of 6 bytes", sized(10, 6), -1},
      {"skip of 4 bytes", sized(10, 4), -1},
      {"skip", sized(10, 5), 0},
      {"data of 5 bytes", sized(3, 5), -12},
      {"keep-alive", sized(3, 6), 0},
      {"data with 1,500 payload bytes", sized(3, 6 + 1500), 0},
      {"data with 1,501 payload bytes", sized(3, 6 + 1501), -12},
      {"ack of 16 bytes", sized(4, 16), -12},
      {"ack without ranges", sized(4, 17), 0},
      {"ack with an odd range byte", sized(4, 18), 0},
      {"ack with 1,501 range bytes", sized(4, 17 + 1501), -12},
      {"fragment of 6 bytes", sized(6, 6), -12},
      {"middle fragment without payload", sized(7, 7), 0},
      {"fragment with 100 payload bytes", sized(8, 107), 0},
      {"single message with 1,501 payload bytes", sized(9, 7 + 1501), -12},
      {"type 11", sized(11, 20), -1},
      {"type 255", sized(255, 20), -1},
  };
  for (const DecodeCase& c : cases) {
    ZUDPPacket packet;
    EXPECT_EQ(decode(&packet, c.datagram), c.result) << c.name;
  }
}

// Ranges written into an ack travel as {first u16, last u16} big-endian behind
// the 17-byte header and read back the same from the decoded datagram.
TEST(ZUDPPacketAckRanges, RoundTripTable) {
  struct Case {
    const char* name;
    std::vector<ZUDPAckRange> ranges;
    std::vector<uint8_t> wire;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"one packet", {{5, 5}}, {0, 5, 0, 5}},
      {"a run", {{0x0102, 0x0304}}, {1, 2, 3, 4}},
      {"across the wrap", {{0xfffe, 0x0001}}, {0xff, 0xfe, 0, 1}},
      {"several", {{3, 5}, {8, 8}, {10, 11}}, {0, 3, 0, 5, 0, 8, 0, 8, 0, 10, 0, 11}},
      {"extremes", {{0, 0xffff}, {0x8000, 0x7fff}}, {0, 0, 0xff, 0xff, 0x80, 0, 0x7f, 0xff}},
  };
  for (const Case& c : cases) {
    ZUDPPacket ack;
    ack.clear();
    ack.m_type = kZUDPPacketAck;
    for (const ZUDPAckRange& range : c.ranges) ASSERT_TRUE(ack.appendAckRange(range, kZUDPPayloadCapacity)) << c.name;
    const std::vector<uint8_t> datagram = encoded(ack);
    ASSERT_EQ(datagram.size(), kZUDPAckHeaderSize + c.wire.size()) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(datagram.begin() + kZUDPAckHeaderSize, datagram.end()), c.wire) << c.name;

    ZUDPPacket decoded;
    ASSERT_EQ(decode(&decoded, datagram), 0) << c.name;
    EXPECT_TRUE(decoded.hasWholeAckRanges()) << c.name;
    std::vector<ZUDPAckRange> read;
    for (uint64_t index = 0; index < decoded.ackRangeCount(); ++index) read.push_back(decoded.ackRange(index));
    EXPECT_EQ(read, c.ranges) << c.name;
  }
}

TEST(ZUDPPacketAckRanges, AppendStopsAtTheLimit) {
  struct Case {
    uint64_t maximumLength;
    uint64_t fits;
  };
  // Only whole ranges go in; the record's capacity bounds every limit.
  const Case cases[] = {{0, 0}, {3, 0}, {4, 1}, {7, 1}, {8, 2}, {1355, 338}, {kZUDPPayloadCapacity, 375}, {5000, 375}};
  for (const Case& c : cases) {
    ZUDPPacket ack;
    ack.clear();
    ack.m_type = kZUDPPacketAck;
    uint64_t added = 0;
    while (added < 1000 &&
           ack.appendAckRange({static_cast<uint16_t>(added), static_cast<uint16_t>(added)}, c.maximumLength)) {
      ++added;
    }
    EXPECT_EQ(added, c.fits) << c.maximumLength;
    EXPECT_EQ(ack.m_payloadLength, c.fits * kZUDPAckRangeSize) << c.maximumLength;
    if (c.fits > 0) {
      EXPECT_EQ(ack.ackRange(c.fits - 1),
                (ZUDPAckRange{static_cast<uint16_t>(c.fits - 1), static_cast<uint16_t>(c.fits - 1)}));
    }
  }
}

TEST(ZUDPPacketAckRanges, BrokenRangeBytesAreNotWhole) {
  for (uint64_t extra : {1u, 2u, 3u}) {
    ZUDPPacket ack;
    ASSERT_EQ(decode(&ack, sized(4, kZUDPAckHeaderSize + 8 + extra)), 0) << extra;
    EXPECT_FALSE(ack.hasWholeAckRanges()) << extra;
    EXPECT_EQ(ack.ackRangeCount(), 2u) << extra;
  }
}

TEST(ZUDPPacketDecode, KeepsPayloadAndFields) {
  std::vector<uint8_t> datagram = sized(6, 107);
  datagram[1] = 0x01;
  datagram[2] = 0x02;
  datagram[5] = 0xff;
  datagram[6] = 0xfe;
  ZUDPPacket packet;
  ASSERT_EQ(decode(&packet, datagram), 0);
  EXPECT_EQ(packet.m_sequenceNumber, 0x0102);
  EXPECT_EQ(packet.m_streamID, 0xfffe);
  EXPECT_EQ(payloadOf(packet), std::vector<uint8_t>(100, 0x5a));

  ZUDPPacket skip;
  ASSERT_EQ(decode(&skip, bytes({10, 0, 42, 0, 43})), 0);
  EXPECT_EQ(skip.m_transmissionNumber, 42) << "the skip-to number";
  EXPECT_EQ(skip.m_sequenceNumber, 43) << "the skip's transmission number";

  ZUDPPacket capped;
  EXPECT_EQ(ZUDPPacket::decode(&capped, datagram.data(), datagram.size(), 99), -12);
}

class ZUDPPacketCipher : public ::testing::Test {
 protected:
  // Encrypts, checks the clear header, decodes and decrypts.
  ZUDPPacket roundTrip(const ZUDPPacket& packet, uint64_t expectedLength) {
    uint8_t out[kZUDPDatagramCapacity];
    uint64_t length = 0;
    EXPECT_EQ(ZUDPPacket::encodeEncrypted(packet, out, sizeof out, &length, m_cryptor.get()), 0);
    EXPECT_EQ(length, expectedLength);
    ZUDPPacket decoded;
    EXPECT_EQ(ZUDPPacket::decode(&decoded, out, length, kZUDPPayloadCapacity), 0);
    EXPECT_EQ(decoded.m_sequenceNumber, packet.m_sequenceNumber);
    EXPECT_EQ(ZUDPPacket::decryptPayload(&decoded, m_cryptor.get()), 0);
    return decoded;
  }

  ZSmartPtr<ZAESCryptorCBC> m_cryptor = rudp_test::sessionCryptor();
};

TEST_F(ZUDPPacketCipher, PayloadGrowsToWholeBlocks) {
  ASSERT_TRUE(m_cryptor);
  struct {
    uint64_t plain;
    uint64_t block;
  } const sizes[] = {{1, 16}, {13, 16}, {14, 32}, {29, 32}, {30, 48}, {1357, 1360}, {1360, 1376}};
  for (const auto& size : sizes) {
    std::vector<uint8_t> payload(size.plain);
    for (uint64_t i = 0; i < size.plain; ++i) payload[i] = static_cast<uint8_t>(i * 7);
    ZUDPPacket decoded = roundTrip(dataPacket(5, payload, 2), kZUDPDataHeaderSize + size.block);
    EXPECT_EQ(payloadOf(decoded), payload) << size.plain;
    EXPECT_EQ(decoded.m_channel, 2);
  }
}

TEST_F(ZUDPPacketCipher, FragmentsAlwaysEncryptedKeepAlivesAndAcksNever) {
  ZUDPPacket empty = rudp_test::fragmentPacket(kZUDPPacketSingleMessage, 3, 1, {});
  EXPECT_EQ(payloadOf(roundTrip(empty, kZUDPFragmentHeaderSize + 16)).size(), 0u);

  uint8_t out[kZUDPDatagramCapacity];
  uint64_t length = 0;
  ASSERT_EQ(ZUDPPacket::encodeEncrypted(dataPacket(0, {}), out, sizeof out, &length, m_cryptor.get()), 0);
  EXPECT_EQ(length, kZUDPDataHeaderSize);

  ZUDPPacket ack;
  ack.clear();
  ack.m_type = kZUDPPacketAck;
  ack.m_payloadLength = 4;
  std::memset(ack.m_payload, 1, 4);
  ASSERT_EQ(ZUDPPacket::encodeEncrypted(ack, out, sizeof out, &length, m_cryptor.get()), 0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + length), encoded(ack));
}

TEST_F(ZUDPPacketCipher, CiphertextHidesThePayload) {
  const std::vector<uint8_t> payload(40, 0x41);
  uint8_t out[kZUDPDatagramCapacity];
  uint64_t length = 0;
  ASSERT_EQ(ZUDPPacket::encodeEncrypted(dataPacket(1, payload), out, sizeof out, &length, m_cryptor.get()), 0);
  const std::string wire(reinterpret_cast<char*>(out), length);
  EXPECT_EQ(wire.find(std::string(16, 'A')), std::string::npos);
}

TEST_F(ZUDPPacketCipher, RefusesPayloadsThatDoNotDecrypt) {
  ZUDPPacket packet = dataPacket(1, std::vector<uint8_t>(17, 1));
  EXPECT_EQ(ZUDPPacket::decryptPayload(&packet, m_cryptor.get()), -1) << "not whole blocks";

  // A block whose inner length claims more than the block holds.
  uint8_t block[16] = {0, 14};
  m_cryptor->resetIV(kZUDPPacketIV);
  ASSERT_EQ(m_cryptor->encryptBytes(block, 16, nullptr), kZCryptorSuccess);
  packet = dataPacket(1, std::vector<uint8_t>(block, block + 16));
  EXPECT_EQ(ZUDPPacket::decryptPayload(&packet, m_cryptor.get()), -1);

  uint8_t fits[16] = {0, 13};
  m_cryptor->resetIV(kZUDPPacketIV);
  ASSERT_EQ(m_cryptor->encryptBytes(fits, 16, nullptr), kZCryptorSuccess);
  packet = dataPacket(1, std::vector<uint8_t>(fits, fits + 16));
  EXPECT_EQ(ZUDPPacket::decryptPayload(&packet, m_cryptor.get()), 0);
  EXPECT_EQ(packet.m_payloadLength, 13u);

  ZUDPPacket emptyFragment = rudp_test::fragmentPacket(kZUDPPacketFirstFragment, 1, 1, {});
  EXPECT_EQ(ZUDPPacket::decryptPayload(&emptyFragment, m_cryptor.get()), -1);
  ZUDPPacket keepAlive = dataPacket(0, {});
  EXPECT_EQ(ZUDPPacket::decryptPayload(&keepAlive, m_cryptor.get()), 0);
}

TEST_F(ZUDPPacketCipher, RefusesBlocksLargerThanARecord) {
  uint8_t out[kZUDPDatagramCapacity];
  uint64_t length = 0;
  ZUDPPacket packet = dataPacket(1, std::vector<uint8_t>(1485, 1));
  EXPECT_EQ(ZUDPPacket::encodeEncrypted(packet, out, sizeof out, &length, m_cryptor.get()), 0);
  EXPECT_EQ(length, kZUDPDataHeaderSize + 1488);
  packet = dataPacket(1, std::vector<uint8_t>(1486, 1));
  EXPECT_EQ(ZUDPPacket::encodeEncrypted(packet, out, sizeof out, &length, m_cryptor.get()), -1);
}

}  // namespace
