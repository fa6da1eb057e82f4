#include "platform/CFNetwork/ZHTTPCurlWorkers.h"

#include <cstdlib>
#include <system_error>
#include <utility>

ZHTTPCurlWorkers& ZHTTPCurlWorkers::shared() {
  static ZHTTPCurlWorkers* const workers = [] {
    auto* made = new ZHTTPCurlWorkers;
    std::atexit(+[] { shared().stopAll(kExitBound); });
    return made;
  }();
  return *workers;
}

bool ZHTTPCurlWorkers::start(std::atomic<bool>* cancelled, std::function<void()> work) {
  std::lock_guard hold(m_lock);
  if (m_closing) return false;
  reap();
  const auto worker = m_workers.emplace(m_workers.end());
  worker->cancelled = cancelled;
  try {
    // The thread takes the lock before it ends, so it finds its entry
    // complete.
    worker->thread = std::thread([this, worker, work = std::move(work)]() mutable { run(worker, std::move(work)); });
  } catch (const std::system_error&) {
    m_workers.erase(worker);
    return false;
  }
  ++m_live;
  return true;
}

void ZHTTPCurlWorkers::run(std::list<Worker>::iterator worker, std::function<void()> work) {
  work();
  {
    // The flag may go with the work.
    std::lock_guard hold(m_lock);
    worker->cancelled = nullptr;
  }
  // What the work holds goes before the worker counts as gone: the exit may
  // free the libraries its destructors call.
  work = nullptr;
  std::lock_guard hold(m_lock);
  worker->done = true;
  --m_live;
  m_changed.notify_all();
}

void ZHTTPCurlWorkers::reap() {
  for (auto worker = m_workers.begin(); worker != m_workers.end();) {
    if (!worker->done) {
      ++worker;
      continue;
    }
    // It has left its work; only the thread's own ending is left to wait for.
    if (worker->thread.joinable()) worker->thread.join();
    worker = m_workers.erase(worker);
  }
}

size_t ZHTTPCurlWorkers::liveCount() {
  std::lock_guard hold(m_lock);
  return m_live;
}

bool ZHTTPCurlWorkers::waitUntilIdle(std::chrono::milliseconds bound) {
  std::unique_lock hold(m_lock);
  const bool idle = m_changed.wait_for(hold, bound, [this] { return m_live == 0; });
  reap();
  return idle;
}

bool ZHTTPCurlWorkers::stopAll(std::chrono::milliseconds bound) {
  {
    std::lock_guard hold(m_lock);
    m_closing = true;
    for (Worker& worker : m_workers) {
      if (worker.cancelled) *worker.cancelled = true;
    }
  }
  const bool idle = waitUntilIdle(bound);
  if (!idle) {
    // Still inside libcurl past the bound: left running rather than holding
    // the exit, with the registry kept for them.
    std::lock_guard hold(m_lock);
    for (Worker& worker : m_workers) {
      if (!worker.done && worker.thread.joinable()) worker.thread.detach();
    }
  }
  return idle;
}
