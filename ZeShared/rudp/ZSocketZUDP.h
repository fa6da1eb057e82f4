#pragma once
// A reliable connection over UDP that connects, listens and accepts like a TCP
// socket. receive and send carry channel 0's byte stream; the multichannel
// interfaces give every channel's bytes, whole messages, one output stream per
// channel and the rate figures. A ZUDPReceiver thread per UDP socket feeds the
// connections over it; a ZUDPSender thread per connection sends.
//
// Results: -101 connect under way, or the channel-0 stream is full; -102
// nothing to read yet; -103 the peer closed; -104 the peer refused; -107 no
// answer to the connect (about 3 s); -1501 the peer stopped answering; -3
// closed here; -1 not valid in this state; -7 not offered by this socket.
//
// Lock order: receiver, then socket, then sender, receive queue and channel
// stream. No socket calls its receiver while holding its own mutex; cancel
// releases it before it stops the workers.

#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/MRunLoopSource.h"
#include "foundation/ZClock.h"
#include "foundation/ZData.h"
#include "foundation/ZMutex.h"
#include "network/MMultichannel.h"
#include "network/ZNetworkResults.h"
#include "network/ZSocket.h"
#include "rudp/ZUDPDestStream.h"
#include "rudp/ZUDPPacket.h"
#include "rudp/ZUDPRecvQueue.h"

class ZUDPReceiver;
class ZUDPSender;

