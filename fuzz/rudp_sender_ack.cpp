// The reliable UDP sender driven by hand, without its thread: the input is a
// run of writes to two channel streams, messages, clock steps, acks built
// around what was really sent, raw ack datagrams, held acks to send, and
// spells of a full socket. After every step the sender's books must agree:
// the bytes and packets it counts in flight are the ones its queue holds in
// flight, its queue holds every sequence number from its first on, and every
// stream byte written is either taken or still buffered. Every new data
// packet or fragment goes out while the bytes in flight are below the
// window, but for the one data packet an expired retransmission timer sends
// whatever the window (one the full socket held back goes for the first time
// then), and a packet leaves the queue only after it went out or a skip gave
// it up: no ack is taken for a packet never sent (a fragment may go unsent
// with its message).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/ZClock.h"
#include "foundation/ZData.h"
#include "fuzz/FuzzBytes.h"
#include "rudp/ZUDPSender.h"
#include "tests/rudp/RUDPMemorySocket.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr uint64_t kMaximumPacketSize = 1372;
// Keeps every sequence number of a run distinct.
constexpr uint64_t kMaximumBytes = 4u << 20;
constexpr uint8_t kSessionKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

struct Watch {
  ZUDPSender* sender = nullptr;
  std::vector<bool> attempted = std::vector<bool>(65536);
  std::vector<bool> sent = std::vector<bool>(65536);
  std::vector<bool> fragment = std::vector<bool>(65536);
  uint16_t highestSkipTo = 0;
  bool skipped = false;
  uint16_t lastTransmission = 0;
  uint32_t refusals = 0;
  // Set when the clock moved before a step: only then can the
  // retransmission timer expire.
  bool timerMayExpire = false;

  int32_t onSend(const uint8_t* bytes, uint64_t length) {
    const uint8_t type = bytes[0];
    const bool sequenced = type == kZUDPPacketData || (type >= kZUDPPacketFirstFragment && type <= 9);
    uint16_t sequence = 0;
    if (sequenced && length >= 5) {
      sequence = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
      const uint64_t header = type == kZUDPPacketData ? kZUDPDataHeaderSize : kZUDPFragmentHeaderSize;
      // A packet's first attempt comes from a transmit pass, which sends
      // only while the bytes in flight are below the window; later ones may
      // be retransmissions.
      if (length > header && sequence != 0 && !attempted[sequence]) {
        const ZUDPSender::Accounting books = sender->accounting();
        if (timerMayExpire && type == kZUDPPacketData)
          timerMayExpire = false;
        else
          check(books.m_bytesInFlight < books.m_sendLimit);
      }
      attempted[sequence] = true;
    }
    // A message the sender gave up is gone even when its skip is not sent.
    if (type == kZUDPPacketSkip && length >= kZUDPSkipSize) {
      const uint16_t skipTo = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
      if (!skipped || zUDPSequenceCompare(skipTo, highestSkipTo) > 0) highestSkipTo = skipTo;
      skipped = true;
    }
    if (refusals > 0) {
      --refusals;
      return kZResultBufferFull;
    }
    if (sequenced && length >= 5) {
      lastTransmission = static_cast<uint16_t>(bytes[3] << 8 | bytes[4]);
      sent[sequence] = true;
    }
    return 0;
  }
};

