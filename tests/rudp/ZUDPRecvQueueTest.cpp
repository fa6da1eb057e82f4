#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "rudp/ZUDPRecvQueue.h"
#include "tests/rudp/RUDPTestSupport.h"

namespace {

using rudp_test::dataPacket;
using rudp_test::fragmentPacket;
using rudp_test::rangesOf;
using Ranges = std::vector<std::pair<uint16_t, uint16_t>>;

std::vector<uint8_t> text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class ZUDPRecvQueueTest : public ::testing::Test {
 protected:
  struct Added {
    bool readable;
    bool empty;
    ZUDPPacket ack;
  };

  Added add(ZUDPPacket packet) {
    Added added;
    m_queue->addData(&packet, &added.readable, &added.ack, &added.empty);
    return added;
  }

  ZUDPPacket skip(uint16_t to, uint16_t transmission, bool* readable = nullptr) {
    bool ignored = false;
    ZUDPPacket ack;
    m_queue->skipTo(rudp_test::skipPacket(to, transmission), readable ? readable : &ignored, &ack);
    return ack;
  }

  struct Read {
    std::string bytes;
    uint64_t channel;
    bool ackDue;
    ZUDPPacket ack;
  };

  Read read(uint64_t length, bool oneChannel = false) {
    Read result;
    result.channel = 999;
    std::string buffer(length, '\0');
    uint64_t count = 0;
    m_queue->readStream(oneChannel ? &result.channel : nullptr, buffer.data(), length, &count, &result.ackDue,
                        &result.ack);
    result.bytes = buffer.substr(0, count);
    return result;
  }

  std::string message(uint16_t* stream = nullptr) {
    uint16_t id = 0;
    uint32_t reserved = 7;
    ZSmartPtr<ZMutableData> data;
    if (m_queue->readMessage(&id, &reserved, &data) != 0) return "<none>";
    EXPECT_EQ(reserved, 0u);
    if (stream) *stream = id;
    return std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
  }

  ZSmartPtr<ZUDPRecvQueue> m_queue = ZUDPRecvQueue::create(kZUDPMaximumPacketSize, kZUDPReceiveWindow);
};

TEST_F(ZUDPRecvQueueTest, PutsLateArrivalsInOrder) {
  skip(2, 1);  // now expecting 3
  struct Step {
    uint16_t sequence;
    uint16_t cumulative;
    Ranges ranges;
    bool readable;
  } const steps[] = {
      {5, 2, {{5, 5}}, false},
      {3, 3, {{5, 5}}, true},
      {4, 5, {}, true},
  };
  for (const Step& step : steps) {
    const std::string payload(1, static_cast<char>('0' + step.sequence));
    Added added = add(dataPacket(step.sequence, text(payload), 0, static_cast<uint16_t>(100 + step.sequence)));
    EXPECT_EQ(added.ack.m_type, kZUDPPacketAck);
    EXPECT_EQ(added.ack.m_sequenceNumber, step.cumulative) << step.sequence;
    EXPECT_EQ(rangesOf(added.ack), step.ranges) << step.sequence;
    EXPECT_EQ(added.ack.m_transmissionNumber, 100 + step.sequence) << "echo";
    EXPECT_EQ(added.readable, step.readable) << step.sequence;
    EXPECT_FALSE(added.empty);
  }
  Read all = read(100);
  EXPECT_EQ(all.bytes, "345");
  EXPECT_TRUE(all.ackDue);
  EXPECT_EQ(all.ack.m_sequenceNumber, 5);
  EXPECT_FALSE(m_queue->hasData());
}

TEST_F(ZUDPRecvQueueTest, DuplicatesAndOldPacketsChangeNothing) {
  skip(2, 1);
  add(dataPacket(3, text("abc")));
  add(dataPacket(6, text("f")));
  const uint32_t window = m_queue->freeWindow();
  for (uint16_t sequence : {3, 6, 0, 2, 1}) {
    Added added = add(dataPacket(sequence, text("XXXXXXXX")));
    EXPECT_FALSE(added.readable) << sequence;
    EXPECT_EQ(added.ack.m_sequenceNumber, 3) << sequence;
    EXPECT_EQ(rangesOf(added.ack), (Ranges{{6, 6}})) << sequence;
    EXPECT_EQ(m_queue->freeWindow(), window) << sequence;
  }
  EXPECT_EQ(read(100).bytes, "abc");
}

TEST_F(ZUDPRecvQueueTest, KeepAliveIsAcknowledgedNotQueued) {
  Added added = add(dataPacket(0, {}, 0, 9));
  EXPECT_TRUE(added.empty);
  EXPECT_FALSE(added.readable);
  EXPECT_EQ(added.ack.m_sequenceNumber, 0);
  EXPECT_EQ(added.ack.m_transmissionNumber, 9);
  EXPECT_EQ(m_queue->freeWindow(), kZUDPReceiveWindow);
}

TEST_F(ZUDPRecvQueueTest, SequenceNumbersWrap) {
  // A skip only reaches less than half the number space ahead.
  skip(65533, 1);
  EXPECT_EQ(add(dataPacket(0, {})).ack.m_sequenceNumber, 0);
  for (uint16_t to : {20000, 45000, 65533}) skip(to, 1);
  add(dataPacket(1, text("c")));
  add(dataPacket(65534, text("a")));
  Added added = add(dataPacket(0, text("b")));
  EXPECT_EQ(added.ack.m_sequenceNumber, 65534);
  EXPECT_EQ(rangesOf(added.ack), (Ranges{{0, 1}}));
  added = add(dataPacket(65535, text("z")));
  EXPECT_EQ(added.ack.m_sequenceNumber, 1);
  EXPECT_EQ(read(10).bytes, "azbc");
}

TEST_F(ZUDPRecvQueueTest, SelectiveRangesAreCappedToOnePacket) {
  struct Case {
    uint64_t maximumPacketSize;
    uint64_t ranges;
  } const cases[] = {{kZUDPMaximumPacketSize, 338}, {100, 20}, {17, 0}, {21, 1}};
  for (const Case& c : cases) {
    m_queue = ZUDPRecvQueue::create(c.maximumPacketSize, kZUDPReceiveWindow);
    Added added;
    for (uint16_t sequence = 2; sequence < 2 + 2 * 400; sequence += 2) added = add(dataPacket(sequence, text("x")));
    const Ranges ranges = rangesOf(added.ack);
    ASSERT_EQ(ranges.size(), c.ranges) << c.maximumPacketSize;
    if (!ranges.empty()) {
      EXPECT_EQ(ranges.front(), (std::pair<uint16_t, uint16_t>{2, 2}));
      EXPECT_EQ(ranges.back().first, 2 * c.ranges);
    }
    uint8_t out[kZUDPDatagramCapacity];
    uint64_t length = 0;
    ASSERT_EQ(ZUDPPacket::encode(added.ack, out, sizeof out, &length), 0);
    EXPECT_LE(length, std::max<uint64_t>(c.maximumPacketSize, kZUDPAckHeaderSize));
  }
}

TEST_F(ZUDPRecvQueueTest, RangesJoinConsecutivePackets) {
  for (uint16_t sequence : {3, 4, 5, 8, 10, 11}) add(dataPacket(sequence, text("x")));
  EXPECT_EQ(rangesOf(add(dataPacket(1, text("x"))).ack), (Ranges{{3, 5}, {8, 8}, {10, 11}}));
}

TEST_F(ZUDPRecvQueueTest, ReadsOneChannelOrAll) {
  add(dataPacket(1, text("aa"), 1));
  add(dataPacket(2, text("bb"), 1));
  add(dataPacket(3, text("cc"), 2));
  add(dataPacket(4, text("dd"), 1));

  Read first = read(100, true);
  EXPECT_EQ(first.bytes, "aabb");
  EXPECT_EQ(first.channel, 1u);
  Read second = read(100, true);
  EXPECT_EQ(second.bytes, "cc");
  EXPECT_EQ(second.channel, 2u);

  add(dataPacket(5, text("ee"), 3));
  EXPECT_EQ(read(100).bytes, "ddee");
}

TEST_F(ZUDPRecvQueueTest, PartialReadsKeepTheRestAndAckOnlyWholePackets) {
  add(dataPacket(1, text("hello")));
  add(dataPacket(2, text("world")));
  const uint32_t full = m_queue->freeWindow();

  Read part = read(3);
  EXPECT_EQ(part.bytes, "hel");
  EXPECT_FALSE(part.ackDue);
  EXPECT_EQ(m_queue->freeWindow(), full + 3);

  Read rest = read(4);
  EXPECT_EQ(rest.bytes, "lowo");
  EXPECT_TRUE(rest.ackDue);
  EXPECT_EQ(rest.ack.m_freeWindow, full + 7);

  EXPECT_EQ(read(0).bytes, "");
  EXPECT_EQ(read(100).bytes, "rld");
  EXPECT_EQ(m_queue->freeWindow(), kZUDPReceiveWindow);
}

TEST_F(ZUDPRecvQueueTest, FreeWindowShrinksToZero) {
  m_queue = ZUDPRecvQueue::create(kZUDPMaximumPacketSize, 10);
  EXPECT_EQ(add(dataPacket(1, text("123456"))).ack.m_freeWindow, 4u);
  EXPECT_EQ(add(dataPacket(2, text("123456"))).ack.m_freeWindow, 0u) << "insertion ignores the window";
  EXPECT_EQ(read(12).bytes, "123456123456");
  EXPECT_EQ(m_queue->freeWindow(), 10u);
}

TEST_F(ZUDPRecvQueueTest, MessagesCompleteAcrossOtherTraffic) {
  EXPECT_EQ(message(), "<none>");
  add(fragmentPacket(kZUDPPacketFirstFragment, 1, 7, text("He")));
  add(dataPacket(2, text("s1")));
  add(fragmentPacket(kZUDPPacketSingleMessage, 3, 8, text("single")));
  EXPECT_TRUE(m_queue->hasData());

  Read stream = read(100);
  EXPECT_EQ(stream.bytes, "s1") << "stream bytes pass message fragments";
  EXPECT_TRUE(stream.ackDue);
  EXPECT_EQ(stream.ack.m_sequenceNumber, 3);

  uint16_t id = 0;
  EXPECT_EQ(message(&id), "single");
  EXPECT_EQ(id, 8);
  EXPECT_EQ(message(), "<none>") << "the first message still lacks its end";
  EXPECT_FALSE(m_queue->hasData());

  add(fragmentPacket(kZUDPPacketLastFragment, 5, 7, text("o")));
  EXPECT_EQ(message(), "<none>") << "a gap breaks the message";
  Added added = add(fragmentPacket(kZUDPPacketMiddleFragment, 4, 7, text("ll")));
  EXPECT_TRUE(added.readable);
  EXPECT_EQ(message(&id), "Hello");
  EXPECT_EQ(id, 7);
  EXPECT_EQ(m_queue->freeWindow(), kZUDPReceiveWindow);

  // Everything was consumed and released: 6 is next.
  added = add(dataPacket(6, text("n")));
  EXPECT_EQ(added.ack.m_sequenceNumber, 6);
  EXPECT_EQ(rangesOf(added.ack), Ranges{});
}

TEST_F(ZUDPRecvQueueTest, FragmentOfTheSameStreamOutOfPlaceAbandonsTheMessage) {
  add(fragmentPacket(kZUDPPacketFirstFragment, 1, 7, text("a")));
  add(fragmentPacket(kZUDPPacketFirstFragment, 2, 7, text("b")));
  add(fragmentPacket(kZUDPPacketLastFragment, 3, 7, text("c")));
  EXPECT_EQ(message(), "bc");
  EXPECT_EQ(message(), "<none>");
}

TEST_F(ZUDPRecvQueueTest, SkipGivesUpLostMessages) {
  add(fragmentPacket(kZUDPPacketFirstFragment, 1, 7, text("lost")));
  add(dataPacket(3, text("after")));
  EXPECT_EQ(read(100).bytes, "");

  bool readable = false;
  ZUDPPacket ack = skip(2, 55, &readable);
  EXPECT_TRUE(readable);
  EXPECT_EQ(ack.m_sequenceNumber, 3);
  EXPECT_EQ(ack.m_transmissionNumber, 55);
  EXPECT_EQ(read(100).bytes, "after");
  EXPECT_EQ(message(), "<none>");
  EXPECT_EQ(m_queue->freeWindow(), kZUDPReceiveWindow);
}

// The skip names lost messages; stream bytes that arrived before it, already
// acknowledged but not yet read, must still reach the reader.
TEST_F(ZUDPRecvQueueTest, SkipKeepsStreamBytesNotYetRead) {
  add(dataPacket(1, text("abc")));
  add(dataPacket(2, text("de")));
  add(fragmentPacket(kZUDPPacketFirstFragment, 3, 7, text("lost message")));
  add(dataPacket(6, text("g")));
  EXPECT_EQ(read(1).bytes, "a") << "the first packet partly read";

  bool readable = false;
  ZUDPPacket ack = skip(4, 90, &readable);
  EXPECT_TRUE(readable);
  EXPECT_EQ(ack.m_sequenceNumber, 4) << "everything up to the skip is settled";
  EXPECT_EQ(rangesOf(ack), (Ranges{{6, 6}}));
  EXPECT_EQ(add(dataPacket(3, text("late"))).ack.m_sequenceNumber, 4) << "a late duplicate is dropped";

  Read all = read(100);
  EXPECT_EQ(all.bytes, "bcde");
  EXPECT_TRUE(all.ackDue);
  add(dataPacket(5, text("f")));
  EXPECT_EQ(read(100).bytes, "fg");
  EXPECT_EQ(message(), "<none>");
  EXPECT_EQ(m_queue->freeWindow(), kZUDPReceiveWindow);
  EXPECT_EQ(add(dataPacket(7, text("h"))).ack.m_sequenceNumber, 7);
}

TEST_F(ZUDPRecvQueueTest, SkipBehindTheNextExpectedOnlyAcks) {
  add(dataPacket(1, text("a")));
  add(dataPacket(2, text("b")));
  read(100);
  add(dataPacket(4, text("d")));
  bool readable = true;
  ZUDPPacket ack = skip(1, 77, &readable);
  EXPECT_FALSE(readable);
  EXPECT_EQ(ack.m_sequenceNumber, 2);
  EXPECT_EQ(ack.m_transmissionNumber, 77);
  EXPECT_EQ(rangesOf(ack), (Ranges{{4, 4}}));
  add(dataPacket(3, text("c")));
  EXPECT_EQ(read(100).bytes, "cd");
}

TEST_F(ZUDPRecvQueueTest, DecryptsWithTheSessionKey) {
  ASSERT_EQ(m_queue->setSessionKey(rudp_test::sessionKeyData().get()), 0);
  ZSmartPtr<ZAESCryptorCBC> cryptor = rudp_test::sessionCryptor();
  auto arrive = [&](const ZUDPPacket& packet, ZAESCryptorCBC* with) {
    uint8_t wire[kZUDPDatagramCapacity];
    uint64_t length = 0;
    EXPECT_EQ(ZUDPPacket::encodeEncrypted(packet, wire, sizeof wire, &length, with), 0);
    ZUDPPacket decoded;
    EXPECT_EQ(ZUDPPacket::decode(&decoded, wire, length, kZUDPPayloadCapacity), 0);
    return add(decoded);
  };
  EXPECT_TRUE(arrive(dataPacket(1, text("secret")), cryptor.get()).readable);

  uint8_t otherKey[16] = {1};
  ZSmartPtr<ZAESCryptorCBC> wrong = rudp_test::sessionCryptor(otherKey);
  Added refused = arrive(dataPacket(2, text("0123456789abcdefghij")), wrong.get());
  EXPECT_FALSE(refused.readable);
  EXPECT_EQ(refused.ack.m_sequenceNumber, 1);

  EXPECT_TRUE(arrive(dataPacket(0, {}), cryptor.get()).empty) << "keep-alives travel in clear";
  EXPECT_EQ(read(100).bytes, "secret");

  const uint8_t shortKey[15] = {};
  EXPECT_EQ(m_queue->setSessionKey(ZData::createWithBytes(shortKey, 15).get()), -1);
  EXPECT_EQ(m_queue->setSessionKey(nullptr), 0);
  EXPECT_TRUE(add(dataPacket(2, text("plain"))).readable);
  EXPECT_EQ(read(100).bytes, "plain");
}

}  // namespace
