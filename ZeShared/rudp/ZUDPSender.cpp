#include "rudp/ZUDPSender.h"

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
  // An ack older than one already taken says nothing new.
  if (zUDPSequenceCompare(ack.m_transmissionNumber, m_lastEcho) < 0 || !believable(ack)) return;
  AckOutcome outcome;
  outcome.m_now = m_clock->now();
  outcome.m_echo = ack.m_transmissionNumber;
  // How long the peer held the ack, so it does not count as network time.
  outcome.m_ackDelay = (static_cast<double>(ack.m_sendTime) - static_cast<double>(ack.m_receiveTime)) / 1000.0;
  m_peerWindow = ack.m_freeWindow;
  m_lastCumulative = ack.m_sequenceNumber;
  m_lastEcho = ack.m_transmissionNumber;

  removeAcknowledged(ack.m_sequenceNumber, &outcome);
  // Ranges that are not whole, or that point outside the queue, are not used.
  outcome.m_rangesUsable = ack.hasWholeAckRanges();
  if (outcome.m_rangesUsable) markSelectivelyAcknowledged(ack, &outcome);
  if (outcome.m_rangesUsable) findLossInGaps(ack, &outcome);
  if (outcome.m_rangesUsable) findLossBySendingOrder(&outcome);
  if (outcome.m_sample > 0) updateRoundTrip(outcome.m_sample);
  adjustCongestion(ack.m_sequenceNumber, outcome);
  restartTimers(outcome.m_now);
  m_wake->broadcast();
}

void ZUDPSender::deliverAck(const ZUDPPacket& ack) {
  bool waiting;
  {
    std::lock_guard inbox(m_inboxMutex);
    if (m_inbox.size() >= kDeliveredAckLimit) return;
    m_inbox.push_back(ack);
    waiting = m_threadWaiting;
    m_threadWaiting = false;
  }
  if (!waiting) return;
  // The thread holds the sender's mutex from marking itself waiting until it
  // waits, so taking it here means the wake cannot be missed.
  std::lock_guard lock(m_mutex);
  m_wake->broadcast();
}

bool ZUDPSender::takeDeliveredAcks(bool readyToWait) {
  bool waiting;
  {
    std::lock_guard inbox(m_inboxMutex);
    m_inboxTaken.swap(m_inbox);
    waiting = m_threadWaiting = readyToWait && m_inboxTaken.empty();
  }
  for (const ZUDPPacket& ack : m_inboxTaken) onAck(ack);
  m_inboxTaken.clear();
  return waiting;
}

namespace {

// No receiver can hold a packet never sent, nor have passed it, unless it
// is a fragment given up with its message, which a skip moves the receiver
// past. (A data packet counted lost is still sent again.)
bool unknownToPeer(const ZUDPPacket& packet) {
  return packet.m_lastSendTime < 0 && !(packet.isFragment() && packet.m_lossCount > 0);
}

}  // namespace

bool ZUDPSender::believable(const ZUDPPacket& ack) const {
  if (zUDPSequenceCompare(ack.m_transmissionNumber, m_nextTransmission) >= 0) return false;
  if (zUDPSequenceCompare(ack.m_sequenceNumber, static_cast<uint16_t>(m_nextSequence - 1)) > 0) return false;
  for (uint64_t index = 0; index < m_queue.count(); ++index) {
    const ZUDPPacket* packet = m_queue[index];
    if (zUDPSequenceCompare(packet->m_sequenceNumber, ack.m_sequenceNumber) > 0) break;
    if (unknownToPeer(*packet)) return false;
  }
  // Ranges that are broken or leave the queue are passed over later; until
  // then they may name only packets that went out.
  if (!ack.hasWholeAckRanges()) return true;
  for (uint64_t index = 0; index < ack.ackRangeCount(); ++index) {
    const ZUDPAckRange range = ack.ackRange(index);
    const uint16_t count = static_cast<uint16_t>(range.m_last - range.m_first + 1);
    for (uint32_t step = 0; step < count; ++step) {
      const ZUDPPacket* packet = queuedPacket(static_cast<uint16_t>(range.m_first + step));
      if (!packet) return true;
      if (unknownToPeer(*packet)) return false;
    }
  }
  return true;
}

