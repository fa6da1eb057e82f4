// Virtual sockets over a local stream pair: against a peer that writes and
// reads raw frames (to pin the wire bytes and feed hostile input), and between
// two dispatchers facing each other.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/foundation/StreamTestSupport.h"
#include "tests/vsocket/VirtualSocketTestSupport.h"

using namespace vsocket_test;

namespace {

// A dispatcher on one end of the carrier, a raw peer on the other.
class RawPeerTest : public ::testing::Test {
 protected:
  void SetUp() override { startWithReadTimeout(60); }
  void TearDown() override {
    if (m_dispatcher) m_dispatcher->close();
  }

  void startWithReadTimeout(double seconds) {
    if (m_dispatcher) m_dispatcher->close();
    auto [ours, theirs] = carrierPair();
    ASSERT_TRUE(ours && theirs);
    m_raw = theirs;
    m_dispatcher = dispatcherOn(ours.get(), seconds);
    ASSERT_TRUE(m_dispatcher);
    m_dispatcher->start();
  }

  void rawSend(const std::string& bytes) { ASSERT_EQ(sendAll(m_raw.get(), bytes), 0); }
  std::string rawRead(uint64_t count) { return receiveUpTo(m_raw.get(), count); }

  // Every frame sent before has been handled and anything it was answered
  // with has been read: an open for a port nobody listens on is refused, and
  // that refusal must be the next thing the dispatcher writes.
  void expectNothingElseWritten() {
    rawSend(frame(kZVirtualFrameOpen, 0xBEEF, portPayload(65000)));
    EXPECT_EQ(rawRead(5), frame(kZVirtualFrameRefused, 0xBEEF));
  }

  // A socket connected on a new channel, the peer having accepted it.
  ZSmartPtr<ZSocketVirtual> connected(uint16_t* channel = nullptr) {
    ZSmartPtr<ZSocketVirtual> socket = m_dispatcher->createSocket();
    EXPECT_EQ(socket->connect(port(80).get()), -101);
    const std::string open = rawRead(7);
    EXPECT_EQ(open.size(), 7u);
    const uint16_t number = static_cast<uint16_t>(static_cast<uint8_t>(open[1]) | static_cast<uint8_t>(open[2]) << 8);
    rawSend(frame(kZVirtualFrameAccepted, number));
    EXPECT_EQ(socket->waitForConnect(30), 0);
    if (channel) *channel = number;
    return socket;
  }

