#pragma once
// A UDP socket in memory for the reliable UDP tests and fuzz targets: the
// datagrams a test queues, each from a source of its choosing, are what the
// reader gets; what is sent is handed to a hook and kept nowhere. A test
// waits until the reader has taken every queued datagram and come back for
// more, which is when it has dispatched them all.

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "foundation/ZClock.h"
#include "network/ZSocket.h"
#include "network/ZSocketEndpoint.h"

namespace rudp_test {

class MemoryDatagramSocket : public ZSocket {
 public:
  // Called with each datagram sent and its destination; its result is the
  // send's (0 sent, -110 the buffer is full).
  using SendHook = std::function<int32_t(const uint8_t*, uint64_t, const ZSocketEndpoint*)>;

  explicit MemoryDatagramSocket(ZSocketEndpoint* local) : m_local(local) {}

  void setSendHook(SendHook hook) {
    std::lock_guard lock(m_lock);
    m_sendHook = std::move(hook);
  }

  void queue(const uint8_t* bytes, uint64_t length, ZSocketEndpoint* source) {
    std::lock_guard lock(m_lock);
    m_incoming.push_back({std::vector<uint8_t>(bytes, bytes + length), ZSmartPtr<ZSocketEndpoint>(source)});
    m_changed.notify_all();
  }

  // Waits until every queued datagram was read and the reader waits again;
  // false when the socket was cancelled first.
  bool waitUntilTaken() {
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_cancelled || (m_incoming.empty() && m_readerWaiting); });
    return !m_cancelled;
  }

  int32_t bind(const ZSocketEndpoint*) override { return 0; }
  int32_t connect(const ZSocketEndpoint*) override { return kZResultNotImplemented; }

  int32_t receive(void* buffer, uint64_t capacity, uint64_t* length, ZSmartPtr<ZSocketEndpoint>* endpoint) override {
    std::lock_guard lock(m_lock);
    *length = 0;
    if (m_cancelled) return kZResultCancelled;
    if (m_incoming.empty()) return kZResultWouldBlock;
    const Datagram& next = m_incoming.front();
    const uint64_t count = next.bytes.size() < capacity ? next.bytes.size() : capacity;
    if (count > 0) std::memcpy(buffer, next.bytes.data(), count);
    *length = count;
    if (endpoint) *endpoint = next.source;
    m_incoming.pop_front();
    return 0;
  }

  int32_t send(const void* bytes, uint64_t length, uint64_t* sent, const ZSocketEndpoint* endpoint) override {
    SendHook hook;
    {
      std::lock_guard lock(m_lock);
      if (m_cancelled) return kZResultCancelled;
      hook = m_sendHook;
    }
    *sent = 0;
    const int32_t result = hook ? hook(static_cast<const uint8_t*>(bytes), length, endpoint) : 0;
    if (result == 0) *sent = length;
    return result;
  }

  int32_t waitReadable(double seconds) override {
    std::unique_lock lock(m_lock);
    m_readerWaiting = true;
    m_changed.notify_all();
    const auto ready = [this] { return m_cancelled || !m_incoming.empty(); };
    if (seconds < 0) {
      m_changed.wait(lock, ready);
    } else {
      m_changed.wait_for(lock, std::chrono::duration<double>(seconds), ready);
    }
    m_readerWaiting = false;
    if (m_cancelled) return kZResultCancelled;
    return m_incoming.empty() ? kZResultWouldBlock : 0;
  }

  int32_t waitForConnect(double) override { return kZResultNotImplemented; }
  int32_t waitWritable(double) override { return 0; }
  int32_t waitReady(double, bool* readable, bool* writable) override {
    std::lock_guard lock(m_lock);
    *readable = !m_incoming.empty();
    *writable = true;
    return 0;
  }
  ZSmartPtr<ZSocketEndpoint> localEndpoint() override { return m_local; }
  ZSmartPtr<ZSocketEndpoint> remoteEndpoint() override { return nullptr; }

  void cancel() override {
    std::lock_guard lock(m_lock);
    m_cancelled = true;
    m_changed.notify_all();
  }
  int32_t nativeDescriptor() override { return -1; }

 private:
  struct Datagram {
    std::vector<uint8_t> bytes;
    ZSmartPtr<ZSocketEndpoint> source;
  };

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<Datagram> m_incoming;
  SendHook m_sendHook;
  ZSmartPtr<ZSocketEndpoint> m_local;
  bool m_readerWaiting = false;
  bool m_cancelled = false;
};

}  // namespace rudp_test