void ZUDPSender::removeAcknowledged(uint16_t cumulative, AckOutcome* outcome) {
  while (m_queue.count() > 0 && zUDPSequenceCompare(m_queue[0]->m_sequenceNumber, cumulative) <= 0) {
    ZUDPPacket* packet = m_queue[0];
    if (packet->m_type == kZUDPPacketData) {
      if (!packet->m_acknowledged && packet->m_inFlight) {
        outcome->m_acknowledged += packet->m_payloadLength;
        leaveFlight(packet);
      }
    } else {
      if (packet->m_inFlight) leaveFlight(packet);
      if (packet->m_acknowledged || packet->m_lossCount == 0) outcome->m_acknowledged += packet->m_payloadLength;
    }
    takeSample(*packet, outcome);
    m_queue.removeAtIndex(0);
    releaseRecord(packet);
  }
}

void ZUDPSender::markSelectivelyAcknowledged(const ZUDPPacket& ack, AckOutcome* outcome) {
  bool haveHighest = false;
  uint16_t highestAcknowledged = 0;
  for (uint64_t index = 0; index < ack.ackRangeCount(); ++index) {
    const ZUDPAckRange range = ack.ackRange(index);
    const uint16_t count = static_cast<uint16_t>(range.m_last - range.m_first + 1);
    for (uint32_t step = 0; step < count; ++step) {
      ZUDPPacket* packet = queuedPacket(static_cast<uint16_t>(range.m_first + step));
      if (!packet) {
        outcome->m_rangesUsable = false;
        return;
      }
      if (!packet->m_acknowledged) {
        packet->m_acknowledged = true;
        if (packet->m_inFlight) leaveFlight(packet);
        outcome->m_acknowledged += packet->m_payloadLength;
      }
      if (!haveHighest || zUDPSequenceCompare(packet->m_sequenceNumber, highestAcknowledged) > 0) {
        haveHighest = true;
        highestAcknowledged = packet->m_sequenceNumber;
        takeSample(*packet, outcome);
      }
    }
  }
}

void ZUDPSender::findLossInGaps(const ZUDPPacket& ack, AckOutcome* outcome) {
  uint16_t previousEnd = ack.m_sequenceNumber;
  for (uint64_t index = 0; index < ack.ackRangeCount(); ++index) {
    const ZUDPAckRange range = ack.ackRange(index);
    const uint16_t gapStart = static_cast<uint16_t>(previousEnd + 1);
    const uint16_t gapEnd = static_cast<uint16_t>(range.m_first - 1);
    if (zUDPSequenceCompare(gapEnd, gapStart) >= 0) {
      outcome->m_highestLost = gapEnd;
      for (uint16_t sequence = gapStart;; ++sequence) {
        ZUDPPacket* packet = queuedPacket(sequence);
        if (!packet) {
          outcome->m_rangesUsable = false;
          return;
        }
        outcome->m_loss = true;
        if (!packet->m_acknowledged && zUDPSequenceCompare(packet->m_transmissionNumber, outcome->m_echo) < 0)
          declareLost(packet, outcome);
        if (sequence == gapEnd) break;
      }
    }
    previousEnd = range.m_last;
  }
}

void ZUDPSender::findLossBySendingOrder(AckOutcome* outcome) {
  // Whatever is still in flight and went out before the packet the ack echoes
  // would have been acknowledged by now.
  for (uint64_t index = 0; index < m_queue.count(); ++index) {
    ZUDPPacket* packet = m_queue[index];
    if (!packet->m_inFlight || zUDPSequenceCompare(packet->m_transmissionNumber, outcome->m_echo) >= 0) continue;
    outcome->m_loss = true;
    if (zUDPSequenceCompare(packet->m_sequenceNumber, outcome->m_highestLost) > 0)
      outcome->m_highestLost = packet->m_sequenceNumber;
    declareLost(packet, outcome);
  }
}

void ZUDPSender::adjustCongestion(uint16_t cumulative, const AckOutcome& outcome) {
  if (m_inRecovery && zUDPSequenceCompare(cumulative, m_recoveryPoint) >= 0) {
    m_inRecovery = false;
    m_congestion->resetAccumulator();
  }
  if (m_inRecovery) {
    if (outcome.m_loss) sendSkipIfDue();
  } else if (outcome.m_loss) {
    if (outcome.m_lost <= 4) {
      m_inRecovery = true;
      m_recoveryPoint = outcome.m_highestLost;
    }
    m_congestion->onLoss(static_cast<int64_t>(outcome.m_lost));
    sendSkipIfDue();
  } else {
    m_congestion->onAck(static_cast<int64_t>(outcome.m_acknowledged), static_cast<int64_t>(m_bytesInFlight));
  }
}

