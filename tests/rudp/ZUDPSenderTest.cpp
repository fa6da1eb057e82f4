#include "rudp/ZUDPSender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "foundation/ZClock.h"
#include "tests/rudp/RUDPMemorySocket.h"
#include "tests/rudp/RUDPPeerSupport.h"
#include "tests/rudp/RUDPTestSupport.h"

using namespace rudp_test;

namespace {

constexpr uint64_t kSegment = kZUDPMaximumPacketSize - kZUDPDataHeaderSize;
// How long the tests listen for a packet that must not come: a few of the
// sender's idle rounds.
constexpr double kQuiet = 0.3;

// A sender on loopback talking to a raw peer, on a clock the test moves.
class ZUDPSenderTest : public ::testing::Test {
 protected:
  void makeSender(uint64_t peerWindow = kZUDPReceiveWindow) {
    m_udp = loopbackEndpoint(kZSocketFamilyIPv4, 0)->createBoundUDPSocket();
    ASSERT_TRUE(m_udp);
    m_sender =
        ZUDPSender::create(m_udp.get(), m_peer.endpoint().get(), kZUDPMaximumPacketSize, peerWindow, m_clock.get());
    m_sender->failureListeners().addSelector(this, [this](ZUDPSender*, int32_t result) { m_failure = result; });
    m_space = ZCondition::create();
  }

  void TearDown() override {
    if (m_sender) m_sender->stop();
    if (m_udp) m_udp->cancel();
  }

  ZSmartPtr<ZUDPDestStream> stream(uint64_t channel) {
    return m_sender->createStream(channel, m_space.get(), kZUDPChannelRingCapacity);
  }

  static void writeBytes(ZUDPDestStream* stream, uint64_t count, uint8_t fill = 'x') {
    std::vector<uint8_t> bytes(count, fill);
    ASSERT_EQ(stream->write(bytes.data(), bytes.size()), 0);
  }

  // Moves the clock to `offset` seconds after the test's start.
  void advanceTo(double offset) {
    m_clock->advance(offset - m_offset);
    m_offset = offset;
  }

  // A running sender with channel 0's stream; a first segment of `bytes` is
  // written and its packet caught.
  ZSmartPtr<ZUDPDestStream> startWithSegment(uint64_t bytes, ZUDPPacket* packet) {
    makeSender();
    m_sender->start();
    ZSmartPtr<ZUDPDestStream> channel = stream(0);
    writeBytes(channel.get(), bytes);
    EXPECT_TRUE(m_peer.receiveType(kZUDPPacketData, packet));
    return channel;
  }

  // Nothing just before the deadline, a data packet just after it.
  bool dataPacketAt(double deadline, ZUDPPacket* packet) {
    advanceTo(deadline - 0.05);
    EXPECT_TRUE(m_peer.quietFor(kZUDPPacketData, kQuiet)) << "early";
    advanceTo(deadline + 0.05);
    return m_peer.receiveType(kZUDPPacketData, packet);
  }

  // No failure just before the deadline, then the failure just after it.
  int32_t failureAt(double deadline) {
    advanceTo(deadline - 0.05);
    EXPECT_EQ(failureWithin(kQuiet), 0) << "early";
    advanceTo(deadline + 0.05);
    return failureWithin(10);
  }

  // The failure reported within a generous real time, or 0.
  int32_t failureWithin(double seconds) {
    const double deadline = ZClock::monotonic()->now() + seconds;
    while (m_failure == 0 && ZClock::monotonic()->now() < deadline) ZThread::sleep(0.01);
    return m_failure;
  }

