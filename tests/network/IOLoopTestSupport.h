#pragma once
// What the I/O-loop tests share: a run-loop source over a plain descriptor
// (one end of a socket pair, a loopback socket) and a loop running on a thread
// of its own.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

#include "foundation/MRunLoopSource.h"
#include "foundation/ZRunLoop.h"
#include "network/ZIOLoop.h"

// Owns its descriptor and closes it when it goes (or when told to).
class DescriptorSource : public ZObject, public MRunLoopSourceNative {
 public:
  static constexpr char kClassName[] = "DescriptorSource";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<DescriptorSource, ZObject, MRunLoopSourceNative>(this, name);
  }

  static ZSmartPtr<DescriptorSource> create(int descriptor) {
    return ZSmartPtr<DescriptorSource>(new DescriptorSource(descriptor, true));
  }
  // Watches a descriptor that another source owns.
  static ZSmartPtr<DescriptorSource> borrowing(int descriptor) {
    return ZSmartPtr<DescriptorSource>(new DescriptorSource(descriptor, false));
  }
  // Two connected stream sockets, both non-blocking.
  static std::pair<ZSmartPtr<DescriptorSource>, ZSmartPtr<DescriptorSource>> pair() {
    int ends[2] = {-1, -1};
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
    return {create(ends[0]), create(ends[1])};
  }

  int32_t nativeDescriptor() override { return m_descriptor; }
  void closeDescriptor() {
    if (m_descriptor >= 0) ::close(m_descriptor);
    m_descriptor = -1;
  }
  void send(const std::string& bytes) {
    ASSERT_EQ(::send(m_descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // What can be read now.
  std::string receive() {
    std::string bytes;
    char buffer[4096];
    ssize_t count;
    while ((count = ::recv(m_descriptor, buffer, sizeof buffer, 0)) > 0) bytes.append(buffer, count);
    return bytes;
  }

 private:
  DescriptorSource(int descriptor, bool owned) : m_descriptor(descriptor), m_owned(owned) {}
  ~DescriptorSource() override {
    if (m_owned) closeDescriptor();
  }

  int m_descriptor;
  bool m_owned;
};

inline ZSmartPtr<ZIOLoop> createIOLoop() { return zCast<ZIOLoop>(ZRunLoop::create()); }

// Runs the loop on a thread of its own until stopped; stops and joins when it
// goes.
class LoopThread {
 public:
  explicit LoopThread(ZIOLoop* loop) : m_loop(loop), m_thread([this] { m_result = m_loop->runUntilStopped(); }) {}
  ~LoopThread() { join(); }
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;

  void join() {
    if (!m_thread.joinable()) return;
    m_loop->stop();
    m_thread.join();
  }
  std::thread::id id() const { return m_thread.get_id(); }
  int32_t result() const { return m_result; }

 private:
  ZSmartPtr<ZIOLoop> m_loop;
  int32_t m_result = 1;
  std::thread m_thread;
};

// Waits in real time for a condition another thread makes true.
template <class Predicate>
bool eventually(Predicate predicate, double seconds = 5.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
