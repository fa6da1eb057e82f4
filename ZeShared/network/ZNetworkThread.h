#pragma once
// The named worker thread the networking layer runs its blocking work on (name
// lookups, the streaming buffer's writer). A small seam over std::thread until
// the foundation's thread class takes its place.

#include <cstdint>
#include <functional>
#include <thread>

class ZNetworkThread {
 public:
  ZNetworkThread() = default;
  // Waits for a thread that is still running, unless called on that thread
  // itself, which then runs on unattached.
  ~ZNetworkThread() { join(); }
  ZNetworkThread(const ZNetworkThread&) = delete;
  ZNetworkThread& operator=(const ZNetworkThread&) = delete;

  // Runs the body on a new thread; the system sees the first 15 bytes of the
  // name. -1 when a thread is already attached or the system refused one.
  int32_t start(const char* name, std::function<void()> body);
  // Waits for the thread to end; on the thread itself it only lets it go.
  void join();
  // Lets the thread run on unattached; its body keeps alive what it uses.
  void detach();
  bool isStarted() const { return m_thread.joinable(); }
  bool isCurrent() const { return m_thread.get_id() == std::this_thread::get_id(); }

 private:
  std::thread m_thread;
};
