#include "rudp/ZUDPRecvQueue.h"

#include <cstddef>
#include <cstring>
#include <mutex>

#include "foundation/ZAllocation.h"
#include "network/ZNetworkResults.h"
#include "security/ZAESCryptor.h"

ZSmartPtr<ZUDPRecvQueue> ZUDPRecvQueue::create(uint64_t maximumPacketSize, uint64_t receiveWindow) {
  return ZSmartPtr<ZUDPRecvQueue>(new ZUDPRecvQueue(maximumPacketSize, receiveWindow));
}

ZUDPRecvQueue::ZUDPRecvQueue(uint64_t maximumPacketSize, uint64_t receiveWindow)
    : m_maximumPacketSize(maximumPacketSize),
      m_receiveWindow(receiveWindow),
      m_messageBuffer(ZMutableData::createWithCapacity(kZUDPMessageBufferCapacity)) {}

ZUDPRecvQueue::~ZUDPRecvQueue() {
  for (uint64_t i = 0; i < m_pool.count(); ++i) zFree(m_pool[i]);
  for (uint64_t i = 0; i < m_queue.count(); ++i) zFree(m_queue[i]);
}

void ZUDPRecvQueue::addData(ZUDPPacket* packet, bool* readable, ZUDPPacket* ack, bool* empty) {
  std::lock_guard lock(m_mutex);
  *readable = false;
  *empty = false;
  if (packet->isSequenced()) {
    if (packet->m_payloadLength == 0) {
      *empty = true;
    } else {
      // A payload that does not decrypt is not queued; the ack below still
      // tells the sender what is really held.
      const bool usable = !m_decryptor || ZUDPPacket::decryptPayload(packet, m_decryptor.get()) == 0;
      if (usable && packet->m_payloadLength == 0) {
        *empty = true;
      } else if (usable) {
        if (insert(*packet)) *readable = hasData();
      }
    }
  }
  m_lastTransmissionNumber = packet->m_transmissionNumber;
  buildAck(ack);
}

void ZUDPRecvQueue::skipTo(const ZUDPPacket& skip, bool* readable, ZUDPPacket* ack) {
  std::lock_guard lock(m_mutex);
  // In a skip record the transmission number field holds the skip-to number.
  const uint16_t skipTo = skip.m_transmissionNumber;
  if (zUDPSequenceCompare(m_nextExpected, skipTo) <= 0) {
    if (holdsUnreadStreamUpTo(skipTo)) {
      giveUpAroundStream(skipTo);
    } else {
      uint64_t removed = 0;
      while (removed < m_queue.count() && zUDPSequenceCompare(m_queue[removed]->m_sequenceNumber, skipTo) <= 0) {
        ZUDPPacket* packet = m_queue[removed++];
        if (!packet->m_delivered) m_queuedBytes -= packet->m_payloadLength;
        m_pool.append(packet);
      }
      m_queue.replace(0, removed, nullptr, 0);
      m_nextExpected = static_cast<uint16_t>(skipTo + 1);
    }
  }
  *readable = hasData();
  m_lastTransmissionNumber = skip.m_sequenceNumber;
  buildAck(ack);
}

bool ZUDPRecvQueue::holdsUnreadStreamUpTo(uint16_t sequence) const {
  for (uint64_t i = 0; i < m_queue.count() && zUDPSequenceCompare(m_queue[i]->m_sequenceNumber, sequence) <= 0; ++i) {
    if (m_queue[i]->m_type == kZUDPPacketData && !m_queue[i]->m_delivered) return true;
  }
  return false;
}

void ZUDPRecvQueue::giveUpAroundStream(uint16_t skipTo) {
  // Stream bytes that arrived (and were acknowledged) stay for the reader; the
  // fragments up to skipTo are given up and every number missing up to it is
  // filled with a consumed placeholder, so the run of packets continues
  // through skipTo once the reader has caught up.
  uint64_t index = 0;
  for (uint16_t sequence = m_nextExpected;; ++sequence, ++index) {
    if (index < m_queue.count() && m_queue[index]->m_sequenceNumber == sequence) {
      ZUDPPacket* packet = m_queue[index];
      if (packet->m_type != kZUDPPacketData && !packet->m_delivered) {
        packet->m_delivered = true;
        m_queuedBytes -= packet->m_payloadLength;
      }
    } else {
      ZUDPPacket* placeholder = takeRecord();
      placeholder->clear();
      placeholder->m_type = kZUDPPacketSkip;
      placeholder->m_sequenceNumber = sequence;
      placeholder->m_delivered = true;
      m_queue.replace(index, 0, &placeholder, 1);
    }
    if (sequence == skipTo) break;
  }
  releaseConsumed();
}

