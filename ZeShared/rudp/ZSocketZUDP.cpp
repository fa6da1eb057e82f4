#include "rudp/ZSocketZUDP.h"

#include <cstring>
#include <mutex>

#include "foundation/ZClassFactory.h"
#include "foundation/ZDate.h"
#include "network/ZNetworkResults.h"
#include "rudp/ZUDPReceiver.h"
#include "rudp/ZUDPSender.h"

// --- Creation.

ZSmartPtr<ZSocketZUDP> ZSocketZUDP::createForFamily(int32_t family, ZClock* clock) {
  ZSmartPtr<ZSocket> udp = ZSocket::createUDP(family);
  if (!udp) return nullptr;
  return create(udp.get(), clock);
}

ZSmartPtr<ZSocketZUDP> ZSocketZUDP::create(ZSocket* udpSocket, ZClock* clock) {
  if (!udpSocket) return nullptr;
  return ZSmartPtr<ZSocketZUDP>(new ZSocketZUDP(udpSocket, clock));
}

ZSmartPtr<ZSocketZUDP> ZSocketZUDP::createBound(const ZSocketEndpoint* local, ZClock* clock) {
  if (!local) return nullptr;
  ZSmartPtr<ZSocket> udp = local->createBoundUDPSocket();
  if (!udp) return nullptr;
  return create(udp.get(), clock);
}

ZSocketZUDP::ZSocketZUDP(ZSocket* udpSocket, ZClock* clock)
    : m_readers(ZCondition::create()),
      m_stateCondition(ZCondition::create()),
      m_udp(udpSocket),
      m_clock(clock ? clock : ZClock::monotonic()),
      m_queue(ZUDPRecvQueue::create(kZUDPMaximumPacketSize, kZUDPReceiveWindow)) {
  m_udp->setSendBufferSize(kUDPSendBufferSize);
  m_udp->setReceiveBufferSize(kUDPReceiveBufferSize);
}

ZSmartPtr<ZSocketZUDP> ZSocketZUDP::createAccepted(ZSocket* udpSocket, ZClock* clock, ZUDPReceiver* receiver,
                                                   ZSocketEndpoint* peer, uint64_t window) {
  ZSmartPtr<ZSocketZUDP> socket(new ZSocketZUDP(udpSocket, clock));
  std::lock_guard lock(socket->m_mutex);
  socket->m_state = kStateConnected;
  socket->m_peer = ZSmartPtr<ZSocketEndpoint>(peer);
  socket->m_receiver = ZSmartPtr<ZUDPReceiver>(receiver);
  socket->startSender(window);
  return socket;
}

ZSocketZUDP::~ZSocketZUDP() {
  dropConnectRegistration();
  dropAcceptRegistration();
  cancel();
}

void ZSocketZUDP::startSender(uint64_t peerWindow) {
  m_sender = ZUDPSender::create(m_udp.get(), m_peer.get(), kZUDPMaximumPacketSize, peerWindow, m_clock.get());
  // The entry does not hold the socket: the socket removes it before the
  // sender goes.
  m_sender->failureListeners().addSelector(this, [this](ZUDPSender*, int32_t result) { fail(result); });
  m_stream = m_sender->createStream(0, m_stateCondition.get(), kZUDPChannelRingCapacity);
  m_sender->start();
}

// --- Connecting, listening, accepting.

// The receiver's thread starts once the socket's mutex is let go: the
// receiver's mutex comes first. A cancel in between has already taken the
// socket off the receiver.

int32_t ZSocketZUDP::connect(const ZSocketEndpoint* endpoint) {
  if (!endpoint) return kZResultFail;
  ZSmartPtr<ZUDPReceiver> receiver;
  {
    std::lock_guard lock(m_mutex);
    if (m_state != kStateNew || m_closed) return kZResultFail;
    m_state = kStateConnecting;
    m_peer = zCast<ZSocketEndpoint>(endpoint->copy());
    startSender(kZUDPReceiveWindow);
    m_receiver = receiver = ZUDPReceiver::createConnecting(m_udp.get(), this, m_peer.get());
    m_sender->startConnect(m_queue->freeWindow());
  }
  receiver->start();
  return kZResultInProgress;
}

int32_t ZSocketZUDP::listen(int32_t backlog) {
  ZSmartPtr<ZUDPReceiver> receiver;
  {
    std::lock_guard lock(m_mutex);
    if (m_state != kStateNew || m_closed) return kZResultFail;
    m_state = kStateListening;
    m_backlog = backlog > 0 ? static_cast<uint64_t>(backlog) : 1;
    m_pending.clear();
    m_receiver = receiver = ZUDPReceiver::createListening(m_udp.get(), this);
  }
  receiver->start();
  return 0;
}