class ZSocketZUDP : public ZServerSocket,
                    public MRunLoopSourcePoll,
                    public MMultichannelSource,
                    public MMultichannelDest,
                    public MNetworkRateInfo {
 public:
  static constexpr char kClassName[] = "ZSocketZUDP";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZSocketZUDP, ZServerSocket, MRunLoopSourcePoll, MMultichannelSource, MMultichannelDest,
                      MNetworkRateInfo>(this, name);
  }

  // Socket states.
  static constexpr int32_t kStateNew = 0;
  static constexpr int32_t kStateConnecting = 1;
  static constexpr int32_t kStateConnected = 2;
  static constexpr int32_t kStateClosed = 3;
  static constexpr int32_t kStateListening = 4;
  static constexpr int32_t kStateFailed = 5;

  static constexpr int32_t kUDPSendBufferSize = 65536;
  // Room for a full receive window of datagrams as the kernel counts them
  // (about twice the payload), so a burst the windows allow is not dropped
  // before the receiver thread gets to it. The system may grant less.
  static constexpr int32_t kUDPReceiveBufferSize = 2 * static_cast<int32_t>(kZUDPReceiveWindow);
  static constexpr double kCloseLingerSeconds = 1;

  // A null clock means the monotonic one; tests pass one they move.
  static ZSmartPtr<ZSocketZUDP> createForFamily(int32_t family, ZClock* clock = nullptr);
  // Over an existing UDP socket, which the connection then owns: it is
  // cancelled when the last connection over it goes.
  static ZSmartPtr<ZSocketZUDP> create(ZSocket* udpSocket, ZClock* clock = nullptr);
  // Over a new UDP socket bound to the endpoint; null when binding fails.
  static ZSmartPtr<ZSocketZUDP> createBound(const ZSocketEndpoint* local, ZClock* clock = nullptr);

  int32_t bind(const ZSocketEndpoint*) override { return kZResultNotImplemented; }
  int32_t connect(const ZSocketEndpoint* endpoint) override;
  int32_t receive(void* buffer, uint64_t capacity, uint64_t* length, ZSmartPtr<ZSocketEndpoint>* endpoint) override;
  int32_t send(const void* bytes, uint64_t length, uint64_t* sent, const ZSocketEndpoint* endpoint) override;
  int32_t receiveBytes(void*, uint64_t, uint64_t*, ZSmartPtr<ZSocketEndpoint>*) override {
    return kZResultNotImplemented;
  }
  int32_t sendBytes(const void*, uint64_t, uint64_t*, const ZSocketEndpoint*) override {
    return kZResultNotImplemented;
  }
  int32_t waitForConnect(double seconds) override { return waitWritable(seconds); }
  int32_t waitReadable(double seconds) override;
  int32_t waitWritable(double seconds) override;
  int32_t waitReady(double, bool*, bool*) override { return kZResultFail; }
  ZSmartPtr<ZSocketEndpoint> localEndpoint() override;
  ZSmartPtr<ZSocketEndpoint> remoteEndpoint() override;
  void cancel() override;
  int32_t nativeDescriptor() override;
  uint64_t totalBytesWritten() const override;

  // Queues at most backlog connections (at least one) for accept; a connect
  // beyond that is refused.
  int32_t listen(int32_t backlog) override;
  int32_t accept(ZSmartPtr<ZSocket>* socket) override;

  ZSmartPtr<ZString> description() const override;

  // MRunLoopSourcePoll.
  int32_t pollEvents(int32_t mode) override;
  // MMultichannelSource.
  int32_t readStream(uint64_t* channel, void* buffer, uint64_t length, uint64_t* bytesRead) override;
  int32_t readMessage(uint16_t* streamID, uint32_t* reserved, ZSmartPtr<ZMutableData>* message) override;
  // MMultichannelDest.
  ZSmartPtr<ZOutputStream> createStream(uint64_t channel) override;
  int32_t sendMessage(uint16_t streamID, const void* bytes, uint64_t length, double timeBudget) override;
  // MNetworkRateInfo.
  ZNetworkRate rateInfo() override;

  // The session key of each direction, or null for clear text: 0, or -1 for
  // a key shorter than 16 bytes (or, for sending, before there is a
  // connection).
  int32_t setReceiveKey(const ZData* key);
  int32_t setSendKey(const ZData* key);

  int32_t state() const;

 private:
  friend class ZUDPReceiver;

  ZSocketZUDP(ZSocket* udpSocket, ZClock* clock);
  ~ZSocketZUDP() override;

  using Lock = std::unique_lock<ZMutexInline>;

  // A connection the listener accepted from peer, announcing window.
  static ZSmartPtr<ZSocketZUDP> createAccepted(ZSocket* udpSocket, ZClock* clock, ZUDPReceiver* receiver,
                                               ZSocketEndpoint* peer, uint64_t window);
  // Makes the sender for the peer, its channel-0 stream, and starts it.
  void startSender(uint64_t peerWindow);
  void fail(int32_t result);
  void answer(uint8_t type, const ZSocketEndpoint* to);

  // Packet handlers, called by the receiver. handleConnect returns the
  // connection it accepted, for the receiver to register, or null.
  ZSocketZUDP* handleConnect(const ZUDPPacket& packet, const ZSocketEndpoint* source);
  void handleAccept(const ZUDPPacket& packet);
  void handleRefuse();
  void handleData(ZUDPPacket* packet);
  void handleAck(const ZUDPPacket& packet);
  void handleSkip(const ZUDPPacket& packet);
  void handleClose();
  // Data and skips only mark the readers due; the receiver wakes them once
  // per batch of datagrams, so a reader is not woken for every packet.
  void wakeReaders();

  // Stream bytes are there, also after the peer closed.
  bool readableLocked();

  ZSmartPtr<ZCondition> m_readers;
  ZSmartPtr<ZCondition> m_stateCondition;
  ZSmartPtr<ZSocket> m_udp;
  ZSmartPtr<ZClock> m_clock;
  int32_t m_state = kStateNew;
  bool m_closed = false;
  bool m_readersDue = false;
  int32_t m_result = 0;
  ZSmartPtr<ZUDPSender> m_sender;
  ZSmartPtr<ZUDPReceiver> m_receiver;
  ZSmartPtr<ZSocketEndpoint> m_peer;
  ZSmartPtr<ZUDPDestStream> m_stream;
  ZSmartPtr<ZUDPRecvQueue> m_queue;
  std::vector<ZSmartPtr<ZSocketZUDP>> m_pending;
  uint64_t m_backlog = 0;
  mutable uint64_t m_bytesWritten = 0;
};

class ZUDPSocketFactory : public ZSocketFactory {
 public:
  static constexpr char kClassName[] = "ZUDPSocketFactory";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZUDPSocketFactory, ZSocketFactory>(this, name); }

  static ZSmartPtr<ZUDPSocketFactory> create() { return ZSmartPtr<ZUDPSocketFactory>(new ZUDPSocketFactory()); }

  ZSmartPtr<ZSocket> createSocket(int32_t family) override;

 private:
  ZUDPSocketFactory() = default;
};
