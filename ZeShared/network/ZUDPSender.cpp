#include "network/ZUDPSender.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "foundation/ZAllocation.h"
#include "foundation/ZDate.h"
#include "network/ZNetworkResults.h"
#include "security/ZAESCryptor.h"

namespace {

constexpr uint64_t kCipherBlock = 16;
// An encrypted payload carries its length and one random byte in front.
constexpr uint64_t kCipherOverhead = 3;

}  // namespace

ZSmartPtr<ZUDPSender> ZUDPSender::create(ZSocket* socket, ZSocketEndpoint* peer, uint64_t maximumPacketSize,
                                         uint64_t peerWindow, ZClock* clock) {
  return ZSmartPtr<ZUDPSender>(new ZUDPSender(socket, peer, maximumPacketSize, peerWindow, clock));
}

ZUDPSender::ZUDPSender(ZSocket* socket, ZSocketEndpoint* peer, uint64_t maximumPacketSize, uint64_t peerWindow,
                       ZClock* clock)
    : m_wake(ZCondition::create()),
      m_clock(clock ? clock : ZClock::monotonic()),
      m_startTime(m_clock->now()),
      m_maximumPacketSize(maximumPacketSize),
      m_peer(peer),
      m_socket(socket),
      m_peerWindow(peerWindow),
      m_congestion(ZUDPCC::create(static_cast<int64_t>(peerWindow), static_cast<int64_t>(maximumPacketSize))) {
  m_pendingAck.clear();
  m_connectPacket.clear();
}

ZUDPSender::~ZUDPSender() {
  stop();
  for (uint64_t index = 0; index < m_queue.count(); ++index) zFree(m_queue[index]);
  for (uint64_t index = 0; index < m_pool.count(); ++index) zFree(m_pool[index]);
}

void ZUDPSender::start() {
  std::lock_guard lock(m_mutex);
  if (m_thread || m_stopped) return;
  restartTimers(m_clock->now());
  m_thread = ZThread::create(ZSelectorMethod<void()>::create(this, &ZUDPSender::run).get(), kClassName, true);
  m_thread->start();
}

void ZUDPSender::stop() {
  halt();
  ZSmartPtr<ZThread> thread;
  {
    std::lock_guard lock(m_mutex);
    thread = m_thread;
  }
  if (thread && thread.get() != ZThread::current().get()) thread->join();
}

void ZUDPSender::halt() {
  std::lock_guard lock(m_mutex);
  m_stopped = true;
  if (m_thread) m_thread->cancel();
  m_wake->broadcast();
  for (const auto& stream : m_streams) stream->cancel();
}

void ZUDPSender::startConnect(uint64_t window) {
  std::lock_guard lock(m_mutex);
  m_connectPacket.clear();
  m_connectPacket.m_type = kZUDPPacketConnect;
  std::memcpy(m_connectPacket.m_magic, kZUDPMagic, sizeof kZUDPMagic);
  m_connectPacket.m_window = static_cast<uint32_t>(window);
  m_connectSendTime = m_clock->now();
  m_connectCount = 0;
  m_connecting = true;
  m_wake->broadcast();
}

void ZUDPSender::connected() {
  std::lock_guard lock(m_mutex);
  m_connecting = false;
}

void ZUDPSender::setPeerWindow(uint64_t window) {
  std::lock_guard lock(m_mutex);
  m_congestion->setPeerWindow(static_cast<int64_t>(window));
}

ZSmartPtr<ZUDPDestStream> ZUDPSender::createStream(uint64_t channel, ZCondition* space, uint64_t capacity) {
  std::lock_guard lock(m_mutex);
  if (m_stopped) return nullptr;
  for (const auto& stream : m_streams)
    if (stream->channel() == channel) return stream;
  ZSmartPtr<ZUDPDestStream> stream = ZUDPDestStream::create(m_wake.get(), space, channel, capacity);
  if (stream) m_streams.push_back(stream);
  return stream;
}

