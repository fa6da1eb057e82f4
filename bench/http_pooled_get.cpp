// 100 sequential small GETs from nginx on loopback, each on the one kept-alive
// connection: through the one-exchange HTTP connection and its pool (a worker
// thread per request, events on that thread), and through libcurl reusing one
// easy handle, in the same run. Their ratio is the cost of our exchange over
// curl's. Both ask for gzip, so nginx compresses the small file for both.
// Each benchmark ends with an error when nginx saw its requests on more than
// one connection.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "http/ZHTTPConnectionManager.h"
#include "http/ZHTTPSimpleConnection.h"
#include "tests/httpclient/HTTPClientTestSupport.h"

namespace {

constexpr int kRequests = 100;

http_test::Nginx& nginx() {
  static http_test::Nginx server;
  return server;
}

// A query that marks the requests of one run of a benchmark function in
// nginx's log (the library runs each function several times).
std::string runTag(const char* name) {
  static int runs = 0;
  return "run=" + std::string(name) + "-" + std::to_string(++runs) + "&";
}

// One GET to its end: true when it finished with the whole small file.
bool pooledGet(ZHTTPConnectionManager* pool, ZHTTPRequest* request) {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  bool failed = false;
  size_t received = 0;
  ZSmartPtr<ZHTTPSimpleConnection> connection = ZHTTPSimpleConnection::create(request, true, pool);
  connection->setUseProxy(false);
  connection->m_dataListeners.addSelector(&received,
                                          [&](ZHTTPSimpleConnection*, ZData* data) { received += data->length(); });
  auto finish = [&](bool failure) {
    std::lock_guard lock(mutex);
    done = true;
    failed = failure;
    changed.notify_all();
  };
  connection->m_finishListeners.addSelector(&received, [&](ZHTTPSimpleConnection*) { finish(false); });
  connection->m_failListeners.addSelector(&received, [&](ZHTTPSimpleConnection*, ZError*) { finish(true); });
  connection->start();
  std::unique_lock lock(mutex);
  changed.wait(lock, [&] { return done; });
  return !failed && received == std::string("hello world\n").size();
}

void BM_PooledConnectionGets(benchmark::State& state) {
  if (!nginx().ready()) return state.SkipWithError("nginx did not start");
  const std::string tag = runTag("pooled");
  ZSmartPtr<ZHTTPRequest> request = http_test::request(nginx().url("/hello.txt?" + tag));
  ZSmartPtr<ZHTTPConnectionManager> pool = ZHTTPConnectionManager::create();
  // The connection is open and pooled before the timing starts.
  if (!pooledGet(pool.get(), request.get())) return state.SkipWithError("GET failed");
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      if (!pooledGet(pool.get(), request.get())) return state.SkipWithError("GET failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
  if (nginx().logged(tag).connection < 0 || nginx().connectionsServing(tag).size() != 1)
    state.SkipWithError("the requests did not share one connection");
}
BENCHMARK(BM_PooledConnectionGets)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t countBytes(char*, size_t size, size_t count, void* received) {
  *static_cast<size_t*>(received) += size * count;
  return size * count;
}

void BM_CurlKeepAliveGets(benchmark::State& state) {
  if (!nginx().ready()) return state.SkipWithError("nginx did not start");
  const std::string tag = runTag("curl");
  const std::string url = nginx().url("/hello.txt?" + tag);
  CURL* curl = curl_easy_init();
  size_t received = 0;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, countBytes);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  bool ok = curl_easy_perform(curl) == CURLE_OK;
  for (auto _ : state) {
    for (int i = 0; ok && i < kRequests; ++i) ok = curl_easy_perform(curl) == CURLE_OK;
    if (!ok) break;
  }
  curl_easy_cleanup(curl);
  if (!ok || received == 0) return state.SkipWithError("GET failed");
  state.SetItemsProcessed(state.iterations() * kRequests);
  if (nginx().logged(tag).connection < 0 || nginx().connectionsServing(tag).size() != 1)
    state.SkipWithError("the requests did not share one connection");
}
BENCHMARK(BM_CurlKeepAliveGets)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
