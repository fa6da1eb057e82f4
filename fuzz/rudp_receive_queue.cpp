// The reliable UDP receive queue fed an arbitrary sequence of arrivals,
// duplicates, skips, stream reads and message reads.
//
// The first input byte picks the mode. In the checked mode every sequence
// number stands for one fixed packet (its kind, channel, stream id and
// payload follow from the number), so what comes out can be checked: stream
// bytes arrive whole and in sequence order, with nothing missing that no skip
// gave up, and one-channel reads stay in one channel; every message is the
// fragments of one message in order. In the raw mode the rest of the input is
// cut into datagrams that are decoded and handed over as the receiver would;
// only the queue's own limits are checked there. Every ack is checked in both.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/ZData.h"
#include "rudp/ZUDPRecvQueue.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

enum Kind { kData, kFirst, kMiddle, kLast, kSingle };

uint32_t mix(uint32_t value) {
  value ^= value >> 7;
  value *= 0x9E3779B1u;
  return value ^ (value >> 15);
}

// Numbers come in blocks of four with one of four shapes; messages never
// leave their block.
Kind kindOf(uint16_t sequence) {
  static const Kind shapes[4][4] = {{kData, kData, kData, kData},
                                    {kFirst, kMiddle, kData, kLast},
                                    {kSingle, kData, kSingle, kData},
                                    {kFirst, kData, kLast, kData}};
  return shapes[mix(sequence / 4) % 4][sequence % 4];
}

uint8_t channelOf(uint16_t sequence) { return static_cast<uint8_t>(sequence % 3); }
uint16_t streamOf(uint16_t sequence) { return static_cast<uint16_t>((sequence / 4) % 5); }
uint32_t lengthOf(uint16_t sequence) { return 2 + mix(sequence * 7u + 1) % 40; }

uint8_t payloadByte(uint16_t sequence, uint32_t at) {
  if (at == 0) return static_cast<uint8_t>(sequence >> 8);
  if (at == 1) return static_cast<uint8_t>(sequence);
  return static_cast<uint8_t>(sequence * 31u + at);
}

ZUDPPacket packetFor(uint16_t sequence, uint16_t transmission) {
  static const uint8_t types[] = {kZUDPPacketData, kZUDPPacketFirstFragment, kZUDPPacketMiddleFragment,
                                  kZUDPPacketLastFragment, kZUDPPacketSingleMessage};
  ZUDPPacket packet;
  packet.clear();
  packet.m_type = types[kindOf(sequence)];
  packet.m_sequenceNumber = sequence;
  packet.m_transmissionNumber = transmission;
  packet.m_channel = channelOf(sequence);
  packet.m_streamID = streamOf(sequence);
  packet.m_payloadLength = lengthOf(sequence);
  for (uint32_t at = 0; at < packet.m_payloadLength; ++at) packet.m_payload[at] = payloadByte(sequence, at);
  return packet;
}

void checkAck(const ZUDPPacket& ack, uint64_t window) {
  check(ack.m_type == kZUDPPacketAck);
  check(ack.m_freeWindow <= window);
  check(ack.m_payloadLength % 4 == 0 && ack.m_payloadLength <= kZUDPMaximumPacketSize - kZUDPAckHeaderSize);
  // Ranges lie beyond the cumulative number with a gap before each, in order.
  uint16_t previous = ack.m_sequenceNumber;
  for (uint32_t at = 0; at < ack.m_payloadLength; at += 4) {
    const uint8_t* range = ack.m_payload + at;
    const uint16_t first = static_cast<uint16_t>(range[0] << 8 | range[1]);
    const uint16_t last = static_cast<uint16_t>(range[2] << 8 | range[3]);
    check(zUDPSequenceCompare(first, static_cast<uint16_t>(previous + 1)) > 0);
    check(zUDPSequenceCompare(last, first) >= 0);
    previous = last;
  }
}

// Follows the stream bytes as they come out and checks them.
class StreamChecker {
 public:
  void delivered(const uint8_t* bytes, uint64_t count, bool oneChannel, uint64_t channel) {
    for (uint64_t i = 0; i < count; ++i) take(bytes[i], oneChannel, channel);
  }
  void skippedTo(uint16_t sequence) {
    m_skipFloor = sequence;
    m_haveSkip = true;
  }