int32_t ZUDPSender::sendMessage(uint16_t streamID, const void* bytes, uint64_t length, double) {
  std::lock_guard lock(m_mutex);
  if (length == 0) return 0;
  const uint64_t piece = fragmentSize();
  const auto* source = static_cast<const uint8_t*>(bytes);
  for (uint64_t offset = 0; offset < length; offset += piece) {
    const uint64_t size = length - offset < piece ? length - offset : piece;
    ZUDPPacket* packet = takeRecord();
    if (length <= piece) {
      packet->m_type = kZUDPPacketSingleMessage;
    } else if (offset == 0) {
      packet->m_type = kZUDPPacketFirstFragment;
    } else if (offset + size == length) {
      packet->m_type = kZUDPPacketLastFragment;
    } else {
      packet->m_type = kZUDPPacketMiddleFragment;
    }
    packet->m_sequenceNumber = m_nextSequence++;
    packet->m_streamID = streamID;
    packet->m_payloadLength = static_cast<uint32_t>(size);
    std::memcpy(packet->m_payload, source + offset, size);
    m_queue.append(packet);
  }
  m_wake->broadcast();
  return 0;
}

int32_t ZUDPSender::queueAck(const ZUDPPacket& ack, bool empty, bool windowUpdate) {
  std::lock_guard lock(m_mutex);
  const double now = m_clock->now();
  if (!windowUpdate) m_lastArrivalTime = now;
  ZUDPPacket* held = &m_pendingAck;
  if (held != &ack) *held = ack;
  held->m_receiveTime = m_lastArrivalTime < 0 ? 0 : millisecondsSinceStart(m_lastArrivalTime);
  const bool sendNow = m_lastAckTime < 0 || now - m_lastAckTime > kAckDelay ||
                       zUDPSequenceCompare(held->m_sequenceNumber, m_lastAckedCumulative) > kImmediateAckAdvance ||
                       (held->m_payloadLength > 0 && !windowUpdate) || empty;
  if (sendNow) {
    const int32_t result = sendAck(held, now);
    if (result != kZResultInProgress) return result;
  }
  m_ackPending = true;
  return 0;
}

int32_t ZUDPSender::sendAck(ZUDPPacket* ack, double now) {
  ack->m_sendTime = millisecondsSinceStart(now);
  const int32_t result = sendDatagram(*ack, false);
  if (result == 0) {
    m_ackPending = false;
    m_lastAckedCumulative = ack->m_sequenceNumber;
    m_lastAckTime = now;
  }
  return result;
}