int32_t ZSocketZUDP::accept(ZSmartPtr<ZSocket>* socket) {
  ZSmartPtr<ZSocketZUDP> accepted;
  {
    std::lock_guard lock(m_mutex);
    if (m_closed || m_state != kStateListening || m_pending.empty()) return kZResultFail;
    accepted = std::move(m_pending.front());
    m_pending.erase(m_pending.begin());
  }
  // Outside the mutex: what the caller held there before may be a connection
  // whose last release takes it off the receiver, whose mutex comes first.
  *socket = std::move(accepted);
  return 0;
}

// --- Streams.

int32_t ZSocketZUDP::receive(void* buffer, uint64_t capacity, uint64_t* length, ZSmartPtr<ZSocketEndpoint>*) {
  return readStream(nullptr, buffer, capacity, length);
}

int32_t ZSocketZUDP::send(const void* bytes, uint64_t length, uint64_t* sent, const ZSocketEndpoint*) {
  ZSmartPtr<ZUDPDestStream> stream;
  {
    std::lock_guard lock(m_mutex);
    if (m_state == kStateFailed) return m_result;
    if (m_state != kStateConnected || m_closed || !m_stream) return kZResultFail;
    stream = m_stream;
  }
  if (sent) *sent = 0;
  if (stream->hasSpace() != 0) return kZResultInProgress;
  const int32_t result = stream->write(bytes, length);
  if (result != 0) return result;
  if (sent) *sent = length;
  return 0;
}

bool ZSocketZUDP::readableLocked() { return m_queue->hasData(); }

int32_t ZSocketZUDP::readStream(uint64_t* channel, void* buffer, uint64_t length, uint64_t* bytesRead) {
  std::lock_guard lock(m_mutex);
  if (bytesRead) *bytesRead = 0;
  if (m_closed) return kZResultCancelled;
  // What arrived before the peer closed is still read, in order; then the
  // stream ends.
  if (m_state == kStateConnected || m_state == kStateClosed) {
    uint64_t count = 0;
    bool ackDue = false;
    ZUDPPacket ack;
    m_queue->readStream(channel, buffer, length, &count, &ackDue, &ack);
    if (count == 0) return m_state == kStateClosed ? kZResultEndOfStream : kZResultWouldBlock;
    addBytesRead(count);
    if (bytesRead) *bytesRead = count;
    // The bytes are the reader's whatever becomes of the window update.
    if (ackDue && m_state == kStateConnected && m_sender) m_sender->queueAck(ack, false, true);
    return 0;
  }
  if (m_state == kStateFailed) return m_result;
  return kZResultFail;
}

int32_t ZSocketZUDP::readMessage(uint16_t* streamID, uint32_t* reserved, ZSmartPtr<ZMutableData>* message) {
  return m_queue->readMessage(streamID, reserved, message);
}

ZSmartPtr<ZOutputStream> ZSocketZUDP::createStream(uint64_t channel) {
  std::lock_guard lock(m_mutex);
  if (!m_sender) return nullptr;
  return m_sender->createStream(channel, m_stateCondition.get(), kZUDPChannelRingCapacity);
}

int32_t ZSocketZUDP::sendMessage(uint16_t streamID, const void* bytes, uint64_t length, double timeBudget) {
  std::lock_guard lock(m_mutex);
  if (m_state == kStateFailed) return m_result;
  if (!m_sender || m_closed || m_state != kStateConnected) return kZResultFail;
  return m_sender->sendMessage(streamID, bytes, length, timeBudget);
}

ZNetworkRate ZSocketZUDP::rateInfo() {
  std::lock_guard lock(m_mutex);
  if (m_sender) return m_sender->rateInfo();
  ZNetworkRate rate{};
  rate.m_timeMicroseconds = static_cast<uint64_t>(zMonotonicMicroseconds());
  return rate;
}

int32_t ZSocketZUDP::setReceiveKey(const ZData* key) {
  std::lock_guard lock(m_mutex);
  return m_queue->setSessionKey(key);
}

int32_t ZSocketZUDP::setSendKey(const ZData* key) {
  std::lock_guard lock(m_mutex);
  return m_sender ? m_sender->setSessionKey(key) : kZResultFail;
}

int32_t ZSocketZUDP::state() const {
  std::lock_guard lock(m_mutex);
  return m_state;
}

// --- Waits.