  ZSmartPtr<ZSocket> m_raw;
  ZSmartPtr<ZSocketDispatcherVirtual> m_dispatcher;
};

// What the dispatcher writes for each frame type, byte for byte.
struct OutboundCase {
  const char* name;
  // Makes the dispatcher write the frame; what the peer then reads.
  std::string (*provoke)(RawPeerTest& test, uint64_t expectedSize);
  std::string expected;
};

void PrintTo(const OutboundCase& test, std::ostream* out) { *out << test.name; }

class OutboundFrames : public RawPeerTest, public ::testing::WithParamInterface<OutboundCase> {
 public:
  using RawPeerTest::connected;
  using RawPeerTest::m_dispatcher;
  using RawPeerTest::rawRead;
  using RawPeerTest::rawSend;
};

const OutboundCase kOutboundCases[] = {
    {"OpenCarriesTheFirstChannelAndThePort",
     [](RawPeerTest& test, uint64_t size) {
       auto& self = static_cast<OutboundFrames&>(test);
       ZSmartPtr<ZSocketVirtual> socket = self.m_dispatcher->createSocket();
       EXPECT_EQ(socket->connect(port(0x1234).get()), -101);
       return self.rawRead(size);
     },
     frame(kZVirtualFrameOpen, 1, "\x34\x12")},
    {"AcceptedAnswersWithTheOpenersChannel",
     [](RawPeerTest& test, uint64_t size) {
       auto& self = static_cast<OutboundFrames&>(test);
       ZSmartPtr<ZSocketVirtual> listener = self.m_dispatcher->createSocket();
       EXPECT_EQ(listener->bind(port(80).get()), 0);
       EXPECT_EQ(listener->listen(1), 0);
       self.rawSend(frame(kZVirtualFrameOpen, 0x0107, portPayload(80)));
       ZSmartPtr<ZSocket> accepted;
       EXPECT_EQ(listener->acceptWithTimeout(30, &accepted), 0);
       return self.rawRead(size);
     },
     frame(kZVirtualFrameAccepted, 0x0107)},
    {"RefusedWhenNobodyListens",
     [](RawPeerTest& test, uint64_t size) {
       auto& self = static_cast<OutboundFrames&>(test);
       self.rawSend(frame(kZVirtualFrameOpen, 9, portPayload(81)));
       return self.rawRead(size);
     },
     frame(kZVirtualFrameRefused, 9)},
    {"DataOnTheChannel",
     [](RawPeerTest& test, uint64_t size) {
       auto& self = static_cast<OutboundFrames&>(test);
       ZSmartPtr<ZSocketVirtual> socket = self.connected();
       EXPECT_EQ(sendAll(socket.get(), "hello"), 0);
       return self.rawRead(size);
     },
     frame(kZVirtualFrameData, 1, "hello")},
    {"CloseWhenAConnectedSocketGoes",
     [](RawPeerTest& test, uint64_t size) {
       auto& self = static_cast<OutboundFrames&>(test);
       self.connected();
       return self.rawRead(size);
     },
     frame(kZVirtualFrameClose, 1)},
    {"AbortForAChannelNeverSeen",
     [](RawPeerTest& test, uint64_t size) {
       auto& self = static_cast<OutboundFrames&>(test);
       self.rawSend(frame(kZVirtualFrameData, 0x0203, "x"));
       return self.rawRead(size);
     },
     frame(kZVirtualFrameAbort, 0x0203)},
};

TEST_P(OutboundFrames, AreByteExact) {
  const OutboundCase& test = GetParam();
  EXPECT_EQ(test.provoke(*this, test.expected.size()), test.expected);
}

INSTANTIATE_TEST_SUITE_P(Frames, OutboundFrames, ::testing::ValuesIn(kOutboundCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RawPeerTest, DataFramesArriveInOrder) {
  uint16_t channel = 0;
  ZSmartPtr<ZSocketVirtual> socket = connected(&channel);
  rawSend(frame(kZVirtualFrameData, channel, "abc") + frame(kZVirtualFrameData, channel, "def"));
  EXPECT_EQ(receiveUpTo(socket.get(), 6), "abcdef");
}

TEST_F(RawPeerTest, RefusedFailsTheConnectWith104) {
  ZSmartPtr<ZSocketVirtual> socket = m_dispatcher->createSocket();
  EXPECT_EQ(socket->connect(port(80).get()), -101);
  EXPECT_EQ(rawRead(7), frame(kZVirtualFrameOpen, 1, portPayload(80)));
  rawSend(frame(kZVirtualFrameRefused, 1));
  EXPECT_EQ(socket->waitForConnect(30), -104);
}

TEST_F(RawPeerTest, CloseFrameEndsTheChannelAfterItsBytes) {
  uint16_t channel = 0;
  ZSmartPtr<ZSocketVirtual> socket = connected(&channel);
  rawSend(frame(kZVirtualFrameData, channel, "tail") + frame(kZVirtualFrameClose, channel));
  int32_t result = 0;
  EXPECT_EQ(receiveUpTo(socket.get(), 100, 30, &result), "tail");
  EXPECT_EQ(result, -103);
}

TEST_F(RawPeerTest, AbortFailsOnlyItsChannel) {
  uint16_t first = 0, second = 0;
  ZSmartPtr<ZSocketVirtual> one = connected(&first);
  ZSmartPtr<ZSocketVirtual> two = connected(&second);
  rawSend(frame(kZVirtualFrameAbort, first) + frame(kZVirtualFrameData, second, "ok"));
  EXPECT_EQ(receiveUpTo(two.get(), 2), "ok");
  EXPECT_EQ(one->waitReadable(30), -1);
}

TEST_F(RawPeerTest, FramesForAChannelClosedHereAreDropped) {
  uint16_t first = 0, second = 0;
  ZSmartPtr<ZSocketVirtual> one = connected(&first);
  ZSmartPtr<ZSocketVirtual> two = connected(&second);
  one.reset();
  EXPECT_EQ(rawRead(5), frame(kZVirtualFrameClose, first));
  // What the peer sent before it heard of the close.
  rawSend(frame(kZVirtualFrameData, first, "late") + frame(kZVirtualFrameAccepted, first) +
          frame(kZVirtualFrameRefused, first) + frame(kZVirtualFrameAbort, first));
  expectNothingElseWritten();
  rawSend(frame(kZVirtualFrameData, second, "still here"));
  EXPECT_EQ(receiveUpTo(two.get(), 10), "still here");
  EXPECT_EQ(sendAll(two.get(), "back"), 0);
  EXPECT_EQ(rawRead(9), frame(kZVirtualFrameData, second, "back"));
}

TEST_F(RawPeerTest, BytesForACancelledSocketFailOnlyItsChannel) {
  uint16_t first = 0, second = 0;
  ZSmartPtr<ZSocketVirtual> one = connected(&first);
  ZSmartPtr<ZSocketVirtual> two = connected(&second);
  one->cancel();
  rawSend(frame(kZVirtualFrameData, first, "lost") + frame(kZVirtualFrameData, second, "fine"));
  EXPECT_EQ(receiveUpTo(two.get(), 4), "fine");
  EXPECT_EQ(one->channelHandle()->state(), kZSocketVirtualFailed);
  EXPECT_EQ(one->channelHandle()->resultCode(), -3);
  expectNothingElseWritten();
}

TEST_F(RawPeerTest, AnAcceptanceOfAConnectGivenUpIsAnsweredWithClose) {
  ZSmartPtr<ZSocketVirtual> socket = m_dispatcher->createSocket();
  EXPECT_EQ(socket->connect(port(80).get()), -101);
  EXPECT_EQ(rawRead(7), frame(kZVirtualFrameOpen, 1, portPayload(80)));
  socket.reset();
  rawSend(frame(kZVirtualFrameAccepted, 1));
  EXPECT_EQ(rawRead(5), frame(kZVirtualFrameClose, 1));
}

TEST_F(RawPeerTest, AListenerThatGoesRefusesTheOpensWaitingForIt) {
  ZSmartPtr<ZSocketVirtual> listener = m_dispatcher->createSocket();
  ASSERT_EQ(listener->bind(port(80).get()), 0);
  ASSERT_EQ(listener->listen(5), 0);
  rawSend(frame(kZVirtualFrameOpen, 7, portPayload(80)) + frame(kZVirtualFrameOpen, 8, portPayload(80)));
  expectNothingElseWritten();
  listener.reset();
  EXPECT_EQ(rawRead(10), frame(kZVirtualFrameRefused, 7) + frame(kZVirtualFrameRefused, 8));
  // The port is free again.
  ZSmartPtr<ZSocketVirtual> again = m_dispatcher->createSocket();
  EXPECT_EQ(again->bind(port(80).get()), 0);
}

// Hostile input on channel 1 while channel 2 carries on (or, where the carrier
// itself is broken, ends with it).
struct HostileCase {
  const char* name;
  std::string bytes;
  // Whether the peer then hangs up the carrier.
  bool hangUp;
  int32_t firstResult;
  // 0: channel 2 still works; otherwise what it fails with.
  int32_t secondResult;
};

void PrintTo(const HostileCase& test, std::ostream* out) { *out << test.name; }

class HostileFrames : public RawPeerTest, public ::testing::WithParamInterface<HostileCase> {};

const HostileCase kHostileCases[] = {
    {"UnknownTypeFailsItsChannelAndIsSkippedWhole", frame(9, 1, "xyz"), false, -1, 0},
    {"UnknownTypeOnAnUnusedChannelHarmsNobody", frame(200, 0x7777, std::string(300, 'a')), false, -102, 0},
    {"DataBeyondTheLargestFrameFailsItsChannel", frame(kZVirtualFrameData, 1, std::string(65535, 'A')), false, -4, 0},
    {"OpenWithoutAPortFailsEveryChannel", frame(kZVirtualFrameOpen, 0x55, "\x01"), false, -1, -1},
    {"StreamCutInAHeader", std::string("\x03\x01", 2), true, -103, -103},
    {"StreamCutInAPayload", frame(kZVirtualFrameData, 1, "0123456789").substr(0, 8), true, -103, -103},
};

TEST_P(HostileFrames, GiveClearCodesAndSpareOtherChannels) {
  const HostileCase& test = GetParam();
  ZSmartPtr<ZSocketVirtual> one = connected();
  ZSmartPtr<ZSocketVirtual> two = connected();
  // Bytes that came before the trouble are never lost.
  rawSend(frame(kZVirtualFrameData, 1, "kept"));
  EXPECT_EQ(receiveUpTo(one.get(), 4), "kept");
  rawSend(test.bytes);
  if (test.hangUp) m_raw->cancel();
  if (test.secondResult == 0) {
    rawSend(frame(kZVirtualFrameData, 2, "ok"));
    EXPECT_EQ(receiveUpTo(two.get(), 2), "ok");
    EXPECT_EQ(one->waitReadable(test.firstResult == -102 ? 0 : 30), test.firstResult);
  } else {
    EXPECT_EQ(one->waitReadable(30), test.firstResult);
    EXPECT_EQ(two->waitReadable(30), test.secondResult);
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, HostileFrames, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RawPeerTest, BytesBufferedBeforeTheCarrierEndsAreStillRead) {
  ZSmartPtr<ZSocketVirtual> socket = connected();
  rawSend(frame(kZVirtualFrameData, 1, "last words"));
  m_raw->cancel();
  int32_t result = 0;
  EXPECT_EQ(receiveUpTo(socket.get(), 100, 30, &result), "last words");
  EXPECT_EQ(result, -103);
}

TEST_F(RawPeerTest, AQuietCarrierBetweenHeaderBytesLosesNothing) {
  startWithReadTimeout(0.05);
  ZSmartPtr<ZSocketVirtual> socket = connected();
  const std::string data = frame(kZVirtualFrameData, 1, "whole");
  rawSend(data.substr(0, 2));
  // Longer than the read time-out: the reader waits on instead of starting over.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  rawSend(data.substr(2));
  EXPECT_EQ(receiveUpTo(socket.get(), 5), "whole");
}

TEST_F(RawPeerTest, APayloadThatStopsComingFailsEveryChannelWithTimeOut) {
  startWithReadTimeout(0.05);
  ZSmartPtr<ZSocketVirtual> socket = connected();
  rawSend(frame(kZVirtualFrameData, 1, "0123456789").substr(0, 8));
  EXPECT_EQ(socket->waitReadable(30), -2);
}

// Two dispatchers facing each other: a client one and a server one.
class VirtualPairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [clientEnd, serverEnd] = carrierPair();
    ASSERT_TRUE(clientEnd && serverEnd);
    m_clientCarrier = clientEnd;
    m_client = dispatcherOn(clientEnd.get());
    m_server = dispatcherOn(serverEnd.get());
    ASSERT_TRUE(m_client && m_server);
    m_client->start();
    m_server->start();
  }
  void TearDown() override {
    if (m_client) m_client->close();
    if (m_server) m_server->close();
  }

  ZSmartPtr<ZSocketVirtual> listenOn(int64_t number, int32_t backlog) {
    ZSmartPtr<ZSocketVirtual> listener = m_server->createSocket();
    EXPECT_EQ(listener->bind(port(number).get()), 0);
    EXPECT_EQ(listener->listen(backlog), 0);
    return listener;
  }

  // A connected pair of virtual sockets: client end, server end.
  std::pair<ZSmartPtr<ZSocket>, ZSmartPtr<ZSocket>> connectedSockets(ZSocketVirtual* listener, int64_t number) {
    ZSmartPtr<ZSocket> client = m_client->createSocket();
    EXPECT_EQ(client->connect(port(number).get()), -101);
    ZSmartPtr<ZSocket> server;
    EXPECT_EQ(listener->acceptWithTimeout(30, &server), 0);
    EXPECT_EQ(client->waitForConnect(30), 0);
    return {client, server};
  }

  ZSmartPtr<ZSocket> m_clientCarrier;
  ZSmartPtr<ZSocketDispatcherVirtual> m_client;
  ZSmartPtr<ZSocketDispatcherVirtual> m_server;
};

TEST_F(VirtualPairTest, BacklogZeroRefusesEveryConnection) {
  ZSmartPtr<ZSocketVirtual> listener = listenOn(80, 0);
  ZSmartPtr<ZSocket> client = m_client->createSocket();
  EXPECT_EQ(client->connectWithTimeout(port(80).get(), 30), -104);
  EXPECT_EQ(listener->waitReadable(0), -102);
}

TEST_F(VirtualPairTest, BacklogOneHoldsOneWaitingConnection) {
  ZSmartPtr<ZSocketVirtual> listener = listenOn(80, 1);
  ZSmartPtr<ZSocket> first = m_client->createSocket();
  EXPECT_EQ(first->connect(port(80).get()), -101);
  EXPECT_EQ(listener->waitReadable(30), 0);
  ZSmartPtr<ZSocket> second = m_client->createSocket();
  EXPECT_EQ(second->connectWithTimeout(port(80).get(), 30), -104);
  EXPECT_EQ(first->waitForConnect(0), -101);
  ZSmartPtr<ZSocket> accepted;
  EXPECT_EQ(listener->accept(&accepted), 0);
  EXPECT_EQ(first->waitForConnect(30), 0);
  // Taking it made room for the next.
  ZSmartPtr<ZSocket> third = m_client->createSocket();
  EXPECT_EQ(third->connect(port(80).get()), -101);
  EXPECT_EQ(listener->acceptWithTimeout(30, &accepted), 0);
  EXPECT_EQ(third->waitForConnect(30), 0);
}

TEST_F(VirtualPairTest, BindRefusesPortsInUse) {
  ZSmartPtr<ZSocketVirtual> socket = m_server->createSocket();
  // Every socket without a number has port 0, this one included.
  EXPECT_EQ(socket->bind(port(0).get()), -100);
  EXPECT_EQ(socket->bind(port(443).get()), 0);
  ZSmartPtr<ZSocketVirtual> other = m_server->createSocket();
  EXPECT_EQ(other->bind(port(443).get()), -100);
  EXPECT_EQ(socket->localEndpoint()->port(), 443);
  m_server->close();
  EXPECT_EQ(other->bind(port(444).get()), -103);
  EXPECT_FALSE(m_server->createSocket());
}

TEST_F(VirtualPairTest, SendsNeedAConnectedChannel) {
  ZSmartPtr<ZSocketVirtual> listener = listenOn(80, 1);
  uint64_t sent = 7;
  EXPECT_EQ(listener->send("x", 1, &sent, nullptr), -108);
  EXPECT_EQ(sent, 0u);
  auto [client, server] = connectedSockets(listener.get(), 80);
  EXPECT_EQ(client->send("x", 0, &sent, nullptr), -101);
  EXPECT_EQ(client->send("x", 1, &sent, nullptr), 0);
  EXPECT_EQ(sent, 1u);
}

TEST_F(VirtualPairTest, ClosingFailsEveryChannelWithCancelled) {
  ZSmartPtr<ZSocketVirtual> listener = listenOn(80, 1);
  auto [client, server] = connectedSockets(listener.get(), 80);
  m_client->close();
  EXPECT_EQ(client->waitReadable(30), -3);
  uint64_t sent = 0;
  EXPECT_EQ(client->send("x", 1, &sent, nullptr), -103);
}

TEST_F(VirtualPairTest, ClosingASocketEndsThePeersAfterItsBytes) {
  ZSmartPtr<ZSocketVirtual> listener = listenOn(80, 1);
  auto [client, server] = connectedSockets(listener.get(), 80);
  EXPECT_EQ(sendAll(client.get(), "goodbye"), 0);
  client.reset();
  int32_t result = 0;
  EXPECT_EQ(receiveUpTo(server.get(), 100, 30, &result), "goodbye");
  EXPECT_EQ(result, -103);
}

TEST_F(VirtualPairTest, ReadinessForARunLoop) {
  ZSmartPtr<ZSocketVirtual> listener = listenOn(80, 1);
  EXPECT_TRUE(zCast<MRunLoopSourcePoll>(listener));
  EXPECT_TRUE(zCast<ZServerSocket>(listener));
  auto [client, server] = connectedSockets(listener.get(), 80);
  auto* polled = zCast<ZSocketVirtual>(server).get();
  EXPECT_EQ(polled->pollEvents(kZRunLoopModeRead), 0);
  EXPECT_EQ(polled->pollEvents(kZRunLoopModeWrite), kZRunLoopEventWritable);
  EXPECT_EQ(sendAll(client.get(), "x"), 0);
  EXPECT_EQ(server->waitReadable(30), 0);
  EXPECT_EQ(polled->pollEvents(kZRunLoopModeRead), kZRunLoopEventReadable);
}

// A reader that does not read holds the sender back: the channel buffers at
// most 128 KiB and the sender stalls instead of piling up memory; once read,
// everything arrives intact.
TEST_F(VirtualPairTest, BackPressureBoundsWhatASlowReaderBuffers) {
  ZSmartPtr<ZSocketVirtual> listener = listenOn(80, 1);
  auto [client, server] = connectedSockets(listener.get(), 80);
  std::string data(4 << 20, '\0');
  for (size_t index = 0; index < data.size(); ++index) data[index] = static_cast<char>(index * 7 + (index >> 12));
  std::atomic<int32_t> sendResult{1};
  std::thread sender([&, socket = client] { sendResult = sendAll(socket.get(), data, 120); });
  // Wait until the sender makes no progress for two seconds.
  uint64_t last = UINT64_MAX;
  for (int turn = 0; turn < 600; ++turn) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const uint64_t now = client->totalBytesWritten();
    if (now == last) break;
    last = now;
  }
  EXPECT_LT(client->totalBytesWritten(), 1u << 20);
  EXPECT_EQ(sendResult.load(), 1);
  std::vector<char> buffer(1 << 20);
  uint64_t length = 0;
  ASSERT_EQ(server->receive(buffer.data(), buffer.size(), &length, nullptr), 0);
  EXPECT_LE(length, 131072u);
  std::string received(buffer.data(), length);
  received += receiveUpTo(server.get(), data.size() - length, 120);
  sender.join();
  EXPECT_EQ(sendResult.load(), 0);
  EXPECT_TRUE(received == data);
}

