#include "platform/Metal/SMRasteriserThreads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Metal/SMSettings.h"

namespace {

// How long a worker that has finished a job waits for the next one before it
// sleeps. A sleeping worker can take a millisecond to run again on a busy
// machine, as long as a whole band, while frames drawn one after the other
// hand out their jobs well within this. It yields as it waits, so a thread
// with work on the same processor runs first.
constexpr std::chrono::microseconds kSpinBeforeSleeping{250};

// The workers live until the process exits: the pool is a function-local
// static, and its destructor stops and joins them, so none outlives it.
class RasterPool {
 public:
  RasterPool() = default;
  RasterPool(const RasterPool&) = delete;
  RasterPool& operator=(const RasterPool&) = delete;

  ~RasterPool() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers) worker.join();
  }

  void run(int threads, const std::function<void(int)>& job) {
    std::lock_guard<std::mutex> caller(m_callerMutex);
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      while (static_cast<int>(m_workers.size()) < threads - 1) {
        const int index = static_cast<int>(m_workers.size()) + 1;
        m_workers.emplace_back([this, index] { workerLoop(index); });
      }
      m_job = &job;
      m_participants = threads;
      m_remaining = threads - 1;
      m_generation.store(m_generation.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    m_wake.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_remaining == 0; });
    m_job = nullptr;
  }

 private:
  void workerLoop(int index) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      lock.unlock();
      const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleeping;
      while (m_generation.load(std::memory_order_acquire) == seen && !m_stopping.load(std::memory_order_relaxed) &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
      lock.lock();
      m_wake.wait(lock, [&] { return m_stopping || m_generation.load(std::memory_order_relaxed) != seen; });
      if (m_stopping) return;
      seen = m_generation.load(std::memory_order_relaxed);
      if (index >= m_participants) continue;
      const std::function<void(int)>* job = m_job;
      lock.unlock();
      (*job)(index);
      lock.lock();
      if (--m_remaining == 0) m_done.notify_one();
    }
  }

  // Held by the caller for a whole run, so runs never overlap.
  std::mutex m_callerMutex;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_done;
  std::vector<std::thread> m_workers;
  const std::function<void(int)>* m_job = nullptr;
  // Written under m_mutex; read without it by workers waiting for a job.
  std::atomic<uint64_t> m_generation{0};
  int m_participants = 0;
  int m_remaining = 0;
  std::atomic<bool> m_stopping{false};
};

RasterPool& pool() {
  static RasterPool shared;
  return shared;
}

}  // namespace

void smRunOnRasterThreads(int threads, const std::function<void(int)>& job) {
  if (threads > kSMMaxRasterThreads) threads = kSMMaxRasterThreads;
  if (threads <= 1) {
    job(0);
    return;
  }
  pool().run(threads, job);
}