void ZUDPSender::takeSample(const ZUDPPacket& packet, AckOutcome* outcome) const {
  if (packet.m_transmissionNumber == outcome->m_echo)
    outcome->m_sample = outcome->m_now - packet.m_lastSendTime - outcome->m_ackDelay;
}

void ZUDPSender::declareLost(ZUDPPacket* packet, AckOutcome* outcome) {
  if (packet->m_lossCount++ == 0) ++outcome->m_lost;
  // One retransmission per ack; the rest wait for the next.
  if (packet->m_type == kZUDPPacketData && !outcome->m_retransmitted) {
    outcome->m_retransmitted = true;
    retransmit(packet, outcome->m_now);
  } else if (packet->m_inFlight) {
    leaveFlight(packet);
  }
}

ZUDPPacket* ZUDPSender::queuedPacket(uint16_t sequence) const {
  // The queue holds consecutive numbers.
  if (m_queue.count() == 0) return nullptr;
  const uint16_t position = static_cast<uint16_t>(sequence - m_queue[0]->m_sequenceNumber);
  return position < m_queue.count() ? m_queue[position] : nullptr;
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

ZUDPSender::Accounting ZUDPSender::accounting() {
  std::lock_guard lock(m_mutex);
  Accounting books{};
  books.m_bytesInFlight = m_bytesInFlight;
  books.m_packetsInFlight = m_packetsInFlight;
  for (uint64_t index = 0; index < m_queue.count(); ++index) {
    const ZUDPPacket* packet = m_queue[index];
    if (packet->m_inFlight) {
      books.m_queuedBytesInFlight += packet->m_payloadLength;
      ++books.m_queuedPacketsInFlight;
    }
    if (packet->m_acknowledged && unknownToPeer(*packet)) ++books.m_acknowledgedUnsent;
  }
  books.m_sendLimit = sendLimit();
  books.m_queued = m_queue.count();
  books.m_firstQueued = m_queue.count() > 0 ? m_queue[0]->m_sequenceNumber : m_nextSequence;
  books.m_nextSequence = m_nextSequence;
  return books;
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
    double wait = 0;
    const int32_t failure = step(m_clock->now(), &wait);
    if (failure < 0) {
      if (m_stopped || self->isCancelled()) return;
      lock.unlock();
      m_failureListeners.fire(this, failure);
      return;
    }
    if (wait > 0) {
      // An ack just taken in may have opened the window.
      if (!takeDeliveredAcks(true)) continue;
      m_wake->waitWithTimeout(m_mutex, wait);
      std::lock_guard inbox(m_inboxMutex);
      m_threadWaiting = false;
    } else {
      // More may go at once; the mutex is let go between passes so that acks
      // and the reader's window updates get in.
      lock.unlock();
      lock.lock();
    }
  }
}

int32_t ZUDPSender::step(double now, double* wait) {
  std::lock_guard lock(m_mutex);
  takeDeliveredAcks(false);
  double next = 0;
  const int32_t result = round(now, &next);
  if (wait) *wait = next;
  return result;
}

int32_t ZUDPSender::round(double now, double* wait) {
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
  if (sent > 0) restartTimers(now);
  *wait = nextWait(now, sent);
  return 0;
}

double ZUDPSender::nextWait(double now, uint64_t sent) const {
  // A pass cut short by its packet limit leaves more to send now.
  if (sent >= kPacketsPerPass) return 0;
  double wait = sent > 0 ? kWaitAfterSending : kWaitWhenIdle;
  // A held ack goes out when its delay is up, not at the next idle tick.
  if (m_ackPending && m_lastAckTime > 0) {
    const double due = m_lastAckTime + kAckDelay - now;
    if (due < wait) wait = due > kWaitAfterSending ? due : kWaitAfterSending;
  }
  return wait;
}