  RawPeer m_peer;
  ZSmartPtr<ZManualClock> m_clock = ZManualClock::create();
  double m_offset = 0;
  ZSmartPtr<ZSocket> m_udp;
  ZSmartPtr<ZUDPSender> m_sender;
  ZSmartPtr<ZCondition> m_space;
  std::atomic<int32_t> m_failure{0};
};

TEST_F(ZUDPSenderTest, RetransmitsAfterOneTwoFourEightAndSixteenSecondsThenFails) {
  ZUDPPacket packet;
  ZSmartPtr<ZUDPDestStream> channel = startWithSegment(100, &packet);
  EXPECT_EQ(packet.m_sequenceNumber, 1);
  uint16_t transmission = packet.m_transmissionNumber;

  double deadline = 1;
  for (const double interval : {1.0, 2.0, 4.0, 8.0, 16.0}) {
    SCOPED_TRACE(interval);
    ASSERT_DOUBLE_EQ(deadline - m_offset, interval);
    ASSERT_TRUE(dataPacketAt(deadline, &packet));
    EXPECT_EQ(packet.m_sequenceNumber, 1);
    EXPECT_EQ(packet.m_payloadLength, 100u);
    EXPECT_GT(zUDPSequenceCompare(packet.m_transmissionNumber, transmission), 0) << "each resend is a new transmission";
    transmission = packet.m_transmissionNumber;
    deadline = m_offset + 2 * interval;
  }
  // The next expiry comes with a 32-second interval: the connection is dead.
  EXPECT_EQ(failureAt(deadline), -2);
  EXPECT_NEAR(m_offset, 63, 0.5);
  EXPECT_TRUE(m_peer.quietFor(kZUDPPacketData, kQuiet));
}

TEST_F(ZUDPSenderTest, KeepsAnIdleConnectionAliveAndFailsAfterFourUnansweredKeepAlives) {
  makeSender();
  m_sender->start();
  double deadline = 30;
  for (int sent = 1; sent <= 4; ++sent) {
    SCOPED_TRACE(sent);
    ZUDPPacket packet;
    ASSERT_TRUE(dataPacketAt(deadline, &packet));
    EXPECT_EQ(packet.m_sequenceNumber, 0);
    EXPECT_EQ(packet.m_channel, 0);
    EXPECT_EQ(packet.m_payloadLength, 0u);
    deadline = m_offset + 30;
  }
  EXPECT_EQ(failureAt(deadline), -2);
  EXPECT_NEAR(m_offset, 150, 0.5);
}

TEST_F(ZUDPSenderTest, AnAnsweredKeepAliveStartsTheCountAgain) {
  makeSender();
  m_sender->start();
  ZUDPPacket packet;
  for (int round = 0; round < 6; ++round) {
    advanceTo(m_offset + 30.1);
    ASSERT_TRUE(m_peer.receiveType(kZUDPPacketData, &packet));
    m_sender->onAck(ackPacket(0, packet.m_transmissionNumber, kZUDPReceiveWindow));
  }
  EXPECT_EQ(failureWithin(kQuiet), 0);
}

TEST_F(ZUDPSenderTest, RepeatsTheConnectEveryHalfSecondAndGivesUpAfterSix) {
  makeSender();
  m_sender->start();
  m_sender->startConnect(kZUDPReceiveWindow);
  uint16_t transmission = 0;
  for (int sent = 1; sent <= 6; ++sent) {
    SCOPED_TRACE(sent);
    ZUDPPacket packet;
    ASSERT_TRUE(m_peer.receiveType(kZUDPPacketConnect, &packet));
    EXPECT_EQ(packet.m_window, kZUDPReceiveWindow);
    EXPECT_GT(packet.m_controlTransmissionNumber, transmission);
    transmission = packet.m_controlTransmissionNumber;
    EXPECT_TRUE(m_peer.quietFor(kZUDPPacketConnect, 0.1));
    advanceTo(m_offset + 0.5);
  }
  EXPECT_EQ(failureWithin(10), -107);
  EXPECT_NEAR(m_offset, 3, 0.01);
  EXPECT_TRUE(m_peer.quietFor(kZUDPPacketConnect, kQuiet));
}

TEST_F(ZUDPSenderTest, StopsRepeatingTheConnectOnceConnected) {
  makeSender();
  m_sender->start();
  m_sender->startConnect(kZUDPReceiveWindow);
  ZUDPPacket packet;
  ASSERT_TRUE(m_peer.receiveType(kZUDPPacketConnect, &packet));
  m_sender->connected();
  advanceTo(5);
  EXPECT_TRUE(m_peer.quietFor(kZUDPPacketConnect, kQuiet));
  EXPECT_EQ(failureWithin(kQuiet), 0);
}

TEST_F(ZUDPSenderTest, HoldsAcksAtMostFiftyMilliseconds) {
  makeSender();
  m_sender->start();
  ZUDPPacket ack;
  // The first ack goes out at once.
  ASSERT_EQ(m_sender->queueAck(ackPacket(1, 1, 1000), false, false), 0);
  ASSERT_TRUE(m_peer.receiveType(kZUDPPacketAck, &ack));
  EXPECT_EQ(ack.m_sequenceNumber, 1);

  // Two more in-order packets within 50 ms: held, and the later ack replaces
  // the earlier one.
  advanceTo(0.01);
  ASSERT_EQ(m_sender->queueAck(ackPacket(2, 2, 1000), false, false), 0);
  advanceTo(0.02);
  ASSERT_EQ(m_sender->queueAck(ackPacket(3, 3, 1000), false, false), 0);
  EXPECT_TRUE(m_peer.quietFor(kZUDPPacketAck, kQuiet));
  advanceTo(0.055);
  ASSERT_TRUE(m_peer.receiveType(kZUDPPacketAck, &ack));
  EXPECT_EQ(ack.m_sequenceNumber, 3);
  EXPECT_EQ(ack.m_transmissionNumber, 3);
  EXPECT_NEAR(ack.m_receiveTime, 20, 1) << "when the acknowledged packet arrived, in ms since the sender began";
  EXPECT_NEAR(ack.m_sendTime, 55, 1);
  EXPECT_TRUE(m_peer.quietFor(kZUDPPacketAck, kQuiet)) << "a held ack goes out once";

  // Within the next 50 ms: two held, the third packet is acknowledged at once.
  advanceTo(0.06);
  ASSERT_EQ(m_sender->queueAck(ackPacket(4, 4, 1000), false, false), 0);
  ASSERT_EQ(m_sender->queueAck(ackPacket(5, 5, 1000), false, false), 0);
  EXPECT_TRUE(m_peer.quietFor(kZUDPPacketAck, kQuiet));
  ASSERT_EQ(m_sender->queueAck(ackPacket(6, 6, 1000), false, false), 0);
  ASSERT_TRUE(m_peer.receiveType(kZUDPPacketAck, &ack, 1));
  EXPECT_EQ(ack.m_sequenceNumber, 6);
}

TEST_F(ZUDPSenderTest, SendsAcksAtOnceForGapsAndKeepAlivesButHoldsWindowUpdates) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint16_t, uint16_t>> ranges;
    bool empty;
    bool windowUpdate;
    bool atOnce;
  };
  const Case cases[] = {
      {"selective ranges", {{5, 5}}, false, false, true},
      {"keep-alive", {}, true, false, true},
      {"window update with ranges", {{5, 5}}, false, true, false},
      {"plain in-order", {}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeSender();
    m_sender->start();
    ZUDPPacket ack;
    ASSERT_EQ(m_sender->queueAck(ackPacket(1, 1, 1000), false, false), 0);
    ASSERT_TRUE(m_peer.receiveType(kZUDPPacketAck, &ack));
    ASSERT_EQ(m_sender->queueAck(ackPacket(2, 2, 1000, c.ranges), c.empty, c.windowUpdate), 0);
    EXPECT_EQ(m_peer.receiveType(kZUDPPacketAck, &ack, kQuiet), c.atOnce);
    m_sender->stop();
    m_udp->cancel();
  }
}