void ZUDPSender::onAck(const ZUDPPacket& ack) {
  std::lock_guard lock(m_mutex);
  const uint16_t cumulative = ack.m_sequenceNumber;
  const uint16_t echo = ack.m_transmissionNumber;
  if (zUDPSequenceCompare(echo, m_lastEcho) < 0) return;
  const double now = m_clock->now();
  m_peerWindow = ack.m_freeWindow;
  const double ackDelay = (static_cast<double>(ack.m_sendTime) - static_cast<double>(ack.m_receiveTime)) / 1000.0;
  m_lastCumulative = cumulative;
  m_lastEcho = echo;

  uint64_t acknowledged = 0;
  uint64_t selectivelyAcknowledged = 0;
  double sample = -1;
  // Cumulative part: everything up to the number leaves the queue.
  while (m_queue.count() > 0 && zUDPSequenceCompare(m_queue[0]->m_sequenceNumber, cumulative) <= 0) {
    ZUDPPacket* packet = m_queue[0];
    if (packet->m_type == kZUDPPacketData) {
      if (!packet->m_acknowledged && packet->m_inFlight) {
        acknowledged += packet->m_payloadLength;
        leaveFlight(packet);
      }
    } else {
      if (packet->m_inFlight) leaveFlight(packet);
      if (packet->m_acknowledged || packet->m_lossCount == 0) acknowledged += packet->m_payloadLength;
    }
    if (packet->m_transmissionNumber == echo) sample = now - packet->m_lastSendTime - ackDelay;
    m_queue.removeAtIndex(0);
    releaseRecord(packet);
  }

  bool loss = false;
  uint64_t lost = 0;
  uint16_t highestLost = 0;
  bool retransmitted = false;
  const auto declareLost = [&](ZUDPPacket* packet) {
    if (packet->m_lossCount++ == 0) ++lost;
    if (packet->m_type == kZUDPPacketData && !retransmitted) {
      retransmitted = true;
      retransmit(packet, now);
    } else if (packet->m_inFlight) {
      leaveFlight(packet);
    }
  };
  // The packet at a sequence number: the queue holds consecutive numbers.
  const auto at = [&](uint16_t sequence) -> ZUDPPacket* {
    if (m_queue.count() == 0) return nullptr;
    const uint16_t position = static_cast<uint16_t>(sequence - m_queue[0]->m_sequenceNumber);
    return position < m_queue.count() ? m_queue[position] : nullptr;
  };

  const uint8_t* ranges = ack.m_payload;
  const uint64_t rangeCount = ack.m_payloadLength / kZUDPAckRangeSize;
  // Ranges that are not whole, or that point outside the queue, are not used.
  bool usable = ack.m_payloadLength % kZUDPAckRangeSize == 0;
  const auto rangeAt = [&](uint64_t index, uint16_t* first, uint16_t* last) {
    const uint8_t* range = ranges + index * kZUDPAckRangeSize;
    *first = static_cast<uint16_t>(range[0] << 8 | range[1]);
    *last = static_cast<uint16_t>(range[2] << 8 | range[3]);
  };
  bool haveHighest = false;
  uint16_t highestAcknowledged = 0;
  for (uint64_t index = 0; usable && index < rangeCount; ++index) {
    uint16_t first;
    uint16_t last;
    rangeAt(index, &first, &last);
    const uint16_t count = static_cast<uint16_t>(last - first + 1);
    for (uint32_t step = 0; step < count; ++step) {
      ZUDPPacket* packet = at(static_cast<uint16_t>(first + step));
      if (!packet) {
        usable = false;
        break;
      }
      if (!packet->m_acknowledged) {
        packet->m_acknowledged = true;
        if (packet->m_inFlight) leaveFlight(packet);
        selectivelyAcknowledged += packet->m_payloadLength;
      }
      if (!haveHighest || zUDPSequenceCompare(packet->m_sequenceNumber, highestAcknowledged) > 0) {
        haveHighest = true;
        highestAcknowledged = packet->m_sequenceNumber;
        if (packet->m_transmissionNumber == echo) sample = now - packet->m_lastSendTime - ackDelay;
      }
    }
  }

  // Loss by gaps between the ranges, then by order of sending.
  uint16_t previousEnd = cumulative;
  for (uint64_t index = 0; usable && index < rangeCount; ++index) {
    uint16_t first;
    uint16_t last;
    rangeAt(index, &first, &last);
    const uint16_t gapStart = static_cast<uint16_t>(previousEnd + 1);
    const uint16_t gapEnd = static_cast<uint16_t>(first - 1);
    if (zUDPSequenceCompare(gapEnd, gapStart) >= 0) {
      highestLost = gapEnd;
      for (uint16_t sequence = gapStart;; ++sequence) {
        ZUDPPacket* packet = at(sequence);
        if (!packet) {
          usable = false;
          break;
        }
        loss = true;
        if (!packet->m_acknowledged && zUDPSequenceCompare(packet->m_transmissionNumber, echo) < 0)
          declareLost(packet);
        if (sequence == gapEnd) break;
      }
    }
    previousEnd = last;
  }
  if (usable) {
    for (uint64_t index = 0; index < m_queue.count(); ++index) {
      ZUDPPacket* packet = m_queue[index];
      if (!packet->m_inFlight || zUDPSequenceCompare(packet->m_transmissionNumber, echo) >= 0) continue;
      loss = true;
      if (zUDPSequenceCompare(packet->m_sequenceNumber, highestLost) > 0) highestLost = packet->m_sequenceNumber;
      declareLost(packet);
    }
  }

  if (sample > 0) updateRoundTrip(sample);

  if (m_inRecovery && zUDPSequenceCompare(cumulative, m_recoveryPoint) >= 0) {
    m_inRecovery = false;
    m_congestion->resetAccumulator();
  }
  if (m_inRecovery) {
    if (loss) sendSkipIfDue();
  } else if (loss) {
    if (lost <= 4) {
      m_inRecovery = true;
      m_recoveryPoint = highestLost;
    }
    m_congestion->onLoss(static_cast<int64_t>(lost));
    sendSkipIfDue();
  } else {
    m_congestion->onAck(static_cast<int64_t>(acknowledged + selectivelyAcknowledged),
                        static_cast<int64_t>(m_bytesInFlight));
  }
  restartTimers(now);
  m_wake->broadcast();
}

