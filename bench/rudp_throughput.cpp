// Reliable-UDP throughput: 8 MiB per iteration from one thread to another
// over a reliable UDP connection on loopback, read back by a reader thread;
// the same over a TCP connection on loopback in the same run, which is what
// the transport is measured against (the "of_tcp" counter is the reliable-UDP
// rate as a share of the TCP rate); and the reliable-UDP transfer through a
// relay that loses 1% or 5% of the datagrams (and duplicates and reorders a
// few), where the retransmission and congestion rules set the pace. Plain
// datagrams of the same size, one per system call from one thread to another
// with no acknowledgement at all, give the floor the path itself sets (the
// "of_udp" counter).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "network/ZSocket.h"
#include "rudp/ZSocketZUDP.h"
#include "tests/rudp/RUDPRelaySupport.h"

namespace {

constexpr uint64_t kBytesPerIteration = 8u << 20;
constexpr uint64_t kPiece = 32u << 10;

ZSmartPtr<ZSocketEndpoint> loopback() {
  return ZSocketEndpoint::createWithString(ZString::createWithUTF8String("127.0.0.1").get(), 0);
}

// Counts what arrives on a socket until it is told to stop.
class CountingReader {
 public:
  explicit CountingReader(ZSocket* socket)
      : m_thread([this, socket] {
          std::vector<uint8_t> buffer(65536);
          while (!m_stop.load(std::memory_order_acquire)) {
            const int32_t waited = socket->waitReadable(0.05);
            if (waited != 0 && waited != -102) return;
            uint64_t got = 0;
            while (socket->receive(buffer.data(), buffer.size(), &got, nullptr) == 0 && got > 0)
              m_received.fetch_add(got, std::memory_order_release);
          }
        }) {}
  ~CountingReader() {
    m_stop = true;
    m_thread.join();
  }

  bool waitFor(uint64_t total) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (m_received.load(std::memory_order_acquire) < total) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

