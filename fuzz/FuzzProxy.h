#pragma once
// For fuzz targets of proxy clients: the asynchronous handshake on a loop of
// its own, over a local socket pair whose far end plays the proxy. The proxy
// sends the wire in pieces and then closes its sending side; the handshake
// must complete once, within a time that rules out a hang.

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "foundation/ZRunLoop.h"
#include "network/ZIOLoop.h"
#include "network/ZProxyClient.h"
#include "network/ZSocketStream.h"
#include "tests/vsocket/VirtualSocketTestSupport.h"

// What the asynchronous handshake came to.
struct FuzzAsyncOutcome {
  int32_t result = 1;
  // Everything the client sent the proxy.
  std::string sent;
};

class FuzzCompletion : public ZObject {
 public:
  void done(ZProxyClient*, int32_t result) {
    std::lock_guard lock(m_mutex);
    // One completion per handshake.
    if (m_calls++ > 0) std::abort();
    m_result = result;
    m_changed.notify_all();
  }
  int32_t wait(double seconds) {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_calls > 0; })) std::abort();
    return m_result;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_calls = 0;
  int32_t m_result = 1;
};

inline FuzzAsyncOutcome fuzzAsyncHandshake(ZProxyClient* client, const ZString* type, const ZHostEndpoint* target,
                                           const ZString* user, const ZString* password, const std::string& wire,
                                           uint64_t seed, size_t maxPiece) {
  constexpr double kPatience = 10;
  FuzzAsyncOutcome outcome;
  auto [near, far] = vsocket_test::carrierPair();
  if (!near || !far) std::abort();
  const ZSmartPtr<ZIOLoop> loop = zCast<ZIOLoop>(ZRunLoop::create());
  std::thread running([&] { loop->runUntilStopped(); });
  const ZSmartPtr<FuzzCompletion> completion = zNew<FuzzCompletion>();
  const ZSmartPtr<ZSocketInputStream> input = ZSocketInputStream::create(near.get());
  const ZSmartPtr<ZSocketOutputStream> output = ZSocketOutputStream::create(near.get());
  input->setTimeout(kPatience);
  output->setTimeout(kPatience);
  const int32_t started =
      client->connectAsync(loop.get(), type, input.get(), output.get(), target, user, password,
                           ZProxyClientCompletion::create(completion.get(), &FuzzCompletion::done).get());
  if (started < 0) {
    outcome.result = started;
  } else {
    const int descriptor = far->nativeDescriptor();
    std::mt19937_64 random(seed);
    for (size_t at = 0; at < wire.size();) {
      const size_t piece = std::min<size_t>(wire.size() - at, 1 + random() % maxPiece);
      if (send(descriptor, wire.data() + at, piece, MSG_NOSIGNAL) < 0) break;
      at += piece;
    }
    shutdown(descriptor, SHUT_WR);
    outcome.result = completion->wait(kPatience);
    // What the client sent, now that it sends no more.
    char buffer[4096];
    for (;;) {
      const ssize_t count = recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
      if (count <= 0) break;
      outcome.sent.append(buffer, static_cast<size_t>(count));
    }
  }
  client->stopConnect();
  loop->stop();
  running.join();
  near->cancel();
  far->cancel();
  return outcome;
}
