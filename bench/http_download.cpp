// HTTP download throughput over loopback from nginx: a 100 MB body through
// the system-networking HTTP connection (events on the main loop, body
// discarded), and through the curl command line tool writing to /dev/null in
// the same run. Their ratio is the connection's overhead.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "http/ZHTTPConnection.h"
#include "tests/httpclient/HTTPClientTestSupport.h"

namespace {

constexpr uintmax_t kSize = 100 * 1000 * 1000;

http_test::Nginx& nginx() {
  static http_test::Nginx server;
  return server;
}

const std::string& bodyURL() {
  static const std::string url = nginx().url(nginx().addFile("body.bin", kSize));
  return url;
}

void BM_ConnectionDownload(benchmark::State& state) {
  if (!nginx().ready()) return state.SkipWithError("nginx did not start");
  for (auto _ : state) {
    ZSmartPtr<ZHTTPConnection> connection = ZHTTPConnection::create(http_test::request(bodyURL()).get());
    uint64_t received = 0;
    bool done = false;
    bool failed = false;
    connection->m_dataListeners.addSelector(&received,
                                            [&](ZHTTPConnection*, ZData* data) { received += data->length(); });
    connection->m_finishListeners.addSelector(&received, [&](ZHTTPConnection*) { done = true; });
    connection->m_errorListeners.addSelector(&received, [&](ZHTTPConnection*, ZError*) { done = failed = true; });
    connection->start();
    http_test::runMainLoopUntil([&] { return done; }, 600);
    if (failed || received != kSize) return state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_ConnectionDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlToolDownload(benchmark::State& state) {
  if (!nginx().ready()) return state.SkipWithError("nginx did not start");
  const std::string command = "curl -s -f -o /dev/null '" + bodyURL() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) return state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_CurlToolDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