TEST_F(ZUDPSenderTest, KeepsAtMostTheCongestionWindowInFlightAndGrowsItWithAcks) {
  makeSender();
  m_sender->start();
  ZSmartPtr<ZUDPDestStream> channel = stream(0);
  writeBytes(channel.get(), 20 * kSegment);
  ZUDPPacket packet;
  // The first window is four segments.
  for (uint16_t sequence = 1; sequence <= 4; ++sequence) {
    ASSERT_TRUE(m_peer.receiveType(kZUDPPacketData, &packet));
    EXPECT_EQ(packet.m_sequenceNumber, sequence);
    EXPECT_EQ(packet.m_payloadLength, kSegment);
  }
  EXPECT_TRUE(m_peer.quietFor(kZUDPPacketData, kQuiet));
  // Acknowledging a full window in slow start doubles it.
  m_sender->onAck(ackPacket(4, packet.m_transmissionNumber, kZUDPReceiveWindow));
  for (uint16_t sequence = 5; sequence <= 12; ++sequence) {
    ASSERT_TRUE(m_peer.receiveType(kZUDPPacketData, &packet));
    EXPECT_EQ(packet.m_sequenceNumber, sequence);
  }
  EXPECT_TRUE(m_peer.quietFor(kZUDPPacketData, kQuiet));
  EXPECT_EQ(m_sender->bytesTaken(), 12 * kSegment);
  EXPECT_EQ(channel->bufferedBytes(), static_cast<int64_t>(8 * kSegment));
}