TEST_F(VirtualPairTest, TwoHundredChannelsAtOnce) {
  constexpr int kChannels = 200;
  ZSmartPtr<ZSocketVirtual> listener = listenOn(5900, -1);
  std::vector<ZSmartPtr<ZSocket>> clients;
  for (int index = 0; index < kChannels; ++index) {
    clients.push_back(m_client->createSocket());
    ASSERT_EQ(clients.back()->connect(port(5900).get()), -101);
  }
  std::vector<ZSmartPtr<ZSocket>> servers;
  for (int index = 0; index < kChannels; ++index) {
    ZSmartPtr<ZSocket> accepted;
    ASSERT_EQ(listener->acceptWithTimeout(30, &accepted), 0);
    servers.push_back(accepted);
  }
  auto payload = [](int index) { return std::to_string(index) + ":" + std::string(8000 + index, 'a' + index % 26); };
  for (int index = 0; index < kChannels; ++index) {
    ASSERT_EQ(clients[index]->waitForConnect(30), 0);
    ASSERT_EQ(sendAll(clients[index].get(), payload(index)), 0);
  }
  clients.clear();
  std::vector<bool> seen(kChannels, false);
  for (const ZSmartPtr<ZSocket>& server : servers) {
    int32_t result = 0;
    const std::string received = receiveUpTo(server.get(), 1 << 20, 30, &result);
    EXPECT_EQ(result, -103);
    const int index = std::stoi(received.substr(0, received.find(':')));
    ASSERT_TRUE(index >= 0 && index < kChannels);
    EXPECT_FALSE(seen[index]);
    seen[index] = true;
    EXPECT_TRUE(received == payload(index)) << "channel of client " << index;
  }
}