 private:
  void take(uint8_t byte, bool oneChannel, uint64_t channel) {
    if (m_inPacket) {
      check(byte == payloadByte(m_current, m_offset));
      if (oneChannel) check(channelOf(m_current) == channel);
      if (++m_offset == lengthOf(m_current)) m_inPacket = false;
      return;
    }
    if (!m_haveHigh) {
      m_high = byte;
      m_haveHigh = true;
      m_highChannel = oneChannel ? static_cast<int64_t>(channel) : -1;
      return;
    }
    m_haveHigh = false;
    const uint16_t sequence = static_cast<uint16_t>(m_high << 8 | byte);
    check(kindOf(sequence) == kData);
    if (m_highChannel >= 0) check(channelOf(sequence) == m_highChannel);
    if (oneChannel) check(channelOf(sequence) == channel);
    if (m_haveLast) {
      check(zUDPSequenceCompare(sequence, m_last) > 0);
      // Stream bytes in between may be missing only where a skip gave them up.
      for (uint16_t between = static_cast<uint16_t>(m_last + 1); between != sequence; ++between) {
        if (kindOf(between) == kData) check(m_haveSkip && zUDPSequenceCompare(between, m_skipFloor) <= 0);
      }
    }
    m_last = sequence;
    m_haveLast = true;
    m_current = sequence;
    m_offset = 2;
    m_inPacket = m_offset < lengthOf(sequence);
  }

  bool m_inPacket = false;
  uint16_t m_current = 0;
  uint32_t m_offset = 0;
  bool m_haveHigh = false;
  uint8_t m_high = 0;
  int64_t m_highChannel = -1;
  // Numbering starts at 1: nothing before it exists.
  bool m_haveLast = true;
  uint16_t m_last = 0;
  bool m_haveSkip = false;
  uint16_t m_skipFloor = 0;
};

// A message is the fragments of one message of one stream, whole, in order.
void checkMessage(uint16_t stream, const ZData* message) {
  const uint8_t* bytes = message->bytes();
  const uint64_t length = message->length();
  uint64_t at = 0;
  bool first = true;
  bool ended = false;
  uint16_t previous = 0;
  while (at < length) {
    check(!ended && length - at >= 2);
    const uint16_t sequence = static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
    const Kind kind = kindOf(sequence);
    check(streamOf(sequence) == stream);
    if (first) {
      check(kind == kFirst || kind == kSingle);
      ended = kind == kSingle;
    } else {
      check((kind == kMiddle || kind == kLast) && zUDPSequenceCompare(sequence, previous) > 0);
      ended = kind == kLast;
    }
    check(length - at >= lengthOf(sequence));
    for (uint32_t i = 0; i < lengthOf(sequence); ++i) check(bytes[at + i] == payloadByte(sequence, i));
    at += lengthOf(sequence);
    previous = sequence;
    first = false;
  }
  check(ended);
}