int32_t ZUDPSender::setSessionKey(const ZData* key) {
  std::lock_guard lock(m_mutex);
  if (!key) {
    m_sessionKey = nullptr;
    m_encryptor = nullptr;
    return 0;
  }
  ZSmartPtr<ZAESCryptorCBC> encryptor = zUDPPacketCryptor(key);
  if (!encryptor) return kZResultFail;
  m_sessionKey = ZData::createWithBytes(key->bytes(), key->length());
  m_encryptor = encryptor;
  return 0;
}

ZNetworkRate ZUDPSender::rateInfo() {
  std::lock_guard lock(m_mutex);
  ZNetworkRate rate{};
  if (m_smoothedRTT > 0) {
    rate.m_roundTripMicroseconds = static_cast<uint64_t>(m_smoothedRTT * 1e6);
    rate.m_bytesPerSecond = static_cast<uint64_t>(static_cast<double>(m_congestion->cwnd()) / m_smoothedRTT);
  }
  for (const auto& stream : m_streams) rate.m_bufferedBytes += static_cast<uint64_t>(stream->bufferedBytes());
  rate.m_timeMicroseconds = static_cast<uint64_t>(zMonotonicMicroseconds());
  return rate;
}

uint64_t ZUDPSender::bytesTaken() {
  std::lock_guard lock(m_mutex);
  return m_bytesTaken;
}

// --- The thread.

void ZUDPSender::run() {
  Lock lock(m_mutex);
  ZSmartPtr<ZThread> self = ZThread::current();
  for (;;) {
    if (m_stopped || self->isCancelled()) return;
    const double now = m_clock->now();
    bool sentSomething = false;
    const int32_t failure = round(now, &sentSomething);
    if (failure < 0) {
      if (m_stopped || self->isCancelled()) return;
      lock.unlock();
      m_failureListeners.fire(this, failure);
      return;
    }
    m_wake->waitWithTimeout(m_mutex, sentSomething ? kWaitAfterSending : kWaitWhenIdle);
  }
}

int32_t ZUDPSender::round(double now, bool* sentSomething) {
  if (m_connecting && m_connectSendTime <= now) {
    if (m_connectCount >= kConnectAttempts) return kZResultHostDown;
    m_connectPacket.m_controlTransmissionNumber = m_nextTransmission++;
    sendDatagram(m_connectPacket, false);
    m_connectSendTime = now + kConnectInterval;
    ++m_connectCount;
  }

  if (m_ackPending && m_lastAckTime > 0 && now - m_lastAckTime > kAckDelay) sendAck(&m_pendingAck, now);

  if (m_retransmissionDeadline > 0 && m_retransmissionDeadline < now) {
    if (m_retransmissionInterval >= kRetransmissionLimit) return kZResultTimeout;
    m_congestion->resetWindow();
    for (uint64_t index = 0; index < m_queue.count(); ++index) {
      ZUDPPacket* packet = m_queue[index];
      if (packet->m_type != kZUDPPacketData || packet->m_acknowledged) continue;
      const int32_t result = retransmit(packet, now);
      if (result < 0) return result;
      break;
    }
    for (uint64_t index = 0; index < m_queue.count(); ++index) {
      ZUDPPacket* packet = m_queue[index];
      if (!packet->isFragment() || !packet->m_inFlight) continue;
      ++packet->m_lossCount;
      leaveFlight(packet);
    }
    sendSkipIfDue();
    m_retransmissionInterval *= 2;
    m_retransmissionDeadline = now + m_retransmissionInterval;
  }

  if (m_keepAliveDeadline > 0 && m_keepAliveDeadline < now) {
    if (m_keepAliveCount >= kKeepAliveAttempts) return kZResultTimeout;
    ++m_keepAliveCount;
    ZUDPPacket keepAlive;
    keepAlive.clear();
    keepAlive.m_type = kZUDPPacketData;
    keepAlive.m_transmissionNumber = m_nextTransmission;
    const int32_t result = sendDatagram(keepAlive, false);
    if (result != 0 && result != kZResultInProgress) return kZResultTimeout;
    if (result == 0) ++m_nextTransmission;
    m_keepAliveDeadline = now + kKeepAliveInterval;
  }

  uint64_t sent = 0;
  const int32_t result = transmitPass(now, &sent);
  if (result < 0) return result;
  if (sent > 0) {
    *sentSomething = true;
    restartTimers(now);
  }
  return 0;
}