TEST_F(VirtualPairTest, SocketStreamsRunUnchanged) {
  ZSmartPtr<ZSocketVirtual> listener = listenOn(5900, 1);
  ZSmartPtr<ZSocket> server;
  std::thread acceptor([&] { EXPECT_EQ(listener->acceptWithTimeout(30, &server), 0); });
  ZSmartPtr<ZSocket> client = m_client->createSocket();
  EXPECT_EQ(client->connectWithTimeout(port(5900).get(), 30), 0);
  acceptor.join();
  ASSERT_TRUE(server);

  std::string data(1 << 20, '\0');
  for (size_t index = 0; index < data.size(); ++index) data[index] = static_cast<char>(index % 251);
  ZSmartPtr<ZSocketOutputStream> out = ZSocketOutputStream::create(client.get());
  ZSmartPtr<ZSocketInputStream> in = ZSocketInputStream::create(server.get());
  std::thread writer([&] { EXPECT_EQ(out->write(data.data(), data.size()), 0); });
  std::string received(data.size(), '\0');
  uint64_t total = 0;
  EXPECT_EQ(in->readFully(received.data(), received.size(), &total), 0);
  writer.join();
  EXPECT_EQ(total, data.size());
  EXPECT_TRUE(received == data);

  // And back the other way, to the end of the stream.
  ZSmartPtr<ZSocketOutputStream> reply = ZSocketOutputStream::create(server.get());
  EXPECT_EQ(reply->write("done", 4), 0);
  // The last hold on the server's socket goes: the client sees the end.
  reply.reset();
  in.reset();
  server.reset();
  ZSmartPtr<ZMutableData> rest = ZSocketInputStream::create(client.get())->readToEnd();
  ASSERT_TRUE(rest);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rest->bytes()), rest->length()), "done");
}