bool ZUDPRecvQueue::hasData() {
  std::lock_guard lock(m_mutex);
  const uint64_t run = inOrderRunLength();
  for (uint64_t i = 0; i < run; ++i) {
    if (m_queue[i]->m_type == kZUDPPacketData && !m_queue[i]->m_delivered) return true;
  }
  uint64_t first = 0;
  uint64_t last = 0;
  return findMessage(&first, &last);
}

void ZUDPRecvQueue::readStream(uint64_t* channel, void* buffer, uint64_t length, uint64_t* bytesRead, bool* ackDue,
                               ZUDPPacket* ack) {
  std::lock_guard lock(m_mutex);
  *bytesRead = 0;
  *ackDue = false;
  if (length == 0) return;
  auto* out = static_cast<uint8_t*>(buffer);
  const uint64_t run = inOrderRunLength();
  uint64_t copied = 0;
  // Whole packets of the run behind the read: delivered now, or passed over
  // as message fragments or bytes delivered before.
  uint64_t passed = 0;
  bool chosen = false;
  for (uint64_t i = 0; i < run && copied < length; ++i) {
    ZUDPPacket* packet = m_queue[i];
    if (packet->m_type != kZUDPPacketData || packet->m_delivered) {
      ++passed;
      continue;
    }
    if (channel) {
      if (!chosen) {
        *channel = packet->m_channel;
        chosen = true;
      } else if (packet->m_channel != *channel) {
        break;
      }
    }
    const uint64_t room = length - copied;
    if (packet->m_payloadLength <= room) {
      std::memcpy(out + copied, packet->m_payload, packet->m_payloadLength);
      copied += packet->m_payloadLength;
      m_queuedBytes -= packet->m_payloadLength;
      packet->m_delivered = true;
      ++passed;
    } else {
      std::memcpy(out + copied, packet->m_payload, room);
      packet->m_payloadLength -= static_cast<uint32_t>(room);
      std::memmove(packet->m_payload, packet->m_payload + room, packet->m_payloadLength);
      m_queuedBytes -= room;
      copied = length;
    }
  }
  *bytesRead = copied;
  if (passed > 0) {
    releaseConsumed();
    buildAck(ack);
    *ackDue = true;
  }
}

int32_t ZUDPRecvQueue::readMessage(uint16_t* streamID, uint32_t* reserved, ZSmartPtr<ZMutableData>* message) {
  std::lock_guard lock(m_mutex);
  uint64_t first = 0;
  uint64_t last = 0;
  if (!findMessage(&first, &last)) return kZResultWouldBlock;
  const uint16_t stream = m_queue[first]->m_streamID;
  m_messageBuffer->setLength(0);
  *streamID = stream;
  *reserved = 0;
  *message = m_messageBuffer;
  for (uint64_t i = first; i <= last; ++i) {
    ZUDPPacket* packet = m_queue[i];
    if (!packet->isFragment() || packet->m_streamID != stream || packet->m_delivered) continue;
    packet->m_delivered = true;
    m_queuedBytes -= packet->m_payloadLength;
    m_messageBuffer->appendBytes(packet->m_payload, packet->m_payloadLength);
  }
  releaseConsumed();
  return 0;
}

uint32_t ZUDPRecvQueue::freeWindow() {
  std::lock_guard lock(m_mutex);
  if (m_queuedBytes >= m_receiveWindow) return 0;
  const uint64_t free = m_receiveWindow - m_queuedBytes;
  return free > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(free);
}

int32_t ZUDPRecvQueue::setSessionKey(const ZData* key) {
  std::lock_guard lock(m_mutex);
  m_sessionKey = nullptr;
  m_decryptor = nullptr;
  if (!key) return 0;
  // A short key would leave ciphertext to be delivered as data.
  ZSmartPtr<ZAESCryptorCBC> decryptor = zUDPPacketCryptor(key);
  if (!decryptor) return kZResultFail;
  m_sessionKey = ZData::createWithBytes(key->bytes(), key->length());
  m_decryptor = decryptor;
  return 0;
}