int32_t ZUDPSender::transmitPass(double now, uint64_t* sent) {
  const uint64_t congestionWindow = static_cast<uint64_t>(m_congestion->cwnd());
  // A closed peer window still lets one segment through, so a window update
  // that got lost cannot stall the connection for good.
  const uint64_t peerWindow = m_peerWindow == 0 ? segmentSize() : m_peerWindow;
  const uint64_t limit = congestionWindow < peerWindow ? congestionWindow : peerWindow;
  *sent = 0;
  for (uint64_t index = 0; index < m_queue.count() && m_bytesInFlight < limit && *sent < kPacketsPerPass; ++index) {
    ZUDPPacket* packet = m_queue[index];
    if (packet->m_acknowledged || packet->m_inFlight) continue;
    if (packet->isFragment() && packet->m_lossCount > 0) continue;
    const int32_t result = sendNew(packet, now);
    if (result == kZResultInProgress) continue;
    if (result < 0) return result;
    ++*sent;
  }
  while (*sent < kPacketsPerPass && m_bytesInFlight < limit) {
    ZUDPPacket* packet = pullSegment();
    if (!packet) break;
    const int32_t result = sendNew(packet, now);
    if (result == kZResultInProgress) continue;
    if (result < 0) return result;
    ++*sent;
  }
  return 0;
}

ZUDPPacket* ZUDPSender::pullSegment() {
  const uint64_t count = m_streams.size();
  if (count == 0) return nullptr;
  uint8_t bytes[kZUDPPayloadCapacity];
  const uint64_t size = segmentSize();
  uint64_t taken = 0;
  ZUDPDestStream* source = nullptr;
  const auto tryFrom = [&](uint64_t* cursor, bool highOnly) {
    for (uint64_t step = 0; step < count && !source; ++step) {
      const uint64_t index = (*cursor + step) % count;
      ZUDPDestStream* stream = m_streams[index].get();
      if (highOnly && stream->priority() < ZUDPDestStream::kHighPriority) continue;
      *cursor = (index + 1) % count;
      stream->take(bytes, size, &taken);
      if (taken > 0) source = stream;
    }
  };
  tryFrom(&m_highCursor, true);
  if (!source) tryFrom(&m_allCursor, false);
  if (!source) return nullptr;
  ZUDPPacket* packet = takeRecord();
  packet->m_type = kZUDPPacketData;
  packet->m_channel = static_cast<uint8_t>(source->channel());
  packet->m_sequenceNumber = m_nextSequence++;
  packet->m_payloadLength = static_cast<uint32_t>(taken);
  std::memcpy(packet->m_payload, bytes, taken);
  m_queue.append(packet);
  m_bytesTaken += taken;
  return packet;
}

// The sender never skips past a data packet the peer has not acknowledged:
// the receiver would give up the stream bytes it carries, and its
// retransmission would then count as old.
void ZUDPSender::sendSkipIfDue() {
  bool insideLostMessage = false;
  uint16_t skipTo = m_lastCumulative;
  for (uint64_t index = 0; index < m_queue.count(); ++index) {
    ZUDPPacket* packet = m_queue[index];
    if (packet->m_type == kZUDPPacketData && !packet->m_acknowledged) break;
    if (insideLostMessage) {
      ++packet->m_lossCount;
      if (packet->m_type == kZUDPPacketLastFragment) {
        insideLostMessage = false;
        skipTo = packet->m_sequenceNumber;
      }
    } else if (packet->isFragment() && packet->m_lossCount > 0) {
      skipTo = packet->m_sequenceNumber;
      insideLostMessage =
          packet->m_type == kZUDPPacketFirstFragment || packet->m_type == kZUDPPacketMiddleFragment;
    }
  }
  if (zUDPSequenceCompare(skipTo, m_lastCumulative) <= 0) return;
  ZUDPPacket skip;
  skip.clear();
  skip.m_type = kZUDPPacketSkip;
  skip.m_transmissionNumber = skipTo;
  skip.m_sequenceNumber = m_nextTransmission;
  if (sendDatagram(skip, false) == 0) ++m_nextTransmission;
}

