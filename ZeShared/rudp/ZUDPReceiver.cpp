#include "rudp/ZUDPReceiver.h"

#include <algorithm>
#include <mutex>

#include "network/ZNetworkResults.h"
#include "rudp/ZSocketZUDP.h"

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

ZUDPReceiver::ZUDPReceiver(ZSocket* socket) : m_socket(socket) {}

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
  // One system call reads a batch; the readers of the sockets it fed are
  // woken once per batch.
  std::vector<uint8_t> buffers(kDatagramsPerBatch * kZUDPReceiveBufferSize);
  ZSocketDatagramIn batch[kDatagramsPerBatch];
  for (uint64_t index = 0; index < kDatagramsPerBatch; ++index) {
    batch[index].m_buffer = buffers.data() + index * kZUDPReceiveBufferSize;
    batch[index].m_capacity = kZUDPReceiveBufferSize;
    batch[index].m_sender = ZSocketEndpoint::createIPv4(0, 0);
  }
  ZUDPPacket packet;
  for (;;) {
    if (self->isCancelled()) return;
    lock.unlock();
    const int32_t waited = m_socket->waitReadable(kReadWaitSeconds);
    lock.lock();
    if (self->isCancelled()) return;
    if (waited != 0 && waited != kZResultWouldBlock) return failAll(waited);
    for (;;) {
      uint64_t count = 0;
      const int32_t result = m_socket->receiveBatch(batch, kDatagramsPerBatch, &count);
      // An unreachable peer shows up as a reset on the next read; it is the
      // sender's business to notice the silence.
      if (result == kZResultWouldBlock || result == kZResultConnectionReset) break;
      if (result != 0) return failAll(result);
      for (uint64_t index = 0; index < count; ++index) {
        const ZSocketDatagramIn& datagram = batch[index];
        // An empty datagram is no packet (and no end of anything).
        if (datagram.m_length == 0) continue;
        if (ZUDPPacket::decode(&packet, static_cast<const uint8_t*>(datagram.m_buffer), datagram.m_length,
                               kZUDPPayloadCapacity) == 0)
          dispatch(&packet, datagram.m_sender.get());
      }
      wakeTouched();
      if (count < kDatagramsPerBatch) break;
    }
  }
}

void ZUDPReceiver::dispatch(ZUDPPacket* packet, ZSocketEndpoint* source) {
  ZSocketZUDP* target = m_listener;
  for (const Entry& entry : m_sockets) {
    if (entry.peer->isEqual(source)) {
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
      if (ZSocketZUDP* accepted = target->handleConnect(*packet, source))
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