TEST_F(ZUDPSenderTest, APeerWindowOfZeroStillLetsOneSegmentThrough) {
  makeSender(0);
  m_sender->start();
  ZSmartPtr<ZUDPDestStream> channel = stream(0);
  writeBytes(channel.get(), 5 * kSegment);
  ZUDPPacket packet;
  for (uint16_t sequence = 1; sequence <= 3; ++sequence) {
    SCOPED_TRACE(sequence);
    ASSERT_TRUE(m_peer.receiveType(kZUDPPacketData, &packet));
    EXPECT_EQ(packet.m_sequenceNumber, sequence);
    EXPECT_TRUE(m_peer.quietFor(kZUDPPacketData, kQuiet)) << "one segment in flight at a time";
    m_sender->onAck(ackPacket(sequence, packet.m_transmissionNumber, 0));
  }
}

// Two streams with segments waiting before the sender starts: the order of
// the first window's four packets by channel.
TEST_F(ZUDPSenderTest, DrainsHighPriorityStreamsFirstAndServesEqualOnesInTurn) {
  struct Case {
    const char* name;
    int32_t secondPriority;
    uint64_t segmentsEach;
    std::vector<int> channels;
  };
  const Case cases[] = {
      {"priority 9 before 5", ZUDPDestStream::kHighPriority, 3, {2, 2, 2, 1}},
      {"equal priorities in turn", ZUDPDestStream::kDefaultPriority, 2, {1, 2, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeSender();
    ZSmartPtr<ZUDPDestStream> first = stream(1);
    ZSmartPtr<ZUDPDestStream> second = stream(2);
    EXPECT_EQ(stream(1).get(), first.get()) << "one stream per channel";
    second->setPriority(c.secondPriority);
    writeBytes(first.get(), c.segmentsEach * kSegment);
    writeBytes(second.get(), c.segmentsEach * kSegment);
    m_sender->start();
    std::vector<int> channels;
    ZUDPPacket packet;
    for (int count = 0; count < 4; ++count) {
      ASSERT_TRUE(m_peer.receiveType(kZUDPPacketData, &packet));
      channels.push_back(packet.m_channel);
    }
    EXPECT_EQ(channels, c.channels);
    m_sender->stop();
    m_udp->cancel();
  }
}

TEST_F(ZUDPSenderTest, CutsMessagesIntoFragmentsSizedForTheCipher) {
  struct Case {
    bool encrypted;
    uint64_t length;
    std::vector<std::pair<uint8_t, uint32_t>> pieces;
  };
  const Case cases[] = {
      {false, 1365, {{kZUDPPacketSingleMessage, 1365}}},
      {false, 1366, {{kZUDPPacketFirstFragment, 1365}, {kZUDPPacketLastFragment, 1}}},
      {false,
       3000,
       {{kZUDPPacketFirstFragment, 1365}, {kZUDPPacketMiddleFragment, 1365}, {kZUDPPacketLastFragment, 270}}},
      {true, 1360, {{kZUDPPacketSingleMessage, 1360}}},
      {true, 1361, {{kZUDPPacketFirstFragment, 1360}, {kZUDPPacketLastFragment, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << (c.encrypted ? " encrypted" : " clear"));
    makeSender();
    ZSmartPtr<ZAESCryptorCBC> cryptor = sessionCryptor();
    if (c.encrypted) {
      ASSERT_EQ(m_sender->setSessionKey(sessionKeyData().get()), 0);
    }
    m_sender->start();
    std::vector<uint8_t> message(c.length);
    for (uint64_t index = 0; index < c.length; ++index) message[index] = static_cast<uint8_t>(index * 7);
    ASSERT_EQ(m_sender->sendMessage(42, message.data(), message.size(), 0), 0);
    std::vector<uint8_t> received;
    for (const auto& [type, size] : c.pieces) {
      ZUDPPacket packet;
      ASSERT_TRUE(m_peer.receive(&packet, 10, c.encrypted ? cryptor.get() : nullptr));
      EXPECT_EQ(packet.m_type, type);
      EXPECT_EQ(packet.m_payloadLength, size);
      EXPECT_EQ(packet.m_streamID, 42);
      received.insert(received.end(), packet.m_payload, packet.m_payload + packet.m_payloadLength);
    }
    EXPECT_EQ(received, message);
    m_sender->stop();
    m_udp->cancel();
  }
}

TEST_F(ZUDPSenderTest, EncryptedSegmentsAreWholeCipherBlocks) {
  makeSender();
  ASSERT_EQ(m_sender->setSessionKey(sessionKeyData().get()), 0);
  m_sender->start();
  writeBytes(stream(0).get(), 3000);
  ZSmartPtr<ZAESCryptorCBC> cryptor = sessionCryptor();
  ZUDPPacket packet;
  for (const uint32_t size : {1357u, 1357u, 286u}) {
    ASSERT_TRUE(m_peer.receive(&packet, 10, cryptor.get()));
    EXPECT_EQ(packet.m_payloadLength, size);
  }
  EXPECT_EQ(m_sender->setSessionKey(ZData::createWithBytes(kSessionKey, 8).get()), -1);
}

TEST_F(ZUDPSenderTest, SendsNothingForAnEmptyMessage) {
  makeSender();
  m_sender->start();
  ASSERT_EQ(m_sender->sendMessage(1, nullptr, 0, 0), 0);
  EXPECT_TRUE(m_peer.quietFor(kZUDPPacketSingleMessage, kQuiet));
}

// A message lost right after stream bytes the peer has not acknowledged must
// not be skipped over those bytes: the peer would give them up for good.
TEST_F(ZUDPSenderTest, NeverSkipsPastAnUnacknowledgedDataPacket) {
  ZUDPPacket packet;
  ZSmartPtr<ZUDPDestStream> channel = startWithSegment(100, &packet);
  ASSERT_EQ(packet.m_sequenceNumber, 1);
  std::vector<uint8_t> message(2000, 'm');
  ASSERT_EQ(m_sender->sendMessage(3, message.data(), message.size(), 0), 0);
  ASSERT_TRUE(m_peer.receiveType(kZUDPPacketLastFragment, &packet));
  ASSERT_EQ(packet.m_sequenceNumber, 3);
  writeBytes(channel.get(), 100);
  ASSERT_TRUE(m_peer.receiveType(kZUDPPacketData, &packet));
  ASSERT_EQ(packet.m_sequenceNumber, 4);

  // Only 4 arrived: 1 to 3 are lost. The data packet goes again at once; no
  // skip, since it would pass over packet 1.
  m_sender->onAck(ackPacket(0, packet.m_transmissionNumber, kZUDPReceiveWindow, {{4, 4}}));
  ASSERT_TRUE(m_peer.receive(&packet));
  EXPECT_EQ(packet.m_type, kZUDPPacketData);
  EXPECT_EQ(packet.m_sequenceNumber, 1);
  EXPECT_TRUE(m_peer.quietFor(kZUDPPacketSkip, kQuiet));

  // Packet 1 arrived this time; the message is still missing and is skipped.
  m_sender->onAck(ackPacket(1, packet.m_transmissionNumber, kZUDPReceiveWindow, {{4, 4}}));
  ASSERT_TRUE(m_peer.receiveType(kZUDPPacketSkip, &packet));
  EXPECT_EQ(packet.m_transmissionNumber, 3) << "skip to the message's last fragment";
  EXPECT_TRUE(m_peer.quietFor(kZUDPPacketFirstFragment, kQuiet)) << "messages are not sent again";
}

TEST_F(ZUDPSenderTest, IgnoresAnAckOlderThanTheLastOne) {
  ZUDPPacket packet;
  ZSmartPtr<ZUDPDestStream> channel = startWithSegment(100, &packet);
  m_sender->onAck(ackPacket(1, packet.m_transmissionNumber, kZUDPReceiveWindow));
  // An old ack that would close the window changes nothing.
  m_sender->onAck(ackPacket(0, static_cast<uint16_t>(packet.m_transmissionNumber - 1), 0));
  writeBytes(channel.get(), 3 * kSegment);
  for (uint16_t sequence = 2; sequence <= 4; ++sequence) {
    ASSERT_TRUE(m_peer.receiveType(kZUDPPacketData, &packet));
    EXPECT_EQ(packet.m_sequenceNumber, sequence);
  }
}

TEST_F(ZUDPSenderTest, ReportsRoundTripAndRateAfterTheFirstSample) {
  makeSender();
  m_sender->start();
  ZSmartPtr<ZUDPDestStream> channel = stream(0);
  EXPECT_EQ(m_sender->rateInfo().m_roundTripMicroseconds, 0u);
  EXPECT_EQ(m_sender->rateInfo().m_bytesPerSecond, 0u);
  ZUDPPacket packet;
  writeBytes(channel.get(), 100);
  ASSERT_TRUE(m_peer.receiveType(kZUDPPacketData, &packet));
  advanceTo(0.2);
  m_sender->onAck(ackPacket(1, packet.m_transmissionNumber, kZUDPReceiveWindow));
  const ZNetworkRate rate = m_sender->rateInfo();
  EXPECT_NEAR(static_cast<double>(rate.m_roundTripMicroseconds), 200000, 1);
  EXPECT_NEAR(static_cast<double>(rate.m_bytesPerSecond), 5464 / 0.2, 1);
  EXPECT_EQ(rate.m_bufferedBytes, 0u);
  EXPECT_GT(rate.m_timeMicroseconds, 0u);
}

}  // namespace

// Acks no receive queue could have sent, fed to a sender driven by hand
// (no thread) whose closed peer window holds a message back: each is ignored
// (it would otherwise drop the message unsent or make the real ack look old),
// and the real ack then lets the message go.
TEST_F(ZUDPSenderTest, IgnoresAcksForPacketsNeverSent) {
  struct Case {
    const char* name;
    uint16_t cumulative;
    int echoAhead;
    std::vector<std::pair<uint16_t, uint16_t>> ranges;
  };
  const Case cases[] = {
      {"cumulative over the unsent message", 3, 0, {}},
      {"cumulative past every sequence number", 50, 0, {}},
      {"ranges over the unsent message", 0, 0, {{2, 3}}},
      {"echo of a transmission not made yet", 1, 100, {}},
  };
  for (const Case& forged : cases) {
    SCOPED_TRACE(forged.name);
    makeSender(0);
    ZSmartPtr<ZUDPDestStream> channel = stream(0);
    writeBytes(channel.get(), kSegment);
    ASSERT_EQ(m_sender->step(m_clock->now()), 0);
    ZUDPPacket packet;
    ASSERT_TRUE(m_peer.receiveType(kZUDPPacketData, &packet));
    const uint16_t transmission = packet.m_transmissionNumber;
    const std::vector<uint8_t> message(2000, 'm');
    ASSERT_EQ(m_sender->sendMessage(7, message.data(), message.size(), 0), 0);
    ASSERT_EQ(m_sender->step(m_clock->now()), 0);
    EXPECT_TRUE(m_peer.quietFor(kZUDPPacketFirstFragment, 0.05)) << "the closed window holds the message";

    m_sender->onAck(ackPacket(forged.cumulative, static_cast<uint16_t>(transmission + forged.echoAhead),
                              kZUDPReceiveWindow, forged.ranges));
    EXPECT_EQ(m_sender->accounting().m_queued, 3u) << "nothing left the queue";
    m_sender->onAck(ackPacket(1, transmission, kZUDPReceiveWindow));
    ASSERT_EQ(m_sender->step(m_clock->now()), 0);
    EXPECT_TRUE(m_peer.receiveType(kZUDPPacketFirstFragment, &packet, 1));
    EXPECT_EQ(packet.m_sequenceNumber, 2);
    EXPECT_TRUE(m_peer.receiveType(kZUDPPacketLastFragment, &packet, 1));
    EXPECT_EQ(packet.m_sequenceNumber, 3);
    m_sender->stop();
  }
}

// The pace of a sender driven by hand: a pass cut short by its four packets
// asks for the next at once, a sender held back by its window sleeps until
// something wakes it, and one holding an ack wakes when the ack is due.
TEST_F(ZUDPSenderTest, StepsAskForTheNextRoundAtOnceOnlyWhileMoreCanGo) {
  makeSender();
  ZSmartPtr<ZUDPDestStream> channel = stream(0);
  writeBytes(channel.get(), 10 * kSegment);
  double wait = -1;
  ASSERT_EQ(m_sender->step(m_clock->now(), &wait), 0);
  EXPECT_EQ(wait, 0) << "four packets went, more are waiting";
  ASSERT_EQ(m_sender->step(m_clock->now(), &wait), 0);
  EXPECT_EQ(wait, ZUDPSender::kWaitWhenIdle) << "the congestion window of four segments is full";
  ZUDPPacket packet;
  uint16_t transmission = 0;
  for (int count = 0; count < 4; ++count) {
    ASSERT_TRUE(m_peer.receiveType(kZUDPPacketData, &packet));
    transmission = packet.m_transmissionNumber;
  }
  EXPECT_EQ(packet.m_sequenceNumber, 4);

  // The ack doubles the window in slow start: four and two more segments go.
  m_sender->deliverAck(ackPacket(4, transmission, kZUDPReceiveWindow));
  ASSERT_EQ(m_sender->step(m_clock->now(), &wait), 0);
  EXPECT_EQ(wait, 0);
  ASSERT_EQ(m_sender->step(m_clock->now(), &wait), 0);
  EXPECT_EQ(wait, ZUDPSender::kWaitAfterSending) << "the streams ran dry";
  for (uint16_t sequence = 5; sequence <= 10; ++sequence) {
    ASSERT_TRUE(m_peer.receiveType(kZUDPPacketData, &packet));
    EXPECT_EQ(packet.m_sequenceNumber, sequence);
  }

  // An ack for a packet that came in order goes out at once; the next one,
  // 0.01 s later, is held and due 0.05 s after the first.
  ZUDPPacket ack = ackPacket(1, 1, kZUDPReceiveWindow);
  ASSERT_EQ(m_sender->queueAck(ack, false, false), 0);
  ASSERT_TRUE(m_peer.receiveType(kZUDPPacketAck, &packet));
  advanceTo(0.01);
  ack = ackPacket(2, 2, kZUDPReceiveWindow);
  ASSERT_EQ(m_sender->queueAck(ack, false, false), 0);
  EXPECT_TRUE(m_peer.quietFor(kZUDPPacketAck, kQuiet)) << "held";
  ASSERT_EQ(m_sender->step(m_clock->now(), &wait), 0);
  EXPECT_NEAR(wait, 0.04, 1e-9);
}

// A data packet the full socket kept back, behind a message in flight, when
// the peer's window then closes to one segment: nothing more goes until the
// retransmission timer expires, which sends that packet for the first time,
// whatever the window, and skips the message, which is never sent again.
TEST(ZUDPSenderTimeoutTest, SendsAPacketTheSocketHeldBackWhenTheTimerExpires) {
  const ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  const ZSmartPtr<ZSocketEndpoint> local = ZSocketEndpoint::createIPv4(0x7f000001, 4000);
  const ZSmartPtr<ZSocketEndpoint> peer = ZSocketEndpoint::createIPv4(0x7f000001, 4001);
  const ZSmartPtr<MemoryDatagramSocket> socket(new MemoryDatagramSocket(local.get()));
  ZSmartPtr<ZUDPSender> sender =
      ZUDPSender::create(socket.get(), peer.get(), kZUDPMaximumPacketSize, kZUDPReceiveWindow, clock.get());
  bool refuseData = true;
  std::vector<uint16_t> fragmentTransmissions;
  std::vector<uint16_t> dataSent;
  std::vector<uint16_t> skips;
  socket->setSendHook([&](const uint8_t* bytes, uint64_t length, const ZSocketEndpoint*) -> int32_t {
    ZUDPPacket packet;
    if (ZUDPPacket::decode(&packet, bytes, length, kZUDPPayloadCapacity) != 0) return 0;
    if (packet.m_type == kZUDPPacketSkip) skips.push_back(packet.m_transmissionNumber);
    if (packet.m_type != kZUDPPacketData || packet.m_payloadLength == 0) {
      if (packet.isFragment()) fragmentTransmissions.push_back(packet.m_transmissionNumber);
      return 0;
    }
    if (refuseData) return kZResultBufferFull;
    dataSent.push_back(packet.m_sequenceNumber);
    return 0;
  });
  const ZSmartPtr<ZCondition> space = ZCondition::create();
  const ZSmartPtr<ZUDPDestStream> channel = sender->createStream(0, space.get(), kZUDPChannelRingCapacity);
  const std::vector<uint8_t> message(3000, 'm');
  ASSERT_EQ(sender->sendMessage(7, message.data(), message.size(), 0), 0);
  const std::vector<uint8_t> bytes(100, 'x');
  ASSERT_EQ(channel->write(bytes.data(), bytes.size()), 0);
  ASSERT_EQ(sender->step(clock->now()), 0);
  ASSERT_EQ(sender->accounting().m_packetsInFlight, 3u) << "the message went, the data packet was held back";
  ASSERT_EQ(sender->accounting().m_queued, 4u);

  // The first fragment's echo, so no fragment counts lost yet.
  sender->onAck(ackPacket(0, fragmentTransmissions.at(0), 0));
  refuseData = false;
  ASSERT_EQ(sender->step(clock->now()), 0);
  ASSERT_TRUE(dataSent.empty()) << "the message fills the one-segment window";

  clock->advance(1.1);
  ASSERT_EQ(sender->step(clock->now()), 0);
  EXPECT_EQ(dataSent, std::vector<uint16_t>{4});
  EXPECT_EQ(skips, std::vector<uint16_t>{3}) << "the lost message is skipped";
  sender->stop();
}
