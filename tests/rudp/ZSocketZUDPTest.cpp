#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZClock.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZIOLoop.h"
#include "network/ZSocketConnector.h"
#include "rudp/ZSocketZUDP.h"
#include "tests/network/IOLoopTestSupport.h"
#include "tests/rudp/RUDPPeerSupport.h"
#include "tests/rudp/RUDPTestSupport.h"
#include "tests/rudp/RUDPTransferSupport.h"

using namespace rudp_test;

namespace {

TEST(ZSocketZUDPTest, ConnectsListensAndAcceptsOverLoopback) {
  ConnectedUDPPair pair = connectedUDPPair();
  ASSERT_TRUE(pair.client && pair.server);
  EXPECT_EQ(pair.client->state(), ZSocketZUDP::kStateConnected);
  EXPECT_EQ(pair.server->state(), ZSocketZUDP::kStateConnected);
  EXPECT_TRUE(pair.server->remoteEndpoint()->isEqual(pair.client->localEndpoint().get()));

  EXPECT_EQ(sendAll(pair.client.get(), "hello from the client"), 0);
  EXPECT_EQ(readString(pair.server.get(), 21), "hello from the client");
  EXPECT_EQ(sendAll(pair.server.get(), "and back"), 0);
  EXPECT_EQ(readString(pair.client.get(), 8), "and back");
  EXPECT_EQ(pair.client->totalBytesWritten(), 21u);
  EXPECT_EQ(pair.client->totalBytesRead(), 8u);
}

TEST(ZSocketZUDPTest, AnswersOnlyWhatItsStateAllows) {
  ZSmartPtr<ZSocketZUDP> socket = ZSocketZUDP::createBound(loopbackEndpoint(kZSocketFamilyIPv4, 0).get());
  ASSERT_TRUE(socket);
  uint8_t buffer[4];
  uint64_t count = 0;
  ZSmartPtr<ZSocket> accepted;
  EXPECT_EQ(socket->bind(loopbackEndpoint(kZSocketFamilyIPv4, 0).get()), -7);
  EXPECT_EQ(socket->receiveBytes(buffer, sizeof buffer, &count, nullptr), -7);
  EXPECT_EQ(socket->sendBytes(buffer, sizeof buffer, &count, nullptr), -7);
  EXPECT_EQ(socket->receive(buffer, sizeof buffer, &count, nullptr), -1) << "not connected";
  EXPECT_EQ(socket->send(buffer, sizeof buffer, &count, nullptr), -1);
  EXPECT_EQ(socket->accept(&accepted), -1);
  EXPECT_EQ(socket->waitWritable(0), -1);
  EXPECT_EQ(socket->listen(5), 0);
  EXPECT_EQ(socket->listen(5), -1);
  EXPECT_EQ(socket->connect(loopbackEndpoint(kZSocketFamilyIPv4, 9).get()), -1);
  EXPECT_EQ(socket->accept(&accepted), -1) << "nobody waiting";
  EXPECT_EQ(socket->waitReadable(0.05), -102);
  EXPECT_STREQ(socket->description()->utf8String(), "ZSocketZUDP");
  EXPECT_TRUE(zCast<MMultichannelSource>(socket));
  EXPECT_TRUE(zCast<MMultichannelDest>(socket));
  EXPECT_TRUE(zCast<MNetworkRateInfo>(socket));
  EXPECT_TRUE(zCast<MRunLoopSourcePoll>(socket));
  EXPECT_TRUE(zCast<ZServerSocket>(socket));
  socket->cancel();
  EXPECT_EQ(socket->waitReadable(1), -3);
}

TEST(ZSocketZUDPTest, ListenHonoursTheBacklog) {
  ZSmartPtr<ZSocketZUDP> server = ZSocketZUDP::createBound(loopbackEndpoint(kZSocketFamilyIPv4, 0).get());
  ASSERT_EQ(server->listen(1), 0);
  const ZSmartPtr<ZSocketEndpoint> address = server->localEndpoint();

  ZSmartPtr<ZSocketZUDP> first = ZSocketZUDP::createForFamily(kZSocketFamilyIPv4);
  EXPECT_EQ(first->connectWithTimeout(address.get(), 10), 0);
  ZSmartPtr<ZSocketZUDP> second = ZSocketZUDP::createForFamily(kZSocketFamilyIPv4);
  EXPECT_EQ(second->connectWithTimeout(address.get(), 10), -104) << "the queue of one is full";

  ZSmartPtr<ZSocket> accepted;
  ASSERT_EQ(server->acceptWithTimeout(10, &accepted), 0);
  EXPECT_EQ(accepted->remoteEndpoint()->port(), first->localEndpoint()->port());
  ZSmartPtr<ZSocketZUDP> third = ZSocketZUDP::createForFamily(kZSocketFamilyIPv4);
  EXPECT_EQ(third->connectWithTimeout(address.get(), 10), 0) << "room again after accept";
  ASSERT_EQ(server->acceptWithTimeout(10, &accepted), 0);
  EXPECT_EQ(accepted->remoteEndpoint()->port(), third->localEndpoint()->port());
}

TEST(ZSocketZUDPTest, ASilentPeerGivesHostDownAfterAboutThreeSeconds) {
  RawPeer silent;
  ZSmartPtr<ZSocketZUDP> client = ZSocketZUDP::createForFamily(kZSocketFamilyIPv4);
  const double start = ZClock::monotonic()->now();
  EXPECT_EQ(client->connect(silent.endpoint().get()), -101);
  EXPECT_EQ(client->waitForConnect(30), -107);
  const double elapsed = ZClock::monotonic()->now() - start;
  EXPECT_GE(elapsed, 2.4);
  EXPECT_LT(elapsed, 20);
  ZUDPPacket packet;
  int connects = 0;
  while (silent.receive(&packet, 0.1)) connects += packet.m_type == kZUDPPacketConnect;
  EXPECT_EQ(connects, 6);
  uint64_t count = 0;
  EXPECT_EQ(client->send("x", 1, &count, nullptr), -107);
}

TEST(ZSocketZUDPTest, ARefusalGivesConnectionRefused) {
  RawPeer peer;
  ZSmartPtr<ZSocketZUDP> client = ZSocketZUDP::createForFamily(kZSocketFamilyIPv4);
  EXPECT_EQ(client->connect(peer.endpoint().get()), -101);
  ZUDPPacket packet;
  ASSERT_TRUE(peer.receiveType(kZUDPPacketConnect, &packet));
  EXPECT_EQ(packet.m_window, kZUDPReceiveWindow);
  ASSERT_EQ(peer.send(controlPacket(kZUDPPacketRefuse), peer.source()), 0);
  EXPECT_EQ(client->waitForConnect(10), -104);
  EXPECT_EQ(client->state(), ZSocketZUDP::kStateFailed);
}

TEST(ZSocketZUDPTest, ARepeatedConnectIsAnsweredByTheAcceptedSocket) {
  ZSmartPtr<ZSocketZUDP> server = ZSocketZUDP::createBound(loopbackEndpoint(kZSocketFamilyIPv4, 0).get());
  ASSERT_EQ(server->listen(10), 0);
  RawPeer peer;
  ZUDPPacket packet;
  for (int attempt = 0; attempt < 3; ++attempt) {
    ASSERT_EQ(peer.send(controlPacket(kZUDPPacketConnect, 5000), server->localEndpoint().get()), 0);
    ASSERT_TRUE(peer.receiveType(kZUDPPacketAccept, &packet));
    EXPECT_EQ(packet.m_window, kZUDPReceiveWindow);
  }
  ZSmartPtr<ZSocket> accepted;
  ASSERT_EQ(server->accept(&accepted), 0);
  EXPECT_EQ(server->accept(&accepted), -1) << "one connection for one peer";
}

TEST(ZSocketZUDPTest, DropsAZeroLengthDatagram) {
  ConnectedUDPPair pair = connectedUDPPair();
  ASSERT_TRUE(pair.client && pair.server);
  uint64_t sent = 0;
  // From the server's own address, so it reaches the client's connection.
  ASSERT_EQ(pair.serverUDP->sendBytes("", 0, &sent, pair.client->localEndpoint().get()), 0);
  EXPECT_EQ(pair.client->waitReadable(0.3), -102) << "neither data nor the end of the stream";
  EXPECT_EQ(pair.client->state(), ZSocketZUDP::kStateConnected);
  EXPECT_EQ(sendAll(pair.server.get(), "still here"), 0);
  EXPECT_EQ(readString(pair.client.get(), 10), "still here");
}

TEST(ZSocketZUDPTest, EncryptsBothDirectionsWithTheSessionKeys) {
  ConnectedUDPPair pair = connectedUDPPair();
  ASSERT_TRUE(pair.client && pair.server);
  const ZSmartPtr<ZData> key = sessionKeyData();
  for (ZSocketZUDP* socket : {pair.client.get(), pair.server.get()}) {
    ASSERT_EQ(socket->setSendKey(key.get()), 0);
    ASSERT_EQ(socket->setReceiveKey(key.get()), 0);
  }
  const std::string text(5000, 'k');
  EXPECT_EQ(sendAll(pair.client.get(), text), 0);
  EXPECT_EQ(readString(pair.server.get(), text.size()), text);
  EXPECT_EQ(sendAll(pair.server.get(), "reply"), 0);
  EXPECT_EQ(readString(pair.client.get(), 5), "reply");
  ASSERT_EQ(pair.client->sendMessage(9, text.data(), text.size(), 0), 0);
  EXPECT_EQ(readMessage(pair.server.get(), 9), text);

  const ZSmartPtr<ZData> shortKey = ZData::createWithBytes(kSessionKey, 8);
  EXPECT_EQ(pair.client->setSendKey(shortKey.get()), -1);
  EXPECT_EQ(pair.client->setReceiveKey(shortKey.get()), -1);
}

TEST(ZSocketZUDPTest, ReadsChannelsAndMessagesApart) {
  ConnectedUDPPair pair = connectedUDPPair();
  ASSERT_TRUE(pair.client && pair.server);
  ZSmartPtr<ZOutputStream> channel = pair.client->createStream(3);
  ASSERT_TRUE(channel);
  EXPECT_EQ(pair.client->createStream(3).get(), channel.get());
  ASSERT_EQ(channel->write("three", 5), 0);
  ASSERT_EQ(pair.client->sendMessage(77, "message", 7, 0), 0);
  EXPECT_EQ(readMessage(pair.server.get(), 77), "message");
  char buffer[16];
  uint64_t got = 0;
  uint64_t which = 0;
  ASSERT_EQ(pair.server->waitReadable(10), 0);
  ASSERT_EQ(pair.server->readStream(&which, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(which, 3u);
  EXPECT_EQ(std::string(buffer, got), "three");
  // The figures come with the first acknowledgement, which the peer may hold
  // back for up to 50 ms after the data arrived.
  ZNetworkRate rate = pair.client->rateInfo();
  const double deadline = ZClock::monotonic()->now() + 10;
  while ((rate.m_roundTripMicroseconds == 0 || rate.m_bytesPerSecond == 0) && ZClock::monotonic()->now() < deadline) {
    ZThread::sleep(0.01);
    rate = pair.client->rateInfo();
  }
  EXPECT_GT(rate.m_roundTripMicroseconds, 0u);
  EXPECT_GT(rate.m_bytesPerSecond, 0u);
}

TEST(ZSocketZUDPTest, ThePeersCloseEndsTheStreamAfterWhatArrived) {
  ConnectedUDPPair pair = connectedUDPPair();
  ASSERT_TRUE(pair.client && pair.server);
  EXPECT_EQ(sendAll(pair.client.get(), "last words"), 0);
  ASSERT_EQ(pair.server->waitReadable(10), 0);
  pair.client->cancel();
  EXPECT_EQ(pair.client->waitReadable(1), -3) << "closed here";
  const double deadline = ZClock::monotonic()->now() + 10;
  while (pair.server->state() != ZSocketZUDP::kStateClosed && ZClock::monotonic()->now() < deadline)
    ZThread::sleep(0.01);
  EXPECT_EQ(pair.server->state(), ZSocketZUDP::kStateClosed);
  EXPECT_EQ(readString(pair.server.get(), 10), "last words");
  EXPECT_EQ(pair.server->waitReadable(1), -103);
  EXPECT_EQ(pair.server->pollEvents(kZRunLoopModeRead), kZRunLoopEventEndOfStream);
}

TEST(ZSocketZUDPTest, AClosedSocketEndsAWaitInProgress) {
  ConnectedUDPPair pair = connectedUDPPair();
  ASSERT_TRUE(pair.client && pair.server);
  std::thread closer([&] {
    ZThread::sleep(0.2);
    pair.client->cancel();
  });
  EXPECT_EQ(pair.client->waitReadable(30), -3);
  closer.join();
}

TEST(ZSocketZUDPTest, APeerThatStopsAnsweringTimesOutWithConnectionTimeout) {
  RawPeer peer;
  ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  ZSmartPtr<ZSocketZUDP> client = ZSocketZUDP::createForFamily(kZSocketFamilyIPv4, clock.get());
  EXPECT_EQ(client->connect(peer.endpoint().get()), -101);
  ZUDPPacket packet;
  ASSERT_TRUE(peer.receiveType(kZUDPPacketConnect, &packet));
  ASSERT_EQ(peer.send(controlPacket(kZUDPPacketAccept, kZUDPReceiveWindow), peer.source()), 0);
  ASSERT_EQ(client->waitForConnect(10), 0);
  EXPECT_EQ(sendAll(client.get(), "anyone?"), 0);
  ASSERT_TRUE(peer.receiveType(kZUDPPacketData, &packet));
  // Resends after 1, 2, 4, 8 and 16 seconds, then gives up at the next
  // expiry: a little over 63 seconds without an answer.
  double waited = 0;
  while (client->state() != ZSocketZUDP::kStateFailed && waited < 200) {
    clock->advance(0.5);
    waited += 0.5;
    ZThread::sleep(0.01);
  }
  EXPECT_GE(waited, 63);
  uint64_t count = 0;
  EXPECT_EQ(client->send("x", 1, &count, nullptr), -1501);
  EXPECT_EQ(client->waitReadable(0), -1501);
  EXPECT_EQ(client->pollEvents(kZRunLoopModeRead | kZRunLoopModeWrite), kZRunLoopEventError);
}

TEST(ZSocketZUDPTest, TheFactoryMakesReliableUDPSockets) {
  ZSmartPtr<ZUDPSocketFactory> factory = ZUDPSocketFactory::create();
  ZSmartPtr<ZSocket> socket = factory->createSocket(kZSocketFamilyIPv4);
  EXPECT_TRUE(zCast<ZSocketZUDP>(socket));
  EXPECT_TRUE(zCast<ZSocketFactory>(factory));
}

TEST(ZSocketZUDPTest, TheConnectorOpensAReliableUDPConnectionThroughTheFactory) {
  ZSmartPtr<ZSocketZUDP> server = ZSocketZUDP::createBound(loopbackEndpoint(kZSocketFamilyIPv4, 0).get());
  ASSERT_EQ(server->listen(10), 0);
  ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
  ZSmartPtr<ZUDPSocketFactory> factory = ZUDPSocketFactory::create();
  const ZSmartPtr<ZHostEndpoint> target =
      ZHostEndpoint::create(zString("127.0.0.1").get(), server->localEndpoint()->port());
  ASSERT_EQ(connector->connect(target.get(), factory.get(), 10), 0);
  EXPECT_TRUE(zCast<ZSocketZUDP>(connector->socket()));
  ZSmartPtr<ZSocket> accepted;
  ASSERT_EQ(server->acceptWithTimeout(10, &accepted), 0);
  ASSERT_EQ(connector->outputStream()->write("through the streams", 19), 0);
  EXPECT_EQ(readString(accepted.get(), 19), "through the streams");
  connector->cancel();
}

// The I/O loop learns readiness through pollEvents: an accept and a connect
// both complete on the loop's thread.
TEST(ZSocketZUDPTest, ConnectsAndAcceptsDrivenByAnIOLoop) {
  const ZSmartPtr<ZIOLoop> loop = createIOLoop();
  LoopThread running(loop.get());
  ZSmartPtr<ZSocketZUDP> server = ZSocketZUDP::createBound(loopbackEndpoint(kZSocketFamilyIPv4, 0).get());
  ASSERT_EQ(server->listen(10), 0);
  std::atomic<int32_t> accepted{1};
  std::atomic<int32_t> connected{1};
  ZSmartPtr<ZSocket> acceptedSocket;
  const auto onAccept =
      ZSocketAcceptCompletion::createPlatform(nullptr, [&](ZServerSocket*, int32_t result, ZSocket* socket) {
        if (socket) acceptedSocket = ZSmartPtr<ZSocket>(socket);
        accepted = result;
      });
  ASSERT_EQ(server->acceptAsync(loop.get(), onAccept.get(), "accept"), 0);
  ZSmartPtr<ZSocketZUDP> client = ZSocketZUDP::createForFamily(kZSocketFamilyIPv4);
  const auto onConnect =
      ZSocketConnectCompletion::createPlatform(nullptr, [&](ZSocket*, int32_t result) { connected = result; });
  EXPECT_EQ(client->connectAsync(loop.get(), server->localEndpoint().get(), onConnect.get(), "connect"), -101);
  const double deadline = ZClock::monotonic()->now() + 10;
  while ((accepted == 1 || connected == 1) && ZClock::monotonic()->now() < deadline) ZThread::sleep(0.01);
  EXPECT_EQ(connected, 0);
  EXPECT_EQ(accepted, 0);
  server->cancelAcceptAsync();
  loop->stop();
  running.join();
  ASSERT_TRUE(acceptedSocket);
  EXPECT_EQ(sendAll(client.get(), "async"), 0);
  EXPECT_EQ(readString(acceptedSocket.get(), 5), "async");
}

TEST(ZSocketZUDPTest, CarriesAFewMegabytesWithMessagesInOrder) {
  ConnectedUDPPair pair = connectedUDPPair();
  ASSERT_TRUE(pair.client && pair.server);
  const TransferResult result = transfer(pair.client.get(), pair.server.get(), 4 * 1024 * 1024, 40, 120);
  EXPECT_TRUE(result.streamIntact) << result.failure;
  EXPECT_EQ(result.streamBytes, 4u * 1024 * 1024);
  EXPECT_EQ(result.corruptMessages, 0u);
  EXPECT_GT(result.messages, 0u);
}

}  // namespace
