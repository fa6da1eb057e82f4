#include "network/ZUDPReceiver.h"

#include <algorithm>
#include <mutex>

#include "network/ZNetworkResults.h"
#include "network/ZSocketZUDP.h"

ZSmartPtr<ZUDPReceiver> ZUDPReceiver::createListening(ZSocket* socket, ZSocketZUDP* listener) {
  ZSmartPtr<ZUDPReceiver> receiver(new ZUDPReceiver(socket));
  receiver->m_listener = listener;
  return receiver;
}

ZSmartPtr<ZUDPReceiver> ZUDPReceiver::createConnecting(ZSocket* socket, ZSocketZUDP* connection,
                                                       ZSocketEndpoint* peer) {
  ZSmartPtr<ZUDPReceiver> receiver(new ZUDPReceiver(socket));
  receiver->m_sockets.push_back({connection, peer});
  return receiver;
}

ZUDPReceiver::ZUDPReceiver(ZSocket* socket) : m_socket(socket), m_source(ZSocketEndpoint::createIPv4(0, 0)) {}

ZUDPReceiver::~ZUDPReceiver() {
  ZSmartPtr<ZThread> thread;
  {
    std::lock_guard lock(m_mutex);
    thread = m_thread;
  }
  if (thread) thread->cancel();
  m_socket->cancel();
  if (thread && thread.get() != ZThread::current().get()) thread->join();
}

void ZUDPReceiver::start() {
  std::lock_guard lock(m_mutex);
  if (m_thread) return;
  // The thread does not hold the receiver: the sockets do, and the last one
  // to go ends the thread through the destructor.
  m_thread = ZThread::create(ZSelectorMethod<void()>::create(this, &ZUDPReceiver::run).get(), kClassName, false);
  m_thread->start();
}

void ZUDPReceiver::removeListener() {
  std::lock_guard lock(m_mutex);
  m_listener = nullptr;
}

void ZUDPReceiver::removeSocket(ZSocketZUDP* socket) {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_sockets, [socket](const Entry& entry) { return entry.socket == socket; });
  std::erase(m_touched, socket);
}

void ZUDPReceiver::run() {
  std::unique_lock lock(m_mutex);
  ZSmartPtr<ZThread> self = ZThread::current();
  uint8_t datagram[kZUDPReceiveBufferSize];
  ZUDPPacket packet;
  for (;;) {
    if (self->isCancelled()) return;
    lock.unlock();
    const int32_t waited = m_socket->waitReadable(kReadWaitSeconds);
    lock.lock();
    if (self->isCancelled()) return;
    if (waited != 0 && waited != kZResultWouldBlock) return failAll(waited);
    for (uint64_t count = 1;; ++count) {
      uint64_t length = 0;
      const int32_t result = m_socket->receiveBytes(datagram, sizeof datagram, &length, &m_source);
      // An unreachable peer shows up as a reset on the next read; it is the
      // sender's business to notice the silence.
      if (result == kZResultWouldBlock || result == kZResultConnectionReset) break;
      if (result != 0) return failAll(result);
      if (count % kDatagramsPerBatch == 0) wakeTouched();
      // An empty datagram is no packet (and no end of anything).
      if (length == 0) continue;
      if (ZUDPPacket::decode(&packet, datagram, length, kZUDPPayloadCapacity) == 0) dispatch(&packet);
    }
    wakeTouched();
  }
}

void ZUDPReceiver::dispatch(ZUDPPacket* packet) {
  ZSocketZUDP* target = m_listener;
  for (const Entry& entry : m_sockets) {
    if (entry.peer->isEqual(m_source.get())) {
      target = entry.socket;
      break;
    }
  }
  if (!target) return;
  if (packet->isSequenced() || packet->m_type == kZUDPPacketSkip) {
    if (std::find(m_touched.begin(), m_touched.end(), target) == m_touched.end()) m_touched.push_back(target);
  }
  switch (packet->m_type) {
    case kZUDPPacketConnect: {
      // Registered here, under the mutex dispatch holds, so the connection
      // cannot go before it is known.
      if (ZSocketZUDP* accepted = target->handleConnect(*packet, m_source.get()))
        m_sockets.push_back({accepted, accepted->m_peer.get()});
      break;
    }
    case kZUDPPacketAccept: target->handleAccept(*packet); break;
    case kZUDPPacketRefuse: target->handleRefuse(); break;
    case kZUDPPacketAck: target->handleAck(*packet); break;
    case kZUDPPacketClose: target->handleClose(); break;
    case kZUDPPacketSkip: target->handleSkip(*packet); break;
    default:
      if (packet->isSequenced()) target->handleData(packet);
      break;
  }
}

void ZUDPReceiver::wakeTouched() {
  for (ZSocketZUDP* socket : m_touched) socket->wakeReaders();
  m_touched.clear();
}

void ZUDPReceiver::failAll(int32_t result) {
  const std::vector<Entry> sockets = m_sockets;
  for (const Entry& entry : sockets) entry.socket->fail(result);
}