TEST_F(VirtualPairTest, ACarrierThatFailsFailsEveryChannel) {
  ZSmartPtr<ZSocketVirtual> listener = listenOn(80, 1);
  auto [client, server] = connectedSockets(listener.get(), 80);
  m_clientCarrier->cancel();
  EXPECT_EQ(server->waitReadable(30), -103);
  EXPECT_LT(client->waitReadable(30), -2);
}

TEST(ZSocketDispatcherVirtualTest, AFailedWriteFailsEveryChannelWithItsCode) {
  ZSmartPtr<ZSocketDispatcherVirtual> dispatcher =
      ZSocketDispatcherVirtual::create(ScriptedInputStream::create().get(), RecordingOutputStream::create(-109).get());
  ASSERT_TRUE(dispatcher);
  dispatcher->start();
  ZSmartPtr<ZSocketVirtual> listener = dispatcher->createSocket();
  ASSERT_EQ(listener->bind(port(80).get()), 0);
  ASSERT_EQ(listener->listen(1), 0);
  ZSmartPtr<ZSocketVirtual> socket = dispatcher->createSocket();
  EXPECT_EQ(socket->connect(port(80).get()), -101);
  EXPECT_EQ(socket->waitForConnect(30), -109);
  EXPECT_EQ(listener->waitReadable(30), -109);
  dispatcher->close();
}

}  // namespace