int32_t ZSocketZUDP::waitReadable(double seconds) {
  std::lock_guard lock(m_mutex);
  const auto settled = [this](bool waited, int32_t* result) {
    if (m_closed) return *result = kZResultCancelled, true;
    switch (m_state) {
      case kStateConnected:
        if (readableLocked()) return *result = 0, true;
        break;
      case kStateClosed: return *result = readableLocked() ? 0 : kZResultEndOfStream, true;
      case kStateListening:
        if (!m_pending.empty()) return *result = 0, true;
        break;
      case kStateFailed: return *result = m_result, true;
      default:
        if (!waited) return *result = m_result, true;
        break;
    }
    return false;
  };
  int32_t result = 0;
  if (settled(false, &result)) return result;
  if (seconds <= 0) return kZResultWouldBlock;
  m_readers->waitWithTimeout(m_mutex, seconds);
  return settled(true, &result) ? result : kZResultWouldBlock;
}

int32_t ZSocketZUDP::waitWritable(double seconds) {
  std::lock_guard lock(m_mutex);
  if (m_closed) return kZResultCancelled;
  if (m_state == kStateClosed) return kZResultEndOfStream;
  // A connect that failed before anyone waited for it reports why.
  if (m_state == kStateFailed) return m_result;
  if (m_state == kStateConnected && m_stream->hasSpace() == 0) return 0;
  if (m_state != kStateConnecting && m_state != kStateConnected) return kZResultFail;
  if (seconds <= 0) return kZResultInProgress;
  const double deadline = ZClock::monotonic()->now() + seconds;
  for (;;) {
    const double left = deadline - ZClock::monotonic()->now();
    if (left <= 0) return kZResultInProgress;
    m_stateCondition->waitWithTimeout(m_mutex, left);
    if (m_closed) return kZResultCancelled;
    if (m_state == kStateConnected) {
      const int32_t space = m_stream->hasSpace();
      if (space != kZResultInProgress) return space;
    }
    if (m_state == kStateClosed) return kZResultEndOfStream;
    if (m_state == kStateFailed) return m_result;
  }
}

int32_t ZSocketZUDP::pollEvents(int32_t mode) {
  int32_t events = 0;
  if (mode & kZRunLoopModeRead) {
    const int32_t result = waitReadable(0);
    if (result == 0) {
      events |= kZRunLoopEventReadable;
    } else if (result == kZResultEndOfStream) {
      events |= kZRunLoopEventEndOfStream;
    } else if (result != kZResultWouldBlock) {
      events |= kZRunLoopEventError;
    }
  }
  if (mode & kZRunLoopModeWrite) {
    const int32_t result = waitWritable(0);
    if (result == 0) {
      events |= kZRunLoopEventWritable;
    } else if (result == kZResultEndOfStream) {
      events |= kZRunLoopEventEndOfStream;
    } else if (result != kZResultInProgress) {
      events |= kZRunLoopEventError;
    }
  }
  return events;
}

// --- Endpoints and the rest of the socket.

ZSmartPtr<ZSocketEndpoint> ZSocketZUDP::localEndpoint() { return m_udp->localEndpoint(); }

ZSmartPtr<ZSocketEndpoint> ZSocketZUDP::remoteEndpoint() {
  std::lock_guard lock(m_mutex);
  return m_peer;
}

int32_t ZSocketZUDP::nativeDescriptor() { return m_udp->nativeDescriptor(); }

uint64_t ZSocketZUDP::totalBytesWritten() const {
  std::lock_guard lock(m_mutex);
  if (m_sender) m_bytesWritten = m_sender->bytesTaken();
  return m_bytesWritten;
}

ZSmartPtr<ZString> ZSocketZUDP::description() const { return ZString::createWithUTF8String(kClassName); }

void ZSocketZUDP::cancel() {
  Lock lock(m_mutex);
  if (m_closed) return;
  m_closed = true;
  m_readers->broadcast();
  m_stateCondition->broadcast();
  const int32_t previous = m_state;
  m_state = kStateClosed;
  ZSmartPtr<ZUDPReceiver> receiver = m_receiver;
  ZSmartPtr<ZUDPSender> sender = m_sender;
  ZSmartPtr<ZSocketEndpoint> peer = m_peer;
  std::vector<ZSmartPtr<ZSocketZUDP>> pending;
  pending.swap(m_pending);
  lock.unlock();

  if (receiver) {
    if (previous == kStateListening) {
      receiver->removeListener();
    } else {
      receiver->removeSocket(this);
    }
  }
  if (sender) {
    sender->failureListeners().removeTarget(this);
    sender->stop();
  }
  // Connections nobody accepted are closed, so their peers hear of it.
  for (const auto& socket : pending) socket->cancel();
  if (previous == kStateConnected && peer) {
    answer(kZUDPPacketClose, peer.get());
    // The port stays open (and read) a moment for what the peer still had
    // under way; the receiver closes it when the last holder lets go.
    if (receiver) ZClassFactory::shared()->retainForSeconds(receiver.get(), kCloseLingerSeconds);
  }
}

