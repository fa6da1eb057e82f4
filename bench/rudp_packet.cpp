// Reliable UDP packets at full segment size: encoding and decoding in clear,
// encrypting and decrypting with a session key, and a receive queue taking
// packets in order and handing the stream bytes out, all in bytes per second
// of payload.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "rudp/ZUDPPacket.h"
#include "rudp/ZUDPRecvQueue.h"
#include "security/ZAESCryptor.h"

namespace {

constexpr uint32_t kSegment = kZUDPMaximumPacketSize - kZUDPDataHeaderSize;
constexpr uint32_t kEncryptedSegment = (kSegment / 16) * 16 - 3;
const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

ZUDPPacket segment(uint32_t length) {
  ZUDPPacket packet;
  packet.clear();
  packet.m_type = kZUDPPacketData;
  packet.m_sequenceNumber = 1;
  packet.m_transmissionNumber = 1;
  packet.m_payloadLength = length;
  for (uint32_t i = 0; i < length; ++i) packet.m_payload[i] = static_cast<uint8_t>(i);
  return packet;
}

void BM_EncodeDecodeClear(benchmark::State& state) {
  const ZUDPPacket packet = segment(kSegment);
  ZUDPPacket decoded;
  uint8_t wire[kZUDPDatagramCapacity];
  for (auto _ : state) {
    uint64_t length = 0;
    ZUDPPacket::encode(packet, wire, sizeof wire, &length);
    benchmark::DoNotOptimize(ZUDPPacket::decode(&decoded, wire, length, kZUDPPayloadCapacity));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSegment);
}
BENCHMARK(BM_EncodeDecodeClear);

void BM_EncryptDecrypt(benchmark::State& state) {
  ZSmartPtr<ZAESCryptorCBC> sender = ZAESCryptorCBC::create(kKey, 128, kZUDPPacketIV);
  ZSmartPtr<ZAESCryptorCBC> receiver = ZAESCryptorCBC::create(kKey, 128, kZUDPPacketIV);
  const ZUDPPacket packet = segment(kEncryptedSegment);
  ZUDPPacket decoded;
  uint8_t wire[kZUDPDatagramCapacity];
  for (auto _ : state) {
    uint64_t length = 0;
    ZUDPPacket::encodeEncrypted(packet, wire, sizeof wire, &length, sender.get());
    ZUDPPacket::decode(&decoded, wire, length, kZUDPPayloadCapacity);
    benchmark::DoNotOptimize(ZUDPPacket::decryptPayload(&decoded, receiver.get()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEncryptedSegment);
}
BENCHMARK(BM_EncryptDecrypt);

// Packets arrive in order and the reader takes each at once, as on a healthy
// link: the queue's pool means no allocation per packet.
void BM_ReceiveQueueInOrder(benchmark::State& state) {
  ZSmartPtr<ZUDPRecvQueue> queue = ZUDPRecvQueue::create(kZUDPMaximumPacketSize, kZUDPReceiveWindow);
  ZUDPPacket packet = segment(kSegment);
  ZUDPPacket ack;
  uint8_t buffer[kSegment];
  uint16_t sequence = 1;
  for (auto _ : state) {
    packet.m_sequenceNumber = sequence++;
    bool readable = false;
    bool empty = false;
    queue->addData(&packet, &readable, &ack, &empty);
    uint64_t count = 0;
    bool ackDue = false;
    queue->readStream(nullptr, buffer, sizeof buffer, &count, &ackDue, &ack);
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSegment);
}
BENCHMARK(BM_ReceiveQueueInOrder);

}  // namespace
