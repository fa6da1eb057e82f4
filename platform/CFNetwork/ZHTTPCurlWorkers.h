#pragma once
// The worker threads of the curl connections, every one accounted for. Each
// runs one exchange and leaves when it is done or cancelled. At exit, before
// the libraries' own exit handlers free what a worker inside libcurl still
// uses (OpenSSL's and curl's state), every worker is cancelled and waited for
// with a bound, so the process does not end with one inside libcurl.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

class ZHTTPCurlWorkers {
 public:
  // How long the exit waits for its workers: a cancelled worker leaves
  // libcurl at its next progress call, about once a second.
  static constexpr std::chrono::milliseconds kExitBound{5000};

  // The process's workers. Never destroyed, so a worker that outlives the
  // exit's bound still finds it; the exit handler is installed with it, so
  // it runs before the handlers of whatever was set up earlier, curl's
  // global state included.
  static ZHTTPCurlWorkers& shared();

  ZHTTPCurlWorkers(const ZHTTPCurlWorkers&) = delete;
  ZHTTPCurlWorkers& operator=(const ZHTTPCurlWorkers&) = delete;

  // Runs the work on a thread of its own. `cancelled` is set if the process
  // ends first; it must live until the work has returned. False, running
  // nothing, once the process is ending or when no thread can be made.
  bool start(std::atomic<bool>* cancelled, std::function<void()> work);
  // Workers whose work has not returned.
  size_t liveCount();
  // Waits until no work is left or the bound has passed; whether none is.
  bool waitUntilIdle(std::chrono::milliseconds bound);
  // Cancels every worker and refuses new ones, then waits as waitUntilIdle;
  // the workers that left are joined.
  bool stopAll(std::chrono::milliseconds bound);

 private:
  struct Worker {
    std::thread thread;
    std::atomic<bool>* cancelled = nullptr;
    bool done = false;
  };

  ZHTTPCurlWorkers() = default;
  ~ZHTTPCurlWorkers() = default;

  void run(std::list<Worker>::iterator worker, std::function<void()> work);
  // Joins the workers that have left; under the lock.
  void reap();

  std::mutex m_lock;
  std::condition_variable m_changed;
  // A list, so a worker's place stays put while others come and go.
  std::list<Worker> m_workers;
  size_t m_live = 0;
  bool m_closing = false;
};