void ZSocketZUDP::fail(int32_t result) {
  std::lock_guard lock(m_mutex);
  if (m_closed || m_state == kStateFailed || m_state == kStateClosed) return;
  m_state = kStateFailed;
  m_result = result == kZResultTimeout ? kZResultConnectionTimeout : result;
  if (m_sender) m_sender->halt();
  m_readers->broadcast();
  m_stateCondition->broadcast();
}

void ZSocketZUDP::answer(uint8_t type, const ZSocketEndpoint* to) {
  ZUDPPacket packet;
  packet.clear();
  packet.m_type = type;
  std::memcpy(packet.m_magic, kZUDPMagic, sizeof kZUDPMagic);
  packet.m_window = kZUDPReceiveWindow;
  uint8_t datagram[kZUDPControlWithWindowSize];
  uint64_t length = 0;
  if (ZUDPPacket::encode(packet, datagram, sizeof datagram, &length) != 0) return;
  uint64_t sent = 0;
  m_udp->sendBytes(datagram, length, &sent, to);
}

// --- Packets from the receiver.

ZSocketZUDP* ZSocketZUDP::handleConnect(const ZUDPPacket& packet, const ZSocketEndpoint* source) {
  std::lock_guard lock(m_mutex);
  if (m_closed) return nullptr;
  if (m_state == kStateConnected) {
    answer(kZUDPPacketAccept, source);
    return nullptr;
  }
  if (m_state != kStateListening || m_pending.size() >= m_backlog) {
    answer(kZUDPPacketRefuse, source);
    return nullptr;
  }
  ZSmartPtr<ZSocketEndpoint> peer = zCast<ZSocketEndpoint>(source->copy());
  ZSmartPtr<ZSocketZUDP> accepted =
      createAccepted(m_udp.get(), m_clock.get(), m_receiver.get(), peer.get(), packet.m_window);
  m_pending.push_back(accepted);
  answer(kZUDPPacketAccept, source);
  m_readers->broadcast();
  return accepted.get();
}

void ZSocketZUDP::handleAccept(const ZUDPPacket& packet) {
  std::lock_guard lock(m_mutex);
  if (m_closed || m_state != kStateConnecting) return;
  m_sender->setPeerWindow(packet.m_window);
  m_sender->connected();
  m_state = kStateConnected;
  m_stateCondition->broadcast();
}

void ZSocketZUDP::handleRefuse() {
  std::lock_guard lock(m_mutex);
  if (m_closed || m_state != kStateConnecting) return;
  fail(kZResultConnectionRefused);
}

void ZSocketZUDP::handleData(ZUDPPacket* packet) {
  std::lock_guard lock(m_mutex);
  if (m_closed || m_state != kStateConnected) return;
  bool readable = false;
  bool empty = false;
  ZUDPPacket ack;
  m_queue->addData(packet, &readable, &ack, &empty);
  if (readable) m_readersDue = true;
  m_sender->queueAck(ack, empty, false);
}

void ZSocketZUDP::handleAck(const ZUDPPacket& packet) {
  std::lock_guard lock(m_mutex);
  if (m_closed || m_state != kStateConnected) return;
  m_sender->deliverAck(packet);
}

void ZSocketZUDP::handleSkip(const ZUDPPacket& packet) {
  std::lock_guard lock(m_mutex);
  if (m_closed || m_state != kStateConnected) return;
  bool readable = false;
  ZUDPPacket ack;
  m_queue->skipTo(packet, &readable, &ack);
  if (readable) m_readersDue = true;
  m_sender->queueAck(ack, false, false);
}

void ZSocketZUDP::wakeReaders() {
  std::lock_guard lock(m_mutex);
  if (!m_readersDue) return;
  m_readersDue = false;
  m_readers->broadcast();
}

void ZSocketZUDP::handleClose() {
  std::lock_guard lock(m_mutex);
  if (m_closed || m_state == kStateListening || m_state == kStateFailed) return;
  m_state = kStateClosed;
  if (m_sender) m_sender->halt();
  m_readers->broadcast();
  m_stateCondition->broadcast();
}

// --- The factory.

ZSmartPtr<ZSocket> ZUDPSocketFactory::createSocket(int32_t family) { return ZSocketZUDP::createForFamily(family); }