int32_t ZUDPSender::transmitPass(double now, uint64_t* sent) {
  const uint64_t limit = sendLimit();
  // The pass's packets are picked as if each went out, then sent in one
  // batch; what the socket had no room for stays queued for the next pass.
  ZUDPPacket* chosen[kPacketsPerPass];
  uint64_t count = 0;
  uint64_t afterPass = m_bytesInFlight;
  for (uint64_t index = 0; index < m_queue.count() && afterPass < limit && count < kPacketsPerPass; ++index) {
    ZUDPPacket* packet = m_queue[index];
    if (packet->m_acknowledged || packet->m_inFlight) continue;
    if (packet->isFragment() && packet->m_lossCount > 0) continue;
    chosen[count++] = packet;
    afterPass += packet->m_payloadLength;
  }
  while (count < kPacketsPerPass && afterPass < limit) {
    ZUDPPacket* packet = pullSegment();
    if (!packet) break;
    chosen[count++] = packet;
    afterPass += packet->m_payloadLength;
  }
  return sendNewBatch(chosen, count, now, sent);
}

uint64_t ZUDPSender::sendLimit() const {
  const uint64_t congestionWindow = static_cast<uint64_t>(m_congestion->cwnd());
  const uint64_t peerWindow = m_peerWindow == 0 ? segmentSize() : m_peerWindow;
  return congestionWindow < peerWindow ? congestionWindow : peerWindow;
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
      insideLostMessage = packet->m_type == kZUDPPacketFirstFragment || packet->m_type == kZUDPPacketMiddleFragment;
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

int32_t ZUDPSender::encodeDatagram(const ZUDPPacket& packet, bool encrypt, uint8_t* datagram, uint64_t* length) {
  return encrypt && m_encryptor
             ? ZUDPPacket::encodeEncrypted(packet, datagram, kZUDPDatagramCapacity, length, m_encryptor.get())
             : ZUDPPacket::encode(packet, datagram, kZUDPDatagramCapacity, length);
}

int32_t ZUDPSender::sendDatagram(const ZUDPPacket& packet, bool encrypt) {
  uint8_t datagram[kZUDPDatagramCapacity];
  uint64_t length = 0;
  const int32_t encoded = encodeDatagram(packet, encrypt, datagram, &length);
  if (encoded != 0) return encoded;
  uint64_t sent = 0;
  const int32_t result = m_socket->sendBytes(datagram, length, &sent, m_peer.get());
  return result == kZResultBufferFull ? kZResultInProgress : result;
}

int32_t ZUDPSender::sendNew(ZUDPPacket* packet, double now) {
  packet->m_transmissionNumber = m_nextTransmission;
  const int32_t result = sendDatagram(*packet, true);
  if (result != 0) return result;
  markSent(packet, now);
  return 0;
}

int32_t ZUDPSender::sendNewBatch(ZUDPPacket* const* packets, uint64_t count, double now, uint64_t* sent) {
  *sent = 0;
  uint8_t datagrams[kPacketsPerPass][kZUDPDatagramCapacity];
  ZSocketDatagramOut batch[kPacketsPerPass];
  uint64_t encodedCount = 0;
  int32_t failure = 0;
  for (; encodedCount < count && encodedCount < kPacketsPerPass; ++encodedCount) {
    ZUDPPacket* packet = packets[encodedCount];
    // Numbers in the order of sending; one that does not go is given again.
    packet->m_transmissionNumber = static_cast<uint16_t>(m_nextTransmission + encodedCount);
    ZSocketDatagramOut& out = batch[encodedCount];
    failure = encodeDatagram(*packet, true, datagrams[encodedCount], &out.m_length);
    if (failure != 0) break;
    out.m_bytes = datagrams[encodedCount];
    out.m_to = m_peer.get();
  }
  if (encodedCount > 0) {
    const int32_t result = m_socket->sendBatch(batch, encodedCount, sent);
    for (uint64_t index = 0; index < *sent; ++index) markSent(packets[index], now);
    // A full socket buffer only defers the rest.
    if (result != 0 && result != kZResultInProgress && result != kZResultBufferFull) return result;
    if (*sent < encodedCount) return 0;
  }
  return failure;
}

void ZUDPSender::markSent(ZUDPPacket* packet, double now) {
  ++m_nextTransmission;
  packet->m_lastSendTime = now;
  if (!packet->m_inFlight) {
    packet->m_inFlight = true;
    m_bytesInFlight += packet->m_payloadLength;
    ++m_packetsInFlight;
  }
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