ZUDPPacket ackAround(FuzzBytes* input, const Watch& watch, const ZUDPSender::Accounting& books) {
  ZUDPPacket ack;
  ack.clear();
  ack.m_type = kZUDPPacketAck;
  ack.m_sequenceNumber = static_cast<uint16_t>(books.m_firstQueued - 1 + static_cast<int8_t>(input->byte()));
  ack.m_transmissionNumber = static_cast<uint16_t>(watch.lastTransmission + static_cast<int8_t>(input->byte()) / 8);
  static const uint32_t windows[] = {0, 1000, 65536, 1048576};
  ack.m_freeWindow = windows[input->byte() % 4];
  ack.m_sendTime = input->byte();
  const uint32_t ranges = input->byte() % 5;
  uint16_t from = ack.m_sequenceNumber;
  for (uint32_t index = 0; index < ranges; ++index) {
    const uint16_t first = static_cast<uint16_t>(from + 2 + input->byte() % 8);
    const uint16_t last = static_cast<uint16_t>(first + input->byte() % 8);
    ack.appendAckRange({first, last}, kMaximumPacketSize);
    from = last;
  }
  // Now and then a broken range block.
  if (input->byte() == 0xff) ack.m_payloadLength += 2;
  return ack;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes input(data, size);
  const uint8_t setup = input.byte();
  static const uint64_t peerWindows[] = {0, 4000, 65536, 1048576};
  const ZSmartPtr<ZManualClock> clock = ZManualClock::create();
  const ZSmartPtr<ZSocketEndpoint> local = ZSocketEndpoint::createIPv4(0x7f000001, 4000);
  const ZSmartPtr<ZSocketEndpoint> peer = ZSocketEndpoint::createIPv4(0x7f000001, 4001);
  const ZSmartPtr<rudp_test::MemoryDatagramSocket> socket(new rudp_test::MemoryDatagramSocket(local.get()));
  ZSmartPtr<ZUDPSender> sender =
      ZUDPSender::create(socket.get(), peer.get(), kMaximumPacketSize, peerWindows[setup % 4], clock.get());
  Watch watch;
  watch.sender = sender.get();
  socket->setSendHook(
      [&watch](const uint8_t* bytes, uint64_t length, const ZSocketEndpoint*) { return watch.onSend(bytes, length); });
  if (setup & 4) {
    const ZSmartPtr<ZData> key = ZData::createWithBytes(kSessionKey, sizeof kSessionKey);
    check(sender->setSessionKey(key.get()) == 0);
  }
  const ZSmartPtr<ZCondition> space = ZCondition::create();
  const ZSmartPtr<ZUDPDestStream> streams[2] = {sender->createStream(0, space.get(), 131072),
                                                sender->createStream(3, space.get(), 131072)};
  if (setup & 8) streams[1]->setPriority(ZUDPDestStream::kHighPriority);
  std::vector<uint8_t> bytes(20000, 0x5a);
  uint64_t written = 0;
  uint64_t streamBytes = 0;

  ZUDPSender::Accounting before = sender->accounting();
  double stepTime = clock->now();
  while (!input.empty()) {
    switch (input.byte() % 7) {
      case 0: {
        const uint64_t length = input.word() % bytes.size();
        if (written + length > kMaximumBytes) break;
        check(streams[input.byte() % 2]->write(bytes.data(), length) == 0);
        written += length;
        streamBytes += length;
        break;
      }
      case 1: {
        const uint64_t length = input.word() % 5000;
        if (written + length > kMaximumBytes) break;
        const uint16_t first = sender->accounting().m_nextSequence;
        check(sender->sendMessage(input.byte(), bytes.data(), length, 0) == 0);
        for (uint16_t sequence = first; sequence != sender->accounting().m_nextSequence; ++sequence)
          watch.fragment[sequence] = true;
        written += length;
        break;
      }
      case 2: clock->advance(input.byte() * 0.01); break;
      case 3: sender->onAck(ackAround(&input, watch, before)); break;
      case 4: {
        uint8_t datagram[64];
        const uint64_t length = input.byte() % sizeof datagram;
        for (uint64_t at = 0; at < length; ++at) datagram[at] = input.byte();
        datagram[0] = kZUDPPacketAck;
        ZUDPPacket ack;
        if (ZUDPPacket::decode(&ack, datagram, length, kZUDPPayloadCapacity) == 0) sender->onAck(ack);
        break;
      }
      case 5: watch.refusals = input.byte() % 6; break;
      case 6: {
        ZUDPPacket ack = ackAround(&input, watch, before);
        sender->queueAck(ack, input.byte() & 1, input.byte() & 1);
        break;
      }
    }
    // A failure ends what the thread would do; the books still hold.
    watch.timerMayExpire = clock->now() != stepTime;
    stepTime = clock->now();
    sender->step(stepTime);
    watch.timerMayExpire = false;

    const ZUDPSender::Accounting books = sender->accounting();
    check(books.m_bytesInFlight == books.m_queuedBytesInFlight);
    check(books.m_packetsInFlight == books.m_queuedPacketsInFlight);
    check(books.m_acknowledgedUnsent == 0);
    check(books.m_queued == static_cast<uint16_t>(books.m_nextSequence - books.m_firstQueued));
    // Messages are not retransmitted: a fragment may go unsent with the rest
    // of a message given up.
    for (uint16_t gone = before.m_firstQueued; gone != books.m_firstQueued; ++gone)
      check(watch.sent[gone] || watch.fragment[gone] ||
            (watch.skipped && zUDPSequenceCompare(gone, watch.highestSkipTo) <= 0));
    uint64_t buffered = 0;
    for (const auto& stream : streams) buffered += static_cast<uint64_t>(stream->bufferedBytes());
    check(sender->bytesTaken() + buffered == streamBytes);
    before = books;
  }
  sender->stop();
  return 0;
}
