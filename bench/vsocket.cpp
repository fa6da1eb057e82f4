// Virtual-socket throughput against the carrier it runs over, in the same run:
// 16 MiB per iteration written in 64 KiB pieces through socket output streams
// and read through socket input streams on other threads, once straight over
// a connected pair of local stream sockets (the bare carrier) and once over
// virtual sockets of two dispatchers that face each other on such a pair, with
// one channel or with several sharing the carrier.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/vsocket/VirtualSocketTestSupport.h"

using namespace vsocket_test;

namespace {

constexpr uint64_t kBytesPerIteration = 16u << 20;
constexpr uint64_t kPiece = 64u << 10;

// A reader thread that counts what arrives through a socket input stream until
// the stream ends.
class CountingReader {
 public:
  explicit CountingReader(ZSocket* socket)
      : m_input(ZSocketInputStream::create(socket)), m_thread([this] {
          std::string buffer(kPiece, '\0');
          for (;;) {
            uint64_t count = 0;
            const int32_t result = m_input->read(buffer.data(), buffer.size(), &count);
            if (result == 0) {
              m_received.fetch_add(count, std::memory_order_release);
              continue;
            }
            if (result != -102 || m_input->waitForDataWithTimeout(10) != 0) return;
          }
        }) {}
  ~CountingReader() {
    m_input->cancel();
    m_thread.join();
  }

  void waitFor(uint64_t total) const {
    while (m_received.load(std::memory_order_acquire) < total) std::this_thread::yield();
  }

 private:
  ZSmartPtr<ZSocketInputStream> m_input;
  std::atomic<uint64_t> m_received{0};
  std::thread m_thread;
};

// Writes each iteration's bytes over the pairs, a piece to each in turn.
void run(benchmark::State& state, const std::vector<std::pair<ZSmartPtr<ZSocket>, ZSmartPtr<ZSocket>>>& pairs) {
  std::vector<ZSmartPtr<ZSocketOutputStream>> outputs;
  std::vector<std::unique_ptr<CountingReader>> readers;
  for (const auto& [writer, reader] : pairs) {
    outputs.push_back(ZSocketOutputStream::create(writer.get()));
    readers.push_back(std::make_unique<CountingReader>(reader.get()));
  }
  const std::string piece(kPiece, 'v');
  const uint64_t perPair = kBytesPerIteration / pairs.size();
  uint64_t sent = 0;
  for (auto _ : state) {
    for (uint64_t done = 0; done < perPair; done += kPiece) {
      for (const ZSmartPtr<ZSocketOutputStream>& output : outputs) output->write(piece.data(), piece.size());
    }
    sent += perPair;
    for (const std::unique_ptr<CountingReader>& reader : readers) reader->waitFor(sent);
  }
  state.SetBytesProcessed(static_cast<int64_t>(sent * pairs.size()));
}

void BM_BareCarrier(benchmark::State& state) {
  auto [client, server] = carrierPair();
  run(state, {{client, server}});
}
BENCHMARK(BM_BareCarrier)->UseRealTime();

void BM_VirtualSockets(benchmark::State& state) {
  auto [clientEnd, serverEnd] = carrierPair();
  ZSmartPtr<ZSocketDispatcherVirtual> client = dispatcherOn(clientEnd.get());
  ZSmartPtr<ZSocketDispatcherVirtual> server = dispatcherOn(serverEnd.get());
  client->start();
  server->start();
  ZSmartPtr<ZSocketVirtual> listener = server->createSocket();
  listener->bind(port(5900).get());
  listener->listen(-1);
  std::vector<std::pair<ZSmartPtr<ZSocket>, ZSmartPtr<ZSocket>>> pairs;
  for (int64_t index = 0; index < state.range(0); ++index) {
    ZSmartPtr<ZSocket> writer = client->createSocket();
    writer->connect(port(5900).get());
    ZSmartPtr<ZSocket> reader;
    listener->acceptWithTimeout(10, &reader);
    writer->waitForConnect(10);
    pairs.emplace_back(writer, reader);
  }
  run(state, pairs);
  pairs.clear();
  client->close();
  server->close();
}
BENCHMARK(BM_VirtualSockets)->Arg(1)->Arg(8)->UseRealTime();

}  // namespace