void runChecked(ZUDPRecvQueue* queue, const uint8_t* input, size_t size) {
  StreamChecker stream;
  uint16_t cumulative = 0;
  uint16_t transmission = 0;
  ZUDPPacket ack;
  std::vector<uint8_t> buffer;
  for (size_t at = 0; at + 2 < size; at += 3) {
    const uint8_t operation = input[at] % 8;
    const uint16_t argument = static_cast<uint16_t>(input[at + 1] | input[at + 2] << 8);
    bool readable = false;
    switch (operation) {
      case 0:
      case 1:
      case 2: {  // a packet ahead of the cumulative number
        ZUDPPacket packet = packetFor(static_cast<uint16_t>(cumulative + 1 + argument % 48), ++transmission);
        bool empty = false;
        queue->addData(&packet, &readable, &ack, &empty);
        check(!empty);
        break;
      }
      case 3: {  // an old one, or a keep-alive
        ZUDPPacket packet = packetFor(static_cast<uint16_t>(cumulative - argument % 6), ++transmission);
        if (argument & 0x100) {
          packet.m_type = kZUDPPacketData;
          packet.m_payloadLength = 0;
        }
        bool empty = false;
        queue->addData(&packet, &readable, &ack, &empty);
        check(empty == (packet.m_payloadLength == 0));
        break;
      }
      case 4: {  // a stream read
        const bool oneChannel = argument & 1;
        uint64_t channel = 0;
        uint64_t count = 0;
        bool ackDue = false;
        buffer.resize(1 + (argument >> 1) % 200);
        queue->readStream(oneChannel ? &channel : nullptr, buffer.data(), buffer.size(), &count, &ackDue, &ack);
        check(count <= buffer.size());
        stream.delivered(buffer.data(), count, oneChannel, channel);
        if (!ackDue) continue;
        break;
      }
      case 5: {  // a message read
        uint16_t id = 0;
        uint32_t reserved = 1;
        ZSmartPtr<ZMutableData> message;
        const int32_t result = queue->readMessage(&id, &reserved, &message);
        check(result == 0 || result == -102);
        if (result == 0) {
          check(reserved == 0 && message);
          checkMessage(id, message.get());
        }
        continue;
      }
      default: {  // a skip a little ahead
        const uint16_t to = static_cast<uint16_t>(cumulative + argument % 8);
        ZUDPPacket skip;
        skip.clear();
        skip.m_type = kZUDPPacketSkip;
        skip.m_transmissionNumber = to;
        skip.m_sequenceNumber = ++transmission;
        queue->skipTo(skip, &readable, &ack);
        if (zUDPSequenceCompare(ack.m_sequenceNumber, to) >= 0) stream.skippedTo(to);
        break;
      }
    }
    checkAck(ack, kZUDPReceiveWindow);
    check(zUDPSequenceCompare(ack.m_sequenceNumber, cumulative) >= 0);
    cumulative = ack.m_sequenceNumber;
    if (readable) check(queue->hasData());
  }
}

void runRaw(ZUDPRecvQueue* queue, const uint8_t* input, size_t size) {
  ZUDPPacket packet;
  ZUDPPacket ack;
  uint8_t buffer[256];
  // Each datagram is a length byte and that many bytes; a length byte of 0
  // reads the stream, 255 reads a message.
  for (size_t at = 0; at < size;) {
    const uint8_t length = input[at++];
    if (length == 0 || length == 255) {
      bool ackDue = false;
      uint64_t count = 0;
      uint64_t channel = 0;
      if (length == 0) {
        queue->readStream(at % 2 ? &channel : nullptr, buffer, sizeof buffer, &count, &ackDue, &ack);
        check(count <= sizeof buffer);
        if (ackDue) checkAck(ack, 4096);
      } else {
        uint16_t id = 0;
        uint32_t reserved = 0;
        ZSmartPtr<ZMutableData> message;
        check(queue->readMessage(&id, &reserved, &message) <= 0);
      }
      continue;
    }
    const size_t take = length < size - at ? length : size - at;
    const int32_t result = ZUDPPacket::decode(&packet, input + at, take, kZUDPPayloadCapacity);
    at += take;
    if (result != 0) continue;
    bool readable = false;
    bool empty = false;
    if (packet.isSequenced()) {
      queue->addData(&packet, &readable, &ack, &empty);
    } else if (packet.m_type == kZUDPPacketSkip) {
      queue->skipTo(packet, &readable, &ack);
    } else {
      continue;
    }
    checkAck(ack, 4096);
    if (readable) check(queue->hasData());
  }
  check(queue->freeWindow() <= 4096);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  if (input[0] & 1) {
    // A small window, a session key now and then: the raw mode also reaches
    // the window floor and the decryption refusals.
    ZSmartPtr<ZUDPRecvQueue> queue = ZUDPRecvQueue::create(kZUDPMaximumPacketSize, 4096);
    if (input[0] & 2) {
      static const uint8_t key[16] = {7, 6, 5, 4, 3, 2, 1, 0, 8, 9, 10, 11, 12, 13, 14, 15};
      check(queue->setSessionKey(ZData::createWithBytes(key, sizeof key).get()) == 0);
    }
    runRaw(queue.get(), input + 1, size - 1);
  } else {
    ZSmartPtr<ZUDPRecvQueue> queue = ZUDPRecvQueue::create(kZUDPMaximumPacketSize, kZUDPReceiveWindow);
    runChecked(queue.get(), input + 1, size - 1);
  }
  return 0;
}