 private:
  std::atomic<uint64_t> m_received{0};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

struct Pair {
  ZSmartPtr<ZSocket> listener;
  ZSmartPtr<ZSocket> client;
  ZSmartPtr<ZSocket> server;
  std::unique_ptr<rudp_test::ImpairingRelay> relay;
};

Pair reliableUDPPair(double loss) {
  Pair pair;
  ZSmartPtr<ZSocketZUDP> listener = ZSocketZUDP::createBound(loopback().get());
  listener->listen(1);
  ZSmartPtr<ZSocketEndpoint> target = listener->localEndpoint();
  if (loss > 0) {
    pair.relay = std::make_unique<rudp_test::ImpairingRelay>(target.get(), loss, loss / 2, loss * 2);
    target = pair.relay->endpoint();
  }
  ZSmartPtr<ZSocketZUDP> client = ZSocketZUDP::createBound(loopback().get());
  if (client->connectWithTimeout(target.get(), 10) != 0) return pair;
  if (listener->acceptWithTimeout(10, &pair.server) != 0) return pair;
  pair.listener = listener;
  pair.client = client;
  return pair;
}

Pair tcpPair() {
  Pair pair;
  ZSmartPtr<ZServerSocket> listener = loopback()->createServerSocket(true);
  listener->listen(1);
  pair.client = ZSocket::createTCP(kZSocketFamilyIPv4);
  if (pair.client->connectWithTimeout(listener->localEndpoint().get(), 5) != 0) return Pair();
  if (listener->acceptWithTimeout(5, &pair.server) != 0) return Pair();
  pair.listener = listener;
  return pair;
}

// Bytes per second of one transfer of `total` over the pair.
double transferRate(Pair& pair, CountingReader& reader, uint64_t* moved, uint64_t total) {
  std::vector<uint8_t> piece(kPiece, 0x5a);
  const auto start = std::chrono::steady_clock::now();
  for (uint64_t sent = 0; sent < total; sent += kPiece)
    if (rudp_test::sendAll(pair.client.get(), piece.data(), kPiece) != 0) return 0;
  *moved += total;
  if (!reader.waitFor(*moved)) return 0;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<double>(total) / elapsed.count();
}

// The TCP rate on this machine in this run, measured once.
double tcpRate() {
  static const double rate = [] {
    Pair pair = tcpPair();
    if (!pair.client) return 0.0;
    CountingReader reader(pair.server.get());
    uint64_t moved = 0;
    double best = 0;
    for (int round = 0; round < 3; ++round)
      best = std::max(best, transferRate(pair, reader, &moved, kBytesPerIteration));
    return best;
  }();
  return rate;
}

// Bytes per second of plain datagrams carrying a full segment each, sent
// from this thread and counted by another; the sender keeps at most a
// receive buffer's worth unread so none is dropped. Measured once.
double plainUDPRate() {
  static const double rate = [] {
    constexpr uint64_t kPayload = kZUDPMaximumPacketSize - kZUDPDataHeaderSize;
    constexpr uint64_t kAhead = 256;
    const ZSmartPtr<ZSocket> receiver = loopback()->createBoundUDPSocket();
    const ZSmartPtr<ZSocket> sender = loopback()->createBoundUDPSocket();
    if (!receiver || !sender) return 0.0;
    receiver->setReceiveBufferSize(2 << 20);
    const ZSmartPtr<ZSocketEndpoint> to = receiver->localEndpoint();
    const uint64_t total = 3 * kBytesPerIteration / kPayload;
    std::atomic<uint64_t> received{0};
    std::atomic<bool> stopped{false};
    std::thread reader([&] {
      uint8_t datagram[kZUDPReceiveBufferSize];
      while (received.load(std::memory_order_relaxed) < total) {
        if (receiver->waitReadable(1) != 0) break;
        uint64_t length = 0;
        while (receiver->receiveBytes(datagram, sizeof datagram, &length, nullptr) == 0)
          received.fetch_add(1, std::memory_order_release);
      }
      stopped = true;
    });
    std::vector<uint8_t> payload(kPayload, 0x5a);
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t sent = 0; sent < total && !stopped;) {
      if (sent - received.load(std::memory_order_acquire) >= kAhead) {
        std::this_thread::yield();
        continue;
      }
      uint64_t count = 0;
      if (sender->sendBytes(payload.data(), payload.size(), &count, to.get()) == 0) ++sent;
    }
    reader.join();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<double>(received.load() * kPayload) / elapsed.count();
  }();
  return rate;
}

void runTransfers(benchmark::State& state, Pair pair) {
  if (!pair.client) {
    state.SkipWithError("no connection on loopback");
    return;
  }
  CountingReader reader(pair.server.get());
  uint64_t moved = 0;
  double rate = 0;
  for (auto _ : state) {
    rate = transferRate(pair, reader, &moved, kBytesPerIteration);
    if (rate == 0) {
      state.SkipWithError("the transfer failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(moved));
  const double tcp = tcpRate();
  if (tcp > 0) state.counters["of_tcp"] = rate / tcp;
  const double udp = plainUDPRate();
  if (udp > 0) state.counters["of_udp"] = rate / udp;
  pair.client->cancel();
  pair.server->cancel();
}

void BM_PlainUDPLoopback(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plainUDPRate());
  state.counters["MB_per_second"] = plainUDPRate() / 1e6;
}
BENCHMARK(BM_PlainUDPLoopback)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TCPLoopback(benchmark::State& state) { runTransfers(state, tcpPair()); }
BENCHMARK(BM_TCPLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReliableUDPLoopback(benchmark::State& state) { runTransfers(state, reliableUDPPair(0)); }
BENCHMARK(BM_ReliableUDPLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: loss in percent.
void BM_ReliableUDPWithLoss(benchmark::State& state) {
  runTransfers(state, reliableUDPPair(static_cast<double>(state.range(0)) / 100));
}
BENCHMARK(BM_ReliableUDPWithLoss)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