// --- Sending.

int32_t ZUDPSender::sendDatagram(const ZUDPPacket& packet, bool encrypt) {
  uint8_t datagram[kZUDPDatagramCapacity];
  uint64_t length = 0;
  const int32_t encoded =
      encrypt && m_encryptor
          ? ZUDPPacket::encodeEncrypted(packet, datagram, sizeof datagram, &length, m_encryptor.get())
          : ZUDPPacket::encode(packet, datagram, sizeof datagram, &length);
  if (encoded != 0) return encoded;
  uint64_t sent = 0;
  const int32_t result = m_socket->sendBytes(datagram, length, &sent, m_peer.get());
  return result == kZResultBufferFull ? kZResultInProgress : result;
}

int32_t ZUDPSender::sendNew(ZUDPPacket* packet, double now) {
  packet->m_transmissionNumber = m_nextTransmission;
  const int32_t result = sendDatagram(*packet, true);
  if (result != 0) return result;
  ++m_nextTransmission;
  packet->m_lastSendTime = now;
  if (!packet->m_inFlight) {
    packet->m_inFlight = true;
    m_bytesInFlight += packet->m_payloadLength;
    ++m_packetsInFlight;
  }
  return 0;
}

int32_t ZUDPSender::retransmit(ZUDPPacket* packet, double now) {
  const int32_t result = sendNew(packet, now);
  return result == kZResultInProgress ? 0 : result;
}

void ZUDPSender::leaveFlight(ZUDPPacket* packet) {
  packet->m_inFlight = false;
  m_bytesInFlight -= packet->m_payloadLength;
  --m_packetsInFlight;
}

void ZUDPSender::updateRoundTrip(double sample) {
  if (m_smoothedRTT == 0) {
    m_smoothedRTT = sample;
    m_deviationRTT = sample / 2;
  } else {
    const double previous = m_smoothedRTT;
    m_smoothedRTT = (1 - kSmoothedGain) * previous + kSmoothedGain * sample;
    m_deviationRTT = (1 - kDeviationGain) * m_deviationRTT + kDeviationGain * std::fabs(previous - sample);
  }
  m_rto = m_smoothedRTT + 4 * m_deviationRTT;
}

void ZUDPSender::restartTimers(double now) {
  m_keepAliveDeadline = -1;
  if (m_queue.count() > 0) {
    m_retransmissionInterval = kRetransmissionInterval;
    m_retransmissionDeadline = now + kRetransmissionInterval;
  } else {
    m_keepAliveCount = 0;
    m_keepAliveDeadline = now + kKeepAliveInterval;
    m_retransmissionDeadline = -1;
  }
}

uint64_t ZUDPSender::segmentSize() const {
  const uint64_t plain = m_maximumPacketSize - kZUDPDataHeaderSize;
  return m_encryptor ? plain / kCipherBlock * kCipherBlock - kCipherOverhead : plain;
}

// An encrypted fragment travels as whole blocks of its payload plus the
// length and random byte, so it may exceed the maximum packet size by a
// block; receivers take up to their payload capacity.
uint64_t ZUDPSender::fragmentSize() const {
  if (!m_encryptor) return m_maximumPacketSize - kZUDPFragmentHeaderSize;
  return (m_maximumPacketSize - 10) / kCipherBlock * kCipherBlock;
}

uint32_t ZUDPSender::millisecondsSinceStart(double time) const {
  return static_cast<uint32_t>(static_cast<uint64_t>((time - m_startTime) * 1000.0));
}

ZUDPPacket* ZUDPSender::takeRecord() {
  ZUDPPacket* record;
  const uint64_t count = m_pool.count();
  if (count == 0) {
    record = static_cast<ZUDPPacket*>(zMalloc(sizeof(ZUDPPacket)));
  } else {
    record = m_pool[count - 1];
    m_pool.resize(count - 1);
  }
  record->clear();
  return record;
}

void ZUDPSender::releaseRecord(ZUDPPacket* packet) { m_pool.append(packet); }