ZUDPPacket* ZUDPRecvQueue::takeRecord() {
  const uint64_t count = m_pool.count();
  if (count == 0) return static_cast<ZUDPPacket*>(zMalloc(sizeof(ZUDPPacket)));
  ZUDPPacket* record = m_pool[count - 1];
  m_pool.resize(count - 1);
  return record;
}

bool ZUDPRecvQueue::insert(const ZUDPPacket& packet) {
  const uint16_t sequence = packet.m_sequenceNumber;
  if (zUDPSequenceCompare(sequence, m_nextExpected) < 0) return false;
  uint64_t at = 0;
  for (; at < m_queue.count(); ++at) {
    const int32_t order = zUDPSequenceCompare(m_queue[at]->m_sequenceNumber, sequence);
    if (order == 0) return false;
    if (order > 0) break;
  }
  ZUDPPacket* record = takeRecord();
  std::memcpy(record, &packet, offsetof(ZUDPPacket, m_payload) + packet.m_payloadLength);
  record->m_delivered = false;
  m_queue.replace(at, 0, &record, 1);
  m_queuedBytes += packet.m_payloadLength;
  return true;
}

uint64_t ZUDPRecvQueue::inOrderRunLength() const {
  uint16_t expected = m_nextExpected;
  uint64_t length = 0;
  while (length < m_queue.count() && m_queue[length]->m_sequenceNumber == expected) {
    ++length;
    ++expected;
  }
  return length;
}

void ZUDPRecvQueue::buildAck(ZUDPPacket* ack) {
  ack->clear();
  ack->m_type = kZUDPPacketAck;
  const uint64_t run = inOrderRunLength();
  ack->m_sequenceNumber = run > 0 ? m_queue[run - 1]->m_sequenceNumber : static_cast<uint16_t>(m_nextExpected - 1);
  ack->m_transmissionNumber = m_lastTransmissionNumber;
  ack->m_freeWindow = freeWindow();
  // Selective ranges for what lies beyond the gap, as many as fit into one
  // packet of the agreed size.
  const uint64_t rangeBytes = m_maximumPacketSize > kZUDPAckHeaderSize ? m_maximumPacketSize - kZUDPAckHeaderSize : 0;
  for (uint64_t i = run; i < m_queue.count();) {
    const uint16_t first = m_queue[i]->m_sequenceNumber;
    uint16_t last = first;
    for (++i; i < m_queue.count() && m_queue[i]->m_sequenceNumber == static_cast<uint16_t>(last + 1); ++i) ++last;
    if (!ack->appendAckRange({first, last}, rangeBytes)) break;
  }
}

void ZUDPRecvQueue::releaseConsumed() {
  uint64_t released = 0;
  uint16_t expected = m_nextExpected;
  while (released < m_queue.count() && m_queue[released]->m_sequenceNumber == expected &&
         m_queue[released]->m_delivered) {
    m_pool.append(m_queue[released]);
    ++released;
    ++expected;
  }
  if (released == 0) return;
  m_queue.replace(0, released, nullptr, 0);
  m_nextExpected = expected;
}

bool ZUDPRecvQueue::findMessage(uint64_t* first, uint64_t* last) const {
  const uint64_t count = m_queue.count();
  for (uint64_t i = 0; i < count; ++i) {
    const ZUDPPacket* start = m_queue[i];
    if (start->m_delivered) continue;
    if (start->m_type == kZUDPPacketSingleMessage) {
      *first = *last = i;
      return true;
    }
    if (start->m_type != kZUDPPacketFirstFragment) continue;
    uint16_t expected = start->m_sequenceNumber;
    for (uint64_t j = i + 1; j < count; ++j) {
      const ZUDPPacket* next = m_queue[j];
      if (next->m_sequenceNumber != ++expected) break;
      // Stream bytes, messages of other streams and what was handed out
      // already may sit between a message's fragments.
      if (next->m_delivered || !next->isFragment() || next->m_streamID != start->m_streamID) continue;
      if (next->m_type == kZUDPPacketMiddleFragment) continue;
      if (next->m_type == kZUDPPacketLastFragment) {
        *first = i;
        *last = j;
        return true;
      }
      break;
    }
  }
  return false;
}
